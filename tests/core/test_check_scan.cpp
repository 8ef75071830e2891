#include "check_scan.h"
#include "frame_scan.h"

#include "bit_strings.h"
#include "hex_bytes.h"
#include "layout_print.h"

#include <gtest/gtest.h>

#include "random_packet.h"
#include "row_name.h"

#include <algorithm>
#include <string>
#include <vector>

// Beside CheckModel in the global namespace, where GoogleTest's printer looks for it.
void PrintTo(const CheckModel& model, std::ostream* out)
{
    *out << "kind " << static_cast<int>(model.Kind) << ", finish " << static_cast<int>(model.Finish) << ", init "
         << model.Init << ", modulus " << model.Modulus << ", generator " << model.Generator << ", xorout "
         << model.XorOut;
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every listed check must give every frame it is said to fit its check, through its layout, by the
// check's definition; `bits` for frames given as bits.
void ExpectEveryCheckFitsItsFrames(const CaptureResult& result, const std::vector<Bytes>& frames,
                                   const std::vector<std::size_t>& bits = {})
{
    for (const CaptureModel& model : result.Models) {
        if (!model.Check)
            continue;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            const bool misfit = std::find(model.Misfits.begin(), model.Misfits.end(), f + 1) != model.Misfits.end();
            EXPECT_EQ(CheckFitsFrame(*model.Check, model.Found.ByteOrder, model.Layout, frames[f],
                                     bits.empty() ? 0 : bits[f]),
                      !misfit)
                << "frame " << f + 1 << ", kind " << static_cast<int>(model.Check->Kind);
        }
    }
}

CaptureQuery ScanOf(const std::vector<Bytes>& frames)
{
    CaptureQuery query;
    query.Frames = frames;
    query.Scan = true;
    query.Kinds = everyCheckKind;
    return query;
}

struct KindCase {
    std::string name;
    CheckModel check;
    CrcByteOrder order;
    Bytes head;
    Bytes trailer;
    std::size_t frames;  // of 6, 9, 13, 20, 31, ... bytes of data
    FrameLayout expected;
    // A field among the covered bytes: its bytes taken so while the check is made, and its offset
    // from the frame's start.
    FieldFill fill = FieldFill::Outside;
    std::size_t fieldAt = 0;
    std::string preamble = {};  // bits before the frame's first byte: frames given as bits
};

void PrintTo(const KindCase& row, std::ostream* out)
{
    *out << row.name;
}

// The check of the row's data with its field, taken as the row says, at `at` in it.
std::uint16_t CheckWithFieldInside(const KindCase& row, Bytes data, std::size_t at)
{
    const auto field = data.begin() + static_cast<std::ptrdiff_t>(at);
    if (row.fill == FieldFill::Skipped)
        data.erase(field, field + 2);
    else
        std::fill_n(field, 2, row.fill == FieldFill::Zeros ? 0x00 : 0xFF);
    return CheckOf(row.check, data);
}

// Frames of random data under the row's check: head, data, check, trailer; or head, data with the
// check among it, trailer.
std::vector<Bytes> MakeFrames(const KindCase& row)
{
    std::vector<Bytes> frames;
    std::size_t length = 6;
    for (std::size_t f = 0; f < row.frames; ++f, length += 3 + f) {
        Bytes data = RandomPacket(length, 40 + f);
        if (row.fill == FieldFill::Outside) {
            const auto check = CrcBytes(CheckOf(row.check, data), row.order);
            data.insert(data.end(), check.begin(), check.end());
        } else {
            const std::size_t at = row.fieldAt - row.head.size();
            const auto check = CrcBytes(CheckWithFieldInside(row, data, at), row.order);
            std::copy(check.begin(), check.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
        }
        Bytes frame = row.head;
        frame.insert(frame.end(), data.begin(), data.end());
        frame.insert(frame.end(), row.trailer.begin(), row.trailer.end());
        frames.push_back(frame);
    }
    return frames;
}

// The row's frames, behind its preamble when it has one.
CaptureQuery QueryOf(const KindCase& row)
{
    std::vector<Bytes> frames = MakeFrames(row);
    std::vector<std::size_t> counts;
    for (Bytes& frame : frames) {
        if (row.preamble.empty())
            break;
        const std::string bits = row.preamble + ToBits(frame);
        counts.push_back(bits.size());
        frame = FromBits(bits).first;
    }
    CaptureQuery query = ScanOf(frames);
    query.FrameBits = counts;
    return query;
}

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, FindTheCheckInItsLayoutFirst)
{
    const KindCase& row = GetParam();
    const CaptureQuery query = QueryOf(row);
    std::vector<Bytes> frames;
    for (const std::span<const std::uint8_t> frame : query.Frames)
        frames.emplace_back(frame.begin(), frame.end());
    const CaptureResult result = FindCaptureModels(query);
    ASSERT_FALSE(result.Models.empty());
    const CaptureModel& best = result.Models.front();
    ASSERT_TRUE(best.Check.has_value()) << "a CRC first: poly " << best.Found.Model.Poly;
    EXPECT_EQ(*best.Check, row.check);
    EXPECT_EQ(best.Found.ByteOrder, row.order);
    EXPECT_EQ(best.Layout, row.expected);
    EXPECT_LT(best.Chance, chanceThreshold);
    ExpectEveryCheckFitsItsFrames(result, frames, query.FrameBits);
    // Bytes before the covered ones fold into a sum's start: that is the same check, not another.
    if (row.check.Init == 0 && row.check.Kind != CheckKind::LfsrDigest16) {
        for (const CaptureModel& model : result.Models) {
            EXPECT_FALSE(model.Check && model.Check->Kind == row.check.Kind && model.Check->Init != 0)
                << "start " << model.Check->Init;
        }
    }
}

