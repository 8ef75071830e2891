#include "crc_fold.h"

#include "crc_batch.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <mutex>
#include <numeric>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__x86_64__) || defined(__i386__)
#define CRC16POLY_CLMUL_PATHS 1
#include <immintrin.h>
#endif

// Notation. A polynomial word p (register order) stands for the generator G = x^16 + N with
// N = reverse16(p). For a polynomial A of degree < w, refl_w(A) is the w-bit number whose bit i is
// A's coefficient of x^(w-1-i): the register holds refl_16 of its value, and a packet's bytes, read
// as one little-endian number, are refl of the packet's polynomial. A carry-less product of two
// refl_64 numbers is refl_128 of the product times x.

namespace {

// ---- Zeroed memory ----

// Zeroed memory for the tables and the reduced packets, straight from the system and in huge pages
// where it offers them: a first touch of a 4 KiB page can cost over ten microseconds on a virtual
// machine, which made the page faults of a call's few megabytes cost more than its arithmetic.
class ZeroedMemory {
public:
    ZeroedMemory() = default;
    explicit ZeroedMemory(std::size_t bytes) { Allocate(bytes); }
    ~ZeroedMemory() { Release(); }
    ZeroedMemory(const ZeroedMemory&) = delete;
    ZeroedMemory& operator=(const ZeroedMemory&) = delete;

    void Allocate(std::size_t bytes)
    {
        Release();
        if (bytes == 0)
            return;
#ifdef __linux__
        constexpr std::size_t hugePage = std::size_t{2} << 20;
        if (bytes >= hugePage / 4) {
            const std::size_t rounded = (bytes + hugePage - 1) / hugePage * hugePage;
            const std::size_t length = rounded + hugePage;  // room to start on a huge page's edge
            void* mapped = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapped != MAP_FAILED) {
                mapped_ = mapped;
                mappedLength_ = length;
                const auto address = reinterpret_cast<std::uintptr_t>(mapped);
                const std::uintptr_t aligned = (address + hugePage - 1) / hugePage * hugePage;
                madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
                data_ = reinterpret_cast<std::byte*>(aligned);
                return;
            }
        }
#endif
        heap_ = std::make_unique<std::byte[]>(bytes);  // value-initialised: zeroed
        data_ = heap_.get();
    }

    std::byte* Data() const { return data_; }

private:
    void Release()
    {
#ifdef __linux__
        if (mapped_ != nullptr)
            munmap(mapped_, mappedLength_);
        mapped_ = nullptr;
#endif
        heap_.reset();
        data_ = nullptr;
    }

    std::byte* data_ = nullptr;
    std::unique_ptr<std::byte[]> heap_;
    void* mapped_ = nullptr;
    std::size_t mappedLength_ = 0;
};

// ---- Per-polynomial constants ----

// The powers x^t mod G the folding uses, by index.
enum Power : std::size_t { x575, x511, x447, x383, x319, x255, x191, x127, x79, x47, powerCount };
constexpr std::array<unsigned, powerCount> powerExponents = {575, 511, 447, 383, 319, 255, 191, 127, 79, 47};

struct alignas(32) PolynomialConstants {
    std::array<std::uint16_t, powerCount> powers;  // refl_16(x^t mod G)
    std::uint16_t periodClass;                     // index into Tables::periods
    std::uint64_t mu;                              // refl_64(floor(x^64 / G)) >> 15
};

class Tables {
public:
    Tables();
    const PolynomialConstants* constants;  // by polynomial word
    std::vector<std::uint16_t> periods;    // distinct, increasing
    std::vector<std::int32_t> parents;     // by class: the class of the least proper multiple, or -1

private:
    ZeroedMemory memory_;
};

// ---- Periods: a sieve of the polynomials of degree up to 16 over GF(2) ----

constexpr unsigned Degree(std::uint32_t polynomial)
{
    return 31u - static_cast<unsigned>(std::countl_zero(polynomial));
}

// Product of two polynomials whose degrees add up to 31 at most.
constexpr std::uint32_t CarrylessProduct(std::uint32_t a, std::uint32_t b)
{
    std::uint32_t product = 0;
    while (b != 0) {
        product ^= a << std::countr_zero(b);
        b &= b - 1;
    }
    return product;
}

// The orders of x modulo irreducible polynomials of one degree d ≥ 2, sixteen a vector: the order
// divides M = 2^d − 1, and for each prime power q^k of M its exponent in the order is k less the
// largest j with x^(M/q^j) ≡ 1. Powers by square and multiply, the square of v being the sum of
// x^(2i) mod f over v's bits i.
using Words32 = std::uint32_t __attribute__((vector_size(64)));
constexpr std::size_t wordLanes = 16;

struct PrimePower {
    std::uint32_t prime;
    unsigned exponent;
};

