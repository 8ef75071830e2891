#include "frames.h"

#include <string>
#include <string_view>
#include <unordered_map>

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

DistinctFrames FindDistinctFrames(std::span<const std::vector<std::uint8_t>> frames)
{
    DistinctFrames distinct;
    distinct.Distinct.reserve(frames.size());
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string_view bytes(reinterpret_cast<const char*>(frames[i].data()), frames[i].size());
        const auto [place, added] = seen.try_emplace(bytes, distinct.First.size());
        if (added)
            distinct.First.push_back(i);
        distinct.Distinct.push_back(place->second);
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

void CheckFrames(std::span<const std::vector<std::uint8_t>> frames)
{
    if (frames.empty())
        throw InvalidQuery("no frame");
    for (const auto& frame : frames)
        if (frame.size() < shortestFrame)
            throw InvalidQuery("a frame of fewer than " + std::to_string(shortestFrame) + " bytes");
}
