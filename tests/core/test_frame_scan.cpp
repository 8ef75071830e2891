#include "frame_scan.h"

#include "bit_strings.h"
#include "hex_bytes.h"
#include "layout_print.h"
#include "random_packet.h"

#include <gtest/gtest.h>

#include "random_packet.h"
#include "row_name.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

const CatalogueModel& Catalogue(const std::string& name)
{
    const CatalogueModel* entry = FindCatalogueModelByName(name);
    if (!entry)
        throw std::invalid_argument(name);
    return *entry;
}

// Every listed model must give every frame it is said to fit its CRC, through its layout.
void ExpectEveryModelFitsItsFrames(const CaptureResult& result, const FrameList& frames,
                                   const std::vector<std::size_t>& frameBits = {})
{
    for (const CaptureModel& model : result.Models)
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const bool misfit = std::find(model.Misfits.begin(), model.Misfits.end(), f + 1) != model.Misfits.end();
            EXPECT_EQ(FitsFrame(ModelCrc(model.Found.Model), model.Found.ByteOrder, model.Layout, frames[f],
                                frameBits.empty() ? 0 : frameBits[f]),
                      !misfit)
                << "frame " << f + 1 << ", poly " << model.Found.Model.Poly;
        }
}

// The best model is `model` (the catalogue's `set`, or none) in `order` and `layout`, apart from
// chance, and every model fits its frames.
void ExpectFoundFirst(const CaptureResult& result, const CaptureQuery& query, const CrcModel& model,
                      const CatalogueModel* set, CrcByteOrder order, const FrameLayout& layout,
                      const std::string& source = {})
{
    ASSERT_FALSE(result.Models.empty()) << source;
    const CaptureModel& best = result.Models.front();
    EXPECT_EQ(best.Found.Model, model) << source;
    EXPECT_EQ(best.Found.Catalogue, set) << (best.Found.Catalogue ? best.Found.Catalogue->Name : "none");
    EXPECT_EQ(best.Found.ByteOrder, order);
    EXPECT_EQ(best.Layout, layout);
    EXPECT_LT(best.Chance, chanceThreshold);
    ExpectEveryModelFitsItsFrames(result, query.Frames, query.FrameBits);
}

// A set that stands must not come back as another model with a constant folded into init or xorout.
void ExpectNothingFoldedInto(const CaptureResult& result, const CatalogueModel& set)
{
    for (const CaptureModel& model : result.Models) {
        if (model.Found.Catalogue)
            continue;
        EXPECT_FALSE(model.Found.Model.Poly == set.Model.Poly && model.Found.Model.RefIn == set.Model.RefIn &&
                     model.Found.Model.RefOut == set.Model.RefOut)
            << "init " << model.Found.Model.Init << " xorout " << model.Found.Model.XorOut;
    }
}

// Where a frame's parts go, for frames made from a catalogue set.
enum class Place {
    CrcAfterData,   // head, data, CRC field, trailer
    HeaderCrc,      // head, an 8-byte header, the header's CRC field, then data
    CrcFirst,       // head, CRC field, data, trailer
    FieldNearEnd,   // head, data, CRC field, 2 bytes, trailer: all but head and trailer covered, the field filled
    FieldInHeader,  // head, 3 header bytes, CRC field, data, trailer: likewise
    CrcThenHeader,  // head, CRC field, 2 header bytes not covered, data, trailer
    CrcFirstPadded, // CRC field, 6 bytes of data, 20 bytes of 00: frames of one length
};

struct LayoutCase {
    std::string name;
    std::string model;
    Place place;
    Bytes head;
    CrcField field;
    CrcByteOrder order;
    bool lowerCaseHex;
    Bytes trailer;
    bool asciiData;          // printable data, as ASCII protocols send
    FrameLayout expected;
    Bytes separator = {};    // between the data and the CRC field, not covered
    FieldFill fill = FieldFill::Outside;  // the field's bytes as the CRC covers them
};

void PrintTo(const LayoutCase& row, std::ostream* out)
{
    *out << row.name;
}

Bytes Field(std::uint16_t crc, const LayoutCase& row)
{
    const auto low = static_cast<std::uint8_t>(crc);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    const Bytes two = row.order == CrcByteOrder::LowByteFirst ? Bytes{low, high} : Bytes{high, low};
    switch (row.field) {
    case CrcField::TwoBytes:
        return two;
    case CrcField::ZerosAfter:
        return {two[0], two[1], 0, 0};
    case CrcField::ZerosBefore:
        return {0, 0, two[0], two[1]};
    case CrcField::AsciiHex: {
        const char* digits = row.lowerCaseHex ? "0123456789abcdef" : "0123456789ABCDEF";
        Bytes text;
        for (const std::uint8_t byte : two) {
            text.push_back(static_cast<std::uint8_t>(digits[byte >> 4]));
            text.push_back(static_cast<std::uint8_t>(digits[byte & 0xF]));
        }
        return text;
    }
    }
    return {};
}

