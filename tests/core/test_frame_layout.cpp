#include "frame_layout.h"

#include "hex_bytes.h"
#include "layout_print.h"

#include <gtest/gtest.h>

#include "row_name.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Placed {
    std::size_t coverBegin;
    std::size_t coverEnd;
    std::size_t crcAt;
};

struct OffsetsCase {
    const char* name;
    FrameLayout layout;
    std::ptrdiff_t coveredFrom;
    std::ptrdiff_t coveredTo;
    std::ptrdiff_t crcAt;
    std::size_t trailing;
    std::optional<std::size_t> run;
    std::size_t shortestFrame;
    std::size_t length;             // of a frame placed through the layout
    std::optional<Placed> placed;   // none: the frame is too short
    std::size_t bytesLeftOut;       // of that frame
};

class Offsets : public ::testing::TestWithParam<OffsetsCase> {};

TEST_P(Offsets, PlaceTheCoveredBytesAndTheField)
{
    const OffsetsCase& row = GetParam();
    const LayoutOffsets offsets = OffsetsOf(row.layout);
    EXPECT_EQ(offsets.CoveredFrom, row.coveredFrom);
    EXPECT_EQ(offsets.CoveredTo, row.coveredTo);
    EXPECT_EQ(offsets.CrcAt, row.crcAt);
    EXPECT_EQ(offsets.Width, FieldWidth(row.layout.Field));
    EXPECT_EQ(offsets.Trailing, row.trailing);
    EXPECT_EQ(offsets.Run, row.run);
    EXPECT_EQ(offsets.ShortestFrame, row.shortestFrame);
    const std::optional<LaidOutFrame> placed = Place(row.layout, row.length);
    ASSERT_EQ(placed.has_value(), row.placed.has_value());
    if (placed) {
        EXPECT_EQ(placed->CoverBegin, row.placed->coverBegin);
        EXPECT_EQ(placed->CoverEnd, row.placed->coverEnd);
        EXPECT_EQ(placed->CrcAt, row.placed->crcAt);
        EXPECT_EQ(placed->Width, FieldWidth(row.layout.Field));
        EXPECT_EQ(placed->Fill, row.layout.Fill);
    }
    EXPECT_EQ(BytesLeftOut(row.layout, row.length), row.bytesLeftOut);
}

// Offsets by the layouts' definitions; the first row is the README's --json example of HDLC frames
// with their flags ("covered_from": 1, "covered_to": -4, "crc_at": -3).
INSTANTIATE_TEST_SUITE_P(
    EachKind, Offsets,
    ::testing::Values(
        OffsetsCase{"HdlcFlagsAroundTheFrame", {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 1, 1, 0}, 1, -4, -3,
                    1, std::nullopt, 5, 12, Placed{1, 9, 9}, 2},
        OffsetsCase{"PlainLayoutOnItsShortestFrame", plainLayout, 0, -3, -2, 0, std::nullopt, 3, 3, Placed{0, 1, 1},
                    0},
        OffsetsCase{"PlainLayoutWithoutData", plainLayout, 0, -3, -2, 0, std::nullopt, 3, 2, std::nullopt, 0},
        OffsetsCase{"AsciiHexAfterAStarBeforeCrLf", {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 1, 2, 0, 1}, 1,
                    -8, -6, 2, std::nullopt, 9, 20, Placed{1, 13, 14}, 4},
        OffsetsCase{"OneByteTooShortForSyncAndTrailer", {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 2, 2, 0}, 2,
                    -5, -4, 2, std::nullopt, 7, 6, std::nullopt, 4},
        OffsetsCase{"CrcFirstAfterSync", {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0}, 4, -1, 2, 0,
                    std::nullopt, 5, 10, Placed{4, 10, 2}, 2},
        OffsetsCase{"BigEndianFieldFirstBeforeATrailer", {LayoutKind::CrcBeforeCover, CrcField::ZerosBefore, 0, 3, 0},
                    4, -4, 0, 3, std::nullopt, 8, 8, Placed{4, 5, 0}, 3},
        OffsetsCase{"HeaderCrcAfterEightBytes", {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 0, 0, 8}, 0, 7, 8, 0,
                    std::size_t{8}, 10, 30, Placed{0, 8, 8}, 20},
        OffsetsCase{"CrcBeforeARunAfterAFlag", {LayoutKind::CrcBeforeRun, CrcField::TwoBytes, 1, 0, 5}, 3, 7, 1, 0,
                    std::size_t{5}, 8, 8, Placed{3, 8, 1}, 1},
        OffsetsCase{"RunLongerThanTheFrame", {LayoutKind::CrcBeforeRun, CrcField::TwoBytes, 0, 0, 10}, 2, 11, 0, 0,
                    std::size_t{10}, 12, 11, std::nullopt, 0},
        OffsetsCase{"RunOfNoByteFitsNoFrame", {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 3, 0, 0}, 3, 2, 3, 0,
                    std::size_t{0}, SIZE_MAX, 100, std::nullopt, 98},
        // "covers bytes 0 to 27 with the CRC's bytes 24-25 as 00 00"
        OffsetsCase{"FieldNearTheEndAsZeros",
                    {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, -4}, 0, -1, -4, 0,
                    std::nullopt, 5, 28, Placed{0, 28, 24}, 0},
        OffsetsCase{"FieldInAHeaderLeftOutBeforeCrLf",
                    {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 2, 0, 0, FieldFill::Skipped, 3}, 0, -3, 3, 2,
                    std::nullopt, 8, 10, Placed{0, 8, 3}, 2},
        OffsetsCase{"FieldInAHeaderTooShortToLeaveItOut",
                    {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 2, 0, 0, FieldFill::Skipped, 3}, 0, -3, 3, 2,
                    std::nullopt, 8, 7, std::nullopt, 2},
        OffsetsCase{"FourByteFieldInARunAsOnes",
                    {LayoutKind::CrcInRun, CrcField::ZerosAfter, 1, 0, 10, 0, FieldFill::Ones, 4}, 1, 10, 4, 0,
                    std::size_t{10}, 11, 20, Placed{1, 11, 4}, 10},
        OffsetsCase{"HeaderCrcThenAGap", {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0, 2}, 6, -1, 2, 0,
                    std::nullopt, 7, 12, Placed{6, 12, 2}, 4},
        OffsetsCase{"CrcAfterARunAndAGap", {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 0, 0, 8, 1}, 0, 7, 9, 0,
                    std::size_t{8}, 11, 30, Placed{0, 8, 9}, 20}),
    RowName{});

