// Frames read from files, in the forms captures are kept in: a binary file is one frame (as RevEng's
// -f and delsum take it), a text file is hex frames one a line or one of the common hex dumps, and
// a pcap or pcapng file gives one frame a packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The largest binary or text file read: it is read whole, so that /dev/zero or a stray disk image
// ends with a message rather than at the end of memory. Captures are read a packet at a time and
// have no such limit.
inline constexpr std::size_t maxFileBytes = 64 * 1024 * 1024;

// How a file's bytes become frames.
enum class FileForm {
    Auto,        // recognised from the file itself; see ReadFrameFile
    Binary,      // the whole file is one frame
    HexText,     // hex frames one a line, as standard input takes them; or one xxd -p dump
    Xxd,         // xxd's dump ("00000000: 0103 0000 0001 840a  ........"), or xxd -p's of any width
    OffsetDump,  // an offset and one hex byte a column: hexdump -C, od -t x1 (-A x, d or o),
                 // Wireshark's "Copy as Hex Dump" and text2pcap's input
    Capture,     // pcap or pcapng, through libpcap
};

// Packets First to Last of a capture, numbered from 1 in the order of the file, as Wireshark
// numbers them; Last is the largest value for "to the end".
struct PacketRange {
    std::uint64_t First = 1;
    std::uint64_t Last = std::numeric_limits<std::uint64_t>::max();
};

// What the options say about reading files.
struct FileReading {
    FileForm Form = FileForm::Auto;
    std::vector<std::uint8_t> SplitAt;    // --split=HEX: the delimiter; empty for none
    bool SplitAtLineEnds = false;         // --split=line: at each LF, a CR before it dropped too
    std::optional<std::string> Filter;    // --filter: a BPF filter as tcpdump takes it
    std::vector<PacketRange> Packets;     // --packets; empty for every packet

    bool Splits() const { return SplitAtLineEnds || !SplitAt.empty(); }
};

// One frame of a file and where it came from, for messages and the emitted test:
//   file "modbus.pcapng", packet 3
struct FileFrame {
    std::vector<std::uint8_t> Bytes;
    std::string Origin;
    std::optional<std::size_t> Bits = std::nullopt;  // a line of hex text given as bits, left-aligned in Bytes (ReadFrame)
};

// A file's bytes, or what could be read of a file: the reader that fails throws InputError (see
// input_lines.h) with the whole message, which names the file and the reason:
//   file "capture.pcap": truncated dump file; tried to read 16 header bytes, only got 7
// and nothing is answered from the part read before.

// Every frame of the file at `path`, in order. A file in the Auto form is
//  - a capture when it begins with the magic number of pcap (either byte order, microsecond or
//    nanosecond time stamps) or of pcapng;
//  - binary when it holds a byte other than a printable ASCII character, a tab, a CR or a LF;
//  - otherwise a text, read in the form its first non-blank line opens: an xxd line (8 or more
//    hex digits of offset, ": "), an offset dump line (4 or more zeros of offset, then one hex
//    byte a column; or 6 or more zeros, as od and hexdump write them), or a hex frame as standard
//    input takes it; that line or a later one that breaks the form is an error naming it. A text whose first line opens none (an ASCII protocol's
//    sentence such as "$GPGGA,...*4F") is binary, one frame.
// Frames are split as `reading` says, and empty pieces dropped. Throws InputError for a file that
// cannot be opened or read (missing, a directory, unreadable), one over maxFileBytes, a dump line
// that breaks the dump's form, a capture libpcap cannot read to its end, and, for captures, a
// bad filter, a packet cut short by the capture's snapshot length, a range past the last packet,
// or no packet left by the filter and the range; UsageError (see command_line.h) for a line of a
// hex text that is no hex frame.
std::vector<FileFrame> ReadFrameFile(const std::string& path, const FileReading& reading);

// The same for standard input, already open as `descriptor`; `buffered` holds what was read from
// it before.
std::vector<FileFrame> ReadFrameStream(int descriptor, std::string buffered, const FileReading& reading);
