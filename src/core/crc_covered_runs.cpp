#include "crc_covered_runs.h"

#include "crc_batch.h"

CrcCoveredRuns::CrcCoveredRuns(const CrcModel& model, std::span<const std::vector<std::uint8_t>> frames)
    : crc_(model), word_(ReverseBits16(model.Poly)), frames_(frames), prefixes_(frames.size())
{
}

// With reg(i) the register after the run's bytes up to i, a run whose field [f, f + w) is replaced
// by other bytes (or left out) ends in reg(e) XOR (reg(f + w) XOR reg')·x^(8 (e - f - w)), reg'
// the register after the replacing bytes (reg(f) itself when left out): the register is linear
// in its start, R(S, B) = R(0, B) XOR S·x^(8 |B|).
std::uint16_t CrcCoveredRuns::Register(std::size_t frame, const LaidOutFrame& laid)
{
    const std::vector<std::uint16_t>& registers = From(frame, laid.CoverBegin);
    const auto after = [&](std::size_t at) { return registers[at - laid.CoverBegin]; };
    const std::uint16_t whole = after(laid.CoverEnd);
    if (laid.Fill == FieldFill::Outside)
        return whole;
    std::uint16_t replaced = after(laid.CrcAt);
    if (laid.Fill != FieldFill::Skipped)
        for (std::size_t i = 0; i < laid.Width; ++i)
            replaced = crc_.Step(replaced, laid.Fill == FieldFill::Zeros ? 0x00 : 0xFF);
    const std::size_t fieldEnd = laid.CrcAt + laid.Width;
    return static_cast<std::uint16_t>(whole ^ Shifted(after(fieldEnd) ^ replaced, laid.CoverEnd - fieldEnd));
}

const std::vector<std::uint16_t>& CrcCoveredRuns::From(std::size_t frame, std::size_t begin)
{
    auto& byBegin = prefixes_[frame];
    if (byBegin.size() <= begin)
        byBegin.resize(begin + 1);
    std::vector<std::uint16_t>& registers = byBegin[begin];
    if (registers.empty()) {
        const std::vector<std::uint8_t>& bytes = frames_[frame];
        registers.resize(bytes.size() - begin + 1);
        registers[0] = crc_.Start();
        for (std::size_t i = begin; i < bytes.size(); ++i)
            registers[i - begin + 1] = crc_.Step(registers[i - begin], bytes[i]);
    }
    return registers;
}

std::uint16_t CrcCoveredRuns::Shifted(std::uint16_t value, std::size_t bytes)
{
    while (shifts_.size() <= bytes) {
        if (!shifts_.empty())
            for (int bit = 0; bit < 8; ++bit)
                power_ = TimesX(power_, word_);
        // The product is linear in the value: each nibble's products from those of its bits.
        const Multiplier times(power_, word_);
        auto& nibbles = shifts_.emplace_back();
        for (unsigned nibble = 0; nibble < 4; ++nibble)
            for (unsigned bits = 1; bits < 16; ++bits)
                nibbles[nibble][bits] = times(static_cast<std::uint16_t>(bits << (4 * nibble)));
    }
    const auto& nibbles = shifts_[bytes];
    return static_cast<std::uint16_t>(nibbles[0][value & 0xFu] ^ nibbles[1][(value >> 4) & 0xFu] ^
                                      nibbles[2][(value >> 8) & 0xFu] ^ nibbles[3][value >> 12]);
}

std::uint16_t CrcCoveredRuns::Unshifted(std::uint16_t value, std::size_t bytes) const
{
    // A step by x shifts right and adds the polynomial word, whose bit 15 (x^0) is set, for the bit
    // shifted out: that bit is the step's bit 15.
    for (std::size_t i = 0; i < 8 * bytes; ++i) {
        const bool carried = (value & xToThe0) != 0;
        value = static_cast<std::uint16_t>((carried ? value ^ word_ : value) << 1 | (carried ? 1u : 0u));
    }
    return value;
}
