#include "crc_solver.h"

#include "hex_bytes.h"

#include <gtest/gtest.h>

#include "catalogue_row_name.h"
#include "row_name.h"

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The name as a plain pointer: a std::string made for the call would be a temporary that GCC 14
// (-Wdangling-reference) takes the returned reference to depend on.
const CatalogueModel& Catalogue(const char* name)
{
    for (const CatalogueModel& entry : CrcCatalogue())
        if (std::string_view(entry.Name) == name)
            return entry;
    throw std::invalid_argument(name);
}

// `message` followed by its CRC under `model`, in `order`.
Bytes Frame(const CrcModel& model, Bytes message, CrcByteOrder order)
{
    const std::uint16_t crc = ComputeModelCrc(model, message);
    const auto low = static_cast<std::uint8_t>(crc);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    message.push_back(order == CrcByteOrder::LowByteFirst ? low : high);
    message.push_back(order == CrcByteOrder::LowByteFirst ? high : low);
    return message;
}

bool Fits(const FoundModel& found, std::span<const std::uint8_t> frame)
{
    const Bytes sent(frame.begin(), frame.end());
    return Frame(found.Model, Bytes(sent.begin(), sent.end() - 2), found.ByteOrder) == sent;
}

// Every listed model must give every frame its CRC: whatever the algebra did, this is what the
// user relies on.
void ExpectEveryModelFitsEveryFrame(const ModelSearchResult& result, const FrameList& frames)
{
    for (const FoundModel& found : result.Models)
        for (const std::span<const std::uint8_t> frame : frames)
            EXPECT_TRUE(Fits(found, frame)) << "poly " << std::hex << found.Model.Poly << " init " << found.Model.Init
                                            << " xorout " << found.Model.XorOut << " refin " << found.Model.RefIn
                                            << " refout " << found.Model.RefOut;
}

// Messages of other lengths than the check string's nine bytes.
const std::vector<Bytes> otherMessages{{0x00}, {0xDE, 0xAD, 0xBE, 0xEF, 0x01}, Hex("54 68 65 20 71 75 69 63 6B 20 62 72 6F 77 6E 20 66 6F 78 00 FF 55")};

// Identical CRCs on messages of every length from 0 to 40: a twin that no frame can tell apart.
bool SameOnEveryMessage(const CrcModel& a, const CrcModel& b)
{
    std::mt19937 random(7);
    for (std::size_t length = 0; length <= 40; ++length) {
        Bytes message(length);
        for (auto& byte : message)
            byte = static_cast<std::uint8_t>(random());
        if (ComputeModelCrc(a, message) != ComputeModelCrc(b, message))
            return false;
    }
    return true;
}

class EveryCatalogueSet : public ::testing::TestWithParam<CatalogueModel> {};

// "123456789" with the set's check value, in the order its CRC is sent (low byte first for a
// reflected CRC), and three more messages: no init, no xorout given.
TEST_P(EveryCatalogueSet, IsFoundByNameFromFourFramesWithAtMostTwoStrays)
{
    const CatalogueModel& entry = GetParam();
    const CrcByteOrder order = entry.Model.RefOut ? CrcByteOrder::LowByteFirst : CrcByteOrder::HighByteFirst;
    ModelQuery query;
    Bytes check = Hex("31 32 33 34 35 36 37 38 39");
    check.push_back(static_cast<std::uint8_t>(order == CrcByteOrder::LowByteFirst ? entry.Check : entry.Check >> 8));
    check.push_back(static_cast<std::uint8_t>(order == CrcByteOrder::LowByteFirst ? entry.Check >> 8 : entry.Check));
    query.Frames.push_back(check);
    for (const Bytes& message : otherMessages)
        query.Frames.push_back(Frame(entry.Model, message, order));

    const ModelSearchResult result = FindModels(query);
    ASSERT_FALSE(result.Models.empty());
    ASSERT_NE(result.Models[0].Catalogue, nullptr);
    EXPECT_STREQ(result.Models[0].Catalogue->Name, entry.Name);
    EXPECT_EQ(result.Models[0].Model, entry.Model);
    EXPECT_EQ(result.Models[0].ByteOrder, order);
    EXPECT_FALSE(result.Models[0].Undecided);
    int strays = 0;
    for (std::size_t i = 1; i < result.Models.size(); ++i)
        if (!SameOnEveryMessage(result.Models[i].Model, entry.Model))
            ++strays;
    EXPECT_LE(strays, 2);
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCatalogueSet,
                         ::testing::ValuesIn(CrcCatalogue().begin(), CrcCatalogue().end()), CatalogueRowName{});