inline __attribute__((always_inline)) void OrderBlock(const std::uint32_t* irreducibles, std::size_t count,
                                                      unsigned degree, std::span<const PrimePower> factors,
                                                      std::uint32_t* orders)
{
    Words32 f;
    for (std::size_t lane = 0; lane < wordLanes; ++lane)
        f[lane] = irreducibles[std::min(lane, count - 1)];
    // v·x mod f, written out where needed: a function taking the vector would pass it in memory.
#define CRC16POLY_TIMES_X(v) (((v) << 1) ^ (f & -((((v) << 1) >> degree) & 1)))
    Words32 squares[16];  // x^(2i) mod f
    squares[0] = Words32{} + 1;
    for (unsigned i = 1; i < degree; ++i) {
        const Words32 once = CRC16POLY_TIMES_X(squares[i - 1]);
        squares[i] = CRC16POLY_TIMES_X(once);
    }
    const std::uint32_t groupOrder = (1u << degree) - 1;
    Words32 order = Words32{} + 1;
    for (const PrimePower& factor : factors) {
        Words32 largestOne{};  // the largest j with x^(M/q^j) ≡ 1
        std::uint32_t divisor = 1;
        for (unsigned j = 1; j <= factor.exponent; ++j) {
            divisor *= factor.prime;
            const std::uint32_t exponent = groupOrder / divisor;
            Words32 value = Words32{} + 1;
            for (int bit = 31 - std::countl_zero(exponent); bit >= 0; --bit) {
                Words32 square{};
                for (unsigned i = 0; i < degree; ++i)
                    square ^= squares[i] & -((value >> i) & 1);
                value = (exponent >> bit) & 1u ? CRC16POLY_TIMES_X(square) : square;
            }
            largestOne = value == 1 ? Words32{} + j : largestOne;
        }
        for (std::size_t lane = 0; lane < wordLanes; ++lane)
            for (unsigned j = largestOne[lane]; j < factor.exponent; ++j)
                order[lane] *= factor.prime;
    }
    for (std::size_t lane = 0; lane < count; ++lane)
        orders[lane] = order[lane];
#undef CRC16POLY_TIMES_X
}

using OrderFunction = void (*)(const std::uint32_t*, std::size_t, unsigned, std::span<const PrimePower>,
                               std::uint32_t*);

void OrdersPortable(const std::uint32_t* irreducibles, std::size_t count, unsigned degree,
                    std::span<const PrimePower> factors, std::uint32_t* orders)
{
    for (std::size_t done = 0; done < count; done += wordLanes)
        OrderBlock(irreducibles + done, std::min(wordLanes, count - done), degree, factors, orders + done);
}

#ifdef CRC16POLY_CLMUL_PATHS
__attribute__((target("avx512f"))) void OrdersAvx512(const std::uint32_t* irreducibles, std::size_t count,
                                                     unsigned degree, std::span<const PrimePower> factors,
                                                     std::uint32_t* orders)
{
    for (std::size_t done = 0; done < count; done += wordLanes)
        OrderBlock(irreducibles + done, std::min(wordLanes, count - done), degree, factors, orders + done);
}
__attribute__((target("avx2"))) void OrdersAvx2(const std::uint32_t* irreducibles, std::size_t count,
                                                unsigned degree, std::span<const PrimePower> factors,
                                                std::uint32_t* orders)
{
    for (std::size_t done = 0; done < count; done += wordLanes)
        OrderBlock(irreducibles + done, std::min(wordLanes, count - done), degree, factors, orders + done);
}
#endif

// Periods of every polynomial of degree up to 16 with a constant term, by value / 2: the period of
// f1^a1·…·fk^ak is the lcm of ord(fi)·2^ceil(log2 ai); an irreducible's period is its order.
void OddPolynomialPeriods(std::uint16_t* period, OrderFunction orders)
{
    constexpr std::uint32_t limit = 1u << 17;
    // By value / 2: the smallest irreducible factor, and the value without that factor's power
    // (bits 0..23) with the power's exponent (bits 24..31).
    struct Entry {
        std::uint32_t smallestFactor;
        std::uint32_t rest;
    };
    ZeroedMemory memory(limit / 2 * sizeof(Entry));
    auto* sieve = reinterpret_cast<Entry*>(memory.Data());
    std::vector<std::uint32_t> irreducibles;
    std::vector<std::size_t> degreeStart(18, 0);  // where each degree's irreducibles begin
    for (std::uint32_t value = 3; value < limit; value += 2) {
        Entry& entry = sieve[value / 2];
        if (entry.smallestFactor == 0) {
            entry = {value, 1u | 1u << 24};
            irreducibles.push_back(value);
        }
        const unsigned degree = Degree(value);
        for (const std::uint32_t prime : irreducibles) {
            if (prime > entry.smallestFactor || Degree(prime) + degree > 16)
                break;
            Entry& product = sieve[CarrylessProduct(prime, value) / 2];
            product.smallestFactor = prime;
            product.rest = prime == entry.smallestFactor ? entry.rest + (1u << 24) : value | 1u << 24;
        }
    }
    for (unsigned degree = 0; degree < degreeStart.size(); ++degree)
        degreeStart[degree] = static_cast<std::size_t>(
            std::lower_bound(irreducibles.begin(), irreducibles.end(), 1u << degree) - irreducibles.begin());
    std::vector<std::uint32_t> order(irreducibles.size());
    for (unsigned degree = 1; degree <= 16; ++degree) {
        const std::size_t begin = degreeStart[degree];
        const std::size_t end = degreeStart[degree + 1];
        if (degree == 1) {
            std::fill(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end), 1u);
            continue;
        }
        std::vector<PrimePower> factors;
        std::uint32_t rest = (1u << degree) - 1;
        for (std::uint32_t prime = 3; rest > 1; prime += 2) {
            if (prime * prime > rest)
                prime = rest;
            unsigned exponent = 0;
            for (; rest % prime == 0; rest /= prime)
                ++exponent;
            if (exponent > 0)
                factors.push_back({prime, exponent});
        }
        if (end > begin)
            orders(irreducibles.data() + begin, end - begin, degree, factors, order.data() + begin);
    }
    for (std::size_t i = 0; i < irreducibles.size(); ++i)
        period[irreducibles[i] / 2] = static_cast<std::uint16_t>(order[i]);
    period[0] = 1;  // the polynomial 1
    for (std::uint32_t value = 3; value < limit; value += 2) {
        const Entry& entry = sieve[value / 2];
        if (entry.smallestFactor == value)
            continue;
        const unsigned times = entry.rest >> 24;
        const std::uint32_t rest = entry.rest & 0xFFFFFF;
        const std::uint64_t primePowerPeriod = std::uint64_t{period[entry.smallestFactor / 2]}
                                               << (times <= 1 ? 0 : 32 - std::countl_zero(times - 1u));
        period[value / 2] = static_cast<std::uint16_t>(std::lcm<std::uint64_t>(period[rest / 2], primePowerPeriod));
    }
}

