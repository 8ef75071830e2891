#include "digest_solver.h"

#include "crc_batch.h"
#include "register_algebra.h"

#include <algorithm>
#include <optional>

namespace {

constexpr std::uint32_t firstGenerator = 0x8000;  // the x^0 term is bit 15
constexpr std::uint32_t blockSize = 512;  // generators per batch call

// The digest of one generator, from the registers of the reversed messages (x^16·M for each).
struct GeneratorEquations {
    std::uint16_t Generator;
    std::span<const std::uint16_t> Registers;  // by message

    // The keys k = key·x^-16 with k·(R_m + R_0) = check_m + check_0 for every message m.
    std::optional<StartWords> Solve(const Elimination& first, std::span<const std::uint16_t> checks) const
    {
        std::optional<StartWords> keys =
            StartWords::Solving(first, static_cast<std::uint16_t>(checks[1] ^ checks[0]));
        for (std::size_t m = 2; m < checks.size() && keys; ++m) {
            const Multiplier difference(static_cast<std::uint16_t>(Registers[m] ^ Registers[0]), Generator);
            if (!keys->Constrain(difference, static_cast<std::uint16_t>(checks[m] ^ checks[0])))
                keys.reset();
        }
        return keys;
    }

    DigestFit Fit(std::uint16_t scaledKey, std::uint16_t check0, CrcByteOrder order) const
    {
        DigestFit fit;
        fit.Model.Kind = CheckKind::LfsrDigest16;
        fit.Model.Generator = Generator;
        fit.Model.Init = Multiply(scaledKey, PowerOfX(16, Generator), Generator);
        fit.Model.XorOut = static_cast<std::uint16_t>(check0 ^ Multiply(scaledKey, Registers[0], Generator));
        fit.Order = order;
        return fit;
    }
};

}  // namespace

std::vector<DigestFit> SolveLfsrDigests(std::span<const DigestMessage> messages, SweepProgress* progress)
{
    std::vector<DigestFit> fits;
    if (messages.size() < 3) {
        if (progress)
            progress->Done += digestGenerators;
        return fits;
    }
    const std::size_t count = messages.size();
    std::vector<std::vector<std::uint8_t>> reversed;
    std::array<std::vector<std::uint16_t>, 2> checks;  // by byte order, then message
    for (const DigestMessage& message : messages) {
        reversed.emplace_back(message.Covered.rbegin(), message.Covered.rend());
        for (const CrcByteOrder order : crcByteOrders)
            checks[static_cast<std::size_t>(order)].push_back(CrcOfBytes(message.Field[0], message.Field[1], order));
    }
    std::vector<std::uint16_t> block(count * blockSize);  // [message][generator]
    std::vector<std::uint16_t> registers(count);           // one generator's, by message
    for (std::uint32_t offset = 0; offset < digestGenerators; offset += blockSize) {
        const auto word = static_cast<std::uint16_t>(firstGenerator + offset);
        for (std::size_t m = 0; m < count; ++m)
            ComputeCrcRegisters(reversed[m], word, 0, std::span(block).subspan(m * blockSize, blockSize));
        for (std::uint32_t i = 0; i < blockSize; ++i) {
            for (std::size_t m = 0; m < count; ++m)
                registers[m] = block[m * blockSize + i];
            const GeneratorEquations equations{static_cast<std::uint16_t>(word + i), registers};
            const Elimination first(Multiplier(static_cast<std::uint16_t>(registers[1] ^ registers[0]),
                                               equations.Generator),
                                    unitWords);
            for (const CrcByteOrder order : crcByteOrders) {
                const auto& orderChecks = checks[static_cast<std::size_t>(order)];
                if (const std::optional<StartWords> keys = equations.Solve(first, orderChecks))
                    fits.push_back(equations.Fit(keys->Point, orderChecks[0], order));
            }
        }
        if (progress)
            progress->Done += blockSize;
    }
    return fits;
}