// Frames published with their CRCs, each checked against its catalogue set, as a user would
// type them: the whole frame, CRC last, nothing reordered or reflected.
struct RealFrames {
    const char* name;
    const char* source;
    std::vector<const char*> frames;
    std::optional<std::uint16_t> init;
    std::optional<std::uint16_t> xorOut;
    const char* model;
    CrcByteOrder order;
    bool undecided;          // frames all of one length
    std::size_t mostModels;  // the set itself, its twins and strays
};

void PrintTo(const RealFrames& row, std::ostream* out)
{
    *out << row.name;
}

class PublishedFrames : public ::testing::TestWithParam<RealFrames> {};

TEST_P(PublishedFrames, FindTheirCatalogueSetFirst)
{
    const RealFrames& row = GetParam();
    ModelQuery query;
    for (const char* frame : row.frames)
        query.Frames.push_back(Hex(frame));
    query.Init = row.init;
    query.XorOut = row.xorOut;
    const ModelSearchResult result = FindModels(query);
    ASSERT_FALSE(result.Models.empty()) << row.source;
    EXPECT_EQ(result.Models[0].Catalogue, &Catalogue(row.model)) << row.source;
    EXPECT_EQ(result.Models[0].ByteOrder, row.order);
    EXPECT_EQ(result.Models[0].Undecided, row.undecided);
    EXPECT_LE(result.Models.size(), row.mostModels);
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

INSTANTIATE_TEST_SUITE_P(
    Protocols, PublishedFrames,
    ::testing::Values(
        RealFrames{"ModbusRequestsAndResponses",
                   "read holding registers, unit 17, registers 40108-40110, request and response: simplymodbus.ca "
                   "FC03 page (the request PDU as in the Modbus Application Protocol V1.1b3, section 6.3); "
                   "unit 1, register 0, one register, request and response: a wind-speed sensor's README found "
                   "by the code search",
                   {"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD", "01 03 00 00 00 01 84 0A",
                    "01 03 02 00 56 38 7A"},
                   std::nullopt, std::nullopt, "CRC-16/MODBUS", CrcByteOrder::LowByteFirst, false, 3},
        RealFrames{"ModbusRequestWithInitAndXorOut",
                   "unit 1, register 0, one register (see ModbusRequestsAndResponses)",
                   {"01 03 00 00 00 01 84 0A"}, 0xFFFF, 0x0000, "CRC-16/MODBUS", CrcByteOrder::LowByteFirst, false, 3},
        RealFrames{"Dnp3LinkHeaderWithInitAndXorOut",
                   "reset link states request from master 10 to outstation 100: AVEVA PI Interface for DNP3, "
                   "'RTU not responding to reset link request' (docs.aveva.com/bundle/pi-interface-for-dnp3/page/1014094.html)",
                   {"05 64 05 C0 64 00 0A 00 7A 97"}, 0x0000, 0xFFFF, "CRC-16/DNP", CrcByteOrder::LowByteFirst, false, 3},
        RealFrames{"Dnp3LinkHeadersAllOfOneLength",
                   "the AVEVA page above, its request and the outstation's reply; a Wireshark dissection of a reset "
                   "of remote link from 100 to 4, 'CRC: 0x899a [correct]' (groups.google.com/g/automatak-dnp3/c/Alp-KWvTmmo)",
                   {"05 64 05 C0 64 00 0A 00 7A 97", "05 64 05 00 03 00 64 00 3E 0E", "05 64 05 C0 04 00 64 00 9A 89"},
                   std::nullopt, std::nullopt, "CRC-16/DNP", CrcByteOrder::LowByteFirst, true, 3},
        RealFrames{"DlmsHdlcFrames",
                   "HDLC frames of DLMS/COSEM, between the 7E flags: SNRM and UA, the UA's header check sequence and "
                   "its whole frame (Gyozo Kmethy, 'Examples for DLMS/COSEM information exchange', section 1); a "
                   "response frame's header and whole frame (stackoverflow.com question 51147071, 'HDLC frame HCS and FCS')",
                   {"A0 0A 00 02 00 23 21 93 18 71", "A0 23 21 00 02 00 23 73 F6 C5",
                    "A0 23 21 00 02 00 23 73 F6 C5 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 "
                    "00 01 CE 6A",
                    "A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 00 02 11 92"},
                   std::nullopt, std::nullopt, "CRC-16/IBM-SDLC", CrcByteOrder::LowByteFirst, false, 3},
        RealFrames{"Iso14443TypeAWithInitAndXorOut",
                   "CR95HF answers of an ISO 14443-A tag: SAK 20 to SELECT 1 (anticollision example of the CR95HF "
                   "datasheet, quoted at qa-community.st.com 'ISO 14443A - CR95HF - and the CRC bit'), and a "
                   "16-byte READ answer (qa-community.st.com 'CRC Polynomial', 2021-09-28)",
                   {"20 FC 70", "6A 1E 4D B1 7E 00 00 4B 35 92 00 00 00 00 00 00 9B C3"}, 0xC6C6, 0x0000,
                   "CRC-16/ISO-IEC-14443-3-A", CrcByteOrder::LowByteFirst, false, 3},
        RealFrames{"Iso14443TypeBAnnexExamples",
                   "ISO/IEC 14443-3 Annex B, CRC_B encoding, examples 1 and 2, quoted at "
                   "ansaurus.com/question/202466-how-to-calculate-crc_b-in-c",
                   {"00 00 00 CC C6", "0F AA FF FC D1"}, std::nullopt, std::nullopt, "CRC-16/IBM-SDLC",
                   CrcByteOrder::LowByteFirst, true, 8},
        RealFrames{"WirelessMBusBlocks",
                   "the four blocks of frame format A, each with its CRC, of Open Metering System, Vol. 2, Annex N.2.1 "
                   "'wM-Bus Meter with Security profile A' (2E44931578563412330333637A2A...EC8A, as quoted by "
                   "the wmbusmeters tests and several wM-Bus parsers)",
                   {"2E 44 93 15 78 56 34 12 33 03 33 63", "7A 2A 00 20 25 59 23 C9 5A AA 26 D1 B2 E7 49 3B C2 AD",
                    "01 3E C4 A6 F6 D3 52 9B 52 0E DF F0 EA 6D EF C9 55 B2", "9D 6D 69 EB F3 EC 8A"},
                   std::nullopt, std::nullopt, "CRC-16/EN-13757", CrcByteOrder::HighByteFirst, false, 3}),
    RowName{});

TEST(FrameShortage, OneFrameOrTwoLengthsCannotTellPolynomialsApart)
{
    const Bytes dnp = Hex("05 64 05 C0 64 00 0A 00 7A 97");
    const Bytes reply = Hex("05 64 05 00 03 00 64 00 3E 0E");
    const Bytes modbus = Hex("01 03 00 00 00 01 84 0A");
    ModelQuery query;
    query.Frames = {dnp};
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::OneFrame);
    query.Init = 0x0000;
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::OneFrame);
    query.XorOut = 0xFFFF;
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::None);

    query = ModelQuery{};
    query.Frames = {dnp, dnp};  // a repeated frame counts once
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::OneFrame);
    EXPECT_THROW(FindModels(query), InvalidQuery);
    query.Frames = {dnp, reply};  // one length: their difference tests the polynomial
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::None);
    query.Frames = {dnp, modbus};
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::TwoLengthsOnly);
    query.XorOut = 0x0000;
    EXPECT_EQ(FindFrameShortage(query), FrameShortage::None);
}

