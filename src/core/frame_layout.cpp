#include "frame_layout.h"

#include "hex_text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t maxSkip = 16;     // sync, flag, address or length bytes before the covered ones
constexpr std::size_t maxRun = 64;      // a header of fixed length
constexpr std::size_t maxInnerRun = 32; // a header of fixed length with its CRC among its bytes
constexpr std::size_t maxGap = 2;       // '*' or ';' between the text and its ASCII CRC
constexpr std::size_t maxReach = 16;    // covered bytes after a field among them

std::optional<std::uint8_t> HexPair(std::uint8_t high, std::uint8_t low)
{
    const int a = HexDigitValue(static_cast<char>(high));
    const int b = HexDigitValue(static_cast<char>(low));
    if (a < 0 || b < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(a << 4 | b);
}

bool IsInner(LayoutKind kind)
{
    return kind == LayoutKind::CrcInCover || kind == LayoutKind::CrcInRun;
}

// Covered bytes the field needs after it: one when it is left out, so that it is among them.
std::size_t BytesAfterField(FieldFill fill)
{
    return fill == FieldFill::Skipped ? 1 : 0;
}

// Whether every frame has the same bytes from `from` to its end; all are as long.
bool RestAlike(const FrameList& frames, std::size_t from)
{
    return std::all_of(frames.begin(), frames.end(), [&](std::span<const std::uint8_t> frame) {
        return std::equal(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end(),
                          frames.front().begin() + static_cast<std::ptrdiff_t>(from));
    });
}

}  // namespace

std::size_t FieldWidth(CrcField field)
{
    return field == CrcField::TwoBytes ? 2 : 4;
}

LayoutOffsets OffsetsOf(const FrameLayout& layout)
{
    LayoutOffsets offsets;
    const std::size_t width = FieldWidth(layout.Field);
    const auto fromStart = [](std::size_t bytes) { return static_cast<std::ptrdiff_t>(bytes); };
    const auto fromEnd = [](std::size_t bytes) { return -static_cast<std::ptrdiff_t>(bytes); };
    offsets.Width = width;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        offsets.CoveredFrom = fromStart(layout.Skip);
        offsets.CoveredTo = fromEnd(layout.Trailer + width + layout.Gap + 1);
        offsets.CrcAt = fromEnd(layout.Trailer + width);
        offsets.Trailing = layout.Trailer;
        offsets.ShortestFrame = layout.Skip + 1 + layout.Gap + width + layout.Trailer;
        break;
    case LayoutKind::CrcBeforeCover:
        offsets.CrcAt = fromStart(layout.Skip);
        offsets.CoveredFrom = fromStart(layout.Skip + width + layout.Gap);
        offsets.CoveredTo = fromEnd(layout.Trailer + 1);
        offsets.Trailing = layout.Trailer;
        offsets.ShortestFrame = layout.Skip + width + layout.Gap + 1 + layout.Trailer;
        break;
    case LayoutKind::CrcAfterRun:
        offsets.CoveredFrom = fromStart(layout.Skip);
        offsets.CrcAt = fromStart(layout.Skip + layout.Run + layout.Gap);
        offsets.Run = layout.Run;
        break;
    case LayoutKind::CrcBeforeRun:
        offsets.CrcAt = fromStart(layout.Skip);
        offsets.CoveredFrom = fromStart(layout.Skip + width + layout.Gap);
        offsets.Run = layout.Run;
        break;
    case LayoutKind::CrcInCover: {
        offsets.CoveredFrom = fromStart(layout.Skip);
        offsets.CoveredTo = fromEnd(layout.Trailer + 1);
        offsets.CrcAt = layout.FieldAt;
        offsets.Trailing = layout.Trailer;
        // A covered byte before the field, and the field (and a byte after it, when left out)
        // before the trailer.
        const std::size_t after = BytesAfterField(layout.Fill) + layout.Trailer;
        offsets.ShortestFrame = layout.FieldAt >= 0
                                    ? static_cast<std::size_t>(layout.FieldAt) + width + after
                                    : layout.Skip + 1 + static_cast<std::size_t>(-layout.FieldAt);
        break;
    }
    case LayoutKind::CrcInRun:
        offsets.CoveredFrom = fromStart(layout.Skip);
        offsets.CrcAt = layout.FieldAt;
        offsets.Run = layout.Run;
        break;
    }
    if (offsets.Run) {
        const std::size_t covered = static_cast<std::size_t>(offsets.CoveredFrom) + layout.Run;
        offsets.CoveredTo = fromStart(covered) - 1;
        const std::size_t fieldEnd = static_cast<std::size_t>(offsets.CrcAt) + width;
        offsets.ShortestFrame = layout.Run == 0 ? SIZE_MAX : std::max(covered, fieldEnd);
    }
    return offsets;
}

