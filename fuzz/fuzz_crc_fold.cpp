// The folding entry point (src/core/crc_fold.h) against the batch function. The input is the first
// polynomial (2 bytes, low byte first), the start word (2 bytes), a count (3 bytes), a piece size
// (1 byte), then the packet. The count is cut as in fuzz_crc_batch, so that the batch function,
// the reference here, keeps most runs well under a millisecond.
// ComputeCrcRegistersFolded, every path this CPU runs (whatever the packet's length), and a
// CrcFolder readied a piece at a time and asked for the run in two calls must give
// ComputeCrcRegisters's registers, and write nothing outside the run.

#include "crc_batch.h"
#include "crc_fold.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr std::size_t headerBytes = 8;
constexpr std::size_t registerBytesPerRun = std::size_t{1} << 15;  // registers times packet bytes
constexpr std::size_t longestRun = 2 * 65536 + 300;
constexpr std::size_t guard = 64;
constexpr std::uint16_t guardWord = 0xA55A;

void Fail(const std::string& path, const char* what)
{
    std::fprintf(stderr, "broken: %s: %s\n", path.c_str(), what);
    std::abort();
}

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
            char line[120];
            std::snprintf(line, sizeof line, "register %zu (polynomial %04X, period %u) is %04X, expected %04X", i,
                          static_cast<unsigned>((firstPolynomial + i) & 0xFFFF),
                          static_cast<unsigned>(CrcPeriod(static_cast<std::uint16_t>(firstPolynomial + i))),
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
    const std::size_t pieceBytes = std::size_t{data[7]} * 16 + 1;
    const std::span<const std::uint8_t> packet(data + headerBytes, size - headerBytes);
    const std::size_t mostRegisters =
        packet.size() <= 1 ? longestRun : std::clamp<std::size_t>(registerBytesPerRun / packet.size(), 64, 65536);
    const std::size_t count = countField % (mostRegisters + 1);

    std::vector<std::uint16_t> expected(count);
    ComputeCrcRegisters(packet, firstPolynomial, startWord, expected);

    std::vector<std::uint16_t> buffer(guard + count + guard, guardWord);
    const std::span<std::uint16_t> registers = std::span(buffer).subspan(guard, count);
    ComputeCrcRegistersFolded(packet, firstPolynomial, startWord, registers);
    CheckRun(buffer, expected, firstPolynomial, "ComputeCrcRegistersFolded");
    for (const CrcFoldPath path : SupportedCrcFoldPaths()) {
        const std::string name(CrcFoldPathName(path));
        std::fill(buffer.begin(), buffer.end(), guardWord);
        ComputeCrcRegistersFoldedWith(path, packet, firstPolynomial, startWord, registers);
        CheckRun(buffer, expected, firstPolynomial, name);

        // A folder: the run's reductions readied a piece at a time, the run asked for in two calls
        // cut where the count's low byte says.
        std::fill(buffer.begin(), buffer.end(), guardWord);
        CrcFolder folder(packet, startWord, path);
        for (std::size_t i = 0; i < std::min<std::size_t>(count, 65536); ++i) {
            int calls = 0;
            while (!folder.Prepare(static_cast<std::uint16_t>(firstPolynomial + i), pieceBytes))
                if (++calls > 100000)
                    Fail(name, "Prepare never ends");
        }
        const std::size_t cut = count == 0 ? 0 : data[4] % (count + 1);
        folder.Compute(firstPolynomial, registers.first(cut));
        folder.Compute(static_cast<std::uint16_t>(firstPolynomial + cut), registers.subspan(cut));
        CheckRun(buffer, expected, firstPolynomial, name + " folder in two calls");
    }
    return 0;
}
