// crc16poly-cli in a small address space, as `ulimit -v` gives it: at every limit it answers as it
// does with memory to spare, or exits with status 2 and one line saying why, having printed
// nothing; never on a signal. Frames of the reports: a plain solve of four frames, and a
// scan of three frames of 150 KB.
#include "program_run.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mebibyte = 1 << 20;

Outcome RunLimited(const std::vector<std::string>& arguments, const std::string& input, std::size_t bytes)
{
    return RunProgram(arguments, input, {}, [bytes] {
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
    });
}

// The least limit at which the program is loaded and answers --version, with a margin: below it
// the loader or the C++ library's start-up fails, before any of the program's code runs.
std::size_t StartingLimit()
{
    std::size_t bytes = mebibyte;
    while (bytes < 256 * mebibyte && RunLimited({"--version"}, {}, bytes).exitCode != 0)
        bytes += mebibyte;
    return bytes + 2 * mebibyte;
}

struct LimitTally {
    int answered = 0;    // as with memory to spare
    int refused = 0;     // exit 2, "out of memory" or the system's reason
};

// Runs the program at limits from `from` in steps of `step` bytes, `count` of them.
LimitTally RunAtLimits(const std::vector<std::string>& arguments, const std::string& input, std::size_t from,
                       std::size_t step, int count)
{
    const Outcome ample = RunProgram(arguments, input);
    EXPECT_NE(ample.exitCode, 2) << ample.errors;
    LimitTally tally;
    for (int i = 0; i < count; ++i) {
        const std::size_t bytes = from + static_cast<std::size_t>(i) * step;
        const Outcome run = RunLimited(arguments, input, bytes);
        if (run.exitCode == ample.exitCode && run.output == ample.output && run.errors == ample.errors) {
            ++tally.answered;
            continue;
        }
        EXPECT_EQ(run.exitCode, 2) << bytes / 1024 << " KiB: " << run.errors;
        EXPECT_EQ(run.output, "") << bytes / 1024 << " KiB";
        EXPECT_TRUE(run.errors == "crc16poly-cli: out of memory\n" ||
                    run.errors == "crc16poly-cli: Resource temporarily unavailable\n")
            << bytes / 1024 << " KiB: " << run.errors;
        ++tally.refused;
    }
    return tally;
}

// The sanitizers' shadow memory needs terabytes of address space: the program would not start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

TEST(ShortMemory, PlainSolveAnswersOrSaysWhy)
{
    if (sanitized)
        GTEST_SKIP() << "built with a sanitizer";
    const std::vector<std::string> modbus{"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD",
                                          "01 03 00 00 00 01 84 0A", "01 03 02 00 56 38 7A"};
    const LimitTally tally = RunAtLimits(modbus, {}, StartingLimit(), mebibyte / 2, 40);
    EXPECT_GT(tally.answered, 0);
}

TEST(ShortMemory, ScanOfLongFramesAnswersOrSaysWhy)
{
    if (sanitized)
        GTEST_SKIP() << "built with a sanitizer";
    // Three frames of random bytes with their CRC-16/MODBUS, appended by --calc.
    std::mt19937 random(150'000);
    std::string data;
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < 150'000 + f; ++i) {
            static constexpr char digits[] = "0123456789ABCDEF";
            const auto byte = static_cast<unsigned>(random() % 256);
            data += digits[byte >> 4];
            data += digits[byte & 0xF];
        }
        data += "\n";
    }
    const Outcome frames = RunProgram({"--calc", "--model=MODBUS", "-"}, data);
    ASSERT_EQ(frames.exitCode, 0) << frames.errors;
    std::string input;
    for (std::size_t at = frames.output.find("frame=\""); at != std::string::npos;
         at = frames.output.find("frame=\"", at)) {
        at += 7;
        const std::size_t end = frames.output.find('"', at);
        input += frames.output.substr(at, end - at) + "\n";
    }
    // The scan runs in threads, each with its stack: it answers some tens of MiB above the start.
    const LimitTally tally = RunAtLimits({"--scan", "-"}, input, StartingLimit(), 8 * mebibyte, 8);
    EXPECT_GT(tally.refused, 0);
    EXPECT_GT(tally.answered, 0);
}

}  // namespace
