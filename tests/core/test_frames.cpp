#include "frames.h"

#include "hex_bytes.h"

#include <gtest/gtest.h>

#include "row_name.h"

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

struct CrcBytesCase {
    const char* name;
    std::uint16_t crc;
    CrcByteOrder order;
    const char* onTheLine;
};

class CrcOnTheLine : public ::testing::TestWithParam<CrcBytesCase> {};

TEST_P(CrcOnTheLine, IsWrittenAndReadInItsByteOrder)
{
    const CrcBytesCase& row = GetParam();
    const Bytes expected = Hex(row.onTheLine);
    const std::array<std::uint8_t, 2> written = CrcBytes(row.crc, row.order);
    EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
    EXPECT_EQ(CrcOfBytes(expected[0], expected[1], row.order), row.crc);
}

// The Modbus request 01 03 00 00 00 01 ends in its CRC 0x0a84 low byte first (simplymodbus.ca);
// the catalogue's check values of "123456789" as sent after it.
INSTANTIATE_TEST_SUITE_P(
    PublishedFrames, CrcOnTheLine,
    ::testing::Values(CrcBytesCase{"ModbusRequestLowByteFirst", 0x0a84, CrcByteOrder::LowByteFirst, "84 0A"},
                      CrcBytesCase{"ModbusCheckLowByteFirst", 0x4b37, CrcByteOrder::LowByteFirst, "37 4B"},
                      CrcBytesCase{"XmodemCheckHighByteFirst", 0x31c3, CrcByteOrder::HighByteFirst, "31 C3"},
                      CrcBytesCase{"LeadingZeroByteKeptHighByteFirst", 0x00ff, CrcByteOrder::HighByteFirst, "00 FF"}),
    RowName{});

// One buffer for all frames: each frame keeps its own bytes, an empty one and a repeat included,
// in the order added, however many there are.
TEST(FrameList, KeepsEachFrameApartInOrder)
{
    const std::vector<Bytes> frames{Hex("01 03 00 00 00 01 84 0A"), {}, Hex("7E"), Hex("01 03 00 00 00 01 84 0A")};
    FrameList list;
    for (std::size_t round = 0; round < 1000; ++round)
        for (const Bytes& frame : frames)
            list.push_back(frame);
    ASSERT_EQ(list.size(), 4000u);
    std::size_t i = 0;
    for (const std::span<const std::uint8_t> frame : list) {
        EXPECT_EQ(Bytes(frame.begin(), frame.end()), frames[i % 4]) << "frame " << i;
        ++i;
    }
    EXPECT_EQ(i, list.size());
    EXPECT_EQ(Bytes(list.back().begin(), list.back().end()), frames[3]);
}

// A frame given as bits read from one of its bits on, whole bytes only: "{20}A5C3F" from bit 4 is
// 5C 3F, from bit 0 A5 C3, from bit 5 one byte, B8 (bits 5 to 12).
struct FromBitCase {
    const char* name;
    const char* bytes;
    std::size_t bits;
    std::size_t first;
    const char* expected;
};

class BitsFrom : public ::testing::TestWithParam<FromBitCase> {};

TEST_P(BitsFrom, GiveTheWholeBytesFromThatBit)
{
    const FromBitCase& row = GetParam();
    EXPECT_EQ(BytesFromBit(Hex(row.bytes), row.bits, row.first), Hex(row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    LeftAligned, BitsFrom,
    ::testing::Values(FromBitCase{"FromTheFirstBit", "A5 C3 F0", 20, 0, "A5 C3"},
                      FromBitCase{"FromTheFifthBit", "A5 C3 F0", 20, 4, "5C 3F"},
                      FromBitCase{"FromTheSixthBit", "A5 C3 F0", 20, 5, "B8"},
                      FromBitCase{"AcrossEveryByte", "12 34 56 78", 32, 3, "91 A2 B3"},
                      FromBitCase{"NoWholeByteLeft", "A5 C3 F0", 20, 13, ""}),
    RowName{});

TEST(DistinctFrames, EachOnceAtItsFirstPlaceWithEveryGivenFrameMapped)
{
    const std::vector<Bytes> frames{Hex("01 03 00 00 00 01 84 0A"), Hex("01 03 02 00 56 38 7A"),
                                    Hex("01 03 00 00 00 01 84 0A"), Hex("11 03 00 6B 00 03 76 87"),
                                    Hex("01 03 02 00 56 38 7A")};
    const DistinctFrames distinct = FindDistinctFrames(frames);
    EXPECT_EQ(distinct.First, (std::vector<std::size_t>{0, 1, 3}));
    EXPECT_EQ(distinct.Distinct, (std::vector<std::size_t>{0, 1, 0, 2, 1}));
}

// Frames compared as whole byte strings: a zero byte ends nothing, a prefix is another frame.
TEST(DistinctFrames, ZeroBytesAndPrefixesAreOtherFrames)
{
    const std::vector<Bytes> frames{Hex("00 00 01"), Hex("00 00 02"), Hex("00 00 01 00"), Hex("00 00 01")};
    EXPECT_EQ(FindDistinctFrames(frames).First, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_TRUE(FindDistinctFrames({}).First.empty());
}

struct CheckCase {
    const char* name;
    std::vector<Bytes> frames;
    const char* message;  // nullptr: accepted
};

class FrameCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(FrameCheck, RefusesWithItsMessage)
{
    const CheckCase& row = GetParam();
    if (!row.message) {
        EXPECT_NO_THROW(CheckFrames(row.frames));
        return;
    }
    try {
        CheckFrames(row.frames);
        ADD_FAILURE() << "accepted";
    } catch (const InvalidQuery& error) {
        EXPECT_STREQ(error.what(), row.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameCheck,
    ::testing::Values(CheckCase{"NoFrame", {}, "no frame"},
                      CheckCase{"CrcWithoutData", {Hex("84 0A")}, "a frame of fewer than 3 bytes"},
                      CheckCase{"ShortFrameAfterAGoodOne", {Hex("01 03 00 00 00 01 84 0A"), Hex("01")},
                                "a frame of fewer than 3 bytes"},
                      CheckCase{"OneByteOfData", {Hex("41 58 E5")}, nullptr}),
    RowName{});

}  // namespace