// `before`, the field's bytes as `fill` has them covered, then `after`.
Bytes Covered(const Bytes& before, std::size_t width, FieldFill fill, const Bytes& after)
{
    Bytes bytes = before;
    if (fill != FieldFill::Skipped)
        bytes.insert(bytes.end(), width, fill == FieldFill::Ones ? 0xFF : 0x00);
    bytes.insert(bytes.end(), after.begin(), after.end());
    return bytes;
}

// Frames of four lengths (or of one, padded) made under the row's set and layout.
std::vector<Bytes> MakeFrames(const LayoutCase& row)
{
    const CrcModel& model = Catalogue(row.model).Model;
    std::mt19937 random(7);
    const auto data = [&](std::size_t length) {
        Bytes bytes(length);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(row.asciiData ? 0x20 + random() % 0x5F : random() % 256);
        return bytes;
    };
    const std::size_t width = FieldWidth(row.field);
    std::vector<Bytes> frames;
    for (const std::size_t length : {6u, 9u, 13u, 20u}) {
        Bytes frame = row.head;
        const auto append = [&](const Bytes& bytes) { frame.insert(frame.end(), bytes.begin(), bytes.end()); };
        const Bytes payload = data(row.place == Place::CrcFirstPadded ? 6 : length);
        switch (row.place) {
        case Place::CrcAfterData:
            append(payload);
            append(row.separator);
            append(Field(ComputeModelCrc(model, payload), row));
            break;
        case Place::HeaderCrc: {
            Bytes header = data(8);
            header[0] = 0x05;
            header[1] = 0x64;
            append(header);
            append(Field(ComputeModelCrc(model, header), row));
            append(payload);
            break;
        }
        case Place::CrcFirst:
            append(Field(ComputeModelCrc(model, payload), row));
            append(payload);
            break;
        case Place::FieldNearEnd: {
            const Bytes after = data(2);
            append(payload);
            append(Field(ComputeModelCrc(model, Covered(payload, width, row.fill, after)), row));
            append(after);
            break;
        }
        case Place::FieldInHeader: {
            const Bytes header = data(3);
            append(header);
            append(Field(ComputeModelCrc(model, Covered(header, width, row.fill, payload)), row));
            append(payload);
            break;
        }
        case Place::CrcThenHeader:
            append(Field(ComputeModelCrc(model, payload), row));
            append({static_cast<std::uint8_t>(length), 0x01});
            append(payload);
            break;
        case Place::CrcFirstPadded:
            append(Field(ComputeModelCrc(model, payload), row));
            append(payload);
            append(Bytes(20, 0x00));
            break;
        }
        append(row.trailer);
        frames.push_back(frame);
    }
    return frames;
}

class Layouts : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layouts, FindTheSetInItsLayoutFirst)
{
    const LayoutCase& row = GetParam();
    CaptureQuery query;
    query.Frames = MakeFrames(row);
    query.Scan = true;
    const CaptureResult result = FindCaptureModels(query);
    const CatalogueModel& set = Catalogue(row.model);
    ExpectFoundFirst(result, query, set.Model, &set, row.order, row.expected);
    ExpectNothingFoldedInto(result, set);
}

const Bytes crLf{0x0D, 0x0A};

