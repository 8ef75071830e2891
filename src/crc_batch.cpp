#include "crc_batch.h"

#include "calcCRC.h"

// A first, portable form: every kernel is the scalar register for now.
void ComputeCrcRegistersWith(CrcKernel, std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                             std::uint16_t startWord, std::span<std::uint16_t> registers)
{
    std::uint16_t polynomial = firstPolynomial;
    for (std::uint16_t& value : registers)
        value = ComputeCrcRegister(packet, polynomial++, startWord);
}

void ComputeCrcRegisters(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                         std::uint16_t startWord, std::span<std::uint16_t> registers)
{
    ComputeCrcRegistersWith(CrcKernel::Portable, packet, firstPolynomial, startWord, registers);
}

void ContinueCrcRegisters(std::span<const std::uint8_t> piece, std::uint16_t firstPolynomial,
                          std::span<std::uint16_t> registers)
{
    std::uint16_t polynomial = firstPolynomial;
    for (std::uint16_t& value : registers)
        value = ComputeCrcRegister(piece, polynomial++, value);
}

std::vector<CrcKernel> SupportedCrcKernels()
{
    return {CrcKernel::Portable};
}

std::string_view CrcKernelName(CrcKernel kernel)
{
    switch (kernel) {
    case CrcKernel::Avx2:
        return "avx2";
    case CrcKernel::Avx512bw:
        return "avx512bw";
    case CrcKernel::Portable:
        break;
    }
    return "portable";
}
