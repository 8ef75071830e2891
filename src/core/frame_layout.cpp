#include "frame_layout.h"

#include "hex_text.h"

#include <algorithm>

namespace {

constexpr std::size_t maxSkip = 16;     // sync, flag, address or length bytes before the covered ones
constexpr std::size_t maxTrailer = 8;   // CR LF, a flag, an end byte after the CRC
constexpr std::size_t maxRun = 64;
constexpr std::size_t maxGap = 2;       // '*' or ';' between the text and its ASCII CRC      // a header of fixed length

constexpr CrcField fields[] = {CrcField::TwoBytes, CrcField::ZerosAfter, CrcField::ZerosBefore, CrcField::AsciiHex};

std::optional<std::uint8_t> HexPair(std::uint8_t high, std::uint8_t low)
{
    const int a = HexDigitValue(static_cast<char>(high));
    const int b = HexDigitValue(static_cast<char>(low));
    if (a < 0 || b < 0)
        return std::nullopt;
    return static_cast<std::uint8_t>(a << 4 | b);
}

// The bytes from `begin` to `end` before the frame's end, when every frame has the same ones.
std::optional<std::string> SharedBytesBeforeEnd(const std::vector<std::vector<std::uint8_t>>& frames,
                                                std::size_t begin, std::size_t end)
{
    if (frames.empty() || begin <= end)
        return std::nullopt;
    const auto piece = [&](const std::vector<std::uint8_t>& frame) {
        return std::vector<std::uint8_t>(frame.end() - static_cast<std::ptrdiff_t>(begin),
                                         frame.end() - static_cast<std::ptrdiff_t>(end));
    };
    const std::vector<std::uint8_t> first = piece(frames.front());
    for (const auto& frame : frames)
        if (piece(frame) != first)
            return std::nullopt;
    return ByteList(first);
}

std::string FieldText(CrcField field, bool highByteFirst)
{
    const std::string order = highByteFirst ? "high byte first" : "low byte first";
    switch (field) {
    case CrcField::TwoBytes:
        return "CRC " + order;
    case CrcField::ZerosAfter:
        return "CRC " + order + " in a 4-byte field, then 00 00";
    case CrcField::ZerosBefore:
        return "CRC in a 4-byte field after 00 00, " + order;
    case CrcField::AsciiHex:
        return "CRC as four ASCII hex digits, " + order;
    }
    return {};
}

const char* FieldName(CrcField field)
{
    switch (field) {
    case CrcField::TwoBytes:
        return "2 bytes";
    case CrcField::ZerosAfter:
        return "2 bytes, then 00 00";
    case CrcField::ZerosBefore:
        return "00 00, then 2 bytes";
    case CrcField::AsciiHex:
        return "4 ASCII hex digits";
    }
    return "";
}

// ", then the trailer 0D 0A", ", then 2 trailing bytes" or ", last".
std::string TrailerText(std::size_t trailer, const std::vector<std::vector<std::uint8_t>>& frames)
{
    if (trailer == 0)
        return ", last";
    if (const auto shared = SharedBytesBeforeEnd(frames, trailer, 0))
        return ", then the trailer " + *shared;
    return ", then " + std::to_string(trailer) + (trailer == 1 ? " trailing byte" : " trailing bytes");
}

// "then the separator 2A; " before the CRC, or nothing.
std::string GapText(const FrameLayout& layout, const std::vector<std::vector<std::uint8_t>>& frames)
{
    if (layout.Gap == 0)
        return {};
    const std::size_t end = layout.Trailer + FieldWidth(layout.Field);
    if (const auto shared = SharedBytesBeforeEnd(frames, end + layout.Gap, end))
        return "then the separator " + *shared + ", ";
    return "then " + std::to_string(layout.Gap) + (layout.Gap == 1 ? " byte not covered, " : " bytes not covered, ");
}

}  // namespace

std::size_t FieldWidth(CrcField field)
{
    return field == CrcField::TwoBytes ? 2 : 4;
}

std::optional<LaidOutFrame> Place(const FrameLayout& layout, std::size_t length)
{
    const std::size_t width = FieldWidth(layout.Field);
    LaidOutFrame out;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        if (length < layout.Skip + 1 + layout.Gap + width + layout.Trailer)
            return std::nullopt;
        out.CoverBegin = layout.Skip;
        out.CrcAt = length - layout.Trailer - width;
        out.CoverEnd = out.CrcAt - layout.Gap;
        break;
    case LayoutKind::CrcBeforeCover:
        if (length < layout.Skip + width + 1 + layout.Trailer)
            return std::nullopt;
        out.CrcAt = layout.Skip;
        out.CoverBegin = layout.Skip + width;
        out.CoverEnd = length - layout.Trailer;
        break;
    case LayoutKind::CrcAfterRun:
        if (layout.Run == 0 || length < layout.Skip + layout.Run + width)
            return std::nullopt;
        out.CoverBegin = layout.Skip;
        out.CoverEnd = out.CrcAt = layout.Skip + layout.Run;
        break;
    case LayoutKind::CrcBeforeRun:
        if (layout.Run == 0 || length < layout.Skip + width + layout.Run)
            return std::nullopt;
        out.CrcAt = layout.Skip;
        out.CoverBegin = layout.Skip + width;
        out.CoverEnd = out.CoverBegin + layout.Run;
        break;
    }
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

