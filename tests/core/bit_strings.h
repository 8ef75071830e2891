// Frames given as bits in the core's tests, written as strings of 0 and 1, the first bit the
// first byte's highest.
#pragma once

#include "frame_layout.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Bits left-aligned in bytes, and their count.
inline std::pair<std::vector<std::uint8_t>, std::size_t> FromBits(const std::string& bits)
{
    std::vector<std::uint8_t> bytes((bits.size() + 7) / 8);
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1')
            bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | 0x80 >> (i % 8));
    return {bytes, bits.size()};
}

inline std::string ToBits(const std::vector<std::uint8_t>& bytes)
{
    std::string bits;
    for (const std::uint8_t byte : bytes)
        for (int bit = 7; bit >= 0; --bit)
            bits += (byte >> bit & 1) ? '1' : '0';
    return bits;
}

// `layout` read from bit `first` of the frames.
inline FrameLayout FromBit(std::size_t first, FrameLayout layout = plainLayout)
{
    layout.FirstBit = first;
    return layout;
}
