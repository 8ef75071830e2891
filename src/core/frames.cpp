#include "frames.h"

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

std::array<std::uint8_t, 2> CrcBytes(std::uint16_t crc, CrcByteOrder order)
{
    const auto low = static_cast<std::uint8_t>(crc);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    return order == CrcByteOrder::LowByteFirst ? std::array{low, high} : std::array{high, low};
}

std::uint16_t CrcOfBytes(std::uint8_t first, std::uint8_t second, CrcByteOrder order)
{
    return order == CrcByteOrder::LowByteFirst ? static_cast<std::uint16_t>(first | second << 8)
                                               : static_cast<std::uint16_t>(first << 8 | second);
}

FrameList::FrameList(std::initializer_list<std::vector<std::uint8_t>> frames)
{
    for (const auto& frame : frames)
        push_back(frame);
}

FrameList::FrameList(const std::vector<std::vector<std::uint8_t>>& frames)
{
    for (const auto& frame : frames)
        push_back(frame);
}

void FrameList::push_back(std::span<const std::uint8_t> frame)
{
    bytes_.insert(bytes_.end(), frame.begin(), frame.end());
    ends_.push_back(bytes_.size());
}

void FrameList::reserve(std::size_t frames, std::size_t bytes)
{
    ends_.reserve(ends_.size() + frames);
    bytes_.reserve(bytes_.size() + bytes);
}

DistinctFrames FindDistinctFrames(const FrameList& frames)
{
    DistinctFrames distinct;
    distinct.Distinct.reserve(frames.size());
    // Open addressing: a slot holds a distinct frame's index in First, plus one; at most half full.
    std::size_t slots = 16;
    while (slots < 2 * frames.size())
        slots *= 2;
    std::vector<std::size_t> table(slots, 0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::span<const std::uint8_t> frame = frames[i];
        const std::string_view bytes(reinterpret_cast<const char*>(frame.data()), frame.size());
        std::size_t slot = std::hash<std::string_view>{}(bytes) & (slots - 1);
        while (table[slot] != 0 && !std::ranges::equal(frames[distinct.First[table[slot] - 1]], frame))
            slot = (slot + 1) & (slots - 1);
        if (table[slot] == 0) {
            distinct.First.push_back(i);
            table[slot] = distinct.First.size();
        }
        distinct.Distinct.push_back(table[slot] - 1);
    }
    return distinct;
}

std::vector<std::uint8_t> BytesFromBit(std::span<const std::uint8_t> bytes, std::size_t bits, std::size_t first)
{
    std::vector<std::uint8_t> out(bits > first ? (bits - first) / 8 : 0);
    const std::size_t byte = first / 8;
    const unsigned shift = first % 8;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned high = bytes[byte + i];
        const unsigned low = byte + i + 1 < bytes.size() ? bytes[byte + i + 1] : 0u;
        out[i] = static_cast<std::uint8_t>((high << shift | low >> (8 - shift)) & 0xFFu);
    }
    return out;
}

void CheckFrames(const FrameList& frames)
{
    if (frames.empty())
        throw InvalidQuery("no frame");
    for (const auto& frame : frames)
        if (frame.size() < shortestFrame)
            throw InvalidQuery("a frame of fewer than " + std::to_string(shortestFrame) + " bytes");
}
