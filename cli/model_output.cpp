#include "model_output.h"

#include <cstdio>

namespace {

// "0x8005": the catalogue's own notation.
std::string CatalogueHex(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", static_cast<unsigned>(value));
    return text;
}

// "A001": the window's notation.
std::string WindowHex(std::uint16_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
    return text;
}

const char* Boolean(bool value)
{
    return value ? "true" : "false";
}

bool WindowFinds(const CrcModel& model)
{
    return model.RefIn && model.RefOut && model.XorOut == 0;
}

const char* ByteOrderText(CrcByteOrder order)
{
    return order == CrcByteOrder::LowByteFirst ? "low byte first" : "high byte first";
}

}  // namespace

std::string ModelLines(const ModelSearchResult& result)
{
    std::string text;
    for (const FoundModel& found : result.Models) {
        const CrcModel& model = found.Model;
        text += "width=16 poly=" + CatalogueHex(model.Poly) + " init=" + CatalogueHex(model.Init) +
                " refin=" + Boolean(model.RefIn) + " refout=" + Boolean(model.RefOut) +
                " xorout=" + CatalogueHex(model.XorOut) + " check=" + CatalogueHex(ModelCheck(model)) +
                " residue=" + CatalogueHex(ModelResidue(model));
        if (found.Catalogue)
            text += std::string(" name=\"") + found.Catalogue->Name + "\"";
        text += "\n";
        if (WindowFinds(model))
            text += "  window: polynomial " + WindowHex(ReverseBits16(model.Poly)) + ", start word " +
                    WindowHex(ReverseBits16(model.Init)) +
                    (found.ByteOrder == CrcByteOrder::LowByteFirst ? ", CRC as on the line\n"
                                                                   : ", with its CRC bytes swapped\n");
        else
            text += std::string("  CRC on the line ") + ByteOrderText(found.ByteOrder) + "\n";
        if (found.Undecided)
            text += "  init and xorout undecided: add a frame of another length\n";
        if (found.UnlistedEquivalents > 0)
            text += "  and " + std::to_string(found.UnlistedEquivalents) +
                    " more of this polynomial and byte order, init and xorout moved together, not listed\n";
    }
    return text;
}

std::string ModelJson(const ModelSearchResult& result)
{
    if (result.Models.empty())
        return "[]\n";
    std::string json = "[\n";
    for (std::size_t i = 0; i < result.Models.size(); ++i) {
        const FoundModel& found = result.Models[i];
        const CrcModel& model = found.Model;
        const auto hex = [](std::uint16_t value) { return "\"" + CatalogueHex(value) + "\""; };
        json += "  {\"width\": 16, \"poly\": " + hex(model.Poly) + ", \"init\": " + hex(model.Init) +
                ", \"refin\": " + Boolean(model.RefIn) + ", \"refout\": " + Boolean(model.RefOut) +
                ", \"xorout\": " + hex(model.XorOut) + ", \"check\": " + hex(ModelCheck(model)) +
                ", \"residue\": " + hex(ModelResidue(model)) + ", \"name\": ";
        // Catalogue names are plain ASCII without quotes or backslashes.
        json += found.Catalogue ? "\"" + std::string(found.Catalogue->Name) + "\"" : std::string("null");
        json += std::string(", \"crc_bytes\": \"") + ByteOrderText(found.ByteOrder) + "\", \"window\": ";
        if (WindowFinds(model))
            json += "{\"polynomial\": \"" + WindowHex(ReverseBits16(model.Poly)) + "\", \"start_word\": \"" +
                    WindowHex(ReverseBits16(model.Init)) + "\", \"crc_bytes_swapped\": " +
                    Boolean(found.ByteOrder == CrcByteOrder::HighByteFirst) + "}";
        else
            json += "null";
        json += std::string(", \"undecided\": ") + Boolean(found.Undecided) +
                ", \"unlisted_equivalents\": " + std::to_string(found.UnlistedEquivalents) + "}";
        json += i + 1 < result.Models.size() ? ",\n" : "\n";
    }
    return json + "]\n";
}
