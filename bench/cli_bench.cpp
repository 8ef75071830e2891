// The command-line solver against a plain bit-serial sweep compiled here: one thread, every
// polynomial with the x^0 term in both bit orders, each register run bit by bit over the frame.
//   1. one 4 KiB frame, init and xorout given, refin = refout either way: target at most a tenth
//      of the plain sweep;
//   2. three 256-byte frames of one model, init and xorout solved: target under a second;
//   3. a log of 10^5 frames of 20 bytes, each sent twice, init and xorout solved: target under a
//      second, and ten times the frames at most about ten times the time (repeats are found by
//      hashing, not by comparing every frame with every other).
// Each result is checked before it is timed.
#include "crc_batch.h"
#include "crc_solver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

Bytes RandomBytes(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// `data` with its CRC under `model`, sent low byte first.
Bytes WithCrc(const CrcModel& model, Bytes data)
{
    const std::uint16_t crc = ComputeModelCrc(model, data);
    data.push_back(static_cast<std::uint8_t>(crc));
    data.push_back(static_cast<std::uint8_t>(crc >> 8));
    return data;
}

std::uint16_t PlainRegister(const Bytes& data, std::uint16_t polynomialWord, std::uint16_t startWord)
{
    unsigned value = startWord;
    for (const std::uint8_t byte : data) {
        value ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1u) ? (value >> 1) ^ polynomialWord : value >> 1;
    }
    return static_cast<std::uint16_t>(value);
}

// The plain sweep: for every polynomial word with the x^0 term and both bit orders, the register
// of every frame from `startWord`; returns how many polynomials gave frame 0 the CRC `wanted`
// (register order, low byte first, refout = refin), so that nothing is optimised away.
int PlainSweep(const std::vector<Bytes>& frames, std::uint16_t startWord, std::uint16_t wanted)
{
    std::vector<std::vector<Bytes>> data(2);  // [pass][frame]: as sent, bytes reversed
    for (const Bytes& frame : frames) {
        Bytes message(frame.begin(), frame.end() - 2);
        data[0].push_back(message);
        std::transform(message.begin(), message.end(), message.begin(), ReverseBits8);
        data[1].push_back(message);
    }
    int matches = 0;
    for (unsigned word = 0x8000; word <= 0xFFFF; ++word)
        for (std::size_t pass = 0; pass < 2; ++pass) {
            std::uint16_t first = 0;
            for (std::size_t f = 0; f < frames.size(); ++f) {
                const std::uint16_t value = PlainRegister(data[pass][f], static_cast<std::uint16_t>(word), startWord);
                if (f == 0)
                    first = value;
            }
            matches += (pass == 0 ? first : ReverseBits16(first)) == wanted;
        }
    return matches;
}

bool Lists(const ModelSearchResult& result, const char* name)
{
    return std::any_of(result.Models.begin(), result.Models.end(), [&](const FoundModel& found) {
        return found.Catalogue && std::string_view(found.Catalogue->Name) == name;
    });
}

double BestSolverSeconds(const ModelQuery& query, const char* name, int rounds)
{
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const ModelSearchResult result = FindModels(query);
        best = std::min(best, SecondsSince(start));
        if (!Lists(result, name)) {
            std::fprintf(stderr, "the solver did not find %s\n", name);
            std::exit(1);
        }
    }
    return best;
}

}  // namespace

int main()
{
    const CrcModel modbus{0x8005, 0xffff, true, true, 0x0000};
    std::printf("batch kernel %s, %u threads\n", std::string(CrcKernelName(SupportedCrcKernels().back())).c_str(),
                UsableCpuCount());

    // 1. One 4 KiB frame, init and xorout given.
    const std::vector<Bytes> frame{WithCrc(modbus, RandomBytes(4094, 1))};
    ModelQuery given;
    given.Frames = frame;
    given.Init = 0xffff;
    given.XorOut = 0x0000;
    const std::uint16_t wanted = static_cast<std::uint16_t>(frame[0][4094] | frame[0][4095] << 8);
    auto start = Clock::now();
    const int plainMatches = PlainSweep(frame, 0xFFFF, wanted);
    const double plain = SecondsSince(start);
    if (plainMatches < 1) {
        std::fprintf(stderr, "the plain sweep did not find CRC-16/MODBUS\n");
        return 1;
    }
    const double solver = BestSolverSeconds(given, "CRC-16/MODBUS", 3);
    std::printf("one 4 KiB frame, init and xorout given, --reflected=both:\n"
                "  plain bit-serial sweep, one thread: %.3f s; solver: %.3f s (best of 3)\n"
                "  ratio solver/plain: %.3f (target <= 0.100)\n",
                plain, solver, solver / plain);

    // 2. Three 256-byte frames, init and xorout solved.
    std::vector<Bytes> frames;
    for (unsigned seed = 2; seed <= 4; ++seed)
        frames.push_back(WithCrc(modbus, RandomBytes(254, seed)));
    ModelQuery solved;
    solved.Frames = frames;
    start = Clock::now();
    PlainSweep(frames, 0x0000, 0);
    const double plainThree = SecondsSince(start);
    const double solverThree = BestSolverSeconds(solved, "CRC-16/MODBUS", 3);
    std::printf("three 256-byte frames, init and xorout solved:\n"
                "  solver: %.3f s (best of 3, target < 1 s); the plain sweep's registers alone: %.3f s\n"
                "  ratio solver/plain: %.3f\n",
                solverThree, plainThree, solverThree / plainThree);

    // 3. Many short frames, each twice.
    const auto logOf = [&](std::size_t count) {
        ModelQuery log;
        for (std::size_t i = 0; i < count; ++i) {
            Bytes sent = WithCrc(modbus, RandomBytes(18, static_cast<unsigned>(1000 + i)));
            log.Frames.push_back(sent);
            log.Frames.push_back(std::move(sent));
        }
        return log;
    };
    const double small = BestSolverSeconds(logOf(10'000), "CRC-16/MODBUS", 3);
    const double large = BestSolverSeconds(logOf(100'000), "CRC-16/MODBUS", 3);
    std::printf("10^4 and 10^5 frames of 20 bytes, each sent twice, init and xorout solved:\n"
                "  solver: %.3f s and %.3f s (best of 3, target < 1 s for 10^5)\n"
                "  ratio 10^5/10^4: %.1f (linear: about 10; every frame against every other: about 100)\n",
                small, large, large / small);
    return 0;
}
