#include "frame_scan.h"

#include "hex_bytes.h"
#include "layout_print.h"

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
void ExpectEveryModelFitsItsFrames(const CaptureResult& result, const FrameList& frames)
{
    for (const CaptureModel& model : result.Models)
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const bool misfit = std::find(model.Misfits.begin(), model.Misfits.end(), f + 1) != model.Misfits.end();
            EXPECT_EQ(FitsFrame(ModelCrc(model.Found.Model), model.Found.ByteOrder, model.Layout, frames[f]), !misfit)
                << "frame " << f + 1 << ", poly " << model.Found.Model.Poly;
        }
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
    CrcAfterData,  // head, data, CRC field, trailer
    HeaderCrc,     // head, an 8-byte header, the header's CRC field, then data
    CrcFirst,      // head, CRC field, data, trailer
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

// Frames of four lengths made under the row's set and layout.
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
    std::vector<Bytes> frames;
    for (const std::size_t length : {6u, 9u, 13u, 20u}) {
        Bytes frame = row.head;
        const auto append = [&](const Bytes& bytes) { frame.insert(frame.end(), bytes.begin(), bytes.end()); };
        const Bytes payload = data(length);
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
    ASSERT_FALSE(result.Models.empty());
    const CaptureModel& best = result.Models.front();
    EXPECT_EQ(best.Found.Catalogue, &Catalogue(row.model)) << (best.Found.Catalogue ? best.Found.Catalogue->Name : "none");
    EXPECT_EQ(best.Found.ByteOrder, row.order);
    EXPECT_EQ(best.Layout, row.expected);
    EXPECT_LT(best.Chance, chanceThreshold);
    ExpectEveryModelFitsItsFrames(result, query.Frames);
    ExpectNothingFoldedInto(result, Catalogue(row.model));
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
                   CrcByteOrder::LowByteFirst, true, {}, true, {LayoutKind::CrcAfterCover, CrcField::AsciiHex, 0, 0, 0}}),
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
    ASSERT_FALSE(result.Models.empty()) << row.source;
    const CaptureModel& best = result.Models.front();
    EXPECT_EQ(best.Found.Catalogue, &Catalogue(row.model)) << row.source;
    EXPECT_EQ(best.Found.ByteOrder, row.order);
    EXPECT_EQ(best.Layout, row.expected);
    EXPECT_LT(best.Chance, chanceThreshold);
    ExpectEveryModelFitsItsFrames(result, query.Frames);
    ExpectNothingFoldedInto(result, Catalogue(row.model));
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
        CaptureCase{"Dnp3LinkHeadersOfOneLength",
                    "DNP3 link headers: AVEVA PI Interface for DNP3, 'RTU not responding to reset link request'; a "
                    "reset of remote link, groups.google.com/g/automatak-dnp3/c/Alp-KWvTmmo",
                    {"05 64 05 C0 64 00 0A 00 7A 97", "05 64 05 00 03 00 64 00 3E 0E", "05 64 05 C0 04 00 64 00 9A 89"},
                    "CRC-16/DNP", CrcByteOrder::LowByteFirst, plainLayout}),
    RowName{});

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