// x^t mod G for every generator at once, one polynomial a lane: x^(t+1) = x·x^t − c·G, where c is
// x^t's coefficient of x^15. Those coefficients for t = 15..63 are the quotient floor(x^64 / G).
using Lanes = std::uint16_t __attribute__((vector_size(64)));
using SignedLanes = std::int16_t __attribute__((vector_size(64)));
constexpr std::size_t laneCount = 32;

// Four vectors at once: one alone waits on its own three-operation chain at every step.
constexpr std::size_t blockVectors = 4;

inline __attribute__((always_inline)) void PowerBlock(std::uint32_t first, PolynomialConstants* constants)
{
    Lanes generator[blockVectors];  // N, normal order
    Lanes value[blockVectors];
    for (std::size_t v = 0; v < blockVectors; ++v) {
        for (std::size_t lane = 0; lane < laneCount; ++lane) {
            generator[v][lane] = ReverseBits16(static_cast<std::uint16_t>(first + v * laneCount + lane));
            value[v][lane] = 1;
        }
    }
    Lanes powers[powerCount][blockVectors];
    Lanes quotient[4][blockVectors] = {};  // bit t-15 of floor(x^64 / G), sixteen a vector
    std::size_t next = powerCount;
    for (unsigned t = 0; t <= 575; ++t) {
        Lanes top[blockVectors];
        #pragma GCC unroll 4
        for (std::size_t v = 0; v < blockVectors; ++v)
            top[v] = reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(value[v]) >> 15);
        if (t >= 15 && t <= 63) {
            const unsigned bit = t - 15;
            #pragma GCC unroll 4
            for (std::size_t v = 0; v < blockVectors; ++v)
                quotient[bit / 16][v] |= (top[v] & 1) << (bit % 16);
        }
        if (next > 0 && t == powerExponents[next - 1]) {
            --next;
            #pragma GCC unroll 4
            for (std::size_t v = 0; v < blockVectors; ++v)
                powers[next][v] = value[v];
        }
        #pragma GCC unroll 4
        for (std::size_t v = 0; v < blockVectors; ++v)
            value[v] = (value[v] + value[v]) ^ (top[v] & generator[v]);
    }
    for (std::size_t v = 0; v < blockVectors; ++v) {
        for (std::size_t lane = 0; lane < laneCount; ++lane) {
            PolynomialConstants& entry = constants[first + v * laneCount + lane];
            for (std::size_t p = 0; p < powerCount; ++p)
                entry.powers[p] = ReverseBits16(powers[p][v][lane]);
            entry.mu = std::uint64_t{quotient[0][v][lane]} | std::uint64_t{quotient[1][v][lane]} << 16 |
                       std::uint64_t{quotient[2][v][lane]} << 32 | std::uint64_t{quotient[3][v][lane]} << 48;
        }
    }
}

void PowersPortable(PolynomialConstants* constants)
{
    for (std::uint32_t first = 0; first < 65536; first += laneCount * blockVectors)
        PowerBlock(first, constants);
}

#ifdef CRC16POLY_CLMUL_PATHS
__attribute__((target("avx512bw"))) void PowersAvx512(PolynomialConstants* constants)
{
    for (std::uint32_t first = 0; first < 65536; first += laneCount * blockVectors)
        PowerBlock(first, constants);
}
__attribute__((target("avx2"))) void PowersAvx2(PolynomialConstants* constants)
{
    for (std::uint32_t first = 0; first < 65536; first += laneCount * blockVectors)
        PowerBlock(first, constants);
}
#endif

