// The code of --emit=c and --emit=python, compiled by the system's cc and run by python3 as a user
// would: every catalogue set on its published check value, and frames of each layout the scan
// reports, each emitted test passing on the frames it was given and failing on a damaged one.
#include "catalogue_row_name.h"
#include "crc_models.h"
#include "program_run.h"
#include "published_frames.h"
#include "row_name.h"

#include <QTemporaryDir>

#include <string>
#include <vector>

namespace {

// The catalogue's C flags of a careful user: any warning fails.
constexpr const char* compile = "cc -std=c99 -pedantic -Wall -Wextra -Werror -o check check.c";

class EmittedCode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The code crc16poly-cli emits for `arguments`, run in the test's folder.
    std::string Emit(const std::vector<std::string>& arguments) const
    {
        const Outcome run = RunProgram(arguments, {}, folder.path());
        EXPECT_EQ(run.exitCode, 0) << run.errors;
        return run.output;
    }

    // `code` compiled as check.c and run; or run as check.py.
    Outcome RunC(const std::string& code) const
    {
        WriteFile(folder.path(), "check.c", code);
        const Outcome compiled = RunShell(compile, folder.path());
        EXPECT_EQ(compiled.exitCode, 0) << compiled.errors << code;
        return RunShell("./check", folder.path());
    }

    Outcome RunPython(const std::string& code) const
    {
        WriteFile(folder.path(), "check.py", code);
        return RunShell("python3 check.py", folder.path());
    }

    QTemporaryDir folder;
};

// The code with byte `index` of the first frame changed in its last digit: "0x0a" to "0x00" in
// C, "0A" to "00" in Python's hex (both within one line of the frame's bytes).
std::string Damaged(std::string code, bool python, std::size_t index = 2)
{
    std::size_t at = python ? code.find("bytes.fromhex(\n") : code.find("frame_1[] = {\n");
    EXPECT_NE(at, std::string::npos);
    at = code.find(python ? "\"" : "0x", at);
    for (std::size_t skipped = 0; skipped < index; ++skipped)
        at = code.find(python ? " " : ", ", at) + (python ? 1 : 2);
    const std::size_t lastDigit = at + (python ? 1 : 3);
    code[lastDigit] = code[lastDigit] == '0' ? '1' : '0';
    return code;
}

// "123456789" and the set's published check value, in the order its CRC is usually sent: low byte
// first for reflected sets, high byte first otherwise.
std::string CheckFrame(const CatalogueModel& set)
{
    char crc[8];
    const unsigned first = set.Model.RefOut ? set.Check & 0xFF : set.Check >> 8;
    const unsigned second = set.Model.RefOut ? set.Check >> 8 : set.Check & 0xFF;
    std::snprintf(crc, sizeof crc, "%02X%02X", first, second);
    return "313233343536373839" + std::string(crc);
}

class EveryCatalogueSet : public EmittedCode, public ::testing::WithParamInterface<CatalogueModel> {};

