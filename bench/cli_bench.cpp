// The command-line solver against a plain bit-serial sweep compiled here: one thread, every
// polynomial with the x^0 term in both bit orders, each register run bit by bit over the frame.
//   1. one 4 KiB frame, init and xorout given, refin = refout either way: target at most a tenth
//      of the plain sweep;
//   2. three 256-byte frames of one model, init and xorout solved: target under a second;
//   3. --scan with every kind of check on three frames as captured (sync bytes, data, CRC, CR LF)
//      of about 1 KiB, of three lengths: target under a second;
//   4. the same with three frames of at most 64 bytes: target under 0.2 s; and three frames given
//      as bits, of 168 to 200 bits (a 5-bit preamble, data, CRC, 3 bits of noise): target under
//      0.5 s; each beside the same lengths of random bytes and bits, and 20 sets of those, of which
//      at most one may give a model;
//   5. three 64 KiB frames of one model, init and xorout solved: target at most 0.05 s, both in
//      this process (the per-process constants of the folding path already made) and as a fresh
//      crc16poly-cli process reading the frames from standard input (everything included);
//   6. a log of 10^5 frames of 20 bytes, each sent twice, init and xorout solved: target under a
//      second, and ten times the frames at most about ten times the time (repeats are found by
//      hashing, not by comparing every frame with every other);
//   7. --scan --tolerate=1 on 16 frames of 10 to 202 random bytes between 7E flags, and the same
//      with --reflected=any --all: target well under a second;
//   8. a crc16poly-cli process given 10^6 frames of 5 bytes (11 MB of hex text) on standard input:
//      its time and its peak memory, which should grow with the input by a few bytes a byte.
// Each result is checked before it is timed.
//
//   cli_bench [PATH-TO-crc16poly-cli]
#include "crc_batch.h"
#include "crc_solver.h"
#include "frame_scan.h"
#include "hex_text.h"

#include "bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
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

// Three captured frames of `lengths` bytes: AA 55, data, its CRC-16/MODBUS low byte first, 0D 0A.
std::vector<Bytes> CapturedFrames(std::initializer_list<std::size_t> lengths)
{
    const CrcModel modbus{0x8005, 0xffff, true, true, 0x0000};
    std::vector<Bytes> frames;
    unsigned seed = 10;
    for (const std::size_t length : lengths) {
        Bytes frame{0xAA, 0x55};
        const Bytes data = WithCrc(modbus, RandomPacket(length - 6, seed++));
        frame.insert(frame.end(), data.begin(), data.end());
        frame.push_back(0x0D);
        frame.push_back(0x0A);
        frames.push_back(frame);
    }
    return frames;
}

// The CPU time this process has used, all threads: on a machine shared with other work the
// elapsed time overstates the program's own.
double CpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

struct Timing {
    double Elapsed = 1e9;
    double Cpu = 1e9;
};

// What a scan must find: CRC-16/MODBUS in `layout`, or, for frames of random bytes, nothing.
struct Expected {
    std::optional<FrameLayout> Layout;
};

bool Finds(const CaptureResult& result, const Expected& expected)
{
    if (!expected.Layout)
        return result.Models.empty();
    return !result.Models.empty() && result.Models.front().Found.Catalogue &&
           std::string_view(result.Models.front().Found.Catalogue->Name) == "CRC-16/MODBUS" &&
           result.Models.front().Layout == *expected.Layout;
}

Timing BestScanSeconds(const CaptureQuery& query, int rounds, const Expected& expected)
{
    Timing best;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const double cpuStart = CpuSeconds();
        const CaptureResult result = FindCaptureModels(query);
        best.Elapsed = std::min(best.Elapsed, SecondsSince(start));
        best.Cpu = std::min(best.Cpu, CpuSeconds() - cpuStart);
        if (!Finds(result, expected)) {
            std::fprintf(stderr, expected.Layout ? "--scan did not find CRC-16/MODBUS where it is\n"
                                                 : "--scan found a model in random bytes\n");
            std::exit(1);
        }
    }
    return best;
}

CaptureQuery ScanOf(std::vector<Bytes> frames, std::vector<std::size_t> bits = {})
{
    CaptureQuery query;
    query.Frames = std::move(frames);
    query.FrameBits = std::move(bits);
    query.Scan = true;
    query.Kinds = everyCheckKind;
    return query;
}