struct FieldCase {
    const char* name;
    FrameLayout layout;
    const char* frame;
    std::optional<std::pair<std::uint8_t, std::uint8_t>> crcBytes;  // none: not laid out
};

class Field : public ::testing::TestWithParam<FieldCase> {};

TEST_P(Field, GivesItsTwoBytesInTheOrderWritten)
{
    const FieldCase& row = GetParam();
    const std::optional<LaidOutFrame> laid = LayOut(row.layout, Hex(row.frame));
    ASSERT_EQ(laid.has_value(), row.crcBytes.has_value());
    if (laid) {
        EXPECT_EQ(laid->First, row.crcBytes->first);
        EXPECT_EQ(laid->Second, row.crcBytes->second);
    }
}

const FrameLayout zerosAfter{LayoutKind::CrcAfterCover, CrcField::ZerosAfter, 0, 0, 0};
const FrameLayout zerosBefore{LayoutKind::CrcAfterCover, CrcField::ZerosBefore, 0, 0, 0};
const FrameLayout asciiHex{LayoutKind::CrcAfterCover, CrcField::AsciiHex, 0, 0, 0};

// The Modbus request 01 03 00 00 00 01 with its CRC 84 0A; "123456789" with CRC-16/XMODEM's check
// value 31C3 in ASCII.
INSTANTIATE_TEST_SUITE_P(
    EachField, Field,
    ::testing::Values(
        FieldCase{"TwoBytes", plainLayout, "01 03 00 00 00 01 84 0A", std::pair{0x84, 0x0A}},
        FieldCase{"LittleEndian32Bit", zerosAfter, "01 03 00 00 00 01 84 0A 00 00", std::pair{0x84, 0x0A}},
        FieldCase{"LittleEndianPaddingNotZero", zerosAfter, "01 03 00 00 00 01 84 0A 00 01", std::nullopt},
        FieldCase{"BigEndian32Bit", zerosBefore, "01 03 00 00 00 01 00 00 0A 84", std::pair{0x0A, 0x84}},
        FieldCase{"BigEndianPaddingNotZero", zerosBefore, "01 03 00 00 00 01 80 00 0A 84", std::nullopt},
        FieldCase{"AsciiUpperCase", asciiHex, "31 32 33 34 35 36 37 38 39 33 31 43 33", std::pair{0x31, 0xC3}},
        FieldCase{"AsciiLowerCase", asciiHex, "31 32 33 34 35 36 37 38 39 33 31 63 33", std::pair{0x31, 0xC3}},
        FieldCase{"AsciiNotAHexDigit", asciiHex, "31 32 33 34 35 36 37 38 39 33 31 47 33", std::nullopt},
        FieldCase{"TooShortForTheField", asciiHex, "43 33 31 43", std::nullopt}),
    RowName{});