INSTANTIATE_TEST_SUITE_P(
    FromCatalogueSets, Layouts,
    ::testing::Values(
        LayoutCase{"SyncBytesSkipped", "CRC-16/MODBUS", Place::CrcAfterData, {0xAA, 0x55}, CrcField::TwoBytes,
                   CrcByteOrder::LowByteFirst, false, {}, false, {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 2, 0, 0}},
        LayoutCase{"CrLfTrailer", "CRC-16/XMODEM", Place::CrcAfterData, {}, CrcField::TwoBytes,
                   CrcByteOrder::HighByteFirst, false, crLf, false, {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 0, 2, 0}},
        LayoutCase{"FlagsAroundTheFrame", "CRC-16/IBM-SDLC", Place::CrcAfterData, {0x7E}, CrcField::TwoBytes,
                   CrcByteOrder::LowByteFirst, false, {0x7E}, false,
                   {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 1, 1, 0}},
        LayoutCase{"HeaderCrcBeforeData", "CRC-16/DNP", Place::HeaderCrc, {}, CrcField::TwoBytes,
                   CrcByteOrder::LowByteFirst, false, {}, false, {LayoutKind::CrcAfterRun, CrcField::TwoBytes, 0, 0, 8}},
        LayoutCase{"CrcFirstAfterSync", "CRC-16/IBM-3740", Place::CrcFirst, {0x55, 0xAA}, CrcField::TwoBytes,
                   CrcByteOrder::HighByteFirst, false, {}, false,
                   {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0}},
        LayoutCase{"LittleEndian32BitField", "CRC-16/ARC", Place::CrcAfterData, {}, CrcField::ZerosAfter,
                   CrcByteOrder::LowByteFirst, false, {}, false, {LayoutKind::CrcAfterCover, CrcField::ZerosAfter, 0, 0, 0}},
        LayoutCase{"BigEndian32BitFieldAfterAPreamble", "CRC-16/ARC", Place::CrcAfterData,
                   {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x36}, CrcField::ZerosBefore, CrcByteOrder::HighByteFirst,
                   false, {}, false, {LayoutKind::CrcAfterCover, CrcField::ZerosBefore, 8, 0, 0}},
        LayoutCase{"AsciiHexUpperCaseWithCrLf", "CRC-16/IBM-3740", Place::CrcAfterData, {'$'}, CrcField::AsciiHex,
                   CrcByteOrder::HighByteFirst, false, crLf, true,
                   {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 1, 2, 0}},
        LayoutCase{"AsciiHexAfterAStar", "CRC-16/IBM-3740", Place::CrcAfterData, {'$'}, CrcField::AsciiHex,
                   CrcByteOrder::HighByteFirst, false, crLf, true,
                   {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 1, 2, 0, 1}, {'*'}},
        LayoutCase{"AsciiHexLowerCase", "CRC-16/KERMIT", Place::CrcAfterData, {}, CrcField::AsciiHex,
                   CrcByteOrder::LowByteFirst, true, {}, true, {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 0, 0, 0}},
        // The field among the bytes it covers: 2 covered bytes after it, or 3 header bytes before it.
        LayoutCase{"FieldNearTheEndAsZeros", "CRC-16/XMODEM", Place::FieldNearEnd, {}, CrcField::TwoBytes,
                   CrcByteOrder::HighByteFirst, false, {}, false,
                   {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 0, 0, 0, FieldFill::Zeros, -4}, {}, FieldFill::Zeros},
        LayoutCase{"FieldNearTheEndAsOnesBeforeAFlag", "CRC-16/MODBUS", Place::FieldNearEnd, {0x7E},
                   CrcField::TwoBytes, CrcByteOrder::LowByteFirst, false, {0x7E}, false,
                   {LayoutKind::CrcInCover, CrcField::TwoBytes, 1, 1, 0, 0, FieldFill::Ones, -5}, {}, FieldFill::Ones},
        LayoutCase{"FieldNearTheEndLeftOut", "CRC-16/IBM-3740", Place::FieldNearEnd, {0xAA, 0x55},
                   CrcField::TwoBytes, CrcByteOrder::HighByteFirst, false, {}, false,
                   {LayoutKind::CrcInCover, CrcField::TwoBytes, 2, 0, 0, 0, FieldFill::Skipped, -4}, {},
                   FieldFill::Skipped},
        LayoutCase{"FourByteFieldInAHeaderAsZeros", "CRC-16/ARC", Place::FieldInHeader, {}, CrcField::ZerosBefore,
                   CrcByteOrder::HighByteFirst, false, {}, false,
                   {LayoutKind::CrcInCover, CrcField::ZerosBefore, 0, 0, 0, 0, FieldFill::Zeros, 3}, {},
                   FieldFill::Zeros},
        LayoutCase{"FieldInAHeaderLeftOutBeforeCrLf", "CRC-16/KERMIT", Place::FieldInHeader, {}, CrcField::TwoBytes,
                   CrcByteOrder::LowByteFirst, false, crLf, false,
                   {LayoutKind::CrcInCover, CrcField::TwoBytes, 0, 2, 0, 0, FieldFill::Skipped, 3}, {},
                   FieldFill::Skipped},
        // A header's CRC that covers the bytes after the header: a gap of a length and a type byte.
        LayoutCase{"HeaderCrcThenALengthAndAType", "CRC-16/MODBUS", Place::CrcThenHeader, {0x55, 0xAA},
                   CrcField::TwoBytes, CrcByteOrder::LowByteFirst, false, {}, false,
                   {LayoutKind::CrcBeforeCover, CrcField::TwoBytes, 2, 0, 0, 2}},
        // Frames of one length: a short run covered, then padding.
        LayoutCase{"CrcFirstThenPadding", "CRC-16/XMODEM", Place::CrcFirstPadded, {}, CrcField::TwoBytes,
                   CrcByteOrder::HighByteFirst, false, {}, false, {LayoutKind::CrcBeforeRun, CrcField::TwoBytes, 0, 0, 6}}),
    RowName{});

// Frames published with their CRCs, as they were captured: flags, preambles and all.
struct CaptureCase {
    std::string name;
    std::string source;
    std::vector<const char*> frames;
    std::string model;
    CrcByteOrder order;
    FrameLayout expected;
};