CheckModel Sum(CheckKind kind, SumFinish finish, std::uint16_t init = 0)
{
    return {.Kind = kind, .Finish = finish, .Init = init};
}

const Bytes sync{0xAA, 0x55};
const Bytes crLf{0x0D, 0x0A};
constexpr auto low = CrcByteOrder::LowByteFirst;
constexpr auto high = CrcByteOrder::HighByteFirst;

FrameLayout After(std::size_t skip, std::size_t trailer)
{
    return {LayoutKind::CrcAfterCover, CrcField::TwoBytes, skip, trailer, 0};
}

// Covered bytes from `skip` to `trailer` bytes before the end, the field among them at `at` from
// the frame's start.
FrameLayout Inside(std::size_t skip, std::size_t trailer, FieldFill fill, std::ptrdiff_t at)
{
    return {.Kind = LayoutKind::CrcInCover, .Skip = skip, .Trailer = trailer, .Fill = fill, .FieldAt = at};
}

INSTANTIATE_TEST_SUITE_P(
    FromDefinitions, Kinds,
    ::testing::Values(
        KindCase{"PlainSumOnOneFrame", Sum(CheckKind::Sum, SumFinish::Plain), low, {}, {}, 1, plainLayout},
        KindCase{"NegatedSumAfterSync", Sum(CheckKind::Sum, SumFinish::Negated), high, sync, {}, 2, After(2, 0)},
        KindCase{"NegatedSumFromAStart", Sum(CheckKind::Sum, SumFinish::Negated, 0x1234), high, {}, {}, 3,
                 plainLayout},
        KindCase{"InvertedBigEndianWordsBeforeCrLf", Sum(CheckKind::WordSumBe, SumFinish::Inverted), high, {}, crLf, 2,
                 After(0, 2)},
        KindCase{"LittleEndianWordsFromAStartBeforeAFlag", Sum(CheckKind::WordSumLe, SumFinish::Plain, 0xBEEF), low,
                 {}, {0x7E}, 4, After(0, 1)},
        KindCase{"InternetChecksumAfterTheData", Sum(CheckKind::OnesComplement, SumFinish::Plain), high, {}, {}, 2,
                 plainLayout},
        KindCase{"InternetChecksumFromAStart", Sum(CheckKind::OnesComplement, SumFinish::Plain, 0x0417), high, {}, {},
                 3, plainLayout},
        KindCase{"FletcherModulo255", {.Kind = CheckKind::Fletcher16, .Modulus = 255}, high, sync, {}, 2, After(2, 0)},
        KindCase{"FletcherModulo256AsUbx", {.Kind = CheckKind::Fletcher16, .Modulus = 256}, low, {0xB5, 0x62}, {}, 2,
                 After(2, 0)},
        KindCase{"XorOfWordsFromAStart", {.Kind = CheckKind::Xor16, .Init = 0xA5A5}, low, {}, crLf, 3, After(0, 2)},
        KindCase{"LfsrDigestOfRadioFrames",
                 {.Kind = CheckKind::LfsrDigest16, .Init = 0x3E4C, .Generator = 0x8810, .XorOut = 0x5A5A}, high, {}, {},
                 5, plainLayout},
        KindCase{"SumWithItsFieldInsideAs0000", Sum(CheckKind::Sum, SumFinish::Plain), low, {}, {}, 3,
                 Inside(0, 0, FieldFill::Zeros, 4), FieldFill::Zeros, 4},
        // Read high byte first one byte nearer the start, the field would fit as well: a sum of
        // bytes negated or inverted cannot tell C_lo C_hi at b from x C_lo at b - 1, x the byte there.
        KindCase{"InvertedSumWithItsFieldInsideAsFFFF", Sum(CheckKind::Sum, SumFinish::Inverted), low, {}, crLf, 3,
                 Inside(0, 2, FieldFill::Ones, 3), FieldFill::Ones, 3},
        KindCase{"FletcherWithItsFieldLeftOutAfterSync", {.Kind = CheckKind::Fletcher16, .Modulus = 255}, high, sync,
                 {}, 3, Inside(2, 0, FieldFill::Skipped, 5), FieldFill::Skipped, 5},
        KindCase{"NegatedSumBehindA3BitPreamble", Sum(CheckKind::Sum, SumFinish::Negated), high, {}, {}, 3,
                 FromBit(3), FieldFill::Outside, 0, "101"},
        KindCase{"FletcherModulo256InBitsWithItsFieldInside", {.Kind = CheckKind::Fletcher16, .Modulus = 256}, low,
                 {}, {}, 3, FromBit(5, Inside(0, 0, FieldFill::Zeros, 2)), FieldFill::Zeros, 2, "10110"}),
    RowName{});