Tables::Tables() : memory_(65536 * sizeof(PolynomialConstants) + 65536 * sizeof(std::uint16_t))
{
    auto* table = reinterpret_cast<PolynomialConstants*>(memory_.Data());
    auto* oddPeriods = reinterpret_cast<std::uint16_t*>(table + 65536);  // by H / 2
    constants = table;
#ifdef CRC16POLY_CLMUL_PATHS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
        PowersAvx512(table);
        OddPolynomialPeriods(oddPeriods, OrdersAvx512);
    } else if (__builtin_cpu_supports("avx2")) {
        PowersAvx2(table);
        OddPolynomialPeriods(oddPeriods, OrdersAvx2);
    } else
#endif
    {
        PowersPortable(table);
        OddPolynomialPeriods(oddPeriods, OrdersPortable);
    }

    std::vector<std::int32_t> classOf(65536, -1);  // by period
    for (std::uint32_t word = 0; word < 65536; ++word) {
        std::uint32_t generator = 0x10000u | ReverseBits16(static_cast<std::uint16_t>(word));
        generator >>= std::countr_zero(generator);  // H: G without its factors x
        classOf[oddPeriods[generator / 2]] = 0;
    }
    for (std::uint32_t period = 1; period < 65536; ++period) {
        if (classOf[period] == 0) {
            classOf[period] = static_cast<std::int32_t>(periods.size());
            periods.push_back(static_cast<std::uint16_t>(period));
        }
    }
    for (std::uint32_t word = 0; word < 65536; ++word) {
        std::uint32_t generator = 0x10000u | ReverseBits16(static_cast<std::uint16_t>(word));
        generator >>= std::countr_zero(generator);
        table[word].periodClass = static_cast<std::uint16_t>(classOf[oddPeriods[generator / 2]]);
    }
    parents.assign(periods.size(), -1);
    for (std::size_t c = 0; c < periods.size(); ++c) {
        for (std::size_t m = c + 1; m < periods.size(); ++m) {
            if (periods[m] % periods[c] == 0) {
                parents[c] = static_cast<std::int32_t>(m);
                break;
            }
        }
    }
}

const Tables& GetTables()
{
    static const Tables tables;
    return tables;
}

// ---- Reduction modulo x^e − 1 ----

// A bit stream: stream bit j is bit j%8 of byte j/8, and comes before stream bit j+1 (has the
// higher power). The buffer keeps 64 zero bytes before and after the data, so that reads a little
// outside it need no test. The stream's `bits` bits end at the end of `words` 64-bit words.
struct Stream {
    std::uint64_t* storage = nullptr;  // zeroed, StorageWords(bits) words
    std::size_t words = 0;             // multiple of 8: whole 64-byte blocks
    std::size_t bits = 0;              // the meaningful bits, at the end; the ones before them are zero

    static std::size_t BlockWords(std::size_t meaningfulBits) { return (meaningfulBits + 511) / 512 * 8; }
    static std::size_t StorageWords(std::size_t meaningfulBits) { return BlockWords(meaningfulBits) + 16; }

    void Place(std::uint64_t* zeroed, std::size_t meaningfulBits)
    {
        storage = zeroed;
        bits = meaningfulBits;
        words = BlockWords(meaningfulBits);
    }
    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(storage + 8); }
    const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(storage + 8); }
    std::uint64_t* Words() { return storage + 8; }
    std::size_t FirstBit() const { return words * 64 - bits; }
};

