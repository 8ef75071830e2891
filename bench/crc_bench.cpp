// ns per byte of ComputeCrcText against a plain branchy bit-by-bit loop, for packets of 6 B,
// 256 B and 4 KiB. As in a search, every call takes the next polynomial.
#include "crc_register.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

// The textbook loop: test the low bit, branch, shift.
std::uint16_t BranchyRegister(std::span<const std::uint8_t> packet, std::uint16_t polynomial,
                              std::uint16_t startWord)
{
    std::uint16_t registerValue = startWord;
    for (const std::uint8_t byte : packet) {
        registerValue = static_cast<std::uint16_t>(registerValue ^ byte);
        for (int bit = 0; bit < 8; ++bit) {
            if (registerValue & 1u)
                registerValue = static_cast<std::uint16_t>((registerValue >> 1) ^ polynomial);
            else
                registerValue = static_cast<std::uint16_t>(registerValue >> 1);
        }
    }
    return registerValue;
}

// The same loop where the compiler is told to keep the branch: what a mispredicted branch on
// every other bit costs.
__attribute__((optimize("no-if-conversion", "no-if-conversion2"))) std::uint16_t BranchingRegister(
    std::span<const std::uint8_t> packet, std::uint16_t polynomial, std::uint16_t startWord)
{
    std::uint16_t registerValue = startWord;
    for (const std::uint8_t byte : packet) {
        registerValue = static_cast<std::uint16_t>(registerValue ^ byte);
        for (int bit = 0; bit < 8; ++bit) {
            if (registerValue & 1u)
                registerValue = static_cast<std::uint16_t>((registerValue >> 1) ^ polynomial);
            else
                registerValue = static_cast<std::uint16_t>(registerValue >> 1);
        }
    }
    return registerValue;
}

// The branch-free spelling with a mask, for comparison: four operations on the carried chain.
std::uint16_t MaskRegister(std::span<const std::uint8_t> packet, std::uint16_t polynomial, std::uint16_t startWord)
{
    std::uint32_t registerValue = startWord;
    for (const std::uint8_t byte : packet) {
        registerValue ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            registerValue = (registerValue >> 1) ^ (polynomial & (0u - (registerValue & 1u)));
    }
    return static_cast<std::uint16_t>(registerValue);
}

std::vector<std::uint8_t> Packet(std::size_t size)
{
    std::vector<std::uint8_t> packet(size);
    std::uint32_t seed = 12345;
    for (auto& byte : packet) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    return packet;
}

// Shown with an SI prefix: "7.5n" is 7.5 ns per byte.
void SetBytesCounter(benchmark::State& state, std::size_t size)
{
    state.counters["per_byte"] = benchmark::Counter(
        static_cast<double>(size), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The register function under test, with ComputeCrcText's signature for the text.
template <std::uint16_t (*Register)(std::span<const std::uint8_t>, std::uint16_t, std::uint16_t)>
void BM_Loop(benchmark::State& state)
{
    const auto packet = Packet(static_cast<std::size_t>(state.range(0)));
    std::uint16_t polynomial = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CrcText(Register(packet, polynomial++, 0xFFFF)));
    }
    SetBytesCounter(state, packet.size());
}

void BM_ComputeCrcText(benchmark::State& state)
{
    const auto packet = Packet(static_cast<std::size_t>(state.range(0)));
    std::uint16_t polynomial = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCrcText(packet, polynomial++, 0xFFFF));
    }
    SetBytesCounter(state, packet.size());
}

BENCHMARK(BM_ComputeCrcText)->Arg(6)->Arg(256)->Arg(4096);
BENCHMARK(BM_Loop<BranchyRegister>)->Name("BM_BranchyLoop")->Arg(6)->Arg(256)->Arg(4096);
BENCHMARK(BM_Loop<BranchingRegister>)->Name("BM_BranchingLoop")->Arg(6)->Arg(256)->Arg(4096);
BENCHMARK(BM_Loop<MaskRegister>)->Name("BM_MaskLoop")->Arg(6)->Arg(256)->Arg(4096);

// Both loops must agree before either is timed.
const bool checked = [] {
    const auto packet = Packet(4096);
    for (unsigned polynomial = 0; polynomial < 65536; polynomial += 251) {
        for (std::size_t size : {0u, 1u, 6u, 4096u}) {
            const std::span<const std::uint8_t> part(packet.data(), size);
            const auto poly = static_cast<std::uint16_t>(polynomial);
            const std::uint16_t expected = BranchyRegister(part, poly, 0xFFFF);
            if (ComputeCrcRegister(part, poly, 0xFFFF) != expected ||
                BranchingRegister(part, poly, 0xFFFF) != expected || MaskRegister(part, poly, 0xFFFF) != expected) {
                std::fprintf(stderr, "the loops disagree\n");
                std::exit(1);
            }
        }
    }
    return true;
}();

}  // namespace
