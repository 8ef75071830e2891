// crc16poly-cli as a user runs it: arguments and standard input in, lines, JSON and an exit
// status out. Standard error is a pipe here, so no progress bar may appear on it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "input_lines.h"
#include "program_run.h"
#include "published_frames.h"
#include "row_name.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct CliCase {
    std::string name;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::vector<std::string> outputLines;  // each must be a whole line of the output
    std::string errors;                    // all of standard error
};

void PrintTo(const CliCase& row, std::ostream* out)
{
    *out << row.name;
}

class Program : public ::testing::TestWithParam<CliCase> {};

TEST_P(Program, PrintsAndExitsAsExpected)
{
    const CliCase& row = GetParam();
    const Outcome run = RunProgram(row.arguments, row.input);
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(run.errors, row.errors);
    if (row.exitCode == 2) {
        EXPECT_EQ(run.output, "");
    }
    for (const std::string& line : row.outputLines)
        EXPECT_NE(("\n" + run.output).find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << run.output;
}

// One frame against the seven catalogue sets of init 0xffff and xorout 0: 14 x 2^-16.
const std::string modbusLine =
    "width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 check=0x4b37 residue=0x0000 "
    "name=\"CRC-16/MODBUS\" chance=2.1e-04";
const std::string modbusWindowLine = "  window: polynomial A001, start word FFFF, CRC as on the line";

INSTANTIATE_TEST_SUITE_P(
    Found, Program,
    ::testing::Values(
        CliCase{"ModbusRequestWithItsInitAndXorOut",
                {"--init=FFFF", "--xorout=0", "01 03 00 00 00 01 84 0A"}, "", 0, {modbusLine, modbusWindowLine}, ""},
        CliCase{"SeparatorsPrefixesAndLowerCase",
                {"--init", "0xffff", "--xorout", "0000", "0x01,0x03:00-00\t00 01 84 0a"}, "", 0,
                {modbusLine, modbusWindowLine}, ""},
        CliCase{"Dnp3LinkHeaderWithItsInitAndXorOut",
                {"--init=0", "--xorout=FFFF", "05 64 05 C0 64 00 0A 00 7A 97"}, "", 0,
                {"width=16 poly=0x3d65 init=0x0000 refin=true refout=true xorout=0xffff check=0xea82 "
                 "residue=0x66c5 name=\"CRC-16/DNP\" chance=1.2e-04",
                 "  CRC on the line low byte first"},
                ""},
        // XMODEM: unreflected, its CRC high byte first, typed as on the line.
        CliCase{"XmodemFramesFoundAsTyped",
                {"31323334353637383931C3", "00 00 00", "DE AD BE EF 01 DE E9", "41 42 43 39 94"}, "", 0,
                {"width=16 poly=0x1021 init=0x0000 refin=false refout=false xorout=0x0000 check=0x31c3 "
                 "residue=0x0000 name=\"CRC-16/XMODEM\" chance=3.4e-18",
                 "  CRC on the line high byte first"},
                ""},
        // DLMS/COSEM HDLC frames (Gyozo Kmethy, "Examples for DLMS/COSEM information exchange";
        // stackoverflow.com question 51147071), a Windows line end and a blank line among them.
        CliCase{"HdlcFramesFromStandardInput",
                {"-"},
                "A0 0A 00 02 00 23 21 93 18 71\r\n\nA0 23 21 00 02 00 23 73 F6 C5\n"
                "A0 23 21 00 02 00 23 73 F6 C5 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 00 "
                "01 CE 6A\n"
                "A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 00 02 11 92\n",
                0,
                {"width=16 poly=0x1021 init=0xffff refin=true refout=true xorout=0xffff check=0x906e "
                 "residue=0xf0b8 name=\"CRC-16/IBM-SDLC\" chance=3.4e-18"},
                ""},
        // A high-byte-first CRC of a model the window finds: typed there with its bytes swapped.
        CliCase{"KermitHighByteFirstIsTypedSwapped",
                {"--poly=1021", "--reflected=yes", "31 32 33 34 35 36 37 38 39 21 89", "01 02 03 5B F7",
                 "00 00 00"},
                "", 0, {"  window: polynomial 8408, start word 0000, with its CRC bytes swapped"}, ""},
        // A named set in a search is the one set tried: 2 byte orders x 2^-16.
        CliCase{"ModelNamedInASearchIsTheOneSetTried", {"--model=modbus", "01 03 00 00 00 01 84 0A"}, "", 0,
                {modbusLine.substr(0, modbusLine.size() - 7) + "3.1e-05", modbusWindowLine}, ""},
        // ISO/IEC 14443-3 Annex B, CRC_B examples 1 and 2: two frames of one length.
        CliCase{"FramesOfOneLengthAreMarkedUndecided",
                {"00 00 00 CC C6", "0F AA FF FC D1"}, "", 0,
                {"width=16 poly=0x1021 init=0xffff refin=true refout=true xorout=0xffff check=0x906e "
                 "residue=0xf0b8 name=\"CRC-16/IBM-SDLC\" chance=1.4e-08",
                 "  init and xorout undecided: add a frame of another length"},
                ""}),
    RowName{});

// What one frame or two of different lengths still tell: the catalogue sets that fit, as CRC
// RevEng does, each with its chance (31 sets in two byte orders: 62 x 2^-16 = 9.5e-04).
INSTANTIATE_TEST_SUITE_P(
    CatalogueFromFewFrames, Program,
    ::testing::Values(
        CliCase{"OneDnp3Frame",
                {"05 64 05 C0 64 00 0A 00 7A 97"}, "", 0,
                {"width=16 poly=0x3d65 init=0x0000 refin=true refout=true xorout=0xffff check=0xea82 "
                 "residue=0x66c5 name=\"CRC-16/DNP\" chance=9.5e-04"},
                ""},
        CliCase{"OneFrameTypedTwice", {"05 64 05 C0 64 00 0A 00 7A 97", "0564 05C0 6400 0A00 7A97"}, "", 0,
                {"width=16 poly=0x3d65 init=0x0000 refin=true refout=true xorout=0xffff check=0xea82 "
                 "residue=0x66c5 name=\"CRC-16/DNP\" chance=9.5e-04"},
                ""},
        // Eight sets have xorout 0xffff: 16 x 2^-16.
        CliCase{"OneFrameWithXorOutGiven", {"--xorout=FFFF", "05 64 05 C0 64 00 0A 00 7A 97"}, "", 0,
                {"width=16 poly=0x3d65 init=0x0000 refin=true refout=true xorout=0xffff check=0xea82 "
                 "residue=0x66c5 name=\"CRC-16/DNP\" chance=2.4e-04"},
                ""},
        // Modbus requests of two lengths (simplymodbus.ca FC03 and FC06 pages): 62 x 2^-32.
        CliCase{"TwoModbusFramesOfTwoLengths", {"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD"}, "",
                0, {modbusLine.substr(0, modbusLine.size() - 7) + "1.4e-08", modbusWindowLine}, ""}),
    RowName{});

// Frames of a model outside the catalogue, poly 4F6B, init 1D0F, refin = refout = true, xorout 0,
// their CRCs computed by a bit-serial reference outside this program, with bit 2 of the second
// byte flipped in frame 5 of the 17 and in frames 3 and 7 of the 8. Their chance by hand: 2^17
// hypotheses (32768 polynomials, two bit orders, two byte orders), 32 bits solved, so
// 17 x 2^17 x 2^(32 - 16 x 16) = 8.3e-62 and 28 x 2^17 x 2^(32 - 16 x 6) = 2.0e-13.
const std::vector<std::string> custom17{
    "D4 9B BB 94 59 8E 38 0D FA 32", "C4 D6 81 A2 CD D2 A0", "1F 47 64 4D 6B 98 8C", "3F 23 9E D1 29 F2 DB CF",
    "48 D5 AC 09 DD BE 1A B5 19 34 F2", "BF 02 CF 7A 3B 6D 7F 33 40", "B8 1D 88 20 8D 62 42 80 49 7F",
    "9D B2 A3 57 AA 30 8B AB 04 74 D7", "B2 09 EF 8B 9D 28", "1B 65 9E 84 26 F8 0A E6 19",
    "46 CE F8 C8 5D 64 80 4D 7A 75", "38 6C 19 9C A1 A1 19 52 D6 E2 60", "9F 80 CE F5 C2 EB", "2B 7B 73 87 66 26",
    "53 97 19 F9 C9 F9 71 D0 58 5E", "E3 27 EB 6F 75 F7 A2 60 E7 D0", "0E D8 1B A8 56 76 9C 2E"};
const std::vector<std::string> custom8{
    "A0 BC 58 6C 9B DE B6 E5 C3 D7", "2F 36 05 62 5B E6 ED E4 02 71", "46 F7 E7 06 96 86 5E 04 EF AC A3 5A",
    "A8 6C 1A 88 32 07 0E 39 F1 9A 0A 32", "68 32 0D E9 71 0F CC 3E B9 4B", "1D 1E 60 86 89 B6 B1 F9 BC",
    "D5 CB 03 AD 29 11 91 A6 62 CC", "3C AB 41 7C FD 91 11 9E"};
const std::string customLine = "width=16 poly=0x4f6b init=0x1d0f refin=true refout=true xorout=0x0000 check=0xfba9 "
                               "residue=0x0000";

std::vector<std::string> Tolerating(const char* option, std::vector<std::string> frames)
{
    frames.insert(frames.begin(), option);
    return frames;
}

// --tolerate: a damaged frame among good ones is named, not fatal.
INSTANTIATE_TEST_SUITE_P(
    Tolerated, Program,
    ::testing::Values(
        CliCase{"OneCorruptedModbusFrame",
                {"--tolerate=1", "--reflected=yes", "--poly=8005", "11 03 00 6B 00 03 76 87",
                 "01 03 00 00 00 01 84 0B", "01 03 02 00 56 38 7A", "11 03 06 AE 41 56 52 43 40 49 AD"},
                "", 0, {"  does not fit frame 2"}, ""},
        CliCase{"ToleratedUnderScan",
                {"--scan", "--tolerate=1", "7E 11 03 00 6B 00 03 76 87 7E", "7E 01 03 00 00 00 01 84 0B 7E",
                 "7E 01 03 02 00 56 38 7A 7E", "7E 11 03 06 AE 41 56 52 43 40 49 AD 7E", "7E 01 06 00 01 00 03 98 0B 7E"},
                "", 0,
                {"  covers bytes 1 to 4 before the end; CRC low byte first, then the trailer 7E",
                 "  does not fit frame 2"},
                ""},
        // More frames than the sets of one left out could once cover.
        CliCase{"SeventeenFramesOutsideTheCatalogue", Tolerating("--tolerate=1", custom17), "", 0,
                {customLine + " chance=8.3e-62", "  does not fit frame 5"}, ""},
        CliCase{"TwoOfEightOutsideTheCatalogue", Tolerating("--tolerate=2", custom8), "", 0,
                {customLine + " chance=2.0e-13", "  does not fit frames 3, 7"}, ""}),
    RowName{});

// The README's HDLC frames with their 7E flags (DLMS/COSEM: Gyozo Kmethy, "Examples for DLMS/COSEM
// information exchange"; stackoverflow.com question 51147071).
const std::vector<std::string> hdlcFrames{
    "7E A0 0A 00 02 00 23 21 93 18 71 7E",
    "7E A0 23 21 00 02 00 23 73 F6 C5 81 80 14 05 02 00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00 00 01 CE 6A 7E",
    "7E A0 16 03 00 02 00 23 52 A2 5E E6 E7 00 C4 01 C1 00 12 00 02 11 92 7E"};

// AVL data packets of a GPS tracker, Codec 8 examples 1 to 3 of the Teltonika wiki ("Codec" page):
// a 4-byte preamble of zeros, a 4-byte data length, the data, then CRC-16/ARC of the data in a
// 4-byte big-endian field.
const std::vector<std::string> codec8Frames{
    "000000000000003608010000016B40D8EA30010000000000000000000000000000000105021503010101425E0F01F10000601A014E0000"
    "000000000000010000C7CF",
    "000000000000002808010000016B40D9AD80010000000000000000000000000000000103021503010101425E100000010000F22A",
    "000000000000004308020000016B40D57B480100000000000000000000000000000001010101000000000000016B40D5C19801000000"
    "0000000000000000000000000101010101000000020000252C"};

// Modbus requests and responses (simplymodbus.ca, FC03 and FC06 pages) with their CRC moved in front,
// after a 7E and before a CR LF.
const std::vector<std::string> modbusCrcFirstFrames{
    "7E 84 0A 01 03 00 00 00 01 0D 0A", "7E 76 87 11 03 00 6B 00 03 0D 0A", "7E 38 7A 01 03 02 00 56 0D 0A",
    "7E 49 AD 11 03 06 AE 41 56 52 43 40 0D 0A"};

// Modbus requests of six bytes, each CRC first, then bytes of other lengths it does not cover.
const std::vector<std::string> modbusCrcBeforeRequestFrames{"84 0A 01 03 00 00 00 01 55", "76 87 11 03 00 6B 00 03 AA BB",
                                                            "98 0B 01 06 00 01 00 03 01 02 03"};

std::vector<std::string> Scan(std::vector<std::string> frames)
{
    frames.insert(frames.begin(), "--scan");
    return frames;
}

// An ASCII line as a user types a capture of it: two hexadecimal digits a character.
std::string HexOf(const std::string& line)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const char character : line) {
        text += digits[static_cast<unsigned char>(character) >> 4];
        text += digits[static_cast<unsigned char>(character) & 0xF];
    }
    return text;
}