void PrintTo(const CaptureCase& row, std::ostream* out)
{
    *out << row.name;
}

class PublishedCaptures : public ::testing::TestWithParam<CaptureCase> {};

TEST_P(PublishedCaptures, FindTheirSetAndLayoutFirst)
{
    const CaptureCase& row = GetParam();
    CaptureQuery query;
    for (const char* frame : row.frames)
        query.Frames.push_back(Hex(frame));
    query.Scan = true;
    const CaptureResult result = FindCaptureModels(query);
    const CatalogueModel& set = Catalogue(row.model);
    ExpectFoundFirst(result, query, set.Model, &set, row.order, row.expected, row.source);
    ExpectNothingFoldedInto(result, set);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, PublishedCaptures,
    ::testing::Values(
        CaptureCase{"HdlcFramesWithTheirFlags",
                    "DLMS/COSEM HDLC frames with their 7E flags: SNRM and UA (Gyozo Kmethy, 'Examples for DLMS/COSEM "
                    "information exchange', section 1), a response frame (stackoverflow.com question 51147071, 'HDLC "
                    "frame HCS and FCS')",
                    {"7E A0 0A 00 02 00 23 21 93 18 71 7E",
                     "7E A0 23 21 00 02 00 23 73 F6 C5 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 "
                     "00 01 CE 6A 7E",
                     "7E A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 00 02 11 92 7E"},
                    "CRC-16/IBM-SDLC", CrcByteOrder::LowByteFirst,
                    {LayoutKind::CrcAfterCover, CrcField::TwoBytes, 1, 1, 0}},
        CaptureCase{"TeltonikaCodec8Packets",
                    "AVL data packets of a GPS tracker, Codec 8 examples 1 to 3 of the Teltonika wiki ('Codec' page): "
                    "a 4-byte preamble of zeros, a 4-byte data length, the data, then CRC-16/IBM of the data in a "
                    "4-byte big-endian field",
                    {"000000000000003608010000016B40D8EA30010000000000000000000000000000000105021503010101425E0F01F1"
                     "0000601A014E0000000000000000010000C7CF",
                     "000000000000002808010000016B40D9AD80010000000000000000000000000000000103021503010101425E100000"
                     "010000F22A",
                     "000000000000004308020000016B40D57B480100000000000000000000000000000001010101000000000000016B40"
                     "D5C198010000000000000000000000000000000101010101000000020000252C"},
                    "CRC-16/ARC", CrcByteOrder::HighByteFirst,
                    {LayoutKind::CrcAfterCover, CrcField::ZerosBefore, 8, 0, 0}},
        CaptureCase{"ModbusRtuFramesAsTyped",
                    "read holding registers requests and responses: simplymodbus.ca FC03 page; unit 1, register 0",
                    {"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD", "01 03 00 00 00 01 84 0A",
                     "01 03 02 00 56 38 7A"},
                    "CRC-16/MODBUS", CrcByteOrder::LowByteFirst, plainLayout},
        CaptureCase{"OneWirelessMBusBlock",
                    "the first block of Open Metering System, Vol. 2, Annex N.2.1, alone",
                    {"2E 44 93 15 78 56 34 12 33 03 33 63"}, "CRC-16/EN-13757", CrcByteOrder::HighByteFirst,
                    plainLayout},
        // One frame decides where its field's writing demands more of it than the CRC and its
        // layout is among the plainest.
        CaptureCase{"ArcInALittleEndian32BitField",
                    "CRC-16/ARC's check value of \"123456789\", BB3D, in a little-endian 32-bit field (its zeros "
                    "after the CRC are no CRC of the nine digits and their CRC)",
                    {"31 32 33 34 35 36 37 38 39 3D BB 00 00"}, "CRC-16/ARC", CrcByteOrder::LowByteFirst,
                    {LayoutKind::CrcAfterCover, CrcField::ZerosAfter, 0, 0, 0}},
        CaptureCase{"Ibm3740AsAsciiAfterAStarBeforeCrLf",
                    "\"$A*B915\" and CR LF: CRC-16/IBM-3740 of \"A\" is B915 (srecord.sourceforge.net, "
                    "\"CRC-16/CCITT\")",
                    {"24 41 2A 42 39 31 35 0D 0A"}, "CRC-16/IBM-3740", CrcByteOrder::HighByteFirst,
                    {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 1, 2, 0, 1}},
        CaptureCase{"Dnp3LinkHeadersOfOneLength",
                    "DNP3 link headers: AVEVA PI Interface for DNP3, 'RTU not responding to reset link request'; a "
                    "reset of remote link, groups.google.com/g/automatak-dnp3/c/Alp-KWvTmmo",
                    {"05 64 05 C0 64 00 0A 00 7A 97", "05 64 05 00 03 00 64 00 3E 0E", "05 64 05 C0 04 00 64 00 9A 89"},
                    "CRC-16/DNP", CrcByteOrder::LowByteFirst, plainLayout}),
    RowName{});

