// Frames read from files as users keep their captures: binary files, the dumps that the real xxd,
// hexdump and od write here, Wireshark's "Copy as Hex Dump", and pcap and pcapng files that the
// real text2pcap writes. A dump read back gives the bytes of the file it was made from.
#include "command_line.h"
#include "frame_files.h"
#include "input_lines.h"
#include "program_run.h"
#include "published_frames.h"
#include "row_name.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The frames of a file as strings of bytes, and their origins.
struct Frames {
    std::vector<std::string> Bytes;
    std::vector<std::string> Origins;
};

Frames Unpacked(const std::vector<FileFrame>& frames)
{
    Frames unpacked;
    for (const FileFrame& frame : frames) {
        unpacked.Bytes.emplace_back(frame.Bytes.begin(), frame.Bytes.end());
        unpacked.Origins.push_back(frame.Origin);
    }
    return unpacked;
}

std::vector<std::string> AllBytes(const std::vector<std::string>& hexFrames)
{
    std::vector<std::string> bytes;
    for (const std::string& frame : hexFrames)
        bytes.push_back(Bytes(frame));
    return bytes;
}

class FrameFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::string Path(const std::string& name) const
    {
        return QDir(folder.path()).filePath(QString::fromStdString(name)).toStdString();
    }

    // `command` run by the shell in the test's folder, as a user would.
    void Tool(const std::string& command) const
    {
        const Outcome run = RunShell(command, folder.path());
        ASSERT_EQ(run.exitCode, 0) << command << "\n" << run.errors;
    }

    Frames Read(const std::string& name, const FileReading& reading = {}) const
    {
        return Unpacked(ReadFrameFile(Path(name), reading));
    }

    // The message of the error reading `name` gives, with the path written PATH.
    std::string Error(const std::string& name, const FileReading& reading = {}) const
    {
        try {
            ReadFrameFile(Path(name), reading);
        } catch (const InputError& error) {
            return WithoutPath(error.what());
        } catch (const UsageError& error) {
            return WithoutPath(error.what());
        }
        return "no error";
    }

    std::string WithoutPath(std::string message) const
    {
        const std::string path = folder.path().toStdString();
        for (std::size_t at = message.find(path); at != std::string::npos; at = message.find(path))
            message.replace(at, path.size(), "PATH");
        return message;
    }

    // Each frame an od dump, as text2pcap reads packets; then text2pcap's capture of them.
    void WriteCapture(const std::vector<std::string>& hexFrames, const std::string& options, const std::string& name) const
    {
        std::string dumps;
        for (std::size_t i = 0; i < hexFrames.size(); ++i) {
            const std::string frame = "frame" + std::to_string(i) + ".bin";
            WriteFile(folder.path(), frame, Bytes(hexFrames[i]));
            dumps += "od -A x -t x1 -v " + frame + "; ";
        }
        Tool("{ " + dumps + "} > packets.txt && text2pcap -q " + options + " packets.txt " + name);
    }

    QTemporaryDir folder;
};

// A dump tool's output for the bytes of "in.bin": 40 zero bytes, which dumps shorten to "*",
// then a DSMR telegram, whose text column holds digits, '|' and blanks, as a text column can.
struct DumpCase {
    std::string name;
    std::string command;  // writes "dump" from "in.bin"
    FileForm form;
};

void PrintTo(const DumpCase& row, std::ostream* out)
{
    *out << row.name;
}

class Dumps : public FrameFiles, public ::testing::WithParamInterface<DumpCase> {};