LayoutOffsets BitOffsetsOf(const FrameLayout& layout, std::span<const std::size_t> frameBits)
{
    const LayoutOffsets bytes = OffsetsOf(layout);
    const std::size_t first = layout.FirstBit.value_or(0);
    const auto wholeBytes = [&](std::size_t bits) { return bits < first ? 0 : (bits - first) / 8; };
    const std::size_t length = frameBits.empty() ? 0 : wholeBytes(frameBits.front());
    const bool oneLength = std::all_of(frameBits.begin(), frameBits.end(),
                                       [&](std::size_t bits) { return wholeBytes(bits) == length; });
    const std::size_t leftOver = frameBits.empty() || frameBits.front() < first ? 0 : (frameBits.front() - first) % 8;
    const auto bit = [&](std::ptrdiff_t offset) {
        if (offset >= 0 || oneLength) {
            const std::ptrdiff_t byte = offset >= 0 ? offset : static_cast<std::ptrdiff_t>(length) + offset;
            return static_cast<std::ptrdiff_t>(first) + 8 * byte;
        }
        return 8 * offset - static_cast<std::ptrdiff_t>(leftOver);
    };
    LayoutOffsets bits;
    bits.CoveredFrom = bit(bytes.CoveredFrom);
    bits.CoveredTo = bit(bytes.CoveredTo) + 7;
    bits.CrcAt = bit(bytes.CrcAt);
    bits.Width = 8 * bytes.Width;
    bits.Trailing = bytes.Run ? 0 : 8 * bytes.Trailing + leftOver;
    if (bytes.Run)
        bits.Run = 8 * *bytes.Run;
    bits.ShortestFrame = bytes.ShortestFrame == SIZE_MAX ? SIZE_MAX : first + 8 * bytes.ShortestFrame;
    return bits;
}

bool CountsFromTheEnd(const FrameLayout& layout)
{
    const LayoutOffsets offsets = OffsetsOf(layout);
    return offsets.CoveredTo < 0 || offsets.CrcAt < 0;
}

std::optional<LaidOutFrame> Place(const FrameLayout& layout, std::size_t length)
{
    const LayoutOffsets offsets = OffsetsOf(layout);
    if (length < offsets.ShortestFrame)
        return std::nullopt;
    const auto at = [&](std::ptrdiff_t offset) {
        return offset < 0 ? length - static_cast<std::size_t>(-offset) : static_cast<std::size_t>(offset);
    };
    LaidOutFrame out;
    out.CoverBegin = at(offsets.CoveredFrom);
    out.CoverEnd = at(offsets.CoveredTo) + 1;
    out.CrcAt = at(offsets.CrcAt);
    out.Width = offsets.Width;
    out.Fill = layout.Fill;
    return out;
}