inline std::uint64_t Load64(const std::uint8_t* bytes)
{
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The reduction of `source`'s meaningful bits modulo x^e − 1 into `target` (allocated for e bits),
// chunk after chunk of e source bits from the end. Resumable: `chunk` is the next chunk to add, and
// it returns once at least `budgetBits` source bits were added or all are; true when all are.
bool FoldChunks(const Stream& source, std::uint32_t e, Stream& target, std::size_t& chunk, std::size_t budgetBits)
{
    const std::size_t n = source.bits;
    const std::size_t sourceFirst = source.FirstBit();
    const auto targetBits = static_cast<std::ptrdiff_t>(target.words * 64);
    const std::ptrdiff_t low = targetBits - e;  // the first target bit that can be set
    const std::uint8_t* const bytes = source.Bytes();
    std::uint64_t* const out = target.Words();
    std::size_t done = 0;
    for (; chunk * e < n; ++chunk) {
        if (done >= budgetBits)
            return false;
        // Target bit q takes stream bit q − offset (counted from the first meaningful bit).
        const std::ptrdiff_t offset = targetBits - static_cast<std::ptrdiff_t>(n) + static_cast<std::ptrdiff_t>(chunk * e);
        const std::ptrdiff_t firstTarget = std::max(low, offset);
        const std::size_t firstWord = static_cast<std::size_t>(firstTarget) / 64;
        const std::ptrdiff_t firstSource =
            static_cast<std::ptrdiff_t>(firstWord * 64) - offset + static_cast<std::ptrdiff_t>(sourceFirst);
        const unsigned shift = static_cast<unsigned>(firstSource & 7);
        const std::uint8_t* in = bytes + (firstSource >> 3);
        const std::uint64_t firstMask = ~std::uint64_t{0} << (firstTarget - static_cast<std::ptrdiff_t>(firstWord * 64));
        out[firstWord] ^= ((Load64(in) >> shift) | (Load64(in + 8) << 1 << (63 - shift))) & firstMask;
        in += 8;
        for (std::size_t w = firstWord + 1; w < target.words; ++w, in += 8)
            out[w] ^= (Load64(in) >> shift) | (Load64(in + 8) << 1 << (63 - shift));
        done += e;
    }
    return true;
}

// ---- Carry-less multiply folding ----

// Registers of the polynomials `words` on the stream's whole 64-byte blocks: the stream is the
// polynomial F, and register = refl_16(F·x^16 mod G).
using FoldFunction = void (*)(const Stream& stream, const std::uint16_t* words, std::size_t count,
                              std::uint16_t* registers);

#ifdef CRC16POLY_CLMUL_PATHS

constexpr std::uint64_t Wide(std::uint16_t reflected)
{
    return std::uint64_t{reflected} << 48;  // refl_64 of a polynomial of degree < 16
}

#define CRC16POLY_FINAL_TARGET "pclmul,sse4.1"

// The register from the 128-bit remainder X (refl_128): X·x^16 mod G.
__attribute__((target(CRC16POLY_FINAL_TARGET), always_inline)) inline std::uint16_t
FinalRegister(__m128i x, const PolynomialConstants& c, std::uint16_t word)
{
    // X = Xh·x^64 + Xl: W = Xh·(x^79 mod G)·x + Xl·x^16, of degree < 80 (bits 48..127).
    const __m128i w = _mm_xor_si128(_mm_clmulepi64_si128(x, _mm_cvtsi64_si128(static_cast<long long>(Wide(c.powers[x79]))), 0x00),
                                    _mm_srli_si128(_mm_unpackhi_epi64(_mm_setzero_si128(), x), 2));
    // W = W1·x^48 + W0: V = W1·(x^47 mod G)·x + W0, of degree < 48 (bits 80..127).
    const __m128i v =
        _mm_xor_si128(_mm_clmulepi64_si128(_mm_srli_si128(w, 2), _mm_cvtsi64_si128(static_cast<long long>(Wide(c.powers[x47]))), 0x00),
                      _mm_and_si128(w, _mm_set_epi64x(static_cast<long long>(0xFFFFFFFFFFFF0000ull), 0)));
    // Barrett: V = V1·x^16 + V0, q = floor(V1·mu / x^48), register = V0 + (q·N mod x^16).
    const auto high = static_cast<std::uint64_t>(_mm_extract_epi64(v, 1));  // refl_64(V)
    const __m128i quotient =
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(high << 16)), _mm_cvtsi64_si128(static_cast<long long>(c.mu)), 0x00);
    const __m128i product = _mm_clmulepi64_si128(quotient, _mm_cvtsi64_si128(static_cast<long long>(Wide(word))), 0x00);
    const auto productHigh = static_cast<std::uint64_t>(_mm_extract_epi64(product, 1));
    return static_cast<std::uint16_t>((high >> 48) ^ (productHigh >> 47));
}

// ---- PCLMULQDQ: four 128-bit accumulators a polynomial, 64 bytes a step ----

__attribute__((target(CRC16POLY_FINAL_TARGET))) __m128i Pair(std::uint16_t low, std::uint16_t high)
{
    return _mm_set_epi64x(static_cast<long long>(Wide(high)), static_cast<long long>(Wide(low)));
}

__attribute__((target(CRC16POLY_FINAL_TARGET))) __m128i Fold128(__m128i x, __m128i constants)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(x, constants, 0x00), _mm_clmulepi64_si128(x, constants, 0x11));
}

__attribute__((target(CRC16POLY_FINAL_TARGET))) void FoldPclmul(const Stream& stream, const std::uint16_t* words,
                                                               std::size_t count, std::uint16_t* registers)
{
    const auto* blocks = reinterpret_cast<const __m128i*>(stream.Bytes());
    const std::size_t steps = stream.words / 8;
    const Tables& tables = GetTables();
    for (std::size_t i = 0; i < count; ++i) {
        if (i + 2 < count)
            _mm_prefetch(reinterpret_cast<const char*>(tables.constants + words[i + 2]), _MM_HINT_T0);
        const PolynomialConstants& c = tables.constants[words[i]];
        const __m128i step = Pair(c.powers[x575], c.powers[x511]);
        __m128i x0 = _mm_loadu_si128(blocks + 0);
        __m128i x1 = _mm_loadu_si128(blocks + 1);
        __m128i x2 = _mm_loadu_si128(blocks + 2);
        __m128i x3 = _mm_loadu_si128(blocks + 3);
        for (std::size_t s = 1; s < steps; ++s) {
            const __m128i* block = blocks + 4 * s;
            x0 = _mm_xor_si128(Fold128(x0, step), _mm_loadu_si128(block + 0));
            x1 = _mm_xor_si128(Fold128(x1, step), _mm_loadu_si128(block + 1));
            x2 = _mm_xor_si128(Fold128(x2, step), _mm_loadu_si128(block + 2));
            x3 = _mm_xor_si128(Fold128(x3, step), _mm_loadu_si128(block + 3));
        }
        const __m128i x = _mm_xor_si128(_mm_xor_si128(Fold128(x0, Pair(c.powers[x447], c.powers[x383])),
                                                      Fold128(x1, Pair(c.powers[x319], c.powers[x255]))),
                                        _mm_xor_si128(Fold128(x2, Pair(c.powers[x191], c.powers[x127])), x3));
        registers[i] = FinalRegister(x, c, words[i]);
    }
}