TEST_P(Dumps, GiveTheBytesTheyWereMadeFrom)
{
    const std::string bytes = std::string(40, '\0') + "|" + dsmrTelegrams[2];
    WriteFile(folder.path(), "in.bin", bytes);
    Tool(GetParam().command);
    FileReading reading;
    reading.Form = GetParam().form;
    const Frames frames = Read("dump", reading);
    ASSERT_EQ(frames.Bytes.size(), 1u) << ReadFile(folder.path(), "dump");
    EXPECT_EQ(frames.Bytes[0], bytes) << ReadFile(folder.path(), "dump");
    EXPECT_EQ(frames.Origins[0], "file \"" + Path("dump") + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Tools, Dumps,
    ::testing::Values(DumpCase{"Xxd", "xxd in.bin > dump", FileForm::Auto},
                      DumpCase{"XxdBytesUpperCaseEightColumns", "xxd -g1 -u -c8 in.bin > dump", FileForm::Auto},
                      DumpCase{"XxdAutoskip", "xxd -a in.bin > dump", FileForm::Auto},
                      DumpCase{"XxdPlain", "xxd -p in.bin > dump", FileForm::Auto},
                      DumpCase{"XxdPlainOfAnotherWidthAsXxd", "xxd -p -c 16 in.bin > dump", FileForm::Xxd},
                      DumpCase{"HexdumpCanonical", "hexdump -C in.bin > dump", FileForm::Auto},
                      DumpCase{"HexdumpCanonicalAsHexdump", "hexdump -C in.bin > dump", FileForm::OffsetDump},
                      DumpCase{"OdHexadecimalOffsets", "od -A x -t x1 in.bin > dump", FileForm::Auto},
                      DumpCase{"OdDecimalOffsets", "od -A d -t x1 in.bin > dump", FileForm::Auto},
                      DumpCase{"OdOctalOffsets", "od -t x1 in.bin > dump", FileForm::Auto},
                      DumpCase{"OdWithItsTextColumn", "od -A x -t x1z in.bin > dump", FileForm::Auto},
                      DumpCase{"OdWideAndWhole", "od -A x -t x1 -v -w32 in.bin > dump", FileForm::Auto}),
    RowName{});

// Dumps of several files, one after the other: the offsets start again at 0 for each, as
// text2pcap reads packets.
TEST_F(FrameFiles, DumpsOneAfterAnotherAreOneFrameEach)
{
    for (std::size_t i = 0; i < hdlcFrames.size(); ++i)
        WriteFile(folder.path(), "frame" + std::to_string(i) + ".bin", Bytes(hdlcFrames[i]));
    for (const std::string tool : {"xxd", "hexdump -C", "od -A x -t x1"}) {
        Tool("for f in frame0.bin frame1.bin frame2.bin; do " + tool + " $f; done > dumps");
        const Frames frames = Read("dumps");
        EXPECT_EQ(frames.Bytes, AllBytes(hdlcFrames)) << tool;
        EXPECT_EQ(frames.Origins.back(), "file \"" + Path("dumps") + "\", packet 3") << tool;
    }
}

// Wireshark's "Copy as Hex Dump" of one packet: a 4-digit offset, three blanks, the bytes, three
// blanks and the text column, the last line padded (ui/qt/utils/data_printer.cpp, hexTextDump).
TEST_F(FrameFiles, WiresharkHexDumpOfAPacket)
{
    WriteFile(folder.path(), "copied.txt",
              "0000   7e a0 23 21 00 02 00 23 73 f6 c5 81 80 14 05 02   ~.#!...#s.......\n"
              "0010   00 80 06 02 00 80 07 04 00 00 00 01 08 04 00 00   ................\n"
              "0020   00 01 ce 6a 7e                                    ...j~\n");
    EXPECT_EQ(Read("copied.txt").Bytes, std::vector<std::string>{Bytes(hdlcFrames[1])});
}

// Text files that are no dump: hex frames one a line as standard input takes them, and the
// telegrams of an ASCII protocol, which are binary frames like any other file.
TEST_F(FrameFiles, TextsAreHexFramesOrBinaryFrames)
{
    WriteFile(folder.path(), "frames.txt", modbusFrames[0] + "\r\n\r\n" + modbusFrames[1] + "\n" + modbusFrames[2]);
    const Frames hex = Read("frames.txt");
    EXPECT_EQ(hex.Bytes, (std::vector<std::string>{Bytes(modbusFrames[0]), Bytes(modbusFrames[1]), Bytes(modbusFrames[2])}));
    EXPECT_EQ(hex.Origins[1], "file \"" + Path("frames.txt") + "\", line 3");

    WriteFile(folder.path(), "telegram.txt", dsmrTelegrams[0]);
    EXPECT_EQ(Read("telegram.txt").Bytes, std::vector<std::string>{dsmrTelegrams[0]});

    FileReading binary;
    binary.Form = FileForm::Binary;
    EXPECT_EQ(Read("frames.txt", binary).Bytes, std::vector<std::string>{ReadFile(folder.path(), "frames.txt")});
}

TEST_F(FrameFiles, BinaryStreamSplitAtFlagsAndLines)
{
    std::string stream;
    for (const std::string& frame : hdlcFrames)
        stream += Bytes(frame);
    WriteFile(folder.path(), "serial.bin", stream);
    FileReading flags;
    flags.SplitAt = {0x7E};
    const Frames pieces = Read("serial.bin", flags);
    std::vector<std::string> unflagged;
    for (const std::string& frame : AllBytes(hdlcFrames))
        unflagged.push_back(frame.substr(1, frame.size() - 2));
    EXPECT_EQ(pieces.Bytes, unflagged);
    EXPECT_EQ(pieces.Origins[2], "file \"" + Path("serial.bin") + "\", piece 3");

    WriteFile(folder.path(), "lines.txt", "$PA,1*4F\r\n\r\n$PB,2*50\n$PC");
    FileReading lines;
    lines.SplitAtLineEnds = true;
    lines.Form = FileForm::Binary;
    EXPECT_EQ(Read("lines.txt", lines).Bytes, (std::vector<std::string>{"$PA,1*4F", "$PB,2*50", "$PC"}));
}

TEST_F(FrameFiles, PcapAndPcapngOfText2pcap)
{
    WriteCapture(modbusFrames, "-F pcap -l 147", "modbus.pcap");
    WriteCapture(modbusFrames, "-l 147", "modbus.pcapng");
    for (const std::string name : {"modbus.pcap", "modbus.pcapng"}) {
        const Frames frames = Read(name);
        EXPECT_EQ(frames.Bytes, AllBytes(modbusFrames)) << name;
        EXPECT_EQ(frames.Origins[3], "file \"" + Path(name) + "\", packet 4");
    }
}

// Packets are numbered in the file before the filter, as Wireshark numbers them.
TEST_F(FrameFiles, FilterAndPacketRangeOfAPcapng)
{
    WriteCapture(modbusFrames, "-l 147", "modbus.pcapng");
    FileReading unit11;
    unit11.Filter = "link[0] == 0x11";
    EXPECT_EQ(Read("modbus.pcapng", unit11).Bytes, AllBytes({modbusFrames[0], modbusFrames[1]}));
    unit11.Packets = {{2, 3}};
    const Frames second = Read("modbus.pcapng", unit11);
    EXPECT_EQ(second.Bytes, AllBytes({modbusFrames[1]}));
    EXPECT_EQ(second.Origins, std::vector<std::string>{"file \"" + Path("modbus.pcapng") + "\", packet 2"});
    FileReading lastTwo;
    lastTwo.Packets = {{3, PacketRange{}.Last}, {1, 1}};
    EXPECT_EQ(Read("modbus.pcapng", lastTwo).Bytes, AllBytes({modbusFrames[0], modbusFrames[2], modbusFrames[3]}));
}

// Standard input read as a file: the bytes read before (by the line reader) come first.
TEST_F(FrameFiles, StandardInputAsACapture)
{
    WriteCapture(modbusFrames, "-l 147", "modbus.pcapng");
    const std::string capture = ReadFile(folder.path(), "modbus.pcapng");
    const int descriptor = ::memfd_create("standard input", MFD_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, capture.data(), capture.size()), static_cast<ssize_t>(capture.size()));
    ASSERT_EQ(::lseek(descriptor, 10, SEEK_SET), 10);
    const Frames frames = Unpacked(ReadFrameStream(descriptor, capture.substr(0, 10), {}));
    ::close(descriptor);
    EXPECT_EQ(frames.Bytes, AllBytes(modbusFrames));
    EXPECT_EQ(frames.Origins[0], "standard input, packet 1");
}

