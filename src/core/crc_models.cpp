#include "crc_models.h"

#include "crc_register.h"
#include "hex_text.h"

#include <algorithm>
#include <array>

namespace {

// The catalogue of parametrised CRC algorithms, its CRC-16 entries (width=16 each): poly, init,
// refin, refout, xorout, check and residue as published there.
constexpr std::array<CatalogueModel, 31> catalogue{{
    {"CRC-16/ARC", {0x8005, 0x0000, true, true, 0x0000}, 0xbb3d, 0x0000},
    {"CRC-16/CDMA2000", {0xc867, 0xffff, false, false, 0x0000}, 0x4c06, 0x0000},
    {"CRC-16/CMS", {0x8005, 0xffff, false, false, 0x0000}, 0xaee7, 0x0000},
    {"CRC-16/DDS-110", {0x8005, 0x800d, false, false, 0x0000}, 0x9ecf, 0x0000},
    {"CRC-16/DECT-R", {0x0589, 0x0000, false, false, 0x0001}, 0x007e, 0x0589},
    {"CRC-16/DECT-X", {0x0589, 0x0000, false, false, 0x0000}, 0x007f, 0x0000},
    {"CRC-16/DNP", {0x3d65, 0x0000, true, true, 0xffff}, 0xea82, 0x66c5},
    {"CRC-16/EN-13757", {0x3d65, 0x0000, false, false, 0xffff}, 0xc2b7, 0xa366},
    {"CRC-16/GENIBUS", {0x1021, 0xffff, false, false, 0xffff}, 0xd64e, 0x1d0f},
    {"CRC-16/GSM", {0x1021, 0x0000, false, false, 0xffff}, 0xce3c, 0x1d0f},
    {"CRC-16/IBM-3740", {0x1021, 0xffff, false, false, 0x0000}, 0x29b1, 0x0000},
    {"CRC-16/IBM-SDLC", {0x1021, 0xffff, true, true, 0xffff}, 0x906e, 0xf0b8},
    {"CRC-16/ISO-IEC-14443-3-A", {0x1021, 0xc6c6, true, true, 0x0000}, 0xbf05, 0x0000},
    {"CRC-16/KERMIT", {0x1021, 0x0000, true, true, 0x0000}, 0x2189, 0x0000},
    {"CRC-16/LJ1200", {0x6f63, 0x0000, false, false, 0x0000}, 0xbdf4, 0x0000},
    {"CRC-16/M17", {0x5935, 0xffff, false, false, 0x0000}, 0x772b, 0x0000},
    {"CRC-16/MAXIM-DOW", {0x8005, 0x0000, true, true, 0xffff}, 0x44c2, 0xb001},
    {"CRC-16/MCRF4XX", {0x1021, 0xffff, true, true, 0x0000}, 0x6f91, 0x0000},
    {"CRC-16/MODBUS", {0x8005, 0xffff, true, true, 0x0000}, 0x4b37, 0x0000},
    {"CRC-16/NRSC-5", {0x080b, 0xffff, true, true, 0x0000}, 0xa066, 0x0000},
    {"CRC-16/OPENSAFETY-A", {0x5935, 0x0000, false, false, 0x0000}, 0x5d38, 0x0000},
    {"CRC-16/OPENSAFETY-B", {0x755b, 0x0000, false, false, 0x0000}, 0x20fe, 0x0000},
    {"CRC-16/PROFIBUS", {0x1dcf, 0xffff, false, false, 0xffff}, 0xa819, 0xe394},
    {"CRC-16/RIELLO", {0x1021, 0xb2aa, true, true, 0x0000}, 0x63d0, 0x0000},
    {"CRC-16/SPI-FUJITSU", {0x1021, 0x1d0f, false, false, 0x0000}, 0xe5cc, 0x0000},
    {"CRC-16/T10-DIF", {0x8bb7, 0x0000, false, false, 0x0000}, 0xd0db, 0x0000},
    {"CRC-16/TELEDISK", {0xa097, 0x0000, false, false, 0x0000}, 0x0fb3, 0x0000},
    {"CRC-16/TMS37157", {0x1021, 0x89ec, true, true, 0x0000}, 0x26b1, 0x0000},
    {"CRC-16/UMTS", {0x8005, 0x0000, false, false, 0x0000}, 0xfee8, 0x0000},
    {"CRC-16/USB", {0x8005, 0xffff, true, true, 0xffff}, 0xb4c8, 0xb001},
    {"CRC-16/XMODEM", {0x1021, 0x0000, false, false, 0x0000}, 0x31c3, 0x0000},
}};

// Other names of the catalogue's sets, as the catalogue lists them.
struct Alias {
    const char* Other;
    const char* Name;
};
constexpr Alias aliases[] = {
    {"ARC", "CRC-16/ARC"}, {"CRC-16", "CRC-16/ARC"}, {"CRC-16/LHA", "CRC-16/ARC"}, {"CRC-IBM", "CRC-16/ARC"},
    {"CRC-16/BUYPASS", "CRC-16/UMTS"}, {"CRC-16/VERIFONE", "CRC-16/UMTS"},
    {"CRC-16/AUG-CCITT", "CRC-16/SPI-FUJITSU"},
    {"CRC-16/AUTOSAR", "CRC-16/IBM-3740"}, {"CRC-16/CCITT-FALSE", "CRC-16/IBM-3740"},
    {"CRC-16/DARC", "CRC-16/GENIBUS"}, {"CRC-16/EPC", "CRC-16/GENIBUS"}, {"CRC-16/EPC-C1G2", "CRC-16/GENIBUS"},
    {"CRC-16/I-CODE", "CRC-16/GENIBUS"},
    {"CRC-16/ISO-HDLC", "CRC-16/IBM-SDLC"}, {"CRC-16/ISO-IEC-14443-3-B", "CRC-16/IBM-SDLC"},
    {"CRC-16/X-25", "CRC-16/IBM-SDLC"}, {"CRC-B", "CRC-16/IBM-SDLC"}, {"X-25", "CRC-16/IBM-SDLC"},
    {"CRC-A", "CRC-16/ISO-IEC-14443-3-A"},
    {"CRC-16/CCITT", "CRC-16/KERMIT"}, {"CRC-16/CCITT-TRUE", "CRC-16/KERMIT"}, {"CRC-16/V-41-LSB", "CRC-16/KERMIT"},
    {"CRC-CCITT", "CRC-16/KERMIT"}, {"KERMIT", "CRC-16/KERMIT"},
    {"CRC-16/MAXIM", "CRC-16/MAXIM-DOW"}, {"MODBUS", "CRC-16/MODBUS"},
    {"CRC-16/IEC-61158-2", "CRC-16/PROFIBUS"},
    {"CRC-16/DECT-R", "CRC-16/DECT-R"}, {"R-CRC-16", "CRC-16/DECT-R"}, {"X-CRC-16", "CRC-16/DECT-X"},
    {"CRC-16/ACORN", "CRC-16/XMODEM"}, {"CRC-16/LTE", "CRC-16/XMODEM"}, {"CRC-16/V-41-MSB", "CRC-16/XMODEM"},
    {"XMODEM", "CRC-16/XMODEM"}, {"ZMODEM", "CRC-16/XMODEM"},
};

}  // namespace