// Frames published with their checks, as they were captured.
TEST(PublishedChecks, UbxFramesAreFletcherModulo256AfterTheirSync)
{
    // UBX-CFG-RATE for 100, 200 and 1000 ms and the polls of CFG-RATE and MON-VER, as u-blox
    // receivers take them (u-blox receiver description: sync B5 62, class, id, length, payload,
    // CK_A and CK_B over class to payload).
    const std::vector<Bytes> frames{Hex("B5 62 06 08 06 00 64 00 01 00 01 00 7A 12"),
                                    Hex("B5 62 06 08 06 00 C8 00 01 00 01 00 DE 6A"),
                                    Hex("B5 62 06 08 06 00 E8 03 01 00 01 00 01 39"), Hex("B5 62 06 08 00 00 0E 30"),
                                    Hex("B5 62 0A 04 00 00 0E 34")};
    const CaptureResult result = FindCaptureModels(ScanOf(frames));
    ASSERT_FALSE(result.Models.empty());
    const CaptureModel& best = result.Models.front();
    ASSERT_TRUE(best.Check.has_value());
    EXPECT_EQ(*best.Check, (CheckModel{.Kind = CheckKind::Fletcher16, .Modulus = 256}));
    EXPECT_EQ(best.Found.ByteOrder, low);
    EXPECT_EQ(best.Layout, After(2, 0));
    ExpectEveryCheckFitsItsFrames(result, frames);
}

TEST(PublishedChecks, Rfc1071ExampleWithItsChecksumStandsAlone)
{
    // RFC 1071, section 3: the words 0001 f203 f4f5 f6f7, checksum 220d, sent after them.
    const std::vector<Bytes> frames{Hex("00 01 f2 03 f4 f5 f6 f7 22 0d")};
    const CaptureResult result = FindCaptureModels(ScanOf(frames));
    ASSERT_FALSE(result.Models.empty());
    ASSERT_TRUE(result.Models.front().Check.has_value());
    EXPECT_EQ(result.Models.front().Check->Kind, CheckKind::OnesComplement);
    EXPECT_EQ(result.Models.front().Found.ByteOrder, high);
    EXPECT_EQ(result.Models.front().Layout, plainLayout);
}

