#include "frame_layout.h"

#include "hex_text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t maxSkip = 16;     // sync, flag, address or length bytes before the covered ones
constexpr std::size_t maxRun = 64;     // a header of fixed length
constexpr std::size_t maxGap = 2;       // '*' or ';' between the text and its ASCII CRC

std::optional<std::uint8_t> HexPair(std::uint8_t high, std::uint8_t low)
{
    const int a = HexDigitValue(static_cast<char>(high));
    const int b = HexDigitValue(static_cast<char>(low));
    if (a < 0 || b < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(a << 4 | b);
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
        offsets.CoveredFrom = fromStart(layout.Skip + width);
        offsets.CoveredTo = fromEnd(layout.Trailer + 1);
        offsets.Trailing = layout.Trailer;
        offsets.ShortestFrame = layout.Skip + width + 1 + layout.Trailer;
        break;
    case LayoutKind::CrcAfterRun:
        offsets.CoveredFrom = fromStart(layout.Skip);
        offsets.CrcAt = fromStart(layout.Skip + layout.Run);
        offsets.Run = layout.Run;
        break;
    case LayoutKind::CrcBeforeRun:
        offsets.CrcAt = fromStart(layout.Skip);
        offsets.CoveredFrom = fromStart(layout.Skip + width);
        offsets.Run = layout.Run;
        break;
    }
    if (offsets.Run) {
        offsets.CoveredTo = offsets.CoveredFrom + fromStart(layout.Run) - 1;
        offsets.ShortestFrame = layout.Run == 0 ? SIZE_MAX : layout.Skip + layout.Run + width;
    }
    return offsets;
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

unsigned LayoutComplexity(const FrameLayout& layout)
{
    const std::size_t field = layout.Field == CrcField::TwoBytes ? 0 : 1;
    std::size_t complexity = 0;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        complexity = layout.Skip + layout.Gap + layout.Trailer;
        break;
    case LayoutKind::CrcBeforeCover:
        complexity = 1 + layout.Skip + layout.Trailer;
        break;
    case LayoutKind::CrcAfterRun:
    case LayoutKind::CrcBeforeRun:
        complexity = 2 + layout.Skip;
        break;
    }
    return static_cast<unsigned>(complexity + field);
}

std::vector<FrameLayout> LayoutsToTry(const FrameList& frames)
{
    std::vector<FrameLayout> layouts;
    if (frames.empty())
        return layouts;
    bool lengthsDiffer = false;
    for (const auto& frame : frames)
        lengthsDiffer = lengthsDiffer || frame.size() != frames.front().size();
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
    for (const CrcField field : crcFields) {
        for (std::size_t skip = 0; skip <= maxSkip; ++skip)
            for (std::size_t trailer = 0; trailer <= longestTrailer; ++trailer) {
                for (std::size_t gap = 0; gap <= maxGap; ++gap)
                    add({LayoutKind::CrcAfterCover, field, skip, trailer, 0, gap});
                add({LayoutKind::CrcBeforeCover, field, skip, trailer, 0});
            }
        if (lengthsDiffer)
            for (std::size_t skip = 0; skip <= maxSkip; ++skip)
                for (std::size_t run = 1; run <= maxRun; ++run) {
                    add({LayoutKind::CrcAfterRun, field, skip, 0, run});
                    add({LayoutKind::CrcBeforeRun, field, skip, 0, run});
                }
    }
    std::stable_sort(layouts.begin(), layouts.end(), [](const FrameLayout& a, const FrameLayout& b) {
        return LayoutComplexity(a) < LayoutComplexity(b);
    });
    return layouts;
}

std::size_t BytesLeftOut(const FrameLayout& layout, std::size_t frameLength)
{
    const LayoutOffsets offsets = OffsetsOf(layout);
    // A run covers as many bytes in every frame; otherwise the covered bytes take what the other
    // parts leave, which the shortest frame holds with one covered byte.
    if (offsets.Run)
        return frameLength - std::min(frameLength, *offsets.Run + offsets.Width);
    return offsets.ShortestFrame - 1 - offsets.Width;
}