TEST(FindModels, RejectsAFrameWithoutDataBeforeItsCrc)
{
    ModelQuery query;
    query.Init = query.XorOut = 0;
    query.Frames = {Hex("84 0A")};
    EXPECT_THROW(FindModels(query), InvalidQuery);
    query.Frames = {};
    EXPECT_THROW(FindModels(query), InvalidQuery);
}

// A model the catalogue does not name, all its frames of one length: the polynomial is found,
// init and xorout only in combination, so the one with xorout 0 is listed and marked.
TEST(FindModels, FramesOfOneLengthGiveTheXorOutZeroSolutionMarkedUndecided)
{
    const CrcModel model{0x8bb7, 0x1234, true, true, 0x5678};
    ModelQuery query;
    for (const char* message : {"00 01 02 03", "FF FE FD FC", "10 20 30 40"})
        query.Frames.push_back(Frame(model, Hex(message), CrcByteOrder::HighByteFirst));
    const ModelSearchResult result = FindModels(query);
    ASSERT_EQ(result.Models.size(), 1u);
    const FoundModel& found = result.Models[0];
    EXPECT_TRUE(found.Undecided);
    EXPECT_EQ(found.Catalogue, nullptr);
    EXPECT_EQ(found.Model.Poly, 0x8bb7);
    EXPECT_EQ(found.Model.XorOut, 0x0000);
    EXPECT_EQ(found.ByteOrder, CrcByteOrder::HighByteFirst);
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

// Frames of four lengths from a model with x+1 in its polynomial: its twin, init and xorout both
// moved by the same amount, gives the same CRC on every message and is listed after it.
TEST(FindModels, ListsTheCatalogueSetBeforeItsTwin)
{
    const CatalogueModel& arc = Catalogue("CRC-16/ARC");
    ModelQuery query;
    query.Reflected = Reflection::Yes;
    for (const char* message : {"01", "01 02 03 04", "01 02 03 04 05 06 07 08 09", "A5 5A A5"})
        query.Frames.push_back(Frame(arc.Model, Hex(message), CrcByteOrder::LowByteFirst));
    const ModelSearchResult result = FindModels(query);
    ASSERT_FALSE(result.Models.empty());
    EXPECT_EQ(result.Models[0].Catalogue, &arc);
    const auto twin = std::find_if(result.Models.begin() + 1, result.Models.end(), [](const FoundModel& found) {
        return found.Model.Poly == 0x8005 && found.ByteOrder == CrcByteOrder::LowByteFirst;
    });
    ASSERT_NE(twin, result.Models.end());
    EXPECT_EQ(twin->Catalogue, nullptr);
    EXPECT_NE(twin->Model.Init, arc.Model.Init);
    EXPECT_TRUE(SameOnEveryMessage(twin->Model, arc.Model));
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

// A polynomial without the x^0 term is a look-alike: listed only when asked for.
TEST(FindModels, PolynomialsWithoutTheX0TermOnlyWithAllPolynomials)
{
    const CrcModel lookAlike{0x1022, 0x0000, false, false, 0x0000};
    ModelQuery query;
    for (const char* message : {"31 32 33", "31 32 33 34 35", "31 32 33 34 35 36 37", "01 02 03 04 05 06 07 08 09"})
        query.Frames.push_back(Frame(lookAlike, Hex(message), CrcByteOrder::HighByteFirst));
    const auto lists = [&](const ModelSearchResult& result) {
        return std::any_of(result.Models.begin(), result.Models.end(),
                           [](const FoundModel& found) { return found.Model.Poly == 0x1022; });
    };
    EXPECT_FALSE(lists(FindModels(query)));
    query.AllPolynomials = true;
    const ModelSearchResult result = FindModels(query);
    EXPECT_TRUE(lists(result));
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

// Poly 0 shifts every bit out of the register: from two bytes on, the CRC is xorout alone and
// every init fits, in either byte order. 16 are listed for each, the rest counted.
TEST(FindModels, CapsTheInitsOfOnePolynomialAndCountsTheRest)
{
    ModelQuery query;
    query.Poly = 0x0000;
    query.Reflected = Reflection::Yes;
    query.Frames = {Hex("01 02 12 34"), Hex("01 02 03 12 34"), Hex("01 02 03 04 12 34")};
    const ModelSearchResult result = FindModels(query);
    ASSERT_EQ(result.Models.size(), 2 * equivalentsListed);
    for (std::size_t i = 0; i < result.Models.size(); ++i) {
        const FoundModel& found = result.Models[i];
        const bool lowFirst = i < equivalentsListed;
        EXPECT_EQ(found.ByteOrder, lowFirst ? CrcByteOrder::LowByteFirst : CrcByteOrder::HighByteFirst);
        EXPECT_EQ(found.Model.XorOut, lowFirst ? 0x3412 : 0x1234);
        const bool lastOfItsOrder = i % equivalentsListed == equivalentsListed - 1;
        EXPECT_EQ(found.UnlistedEquivalents, lastOfItsOrder ? 65536u - equivalentsListed : 0u);
    }
    ExpectEveryModelFitsEveryFrame(result, query.Frames);
}

// refin and refout differ: only --reflected=any tries that.
TEST(FindModels, MixedReflectionOnlyWithReflectionAny)
{
    const CrcModel mixed{0x1021, 0xffff, true, false, 0x0000};
    ModelQuery query;
    for (const char* message : {"31", "31 32 33", "31 32 33 34 35 36"})
        query.Frames.push_back(Frame(mixed, Hex(message), CrcByteOrder::HighByteFirst));
    const auto lists = [&](const ModelSearchResult& result) {
        return std::any_of(result.Models.begin(), result.Models.end(),
                           [&](const FoundModel& found) { return found.Model == mixed; });
    };
    EXPECT_FALSE(lists(FindModels(query)));
    query.Reflected = Reflection::Any;
    EXPECT_TRUE(lists(FindModels(query)));
}

TEST(FindModels, TriesOnlyTheGivenPolynomial)
{
    ModelQuery query;
    query.Frames = {Hex("01 03 00 00 00 01 84 0A")};
    query.Init = 0xFFFF;
    query.XorOut = 0x0000;
    query.Poly = 0x8005;
    ModelSearchResult result = FindModels(query);
    ASSERT_EQ(result.Models.size(), 1u);
    EXPECT_STREQ(result.Models[0].Catalogue->Name, "CRC-16/MODBUS");
    query.Poly = 0x1021;
    EXPECT_TRUE(FindModels(query).Models.empty());
}

// Counted per polynomial and bit order of the data: the sweep adds exactly its size, as said before.
TEST(FindModels, ProgressAddsTheSweepSize)
{
    ModelQuery query;
    query.Frames = {Hex("01 03 00 00 00 01 84 0A")};
    query.Init = 0xFFFF;
    query.XorOut = 0x0000;
    EXPECT_EQ(SweepSize(query), 2u * 32768u);
    SweepProgress progress;
    FindModels(query, &progress);
    EXPECT_EQ(progress.Done.load(), 2u * 32768u);
    query.AllPolynomials = true;
    query.Reflected = Reflection::No;
    EXPECT_EQ(SweepSize(query), 65536u);
    FindModels(query, &progress);
    EXPECT_EQ(progress.Done.load(), 2u * 32768u + 65536u);
    query.Poly = 0x8005;
    query.Reflected = Reflection::Any;
    EXPECT_EQ(SweepSize(query), 2u);
}

// All-zero frames fit every polynomial with init 0 and xorout 0: the list stops at modelsListed,
// the same models whatever the number of threads.
TEST(FindModels, KeepsTheFirstModelsWhenEveryPolynomialFits)
{
    ModelQuery query;
    query.Frames = {Hex("00 00 00"), Hex("00 00 00 00"), Hex("00 00 00 00 00 00")};
    query.Reflected = Reflection::Yes;
    const ModelSearchResult one = FindModels(query, nullptr, 1);
    const ModelSearchResult three = FindModels(query, nullptr, 3);
    ASSERT_EQ(one.Models.size(), three.Models.size());
    EXPECT_GT(one.Unlisted, 0u);
    EXPECT_EQ(one.Unlisted, three.Unlisted);
    for (std::size_t i = 0; i < one.Models.size(); ++i) {
        EXPECT_EQ(one.Models[i].Model, three.Models[i].Model);
        EXPECT_EQ(one.Models[i].ByteOrder, three.Models[i].ByteOrder);
    }
    EXPECT_EQ(one.Models.size() - std::count_if(one.Models.begin(), one.Models.end(),
                                                [](const FoundModel& found) { return found.Catalogue != nullptr; }),
              modelsListed);
}

// Frames long enough for the folding path (the whole range folded once and read by every
// thread): the same models from one thread and from three, and the set that made them among them,
// with init and xorout solved, with both given, and with a filter (two frames of one length).
TEST(FindModels, LongFramesGiveTheSameModelsOnAnyNumberOfThreads)
{
    const CrcModel& modbus = Catalogue("CRC-16/MODBUS").Model;
    std::mt19937 random(11);
    const auto message = [&](std::size_t length) {
        Bytes bytes(length);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random());
        return bytes;
    };
    struct Case {
        const char* name;
        std::vector<std::size_t> lengths;
        bool given;
    };
    for (const Case& c : {Case{"solved", {600, 1500, 4000}, false}, Case{"given", {600, 4000}, true},
                          Case{"filtered", {1500, 1500, 4000}, false}}) {
        SCOPED_TRACE(c.name);
        ModelQuery query;
        for (const std::size_t length : c.lengths)
            query.Frames.push_back(Frame(modbus, message(length), CrcByteOrder::LowByteFirst));
        query.Reflected = Reflection::Yes;
        if (c.given) {
            query.Init = modbus.Init;
            query.XorOut = modbus.XorOut;
        }
        const ModelSearchResult one = FindModels(query, nullptr, 1);
        const ModelSearchResult three = FindModels(query, nullptr, 3);
        ASSERT_EQ(one.Models.size(), three.Models.size());
        for (std::size_t i = 0; i < one.Models.size(); ++i)
            EXPECT_EQ(one.Models[i].Model, three.Models[i].Model);
        EXPECT_TRUE(std::any_of(one.Models.begin(), one.Models.end(), [](const FoundModel& found) {
            return found.Catalogue && std::string_view(found.Catalogue->Name) == "CRC-16/MODBUS";
        }));
        ExpectEveryModelFitsEveryFrame(three, query.Frames);
    }
}

}  // namespace