// Three frames given as bits: a 5-bit preamble, data, its CRC-16/MODBUS low byte first, 3 bits of
// noise; `data` bytes of data each; or random bits of the same lengths.
CaptureQuery BitFrames(std::initializer_list<std::size_t> data, bool random, std::size_t seed = 30)
{
    const CrcModel modbus{0x8005, 0xffff, true, true, 0x0000};
    std::vector<Bytes> frames;
    std::vector<std::size_t> bits;
    for (const std::size_t length : data) {
        const Bytes sent = random ? RandomPacket(length + 3, seed++) : WithCrc(modbus, RandomPacket(length, seed++));
        const std::size_t count = 5 + 8 * (length + 2) + 3;
        Bytes frame((count + 7) / 8);
        frame[0] = 0xB0;  // 10110, the preamble
        for (std::size_t i = 0; i < length + 2; ++i) {
            frame[i] = static_cast<std::uint8_t>(frame[i] | sent[i] >> 5);
            frame[i + 1] = static_cast<std::uint8_t>(sent[i] << 3);
        }
        frame.back() = static_cast<std::uint8_t>(frame.back() | (random ? sent.back() >> 5 : 0x5));  // 101
        frames.push_back(frame);
        bits.push_back(count);
    }
    return ScanOf(frames, bits);
}

// Of 20 sets of frames that `make` gives for seeds 0 to 19, those that give a model.
template <typename Make>
int SetsWithAModel(Make make)
{
    int withModel = 0;
    for (std::size_t set = 0; set < 20; ++set)
        withModel += FindCaptureModels(make(set)).Models.empty() ? 0 : 1;
    return withModel;
}

// CPU seconds (user and system) of the children waited for so far.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// `frames` in the file `path`, as hex digits, a line each.
bool WriteFrames(const std::string& path, const std::vector<Bytes>& frames)
{
    std::string text;
    for (const Bytes& frame : frames) {
        for (const std::uint8_t byte : frame) {
            text += hexDigits[byte >> 4];
            text += hexDigits[byte & 15];
        }
        text += '\n';
    }
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Seconds of a crc16poly-cli process given `frames` on standard input, its CPU seconds (all its
// threads) in `cpu`, and whether it listed `name`.
double CliSeconds(const char* program, const std::vector<Bytes>& frames, const char* name, bool& listed, double& cpu)
{
    const std::string input = "/tmp/crc16poly-cli-bench-frames.txt";
    if (!WriteFrames(input, frames))
        return -1;
    const std::string command = std::string(program) + " - < " + input;
    const double cpuBefore = ChildrenCpuSeconds();
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    const int status = pclose(pipe);
    const double seconds = SecondsSince(start);
    cpu = ChildrenCpuSeconds() - cpuBefore;
    listed = status == 0 && output.find(name) != std::string::npos;
    std::remove(input.c_str());
    return seconds;
}

struct Process {
    double Seconds = -1;  // on the clock
    double Cpu = 0;       // all its threads
    long PeakKiB = 0;     // its largest resident set
    std::string Output;
};

// `program` run on its own with the file `input` as standard input and `arguments` after its name.
Process RunProcess(const char* program, const std::string& input, std::vector<std::string> arguments)
{
    const std::string outputFile = "/tmp/crc16poly-cli-bench-output.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    arguments.insert(arguments.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    Process run;
    const auto start = Clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, program, &files, nullptr, argv.data(), environ) != 0)
        return run;
    posix_spawn_file_actions_destroy(&files);
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status))
        return run;
    run.Seconds = SecondsSince(start);
    run.Cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.PeakKiB = usage.ru_maxrss;
    if (FILE* file = std::fopen(outputFile.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            run.Output.append(buffer, got);
        std::fclose(file);
    }
    std::remove(outputFile.c_str());
    return run;
}