std::optional<LaidOutFrame> LayOut(const FrameLayout& layout, std::span<const std::uint8_t> frame)
{
    std::optional<LaidOutFrame> placed = Place(layout, frame.size());
    if (!placed)
        return std::nullopt;
    LaidOutFrame& out = *placed;
    const std::uint8_t* field = frame.data() + out.CrcAt;
    switch (layout.Field) {
    case CrcField::TwoBytes:
        out.First = field[0];
        out.Second = field[1];
        break;
    case CrcField::ZerosAfter:
        if (field[2] != 0 || field[3] != 0)
            return std::nullopt;
        out.First = field[0];
        out.Second = field[1];
        break;
    case CrcField::ZerosBefore:
        if (field[0] != 0 || field[1] != 0)
            return std::nullopt;
        out.First = field[2];
        out.Second = field[3];
        break;
    case CrcField::AsciiHex: {
        const auto first = HexPair(field[0], field[1]);
        const auto second = HexPair(field[2], field[3]);
        if (!first || !second)
            return std::nullopt;
        out.First = *first;
        out.Second = *second;
        break;
    }
    }
    return placed;
}

std::vector<std::uint8_t> CoveredBytes(const LaidOutFrame& laid, std::span<const std::uint8_t> frame)
{
    std::vector<std::uint8_t> bytes(frame.begin() + static_cast<std::ptrdiff_t>(laid.CoverBegin),
                                    frame.begin() + static_cast<std::ptrdiff_t>(laid.CoverEnd));
    const auto field = bytes.begin() + static_cast<std::ptrdiff_t>(laid.CrcAt - laid.CoverBegin);
    switch (laid.Fill) {
    case FieldFill::Outside:
        break;
    case FieldFill::Zeros:
    case FieldFill::Ones:
        std::fill_n(field, laid.Width, laid.Fill == FieldFill::Zeros ? 0x00 : 0xFF);
        break;
    case FieldFill::Skipped:
        bytes.erase(field, field + static_cast<std::ptrdiff_t>(laid.Width));
        break;
    }
    return bytes;
}

unsigned LayoutComplexity(const FrameLayout& layout)
{
    const std::size_t field = layout.Field == CrcField::TwoBytes ? 0 : 1;
    // The In kinds: the covered bytes between the field and the nearer end of them, the first
    // free; from the start for a run, as the rest of a run may differ from frame to frame.
    const std::size_t width = FieldWidth(layout.Field);
    const std::size_t before = layout.FieldAt >= 0 ? static_cast<std::size_t>(layout.FieldAt) - layout.Skip - 1 : 0;
    const std::size_t after = layout.FieldAt < 0 ? static_cast<std::size_t>(-layout.FieldAt) - width - layout.Trailer : 0;
    std::size_t complexity = 0;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        complexity = layout.Skip + layout.Gap + layout.Trailer;
        break;
    case LayoutKind::CrcBeforeCover:
        complexity = 1 + layout.Skip + layout.Gap + layout.Trailer;
        break;
    case LayoutKind::CrcAfterRun:
    case LayoutKind::CrcBeforeRun:
        complexity = 2 + layout.Skip + layout.Gap;
        break;
    case LayoutKind::CrcInCover:
        complexity = 2 + layout.Skip + layout.Trailer + (layout.FieldAt >= 0 ? before : after);
        break;
    case LayoutKind::CrcInRun:
        complexity = 4 + layout.Skip + before;
        break;
    }
    return static_cast<unsigned>(complexity + field);
}

