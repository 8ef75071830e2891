// Where the covered bytes and the CRC sit in a frame as captured: sync or flag bytes before the
// covered bytes, a trailer after the CRC, a CRC in the header, a CRC in a zero-padded 4-byte
// field, a CRC written as four ASCII hex digits, a CRC among the bytes it covers.
//
// The seam between the layouts and the checks tried in them: a layout lays out each frame as a
// LaidOutFrame, the covered run [CoverBegin, CoverEnd) with the field among those bytes or not
// (Fill) and the field's two bytes; a check of fixed parameters answers for it in O(1) from
// prefix states of the frame (covered_run.h). Any 16-bit check kind is tried in these layouts so.
#pragma once

#include "frames.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// How the CRC's two bytes are written in its field.
enum class CrcField {
    TwoBytes,         // the two bytes
    ZerosAfter,       // a 4-byte field: the two bytes, then 00 00 (a little-endian 32-bit field)
    ZerosBefore,      // a 4-byte field: 00 00, then the two bytes (a big-endian 32-bit field)
    AsciiHex,         // four ASCII hex digits of either case, two a byte
};

inline constexpr CrcField crcFields[] = {CrcField::TwoBytes, CrcField::ZerosAfter, CrcField::ZerosBefore,
                                         CrcField::AsciiHex};

// The field's width in the frame.
std::size_t FieldWidth(CrcField field);

// How the field's bytes count when the field lies among the covered bytes: a device that
// computes the CRC over a whole record sets the CRC's own bytes first, or steps over them.
enum class FieldFill {
    Outside,  // the field is not among the covered bytes
    Zeros,    // each of its bytes taken as 00
    Ones,     // each of its bytes taken as FF
    Skipped,  // left out: the covered bytes before it, then those after it
};

inline constexpr FieldFill fieldFills[] = {FieldFill::Zeros, FieldFill::Ones, FieldFill::Skipped};

// Where the CRC field is and which bytes it covers. Offsets from the frame's start count from 0.
enum class LayoutKind {
    CrcAfterCover,     // covered bytes from Skip, Gap separator bytes, the CRC, then Trailer bytes to the end
    CrcBeforeCover,    // the CRC at Skip, Gap bytes, then the covered bytes up to Trailer bytes before the end
    CrcAfterRun,       // covered bytes from Skip, Run of them, Gap bytes, then the CRC; the rest not covered
    CrcBeforeRun,      // the CRC at Skip, Gap bytes, then Run covered bytes; the rest not covered
    CrcInCover,        // covered bytes from Skip up to Trailer bytes before the end, the CRC among them at FieldAt
    CrcInRun,          // covered bytes from Skip, Run of them, the CRC among them at FieldAt; the rest not covered
};

struct FrameLayout {
    LayoutKind Kind = LayoutKind::CrcAfterCover;
    CrcField Field = CrcField::TwoBytes;
    std::size_t Skip = 0;     // see LayoutKind
    std::size_t Trailer = 0;  // bytes after the CRC (CrcAfterCover) or after the covered bytes (CrcBeforeCover, CrcInCover)
    std::size_t Run = 0;      // covered bytes of the Run kinds
    std::size_t Gap = 0;      // bytes between the covered ones and the CRC ('*' before ASCII hex)
    FieldFill Fill = FieldFill::Outside;  // the In kinds: how the field's bytes are covered
    // The In kinds: the field's first byte, from the start when 0 or more, from the end when
    // negative (-1 the last byte).
    std::ptrdiff_t FieldAt = 0;
    // Frames given as bits: the bits before the layout's byte 0 (0 to 7); the layout's bytes are
    // the frame's bits from there on, eight a byte, the bits after the last whole byte left over.
    std::optional<std::size_t> FirstBit = std::nullopt;

    friend bool operator==(const FrameLayout&, const FrameLayout&) = default;
};

// The plainest layout: every byte but the last two covered, the CRC last.
inline constexpr FrameLayout plainLayout{};

// The most bytes after the CRC that a scan tries as a trailer: CR LF, a flag, an end byte.
inline constexpr std::size_t longestTrailer = 8;

// A layout's parts as offsets in a frame, worked out once from its kind: an offset of 0 or more
// counts from the frame's start (0 the first byte), a negative one from its end (-1 the last
// byte), so that one layout serves frames of several lengths.
struct LayoutOffsets {
    std::ptrdiff_t CoveredFrom = 0;  // the first covered byte
    std::ptrdiff_t CoveredTo = 0;    // the last covered byte
    std::ptrdiff_t CrcAt = 0;        // the CRC field's first byte
    std::size_t Width = 2;           // the CRC field's bytes
    // Bytes after the last part: after the CRC field (CrcAfterCover) or the covered bytes
    // (CrcBeforeCover, CrcInCover); 0 for the Run kinds.
    std::size_t Trailing = 0;
    // The Run kinds' covered bytes, a run of fixed length after which the rest of the frame is not
    // covered; none for the kinds that cover up to a place counted from the end.
    std::optional<std::size_t> Run;
    // The fewest bytes a frame needs for every part and one covered byte at least (before the
    // field, and after it too when it is skipped); SIZE_MAX for a run of no byte.
    std::size_t ShortestFrame = 0;
};

