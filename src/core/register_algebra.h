// Arithmetic of the reflected CRC-16 register: a register value is a polynomial of degree below 16,
// bit 15 the coefficient of x^0 (the register's own order), taken modulo the generator x^16 + the
// polynomial word's terms, as ComputeCrcRegister runs it. The model solver finds init and xorout with
// it, the LFSR digest's solver its key and final XOR.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

inline constexpr std::uint16_t xToThe0 = 0x8000;  // the polynomial 1 in the register's order

inline std::uint16_t TimesX(std::uint16_t value, std::uint16_t word)
{
    return static_cast<std::uint16_t>((value >> 1) ^ ((value & 1u) ? word : 0u));
}

// Multiplication by a fixed polynomial modulo the generator, a 16x16 matrix over GF(2).
class Multiplier {
public:
    Multiplier() = default;
    Multiplier(std::uint16_t factor, std::uint16_t word)
    {
        for (std::uint16_t& column : columns_) {  // column k is factor·x^k
            column = factor;
            factor = TimesX(factor, word);
        }
    }

    std::uint16_t operator()(std::uint16_t value) const
    {
        unsigned product = 0;
        for (unsigned power = 0; power < 16; ++power)  // x^power is bit 15 - power
            product ^= columns_[power] & (0u - ((value >> (15 - power)) & 1u));
        return static_cast<std::uint16_t>(product);
    }

private:
    std::array<std::uint16_t, 16> columns_{};
};

inline std::uint16_t Multiply(std::uint16_t a, std::uint16_t b, std::uint16_t word)
{
    return Multiplier(a, word)(b);
}

// x^exponent modulo the generator: what exponent/8 zero bytes do to the register.
inline std::uint16_t PowerOfX(std::uint64_t exponent, std::uint16_t word)
{
    std::uint16_t power = xToThe0;
    for (int bit = 63 - std::countl_zero(exponent); bit >= 0; --bit) {
        power = Multiply(power, power, word);
        if ((exponent >> bit) & 1u)
            power = TimesX(power, word);
    }
    return power;
}

// Gaussian elimination of a linear map on the span of some words, done once for every
// right-hand side.
class Elimination {
public:
    Elimination(const Multiplier& map, std::span<const std::uint16_t> basis)
    {
        for (const std::uint16_t vector : basis) {
            Pivot candidate{map(vector), vector};
            bool placed = false;
            for (int bit = 15; bit >= 0 && !placed; --bit) {
                if (!((candidate.Image >> bit) & 1u))
                    continue;
                Pivot& pivot = pivots_[static_cast<std::size_t>(bit)];
                if (pivot.Image == 0) {
                    pivot = candidate;
                    placed = true;
                } else {
                    candidate.Image ^= pivot.Image;
                    candidate.Start ^= pivot.Start;
                }
            }
            if (!placed)
                kernel_[kernelSize_++] = candidate.Start;
        }
    }

    // A combination s of the basis with map(s) = target, or none.
    std::optional<std::uint16_t> Preimage(std::uint16_t target) const
    {
        std::uint16_t start = 0;
        for (int bit = 15; bit >= 0 && target != 0; --bit) {
            if (!((target >> bit) & 1u))
                continue;
            const Pivot& pivot = pivots_[static_cast<std::size_t>(bit)];
            if (pivot.Image == 0)
                return std::nullopt;
            target ^= pivot.Image;
            start ^= pivot.Start;
        }
        return start;
    }

    // The combinations that map to 0.
    std::span<const std::uint16_t> Kernel() const { return std::span(kernel_).first(kernelSize_); }

private:
    struct Pivot {
        std::uint16_t Image = 0;  // its highest bit is the pivot's index
        std::uint16_t Start = 0;  // map(Start) = Image
    };
    std::array<Pivot, 16> pivots_{};
    std::array<std::uint16_t, 16> kernel_{};
    std::size_t kernelSize_ = 0;
};

inline constexpr std::array<std::uint16_t, 16> unitWords{0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020,
                                                        0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800,
                                                        0x1000, 0x2000, 0x4000, 0x8000};

// The words (start words, keys) Point + span(Basis) left by the equations so far.
struct StartWords {
    std::uint16_t Point = 0;
    std::array<std::uint16_t, 16> Basis{};
    std::size_t Dimension = 0;

    static StartWords Fixed(std::uint16_t start) { return StartWords{start, {}, 0}; }

    // The start words J with map(J) = target, found with the elimination of `map` on every word.
    static std::optional<StartWords> Solving(const Elimination& elimination, std::uint16_t target)
    {
        const std::optional<std::uint16_t> point = elimination.Preimage(target);
        if (!point)
            return std::nullopt;
        StartWords words{*point, {}, elimination.Kernel().size()};
        std::copy(elimination.Kernel().begin(), elimination.Kernel().end(), words.Basis.begin());
        return words;
    }

    std::span<const std::uint16_t> Vectors() const { return std::span(Basis).first(Dimension); }

    std::uint32_t Count() const { return 1u << Dimension; }

    // The index-th start word, index < Count().
    std::uint16_t Member(std::uint32_t index) const
    {
        std::uint16_t start = Point;
        for (std::size_t i = 0; i < Dimension; ++i)
            if ((index >> i) & 1u)
                start ^= Basis[i];
        return start;
    }

    // Keeps the start words J with map(J) = target; false when none is left.
    bool Constrain(const Multiplier& map, std::uint16_t target)
    {
        const Elimination elimination(map, Vectors());
        const std::optional<std::uint16_t> shift = elimination.Preimage(static_cast<std::uint16_t>(target ^ map(Point)));
        if (!shift)
            return false;
        Point ^= *shift;
        Dimension = elimination.Kernel().size();
        std::copy(elimination.Kernel().begin(), elimination.Kernel().end(), Basis.begin());
        return true;
    }

    bool Contains(std::uint16_t start) const
    {
        const Multiplier identity(xToThe0, 0);
        return Elimination(identity, Vectors()).Preimage(static_cast<std::uint16_t>(start ^ Point)).has_value();
    }
};