struct ComplexityCase {
    const char* name;
    FrameLayout layout;
    unsigned complexity;
};

class Complexity : public ::testing::TestWithParam<ComplexityCase> {};

TEST_P(Complexity, CountsTheChoicesOfTheLayout)
{
    EXPECT_EQ(LayoutComplexity(GetParam().layout), GetParam().complexity);
}

// By the README: bytes placed by a choice (skipped, separator, trailer, the CRC's offset), plus 1
// for a 4-byte or ASCII field, 1 for a CRC before the covered bytes, 2 for a run of fixed length,
// 2 for a field among the covered bytes.
INSTANTIATE_TEST_SUITE_P(
    ByTheReadme, Complexity,
    ::testing::Values(
        ComplexityCase{"Plainest", plainLayout, 0},
        ComplexityCase{"SyncAndCrLf", {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 2, 2, 0}, 4},
        ComplexityCase{"FourByteField", zerosAfter, 1},
        ComplexityCase{"AsciiAfterAStarBeforeCrLf", {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 1, 2, 0, 1}, 5},
        ComplexityCase{"CrcFirstAfterSync", {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0}, 3},
        ComplexityCase{"HeaderCrc", {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 0, 0, 8}, 2},
        ComplexityCase{"AsciiCrcBeforeARun", {LayoutKind::CrcBeforeRun, CrcField::AsciiHex, 3, 0, 5}, 6},
        ComplexityCase{"HeaderCrcThenAGap", {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0, 2}, 5},
        // 2 for the field among the covered bytes, and its 2 covered bytes after it.
        ComplexityCase{"FieldNearTheEnd", {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, -4},
                       4},
        // 2, the trailer's 2, and 2 covered bytes before it beyond the one it needs.
        ComplexityCase{"FieldInAHeaderBeforeCrLf",
                       {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 2, 0, 0, FieldFill::Skipped, 3}, 6},
        // 2 for the run, 2 for the field among its bytes, 1 skipped, 2 before the field beyond
        // the one it needs, 1 for the 4-byte field.
        ComplexityCase{"FourByteFieldInARun",
                       {LayoutKind::CrcInRun, CrcField::ZerosAfter, 1, 0, 10, 0, FieldFill::Ones, 4}, 8}),
    RowName{});

// The bytes a check runs over, the field's bytes among them as the fill has them.
struct CoveredCase {
    const char* name;
    LaidOutFrame laid;
    const char* covered;
};

class Covered : public ::testing::TestWithParam<CoveredCase> {};

TEST_P(Covered, TakesTheFieldsBytesAsFilled)
{
    EXPECT_EQ(CoveredBytes(GetParam().laid, Hex("01 02 03 04 05 06")), Hex(GetParam().covered));
}

INSTANTIATE_TEST_SUITE_P(
    EachFill, Covered,
    ::testing::Values(CoveredCase{"Outside", {1, 4, 4, 2, FieldFill::Outside}, "02 03 04"},
                      CoveredCase{"Zeros", {0, 6, 2, 2, FieldFill::Zeros}, "01 02 00 00 05 06"},
                      CoveredCase{"Ones", {0, 6, 2, 2, FieldFill::Ones}, "01 02 FF FF 05 06"},
                      CoveredCase{"Skipped", {0, 6, 2, 2, FieldFill::Skipped}, "01 02 05 06"},
                      CoveredCase{"FourBytesSkipped", {0, 6, 1, 4, FieldFill::Skipped}, "01 06"}),
    RowName{});

// Frames given as bits: the offsets in bits, from the start where the frames have as many whole
// bytes from the layout's first bit, from the end (with the bits left over) where they do not.
struct BitOffsetsCase {
    const char* name;
    FrameLayout layout;
    std::vector<std::size_t> frameBits;
    std::ptrdiff_t coveredFrom;
    std::ptrdiff_t coveredTo;
    std::ptrdiff_t crcAt;
    std::size_t trailing;
    std::optional<std::size_t> run;
};

class BitOffsets : public ::testing::TestWithParam<BitOffsetsCase> {};