std::span<const CatalogueModel> CrcCatalogue()
{
    return catalogue;
}

const CatalogueModel* FindCatalogueModel(const CrcModel& model)
{
    const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                    [&](const CatalogueModel& entry) { return entry.Model == model; });
    return found == catalogue.end() ? nullptr : &*found;
}

const CatalogueModel* FindCatalogueModelByName(std::string_view name)
{
    const auto named = [](std::string_view wanted) -> const CatalogueModel* {
        for (const CatalogueModel& entry : catalogue) {
            const std::string_view full = entry.Name;
            if (EqualIgnoringAsciiCase(full, wanted) || EqualIgnoringAsciiCase(full.substr(std::string_view("CRC-16/").size()), wanted))
                return &entry;
        }
        return nullptr;
    };
    if (const CatalogueModel* entry = named(name))
        return entry;
    for (const Alias& alias : aliases)
        if (EqualIgnoringAsciiCase(alias.Other, name))
            return named(alias.Name);
    return nullptr;
}

// The reflected register computes every model: an unreflected one is the same register with every
// bit order turned round, its bytes entering bit-reversed.
ModelCrc::ModelCrc(const CrcModel& model) : model_(model)
{
    // The register run from 0 is linear in the byte: the entries of the eight one-bit bytes give
    // every other entry as the XOR of those of its bits.
    const std::uint16_t word = ReverseBits16(model.Poly);
    for (unsigned bit = 1; bit < 256; bit <<= 1) {
        const std::uint8_t one[] = {static_cast<std::uint8_t>(bit)};
        table_[bit] = ComputeCrcRegister(one, word, 0);
    }
    for (unsigned byte = 1; byte < 256; ++byte) {
        const unsigned lowestBit = byte & (0u - byte);
        table_[byte] = static_cast<std::uint16_t>(table_[byte ^ lowestBit] ^ table_[lowestBit]);
    }
}

std::uint16_t ModelCrc::Of(std::span<const std::uint8_t> message) const
{
    std::uint16_t registerValue = Start();
    for (const std::uint8_t byte : message)
        registerValue = Step(registerValue, byte);
    return Final(registerValue);
}

void ModelCrc::OfPrefixes(std::span<const std::uint8_t> message, std::vector<std::uint16_t>& crcs) const
{
    crcs.resize(message.size() + 1);
    std::uint16_t registerValue = Start();
    crcs[0] = Final(registerValue);
    for (std::size_t i = 0; i < message.size(); ++i) {
        registerValue = Step(registerValue, message[i]);
        crcs[i + 1] = Final(registerValue);
    }
}

std::uint16_t ModelCrc::Start() const
{
    return ReverseBits16(model_.Init);
}

std::uint16_t ModelCrc::Final(std::uint16_t registerValue) const
{
    return static_cast<std::uint16_t>(OutputOrder(model_.RefOut, registerValue) ^ model_.XorOut);
}

std::uint16_t ComputeModelCrc(const CrcModel& model, std::span<const std::uint8_t> message)
{
    return ModelCrc(model).Of(message);
}

std::uint16_t ModelCheck(const CrcModel& model)
{
    static constexpr std::uint8_t checkInput[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    return ComputeModelCrc(model, checkInput);
}

std::uint16_t ModelResidue(const CrcModel& model)
{
    static constexpr std::uint8_t twoZeroBytes[] = {0, 0};
    const std::uint16_t xorOutInRegister = OutputOrder(model.RefOut, model.XorOut);
    return OutputOrder(model.RefOut, ComputeCrcRegister(twoZeroBytes, ReverseBits16(model.Poly), xorOutInRegister));
}