// ---- VPCLMULQDQ: one 512-bit accumulator a polynomial, four polynomials at once on the same data ----

#define CRC16POLY_512_TARGET "avx512f,avx512bw,avx512vl,avx512dq,vpclmulqdq,pclmul,sse4.1"

__attribute__((target(CRC16POLY_512_TARGET))) __m512i Constants512(std::uint16_t low, std::uint16_t high)
{
    const auto l = static_cast<long long>(Wide(low));
    const auto h = static_cast<long long>(Wide(high));
    return _mm512_set_epi64(h, l, h, l, h, l, h, l);
}

template <std::size_t Count>
__attribute__((target(CRC16POLY_512_TARGET))) void FoldGroup512(const Stream& stream, const std::uint16_t* words,
                                                                std::uint16_t* registers)
{
    const std::uint8_t* data = stream.Bytes();
    const std::size_t steps = stream.words / 8;
    const Tables& tables = GetTables();
    const PolynomialConstants* c[Count];
    __m512i step[Count];
    __m512i x[Count];
    const __m512i first = _mm512_loadu_si512(data);
    #pragma GCC unroll 4
    for (std::size_t i = 0; i < Count; ++i) {
        c[i] = tables.constants + words[i];
        step[i] = Constants512(c[i]->powers[x575], c[i]->powers[x511]);
        x[i] = first;
    }
    for (std::size_t s = 1; s < steps; ++s) {
        const __m512i block = _mm512_loadu_si512(data + 64 * s);
        #pragma GCC unroll 4
        for (std::size_t i = 0; i < Count; ++i)
            x[i] = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x[i], step[i], 0x00),
                                             _mm512_clmulepi64_epi128(x[i], step[i], 0x11), block, 0x96);
    }
    #pragma GCC unroll 4
    for (std::size_t i = 0; i < Count; ++i) {
        const std::array<std::uint16_t, powerCount>& p = c[i]->powers;
        const __m512i combine = _mm512_set_epi64(0, 0, static_cast<long long>(Wide(p[x127])), static_cast<long long>(Wide(p[x191])),
                                                 static_cast<long long>(Wide(p[x255])), static_cast<long long>(Wide(p[x319])),
                                                 static_cast<long long>(Wide(p[x383])), static_cast<long long>(Wide(p[x447])));
        const __m512i lanes = _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x[i], combine, 0x00),
                                                        _mm512_clmulepi64_epi128(x[i], combine, 0x11),
                                                        _mm512_maskz_mov_epi64(0xC0, x[i]), 0x96);
        // The four 128-bit lanes XORed together (the shuffles: halves swapped, then lane pairs).
        // The zero-masking forms: GCC 12 warns of an uninitialized value inside the plain ones.
        const __m512i halves = _mm512_xor_si512(lanes, _mm512_maskz_shuffle_i64x2(0xFF, lanes, lanes, 0x4E));
        const __m128i folded = _mm512_maskz_extracti32x4_epi32(
            0xF, _mm512_xor_si512(halves, _mm512_maskz_shuffle_i64x2(0xFF, halves, halves, 0xB1)), 0);
        registers[i] = FinalRegister(folded, *c[i], words[i]);
    }
}

__attribute__((target(CRC16POLY_512_TARGET))) void FoldVpclmul(const Stream& stream, const std::uint16_t* words,
                                                              std::size_t count, std::uint16_t* registers)
{
    const PolynomialConstants* constants = GetTables().constants;
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The constants of a class's polynomials are scattered over 2 MiB: fetched a group ahead.
        for (std::size_t ahead = i + 4; ahead < std::min(count, i + 8); ++ahead)
            _mm_prefetch(reinterpret_cast<const char*>(constants + words[ahead]), _MM_HINT_T0);
        FoldGroup512<4>(stream, words + i, registers + i);
    }
    switch (count - i) {
    case 3:
        FoldGroup512<3>(stream, words + i, registers + i);
        break;
    case 2:
        FoldGroup512<2>(stream, words + i, registers + i);
        break;
    case 1:
        FoldGroup512<1>(stream, words + i, registers + i);
        break;
    default:
        break;
    }
}

