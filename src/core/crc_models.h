// CRC-16 models in the notation of the published catalogue of parametrised CRC algorithms
// (width, poly, init, refin, refout, xorout), the catalogue's own CRC-16 sets, and what a model
// computes: its CRC, its check value and its residue.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crc_batch.h"

// One CRC-16 model. Poly and Init are in the catalogue's normal notation: bit k is the
// coefficient of x^k, the x^16 term left out (CRC-16/MODBUS has poly 0x8005 and init 0xffff).
// The register that ComputeCrcRegister runs is this model with RefIn = RefOut = true and
// XorOut = 0, its polynomial word being Poly and its start word Init, each bit-reversed.
struct CrcModel {
    std::uint16_t Poly = 0;
    std::uint16_t Init = 0;    // the register before the first byte, in Poly's bit order
    bool RefIn = false;        // true: each byte enters lowest bit first
    bool RefOut = false;       // true: the register is bit-reversed before the final XOR
    std::uint16_t XorOut = 0;  // XORed into the register last

    friend bool operator==(const CrcModel&, const CrcModel&) = default;
};

// A parameter set of the catalogue, with its published values.
struct CatalogueModel {
    const char* Name;       // "CRC-16/MODBUS"
    CrcModel Model;
    std::uint16_t Check;    // the CRC of the nine ASCII characters "123456789"
    std::uint16_t Residue;  // see ModelResidue
};

// The catalogue's 31 CRC-16 sets, in its own (alphabetical) order.
std::span<const CatalogueModel> CrcCatalogue();

// The catalogue set whose five parameters are those of `model`, or nullptr. No two sets share
// all five.
const CatalogueModel* FindCatalogueModel(const CrcModel& model);

// The catalogue set named `name`, case-insensitive: its catalogue name ("CRC-16/MODBUS"), that
// name without "CRC-16/" ("modbus"), or one of the aliases the catalogue lists ("X-25",
// "CRC-16/CCITT-FALSE", "KERMIT"); nullptr for any other name.
const CatalogueModel* FindCatalogueModelByName(std::string_view name);

// A register value in a model's output order (bit-reversed unless refout), or a value in the
// output order back in the register's: the turn is its own inverse.
constexpr std::uint16_t OutputOrder(bool refOut, std::uint16_t value)
{
    return refOut ? value : ReverseBits16(value);
}

// A model's CRC, run a byte at a time from a table of the model's register that is built once and
// serves every message given to it. Every CRC of a model that this program computes comes from
// here; ComputeModelCrc builds one for a single message.
class ModelCrc {
public:
    explicit ModelCrc(const CrcModel& model);

    // The CRC of `message`: CRC-16/MODBUS gives 0x4b37 for "123456789". The empty message gives
    // Init, reflected when RefOut is set, XOR XorOut.
    std::uint16_t Of(std::span<const std::uint8_t> message) const;

    // crcs[k] = the CRC of the first k bytes of `message`, for every k from 0 to message.size():
    // the CRCs of all its prefixes for the price of the whole.
    void OfPrefixes(std::span<const std::uint8_t> message, std::vector<std::uint16_t>& crcs) const;

    // The register the model runs, step by step, for CRCs of pieces put together: its value before
    // the first byte (Init in the register's bit order), after one more byte, and the CRC a value
    // gives (reflected unless RefOut, XOR XorOut).
    std::uint16_t Start() const;
    std::uint16_t Step(std::uint16_t registerValue, std::uint8_t byte) const
    {
        const std::uint8_t in = model_.RefIn ? byte : ReverseBits8(byte);
        return static_cast<std::uint16_t>((registerValue >> 8) ^ table_[(registerValue ^ in) & 0xFFu]);
    }
    std::uint16_t Final(std::uint16_t registerValue) const;

private:
    CrcModel model_;
    std::array<std::uint16_t, 256> table_{};  // the register of each byte value, run from 0
};

// ModelCrc(model).Of(message).
std::uint16_t ComputeModelCrc(const CrcModel& model, std::span<const std::uint8_t> message);

// ComputeModelCrc of "123456789".
std::uint16_t ModelCheck(const CrcModel& model);

// The register after a message and its own CRC have gone through (an error-free codeword), before
// the final XOR, reflected when RefOut is set: the same for every message and every Init, as the
// CRC's bits follow the message's in the register's own order. That is the register run from
// XorOut over 16 zero bits. 0 for every model with XorOut 0; CRC-16/DNP gives 0x66c5.
std::uint16_t ModelResidue(const CrcModel& model);
