#include "crc_covered_runs.h"

#include "crc_batch.h"

CrcCoveredRuns::CrcCoveredRuns(const CrcModel& model, const FrameList& frames, bool manyRuns)
    : crc_(model), word_(ReverseBits16(model.Poly)), frames_(frames), manyRuns_(manyRuns),
      prefixes_(manyRuns ? frames.size() : 0)
{
}

// With reg(i) the register after the run's bytes up to i, a run whose field [f, f + w) is replaced
// by other bytes (or left out) ends in reg(e) XOR (reg(f + w) XOR reg')·x^(8 (e - f - w)), reg'
// the register after the replacing bytes (reg(f) itself when left out): the register is linear
// in its start, R(S, B) = R(0, B) XOR S·x^(8 |B|).
std::uint16_t CrcCoveredRuns::Register(std::size_t frame, const LaidOutFrame& laid)
{
    const std::uint16_t whole = Run(frame, laid.CoverBegin, laid.CoverEnd);
    if (laid.Fill == FieldFill::Outside)
        return whole;
    std::uint16_t replaced = Run(frame, laid.CoverBegin, laid.CrcAt);
    if (laid.Fill != FieldFill::Skipped)
        for (std::size_t i = 0; i < laid.Width; ++i)
            replaced = crc_.Step(replaced, laid.Fill == FieldFill::Zeros ? 0x00 : 0xFF);
    const std::size_t fieldEnd = laid.CrcAt + laid.Width;
    return static_cast<std::uint16_t>(
        whole ^ Shifted(Run(frame, laid.CoverBegin, fieldEnd) ^ replaced, laid.CoverEnd - fieldEnd));
}

const std::vector<std::uint16_t>& CrcCoveredRuns::Prefix(std::size_t frame)
{
    std::vector<std::uint16_t>& registers = prefixes_[frame];
    if (registers.empty()) {
        const std::span<const std::uint8_t> bytes = frames_[frame];
        registers.resize(bytes.size() + 1);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            registers[i + 1] = crc_.Step(registers[i], bytes[i]);
    }
    return registers;
}

std::uint16_t CrcCoveredRuns::Run(std::size_t frame, std::size_t begin, std::size_t end)
{
    if (!manyRuns_) {
        std::uint16_t value = crc_.Start();
        for (const std::uint8_t byte : frames_[frame].subspan(begin, end - begin))
            value = crc_.Step(value, byte);
        return value;
    }
    const std::vector<std::uint16_t>& registers = Prefix(frame);
    return static_cast<std::uint16_t>(registers[end] ^ Shifted(registers[begin] ^ crc_.Start(), end - begin));
}

std::uint16_t CrcCoveredRuns::Shifted(std::uint16_t value, std::size_t bytes)
{
    auto [at, added] = shifts_.try_emplace(bytes);
    NibbleProducts& nibbles = at->second;
    if (added) {
        // The product is linear in the value: each nibble's products from those of its bits.
        const Multiplier times(PowerOfX(8 * static_cast<std::uint64_t>(bytes), word_), word_);
        for (unsigned nibble = 0; nibble < 4; ++nibble)
            for (unsigned bits = 1; bits < 16; ++bits)
                nibbles[nibble][bits] = times(static_cast<std::uint16_t>(bits << (4 * nibble)));
    }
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