TEST_P(BitOffsets, CountBitsFromTheStartOrTheEnd)
{
    const BitOffsetsCase& row = GetParam();
    const LayoutOffsets offsets = BitOffsetsOf(row.layout, row.frameBits);
    EXPECT_EQ(offsets.CoveredFrom, row.coveredFrom);
    EXPECT_EQ(offsets.CoveredTo, row.coveredTo);
    EXPECT_EQ(offsets.CrcAt, row.crcAt);
    EXPECT_EQ(offsets.Width, 8 * FieldWidth(row.layout.Field));
    EXPECT_EQ(offsets.Trailing, row.trailing);
    EXPECT_EQ(offsets.Run, row.run);
}

FrameLayout FromBit(FrameLayout layout, std::size_t first)
{
    layout.FirstBit = first;
    return layout;
}

INSTANTIATE_TEST_SUITE_P(
    FramesOfBits, BitOffsets,
    ::testing::Values(
        // 13 whole bytes after 5 bits in both, 3 bits of noise after one: "covers bits 5 to 92; CRC
        // at bit 93".
        BitOffsetsCase{"OneLengthWithNoise", FromBit(plainLayout, 5), {109, 112}, 5, 92, 93, 0, std::nullopt},
        // 10 and 12 whole bytes after 3 bits, 2 bits left over in both.
        BitOffsetsCase{"TwoLengthsEndingAlike", FromBit(plainLayout, 3), {85, 101}, 3, -19, -18, 2, std::nullopt},
        BitOffsetsCase{"RunAfterAByte",
                       FromBit({LayoutKind::CrcAfterRun, CrcField::TwoBytes, 1, 0, 4}, 7), {60, 77}, 15, 46, 47, 0,
                       std::size_t{32}}),
    RowName{});

// A 3-byte frame holds one byte of data and a 2-byte field, before or after it, or after it
// among the covered bytes as 00 00 or FF FF (left out, it would be outside them); a 4-byte field
// does not fit.
TEST(LayoutsToTry, OneShortLengthLeavesFourLayouts)
{
    const std::vector<FrameLayout> expected{
        plainLayout,
        {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 0, 0, 0},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, 1},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Ones, 1}};
    EXPECT_EQ(LayoutsToTry({Hex("01 02 03"), Hex("04 05 06")}), expected);
}

// Frames of two lengths place a field among the covered bytes from the start and from the end,
// and add the runs of fixed length, after the layouts of lower complexity.
TEST(LayoutsToTry, TwoLengthsAddTheRunsLast)
{
    const std::vector<FrameLayout> expected{
        plainLayout,
        {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 0, 0, 0},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, 1},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, -2},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Ones, 1},
        {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Ones, -2},
        {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 0, 0, 1},
        {LayoutKind::CrcBeforeRun, CrcField::TwoBytes, 0, 0, 1},
        {LayoutKind::CrcInRun, CrcField::TwoBytes, 0, 0, 3, 0, FieldFill::Zeros, 1},
        {LayoutKind::CrcInRun, CrcField::TwoBytes, 0, 0, 3, 0, FieldFill::Ones, 1}};
    EXPECT_EQ(LayoutsToTry({Hex("01 02 03"), Hex("04 05 06 07")}), expected);
}

// Every layout fits every frame, in order of complexity; a 4-byte field whose padding is zero in
// no frame, or ASCII digits no frame has, is left out. The HDLC frames of the README.
TEST(LayoutsToTry, FitEveryFrameInOrderOfComplexity)
{
    const std::vector<std::vector<std::uint8_t>> frames{Hex("7E A0 0A 00 02 00 23 21 93 18 71 7E"),
                                                        Hex("7E A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 "
                                                            "00 02 11 92 7E")};
    const std::vector<FrameLayout> layouts = LayoutsToTry(frames);
    ASSERT_FALSE(layouts.empty());
    EXPECT_EQ(layouts.front(), plainLayout);
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (i > 0) {
            EXPECT_LE(LayoutComplexity(layouts[i - 1]), LayoutComplexity(layouts[i])) << i;
        }
        for (const auto& frame : frames)
            EXPECT_TRUE(Place(layouts[i], frame.size()).has_value()) << i;
        EXPECT_EQ(layouts[i].Field, CrcField::TwoBytes) << i;  // no 00 00 and no ASCII digits in either frame
        EXPECT_LE(layouts[i].Trailer, longestTrailer) << i;
    }
    EXPECT_NE(std::find(layouts.begin(), layouts.end(), FrameLayout{LayoutKind::CrcAfterCover, CrcField::TwoBytes, 1, 1, 0}),
              layouts.end());
}

}  // namespace