// 10^6 distinct frames of 5 bytes, three bytes with their CRC-16/MODBUS, as 10 hex digits a line;
// false when the program did not find CRC-16/MODBUS.
bool MillionFrames(const CrcModel& modbus, const char* program)
{
    const std::string input = "/tmp/crc16poly-cli-bench-million.txt";
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < 1'000'000; ++i) {
        // Odd multiples modulo 2^24 are all distinct.
        const auto value = static_cast<std::uint32_t>(i * 2654435761u);
        frames.push_back(WithCrc(modbus, {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                                          static_cast<std::uint8_t>(value)}));
    }
    if (!WriteFrames(input, frames))
        return false;
    const Process run = RunProcess(program, input, {"-"});
    std::remove(input.c_str());
    if (run.Seconds < 0 || run.Output.find("CRC-16/MODBUS") == std::string::npos) {
        std::fprintf(stderr, "%s did not list CRC-16/MODBUS for 10^6 frames\n", program);
        return false;
    }
    std::printf("crc16poly-cli process, 10^6 frames of 5 bytes (11 MB of hex text) on standard input:\n"
                "  %.2f s on the clock, %.2f s of CPU time; peak resident memory %.0f MB, %.1f bytes an input byte\n",
                run.Seconds, run.Cpu, static_cast<double>(run.PeakKiB) / 1024,
                static_cast<double>(run.PeakKiB) * 1024 / 11e6);
    return true;
}