std::vector<FrameLayout> LayoutsToTry(const FrameList& frames)
{
    std::vector<FrameLayout> layouts;
    if (frames.empty())
        return layouts;
    layouts.reserve(std::size_t{1} << 16);
    bool lengthsDiffer = false;
    for (const auto& frame : frames)
        lengthsDiffer = lengthsDiffer || frame.size() != frames.front().size();
    const std::size_t length = frames.front().size();
    const auto add = [&](const FrameLayout& layout) {
        // Every frame long enough, and some frame with the field as it should be.
        bool any = false;
        for (const auto& frame : frames) {
            if (!Place(layout, frame.size()))
                return;
            any = any || LayOut(layout, frame).has_value();
        }
        if (any)
            layouts.push_back(layout);
    };
    // Frames of one length: a run is the layout that covers up to a trailer of the same length,
    // tried only for a rest longer than a trailer, the same in every frame.
    const auto addRun = [&](const FrameLayout& layout) {
        if (lengthsDiffer) {
            add(layout);
            return;
        }
        const LayoutOffsets offsets = OffsetsOf(layout);
        const std::size_t end = std::max(static_cast<std::size_t>(offsets.CoveredTo) + 1,
                                         static_cast<std::size_t>(offsets.CrcAt) + offsets.Width);
        if (frames.size() > 1 && end + longestTrailer < length && RestAlike(frames, end))
            add(layout);
    };
    for (const CrcField field : crcFields) {
        const std::size_t width = FieldWidth(field);
        for (std::size_t skip = 0; skip <= maxSkip; ++skip)
            for (std::size_t trailer = 0; trailer <= longestTrailer; ++trailer) {
                for (std::size_t gap = 0; gap <= maxGap; ++gap)
                    add({LayoutKind::CrcAfterCover, field, skip, trailer, 0, gap});
                for (std::size_t gap = 0; skip + gap <= maxSkip; ++gap)
                    add({LayoutKind::CrcBeforeCover, field, skip, trailer, 0, gap});
                if (field == CrcField::AsciiHex)
                    continue;
                for (const FieldFill fill : fieldFills) {
                    for (std::size_t at = skip + 1; at <= maxSkip; ++at)
                        add({LayoutKind::CrcInCover, field, skip, trailer, 0, 0, fill, static_cast<std::ptrdiff_t>(at)});
                    // From the end only where frames of one length do not have it from the start.
                    for (std::size_t after = BytesAfterField(fill); after <= maxReach; ++after) {
                        const std::size_t fromEnd = trailer + after + width;
                        if (lengthsDiffer || fromEnd > length || length - fromEnd > maxSkip)
                            add({LayoutKind::CrcInCover, field, skip, trailer, 0, 0, fill,
                                 -static_cast<std::ptrdiff_t>(fromEnd)});
                    }
                }
            }
        for (std::size_t skip = 0; skip <= maxSkip; ++skip) {
            for (std::size_t run = 1; run <= maxRun; ++run)
                for (std::size_t gap = 0; gap <= maxGap; ++gap) {
                    addRun({LayoutKind::CrcAfterRun, field, skip, 0, run, gap});
                    addRun({LayoutKind::CrcBeforeRun, field, skip, 0, run, gap});
                }
            if (field == CrcField::AsciiHex)
                continue;
            for (std::size_t run = width + 1; run <= maxInnerRun; ++run)
                for (const FieldFill fill : fieldFills)
                    for (std::size_t at = skip + 1; at <= maxSkip; ++at)
                        if (at + width + BytesAfterField(fill) <= skip + run)
                            addRun({LayoutKind::CrcInRun, field, skip, 0, run, 0, fill, static_cast<std::ptrdiff_t>(at)});
        }
    }
    std::vector<std::pair<unsigned, std::size_t>> order;  // complexity, index
    order.reserve(layouts.size());
    for (std::size_t i = 0; i < layouts.size(); ++i)
        order.emplace_back(LayoutComplexity(layouts[i]), i);
    std::sort(order.begin(), order.end());
    std::vector<FrameLayout> sorted;
    sorted.reserve(layouts.size());
    for (const auto& [complexity, i] : order)
        sorted.push_back(layouts[i]);
    return sorted;
}

std::size_t BytesLeftOut(const FrameLayout& layout, std::size_t frameLength)
{
    const LayoutOffsets offsets = OffsetsOf(layout);
    const std::size_t field = IsInner(layout.Kind) ? 0 : offsets.Width;
    // A run covers as many bytes in every frame; otherwise the covered bytes take what the other
    // parts leave, which the shortest frame holds with one covered byte.
    if (offsets.Run)
        return frameLength - std::min(frameLength, *offsets.Run + field);
    if (IsInner(layout.Kind))
        return layout.Skip + layout.Trailer;
    return offsets.ShortestFrame - 1 - offsets.Width;
}
