#include "crc_batch.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define CRC16POLY_X86_KERNELS 1
#include <immintrin.h>
#endif

// Every kernel runs the register bit-reversed: with R = reverse(r) and Q = reverse(polynomial),
// the step r' = (r >> 1) ^ (r & 1 ? polynomial : 0) becomes R' = (R << 1) ^ (R < 0 ? Q : 0) in
// signed 16-bit lanes, where an arithmetic shift by 15 spreads the sign bit into the mask: add,
// shift, and-xor, three operations a bit with AVX-512's three-input logic. The reflected form
// needs a fourth to turn bit 0 into a mask, and is slower for it.
// Each packet byte enters reversed, into the high half; polynomials, start word and results are
// reversed once a block.
//
// Each kernel carries up to eight vectors of polynomials at once: the step of one vector is a
// chain of dependent operations, and eight chains keep the vector units busy (bench/crc_batch_bench
// compares the widths).

namespace {

// Looked up once a packet byte, beside eight vector steps a bit.
constexpr std::array<std::uint8_t, 256> reversedBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte)
        table[byte] = ReverseBits8(static_cast<std::uint8_t>(byte));
    return table;
}();

// The reversed byte where it enters the reversed register.
constexpr std::uint16_t ReversedFeed(std::uint8_t byte)
{
    return static_cast<std::uint16_t>(reversedBytes[byte] << 8);
}

// Carries `count` registers (1..Vectors * lanes) of the polynomials from firstPolynomial on over
// the packet, in registers[0..count). The packet is not empty.
using BlockFunction = void (*)(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                               std::uint16_t* registers, std::size_t count);

// One kernel: lanes a vector, and its block function for 1, 2, ... vectors at once.
struct KernelBlocks {
    std::size_t lanes;
    std::span<const BlockFunction> blocks;
};

// ---- Portable: GCC vector extensions, eight 16-bit lanes (SSE2 on baseline x86-64) ----

using PortableWords = std::uint16_t __attribute__((vector_size(16)));
using PortableSignedWords = std::int16_t __attribute__((vector_size(16)));
constexpr std::size_t portableLanes = 8;

PortableWords PortableReversedWords(PortableWords words)
{
    words = ((words >> 1) & 0x5555) | ((words & 0x5555) << 1);
    words = ((words >> 2) & 0x3333) | ((words & 0x3333) << 2);
    words = ((words >> 4) & 0x0F0F) | ((words & 0x0F0F) << 4);
    return (words >> 8) | (words << 8);
}

template <std::size_t Vectors>
void PortableBlock(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial, std::uint16_t* registers,
                   std::size_t count)
{
    constexpr PortableWords lane = {0, 1, 2, 3, 4, 5, 6, 7};
    PortableWords polynomials[Vectors];
    PortableWords values[Vectors];
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        const auto first = static_cast<std::uint16_t>(firstPolynomial + v * portableLanes);
        polynomials[v] = PortableReversedWords(lane + first);
        const std::size_t done = v * portableLanes;
        PortableWords start{};
        std::memcpy(&start, registers + done, std::min(portableLanes, count - done) * sizeof(std::uint16_t));
        values[v] = PortableReversedWords(start);
    }
    for (const std::uint8_t byte : packet) {
        const std::uint16_t feed = ReversedFeed(byte);
        #pragma GCC unroll 8
        for (std::size_t v = 0; v < Vectors; ++v)
            values[v] ^= feed;
        #pragma GCC unroll 8
        for (int bit = 0; bit < 8; ++bit) {
            #pragma GCC unroll 8
            for (std::size_t v = 0; v < Vectors; ++v) {
                const auto topBit =
                    reinterpret_cast<PortableWords>(reinterpret_cast<PortableSignedWords>(values[v]) >> 15);
                values[v] = (values[v] + values[v]) ^ (topBit & polynomials[v]);
            }
        }
    }
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        const PortableWords result = PortableReversedWords(values[v]);
        const std::size_t done = v * portableLanes;
        std::memcpy(registers + done, &result, std::min(portableLanes, count - done) * sizeof(std::uint16_t));
    }
}

constexpr BlockFunction portableBlocks[] = {PortableBlock<1>, PortableBlock<2>, PortableBlock<3>, PortableBlock<4>,
                                            PortableBlock<5>, PortableBlock<6>, PortableBlock<7>, PortableBlock<8>};

#ifdef CRC16POLY_X86_KERNELS

// Byte shuffles, each a 16-byte pattern repeated for every 128-bit lane of a 512-bit vector:
// nibble n bit-reversed in the high half of a byte, the same in the low half, and the two bytes
// of every 16-bit lane swapped. Repeated in memory rather than broadcast on loading: GCC 12
// warns of an uninitialized value inside _mm512_broadcast_i32x4.
enum ReversalShuffle : std::size_t { nibbleToHigh = 0, nibbleToLow = 64, byteSwap = 128 };
alignas(64) constexpr std::array<std::uint8_t, 192> reversalShuffles = [] {
    std::array<std::uint8_t, 192> table{};
    for (unsigned i = 0; i < 64; ++i) {
        const unsigned n = i % 16;
        table[nibbleToHigh + i] = reversedBytes[n];
        table[nibbleToLow + i] = static_cast<std::uint8_t>(reversedBytes[n] >> 4);
        table[byteSwap + i] = static_cast<std::uint8_t>(n ^ 1);
    }
    return table;
}();