#endif  // CRC16POLY_CLMUL_PATHS

FoldFunction FoldFor(CrcFoldPath path)
{
#ifdef CRC16POLY_CLMUL_PATHS
    switch (path) {
    case CrcFoldPath::Vpclmul:
        return FoldVpclmul;
    case CrcFoldPath::Pclmul:
        return FoldPclmul;
    case CrcFoldPath::Batch:
        break;
    }
#else
    static_cast<void>(path);
#endif
    return nullptr;
}

bool CpuRuns(CrcFoldPath path)
{
#ifdef CRC16POLY_CLMUL_PATHS
    if constexpr (std::endian::native == std::endian::little) {
        __builtin_cpu_init();
        const bool pclmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
        switch (path) {
        case CrcFoldPath::Vpclmul:
            return pclmul && __builtin_cpu_supports("vpclmulqdq") && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                   __builtin_cpu_supports("avx512dq");
        case CrcFoldPath::Pclmul:
            return pclmul;
        case CrcFoldPath::Batch:
            break;
        }
    }
#endif
    return path == CrcFoldPath::Batch;
}

}  // namespace

// ---- CrcFolder ----

struct CrcFolder::State {
    struct Reduced {
        Stream stream;
        std::size_t chunk = 0;
        bool ready = false;
    };

    CrcFoldPath path;
    std::vector<std::uint8_t> packet;  // for the batch kernels
    std::uint16_t startWord;
    Stream whole;                      // the packet with the start word in its first two bytes
    std::vector<Reduced> reduced;      // by period class
    const Tables* tables = nullptr;
    ZeroedMemory memory;               // the streams', all allocated at once

    bool Folds() const { return path != CrcFoldPath::Batch && packet.size() >= 2; }

    // The stream a class's registers are computed on: the whole packet for a period at least as
    // long, the reduced packet otherwise.
    bool Direct(std::size_t periodClass) const { return tables->periods[periodClass] >= whole.bits; }

    const Stream& StreamOf(std::size_t periodClass) const
    {
        return Direct(periodClass) ? whole : reduced[periodClass].stream;
    }

    // Readies a class's reduced packet with about `budgetBits` bits of work at most; true when ready.
    bool Ready(std::size_t periodClass, std::size_t& budgetBits)
    {
        if (Direct(periodClass))
            return true;
        Reduced& target = reduced[periodClass];
        if (target.ready)
            return true;
        // From the reduction of a multiple of the period when that is shorter than the packet.
        const std::int32_t parent = tables->parents[periodClass];
        const bool fromParent = parent >= 0 && !Direct(static_cast<std::size_t>(parent));
        if (fromParent && !Ready(static_cast<std::size_t>(parent), budgetBits))
            return false;
        if (budgetBits == 0)
            return false;
        const Stream& source = fromParent ? reduced[static_cast<std::size_t>(parent)].stream : whole;
        const std::size_t before = target.chunk;
        target.ready = FoldChunks(source, tables->periods[periodClass], target.stream, target.chunk, budgetBits);
        const std::size_t spent = (target.chunk - before) * tables->periods[periodClass];
        budgetBits = spent >= budgetBits ? 0 : budgetBits - spent;
        return target.ready;
    }
};

CrcFolder::CrcFolder(std::span<const std::uint8_t> packet, std::uint16_t startWord, CrcFoldPath path)
    : state_(std::make_unique<State>())
{
    State& s = *state_;
    s.path = path;
    s.packet.assign(packet.begin(), packet.end());
    s.startWord = startWord;
    if (!s.Folds())
        return;
    s.tables = &GetTables();
    // One allocation for the packet's stream and every reduced packet it may need.
    const std::size_t classes = s.tables->periods.size();
    std::size_t words = Stream::StorageWords(packet.size() * 8);
    for (std::size_t c = 0; c < classes && s.tables->periods[c] < packet.size() * 8; ++c)
        words += Stream::StorageWords(s.tables->periods[c]);
    s.memory.Allocate(words * sizeof(std::uint64_t));
    auto* next = reinterpret_cast<std::uint64_t*>(s.memory.Data());
    s.whole.Place(next, packet.size() * 8);
    next += Stream::StorageWords(packet.size() * 8);
    s.reduced.resize(classes);
    for (std::size_t c = 0; c < classes && s.tables->periods[c] < packet.size() * 8; ++c) {
        s.reduced[c].stream.Place(next, s.tables->periods[c]);
        next += Stream::StorageWords(s.tables->periods[c]);
    }
    std::uint8_t* bytes = s.whole.Bytes() + s.whole.FirstBit() / 8;
    std::memcpy(bytes, packet.data(), packet.size());
    bytes[0] = static_cast<std::uint8_t>(bytes[0] ^ (startWord & 0xFF));
    bytes[1] = static_cast<std::uint8_t>(bytes[1] ^ (startWord >> 8));
}

CrcFolder::~CrcFolder() = default;

