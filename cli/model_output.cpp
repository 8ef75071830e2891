#include "model_output.h"

#include "check_words.h"
#include "hex_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

std::string CatalogueHex(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

const char* ByteOrderText(CrcByteOrder order)
{
    return order == CrcByteOrder::LowByteFirst ? "low byte first" : "high byte first";
}

namespace {

const char* Boolean(bool value)
{
    return value ? "true" : "false";
}

bool WindowFinds(const CrcModel& model)
{
    return model.RefIn && model.RefOut && model.XorOut == 0;
}

std::string MisfitList(const std::vector<std::size_t>& misfits)
{
    std::string text;
    for (const std::size_t number : misfits)
        text += (text.empty() ? "" : ", ") + std::to_string(number);
    return text;
}

using Frames = FrameList;

// The bytes from `begin` to `end` before the frame's end, when every frame has the same ones.
std::optional<std::string> SharedBytesBeforeEnd(const Frames& frames, std::size_t begin, std::size_t end)
{
    if (frames.empty() || begin <= end)
        return std::nullopt;
    const auto piece = [&](std::span<const std::uint8_t> frame) {
        return std::vector<std::uint8_t>(frame.end() - static_cast<std::ptrdiff_t>(begin),
                                         frame.end() - static_cast<std::ptrdiff_t>(end));
    };
    const std::vector<std::uint8_t> first = piece(frames.front());
    for (const auto& frame : frames)
        if (piece(frame) != first)
            return std::nullopt;
    return ByteList(first);
}

// `noun`: "CRC", or "check" for the other kinds.
std::string FieldText(CrcField field, CrcByteOrder order, const std::string& noun)
{
    const std::string orderText = ByteOrderText(order);
    switch (field) {
    case CrcField::TwoBytes:
        return noun + " " + orderText;
    case CrcField::ZerosAfter:
        return noun + " " + orderText + " in a 4-byte field, then 00 00";
    case CrcField::ZerosBefore:
        return noun + " in a 4-byte field after 00 00, " + orderText;
    case CrcField::AsciiHex:
        return noun + " as four ASCII hex digits, " + orderText;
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

// "5" for an offset from the start, "5 before the end" for one from the end (1 the last byte).
std::string BytePlace(std::ptrdiff_t offset)
{
    return offset < 0 ? std::to_string(-offset) + " before the end" : std::to_string(offset);
}

// "covers bytes 2 to 5 before the end", "covers bytes 4 to the end"; "bits" for frames given as bits.
std::string CoveredText(const LayoutOffsets& offsets, const char* unit = "bytes")
{
    return std::string("covers ") + unit + " " + BytePlace(offsets.CoveredFrom) + " to " +
           (offsets.CoveredTo == -1 ? std::string("the end") : BytePlace(offsets.CoveredTo));
}

// " with the CRC's bytes 24–25 as 00 00", for a field among the covered bytes; `width` in the
// offsets' unit, `bytes` the field's bytes; `noun` "CRC" or "check".
std::string InnerFieldText(const LayoutOffsets& offsets, FieldFill fill, const char* unit, const std::string& noun)
{
    if (fill == FieldFill::Outside)
        return {};
    const std::ptrdiff_t last = offsets.CrcAt + static_cast<std::ptrdiff_t>(offsets.Width) - 1;
    const std::string range = offsets.CrcAt < 0 ? std::to_string(-offsets.CrcAt) + "–" + BytePlace(last)
                                                : std::to_string(offsets.CrcAt) + "–" + std::to_string(last);
    const std::size_t bytes = std::string_view(unit) == "bits" ? offsets.Width / 8 : offsets.Width;
    std::string filled;
    for (std::size_t i = 0; i < bytes; ++i)
        filled += fill == FieldFill::Zeros ? " 00" : " FF";
    return " with the " + noun + "'s " + unit + " " + range + (fill == FieldFill::Skipped ? " left out" : " as" + filled);
}

// ", then the trailer 0D 0A", ", then 2 trailing bytes" or ", last".
std::string TrailerText(std::size_t trailer, const Frames& frames)
{
    if (trailer == 0)
        return ", last";
    if (const auto shared = SharedBytesBeforeEnd(frames, trailer, 0))
        return ", then the trailer " + *shared;
    return ", then " + std::to_string(trailer) + (trailer == 1 ? " trailing byte" : " trailing bytes");
}

// After a run of fixed length: frames of one length have the rest alike (padding).
std::string RestText(const LayoutOffsets& offsets, const Frames& frames)
{
    const bool oneLength = std::all_of(frames.begin(), frames.end(),
                                       [&](const auto& frame) { return frame.size() == frames.front().size(); });
    const auto end = static_cast<std::size_t>(
        std::max(offsets.CoveredTo + 1, offsets.CrcAt + static_cast<std::ptrdiff_t>(offsets.Width)));
    if (!oneLength || frames.empty() || frames.front().size() <= end)
        return "; the rest not covered";
    const std::size_t rest = frames.front().size() - end;
    return "; then " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes") + " the same in every frame";
}

// "then the separator 2A, " between the covered bytes and a CRC counted from the end, or nothing.
std::string GapText(const LayoutOffsets& offsets, const Frames& frames)
{
    const auto begin = static_cast<std::size_t>(-offsets.CoveredTo - 1);
    const auto end = static_cast<std::size_t>(-offsets.CrcAt);
    const std::size_t gap = begin - end;
    if (gap == 0)
        return {};
    if (const auto shared = SharedBytesBeforeEnd(frames, begin, end))
        return "then the separator " + *shared + ", ";
    return "then " + std::to_string(gap) + (gap == 1 ? " byte not covered, " : " bytes not covered, ");
}

// A layout of frames given as bits, offsets in bits: "covers bits 5 to 92; CRC high byte first
// at bit 93".
std::string BitLayoutText(const FrameLayout& layout, CrcByteOrder order, std::span<const std::size_t> frameBits,
                          const std::string& noun)
{
    const LayoutOffsets offsets = BitOffsetsOf(layout, frameBits);
    const std::string field = FieldText(layout.Field, order, noun);
    const std::string covered = CoveredText(offsets, "bits") + InnerFieldText(offsets, layout.Fill, "bits", noun);
    const std::string fieldAt = field + " at bit " + BytePlace(offsets.CrcAt);
    const std::string rest = offsets.Run ? "; the rest not covered" : "";
    if (layout.Fill != FieldFill::Outside)
        return covered + "; " + field + rest;
    if (layout.Kind == LayoutKind::CrcBeforeCover || layout.Kind == LayoutKind::CrcBeforeRun)
        return fieldAt + "; " + covered + rest;
    return covered + "; " + fieldAt + rest;
}


const char* FillName(FieldFill fill)
{
    switch (fill) {
    case FieldFill::Outside:
        return nullptr;
    case FieldFill::Zeros:
        return "zero";
    case FieldFill::Ones:
        return "ff";
    case FieldFill::Skipped:
        return "skip";
    }
    return nullptr;
}

// The layout as a JSON object: {"covered_from": 2, "covered_to": -5, "crc_at": -4,
// "crc_field": "2 bytes", "run": null, "trailing_bytes": 2, "trailer": "0D 0A", "fill": null,
// "unit": "byte", "text": "..."}; the offsets as LayoutOffsets has them, or for frames given as
// bits as BitOffsetsOf has them, in bits.
std::string LayoutJson(const FrameLayout& layout, CrcByteOrder order, const Frames& frames,
                       std::span<const std::size_t> frameBits, const std::string& noun)
{
    const bool inBits = layout.FirstBit.has_value();
    const LayoutOffsets offsets = inBits ? BitOffsetsOf(layout, frameBits) : OffsetsOf(layout);
    const std::string null = "null";
    const auto trailer = offsets.Run || inBits ? std::nullopt : SharedBytesBeforeEnd(frames, offsets.Trailing, 0);
    const char* fill = FillName(layout.Fill);
    // Layout texts are plain text without quotes or backslashes.
    return "{\"covered_from\": " + std::to_string(offsets.CoveredFrom) +
           ", \"covered_to\": " + std::to_string(offsets.CoveredTo) + ", \"crc_at\": " + std::to_string(offsets.CrcAt) +
           ", \"crc_field\": \"" + FieldName(layout.Field) +
           "\", \"run\": " + (offsets.Run ? std::to_string(*offsets.Run) : null) +
           ", \"trailing_bytes\": " + (offsets.Run ? null : std::to_string(offsets.Trailing)) +
           ", \"trailer\": " + (trailer ? "\"" + *trailer + "\"" : null) +
           ", \"fill\": " + (fill ? "\"" + std::string(fill) + "\"" : null) + ", \"unit\": \"" +
           (inBits ? "bit" : "byte") + "\", \"text\": \"" + LayoutText(layout, order, frames, frameBits, noun) + "\"}";
}

// A CRC model's lines after its first: the window's, the byte order, the undecided mark, the
// equivalents not listed.
std::string CrcNotes(const CaptureModel& capture, bool scan)
{
    const FoundModel& found = capture.Found;
    const CrcModel& model = found.Model;
    std::string text;
    if (WindowFinds(model))
        text += std::string(capture.Layout == plainLayout ? "  window: " : "  window, for the covered bytes: ") +
                "polynomial " + HexWord(ReverseBits16(model.Poly)) + ", start word " +
                HexWord(ReverseBits16(model.Init)) +
                (found.ByteOrder == CrcByteOrder::LowByteFirst ? ", CRC as on the line\n"
                                                               : ", with its CRC bytes swapped\n");
    else if (!scan)
        text += std::string("  CRC on the line ") + ByteOrderText(found.ByteOrder) + "\n";
    if (found.Undecided)
        text += "  init and xorout undecided: add a frame of another length\n";
    if (found.UnlistedEquivalents > 0 && model.Poly == 0)
        text += "  and " + std::to_string(found.UnlistedEquivalents) +
                " more of poly 0x0000 in every bit order, byte order and init, not listed\n";
    else if (found.UnlistedEquivalents > 0)
        text += "  and " + std::to_string(found.UnlistedEquivalents) +
                " more of this polynomial and byte order, init and xorout moved together, not listed\n";
    return text;
}

// A CRC model's JSON members from "kind" to "unlisted_equivalents".
std::string CrcJson(const FoundModel& found)
{
    const CrcModel& model = found.Model;
    const auto hex = [](std::uint16_t value) { return "\"" + CatalogueHex(value) + "\""; };
    std::string json = "\"kind\": \"crc\", \"width\": 16, \"poly\": " + hex(model.Poly) + ", \"init\": " +
                       hex(model.Init) + ", \"refin\": " + Boolean(model.RefIn) + ", \"refout\": " +
                       Boolean(model.RefOut) + ", \"xorout\": " + hex(model.XorOut) + ", \"check\": " +
                       hex(ModelCheck(model)) + ", \"residue\": " + hex(ModelResidue(model)) + ", \"name\": ";
    // Catalogue names are plain ASCII without quotes or backslashes.
    json += found.Catalogue ? "\"" + std::string(found.Catalogue->Name) + "\"" : std::string("null");
    json += std::string(", \"crc_bytes\": \"") + ByteOrderText(found.ByteOrder) + "\", \"window\": ";
    if (WindowFinds(model))
        json += "{\"polynomial\": \"" + HexWord(ReverseBits16(model.Poly)) + "\", \"start_word\": \"" +
                HexWord(ReverseBits16(model.Init)) + "\", \"crc_bytes_swapped\": " +
                Boolean(found.ByteOrder == CrcByteOrder::HighByteFirst) + "}";
    else
        json += "null";
    return json + ", \"undecided\": " + Boolean(found.Undecided) +
           ", \"unlisted_equivalents\": " + std::to_string(found.UnlistedEquivalents);
}

std::string NounOf(const CaptureModel& capture)
{
    return capture.Check ? "check" : "CRC";
}

}  // namespace

// The layout in words, for frames `frames` (a trailer or separator that all share is named):
// "covers bytes 2 to 5 before the end; CRC high byte first, then the trailer 0D 0A".
std::string LayoutText(const FrameLayout& layout, CrcByteOrder order, const FrameList& frames,
                       std::span<const std::size_t> frameBits, const std::string& noun)
{
    if (layout.FirstBit)
        return BitLayoutText(layout, order, frameBits, noun);
    const LayoutOffsets offsets = OffsetsOf(layout);
    const std::string field = FieldText(layout.Field, order, noun);
    const std::string fieldAt = field + " at byte " + BytePlace(offsets.CrcAt);
    const std::string inner = CoveredText(offsets) + InnerFieldText(offsets, layout.Fill, "bytes", noun) + "; " + field;
    switch (layout.Kind) {
    case LayoutKind::CrcAfterCover:
        return CoveredText(offsets) + "; " + GapText(offsets, frames) + field + TrailerText(offsets.Trailing, frames);
    case LayoutKind::CrcBeforeCover:
        return fieldAt + "; " + CoveredText(offsets) +
               (offsets.Trailing == 0 ? std::string() : TrailerText(offsets.Trailing, frames));
    case LayoutKind::CrcAfterRun:
        return CoveredText(offsets) + "; " + fieldAt + RestText(offsets, frames);
    case LayoutKind::CrcBeforeRun:
        return fieldAt + "; " + CoveredText(offsets) + RestText(offsets, frames);
    case LayoutKind::CrcInCover:
        return inner + (offsets.Trailing == 0 ? std::string() : TrailerText(offsets.Trailing, frames));
    case LayoutKind::CrcInRun:
        return inner + RestText(offsets, frames);
    }
    return {};
}

std::string ChanceText(double chance)
{
    char text[32];
    std::snprintf(text, sizeof text, chance < 0.01 ? "%.1e" : "%.2g", chance);
    return text;
}

std::string CatalogueLine(const CrcModel& model, const CatalogueModel* catalogue)
{
    std::string text = "width=16 poly=" + CatalogueHex(model.Poly) + " init=" + CatalogueHex(model.Init) +
                       " refin=" + Boolean(model.RefIn) + " refout=" + Boolean(model.RefOut) +
                       " xorout=" + CatalogueHex(model.XorOut) + " check=" + CatalogueHex(ModelCheck(model)) +
                       " residue=" + CatalogueHex(ModelResidue(model));
    if (catalogue)
        text += std::string(" name=\"") + catalogue->Name + "\"";
    return text;
}

std::string ModelLines(const CaptureResult& result, bool scan, const FrameList& frames,
                       std::span<const std::size_t> frameBits)
{
    std::string text;
    for (const CaptureModel& capture : result.Models) {
        const FoundModel& found = capture.Found;
        text += capture.Check ? CheckParameters(*capture.Check) : CatalogueLine(found.Model, found.Catalogue);
        text += " chance=" + ChanceText(capture.Chance);
        if (capture.Chance >= chanceThreshold)
            text += " (possibly chance)";
        text += "\n";
        if (scan)
            text += "  " + LayoutText(capture.Layout, found.ByteOrder, frames, frameBits, NounOf(capture)) + "\n";
        if (capture.AnyWord)
            text += "  any word of these bytes fits as the check: the sum does not tell which it is\n";
        if (!capture.Check)
            text += CrcNotes(capture, scan);
        else if (!scan)
            text += std::string("  check on the line ") + ByteOrderText(found.ByteOrder) + "\n";
        if (!capture.Misfits.empty())
            text += std::string("  does not fit frame") + (capture.Misfits.size() > 1 ? "s " : " ") +
                    MisfitList(capture.Misfits) + "\n";
    }
    return text;
}

std::string ModelJson(const CaptureResult& result, const FrameList& frames, std::span<const std::size_t> frameBits)
{
    if (result.Models.empty())
        return "[]\n";
    std::string json = "[\n";
    for (std::size_t i = 0; i < result.Models.size(); ++i) {
        const CaptureModel& capture = result.Models[i];
        const FoundModel& found = capture.Found;
        json += "  {" + (capture.Check ? CheckParametersJson(*capture.Check) + ", \"crc_bytes\": \"" +
                                            ByteOrderText(found.ByteOrder) + "\", \"any_word\": " +
                                            Boolean(capture.AnyWord)
                                      : CrcJson(found)) +
                ", \"chance\": " + ChanceText(capture.Chance) + ", \"layout\": " +
                LayoutJson(capture.Layout, found.ByteOrder, frames, frameBits, NounOf(capture)) +
                ", \"misfits\": [" + MisfitList(capture.Misfits) + "]}";
        json += i + 1 < result.Models.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}