std::vector<FrameLayout> LayoutsToTry(const std::vector<std::vector<std::uint8_t>>& frames)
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
    for (const CrcField field : fields) {
        for (std::size_t skip = 0; skip <= maxSkip; ++skip)
            for (std::size_t trailer = 0; trailer <= maxTrailer; ++trailer) {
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
    const std::size_t width = FieldWidth(layout.Field);
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
    case LayoutKind::CrcBeforeCover:
        return layout.Skip + layout.Gap + layout.Trailer;
    case LayoutKind::CrcAfterRun:
    case LayoutKind::CrcBeforeRun:
        return frameLength - std::min(frameLength, layout.Run + width);
    }
    return 0;
}

std::string LayoutText(const FrameLayout& layout, bool highByteFirst,
                       const std::vector<std::vector<std::uint8_t>>& frames)
{
    const std::size_t width = FieldWidth(layout.Field);
    const std::string field = FieldText(layout.Field, highByteFirst);
    const auto number = [](std::size_t value) { return std::to_string(value); };
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        return "covers bytes " + number(layout.Skip) + " to " + number(layout.Trailer + width + layout.Gap + 1) +
               " before the end; " + GapText(layout, frames) + field + TrailerText(layout.Trailer, frames);
    case LayoutKind::CrcBeforeCover:
        return field + " at byte " + number(layout.Skip) + "; covers bytes " + number(layout.Skip + width) + " to " +
               (layout.Trailer == 0 ? std::string("the end") : number(layout.Trailer + 1) + " before the end") +
               (layout.Trailer == 0 ? std::string() : TrailerText(layout.Trailer, frames));
    case LayoutKind::CrcAfterRun:
        return "covers bytes " + number(layout.Skip) + " to " + number(layout.Skip + layout.Run - 1) + "; " + field +
               " at byte " + number(layout.Skip + layout.Run) + "; the rest not covered";
    case LayoutKind::CrcBeforeRun:
        return field + " at byte " + number(layout.Skip) + "; covers bytes " + number(layout.Skip + width) + " to " +
               number(layout.Skip + width + layout.Run - 1) + "; the rest not covered";
    }
    return {};
}

std::string LayoutJson(const FrameLayout& layout, bool highByteFirst,
                       const std::vector<std::vector<std::uint8_t>>& frames)
{
    const long long width = static_cast<long long>(FieldWidth(layout.Field));
    const long long skip = static_cast<long long>(layout.Skip);
    const long long trailer = static_cast<long long>(layout.Trailer);
    const long long run = static_cast<long long>(layout.Run);
    long long coveredFrom = 0, coveredTo = 0, crcAt = 0, trailing = 0;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        coveredFrom = skip;
        coveredTo = -(trailer + width + static_cast<long long>(layout.Gap) + 1);
        crcAt = -(trailer + width);
        trailing = trailer;
        break;
    case LayoutKind::CrcBeforeCover:
        crcAt = skip;
        coveredFrom = skip + width;
        coveredTo = -(trailer + 1);
        trailing = trailer;
        break;
    case LayoutKind::CrcAfterRun:
        coveredFrom = skip;
        coveredTo = skip + run - 1;
        crcAt = skip + run;
        break;
    case LayoutKind::CrcBeforeRun:
        crcAt = skip;
        coveredFrom = skip + width;
        coveredTo = coveredFrom + run - 1;
        break;
    }
    const bool ended = layout.Kind == LayoutKind::CrcAfterCover || layout.Kind == LayoutKind::CrcBeforeCover;
    const auto shared = ended ? SharedBytesBeforeEnd(frames, layout.Trailer, 0) : std::nullopt;
    // Layout texts are plain ASCII without quotes or backslashes.
    return "{\"covered_from\": " + std::to_string(coveredFrom) + ", \"covered_to\": " + std::to_string(coveredTo) +
           ", \"crc_at\": " + std::to_string(crcAt) + ", \"crc_field\": \"" + FieldName(layout.Field) +
           "\", \"run\": " + (ended ? std::string("null") : std::to_string(run)) +
           ", \"trailing_bytes\": " + (ended ? std::to_string(trailing) : std::string("null")) +
           ", \"trailer\": " + (shared ? "\"" + *shared + "\"" : std::string("null")) + ", \"text\": \"" +
           LayoutText(layout, highByteFirst, frames) + "\"}";
}