// Three 64 KiB frames, init and xorout solved: in this process, on one thread, and by `program`
// (crc16poly-cli) when it is given. False when one of them did not find the model.
bool LongFrames(const CrcModel& modbus, const char* program)
{
    std::vector<Bytes> longFrames;
    for (unsigned seed = 5; seed <= 7; ++seed)
        longFrames.push_back(WithCrc(modbus, RandomPacket(65534, seed)));
    ModelQuery longSolved;
    longSolved.Frames = longFrames;
    const double solverLong = BestSolverSeconds(longSolved, "CRC-16/MODBUS", 5);
    // One thread, its CPU time: what holds on a machine busy with other work.
    double solverThread = 1e9;
    for (int round = 0; round < 5; ++round) {
        const double before = bench::ThreadSeconds();
        const ModelSearchResult result = FindModels(longSolved, nullptr, 1);
        const double seconds = bench::ThreadSeconds() - before;
        if (std::none_of(result.Models.begin(), result.Models.end(), [](const FoundModel& found) {
                return found.Catalogue && std::string_view(found.Catalogue->Name) == "CRC-16/MODBUS";
            })) {
            std::fprintf(stderr, "the solver did not find CRC-16/MODBUS\n");
            return false;
        }
        solverThread = std::min(solverThread, seconds);
    }
    std::printf("three 64 KiB frames, init and xorout solved:\n"
                "  solver in this process: %.4f s on the clock (best of 5, target <= 0.05 s);\n"
                "  on one thread, %.4f s of its CPU time (best of 5)\n",
                solverLong, solverThread);
    if (program != nullptr) {
        double best = 1e9;
        double bestCpu = 1e9;
        for (int round = 0; round < 5; ++round) {
            bool listed = false;
            double cpu = 0;
            const double seconds = CliSeconds(program, longFrames, "CRC-16/MODBUS", listed, cpu);
            if (seconds < 0 || !listed) {
                std::fprintf(stderr, "%s did not list CRC-16/MODBUS\n", program);
                return false;
            }
            best = std::min(best, seconds);
            bestCpu = std::min(bestCpu, cpu);
        }
        std::printf("  crc16poly-cli process, frames on standard input: %.4f s on the clock, %.4f s of CPU time\n"
                    "  (all threads, start-up included; best of 5, target <= 0.05 s)\n",
                    best, bestCpu);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const CrcModel modbus{0x8005, 0xffff, true, true, 0x0000};
    std::printf("batch kernel %s, %u threads\n", std::string(CrcKernelName(SupportedCrcKernels().back())).c_str(),
                UsableCpuCount());

    // 1. One 4 KiB frame, init and xorout given.
    const std::vector<Bytes> frame{WithCrc(modbus, RandomPacket(4094, 1))};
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
        frames.push_back(WithCrc(modbus, RandomPacket(254, seed)));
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

    // 3. and 4. --scan on captured frames.
    const Expected syncAndCrLf{FrameLayout{LayoutKind::CrcAfterCover, CrcField::TwoBytes, 2, 2, 0}};
    const Timing scanLarge = BestScanSeconds(ScanOf(CapturedFrames({1000, 1012, 1024})), 5, syncAndCrLf);
    std::printf("--scan, every kind of check, three captured frames of 1000, 1012 and 1024 bytes:\n"
                "  %.3f s elapsed (best of 5, target < 1 s), %.3f s CPU on all threads\n",
                scanLarge.Elapsed, scanLarge.Cpu);
    const Timing scanSmall = BestScanSeconds(ScanOf(CapturedFrames({40, 52, 64})), 5, syncAndCrLf);
    std::printf("--scan, every kind of check, three captured frames of 40, 52 and 64 bytes:\n"
                "  %.3f s elapsed (best of 5, target < 0.2 s), %.3f s CPU on all threads\n",
                scanSmall.Elapsed, scanSmall.Cpu);
    FrameLayout fromBit5 = plainLayout;
    fromBit5.FirstBit = 5;
    const Timing scanBits = BestScanSeconds(BitFrames({18, 20, 22}, false), 5, {fromBit5});
    std::printf("--scan, three frames given as bits, of 168, 184 and 200 bits:\n"
                "  %.3f s elapsed (best of 5, target < 0.5 s), %.3f s CPU on all threads\n",
                scanBits.Elapsed, scanBits.Cpu);
    // Nothing in the catalogue fits random bytes: every polynomial is swept as well.
    std::vector<Bytes> randomLarge, randomSmall;
    for (const std::size_t length : {1000u, 1012u, 1024u})
        randomLarge.push_back(RandomPacket(length));
    for (const std::size_t length : {40u, 52u, 64u})
        randomSmall.push_back(RandomPacket(length));
    const Timing sweptLarge = BestScanSeconds(ScanOf(randomLarge), 3, {});
    const Timing sweptSmall = BestScanSeconds(ScanOf(randomSmall), 3, {});
    const Timing randomBits = BestScanSeconds(BitFrames({18, 20, 22}, true), 3, {});
    std::printf("--scan, three frames of random bytes, nothing found, every polynomial and digest generator swept:\n"
                "  1000 to 1024 bytes: %.3f s elapsed, %.3f s CPU; 40 to 64 bytes: %.3f s elapsed, %.3f s CPU;\n"
                "  random bits, 168 to 200: %.3f s elapsed, %.3f s CPU\n",
                sweptLarge.Elapsed, sweptLarge.Cpu, sweptSmall.Elapsed, sweptSmall.Cpu, randomBits.Elapsed,
                randomBits.Cpu);
    const int bytesWithModel = SetsWithAModel([](std::size_t set) {
        std::vector<Bytes> random;
        for (const std::size_t length : {40u, 52u, 64u})
            random.push_back(RandomPacket(length, 1000 * set + length));
        return ScanOf(random);
    });
    const int bitsWithModel = SetsWithAModel([](std::size_t set) { return BitFrames({18, 20, 22}, true, 100 * set); });
    std::printf("--scan, 20 sets of three frames of random bytes (40 to 64) and of random bits (168 to 200):\n"
                "  %d and %d of 20 gave a model (target: at most 1 each)\n",
                bytesWithModel, bitsWithModel);

    // 7. --tolerate on frames of random bytes between 7E flags: nothing found, every set of frames
    // that --tolerate sweeps swept.
    std::vector<Bytes> flagged;
    for (std::size_t f = 0; f < 16; ++f) {
        Bytes packet = RandomPacket(10 + (f * 97) % 193, 700 + f);
        packet.insert(packet.begin(), 0x7E);
        packet.push_back(0x7E);
        flagged.push_back(packet);
    }
    CaptureQuery tolerant = ScanOf(flagged);
    tolerant.Tolerate = 1;
    const Timing tolerated = BestScanSeconds(tolerant, 3, {});
    tolerant.Reflected = Reflection::Any;
    tolerant.AllPolynomials = true;
    const Timing toleratedAll = BestScanSeconds(tolerant, 3, {});
    std::printf("--scan --tolerate=1, 16 frames of 10 to 202 random bytes between 7E flags:\n"
                "  %.3f s elapsed (best of 3, target well under 1 s), %.3f s CPU on all threads;\n"
                "  with --reflected=any --all: %.3f s elapsed, %.3f s CPU\n",
                tolerated.Elapsed, tolerated.Cpu, toleratedAll.Elapsed, toleratedAll.Cpu);

    // 5. Three 64 KiB frames, init and xorout solved.
    if (!LongFrames(modbus, argc > 1 ? argv[1] : nullptr))
        return 1;

    // 8. A million frames on standard input.
    if (argc > 1 && !MillionFrames(modbus, argv[1]))
        return 1;

    // 6. Many short frames, each twice.
    const auto logOf = [&](std::size_t count) {
        ModelQuery log;
        for (std::size_t i = 0; i < count; ++i) {
            Bytes sent = WithCrc(modbus, RandomPacket(18, 1000 + i));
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