// A catalogue polynomial with an init of its own: two frames of different lengths decide it.
struct OwnInitCase {
    std::string name;
    CrcModel model;
    CrcByteOrder order;
};

void PrintTo(const OwnInitCase& row, std::ostream* out)
{
    *out << row.name;
}

class OwnInit : public ::testing::TestWithParam<OwnInitCase> {};

TEST_P(OwnInit, TwoFramesOfTwoLengthsDecideIt)
{
    const OwnInitCase& row = GetParam();
    CaptureQuery query;
    query.Scan = true;
    std::mt19937 random(11);
    for (const std::size_t length : {9u, 14u}) {
        Bytes frame(length);
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        const auto crc = CrcBytes(ComputeModelCrc(row.model, frame), row.order);
        frame.insert(frame.end(), crc.begin(), crc.end());
        query.Frames.push_back(frame);
    }
    ExpectFoundFirst(FindCaptureModels(query), query, row.model, nullptr, row.order, plainLayout);
}

INSTANTIATE_TEST_SUITE_P(
    CataloguePolynomials, OwnInit,
    ::testing::Values(OwnInitCase{"ReflectedCcittPoly", {0x1021, 0x3a5c, true, true, 0x0000}, CrcByteOrder::LowByteFirst},
                      OwnInitCase{"UnreflectedArcPolyInvertedOut", {0x8005, 0x1234, false, false, 0xffff},
                                  CrcByteOrder::HighByteFirst},
                      OwnInitCase{"DnpPolyOfASensor", {0x3d65, 0xbeef, true, true, 0xffff}, CrcByteOrder::LowByteFirst}),
    RowName{});

// Frames given as bits: the bits as a 0 and 1 string, each frame its preamble's bits, its bytes
// and the noise bits a receiver appends.
struct BitsCase {
    std::string name;
    std::string source;
    std::string preamble;
    std::vector<std::string> frames;  // hex
    std::vector<std::string> noise;   // bits after each frame
    std::string model;
    CrcByteOrder order;
    FrameLayout expected;
};

void PrintTo(const BitsCase& row, std::ostream* out)
{
    *out << row.name;
}

class Bits : public ::testing::TestWithParam<BitsCase> {};

TEST_P(Bits, FindTheSetAtItsBit)
{
    const BitsCase& row = GetParam();
    CaptureQuery query;
    query.Scan = true;
    for (std::size_t f = 0; f < row.frames.size(); ++f) {
        const auto [bytes, bits] = FromBits(row.preamble + ToBits(Hex(row.frames[f])) + row.noise[f]);
        query.Frames.push_back(bytes);
        query.FrameBits.push_back(bits);
    }
    const CatalogueModel& set = Catalogue(row.model);
    ExpectFoundFirst(FindCaptureModels(query), query, set.Model, &set, row.order, row.expected, row.source);
}

INSTANTIATE_TEST_SUITE_P(
    Receivers, Bits,
    ::testing::Values(
        BitsCase{"EpcRepliesBehindAPreamble",
                 "an EPC Gen2 tag's reply, PC, EPC and CRC-16/GENIBUS (community.st.com, 'How is the CRC 16 "
                 "calculated in the ST25RU3993'), and the catalogue's check string with CRC-16/GENIBUS's check value, "
                 "each behind a 6-bit preamble and 2 bits of noise",
                 "101011",
                 {"30 00 E2 00 42 16 CB 60 60 15 00 95 1E D6 B9 1F", "31 32 33 34 35 36 37 38 39 D6 4E"},
                 {"01", "11"},
                 "CRC-16/GENIBUS",
                 CrcByteOrder::HighByteFirst,
                 FromBit(6)},
        BitsCase{"ModbusRequestsWithNoiseOfTheirOwn",
                 "read holding registers requests of one length (simplymodbus.ca FC03 page), each behind a 5-bit "
                 "preamble, one with 3 bits of noise",
                 "10110",
                 {"01 03 00 00 00 01 84 0A", "11 03 00 6B 00 03 76 87"},
                 {"", "011"},
                 "CRC-16/MODBUS",
                 CrcByteOrder::LowByteFirst,
                 FromBit(5)}),
    RowName{});