// The offsets of `layout`: HDLC's flags around a frame (CrcAfterCover, Skip 1, Trailer 1) give
// CoveredFrom 1, CoveredTo -4, CrcAt -3, Trailing 1, ShortestFrame 5.
LayoutOffsets OffsetsOf(const FrameLayout& layout);

// The offsets of a layout of frames given as bits (FirstBit set), in bits: CoveredFrom and CrcAt
// the first bit of their part, CoveredTo the last covered bit, Width, Trailing, Run and
// ShortestFrame in bits. Where every frame has as many whole bytes from FirstBit on, every offset
// counts from the start; otherwise an offset from the end counts the bits after the last whole
// byte too (-1 the last bit), which the scan allows only where every frame has as many.
LayoutOffsets BitOffsetsOf(const FrameLayout& layout, std::span<const std::size_t> frameBits);

// Whether a part of the layout is placed from the frame's end.
bool CountsFromTheEnd(const FrameLayout& layout);

// A frame seen through a layout: the covered bytes, the CRC field among them or not, and its two
// bytes in the order written (the high digit pair first for ASCII hex).
struct LaidOutFrame {
    std::size_t CoverBegin = 0;
    std::size_t CoverEnd = 0;  // one past the last covered byte, the field's bytes included when among them
    std::size_t CrcAt = 0;     // the field's first byte
    std::size_t Width = 2;     // the field's bytes
    FieldFill Fill = FieldFill::Outside;
    std::uint8_t First = 0;
    std::uint8_t Second = 0;
};

// Where the covered bytes and the field are in a frame of `length` bytes, the field not read;
// none when the frame is too short for the layout.
std::optional<LaidOutFrame> Place(const FrameLayout& layout, std::size_t length);

// The frame through `layout`, or none when the frame is too short for it, the padding bytes are
// not zero, or the digits are not hexadecimal.
std::optional<LaidOutFrame> LayOut(const FrameLayout& layout, std::span<const std::uint8_t> frame);

// The bytes a check runs over: the covered bytes, the field's bytes among them filled or left
// out. `laid` is `frame` laid out.
std::vector<std::uint8_t> CoveredBytes(const LaidOutFrame& laid, std::span<const std::uint8_t> frame);

// How far a layout is from the plainest: the number of bytes it places by a choice (skipped
// bytes, separator bytes, trailer bytes, the CRC's offset; for a field among the covered bytes,
// the covered bytes between it and the nearer end of them, but one), plus 1 for a 4-byte or
// ASCII field, plus 1 for a CRC before the covered bytes, plus 2 for a run of fixed length, plus
// 2 for a field among the covered bytes. The plainest layout has 0.
unsigned LayoutComplexity(const FrameLayout& layout);

// Every layout tried for these frames, in order of complexity, those that fit no frame left out:
// - the CRC after the covered bytes, which start 0 to 16 bytes after the frame's start, and 0 to
//   2 separator bytes, followed by 0 to 8 trailing bytes;
// - the CRC at 0 to 16 bytes from the start, covering the bytes after it to the end or to a
//   trailer of 0 to 8 bytes, the covered bytes starting up to 16 bytes after the CRC's end;
// - the covered bytes from 0 to 16 bytes after the start to the end or to a trailer of 0 to 8
//   bytes, the CRC's field among them 1 to 16 bytes from the frame's start or 0 to 16 covered
//   bytes before their end, its bytes taken as 00, FF or left out (not in an ASCII field);
// - for frames of more than one length: the CRC 0 to 16 bytes from the start after or before a
//   run of 1 to 64 covered bytes, 0 to 2 bytes between them, or among a run of up to 32 covered
//   bytes, 1 to 16 bytes from the frame's start; the rest not covered. For frames of one length
//   those are the layouts before, but for a rest longer than a trailer that is the same in every
//   frame (padding), where the runs are tried too.
// Each in the four fields.
std::vector<FrameLayout> LayoutsToTry(const FrameList& frames);

// Bytes of a frame of `frameLength` bytes that are neither covered nor the CRC field: the same for
// every length but under the Run kinds, and 0 there for a frame too short for the run.
std::size_t BytesLeftOut(const FrameLayout& layout, std::size_t frameLength);