// CRC-16/IBM-3740 (CRC-16/CCITT-FALSE) of "123456789" is 29B1, the catalogue's check value; of
// "A", B915 (srecord.sourceforge.net, "CRC-16/CCITT").
const std::string checkLine = HexOf("$123456789*29B1\r\n");

// Where --scan finds the CRC, in words: each kind of layout and each field.
INSTANTIATE_TEST_SUITE_P(
    ScanLayouts, Program,
    ::testing::Values(
        CliCase{"HdlcFlagsAroundTheFrame", Scan(hdlcFrames), "", 0,
                {"  covers bytes 1 to 4 before the end; CRC low byte first, then the trailer 7E",
                 "  covers bytes 1 to 8; CRC low byte first at byte 9; the rest not covered"},
                ""},
        CliCase{"Codec8BigEndianFieldAfterAPreamble", Scan(codec8Frames), "", 0,
                {"  covers bytes 8 to 5 before the end; CRC in a 4-byte field after 00 00, high byte first, last"}, ""},
        CliCase{"ModbusLittleEndianField",
                Scan({"01 03 00 00 00 01 84 0A 00 00", "11 03 00 6B 00 03 76 87 00 00", "01 03 02 00 56 38 7A 00 00"}),
                "", 0, {"  covers bytes 0 to 5 before the end; CRC low byte first in a 4-byte field, then 00 00, last"},
                ""},
        CliCase{"CrcFirstAfterAFlagBeforeCrLf", Scan(modbusCrcFirstFrames), "", 0,
                {"  CRC low byte first at byte 1; covers bytes 3 to 3 before the end, then the trailer 0D 0A"}, ""},
        CliCase{"CrcBeforeARunOfFixedLength", Scan(modbusCrcBeforeRequestFrames), "", 0,
                {"  CRC low byte first at byte 0; covers bytes 2 to 7; the rest not covered"}, ""},
        // Two frames: a catalogue polynomial with its init solved, or a check of another kind with its
        // start solved, fits them in a few of the layouts tried, as chance would.
        CliCase{"AsciiHexAfterAStarBeforeCrLf", Scan({checkLine, HexOf("$A*B915\r\n")}), "", 0,
                {"  covers bytes 1 to 8 before the end; then the separator 2A, CRC as four ASCII hex digits, high byte "
                 "first, then the trailer 0D 0A"},
                "crc16poly-cli: 3 more fit as well as chance would: add frames\n"},
        CliCase{"SeparatorsThatDiffer", Scan({checkLine, HexOf("$A;B915\r\n")}), "", 0,
                {"  covers bytes 1 to 8 before the end; then 1 byte not covered, CRC as four ASCII hex digits, high "
                 "byte first, then the trailer 0D 0A"},
                "crc16poly-cli: 2 more fit as well as chance would: add frames\n"},
        // CRC-16/XMODEM over each record with its own field as 00 00, 2 bytes after it.
        CliCase{"FieldNearTheEndAsZeros",
                Scan({"F5 8D 92 64 25 21 98 BD 82 AA", "81 BE CE 5D 7E 7A FB 24 28 73 8A D9 D5",
                      "1A E1 B3 06 F4 81 46 AC 74 48 32 C8 9A BC EE 13 2B"}),
                "", 0, {"  covers bytes 0 to the end with the CRC's bytes 4–3 before the end as 00 00; CRC high byte first"},
                ""},
        // IPv4 headers, their checksums at bytes 10 and 11 summed as 00 00, as Wikipedia's "IPv4
        // header checksum" article works them: with it the words add up to FFFF, so any word fits.
        CliCase{"InternetChecksumInsideIpv4Headers",
                Scan({"45 00 00 73 00 00 40 00 40 11 B8 61 C0 A8 00 01 C0 A8 00 C7",
                      "45 00 00 30 44 22 40 00 80 06 44 2E 8C 7C 19 AC AE 24 1E 2B"}),
                "", 0,
                {"kind=ones-complement init=0x0000 check=0xf62a chance=2.0e-08",
                 "  any word of these bytes fits as the check: the sum does not tell which it is"},
                "crc16poly-cli: 3 more fit as well as chance would: add frames\n"},
        // The UBX messages of the u-blox receiver description behind a 3-bit preamble, as rtl_433
        // writes bits: Fletcher-16 modulo 256 over class to payload, from bit 3 + 16.
        CliCase{"FletcherInFramesGivenAsBits",
                Scan({"{115}b6ac40c100c00c80002000200f4240", "{115}b6ac40c100c01900002000201bcd40",
                      "{67}b6ac40c1000001c600", "{67}b6ac4140800001c680"}),
                "", 0,
                {"kind=fletcher16 modulus=256 check=0x15dd chance=5.2e-07",
                 "  covers bits 19 to 17 before the end; check low byte first at bit 16 before the end"},
                ""},
        // The Modbus requests and response (above) behind a sync word, their CRC in a header
        // before a length and a type byte that it does not cover.
        CliCase{"HeaderCrcThenALengthAndAType",
                Scan({"55 AA 84 0A 06 01 01 03 00 00 00 01", "55 AA 76 87 06 01 11 03 00 6B 00 03",
                      "55 AA 38 7A 05 02 01 03 02 00 56"}),
                "", 0, {"  CRC low byte first at byte 2; covers bytes 6 to the end"}, ""},
        // Two Modbus requests, CRC first, in records of one length padded with zeros.
        CliCase{"CrcFirstThenPadding",
                Scan({"84 0A 01 03 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
                      "76 87 11 03 00 6B 00 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}),
                "", 0, {"  CRC low byte first at byte 0; covers bytes 2 to 7; then 20 bytes the same in every frame"},
                ""},
        // One frame decides: "$A*B915" and CR LF, its ASCII field in one of the plainest layouts.
        CliCase{"OneAsciiFrame", Scan({HexOf("$A*B915\r\n")}), "", 0,
                {"width=16 poly=0x1021 init=0xffff refin=false refout=false xorout=0x0000 check=0x29b1 "
                 "residue=0x0000 name=\"CRC-16/IBM-3740\" chance=6.6e-03",
                 "  covers bytes 1 to 8 before the end; then the separator 2A, CRC as four ASCII hex digits, high byte "
                 "first, then the trailer 0D 0A"},
                ""},
        // Poly 0x1021 reflected with init 0x3a5c, xorout 0: its check value, B30A, by the catalogue's
        // definition of the parameters.
        CliCase{"CataloguePolynomialWithAnInitOfItsOwn",
                Scan({"57 EB 4D 87 1A 58 07 E7 4D 70 54", "B1 D4 21 9D E0 EF B4 06 B8 50 87 5A F7 B6 F9 51"}), "", 0,
                {"width=16 poly=0x1021 init=0x3a5c refin=true refout=true xorout=0x0000 check=0xb30a residue=0x0000 "
                 "chance=1.7e-03",
                 "  covers bytes 0 to 3 before the end; CRC low byte first, last"},
                "crc16poly-cli: 3 more fit as well as chance would: add frames\n"},
        // An EPC Gen2 tag's reply (community.st.com, "How is the CRC 16 calculated in the ST25RU3993")
        // and "123456789" with CRC-16/GENIBUS's check value, as bits behind a 6-bit preamble, 2 bits
        // of noise after each.
        // Two frames tried at each of eight bits: catalogue polynomials with init solved fit them here
        // and there, as chance would.
        CliCase{"EpcRepliesAsBits", Scan({"{136}ACC0038801085B2D81805402547B5AE47D", "{96}ACC4C8CCD0D4D8DCE0E7593B"}), "",
                0, {"  covers bits 6 to 19 before the end; CRC high byte first at bit 18 before the end"},
                "crc16poly-cli: 24 more fit as well as chance would: add frames\n"},
        // The Modbus requests (above) as 0 and 1 behind a 5-bit preamble, 3 bits of noise after one.
        CliCase{"ModbusRequestsAsBitsWithNoise",
                Scan({"101100000000100000011000000000000000000000000000000011000010000001010",
                      "101100001000100000011000000000110101100000000000000110111011010000111011"}),
                "", 0, {"  covers bits 5 to 52; CRC low byte first at bit 53"}, ""},
        // The XMODEM frames typed as on the line (above), each with a last byte of its own.
        CliCase{"TrailersThatDiffer",
                Scan({"31 32 33 34 35 36 37 38 39 31 C3 01", "00 00 00 02", "DE AD BE EF 01 DE E9 03",
                      "41 42 43 39 94 04"}),
                "", 0, {"  covers bytes 0 to 4 before the end; CRC high byte first, then 1 trailing byte"}, ""}),
    RowName{});

// --calc and --verify: check values of the catalogue ("123456789"), and the Modbus request.
INSTANTIATE_TEST_SUITE_P(
    CalcAndVerify, Program,
    ::testing::Values(
        CliCase{"CalcModbusByAlias", {"--calc", "--model=modbus", "31 32 33 34 35 36 37 38 39", "01 03 00 00 00 01"},
                "", 0,
                {"crc=0x4b37 frame=\"31 32 33 34 35 36 37 38 39 37 4B\"", "crc=0x0a84 frame=\"01 03 00 00 00 01 84 0A\""},
                ""},
        CliCase{"CalcUnreflectedHighByteFirst", {"--calc", "--poly=1021", "--init=FFFF", "--reflected=no", "313233343536373839"},
                "", 0, {"crc=0x29b1 frame=\"31 32 33 34 35 36 37 38 39 29 B1\""}, ""},
        CliCase{"CalcInTheOtherByteOrder", {"--calc", "--model=X-25", "--byte-order=high", "313233343536373839"}, "", 0,
                {"crc=0x906e frame=\"31 32 33 34 35 36 37 38 39 90 6E\""}, ""},
        CliCase{"CalcOneByte", {"--calc", "--model=CRC-16/XMODEM", "41"}, "", 0, {"crc=0x58e5 frame=\"41 58 E5\""}, ""},
        CliCase{"VerifyAllFit", {"--verify", "--model=CRC-16/MODBUS", "01 03 00 00 00 01 84 0A", "11 03 00 6B 00 03 76 87"},
                "", 0, {"frame 1: fits, CRC 0x0a84 low byte first", "frame 2: fits, CRC 0x8776 low byte first"}, ""},
        CliCase{"VerifyOneDoesNotFit", {"--verify", "--model=Crc-16/Modbus", "01 03 00 00 00 01 84 0B", "01 03 02 00 56 38 7A"},
                "", 1,
                {"frame 1: does not fit: the model gives 0x0a84, written 84 0A; the frame ends 84 0B",
                 "frame 2: fits, CRC 0x7a38 low byte first"},
                ""},
        CliCase{"VerifyInAGivenByteOrder", {"--verify", "--model=MODBUS", "--byte-order=high", "01 03 00 00 00 01 84 0A"},
                "", 1, {"frame 1: does not fit: the model gives 0x0a84, written 0A 84; the frame ends 84 0A"}, ""}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    NotFound, Program,
    ::testing::Values(
        CliCase{"SameDataWithTwoCrcs", {"--init=0", "--xorout=0", "01 02 03 04", "05 06 03 05"}, "", 1, {},
                "crc16poly-cli: no CRC-16 model gives every frame its CRC (--reflected=any and --all try more)\n"},
        CliCase{"JsonOfNoModelIsAnEmptyArray",
                {"--json", "--all", "--reflected=any", "--init=0", "--xorout=0", "01 02 03 04", "05 06 03 05"}, "", 1,
                {"[]"}, "crc16poly-cli: no CRC-16 model gives every frame its CRC\n"},
        // Sync bytes before and a CR LF after: what --scan is for.
        CliCase{"SharedBytesSuggestScanFirst",
                {"AA 55 11 03 00 6B 00 03 76 87 0D 0A", "AA 55 01 03 00 00 00 01 84 0A 0D 0A",
                 "AA 55 01 03 02 00 56 38 7A 0D 0A"},
                "", 1, {},
                "crc16poly-cli: every model listed fits no better than chance would (the frames all begin with the "
                "same 2 bytes and end with the same 2 bytes: try --scan first, which leaves such bytes out)\n"},
        CliCase{"TwoFramesOfTwoLengthsNoCatalogueSet",
                {"05 64 05 C0 64 00 0A 00 7A 97", "01 03 00 00 00 01 84 0A"}, "", 1, {},
                "crc16poly-cli: two frames of different lengths fit every polynomial while init and xorout are "
                "unknown and no catalogue set fits them: add a frame of 10 or 8 bytes, or give --init or --xorout\n"},
        CliCase{"ModelNamedInASearchThatDoesNotFit", {"--model=X-25", "01 03 00 00 00 01 84 0A"}, "", 1, {},
                "crc16poly-cli: no CRC-16 model gives every frame its CRC (CRC-16/IBM-SDLC was the one set tried)\n"},
        CliCase{"OneFrameNoCatalogueSet", {"01 02 03 04 05 06 07 08"}, "", 1, {},
                "crc16poly-cli: one frame fits every polynomial while init and xorout are unknown and no catalogue "
                "set fits it: add two frames, one of 8 bytes and one of another length, or give --init and "
                "--xorout\n"},
        // A Modbus request whose CRC was damaged in transit among good ones: only --tolerate names it.
        CliCase{"CorruptedFrameWithoutTolerate",
                {"--reflected=yes", "--poly=8005", "11 03 00 6B 00 03 76 87", "01 03 00 00 00 01 84 0B",
                 "01 03 02 00 56 38 7A", "11 03 06 AE 41 56 52 43 40 49 AD"},
                "", 1, {},
                "crc16poly-cli: no CRC-16 model gives every frame its CRC (--reflected=any and --all try more)\n"}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    FrameErrors, Program,
    ::testing::Values(
        CliCase{"OtherCharacter", {"01 03 0G 00"}, "", 2, {},
                "crc16poly-cli: frame \"01 03 0G 00\": 'G' (character 8) is not a hexadecimal digit\n"},
        CliCase{"OtherCharacterOutsideAscii", {"01 02 Ж3"}, "", 2, {},
                "crc16poly-cli: frame \"01 02 Ж3\": 'Ж' (character 7) is not a hexadecimal digit\n"},
        CliCase{"ControlCharacterShownEscaped", {"01 02\a03"}, "", 2, {},
                "crc16poly-cli: frame \"01 02\\x0703\": '\\x07' (character 6) is not a hexadecimal digit\n"},
        CliCase{"OddNumberOfDigits", {"--init=0", "--xorout=0", "01 3 00 00"}, "", 2, {},
                "crc16poly-cli: frame \"01 3 00 00\": odd number of hexadecimal digits: '3' (character 4) is left "
                "without a second digit\n"},
        CliCase{"OddNumberOfDigitsInARun", {"0103000"}, "", 2, {},
                "crc16poly-cli: frame \"0103000\": odd number of hexadecimal digits: '0' (character 7) is left "
                "without a second digit\n"},
        CliCase{"PrefixWithoutDigits", {"01 0x 02 03"}, "", 2, {},
                "crc16poly-cli: frame \"01 0x 02 03\": 'x' (character 5) has no hexadecimal digits after it\n"},
        CliCase{"FewerThanThreeBytes", {"--init=0", "--xorout=0", "84 0A"}, "", 2, {},
                "crc16poly-cli: frame \"84 0A\": fewer than three bytes; a frame is its data, then its two CRC "
                "bytes\n"},
        CliCase{"BadFrameOnStandardInputNamesItsLine", {"-"}, "01 03 00 00 00 01 84 0A\n\n01 0Y 02\n", 2, {},
                "crc16poly-cli: frame \"01 0Y 02\" (standard input, line 3): 'Y' (character 5) is not a "
                "hexadecimal digit\n"},
        CliCase{"CalcWithoutAModel", {"--calc", "01 02"}, "", 2, {},
                "crc16poly-cli: a model is needed: --model=NAME, or --poly with --reflected=yes or no (and --init, "
                "--xorout)\n"},
        CliCase{"UnknownModelName", {"--verify", "--model=CRC-16/NOPE", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --model=\"CRC-16/NOPE\": not the name of a CRC-16 set of the catalogue, such as "
                "CRC-16/MODBUS or X-25\n"},
        CliCase{"ModelWithItsParameters", {"--calc", "--model=MODBUS", "--init=0", "01 02"}, "", 2, {},
                "crc16poly-cli: --model gives every parameter: leave out --poly, --init, --xorout and --reflected\n"},
        CliCase{"CalcUnderScan", {"--calc", "--scan", "--model=MODBUS", "01 02"}, "", 2, {},
                "crc16poly-cli: --calc takes a model, not --scan, --tolerate, --emit, --all, --json or --explain\n"},
        CliCase{"ModelInASearchWithItsParameters", {"--model=MODBUS", "--poly=8005", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --model gives every parameter: leave out --poly, --init, --xorout and --reflected\n"},
        CliCase{"ByteOrderWithoutCalcOrVerify", {"--byte-order=low", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --byte-order is for --calc and --verify\n"},
        CliCase{"CalcOfNothing", {"--calc", "--model=KERMIT", "0x"}, "", 2, {},
                "crc16poly-cli: frame \"0x\": 'x' (character 2) has no hexadecimal digits after it\n"},
        CliCase{"BadTolerateCount", {"--tolerate=one", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --tolerate=\"one\": 'o' (character 1) is not a decimal digit\n"},
        // Frames given as bits.
        CliCase{"BitsWithoutScan", {"{24}ABCDEF"}, "", 2, {}, "crc16poly-cli: frames given as bits are for --scan\n"},
        CliCase{"BitStringWithoutScan", {"010000010101100011100101"}, "", 2, {},
                "crc16poly-cli: frames given as bits are for --scan\n"},
        CliCase{"FewerDigitsThanBits", {"--scan", "{93}a5c3"}, "", 2, {},
                "crc16poly-cli: frame \"{93}a5c3\": {93} needs 24 hexadecimal digits, not 4\n"},
        CliCase{"MoreDigitsThanBitsAndTheirLastByte", {"--scan", "{25}a5c3f0800"}, "", 2, {},
                "crc16poly-cli: frame \"{25}a5c3f0800\": {25} needs 7 or 8 hexadecimal digits, not 9\n"},
        CliCase{"BitCountNotDecimal", {"--scan", "{9x}a5"}, "", 2, {},
                "crc16poly-cli: frame \"{9x}a5\": 'x' (character 3) is not a decimal digit\n"},
        CliCase{"BitCountNotClosed", {"--scan", "{93a5c3"}, "", 2, {},
                "crc16poly-cli: frame \"{93a5c3\": '{' has no '}' after it: a count of bits is written {93}\n"},
        CliCase{"FewerThan24Bits", {"--scan", "{20}abcde"}, "", 2, {},
                "crc16poly-cli: frame \"{20}abcde\": fewer than 24 bits; a frame is its data, then its 16 CRC bits\n"}),
    RowName{});

INSTANTIATE_TEST_SUITE_P(
    OptionErrors, Program,
    ::testing::Values(
        CliCase{"UnknownOption", {"--inti=FFFF", "01 02 03"}, "", 2, {},
                "crc16poly-cli: unknown option \"--inti=FFFF\"; crc16poly-cli --help lists the options\n"},
        // Only -h has a short form: one dash and a long name is not that option.
        CliCase{"LongNameAfterOneDash", {"-xinit=FFFF", "01 02 03"}, "", 2, {},
                "crc16poly-cli: unknown option \"-xinit=FFFF\"; crc16poly-cli --help lists the options\n"},
        CliCase{"BadDigitInAValue", {"--init=FF-F", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --init=\"FF-F\": '-' (character 3) is not a hexadecimal digit\n"},
        CliCase{"ValueTooLong", {"--xorout=0x12345", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --xorout=\"0x12345\": more than four hexadecimal digits; a CRC-16 value is at most "
                "FFFF\n"},
        CliCase{"EmptyValue", {"--poly=", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --poly=\"\": a hexadecimal value of one to four digits is needed\n"},
        CliCase{"MissingValue", {"01 02 03", "--init"}, "", 2, {},
                "crc16poly-cli: --init needs a value: --init=...\n"},
        CliCase{"RepeatedOption", {"--init=0", "--init=1", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --init is given twice\n"},
        CliCase{"BadReflection", {"--reflected=maybe", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --reflected=\"maybe\": the value is one of yes, no, both, any\n"},
        CliCase{"ValueOnAFlag", {"--json=yes", "01 02 03"}, "", 2, {}, "crc16poly-cli: --json takes no value\n"},
        CliCase{"CalcAndVerifyAreOneChoice", {"--calc", "--verify", "--model=MODBUS", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --verify is given twice\n"},
        CliCase{"VerifyNamesAllItRefuses", {"--verify", "--model=MODBUS", "--tolerate=1", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --verify takes a model, not --scan, --tolerate, --emit, --all, --json or --explain\n"},
        CliCase{"NoFrame", {"--init=0"}, "", 2, {},
                "crc16poly-cli: no frame given; crc16poly-cli --help shows how to give them\n"},
        CliCase{"NoFrameOnStandardInput", {"-"}, "\n  \n", 2, {},
                "crc16poly-cli: no frame given; crc16poly-cli --help shows how to give them\n"}),
    RowName{});

// The other kinds, each alone in the plainest layout, where a chance is a short sum: the kind's
// hypotheses in two byte orders over the frames' 16 bits each. Sums, words and Fletcher's sums of
// "123456789" and "ABC" worked by hand (0x31 + ... + 0x39 = 0x01dd); Fletcher-16 of "abcde" and
// "abcdef" from Wikipedia's test vectors; the digest's frames and check value from a Python
// rendering of its definition (generator 8810, key 3e4c).
const std::vector<std::string> digestFrames{"79 42 BD F2 21 77 D1", "06 F0 84 77 62 F0 9C 17",
                                            "F3 CB 4D 76 4D C7 07 87 96", "20 51 15 9A 0F 89 F2 C6 1B 36",
                                            "DA CA E3 44 BB 31 12 45 FD 4D 65"};

std::vector<std::string> WithOptions(std::vector<std::string> options, const std::vector<std::string>& frames)
{
    options.insert(options.end(), frames.begin(), frames.end());
    return options;
}

INSTANTIATE_TEST_SUITE_P(
    OtherKinds, Program,
    ::testing::Values(
        // Three finishes: 6 x 2^-32.
        CliCase{"ByteSum", {"--kind=sum", "31 32 33 34 35 36 37 38 39 01 DD", "41 42 43 00 C6"}, "", 0,
                {"kind=sum finish=plain init=0x0000 check=0x01dd chance=1.4e-09", "  check on the line high byte first"},
                ""},
        // 3231 + 3433 + 3635 + 3837 + 0039 = d509; 4241 + 0043 = 4284.
        CliCase{"LittleEndianWordSum", {"--kind=wordsum-le", "31 32 33 34 35 36 37 38 39 09 D5", "41 42 43 84 42"}, "",
                0,
                {"kind=wordsum-le finish=plain init=0x0000 check=0xd509 chance=1.4e-09",
                 "  check on the line low byte first"},
                ""},
        // One hypothesis: 2 x 2^-16 on RFC 1071's example, its checksum after it.
        CliCase{"InternetChecksumOfRfc1071", {"--kind=ones-complement", "00 01 f2 03 f4 f5 f6 f7 22 0d"}, "", 0,
                {"kind=ones-complement init=0x0000 check=0xf62a chance=3.1e-05", "  check on the line high byte first"},
                ""},
        // Two moduli: 4 x 2^-32.
        CliCase{"FletcherOfWikipedia", {"--kind=fletcher16", "61 62 63 64 65 F0 C8", "61 62 63 64 65 66 57 20"}, "", 0,
                {"kind=fletcher16 modulus=255 check=0x1ede chance=9.3e-10", "  check on the line low byte first"}, ""},
        // 3132 ^ 3334 ^ 3536 ^ 3738 ^ 3900 = 3908; 4142 ^ 4300 = 0242. 2 x 2^-32.
        CliCase{"XorOfWords", {"--kind=xor16", "31 32 33 34 35 36 37 38 39 39 08", "41 42 43 02 42"}, "", 0,
                {"kind=xor16 init=0x0000 check=0x3908 chance=4.7e-10", "  check on the line high byte first"}, ""},
        // Every generator, key and final XOR solved: 2^16 x 2^(32 - 80).
        CliCase{"LfsrDigest", WithOptions({"--kind=lfsr-digest16"}, digestFrames), "", 0,
                {"kind=lfsr-digest16 generator=0x8810 key=0x3e4c xorout=0x0000 check=0x1dbe chance=2.3e-10",
                 "  check on the line high byte first"},
                ""},
        CliCase{"CalcInternetChecksumOfAnIpv4Header",
                {"--calc", "--kind=ones-complement", "45 00 00 73 00 00 40 00 40 11 00 00 c0 a8 00 01 c0 a8 00 c7"}, "",
                0, {"check=0xb861 frame=\"45 00 00 73 00 00 40 00 40 11 00 00 C0 A8 00 01 C0 A8 00 C7 B8 61\""}, ""},
        CliCase{"CalcUbxChecksum", {"--calc", "--kind=fletcher16", "--modulus=256", "06 08 00 00"}, "", 0,
                {"check=0x300e frame=\"06 08 00 00 0E 30\""}, ""},
        CliCase{"CalcDigest", {"--calc", "--kind=lfsr-digest16", "--poly=8810", "--init=1", "01", "80"}, "", 0,
                {"check=0x4628 frame=\"01 46 28\"", "check=0x0001 frame=\"80 00 01\""}, ""},
        CliCase{"VerifyNegatedSum", {"--verify", "--kind=sum", "--finish=negated", "31 32 33 34 35 36 37 38 39 FE 23",
                                     "31 32 33 34 35 36 37 38 39 FE 22"},
                "", 1,
                {"frame 1: fits, check 0xfe23 high byte first",
                 "frame 2: does not fit: the model gives 0xfe23, written FE 23; the frame ends FE 22"},
                ""},
        CliCase{"CalcAppliesOneKind", {"--calc", "--kind=all", "01"}, "", 2, {},
                "crc16poly-cli: --calc applies one kind of check: --kind=all is for searches\n"},
        CliCase{"KindTakesItsOwnParameters", {"--calc", "--kind=sum", "--poly=8005", "01"}, "", 2, {},
                "crc16poly-cli: --poly is not for --kind=sum, which takes --init and --finish\n"},
        CliCase{"CrcTakesNoFinish", {"--verify", "--model=MODBUS", "--finish=negated", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --finish is not for --kind=crc, which takes --model, or --poly, --reflected, --init "
                "and --xorout\n"},
        CliCase{"DigestNeedsItsGenerator", {"--calc", "--kind=lfsr-digest16", "--init=1", "01"}, "", 2, {},
                "crc16poly-cli: --kind=lfsr-digest16 needs --poly, its generator, and --init, its key (--xorout is 0 "
                "unless given)\n"},
        CliCase{"FinishIsForCalcAndVerify", {"--finish=negated", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --finish is for --calc and --verify\n"},
        CliCase{"NoSumFits", {"--kind=sum", "31 32 33 34 35 36 37 38 39 01 DE", "41 42 43 00 C6"}, "", 1, {},
                "crc16poly-cli: no check of the kinds tried gives every frame its check\n"},
        CliCase{"EmitIsForACrc", {"--emit=c", "--kind=sum", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --emit prints a CRC's code: leave out --kind or give --kind=crc\n"},
        CliCase{"ModelInASearchIsACrc", {"--scan", "--model=MODBUS", "--kind=all", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --model names a CRC-16 set: leave out --kind=all\n"},
        CliCase{"BadKind", {"--kind=crc32", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --kind=\"crc32\": the value is one of crc, sum, wordsum-be, wordsum-le, "
                "ones-complement, fletcher16, xor16, lfsr-digest16, all\n"}),
    RowName{});

// Under --scan every kind is tried in every layout: the frames' own kind comes first.
struct FirstModelCase {
    std::string name;
    std::vector<std::string> frames;
    std::string firstLine;  // how the first model's line begins
    std::string layoutLine;
};

void PrintTo(const FirstModelCase& row, std::ostream* out)
{
    *out << row.name;
}

class FirstModel : public ::testing::TestWithParam<FirstModelCase> {};

TEST_P(FirstModel, IsTheFramesOwnKind)
{
    const FirstModelCase& row = GetParam();
    const Outcome run = RunProgram(Scan(row.frames));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.rfind(row.firstLine, 0), 0u) << run.output;
    EXPECT_EQ(run.output.substr(run.output.find('\n') + 1, row.layoutLine.size() + 1), row.layoutLine + "\n")
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Scan, FirstModel,
    ::testing::Values(
        // UBX-CFG-RATE for 100 and 200 ms and its poll (u-blox receiver description): near-identical
        // frames, which other sums fit as well; the simplest class first.
        FirstModelCase{"UbxFramesAfterTheirSync",
                       {"B5 62 06 08 06 00 64 00 01 00 01 00 7A 12", "B5 62 06 08 06 00 C8 00 01 00 01 00 DE 6A",
                        "B5 62 06 08 00 00 0E 30"},
                       "kind=fletcher16 modulus=256 check=0x15dd chance=",
                       "  covers bytes 2 to 3 before the end; check low byte first, last"},
        FirstModelCase{"LfsrDigestOfRadioFrames", digestFrames,
                       "kind=lfsr-digest16 generator=0x8810 key=0x3e4c xorout=0x0000 check=0x1dbe chance=",
                       "  covers bytes 0 to 3 before the end; check high byte first, last"},
        FirstModelCase{"ByteSumBeforeCrLf",
                       {"31 32 33 34 35 36 37 38 39 01 DD 0D 0A", "41 42 43 00 C6 0D 0A", "30 31 32 00 93 0D 0A"},
                       "kind=sum finish=plain init=0x0000 check=0x01dd chance=",
                       "  covers bytes 0 to 5 before the end; check high byte first, then the trailer 0D 0A"}),
    RowName{});

// When nothing stands, the frames' own traits: a CRC-32 is a linear check wider than 16 bits;
// frames of random bytes are too few to tell. The CRC-32s by Python's zlib.crc32 over the bytes
// after AA 55; with one byte varying, one of its 32 bits (bit 19) never does.
const std::vector<std::string> crc32Frames{
    "AA 55 01 0E 10 20 30 40 7B AA 60 04", "AA 55 01 20 10 20 30 40 1E 3B 91 7A", "AA 55 01 30 10 20 30 40 9C AC 71 1A",
    "AA 55 01 3C 10 20 30 40 9D 41 81 DF", "AA 55 01 44 10 20 30 40 93 EA 23 16", "AA 55 01 6B 10 20 30 40 46 52 B2 55",
    "AA 55 01 82 10 20 30 40 E8 F7 76 70", "AA 55 01 C2 10 20 30 40 A1 AF 85 28", "AA 55 01 C7 10 20 30 40 D1 20 65 E0",
    "AA 55 01 DD 10 20 30 40 F2 AF 35 CA", "AA 55 01 E6 10 20 30 40 65 26 C4 1C", "AA 55 01 F1 10 20 30 40 F7 6D 04 CE",
    "AA 55 01 F9 10 20 30 40 36 26 74 FE", "AA 55 01 FD 10 20 30 40 F6 80 F4 0B"};

const std::string noCheck =
    "crc16poly-cli: no check of the kinds tried in any layout tried fits the frames better than chance; what the "
    "frames show:\n";

INSTANTIATE_TEST_SUITE_P(
    NoneExplained, Program,
    ::testing::Values(
        CliCase{"Crc32IsAWiderLinearCheck", Scan(crc32Frames), "", 1, {},
                noCheck + "  14 distinct frames of 12 bytes, all beginning with AA 55 01\n"
                          "  in them, bytes 0 to 2 and 4 to 7 are the same in each, the others vary\n"
                          "  the last two bytes behave as a linear check of bytes 3 to 9, like a CRC, but no CRC-16 "
                          "fits: it may be wider, or cover bytes in another order (their varying bits obey 31 linear "
                          "relations, where a 16-bit check makes 16)\n"
                          "  the last two bytes are not an additive function of the other bytes, as a sum's would be\n"},
        CliCase{"RandomFramesOfOneLength",
                Scan({"E7 EE E7 61 5E F3 5F 30 E4 9B 48 2E 15 CA E7 50 07 20 1E 12 61 7B 0F ED",
                      "A7 E1 64 77 96 FF 02 2B EA 8E D0 2A 82 A1 75 93 0F 23 37 CD 37 94 C5 22",
                      "08 00 6D 6B 1A F0 C0 CB D6 25 65 8A AC 2C 9F AA 07 D1 3C 44 7E 33 05 1E"}),
                "", 1, {},
                "crc16poly-cli: 5 more fit as well as chance would: add frames\n" + noCheck +
                    "  3 distinct frames of 24 bytes\n"
                          "  in them, every byte varies\n"
                          "  too few frames to test the last two bytes as a linear or an additive check: the 3 frames "
                          "of 24 bytes vary in 135 bits and do not combine; more frames than that, or frames that "
                          "differ in a few bytes only, would tell\n"},
        CliCase{"ExplainWithoutASearch", {"--explain", "01 03 00 00 00 01 84 0A", "01 03 00 00 00 02 C4 0B"}, "", 0,
                {"2 distinct frames of 8 bytes, all beginning with 01 03 00 00 00",
                 "in them, bytes 0 to 4 are the same in each, the others vary"},
                ""}),
    RowName{});

// --explain --json: the analysis as one object.
TEST(Json, ExplainsTheFramesAsAnObject)
{
    std::vector<std::string> arguments{"--explain", "--json"};
    arguments.insert(arguments.end(), crc32Frames.begin(), crc32Frames.end());
    const Outcome run = RunProgram(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.output), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << run.output;
    ASSERT_TRUE(document.isObject());
    const QJsonObject analysis = document.object();
    EXPECT_EQ(analysis.value("frames").toInt(), 14);
    EXPECT_EQ(analysis.value("head").toString(), "AA 55 01");
    EXPECT_EQ(analysis.value("check_at").toInt(), 10);
    EXPECT_EQ(analysis.value("relations").toInt(), 31);
    EXPECT_EQ(analysis.value("linear").toObject().value("outcome").toString(), "holds");
    EXPECT_EQ(analysis.value("additive").toObject().value("outcome").toString(), "fails");
    EXPECT_EQ(analysis.value("text").toArray().size(), 4);
}

// Frames of random bytes: --scan tries thousands of layouts and models on them, and must still
// tell them from real ones. Each of 20 seeded sets, of one to six frames of 4 to 64 bytes, may
// give a model by chance about once in a hundred; at most one of the 20 may.
TEST(RandomFrames, GiveNoModelUnderScan)
{
    std::mt19937 random(20260416);
    int noModel = 0;
    std::string outputs;
    for (int set = 0; set < 20; ++set) {
        std::vector<std::string> arguments{"--scan"};
        const auto frames = static_cast<unsigned>(1 + random() % 6);
        for (unsigned f = 0; f < frames; ++f) {
            std::string frame;
            const auto length = static_cast<unsigned>(4 + random() % 61);
            for (unsigned i = 0; i < length; ++i) {
                static constexpr char digits[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned>(random() % 256);
                frame += digits[byte >> 4];
                frame += digits[byte & 0xF];
            }
            arguments.push_back(frame);
        }
        const Outcome run = RunProgram(arguments);
        if (run.exitCode == 1 && run.output.empty())
            ++noModel;
        else
            outputs += run.output;
    }
    EXPECT_GE(noModel, 19) << outputs;
}

// Whatever a value holds, a message about it is one line of printable text of bounded length:
// terminal controls, C1 controls and bytes outside UTF-8 escaped, a long value cut.
INSTANTIATE_TEST_SUITE_P(
    ValuesInMessages, Program,
    ::testing::Values(
        CliCase{"TerminalTitleAndClearScreen", {"--init=\x1B]0;X\a\x1B[2J", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --init=\"\\x1B]0;X\\x07\\x1B[2J\": '\\x1B' (character 1) is not a hexadecimal "
                "digit\n"},
        CliCase{"C1Control", {"--reflected=\xC2\x9B" "2J", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --reflected=\"\\xC2\\x9B2J\": the value is one of yes, no, both, any\n"},
        CliCase{"LongValueIsCut", {"--xorout=" + std::string(100'000, 'A'), "01 02 03"}, "", 2, {},
                "crc16poly-cli: --xorout=\"" + std::string(48, 'A') +
                    "...\": more than four hexadecimal digits; a CRC-16 value is at most FFFF\n"},
        CliCase{"LongValueIsCutBetweenCharacters", {"--reflected=" + std::string(47, 'a') + "\xD0\x96" + std::string(20, 'b'), "01 02 03"},
                "", 2, {},
                "crc16poly-cli: --reflected=\"" + std::string(47, 'a') +
                    "...\": the value is one of yes, no, both, any\n"},
        CliCase{"UnicodeTextStaysReadable", {"--reflected=\xD0\xB4\xD0\xB0", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --reflected=\"\xD0\xB4\xD0\xB0\": the value is one of yes, no, both, any\n"},
        CliCase{"EscapeInAFrameOnStandardInput", {"-"}, "01 02 \x1B[2J\n", 2, {},
                "crc16poly-cli: frame \"01 02 \\x1B[2J\" (standard input, line 1): '\\x1B' (character 7) is not a "
                "hexadecimal digit\n"}),
    RowName{});

// A full disk: the answer is lost, and the status and a message say so.
TEST(StandardOutput, FailedWriteIsExitTwoWithItsCause)
{
    const std::vector<std::vector<std::string>> commands{
        {"--init=FFFF", "--xorout=0", "01 03 00 00 00 01 84 0A"},
        {"--json", "--init=FFFF", "--xorout=0", "01 03 00 00 00 01 84 0A"},
        {"--help"},
        {"--version"},
    };
    for (const auto& command : commands) {
        const Outcome run = RunWithFiles(command, QProcess::nullDevice(), QStringLiteral("/dev/full"));
        EXPECT_EQ(run.exitCode, 2) << command.front();
        EXPECT_EQ(run.errors, "crc16poly-cli: cannot write to standard output: No space left on device\n")
            << command.front();
    }
}

TEST(StandardInput, DirectoryIsAReadError)
{
    const Outcome run = RunWithFiles({"--init=FFFF", "--xorout=0", "-"}, QStringLiteral("/"), {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "crc16poly-cli: cannot read standard input: Is a directory\n");
}

// Frames that would give an answer, then a line over the limit, then a frame that contradicts
// them: nothing is answered from the part before the failure.
TEST(StandardInput, LineOverTheLimitEndsWithoutAnAnswer)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("frames"));
    const std::string frames = "01 03 00 00 00 01 84 0A\n01 03 00 00 00 02 C4 0B\n01 03 02 00 56 38 7A\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(frames.data(), static_cast<qint64>(frames.size()));
        // One byte over the limit, as a hole: zero bytes without a line feed, read but never stored.
        ASSERT_TRUE(file.resize(static_cast<qint64>(frames.size() + maxInputLineBytes + 1)));
        ASSERT_TRUE(file.seek(file.size()));
        file.write("\n01 03 00 00 00 01 84 0B\n");
    }
    const Outcome run = RunWithFiles({"-"}, path, {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "crc16poly-cli: standard input, line 4: longer than 64 MiB, the limit of a line\n");
}

// An endless input without line feeds ends at the limit rather than at the end of memory.
TEST(StandardInput, EndlessLineEndsAtTheLimit)
{
    const Outcome run = RunWithFiles({"-"}, QStringLiteral("/dev/zero"), {});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "crc16poly-cli: standard input, line 1: longer than 64 MiB, the limit of a line\n");
}

// The line reader on its own, with a limit of 8 bytes.
struct LinesCase {
    std::string name;
    std::string input;
    std::vector<std::string> lines;  // what Next() gives, in order
    std::string error;               // InputError's text after those lines, or none
};

void PrintTo(const LinesCase& row, std::ostream* out)
{
    *out << row.name;
}

class Lines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(Lines, AreReadUpToTheLimit)
{
    const LinesCase& row = GetParam();
    const int descriptor = ::memfd_create("input", MFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, row.input.data(), row.input.size()), static_cast<ssize_t>(row.input.size()));
    ASSERT_EQ(::lseek(descriptor, 0, SEEK_SET), 0);
    InputLines input(descriptor, 8);
    std::vector<std::string> lines;
    std::string error;
    try {
        for (std::string line; input.Next(line);) {
            lines.push_back(line);
            EXPECT_EQ(input.LineNumber(), lines.size());
        }
    } catch (const InputError& failure) {
        error = failure.what();
    }
    ::close(descriptor);
    EXPECT_EQ(lines, row.lines);
    EXPECT_EQ(error, row.error);
}

INSTANTIATE_TEST_SUITE_P(
    Limit8, Lines,
    ::testing::Values(
        LinesCase{"Empty", "", {}, ""},
        LinesCase{"LastLineWithoutLineFeed", "ab\ncd", {"ab", "cd"}, ""},
        LinesCase{"CarriageReturnBeforeLineFeedDropped", "ab\r\n\r\nc\rd\n", {"ab", "", "c\rd"}, ""},
        LinesCase{"ExactlyTheLimit", "12345678\n12345678\r\n12345678", {"12345678", "12345678", "12345678"}, ""},
        LinesCase{"OneByteOver", "1\n123456789\n1\n", {"1"},
                  "standard input, line 2: longer than 8 bytes, the limit of a line"},
        LinesCase{"OverWithoutLineFeed", "123456789", {}, "standard input, line 1: longer than 8 bytes, the limit of a line"},
        LinesCase{"CarriageReturnAtTheEndDropped", "12345678\r", {"12345678"}, ""}),
    RowName{});

// Bytes outside UTF-8 in an argument, which QProcess cannot pass itself: given by the shell.
TEST(ValuesInMessages, InvalidUtf8IsEscaped)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"--reflected=$(printf '\\377\\303yes')",
         "crc16poly-cli: --reflected=\"\\xFF\\xC3yes\": the value is one of yes, no, both, any\n"},
        {"--poly=$(printf '1\\342\\202')",
         "crc16poly-cli: --poly=\"1\\xE2\\x82\": '\\xE2' (character 2) is not a hexadecimal digit\n"},
        {"$(printf '01 02 \\300\\2000')",
         "crc16poly-cli: frame \"01 02 \\xC0\\x800\": '\\xC0' (character 7) is not a hexadecimal digit\n"},
    };
    for (const auto& [argument, errors] : cases) {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"),
                      {QStringLiteral("-c"), QString::fromStdString("exec \"$0\" \"" + argument + "\" '01 02 03'"),
                       QStringLiteral(CRC16POLY_CLI)});
        ASSERT_TRUE(process.waitForFinished(60'000));
        EXPECT_EQ(process.exitCode(), 2) << argument;
        EXPECT_EQ(process.readAllStandardError().toStdString(), errors) << argument;
    }
}

TEST(StandardInput, ClosedDescriptorIsAReadError)
{
    InputLines input(-1);
    std::string line;
    EXPECT_THROW(
        {
            try {
                input.Next(line);
            } catch (const InputError& error) {
                EXPECT_STREQ(error.what(), "cannot read standard input: Bad file descriptor");
                throw;
            }
        },
        InputError);
}

TEST(Help, PrintsUsageAndExitsWithZero)
{
    const Outcome run = RunProgram({"--help", "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind("Usage: crc16poly-cli [options] FRAME [FRAME...]\n", 0), 0u);
    EXPECT_EQ(run.errors, "");
}

// The options of the manual page, in its order, each at the start of a line of the help and none
// besides them; the program reads each one the help lists.
TEST(Help, ListsEveryOptionTheProgramReads)
{
    const std::vector<std::string> manualOptions{
        "--init=HEX", "--xorout=HEX", "--reflected=yes|no|both|any", "--poly=HEX", "--all", "--scan",
        "--tolerate=K", "--kind=crc|sum|wordsum-be|wordsum-le|ones-complement|fletcher16|xor16|lfsr-digest16|all",
        "--calc", "--verify", "--model=NAME", "--finish=plain|negated|inverted", "--modulus=255|256",
        "--byte-order=low|high", "--file=PATH", "--format=auto|binary|hex|xxd|hexdump|od|text2pcap|pcap",
        "--split=HEX|line", "--filter=EXPR", "--packets=A-B", "--json", "--emit=c|python", "--explain", "-h, --help",
        "--version"};
    const std::string help = "\n" + RunProgram({"--help"}).output;
    std::size_t at = 0;
    for (const std::string& option : manualOptions) {
        at = help.find("\n  " + option, at);
        ASSERT_NE(at, std::string::npos) << option << " not listed, or out of order";
        at += 3 + option.size();
        EXPECT_TRUE(help[at] == ' ' || help[at] == '\n') << option;
        std::string name = option.substr(option.find("--"));
        name.resize(std::min(name.size(), name.find('=')));
        EXPECT_EQ(RunProgram({name}).errors.find("unknown option"), std::string::npos) << name;
    }
    std::size_t listed = 0;
    for (std::size_t line = help.find("\n  -"); line != std::string::npos; line = help.find("\n  -", line + 1))
        ++listed;
    EXPECT_EQ(listed, manualOptions.size());
}

// Published wireless M-Bus blocks (Open Metering System, Vol. 2, Annex N.2.1), as JSON.
TEST(Json, IsAWellFormedArrayOfModels)
{
    const Outcome run = RunProgram({"--json", "2E 44 93 15 78 56 34 12 33 03 33 63",
                                "7A 2A 00 20 25 59 23 C9 5A AA 26 D1 B2 E7 49 3B C2 AD",
                                "01 3E C4 A6 F6 D3 52 9B 52 0E DF F0 EA 6D EF C9 55 B2", "9D 6D 69 EB F3 EC 8A"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(run.output), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << run.output;
    ASSERT_TRUE(document.isArray());
    const QJsonArray models = document.array();
    ASSERT_FALSE(models.isEmpty());
    const QJsonObject first = models.first().toObject();
    EXPECT_EQ(first.value("kind").toString(), "crc");
    EXPECT_EQ(first.value("width").toInt(), 16);
    EXPECT_EQ(first.value("poly").toString(), "0x3d65");
    EXPECT_EQ(first.value("init").toString(), "0x0000");
    EXPECT_EQ(first.value("refin").toBool(true), false);
    EXPECT_EQ(first.value("refout").toBool(true), false);
    EXPECT_EQ(first.value("xorout").toString(), "0xffff");
    EXPECT_EQ(first.value("check").toString(), "0xc2b7");
    EXPECT_EQ(first.value("residue").toString(), "0xa366");
    EXPECT_EQ(first.value("name").toString(), "CRC-16/EN-13757");
    EXPECT_EQ(first.value("crc_bytes").toString(), "high byte first");
    EXPECT_TRUE(first.value("window").isNull());
    EXPECT_EQ(first.value("undecided").toBool(true), false);
    EXPECT_EQ(first.value("unlisted_equivalents").toInt(-1), 0);
    for (const QJsonValue& model : models)
        EXPECT_EQ(model.toObject().keys().size(), 17) << run.output;
}

// The best model's layout under --scan --json, offsets counted from the end when negative.
struct LayoutJsonCase {
    std::string name;
    std::vector<std::string> frames;
    int coveredFrom;
    int coveredTo;
    int crcAt;
    std::string crcField;
    std::optional<int> run;
    std::optional<int> trailingBytes;
    std::optional<std::string> trailer;
    std::string text;
    std::optional<std::string> fill = std::nullopt;
    std::string unit = "byte";
};

void PrintTo(const LayoutJsonCase& row, std::ostream* out)
{
    *out << row.name;
}

class LayoutJson : public ::testing::TestWithParam<LayoutJsonCase> {};

TEST_P(LayoutJson, GivesTheOffsetsAndTheWords)
{
    const LayoutJsonCase& row = GetParam();
    std::vector<std::string> arguments = Scan(row.frames);
    arguments.push_back("--json");
    const Outcome run = RunProgram(arguments);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QJsonArray models = QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).array();
    ASSERT_FALSE(models.isEmpty()) << run.output;
    const QJsonObject layout = models.first().toObject().value("layout").toObject();
    EXPECT_EQ(layout.value("covered_from").toInt(-100), row.coveredFrom);
    EXPECT_EQ(layout.value("covered_to").toInt(-100), row.coveredTo);
    EXPECT_EQ(layout.value("crc_at").toInt(-100), row.crcAt);
    EXPECT_EQ(layout.value("crc_field").toString().toStdString(), row.crcField);
    const auto number = [&](const char* key) {
        return layout.value(key).isNull() ? std::nullopt : std::optional<int>(layout.value(key).toInt(-100));
    };
    EXPECT_EQ(number("run"), row.run);
    EXPECT_EQ(number("trailing_bytes"), row.trailingBytes);
    const QJsonValue trailer = layout.value("trailer");
    EXPECT_EQ(trailer.isNull() ? std::nullopt : std::optional(trailer.toString().toStdString()), row.trailer);
    EXPECT_EQ(layout.value("text").toString().toStdString(), row.text);
    EXPECT_EQ(layout.value("fill").isNull() ? std::nullopt : std::optional(layout.value("fill").toString().toStdString()),
              row.fill);
    EXPECT_EQ(layout.value("unit").toString().toStdString(), row.unit);
    EXPECT_EQ(layout.keys().size(), 10) << run.output;
}

// The README's --json example first: "covered_from": 1, "covered_to": -4, "crc_at": -3.
INSTANTIATE_TEST_SUITE_P(
    Scan, LayoutJson,
    ::testing::Values(
        LayoutJsonCase{"HdlcFlagsAroundTheFrame", hdlcFrames, 1, -4, -3, "2 bytes", std::nullopt, 1, "7E",
                       "covers bytes 1 to 4 before the end; CRC low byte first, then the trailer 7E"},
        LayoutJsonCase{"Codec8BigEndianFieldAfterAPreamble", codec8Frames, 8, -5, -4, "00 00, then 2 bytes",
                       std::nullopt, 0, std::nullopt,
                       "covers bytes 8 to 5 before the end; CRC in a 4-byte field after 00 00, high byte first, last"},
        LayoutJsonCase{"CrcFirstAfterAFlagBeforeCrLf", modbusCrcFirstFrames, 3, -3, 1, "2 bytes", std::nullopt, 2,
                       "0D 0A",
                       "CRC low byte first at byte 1; covers bytes 3 to 3 before the end, then the trailer 0D 0A"},
        LayoutJsonCase{"CrcBeforeARunOfFixedLength", modbusCrcBeforeRequestFrames, 2, 7, 0, "2 bytes", 6, std::nullopt,
                       std::nullopt, "CRC low byte first at byte 0; covers bytes 2 to 7; the rest not covered"},
        LayoutJsonCase{"FieldNearTheEndAsZeros",
                       {"F5 8D 92 64 25 21 98 BD 82 AA", "81 BE CE 5D 7E 7A FB 24 28 73 8A D9 D5",
                        "1A E1 B3 06 F4 81 46 AC 74 48 32 C8 9A BC EE 13 2B"},
                       0, -1, -4, "2 bytes", std::nullopt, 0, std::nullopt,
                       "covers bytes 0 to the end with the CRC's bytes 4–3 before the end as 00 00; CRC high byte first",
                       "zero"},
        LayoutJsonCase{"EpcRepliesAsBits", {"{136}ACC0038801085B2D81805402547B5AE47D", "{96}ACC4C8CCD0D4D8DCE0E7593B"},
                       6, -19, -18, "2 bytes", std::nullopt, 2, std::nullopt,
                       "covers bits 6 to 19 before the end; CRC high byte first at bit 18 before the end", std::nullopt,
                       "bit"},
        LayoutJsonCase{"AsciiHexAfterAStarBeforeCrLf", {checkLine, HexOf("$A*B915\r\n")}, 1, -8, -6,
                       "4 ASCII hex digits", std::nullopt, 2, "0D 0A",
                       "covers bytes 1 to 8 before the end; then the separator 2A, CRC as four ASCII hex digits, high "
                       "byte first, then the trailer 0D 0A"}),
    RowName{});

TEST(Json, DescribesTheWindowLine)
{
    const Outcome run = RunProgram({"--json", "--init=FFFF", "--xorout=0", "--poly=8005", "01 03 00 00 00 01 84 0A"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const QJsonArray models = QJsonDocument::fromJson(QByteArray::fromStdString(run.output)).array();
    ASSERT_EQ(models.size(), 1);
    const QJsonObject window = models.first().toObject().value("window").toObject();
    EXPECT_EQ(window.value("polynomial").toString(), "A001");
    EXPECT_EQ(window.value("start_word").toString(), "FFFF");
    EXPECT_EQ(window.value("crc_bytes_swapped").toBool(true), false);
}


// Frames from files, as the command line takes them: an argument of hex digits alone is a frame,
// a path or an existing file's name is a file.
class Files : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        for (std::size_t i = 0; i < modbusFrames.size(); ++i)
            WriteFile(folder.path(), "modbus" + std::to_string(i + 1) + ".bin", Bytes(modbusFrames[i]));
    }

    Outcome Run(const std::vector<std::string>& arguments, const std::string& input = {}) const
    {
        return RunProgram(arguments, input, folder.path());
    }

    void Tool(const std::string& command) const
    {
        const Outcome run = RunShell(command, folder.path());
        ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.errors;
    }

    QTemporaryDir folder;
};

// The four Modbus frames: 2 x 31 catalogue sets x 2^-64.
const std::string modbusFourFrames = modbusLine.substr(0, modbusLine.size() - 7) + "3.4e-18";
const std::vector<std::string> modbusFiles{"modbus1.bin", "modbus2.bin", "modbus3.bin", "modbus4.bin"};

// One run for each form a capture is kept in, every one giving the Modbus frames' set.
TEST_F(Files, EachFormGivesTheFramesItHolds)
{
    Tool("for f in modbus1 modbus2 modbus3 modbus4; do od -A x -t x1 -v $f.bin; done > packets.txt && "
         "text2pcap -q -F pcap -l 147 packets.txt modbus.pcap && text2pcap -q -l 147 packets.txt modbus.pcapng && "
         "for f in modbus?.bin; do xxd $f > $f.xxd; xxd -p $f > $f.p; hexdump -C $f > $f.hd; od -A x -t x1 $f > $f.od; "
         "done");
    const std::vector<std::vector<std::string>> forms{
        modbusFiles,
        {"modbus1.bin.xxd", "modbus2.bin.xxd", "modbus3.bin.xxd", "modbus4.bin.xxd"},
        {"modbus1.bin.p", "modbus2.bin.p", "modbus3.bin.p", "modbus4.bin.p"},
        {"modbus1.bin.hd", "modbus2.bin.hd", "modbus3.bin.hd", "modbus4.bin.hd"},
        {"modbus1.bin.od", "modbus2.bin.od", "modbus3.bin.od", "modbus4.bin.od"},
        {"packets.txt"},
        {"modbus.pcap"},
        {"modbus.pcapng"},
        {"--file=modbus1.bin", "modbus2.bin.xxd", "modbus3.bin.od", "modbus4.bin.hd"},
    };
    for (const std::vector<std::string>& files : forms) {
        const Outcome run = Run(files);
        EXPECT_EQ(run.exitCode, 0) << files.front() << "\n" << run.errors;
        EXPECT_EQ(run.output.substr(0, run.output.find('\n')), modbusFourFrames) << files.front();
    }
}

TEST_F(Files, HexFramesStayFramesAndOtherArgumentsNameFiles)
{
    WriteFile(folder.path(), "dead", Bytes(modbusFrames[2]));
    const std::vector<std::string> given{"--init=FFFF", "--xorout=0"};
    const auto run = [&](const std::string& argument) {
        std::vector<std::string> arguments = given;
        arguments.push_back(argument);
        return Run(arguments);
    };
    EXPECT_EQ(run("dead").errors,
              "crc16poly-cli: frame \"dead\": fewer than three bytes; a frame is its data, then its two CRC bytes\n");
    for (const std::string& file : std::vector<std::string>{"./dead", "--file=dead", folder.filePath("dead").toStdString()}) {
        const Outcome fromFile = run(file);
        EXPECT_EQ(fromFile.exitCode, 0) << file << fromFile.errors;
        EXPECT_EQ(fromFile.output.substr(0, fromFile.output.find('\n')), modbusLine) << file;
    }
    EXPECT_EQ(run("missing.bin").errors, "crc16poly-cli: frame \"missing.bin\": 'm' (character 1) is not a hexadecimal "
                                         "digit, and no file of that name exists\n");
    const Outcome missing = run("captures/missing.pcap");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.errors, "crc16poly-cli: cannot read file \"captures/missing.pcap\": No such file or directory\n");
}

// Telegrams of an ASCII protocol kept as files, CR LF and all, are binary frames: the scan finds
// their CRC written as four hex digits before the CR LF.
TEST_F(Files, AsciiTelegramsAreBinaryFrames)
{
    std::vector<std::string> arguments{"--scan"};
    for (std::size_t i = 0; i < dsmrTelegrams.size(); ++i) {
        WriteFile(folder.path(), "telegram" + std::to_string(i) + ".txt", dsmrTelegrams[i]);
        arguments.push_back("telegram" + std::to_string(i) + ".txt");
    }
    const Outcome run = Run(arguments);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output.substr(0, run.output.find('\n', run.output.find('\n') + 1)),
              "width=16 poly=0x8005 init=0x0000 refin=true refout=true xorout=0x0000 check=0xbb3d residue=0x0000 "
              "name=\"CRC-16/ARC\" chance=2.2e-13\n"
              "  covers bytes 0 to 7 before the end; CRC as four ASCII hex digits, high byte first, then the trailer "
              "0D 0A");
}

// Frames given as bits in a file of hex frames one a line, as on the command line.
TEST_F(Files, BitFramesOneALine)
{
    // An EPC Gen2 tag's reply and "123456789" with CRC-16/GENIBUS's check value behind a 6-bit
    // preamble, as in ScanLayouts.
    WriteFile(folder.path(), "replies.txt", "{136}ACC0038801085B2D81805402547B5AE47D\n{96}ACC4C8CCD0D4D8DCE0E7593B\n");
    const Outcome run = Run({"--scan", "replies.txt"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.output.find("\n  covers bits 6 to 19 before the end; CRC high byte first at bit 18 before the end\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Run({"replies.txt"}).errors, "crc16poly-cli: frames given as bits are for --scan\n");
}

// A serial stream of HDLC frames, cut at its flags; and the same stream on standard input.
TEST_F(Files, StreamSplitAtItsFlags)
{
    std::string stream;
    for (const std::string& frame : hdlcFrames)
        stream += Bytes(frame);
    WriteFile(folder.path(), "serial.bin", stream);
    const std::string sdlc = "width=16 poly=0x1021 init=0xffff refin=true refout=true xorout=0xffff check=0x906e "
                             "residue=0xf0b8 name=\"CRC-16/IBM-SDLC\" chance=";
    for (const Outcome& run : {Run({"--split=7E", "serial.bin"}), Run({"--split=7e", "-"}, stream)}) {
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.output.rfind(sdlc, 0), 0u) << run.output;
    }
}

TEST_F(Files, CaptureOnStandardInputFilteredAndRanged)
{
    Tool("for f in modbus1 modbus2 modbus3 modbus4; do od -A x -t x1 -v $f.bin; done > packets.txt && "
         "text2pcap -q -l 147 packets.txt modbus.pcapng");
    const std::string capture = ReadFile(folder.path(), "modbus.pcapng");
    // A whole frame with its CRC gives the residue, 0x0000 for CRC-16/MODBUS.
    const Outcome run = Run({"--calc", "--model=MODBUS", "--filter=link[0] == 0x01", "--packets=2-", "-"}, capture);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "crc=0x0000 frame=\"01 03 00 00 00 01 84 0A 00 00\"\n"
                          "crc=0x0000 frame=\"01 03 02 00 56 38 7A 00 00\"\n");
}

// Nothing is answered from part of the frames: a file that cannot be read is exit 2 alone.
TEST_F(Files, UnreadableFileAmongGoodOnesAnswersNothing)
{
    Tool("for f in modbus1 modbus2 modbus3 modbus4; do od -A x -t x1 -v $f.bin; done > packets.txt && "
         "text2pcap -q -F pcap -l 147 packets.txt modbus.pcap && head -c 119 modbus.pcap > cut.pcap");
    std::vector<std::string> arguments = modbusFiles;
    arguments.push_back("cut.pcap");
    const Outcome run = Run(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, "crc16poly-cli: file \"cut.pcap\": truncated dump file; tried to read 7 captured bytes, only got 4\n");
}

INSTANTIATE_TEST_SUITE_P(
    FileOptionErrors, Program,
    ::testing::Values(
        CliCase{"SplitWithoutAFile", {"--split=7E", "01 02 03"}, "", 2, {},
                "crc16poly-cli: --split is for frames read from files, and no file is given\n"},
        CliCase{"SplitAtNoHexBytes", {"--split=7G", "-"}, "", 2, {},
                "crc16poly-cli: --split=\"7G\": hex bytes to cut at, such as 7E or 0D0A, or the word line, are "
                "needed\n"},
        CliCase{"PacketsBackwards", {"--packets=9-5", "-"}, "", 2, {},
                "crc16poly-cli: --packets=\"9-5\": the range 9-5 ends before it begins\n"},
        CliCase{"PacketZero", {"--packets=0-5", "-"}, "", 2, {},
                "crc16poly-cli: --packets=\"0-5\": packets are numbered from 1\n"},
        CliCase{"PacketsNotNumbers", {"--packets=first", "-"}, "", 2, {},
                "crc16poly-cli: --packets=\"first\": packet numbers from 1 are needed: A-B, A- or A, several with "
                "commas\n"},
        CliCase{"EmptyFilter", {"--filter=", "-"}, "", 2, {}, "crc16poly-cli: --filter=\"\": a filter expression is needed\n"},
        CliCase{"UnknownFormat", {"--format=pcapng", "-"}, "", 2, {},
                "crc16poly-cli: --format=\"pcapng\": the value is one of auto, binary, hex, xxd, hexdump, od, "
                "text2pcap, pcap\n"},
        // Standard input as a file: these bytes are a text, read as hex frames one a line.
        CliCase{"StandardInputReadAsAFile", {"--format=auto", "--init=FFFF", "--xorout=0", "-"},
                "01 03 00 00 00 01 84 0A\n", 0, {modbusLine}, ""},
        CliCase{"StandardInputTooShortAsBinary", {"--format=binary", "-"}, "\x01\x03", 2, {},
                "crc16poly-cli: standard input: fewer than three bytes; a frame is its data, then its two CRC bytes\n"}),
    RowName{});

}  // namespace