// Frames of random bytes, of the lengths cli_bench times: the widened scan must tell them from
// real ones, in bytes and in bits, with the CRC alone and with every kind of check. Each set may
// give a model by chance about once in a hundred; at most one of 20 may.
TEST(RandomFrames, GiveNoModelInNineteenOfTwentySets)
{
    for (const auto& [inBits, kinds] : {std::pair{false, crcKindOnly}, std::pair{true, crcKindOnly},
                                        std::pair{false, everyCheckKind}, std::pair{true, everyCheckKind}}) {
        int none = 0;
        for (std::size_t set = 0; set < 20; ++set) {
            CaptureQuery query;
            query.Scan = true;
            query.Kinds = kinds;
            for (const std::size_t length : {std::size_t{40}, std::size_t{52}, std::size_t{64}}) {
                const std::size_t bits = inBits ? 3 * length + 8 : 8 * length;  // 128 to 200 bits
                Bytes frame = RandomPacket((bits + 7) / 8, 100 * set + length);
                if (bits % 8 != 0)
                    frame.back() = static_cast<std::uint8_t>(frame.back() & (0xFF00u >> (bits % 8)));
                query.Frames.push_back(frame);
                if (inBits)
                    query.FrameBits.push_back(bits);
            }
            none += FindCaptureModels(query).Models.empty() ? 1 : 0;
        }
        EXPECT_GE(none, 19) << (inBits ? "bits" : "bytes") << (kinds == crcKindOnly ? ", CRC" : ", every kind");
    }
}

// Bytes of `random`, two in three of them zero when `zeroRich`.
Bytes SomeBytes(std::mt19937& random, std::size_t length, bool zeroRich = false)
{
    Bytes bytes(length);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(zeroRich && random() % 3 != 0 ? 0 : random());
    return bytes;
}

// Frames without a CRC but with structure the layouts demand: zero runs, a CR LF, padding. Many
// layouts meet that structure at once, so it is no evidence for a CRC found in one of them.
TEST(StructuredFrames, GiveNoModelInNineteenOfTwentySets)
{
    using Make = std::vector<Bytes> (*)(std::mt19937&);
    const std::vector<std::pair<const char*, Make>> kinds{
        {"one frame rich in zeros", [](std::mt19937& random) { return std::vector<Bytes>{SomeBytes(random, 80, true)}; }},
        {"two frames ending in CR LF",
         [](std::mt19937& random) {
             std::vector<Bytes> frames{SomeBytes(random, 30), SomeBytes(random, 30)};
             for (Bytes& frame : frames)
                 frame.insert(frame.end(), {0x0D, 0x0A});
             return frames;
         }},
        {"two frames padded with zeros", [](std::mt19937& random) {
             std::vector<Bytes> frames{SomeBytes(random, 12), SomeBytes(random, 12)};
             for (Bytes& frame : frames)
                 frame.resize(40, 0x00);
             return frames;
         }}};
    for (const auto& [kind, make] : kinds)
        for (const CheckKindSet checks : {crcKindOnly, everyCheckKind}) {
            int none = 0;
            for (unsigned set = 0; set < 20; ++set) {
                std::mt19937 random(1000 + set);
                CaptureQuery query;
                query.Scan = true;
                query.Kinds = checks;
                query.Frames = make(random);
                none += FindCaptureModels(query).Models.empty() ? 1 : 0;
            }
            EXPECT_GE(none, 19) << kind << (checks == crcKindOnly ? ", CRC" : ", every kind");
        }
}

// A catalogue set in the plainest layout stands on one frame; a model outside the catalogue,
// init and xorout solved, needs more than three.
TEST(Chance, CatalogueSetStandsOnOneFrameOthersNeedMore)
{
    CaptureQuery one;
    one.Frames = {Hex("01 03 00 00 00 01 84 0A")};
    const CaptureResult modbus = FindCaptureModels(one);
    ASSERT_FALSE(modbus.Models.empty());
    EXPECT_EQ(modbus.Models.front().Found.Catalogue, &Catalogue("CRC-16/MODBUS"));
    EXPECT_LT(modbus.Models.front().Chance, chanceThreshold);

    const CrcModel custom{0x1021, 0x1234, true, true, 0x0000};
    std::mt19937 random(3);
    CaptureQuery query;
    query.Reflected = Reflection::Yes;
    for (std::size_t length = 5; length < 10; ++length) {
        Bytes frame(length);
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        const std::uint16_t crc = ComputeModelCrc(custom, frame);
        frame.push_back(static_cast<std::uint8_t>(crc));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        query.Frames.push_back(frame);
        if (query.Frames.size() < 3)
            continue;
        const CaptureResult result = FindCaptureModels(query);
        const auto found = std::find_if(result.Models.begin(), result.Models.end(),
                                        [&](const CaptureModel& model) { return model.Found.Model == custom; });
        ASSERT_NE(found, result.Models.end()) << query.Frames.size() << " frames";
        if (query.Frames.size() == 3)
            EXPECT_GE(found->Chance, chanceThreshold);
        else
            EXPECT_LT(found->Chance, chanceThreshold);
    }
}

