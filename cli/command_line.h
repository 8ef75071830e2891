// The command line of crc16poly-cli: its options and the frames, read into a model query.
#pragma once

#include "check_kinds.h"
#include "code_emit.h"
#include "crc_solver.h"
#include "frame_files.h"
#include "input_lines.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Bad options or frames. what() is the whole message for standard error, without the program's
// name; the program exits with status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where each frame came from, as its text: "argument 2", "standard input, line 3", file
// "modbus.pcap", packet 4. A line of standard input is kept as its number, not as a string: a log
// may have millions of them.
class FrameOrigins {
public:
    void push_back(std::string origin);
    void PushLine(std::size_t line);  // "standard input, line N"
    std::string operator[](std::size_t frame) const;
    std::size_t size() const { return entries_.size(); }

private:
    static constexpr std::uint64_t toldAsText = std::uint64_t{1} << 63;  // the rest: a place in texts_
    std::vector<std::uint64_t> entries_;  // by frame, a line number or a text's place
    std::vector<std::string> texts_;
};

// "standard input, line 3": a frame's origin, for its messages.
std::string StandardInputLine(std::size_t line);

// What the command line does with the frames.
enum class Task {
    Find,    // the models that fit them
    Calc,    // --calc: the CRC of each, under the model given
    Verify,  // --verify: whether each fits the model given
};

// What the command line asks for.
struct CommandLine {
    ModelQuery Query;
    Task Job = Task::Find;
    bool Scan = false;              // --scan: the frames as captured, layouts tried
    // Under --scan, when a frame was given as bits, each frame's bits (8 a byte for those given as
    // bytes), left-aligned in its bytes of Query.Frames; empty otherwise.
    std::vector<std::size_t> FrameBits;
    std::size_t Tolerate = 0;       // --tolerate=K
    const CatalogueModel* Named = nullptr;    // --model=NAME
    std::optional<CrcByteOrder> ByteOrder;    // --byte-order=low|high
    // --kind: the kinds of check looked for (by default all under --scan without --model, else the
    // CRC), or the one --calc and --verify apply (by default the CRC), with --finish and --modulus.
    CheckKindSet Kinds = crcKindOnly;
    SumFinish Finish = SumFinish::Plain;
    std::uint16_t Modulus = 255;
    FileReading Files;                        // --format, --split, --filter, --packets
    FrameOrigins Origins;  // where each frame of Query.Frames came from
    std::optional<CodeLanguage> Emit;         // --emit=c|python
    bool Json = false;
    bool Explain = false;  // --explain: what the frames show, instead of models
    bool Help = false;     // --help: print the help and nothing else
    bool Version = false;  // --version
};

// Reads the arguments after the program's name. An argument made of hex digits, the separators
// and 0x alone is a frame, as typed; any other names a file where it holds a '/' or a file of that
// name exists (--file=PATH always does), and is otherwise a frame, refused for the character that
// is no hex digit. "-" stands for the frames on `input`: one a line (blank lines skipped, a
// carriage return before the line feed dropped), or, when --format, --split, --filter or
// --packets is given, read as a file is. Files and input are read whole before anything is
// answered (see ReadFrameFile). Throws UsageError for an unknown or repeated option, a bad value,
// a bad frame or one too short, or no frame at all (except for --emit with a model), and
// InputError when `input` or a file cannot be read; with --help or --version the rest is not
// checked. Option values and frames appear in messages as Quoted() gives them. For --calc and
// --verify the model is --model's, or --poly with --init, --xorout (0 when not given) and
// --reflected=yes|no, or a check of another --kind with its parameters; for --calc the DATA need
// one byte at least. In a search --model is the one set tried: its poly, init, xorout and bit
// order are set as if given.
CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments, InputLines& input);

// The options as --help lists them, a line or more each, in the order they are best read:
//   --init=HEX        the register's initial value; solved from the frames if not given
std::string OptionHelp();

// A piece of typed text for a message, in double quotes, safe to write to a terminal: control
// characters (C0, DEL and C1) and bytes outside well-formed UTF-8 as \xHH, and a text of more
// than 64 bytes cut after its first 48 (whole characters) and "...".
std::string Quoted(std::string_view text);

// A frame as typed: its bytes, and its bits when it was typed as bits, left-aligned in the bytes
// (the first bit is the first byte's highest; the bits past the last are 0).
struct TypedFrame {
    std::vector<std::uint8_t> Bytes;
    std::optional<std::size_t> Bits;
};

// The bytes of one frame as typed: hexadecimal digits of either case, two a byte, bytes
// separated or not by blanks, ':', '-' or ','; a 0x or 0X before the frame or before any byte.
// Or bits, as radio receivers give them: "{93}a5c3..." (their count in braces, then their
// hexadecimal digits, the last digit's or byte's bits past the count left over), or 0 and 1 alone,
// at least as many as the bytes needed (a hex frame of 0 and 1 digits alone is typed with
// blanks). `origin` is added to the frame's name in a message ("standard input, line 3"), empty
// for an argument. Throws UsageError naming the frame and the offending character for any other
// character, a byte with one digit, a 0x without digits, a count of bits that its digits do not
// give, or fewer than three bytes (24 bits):
//   frame "01 03 0G 00": 'G' (character 8) is not a hexadecimal digit
TypedFrame ReadFrame(std::string_view text, std::string_view origin = {}, std::size_t minimumBytes = 3);

// Why a frame of fewer than `minimumBytes` (1 or 3) is refused, for its message:
//   fewer than three bytes; a frame is its data, then its two CRC bytes
std::string TooShort(std::size_t minimumBytes);

// The model of --calc and --verify: --model's, or --poly, --init, --xorout, --reflected=yes|no.
CrcModel ModelToApply(const CommandLine& command);