// A file made by `command` in the test's folder, then read as `reading` says: the error.
struct ErrorCase {
    std::string name;
    std::string command;  // makes "f"
    FileReading reading;
    std::string error;    // the whole message, the folder written PATH
};

void PrintTo(const ErrorCase& row, std::ostream* out)
{
    *out << row.name;
}

class Errors : public FrameFiles, public ::testing::WithParamInterface<ErrorCase> {
protected:
    void SetUp() override
    {
        FrameFiles::SetUp();
        // Captures of the Modbus frames, and a telegram as a binary file, for the rows to cut.
        WriteCapture(modbusFrames, "-F pcap -l 147", "modbus.pcap");
        WriteFile(folder.path(), "in.bin", dsmrTelegrams[2]);
    }
};

TEST_P(Errors, NameTheFileAndTheReason)
{
    if (!GetParam().command.empty())
        Tool(GetParam().command);
    EXPECT_EQ(Error("f", GetParam().reading), GetParam().error);
}

FileReading Filtered(std::string filter)
{
    FileReading reading;
    reading.Filter = std::move(filter);
    return reading;
}

FileReading Ranged(std::vector<PacketRange> ranges)
{
    FileReading reading;
    reading.Packets = std::move(ranges);
    return reading;
}

FileReading Forced(FileForm form)
{
    FileReading reading;
    reading.Form = form;
    return reading;
}