// ---- AVX2: sixteen 16-bit lanes ----

constexpr std::size_t avx2Lanes = 16;

__attribute__((target("avx2"))) __m256i Avx2Table(ReversalShuffle shuffle)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(reversalShuffles.data() + shuffle));
}

__attribute__((target("avx2"))) __m256i Avx2ReversedWords(__m256i words)
{
    const __m256i lowNibbles = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_and_si256(words, lowNibbles);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(words, 4), lowNibbles);
    const __m256i bytes = _mm256_or_si256(_mm256_shuffle_epi8(Avx2Table(nibbleToHigh), low),
                                          _mm256_shuffle_epi8(Avx2Table(nibbleToLow), high));
    return _mm256_shuffle_epi8(bytes, Avx2Table(byteSwap));
}

template <std::size_t Vectors>
__attribute__((target("avx2"))) void Avx2Block(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                                                std::uint16_t* registers, std::size_t count)
{
    const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m256i polynomials[Vectors];
    __m256i values[Vectors];
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        const auto first = static_cast<std::int16_t>(firstPolynomial + v * avx2Lanes);
        polynomials[v] = Avx2ReversedWords(_mm256_add_epi16(lane, _mm256_set1_epi16(first)));
        const std::size_t done = v * avx2Lanes;
        if (count - done >= avx2Lanes) {
            values[v] = Avx2ReversedWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(registers + done)));
        } else {
            alignas(32) std::uint16_t part[avx2Lanes] = {};
            std::memcpy(part, registers + done, (count - done) * sizeof(std::uint16_t));
            values[v] = Avx2ReversedWords(_mm256_load_si256(reinterpret_cast<const __m256i*>(part)));
        }
    }
    for (const std::uint8_t byte : packet) {
        const __m256i feed = _mm256_set1_epi16(static_cast<std::int16_t>(ReversedFeed(byte)));
        #pragma GCC unroll 8
        for (std::size_t v = 0; v < Vectors; ++v)
            values[v] = _mm256_xor_si256(values[v], feed);
        #pragma GCC unroll 8
        for (int bit = 0; bit < 8; ++bit) {
            #pragma GCC unroll 8
            for (std::size_t v = 0; v < Vectors; ++v) {
                const __m256i topBit = _mm256_srai_epi16(values[v], 15);
                values[v] = _mm256_xor_si256(_mm256_add_epi16(values[v], values[v]),
                                             _mm256_and_si256(topBit, polynomials[v]));
            }
        }
    }
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        const __m256i result = Avx2ReversedWords(values[v]);
        const std::size_t done = v * avx2Lanes;
        if (count - done >= avx2Lanes) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(registers + done), result);
        } else {
            // No 16-bit masked store before AVX-512.
            alignas(32) std::uint16_t part[avx2Lanes];
            _mm256_store_si256(reinterpret_cast<__m256i*>(part), result);
            std::memcpy(registers + done, part, (count - done) * sizeof(std::uint16_t));
        }
    }
}

constexpr BlockFunction avx2Blocks[] = {Avx2Block<1>, Avx2Block<2>, Avx2Block<3>, Avx2Block<4>,
                                        Avx2Block<5>, Avx2Block<6>, Avx2Block<7>, Avx2Block<8>};

// ---- AVX-512BW: thirty-two 16-bit lanes ----

constexpr std::size_t avx512Lanes = 32;

__attribute__((target("avx512bw"))) __m512i Avx512Table(ReversalShuffle shuffle)
{
    return _mm512_load_si512(reversalShuffles.data() + shuffle);
}

__attribute__((target("avx512bw"))) __m512i Avx512ReversedWords(__m512i words)
{
    const __m512i lowNibbles = _mm512_set1_epi8(0x0F);
    const __m512i low = _mm512_and_si512(words, lowNibbles);
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(words, 4), lowNibbles);
    const __m512i bytes = _mm512_or_si512(_mm512_shuffle_epi8(Avx512Table(nibbleToHigh), low),
                                          _mm512_shuffle_epi8(Avx512Table(nibbleToLow), high));
    return _mm512_shuffle_epi8(bytes, Avx512Table(byteSwap));
}

// The lanes of vector v that hold one of `count` registers.
__attribute__((target("avx512bw"))) __mmask32 LaneMask(std::size_t v, std::size_t count)
{
    const std::size_t left = count - v * avx512Lanes;
    return static_cast<__mmask32>(left >= avx512Lanes ? ~0u : (1u << left) - 1);
}