bool CrcFolder::Prepare(std::uint16_t polynomial, std::size_t bytes)
{
    State& s = *state_;
    if (!s.Folds())
        return true;
    std::size_t budget = std::max<std::size_t>(bytes, 1) * 8;
    return s.Ready(s.tables->constants[polynomial].periodClass, budget);
}

void CrcFolder::Compute(std::uint16_t firstPolynomial, std::span<std::uint16_t> registers)
{
    State& s = *state_;
    if (!s.Folds()) {
        ComputeCrcRegistersWith(ActiveCrcKernel(), s.packet, firstPolynomial, s.startWord, registers);
        return;
    }
    const std::size_t count = std::min<std::size_t>(registers.size(), 65536);
    const Tables& tables = *s.tables;
    const std::size_t classes = tables.periods.size();
    // The polynomials grouped by period class, classes in decreasing period (multiples first).
    std::vector<std::uint32_t> start(classes + 1);
    for (std::size_t i = 0; i < count; ++i)
        ++start[tables.constants[static_cast<std::uint16_t>(firstPolynomial + i)].periodClass];
    std::uint32_t total = 0;
    for (std::size_t c = classes; c-- > 0;) {
        const std::uint32_t size = start[c];
        start[c] = total;
        total += size;
    }
    start[classes] = total;
    std::vector<std::uint16_t> words(count);
    std::vector<std::uint16_t> index(count);
    {
        std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i = 0; i < count; ++i) {
            const auto word = static_cast<std::uint16_t>(firstPolynomial + i);
            const std::uint32_t at = fill[tables.constants[word].periodClass]++;
            words[at] = word;
            index[at] = static_cast<std::uint16_t>(i);
        }
    }
    std::vector<std::uint16_t> results(count);
    const FoldFunction fold = FoldFor(s.path);
    for (std::size_t c = classes; c-- > 0;) {
        const std::uint32_t begin = start[c];
        const std::uint32_t end = c == 0 ? total : start[c - 1];
        if (begin == end)
            continue;
        std::size_t unlimited = ~std::size_t{0};
        s.Ready(c, unlimited);
        fold(s.StreamOf(c), words.data() + begin, end - begin, results.data() + begin);
    }
    for (std::size_t at = 0; at < count; ++at)
        registers[index[at]] = results[at];
    for (std::size_t i = count; i < registers.size(); ++i)
        registers[i] = registers[i - count];
}

// ---- Entry points ----

void ComputeCrcRegistersFoldedWith(CrcFoldPath path, std::span<const std::uint8_t> packet,
                                   std::uint16_t firstPolynomial, std::uint16_t startWord,
                                   std::span<std::uint16_t> registers)
{
    if (path == CrcFoldPath::Batch || packet.size() < 2 || registers.empty()) {
        ComputeCrcRegisters(packet, firstPolynomial, startWord, registers);
        return;
    }
    CrcFolder folder(packet, startWord, path);
    folder.Compute(firstPolynomial, registers);
}

void ComputeCrcRegistersFolded(std::span<const std::uint8_t> packet, std::uint16_t firstPolynomial,
                               std::uint16_t startWord, std::span<std::uint16_t> registers)
{
    const CrcFoldPath path = ActiveCrcFoldPath();
    if (packet.size() < CrcFoldCrossover(path))
        ComputeCrcRegisters(packet, firstPolynomial, startWord, registers);
    else
        ComputeCrcRegistersFoldedWith(path, packet, firstPolynomial, startWord, registers);
}

std::vector<CrcFoldPath> SupportedCrcFoldPaths()
{
    std::vector<CrcFoldPath> paths;
    for (const CrcFoldPath path : {CrcFoldPath::Batch, CrcFoldPath::Pclmul, CrcFoldPath::Vpclmul})
        if (CpuRuns(path))
            paths.push_back(path);
    return paths;
}

CrcFoldPath ActiveCrcFoldPath()
{
    static const CrcFoldPath fastest = SupportedCrcFoldPaths().back();
    return fastest;
}

std::string_view CrcFoldPathName(CrcFoldPath path)
{
    switch (path) {
    case CrcFoldPath::Pclmul:
        return "pclmul";
    case CrcFoldPath::Vpclmul:
        return "vpclmul";
    case CrcFoldPath::Batch:
        break;
    }
    return "batch";
}

std::size_t CrcFoldCrossover(CrcFoldPath path)
{
    // Measured by bench/crc_fold_bench (all 65536 registers; the first length from which the
    // path beat the batch kernels at every size measured above it).
    switch (path) {
    case CrcFoldPath::Vpclmul:
        return 128;
    case CrcFoldPath::Pclmul:
        return 128;
    case CrcFoldPath::Batch:
        break;
    }
    return 0;
}

std::uint16_t CrcPeriod(std::uint16_t polynomial)
{
    const Tables& tables = GetTables();
    return tables.periods[tables.constants[polynomial].periodClass];
}

std::span<const std::uint16_t> CrcPeriods()
{
    return GetTables().periods;
}

void PrepareCrcFoldConstants()
{
    static_cast<void>(GetTables());
}
