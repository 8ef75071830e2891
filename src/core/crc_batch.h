// The CRC-16 register of one packet for a run of consecutive polynomials at once, one polynomial
// per vector lane. The search and the command-line solver sweep polynomials; for each, the register
// is the same bit-serial one as ComputeCrcRegister's, so the results are identical to the bit.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// `value` with its bits in the opposite order: 0x01 gives 0x80; ReverseBits16(0x8005) is 0xA001,
// the register's polynomial word for the polynomial usually written 8005.
constexpr std::uint8_t ReverseBits8(std::uint8_t value)
{
    unsigned bits = value;
    bits = ((bits & 0xF0u) >> 4) | ((bits & 0x0Fu) << 4);
    bits = ((bits & 0xCCu) >> 2) | ((bits & 0x33u) << 2);
    bits = ((bits & 0xAAu) >> 1) | ((bits & 0x55u) << 1);
    return static_cast<std::uint8_t>(bits);
}

constexpr std::uint16_t ReverseBits16(std::uint16_t value)
{
    return static_cast<std::uint16_t>(ReverseBits8(static_cast<std::uint8_t>(value >> 8)) |
                                      ReverseBits8(static_cast<std::uint8_t>(value)) << 8);
}

// The code paths of the batch function. Which ones the running CPU can execute is decided at
// run time; one binary serves every x86-64 machine.
enum class CrcKernel {
    Portable,   // GCC vector extensions, 8 polynomials per 128-bit vector (SSE2 on x86-64), any CPU
    Avx2,       // 16 polynomials per 256-bit vector
    Avx512bw,   // 32 polynomials per 512-bit vector
};

// registers[i] = ComputeCrcRegister(packet, firstPolynomial + i (mod 65536), startWord) for every
// i < registers.size(); more than 65536 registers simply wrap round the polynomials again.
// Runs on the fastest kernel this CPU supports. Calls of a multiple of 256 registers use whole
// blocks on every kernel; bench/crc_batch_bench gives the cost per polynomial and byte.
void ComputeCrcRegisters(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                         std::uint16_t startWord, std::span<std::uint16_t> registers);

// Carries the registers of a run of consecutive polynomials on over `piece`: on entry registers[i]
// holds the register of polynomial firstPolynomial + i after the bytes before the piece (the start
// word, before the first piece); on return, after the piece too. A packet cut into pieces gives the
// same registers as the whole packet, so a long computation can be interleaved with other work.
void ContinueCrcRegisters(std::span<const std::uint8_t> piece, std::uint16_t firstPolynomial,
                          std::span<std::uint16_t> registers);

// The same on one given kernel, which the CPU must support (see SupportedCrcKernels): another
// stops the program on an illegal instruction.
void ComputeCrcRegistersWith(CrcKernel kernel, std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                             std::uint16_t startWord, std::span<std::uint16_t> registers);
void ContinueCrcRegistersWith(CrcKernel kernel, std::span<const std::uint8_t> piece, std::uint16_t firstPolynomial,
                              std::span<std::uint16_t> registers);

// The kernels this CPU can run, Portable first, the one ComputeCrcRegisters uses last.
std::vector<CrcKernel> SupportedCrcKernels();

// The kernel ComputeCrcRegisters runs on: SupportedCrcKernels().back(), found once.
CrcKernel ActiveCrcKernel();

// "portable", "avx2", "avx512bw".
std::string_view CrcKernelName(CrcKernel kernel);