// A corrupted frame among good ones: named with --tolerate, fatal without.
TEST(Tolerate, NamesTheFramesAModelDoesNotFit)
{
    CaptureQuery query;
    query.Frames = {Hex("11 03 00 6B 00 03 76 87"), Hex("01 03 00 00 00 01 84 0B"), Hex("01 03 02 00 56 38 7A"),
                    Hex("11 03 06 AE 41 56 52 43 40 49 AD"), Hex("01 03 00 00 00 01 84 0B")};
    query.Scan = true;
    const auto modbus = [](const CaptureResult& result) {
        return std::find_if(result.Models.begin(), result.Models.end(), [](const CaptureModel& model) {
            return model.Found.Catalogue == &Catalogue("CRC-16/MODBUS");
        });
    };
    const CaptureResult strict = FindCaptureModels(query);
    EXPECT_EQ(modbus(strict), strict.Models.end());
    query.Tolerate = 1;
    const CaptureResult tolerant = FindCaptureModels(query);
    const auto found = modbus(tolerant);
    ASSERT_NE(found, tolerant.Models.end());
    EXPECT_EQ(found->Misfits, (std::vector<std::size_t>{2, 5}));  // the one frame, given twice
    EXPECT_EQ(found->Layout, plainLayout);
    ExpectEveryModelFitsItsFrames(tolerant, query.Frames);
}

// A model outside the catalogue (poly 4F6B has no factor x+1, so no twin fits as well) with some
// frames spoiled: with --tolerate=K it is found, the spoiled frames named, for any number of
// frames, wherever the spoiled ones are among them.
struct MisfitCase {
    std::string name;
    std::vector<std::size_t> lengths;   // of each frame's data; the CRC follows
    std::vector<std::size_t> spoiled;   // numbered from 1
    std::size_t tolerate;
    bool initGiven = false;
};

void PrintTo(const MisfitCase& row, std::ostream* out)
{
    *out << row.name;
}

class ToleratedMisfits : public ::testing::TestWithParam<MisfitCase> {};

TEST_P(ToleratedMisfits, AreNamedForAnyNumberOfFrames)
{
    const MisfitCase& row = GetParam();
    // An xorout other than 0, which frames of one length would not tell.
    const CrcModel custom{0x4f6b, 0x1d0f, true, true, 0x2b2b};
    std::mt19937 random(static_cast<unsigned>(row.lengths.size() * 100 + row.tolerate));
    CaptureQuery query;
    for (std::size_t f = 0; f < row.lengths.size(); ++f) {
        Bytes frame(row.lengths[f]);
        for (auto& byte : frame)
            byte = static_cast<std::uint8_t>(random());
        const std::uint16_t crc = ComputeModelCrc(custom, frame);
        frame.push_back(static_cast<std::uint8_t>(crc));
        frame.push_back(static_cast<std::uint8_t>(crc >> 8));
        if (std::find(row.spoiled.begin(), row.spoiled.end(), f + 1) != row.spoiled.end())
            frame.front() ^= 0x10;
        query.Frames.push_back(frame);
    }
    query.Tolerate = row.tolerate;
    if (row.initGiven)
        query.Init = custom.Init;
    const CaptureResult result = FindCaptureModels(query);
    const auto found = std::find_if(result.Models.begin(), result.Models.end(),
                                    [&](const CaptureModel& model) { return model.Found.Model == custom; });
    ASSERT_NE(found, result.Models.end());
    EXPECT_EQ(found->Misfits, row.spoiled);
    EXPECT_LT(found->Chance, chanceThreshold);
    ExpectEveryModelFitsItsFrames(result, query.Frames);
}

// Lengths 4 to 12 in a fixed round, so that several frames share each length.
std::vector<std::size_t> Lengths(std::size_t frames)
{
    std::vector<std::size_t> lengths;
    for (std::size_t f = 0; f < frames; ++f)
        lengths.push_back(4 + (f * 5) % 9);
    return lengths;
}

INSTANTIATE_TEST_SUITE_P(
    Tolerate, ToleratedMisfits,
    ::testing::Values(
        MisfitCase{"SixteenFramesOneSpoiled", Lengths(16), {5}, 1},
        MisfitCase{"SeventeenFramesOneSpoiled", Lengths(17), {5}, 1},
        MisfitCase{"ThirtyFramesOneSpoiled", Lengths(30), {30}, 1},
        MisfitCase{"EightFramesTwoSpoiled", Lengths(8), {3, 7}, 2},
        MisfitCase{"TwentyFramesThreeSpoiled", Lengths(20), {1, 2, 20}, 3},
        // The shortest frames, which are swept first, are the spoiled ones.
        MisfitCase{"ShortestFramesSpoiled", {9, 4, 8, 4, 9, 10, 11, 12, 9, 10}, {2, 4}, 2},
        // Two lengths only, the shortest frames all good: sets of them alone fix only the combined
        // effect of init and xorout, so the sets swept must reach the longer ones past the spoiled.
        MisfitCase{"TwoLengthsLongerOnesSpoiled", {5, 5, 5, 5, 5, 5, 9, 9, 9, 9, 9, 9}, {7, 8}, 2},
        MisfitCase{"InitGivenSetsOfTwo", Lengths(12), {4, 6}, 2, true}),
    RowName{});