TEST(PublishedChecks, InternetChecksumInsideIpv4Headers)
{
    // IPv4 headers with their header checksums at bytes 10 and 11, summed as 00 00 (RFC 791, RFC
    // 1071), as Wikipedia's "IPv4 header checksum" article works them (b861, and 442e in an earlier
    // revision).
    const std::vector<Bytes> frames{Hex("45 00 00 73 00 00 40 00 40 11 b8 61 c0 a8 00 01 c0 a8 00 c7"),
                                    Hex("45 00 00 30 44 22 40 00 80 06 44 2e 8c 7c 19 ac ae 24 1e 2b")};
    const CaptureResult result = FindCaptureModels(ScanOf(frames));
    ASSERT_EQ(result.Models.size(), 1u);
    const CaptureModel& best = result.Models.front();
    ASSERT_TRUE(best.Check.has_value());
    EXPECT_EQ(*best.Check, CheckModel{.Kind = CheckKind::OnesComplement});
    EXPECT_EQ(best.Found.ByteOrder, high);
    EXPECT_LT(best.Chance, chanceThreshold);
    // With its checksum a header's words add up to FFFF, so every word of it fits as the checksum:
    // one finding, that says so, whose bytes are the header's, the checksum's own place among them.
    EXPECT_TRUE(best.AnyWord);
    for (const Bytes& frame : frames) {
        EXPECT_TRUE(CheckFitsFrame(*best.Check, high, Inside(0, 0, FieldFill::Zeros, 10), frame));
        EXPECT_TRUE(CheckFitsFrame(*best.Check, high, best.Layout, frame));
    }
}

// The chance terms: a check from 0 stands on one frame, a start solved on two, the digest's key and
// final XOR on four but not three.
TEST(Chance, EachClassNeedsItsFrames)
{
    struct Row {
        CheckModel check;
        std::size_t standsOn;
    };
    for (const Row& row : {Row{Sum(CheckKind::Sum, SumFinish::Inverted), 1},
                           Row{Sum(CheckKind::WordSumBe, SumFinish::Plain, 0x4321), 2},
                           Row{{.Kind = CheckKind::LfsrDigest16, .Init = 0x1111, .Generator = 0xA001}, 4}}) {
        for (std::size_t frames = row.standsOn - 1; frames <= row.standsOn; ++frames) {
            if (frames == 0)
                continue;
            KindCase made{"", row.check, low, {}, {}, frames, plainLayout};
            CaptureQuery query = ScanOf(MakeFrames(made));
            query.Scan = false;
            const CaptureResult result = FindCaptureModels(query);
            const auto found = std::find_if(result.Models.begin(), result.Models.end(),
                                            [&](const CaptureModel& model) { return model.Check == row.check; });
            if (frames < row.standsOn) {
                EXPECT_TRUE(found == result.Models.end() || found->Chance >= chanceThreshold)
                    << static_cast<int>(row.check.Kind) << " on " << frames << " frames";
                continue;
            }
            ASSERT_NE(found, result.Models.end()) << static_cast<int>(row.check.Kind) << " on " << frames;
            EXPECT_LT(found->Chance, chanceThreshold) << static_cast<int>(row.check.Kind) << " on " << frames;
        }
    }
}

// A corrupted frame among good ones: named with --tolerate.
TEST(Tolerate, NamesTheFrameASumDoesNotFit)
{
    KindCase made{"", Sum(CheckKind::WordSumLe, SumFinish::Negated, 0x00FF), low, {}, {}, 5, plainLayout};
    std::vector<Bytes> frames = MakeFrames(made);
    frames[2][3] ^= 0x10;
    CaptureQuery query = ScanOf(frames);
    query.Tolerate = 1;
    const CaptureResult result = FindCaptureModels(query);
    ASSERT_FALSE(result.Models.empty());
    ASSERT_TRUE(result.Models.front().Check.has_value());
    EXPECT_EQ(*result.Models.front().Check, made.check);
    EXPECT_EQ(result.Models.front().Misfits, std::vector<std::size_t>{3});
    ExpectEveryCheckFitsItsFrames(result, frames);
}

// The kinds asked for only: CRC frames give no sum, sum frames no CRC.
TEST(Kinds, OnlyThoseAskedFor)
{
    const std::vector<Bytes> modbus{Hex("11 03 00 6B 00 03 76 87"), Hex("01 03 00 00 00 01 84 0A"),
                                    Hex("01 03 02 00 56 38 7A")};
    CaptureQuery query = ScanOf(modbus);
    query.Kinds = everyCheckKind & ~KindBit(CheckKind::Crc);
    EXPECT_TRUE(FindCaptureModels(query).Models.empty());
    query.Kinds = everyCheckKind;
    const CaptureResult all = FindCaptureModels(query);
    ASSERT_FALSE(all.Models.empty());
    EXPECT_FALSE(all.Models.front().Check.has_value());

    KindCase made{"", Sum(CheckKind::Sum, SumFinish::Plain), low, {}, {}, 3, plainLayout};
    query = ScanOf(MakeFrames(made));
    query.Kinds = crcKindOnly;
    EXPECT_TRUE(FindCaptureModels(query).Models.empty());
}

}  // namespace
