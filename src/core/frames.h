// Frames as a user gives them: data, then the two bytes of its CRC. The solver, the scan of
// captured frames and the command line read them through these, so that what counts as a repeat,
// which CRC byte comes first and which frames are refused are decided in one place.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <utility>
#include <vector>

// Frames one after another in one buffer, each read as a span of it: a log of a million short
// frames costs its bytes and an offset each, not an allocation each. Frames are added, never
// changed.
class FrameList {
public:
    FrameList() = default;
    FrameList(std::initializer_list<std::vector<std::uint8_t>> frames);
    FrameList(const std::vector<std::vector<std::uint8_t>>& frames);  // NOLINT: implicit, as a list of frames

    void push_back(std::span<const std::uint8_t> frame);
    // Room for `frames` more frames of `bytes` more bytes in all.
    void reserve(std::size_t frames, std::size_t bytes);

    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::size_t TotalBytes() const { return bytes_.size(); }
    std::span<const std::uint8_t> operator[](std::size_t frame) const
    {
        const std::size_t begin = frame == 0 ? 0 : ends_[frame - 1];
        return std::span(bytes_).subspan(begin, ends_[frame] - begin);
    }
    std::span<const std::uint8_t> front() const { return (*this)[0]; }
    std::span<const std::uint8_t> back() const { return (*this)[size() - 1]; }

    class Iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::span<const std::uint8_t>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = void;

        Iterator() = default;
        Iterator(const FrameList* list, std::size_t frame) : list_(list), frame_(frame) {}
        value_type operator*() const { return (*list_)[frame_]; }
        value_type operator[](difference_type offset) const { return *(*this + offset); }
        Iterator& operator++() { return *this += 1; }
        Iterator operator++(int) { return std::exchange(*this, *this + 1); }
        Iterator& operator--() { return *this -= 1; }
        Iterator operator--(int) { return std::exchange(*this, *this - 1); }
        Iterator& operator+=(difference_type offset)
        {
            frame_ = static_cast<std::size_t>(static_cast<difference_type>(frame_) + offset);
            return *this;
        }
        Iterator& operator-=(difference_type offset) { return *this += -offset; }
        friend Iterator operator+(Iterator at, difference_type offset) { return at += offset; }
        friend Iterator operator+(difference_type offset, Iterator at) { return at += offset; }
        friend Iterator operator-(Iterator at, difference_type offset) { return at -= offset; }
        friend difference_type operator-(const Iterator& a, const Iterator& b)
        {
            return static_cast<difference_type>(a.frame_) - static_cast<difference_type>(b.frame_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.frame_ == b.frame_; }
        friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.frame_ <=> b.frame_; }

    private:
        const FrameList* list_ = nullptr;
        std::size_t frame_ = 0;
    };

    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

private:
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t> ends_;  // one past each frame's last byte in bytes_
};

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

DistinctFrames FindDistinctFrames(const FrameList& frames);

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
void CheckFrames(const FrameList& frames);