TEST_P(EveryCatalogueSet, ComputesItsCheckValue)
{
    const CatalogueModel& set = GetParam();
    const std::vector<std::string> arguments{"--model=" + std::string(set.Name), CheckFrame(set)};
    for (const std::string language : {"c", "python"}) {
        std::vector<std::string> command = arguments;
        command.insert(command.begin(), "--emit=" + language);
        const std::string code = Emit(command);
        ASSERT_NE(code.find(std::string(" name=\"") + set.Name + "\""), std::string::npos) << code;
        const bool python = language == "python";
        const Outcome passed = python ? RunPython(code) : RunC(code);
        EXPECT_EQ(passed.exitCode, 0) << language << "\n" << passed.output << passed.errors;
        EXPECT_EQ(passed.output, "1 frames carry their CRC\n") << language;
        const Outcome failed = python ? RunPython(Damaged(code, python)) : RunC(Damaged(code, python));
        EXPECT_EQ(failed.exitCode, 1) << language;
        EXPECT_EQ(failed.output, "frame 1 (argument 3) does not carry its CRC\n") << language;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EveryCatalogueSet, ::testing::ValuesIn(CrcCatalogue().begin(), CrcCatalogue().end()),
                         CatalogueRowName{});

// Published frames of each layout the scan reports: the emitted test checks every frame through
// the layout found.
struct LayoutCase {
    std::string name;
    std::vector<std::string> frames;  // hex, or the text of files when `asFiles`
    bool asFiles;
    std::string layout;               // the layout's words, which the code's comment carries
    std::size_t covered = 2;          // a covered byte of the first frame, within its first 12
};

void PrintTo(const LayoutCase& row, std::ostream* out)
{
    *out << row.name;
}

class Layouts : public EmittedCode, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layouts, CheckEveryFrameThroughTheLayout)
{
    const LayoutCase& row = GetParam();
    std::vector<std::string> arguments{"--scan"};
    for (std::size_t i = 0; i < row.frames.size(); ++i) {
        if (row.asFiles) {
            WriteFile(folder.path(), "frame" + std::to_string(i + 1), row.frames[i]);
            arguments.push_back("./frame" + std::to_string(i + 1));
        } else {
            arguments.push_back(row.frames[i]);
        }
    }
    const std::string carried = std::to_string(row.frames.size()) + " frames carry their CRC\n";
    for (const std::string language : {"c", "python"}) {
        std::vector<std::string> command = arguments;
        command.insert(command.begin(), "--emit=" + language);
        const std::string code = Emit(command);
        EXPECT_NE(code.find("Frames as captured: " + row.layout + "."), std::string::npos) << code;
        const bool python = language == "python";
        const Outcome passed = python ? RunPython(code) : RunC(code);
        EXPECT_EQ(passed.exitCode, 0) << language << "\n" << passed.output << passed.errors;
        EXPECT_EQ(passed.output, carried) << language;
        const std::string damaged = Damaged(code, python, row.covered);
        const Outcome failed = python ? RunPython(damaged) : RunC(damaged);
        EXPECT_EQ(failed.exitCode, 1) << language;
        EXPECT_EQ(failed.output.rfind("frame 1 (", 0), 0u) << language << failed.output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scan, Layouts,
    ::testing::Values(
        LayoutCase{"ModbusCrcLast", modbusFrames, false, "covers bytes 0 to 3 before the end; CRC low byte first, last"},
        LayoutCase{"HdlcTrailer", hdlcFrames, false,
                   "covers bytes 1 to 4 before the end; CRC low byte first, then the trailer 7E"},
        LayoutCase{"Dnp3HeaderCrc", dnp3Frames, false, "covers bytes 0 to 7; CRC low byte first at byte 8; the rest not covered"},
        LayoutCase{"TeltonikaFourByteField", teltonikaFrames, false,
                   "covers bytes 8 to 5 before the end; CRC in a 4-byte field after 00 00, high byte first, last", 9},
        LayoutCase{"DsmrAsciiHexField", dsmrTelegrams, true,
                   "covers bytes 0 to 7 before the end; CRC as four ASCII hex digits, high byte first, then the "
                   "trailer 0D 0A"}),
    RowName{});

// Under --tolerate the frames the model does not fit stay out of the test.
TEST_F(EmittedCode, FramesTheModelDoesNotFitAreLeftOut)
{
    std::vector<std::string> arguments{"--emit=c", "--tolerate=1", "--reflected=yes", "--poly=8005"};
    arguments.insert(arguments.end(), modbusFrames.begin(), modbusFrames.end());
    arguments.push_back("01 03 00 00 00 01 84 0B");  // the third frame, its CRC damaged
    const Outcome run = RunC(Emit(arguments));
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "4 frames carry their CRC\n");
}

// A model without frames: the function alone, which the user's program calls.
TEST_F(EmittedCode, FunctionAloneOfANamedSetOrOfParameters)
{
    std::string code = Emit({"--emit=c", "--model=KERMIT"});
    EXPECT_EQ(code.find("main"), std::string::npos);
    code += "#include <stdio.h>\nint main(void)\n{\n    printf(\"%04x\\n\", crc16_kermit((const uint8_t *)\"123456789\", 9));\n"
            "    return 0;\n}\n";
    EXPECT_EQ(RunC(code).output, "2189\n");  // CRC-16/KERMIT's check value

    // The parameters of CRC-16/IBM-3740, also called CRC-16/CCITT-FALSE: its name and check 0x29b1.
    WriteFile(folder.path(), "model.py", Emit({"--emit=python", "--poly=1021", "--init=FFFF", "--reflected=no"}));
    const Outcome python = RunShell("python3 -c 'import model; print(hex(model.crc16_ibm_3740(b\"123456789\")))'", folder.path());
    EXPECT_EQ(python.output, "0x29b1\n") << python.errors;
}

// A CRC among the bytes it covers, or frames given as bits: the code is the CRC function alone, and
// standard error says so. The records of ScanLayouts' FieldNearTheEndAsZeros.
TEST(EmittedCrcAlone, WhereNoFrameCheckIsWritten)
{
    const Outcome run = RunProgram({"--scan", "--emit=c", "F5 8D 92 64 25 21 98 BD 82 AA",
                                    "81 BE CE 5D 7E 7A FB 24 28 73 8A D9 D5",
                                    "1A E1 B3 06 F4 81 46 AC 74 48 32 C8 9A BC EE 13 2B"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "crc16poly-cli: the code is the CRC alone: a frame check is not written for a CRC among "
                          "the bytes it covers, nor for frames given as bits\n");
    EXPECT_NE(run.output.find("uint16_t crc16_xmodem(const uint8_t *data, size_t length)"), std::string::npos);
    EXPECT_EQ(run.output.find("_frame_fits"), std::string::npos);
}

TEST(EmitRefusals, NeedAModelOrFramesAndOneAnswer)
{
    const Outcome noModel = RunProgram({"--emit=c"});
    EXPECT_EQ(noModel.exitCode, 2);
    EXPECT_EQ(noModel.errors, "crc16poly-cli: a model is needed: --model=NAME, or --poly with --reflected=yes or no "
                              "(and --init, --xorout)\n");
    const Outcome json = RunProgram({"--emit=python", "--json", "--model=MODBUS"});
    EXPECT_EQ(json.exitCode, 2);
    EXPECT_EQ(json.errors, "crc16poly-cli: --emit prints code and --json the models found: give one of them\n");
    const Outcome none = RunProgram({"--emit=c", "--init=0", "--xorout=0", "01 02 03 04", "05 06 03 05"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.output, "");
}

}  // namespace
