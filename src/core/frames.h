// Frames as a user gives them: data, then the two bytes of its CRC. The solver, the scan of
// captured frames and the command line read them through these, so that what counts as a repeat,
// which CRC byte comes first and which frames are refused are decided in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// How the two CRC bytes follow the data on the line.
enum class CrcByteOrder { LowByteFirst, HighByteFirst };

inline constexpr CrcByteOrder crcByteOrders[] = {CrcByteOrder::LowByteFirst, CrcByteOrder::HighByteFirst};

// The two bytes of `crc` in the order they are sent: 0x0A84 low byte first is 84 0A (the Modbus
// request 01 03 00 00 00 01 84 0A).
std::array<std::uint8_t, 2> CrcBytes(std::uint16_t crc, CrcByteOrder order);

// The CRC sent as `first`, then `second`: the inverse of CrcBytes.
std::uint16_t CrcOfBytes(std::uint8_t first, std::uint8_t second, CrcByteOrder order);

// The given frames without repeats, each distinct frame at the place it is first given. Hashed: a
// log of a hundred thousand frames must not cost their count squared.
struct DistinctFrames {
    std::vector<std::size_t> First;     // the index of each distinct frame's first copy among the given
    std::vector<std::size_t> Distinct;  // for each given frame, its distinct frame's index in First
};

DistinctFrames FindDistinctFrames(std::span<const std::vector<std::uint8_t>> frames);

// Frames given as bits, as radio receivers give them ("{93}a5c3..."): `bits` bits left-aligned in
// `bytes`, the first bit the first byte's highest. The frame's bytes from bit `first` on, whole
// bytes only: the bits before `first` and after the last whole byte are left out.
std::vector<std::uint8_t> BytesFromBit(std::span<const std::uint8_t> bytes, std::size_t bits, std::size_t first);

// Frames that break the preconditions of the solver or the scan. what() is the whole message.
class InvalidQuery : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// A frame needs a byte of data before its two CRC bytes.
inline constexpr std::size_t shortestFrame = 3;

// Throws InvalidQuery "no frame" for no frame at all, "a frame of fewer than 3 bytes" for a frame
// shorter than shortestFrame.
void CheckFrames(std::span<const std::vector<std::uint8_t>> frames);