// The progress of a search of many sweeps, watched from another thread as a progress bar does: its
// total is fixed before the work, Done only grows, and it ends at the total whichever sweeps were
// made or left out.
TEST(Progress, OnlyMovesForwardAndEndsAtItsTotal)
{
    std::vector<Bytes> flagged;  // random bytes between 7E flags: every sweep is made
    for (std::size_t f = 0; f < 8; ++f) {
        Bytes frame = RandomPacket(10 + f * 7, 40 + f);
        frame.insert(frame.begin(), 0x7E);
        frame.push_back(0x7E);
        flagged.push_back(frame);
    }
    struct Search {
        const char* name;
        std::vector<Bytes> frames;
        bool scan;
        std::size_t tolerate;
    };
    const std::vector<Search> searches{
        {"random frames, --scan --tolerate=1", flagged, true, 1},
        {"random frames, --tolerate=2", flagged, false, 2},
        {"a catalogue set that stands, its sweeps left out", {Hex("7E 01 03 00 00 00 01 84 0A 7E"),
                                                              Hex("7E 11 03 00 6B 00 03 76 87 7E"),
                                                              Hex("7E 01 03 02 00 56 38 7A 7E")}, true, 0},
    };
    for (const Search& search : searches) {
        CaptureQuery query;
        query.Frames = search.frames;
        query.Scan = search.scan;
        query.Tolerate = search.tolerate;
        SweepProgress progress;
        std::atomic<bool> ended{false};
        std::uint64_t totalSeen = 0;  // the first total other than 0
        std::vector<std::string> faults;
        std::thread watcher([&] {
            std::uint64_t lastDone = 0;
            while (!ended) {
                const std::uint64_t total = progress.Total.load();
                const std::uint64_t done = progress.Done.load();
                if (totalSeen == 0)
                    totalSeen = total;
                if ((total != 0 && total != totalSeen) || done < lastDone || (total != 0 && done > total))
                    faults.push_back(std::to_string(done) + " of " + std::to_string(total) + " after " +
                                     std::to_string(lastDone));
                lastDone = done;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
        FindCaptureModels(query, &progress);
        ended = true;
        watcher.join();
        EXPECT_GT(progress.Total.load(), 0u) << search.name;
        EXPECT_EQ(progress.Done.load(), progress.Total.load()) << search.name;
        EXPECT_EQ(faults, std::vector<std::string>{}) << search.name;
    }
}

// Poly 0x0000 fits frames that share their last two bytes in every bit order, byte order and init:
// one finding, listed once.
TEST(AllPolynomials, ListPolyZeroOnce)
{
    CaptureQuery query;
    query.Frames = {Hex("01 02 12 34"), Hex("01 02 03 12 34"), Hex("01 02 03 04 12 34")};
    query.AllPolynomials = true;
    query.Reflected = Reflection::Any;
    query.Poly = 0x0000;
    const CaptureResult result = FindCaptureModels(query);
    ASSERT_EQ(result.Models.size(), 1u);
    EXPECT_EQ(result.Models.front().Found.Model.Poly, 0x0000);
    EXPECT_GT(result.Models.front().Found.UnlistedEquivalents, 65536u);
}

TEST(CatalogueNames, CaseAndAliases)
{
    EXPECT_EQ(FindCatalogueModelByName("crc-16/modbus"), &Catalogue("CRC-16/MODBUS"));
    EXPECT_EQ(FindCatalogueModelByName("Modbus"), &Catalogue("CRC-16/MODBUS"));
    EXPECT_EQ(FindCatalogueModelByName("CRC-16/CCITT-FALSE"), &Catalogue("CRC-16/IBM-3740"));
    EXPECT_EQ(FindCatalogueModelByName("x-25"), &Catalogue("CRC-16/IBM-SDLC"));
    EXPECT_EQ(FindCatalogueModelByName("KERMIT"), &Catalogue("CRC-16/KERMIT"));
    EXPECT_EQ(FindCatalogueModelByName("CRC-16/BUYPASS"), &Catalogue("CRC-16/UMTS"));
    EXPECT_EQ(FindCatalogueModelByName("CRC-16/"), nullptr);
    EXPECT_EQ(FindCatalogueModelByName("MODBUS "), nullptr);
}

}  // namespace