template <std::size_t Vectors>
__attribute__((target("avx512bw"))) void Avx512Block(std::span<const std::uint8_t> packet,
                                                     std::uint16_t firstPolynomial, std::uint16_t* registers,
                                                     std::size_t count)
{
    const __m512i lane = _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                                          12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    __m512i polynomials[Vectors];
    __m512i values[Vectors];
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        const auto first = static_cast<std::int16_t>(firstPolynomial + v * avx512Lanes);
        polynomials[v] = Avx512ReversedWords(_mm512_add_epi16(lane, _mm512_set1_epi16(first)));
        values[v] = Avx512ReversedWords(_mm512_maskz_loadu_epi16(LaneMask(v, count), registers + v * avx512Lanes));
    }
    for (const std::uint8_t byte : packet) {
        const __m512i feed = _mm512_set1_epi16(static_cast<std::int16_t>(ReversedFeed(byte)));
        #pragma GCC unroll 8
        for (std::size_t v = 0; v < Vectors; ++v)
            values[v] = _mm512_xor_si512(values[v], feed);
        #pragma GCC unroll 8
        for (int bit = 0; bit < 8; ++bit) {
            #pragma GCC unroll 8
            for (std::size_t v = 0; v < Vectors; ++v) {
                const __m512i topBit = _mm512_srai_epi16(values[v], 15);
                // 0x78: first ^ (second & third).
                values[v] =
                    _mm512_ternarylogic_epi32(_mm512_add_epi16(values[v], values[v]), topBit, polynomials[v], 0x78);
            }
        }
    }
    #pragma GCC unroll 8
    for (std::size_t v = 0; v < Vectors; ++v) {
        _mm512_mask_storeu_epi16(registers + v * avx512Lanes, LaneMask(v, count), Avx512ReversedWords(values[v]));
    }
}

constexpr BlockFunction avx512Blocks[] = {Avx512Block<1>, Avx512Block<2>, Avx512Block<3>, Avx512Block<4>,
                                          Avx512Block<5>, Avx512Block<6>, Avx512Block<7>, Avx512Block<8>};

#endif  // CRC16POLY_X86_KERNELS

KernelBlocks Blocks(CrcKernel kernel)
{
#ifdef CRC16POLY_X86_KERNELS
    switch (kernel) {
    case CrcKernel::Avx512bw:
        return {avx512Lanes, avx512Blocks};
    case CrcKernel::Avx2:
        return {avx2Lanes, avx2Blocks};
    case CrcKernel::Portable:
        break;
    }
#else
    static_cast<void>(kernel);
#endif
    return {portableLanes, portableBlocks};
}

bool CpuRuns(CrcKernel kernel)
{
#ifdef CRC16POLY_X86_KERNELS
    // False as well when the operating system does not save the kernel's vector registers on a
    // context switch: GCC's check includes that.
    __builtin_cpu_init();
    switch (kernel) {
    case CrcKernel::Avx512bw:
        return __builtin_cpu_supports("avx512bw");
    case CrcKernel::Avx2:
        return __builtin_cpu_supports("avx2");
    case CrcKernel::Portable:
        break;
    }
#endif
    return kernel == CrcKernel::Portable;
}

}  // namespace

void ContinueCrcRegistersWith(CrcKernel kernel, std::span<const std::uint8_t> piece, std::uint16_t firstPolynomial,
                              std::span<std::uint16_t> registers)
{
    if (piece.empty())
        return;
    const KernelBlocks kernelBlocks = Blocks(kernel);
    const std::size_t widest = kernelBlocks.lanes * kernelBlocks.blocks.size();
    std::uint16_t polynomial = firstPolynomial;
    for (std::size_t done = 0; done < registers.size();) {
        const std::size_t count = std::min(widest, registers.size() - done);
        const std::size_t vectors = (count + kernelBlocks.lanes - 1) / kernelBlocks.lanes;
        kernelBlocks.blocks[vectors - 1](piece, polynomial, registers.data() + done, count);
        done += count;
        polynomial = static_cast<std::uint16_t>(polynomial + count);  // wraps from FFFF to 0000
    }
}

void ComputeCrcRegistersWith(CrcKernel kernel, std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                             std::uint16_t startWord, std::span<std::uint16_t> registers)
{
    std::fill(registers.begin(), registers.end(), startWord);
    ContinueCrcRegistersWith(kernel, packet, firstPolynomial, registers);
}

void ComputeCrcRegisters(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                         std::uint16_t startWord, std::span<std::uint16_t> registers)
{
    ComputeCrcRegistersWith(ActiveCrcKernel(), packet, firstPolynomial, startWord, registers);
}

void ContinueCrcRegisters(std::span<const std::uint8_t> piece, std::uint16_t firstPolynomial,
                          std::span<std::uint16_t> registers)
{
    ContinueCrcRegistersWith(ActiveCrcKernel(), piece, firstPolynomial, registers);
}

std::vector<CrcKernel> SupportedCrcKernels()
{
    std::vector<CrcKernel> kernels;
    for (const CrcKernel kernel : {CrcKernel::Portable, CrcKernel::Avx2, CrcKernel::Avx512bw})
        if (CpuRuns(kernel))
            kernels.push_back(kernel);
    return kernels;
}

CrcKernel ActiveCrcKernel()
{
    static const CrcKernel fastest = SupportedCrcKernels().back();
    return fastest;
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
