// The batch register function against the one-polynomial register. The input is the first
// polynomial (2 bytes, low byte first), the start word (2 bytes), a count (3 bytes), then the
// packet. The count is cut to what keeps most runs well under a millisecond: two rounds of the
// polynomials and more for an empty or one-byte packet, then 16384 for two bytes down to 64.
// ComputeCrcRegisters and every kernel this CPU runs, on the whole packet and on it cut in two,
// must give ComputeCrcRegister's registers, and write nothing outside the run.

#include "crc_register.h"
#include "crc_batch.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t headerBytes = 7;
constexpr std::size_t registerBytesPerRun = std::size_t{1} << 15;  // registers times packet bytes
constexpr std::size_t longestRun = 2 * 65536 + 300;
constexpr std::size_t guard = 300;  // past the widest block of any kernel
constexpr std::uint16_t guardWord = 0xA55A;

void Fail(const std::string& path, const char* what)
{
    std::fprintf(stderr, "broken: %s: %s\n", path.c_str(), what);
    std::abort();
}

// The run inside `buffer` against `expected`, and the guard words around it.
void CheckRun(const std::vector<std::uint16_t>& buffer, const std::vector<std::uint16_t>& expected,
              std::uint16_t firstPolynomial, const std::string& path)
{
    for (std::size_t i = 0; i < guard; ++i) {
        if (buffer[i] != guardWord)
            Fail(path, "written before the run");
        if (buffer[guard + expected.size() + i] != guardWord)
            Fail(path, "written past the run");
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (buffer[guard + i] != expected[i]) {
            char line[100];
            std::snprintf(line, sizeof line, "register %zu (polynomial %04X) is %04X, expected %04X", i,
                          static_cast<unsigned>((firstPolynomial + i) & 0xFFFF),
                          static_cast<unsigned>(buffer[guard + i]), static_cast<unsigned>(expected[i]));
            Fail(path, line);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < headerBytes)
        return 0;
    const auto firstPolynomial = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const auto startWord = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    const std::size_t countField = std::size_t{data[4]} | std::size_t{data[5]} << 8 | std::size_t{data[6]} << 16;
    const std::span<const std::uint8_t> packet(data + headerBytes, size - headerBytes);
    const std::size_t mostRegisters =
        packet.size() <= 1 ? longestRun : std::clamp<std::size_t>(registerBytesPerRun / packet.size(), 64, 65536);
    const std::size_t count = countField % (mostRegisters + 1);

    std::vector<std::uint16_t> expected(count);
    for (std::size_t i = 0; i < count; ++i)
        expected[i] = ComputeCrcRegister(packet, static_cast<std::uint16_t>(firstPolynomial + i), startWord);

    std::vector<std::uint16_t> buffer(guard + count + guard, guardWord);
    const std::span<std::uint16_t> registers = std::span(buffer).subspan(guard, count);
    ComputeCrcRegisters(packet, firstPolynomial, startWord, registers);
    CheckRun(buffer, expected, firstPolynomial, "ComputeCrcRegisters");
    for (const CrcKernel kernel : SupportedCrcKernels()) {
        std::fill(buffer.begin(), buffer.end(), guardWord);
        ComputeCrcRegistersWith(kernel, packet, firstPolynomial, startWord, registers);
        CheckRun(buffer, expected, firstPolynomial, std::string(CrcKernelName(kernel)));
        // The packet in two pieces, cut where the count's low byte says.
        const std::size_t cut = packet.empty() ? 0 : data[4] % (packet.size() + 1);
        std::fill(buffer.begin(), buffer.end(), guardWord);
        std::fill(registers.begin(), registers.end(), startWord);
        ContinueCrcRegistersWith(kernel, packet.first(cut), firstPolynomial, registers);
        ContinueCrcRegistersWith(kernel, packet.subspan(cut), firstPolynomial, registers);
        CheckRun(buffer, expected, firstPolynomial, std::string(CrcKernelName(kernel)) + " in two pieces");
    }
    return 0;
}