// The pcap's first record header follows the 24-byte file header: its captured length at byte 32,
// its length on the wire at byte 36, little-endian as text2pcap writes them here.
INSTANTIATE_TEST_SUITE_P(
    Files, Errors,
    ::testing::Values(
        ErrorCase{"Missing", "", {}, "cannot read file \"PATH/f\": No such file or directory"},
        ErrorCase{"Folder", "mkdir f", {}, "cannot read file \"PATH/f\": Is a directory"},
        ErrorCase{"LongerThanTheLimit", "truncate -s 67108865 f", {},
                  "file \"PATH/f\": longer than 64 MiB, the limit of a file"},
        ErrorCase{"XxdLineLeftOut", "xxd in.bin | sed 2d > f", {},
                  "file \"PATH/f\", line 2: \"00000020: 3029 0d0a 302d 303a 312e 302e 3028 323...\" breaks the xxd "
                  "dump: the offset 00000020 is not where the bytes before it end, 00000010"},
        ErrorCase{"XxdLineOfOtherText", "xxd in.bin | sed '3s/.*/00000020: to be continued/' > f", {},
                  "file \"PATH/f\", line 3: \"00000020: to be continued\" breaks the xxd dump: an xxd line is an "
                  "offset, \": \", then groups of hex digits"},
        ErrorCase{"OdByteDamaged", "od -A x -t x1 in.bin | sed '2s/ 30 / 3o /' > f", {},
                  "file \"PATH/f\", line 2: \"000010 41 0d 0a 0d 0a 31 2d 33 3a 3o 2e 32 2e 38 28 35\" breaks the "
                  "hex dump: \"3o\" is not one hex byte; the dump needs one a column (hexdump -C, od -t x1)"},
        ErrorCase{"OdWordsInTheMachinesByteOrder", "od -A x -x in.bin > f", Forced(FileForm::OffsetDump),
                  "file \"PATH/f\", line 1: \"000000 452f 5453 5c35 3532 3733 3031 3030 5f30\" breaks the hex dump: "
                  "\"452f\" is not one hex byte; the dump needs one a column (hexdump -C, od -t x1)"},
        ErrorCase{"RepeatWithoutItsEnd", "head -c 64 /dev/zero | hexdump -C | head -2 > f", {},
                  "file \"PATH/f\", line 2: \"*\" breaks the hex dump: no offset follows this \"*\" to say how far "
                  "the line before it repeats"},
        ErrorCase{"HexFrameLineBroken", "printf '01 03 00 00 00 01 84 0A\\n01 0Y 02\\n' > f", {},
                  "frame \"01 0Y 02\" (file \"PATH/f\", line 2): 'Y' (character 5) is not a hexadecimal digit"},
        // The fourth packet, of 7 bytes, begins at byte 99 + 16.
        ErrorCase{"TruncatedPcap", "head -c 119 modbus.pcap > f", {},
                  "file \"PATH/f\": truncated dump file; tried to read 7 captured bytes, only got 4"},
        ErrorCase{"PcapHeaderOnly", "head -c 30 modbus.pcap > f", {},
                  "file \"PATH/f\": truncated dump file; tried to read 16 header bytes, only got 6"},
        ErrorCase{"PcapOfAnImpossibleLength", "cp modbus.pcap f && printf '\\377\\377\\377\\177' | dd of=f bs=1 seek=32 "
                  "conv=notrunc 2>/dev/null", {},
                  "file \"PATH/f\": invalid packet capture length 2147483647, bigger than snaplen of 262144"},
        ErrorCase{"PacketCutByTheSnapshotLength", "cp modbus.pcap f && printf '\\022' | dd of=f bs=1 seek=36 "
                  "conv=notrunc 2>/dev/null", {},
                  "file \"PATH/f\", packet 1: 8 of its 18 bytes captured; the capture's snapshot length cut it short"},
        ErrorCase{"CaptureForcedOnAnotherFile", "cp in.bin f", Forced(FileForm::Capture),
                  "file \"PATH/f\": unknown file format"},
        ErrorCase{"FilterThatDoesNotCompile", "cp modbus.pcap f", Filtered("link[0] = = 1"),
                  "file \"PATH/f\": --filter=\"link[0] = = 1\": can't parse filter expression: syntax error (link type "
                  "147)"},
        ErrorCase{"FilterThatLeavesNothing", "cp modbus.pcap f", Filtered("link[0] == 0x99"),
                  "file \"PATH/f\": no packet passes --filter"},
        ErrorCase{"RangePastTheLastPacket", "cp modbus.pcap f", Ranged({{3, 9}}),
                  "file \"PATH/f\" holds 4 packets; --packets asks for packet 9"},
        ErrorCase{"OpenRangePastTheLastPacket", "cp modbus.pcap f", Ranged({{5, PacketRange{}.Last}}),
                  "file \"PATH/f\" holds 4 packets; --packets asks for packet 5"},
        ErrorCase{"FilterOnABinaryFile", "cp in.bin f", Filtered("len > 3"),
                  "file \"PATH/f\" is no pcap or pcapng file, which --filter and --packets are for"},
        ErrorCase{"CaptureWithoutPackets", "printf '' > none.txt && text2pcap -q -F pcap -l 147 none.txt f", {},
                  "file \"PATH/f\" holds no packet"}),
    RowName{});

}  // namespace
