#include "command_line.h"

#include "check_words.h"
#include "hex_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <sys/stat.h>

namespace {

bool IsSeparator(char character)
{
    return character == ' ' || character == '\t' || character == ':' || character == '-' || character == ',';
}

// One character of a frame, for a message: the character itself in single quotes and its place.
std::string CharacterAt(std::string_view text, std::size_t offset)
{
    std::size_t number = 1;  // characters before it, plus one
    for (std::size_t at = 0; at < offset; at += Utf8CharacterLength(text.substr(at)))
        ++number;
    const std::string_view character = text.substr(offset, Utf8CharacterLength(text.substr(offset)));
    const std::string quoted = Quoted(character);
    return "'" + quoted.substr(1, quoted.size() - 2) + "' (character " + std::to_string(number) + ")";
}

// A bad value of an option, for its message: --init="FF-F": '-' (character 3) is not ...
UsageError BadValue(std::string_view option, std::string_view value, const std::string& why)
{
    return UsageError("--" + std::string(option) + "=" + Quoted(value) + ": " + why);
}

// A 16-bit value: one to four hexadecimal digits, 0x allowed.
std::uint16_t ReadHexWord(std::string_view option, std::string_view value)
{
    std::string_view digits = value;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.empty())
        throw BadValue(option, value, "a hexadecimal value of one to four digits is needed");
    unsigned result = 0;
    for (std::size_t i = 0; i < digits.size(); i += Utf8CharacterLength(digits.substr(i))) {
        const int digit = HexDigitValue(digits[i]);
        if (digit < 0)
            throw BadValue(option, value, CharacterAt(digits, i) + " is not a hexadecimal digit");
        result = result * 16 + static_cast<unsigned>(digit);
    }
    if (digits.size() > 4)
        throw BadValue(option, value, "more than four hexadecimal digits; a CRC-16 value is at most FFFF");
    return static_cast<std::uint16_t>(result);
}

// A number of frames: decimal digits.
std::size_t ReadCount(std::string_view option, std::string_view value)
{
    if (value.empty() || value.size() > 4)
        throw BadValue(option, value, "a number of frames, 0 to 9999, is needed");
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size(); i += Utf8CharacterLength(value.substr(i))) {
        if (value[i] < '0' || value[i] > '9')
            throw BadValue(option, value, CharacterAt(value, i) + " is not a decimal digit");
        count = count * 10 + static_cast<std::size_t>(value[i] - '0');
    }
    return count;
}

// "yes|no|both|any" as its words.
std::vector<std::string_view> WordsOf(std::string_view words)
{
    std::vector<std::string_view> list;
    for (std::size_t at = 0; at <= words.size();) {
        const std::size_t end = std::min(words.find('|', at), words.size());
        list.push_back(words.substr(at, end - at));
        at = end + 1;
    }
    return list;
}

// The place of `value` among `words`.
std::size_t ReadWord(std::string_view option, std::string_view words, std::string_view value)
{
    const std::vector<std::string_view> list = WordsOf(words);
    const auto found = std::find(list.begin(), list.end(), value);
    if (found != list.end())
        return static_cast<std::size_t>(found - list.begin());
    // "low or high", "one of yes, no, both, any"
    std::string listed = list.size() == 2 ? "" : "one of ";
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            listed += list.size() == 2 ? " or " : ", ";
        listed += list[i];
    }
    throw BadValue(option, value, "the value is " + listed);
}

// --split: hex bytes to cut at, or "line".
std::vector<std::uint8_t> ReadDelimiter(std::string_view option, std::string_view value)
{
    if (value == "line")
        return {};
    try {
        return ReadFrame(value, {}, 1).Bytes;
    } catch (const UsageError&) {
        throw BadValue(option, value, "hex bytes to cut at, such as 7E or 0D0A, or the word line, are needed");
    }
}

// --packets: "A-B", "A-" or "A", several with commas; packet numbers count from 1.
std::vector<PacketRange> ReadRanges(std::string_view option, std::string_view value)
{
    const auto number = [&](std::string_view digits) {
        std::uint64_t count = 0;
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != digits.npos)
            throw BadValue(option, value, "packet numbers from 1 are needed: A-B, A- or A, several with commas");
        for (const char digit : digits)
            count = count * 10 + static_cast<std::uint64_t>(digit - '0');
        if (count == 0)
            throw BadValue(option, value, "packets are numbered from 1");
        return count;
    };
    std::vector<PacketRange> ranges;
    for (std::size_t at = 0; at <= value.size();) {
        const std::size_t end = std::min(value.find(',', at), value.size());
        const std::string_view item = value.substr(at, end - at);
        const std::size_t dash = item.find('-');
        PacketRange range;
        range.First = number(item.substr(0, dash));
        if (dash == item.npos)
            range.Last = range.First;
        else if (dash + 1 < item.size())
            range.Last = number(item.substr(dash + 1));
        if (range.Last < range.First)
            throw BadValue(option, value, "the range " + std::string(item) + " ends before it begins");
        ranges.push_back(range);
        at = end + 1;
    }
    return ranges;
}

const CatalogueModel* ReadModelName(std::string_view option, std::string_view value)
{
    if (const CatalogueModel* model = FindCatalogueModelByName(value))
        return model;
    throw BadValue(option, value, "not the name of a CRC-16 set of the catalogue, such as CRC-16/MODBUS or X-25");
}

// What an option takes after its name.
enum class ValueKind {
    None,       // nothing: a switch such as --json
    Task,       // nothing: --calc or --verify, of which one may be given
    Answer,     // nothing: --help, --version, answered before the rest is read
    Hex,        // a 16-bit value: --init=FFFF
    Count,      // a number of frames, 0 to 9999: --tolerate=2
    Word,       // one of the words of its row: --reflected=yes
    ModelName,  // a catalogue set's name or alias: --model=MODBUS
    File,       // a file's path, the option given as often as there are files: --file=frames.bin
    Text,       // any text but none: --filter="udp port 502"
    Delimiter,  // hex bytes, or the word line: --split=7E
    Ranges,     // packet numbers: --packets=1-5,9
};

bool TakesValue(ValueKind kind)
{
    return kind != ValueKind::None && kind != ValueKind::Task && kind != ValueKind::Answer;
}

// The modes a command line runs in, one bit each: an option names those it goes with.
enum Mode : unsigned {
    FindMode = 1,    // the models that fit the frames
    ScanMode = 2,    // --scan: the same, the frames as captured
    CalcMode = 4,    // --calc
    VerifyMode = 8,  // --verify
};
constexpr unsigned searchModes = FindMode | ScanMode;
constexpr unsigned modelModes = CalcMode | VerifyMode;  // a model is given, not searched for
constexpr unsigned everyMode = searchModes | modelModes;

// A value as its kind reads it.
struct OptionValue {
    std::uint16_t Word = 0;                 // Hex
    std::size_t Number = 0;                 // Count; for Word, the place of the word among its row's
    const CatalogueModel* Model = nullptr;  // ModelName
    std::string_view Text;                  // File, Text
    std::vector<std::uint8_t> Bytes;        // Delimiter: empty for "line"
    std::vector<PacketRange> Ranges;        // Ranges
};

struct Option;

// The command line as read so far.
struct Reading {
    CommandLine Command;
    std::optional<Reflection> Reflected;  // none: --reflected not given
    std::optional<CheckKindSet> Kinds;    // none: --kind not given
    std::vector<const Option*> Given;
    // Frames are read once the options are known: --calc takes data of any length, and files are
    // read as --format and --split say.
    struct Source {
        enum { Typed, File, StandardInput } Kind;
        std::string Text;  // the frame as typed, or the file's path
        std::string Origin;
    };
    std::vector<Source> Sources;
};

// An option: how it is read, which modes take it, and its lines in the help.
struct Option {
    std::string_view Name;    // after "--"
    ValueKind Kind;
    std::string_view Values;  // after "=" in the help: HEX, K, NAME, or a Word option's words, '|' between them
    unsigned Modes;           // those it goes with
    void (*Apply)(Reading&, const OptionValue&);
    std::string_view Help;    // its lines, '\n' between them
    std::string_view Alias = {};  // a short form, such as -h
};

// The options in the order of the help.
// --format's words, in the order of its row.
constexpr FileForm formats[] = {FileForm::Auto,       FileForm::Binary,     FileForm::HexText,    FileForm::Xxd,
                                FileForm::OffsetDump, FileForm::OffsetDump, FileForm::OffsetDump, FileForm::Capture};

constexpr Option options[] = {
    {"init", ValueKind::Hex, "HEX", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Query.Init = value.Word; },
     "the register's initial value; solved from the frames if not given"},
    {"xorout", ValueKind::Hex, "HEX", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Query.XorOut = value.Word; },
     "the final XOR; solved from the frames if not given"},
    {"reflected", ValueKind::Word, "yes|no|both|any", everyMode,
     [](Reading& read, const OptionValue& value) {
         read.Reflected = std::array{Reflection::Yes, Reflection::No, Reflection::Both, Reflection::Any}[value.Number];
     },
     "refin = refout = true (yes), false (no), either (both, the\n"
     "default), or all four combinations (any)"},
    {"poly", ValueKind::Hex, "HEX", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Query.Poly = value.Word; },
     "try this polynomial only (normal notation: 8005, 1021)"},
    {"all", ValueKind::None, "", searchModes,
     [](Reading& read, const OptionValue&) { read.Command.Query.AllPolynomials = true; },
     "also polynomials without the x^0 term (even poly)"},
    {"scan", ValueKind::None, "", ScanMode, [](Reading& read, const OptionValue&) { read.Command.Scan = true; },
     "frames as captured: the covered bytes and the CRC field are\n"
     "looked for (sync bytes before, a trailer after, a CRC in the\n"
     "header or among the bytes it covers, in a zero-padded 4-byte\n"
     "field, or as ASCII hex), at every bit for frames given as bits"},
    {"tolerate", ValueKind::Count, "K", searchModes,
     [](Reading& read, const OptionValue& value) { read.Command.Tolerate = value.Number; },
     "also models that fit all frames but K; each names the\n"
     "frames it does not fit"},
    {"kind", ValueKind::Word, kindWords, everyMode,
     [](Reading& read, const OptionValue& value) { read.Kinds = KindsOfWord(value.Number); },
     "the kinds of check looked for: crc, sum (of the bytes),\n"
     "wordsum-be, wordsum-le (of 16-bit words), ones-complement\n"
     "(RFC 1071), fletcher16, xor16 (of 16-bit words),\n"
     "lfsr-digest16, or all (the default under --scan, else crc);\n"
     "for --calc and --verify the one applied (crc by default)"},
    {"calc", ValueKind::Task, "", CalcMode, [](Reading& read, const OptionValue&) { read.Command.Job = Task::Calc; },
     "print the CRC of each DATA under the model given, and DATA\n"
     "with the CRC appended"},
    {"verify", ValueKind::Task, "", VerifyMode,
     [](Reading& read, const OptionValue&) { read.Command.Job = Task::Verify; },
     "say for each FRAME whether its last two bytes are its CRC\n"
     "under the model given"},
    {"model", ValueKind::ModelName, "NAME", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Named = value.Model; },
     "a catalogue set: CRC-16/MODBUS, MODBUS, X-25, ... (any case;\n"
     "listed below); the model of --calc, --verify and --emit,\n"
     "the only one a search tries; or give --poly,\n"
     "--reflected=yes|no, --init and --xorout"},
    {"finish", ValueKind::Word, finishWords, modelModes,
     [](Reading& read, const OptionValue& value) { read.Command.Finish = static_cast<SumFinish>(value.Number); },
     "how a sum kind ends for --calc and --verify: the sum itself\n"
     "(plain, the default), its two's complement (negated) or\n"
     "its one's complement (inverted); --init is its start, and\n"
     "for lfsr-digest16 --poly is the generator, --init the key"},
    {"modulus", ValueKind::Word, modulusWords, modelModes,
     [](Reading& read, const OptionValue& value) { read.Command.Modulus = static_cast<std::uint16_t>(255 + value.Number); },
     "fletcher16's modulus for --calc and --verify: 255 (the\n"
     "default) or 256 (as UBX)"},
    {"byte-order", ValueKind::Word, "low|high", modelModes,
     [](Reading& read, const OptionValue& value) {
         read.Command.ByteOrder = std::array{CrcByteOrder::LowByteFirst, CrcByteOrder::HighByteFirst}[value.Number];
     },
     "the CRC's byte order for --calc and --verify (by default\n"
     "low byte first for reflected models, else high byte first)"},
    {"file", ValueKind::File, "PATH", everyMode,
     [](Reading& read, const OptionValue& value) {
         read.Sources.push_back({Reading::Source::File, std::string(value.Text), {}});
     },
     "read frames from this file, whatever its name; an argument\n"
     "that is no hex frame and names a file (or holds a /) does too"},
    {"format", ValueKind::Word, "auto|binary|hex|xxd|hexdump|od|text2pcap|pcap", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Files.Form = formats[value.Number]; },
     "how files are read: auto (the default) tells a pcap or\n"
     "pcapng, a hex dump, hex frames one a line and a binary\n"
     "frame apart; the others read every file so"},
    {"split", ValueKind::Delimiter, "HEX|line", everyMode,
     [](Reading& read, const OptionValue& value) {
         read.Command.Files.SplitAt = value.Bytes;
         read.Command.Files.SplitAtLineEnds = value.Bytes.empty();
     },
     "cut the frames of files at these bytes (7E) or at line\n"
     "ends, dropping them and the empty pieces"},
    {"filter", ValueKind::Text, "EXPR", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Files.Filter = std::string(value.Text); },
     "pcap and pcapng: the packets this BPF filter accepts, as\n"
     "tcpdump takes it (\"udp port 502\", \"link[0] == 0x11\")"},
    {"packets", ValueKind::Ranges, "A-B", everyMode,
     [](Reading& read, const OptionValue& value) { read.Command.Files.Packets = value.Ranges; },
     "pcap and pcapng: packets A to B, numbered from 1 in the file\n"
     "as Wireshark numbers them (1-20,25,30-)"},
    {"json", ValueKind::None, "", searchModes, [](Reading& read, const OptionValue&) { read.Command.Json = true; },
     "print a JSON array of objects instead of lines"},
    {"emit", ValueKind::Word, "c|python", searchModes,
     [](Reading& read, const OptionValue& value) {
         read.Command.Emit = std::array{CodeLanguage::C, CodeLanguage::Python}[value.Number];
     },
     "print the model (--model's, or the first found) as a C or\n"
     "Python function, with a test of the frames given"},
    {"explain", ValueKind::None, "", searchModes,
     [](Reading& read, const OptionValue&) { read.Command.Explain = true; },
     "say what the frames show instead of looking for models:\n"
     "the bytes alike and those that vary, and whether two of\n"
     "them behave as a linear check of the others (as a CRC's\n"
     "do) or an additive one (as a sum's do); with --json as a\n"
     "JSON object; with --tolerate, the frames that disagree"},
    {"help", ValueKind::Answer, "", everyMode, [](Reading& read, const OptionValue&) { read.Command.Help = true; },
     "print this help", "-h"},
    {"version", ValueKind::Answer, "", everyMode,
     [](Reading& read, const OptionValue&) { read.Command.Version = true; }, "print the version"},
};

// The option an argument such as --init=FFFF names; --help and --version only as themselves.
const Option* OptionNamed(std::string_view name)
{
    for (const Option& option : options) {
        if (option.Name == name && option.Kind != ValueKind::Answer)
            return &option;
    }
    return nullptr;
}

const Option* AnswerOption(std::string_view argument)
{
    for (const Option& option : options) {
        if (option.Kind == ValueKind::Answer &&
            ((argument.starts_with("--") && argument.substr(2) == option.Name) || argument == option.Alias))
            return &option;
    }
    return nullptr;
}

bool AlreadyGiven(const Reading& reading, const Option& option)
{
    // --calc and --verify choose the one task: the second of them repeats the first.
    if (option.Kind == ValueKind::Task)
        return reading.Command.Job != Task::Find;
    if (option.Kind == ValueKind::File)
        return false;
    return std::find(reading.Given.begin(), reading.Given.end(), &option) != reading.Given.end();
}

OptionValue ReadValue(const Option& option, std::string_view value)
{
    OptionValue read;
    switch (option.Kind) {
    case ValueKind::Hex:
        read.Word = ReadHexWord(option.Name, value);
        break;
    case ValueKind::Count:
        read.Number = ReadCount(option.Name, value);
        break;
    case ValueKind::Word:
        read.Number = ReadWord(option.Name, option.Values, value);
        break;
    case ValueKind::ModelName:
        read.Model = ReadModelName(option.Name, value);
        break;
    case ValueKind::File:
    case ValueKind::Text:
        if (value.empty())
            throw BadValue(option.Name, value, option.Kind == ValueKind::File ? "a file's path is needed"
                                                                               : "a filter expression is needed");
        read.Text = value;
        break;
    case ValueKind::Delimiter:
        read.Bytes = ReadDelimiter(option.Name, value);
        break;
    case ValueKind::Ranges:
        read.Ranges = ReadRanges(option.Name, value);
        break;
    case ValueKind::None:
    case ValueKind::Task:
    case ValueKind::Answer:
        break;
    }
    return read;
}

// Reads the option arguments[at], --name=value or --name value; returns the place of the last
// argument it took.
std::size_t ReadOption(const std::vector<std::string_view>& arguments, std::size_t at, Reading& reading)
{
    const std::string_view argument = arguments[at];
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? argument.npos : equals - 2);
    // Only the answers have a short form: -xinit=FFFF is no --init.
    const Option* option = argument.starts_with("--") ? OptionNamed(name) : nullptr;
    if (!option)
        throw UsageError("unknown option " + Quoted(argument) + "; crc16poly-cli --help lists the options");
    const std::string typed = "--" + std::string(name);
    if (!TakesValue(option->Kind) && equals != std::string_view::npos)
        throw UsageError(typed + " takes no value");
    if (AlreadyGiven(reading, *option))
        throw UsageError(typed + " is given twice");
    std::string_view value;
    if (TakesValue(option->Kind)) {
        if (equals != std::string_view::npos)
            value = argument.substr(equals + 1);
        else if (at + 1 == arguments.size())
            throw UsageError(typed + " needs a value: " + typed + "=...");
        else
            value = arguments[++at];
    }
    option->Apply(reading, ReadValue(*option, value));
    reading.Given.push_back(option);
    return at;
}

// Whether an argument holds only what a hex frame may: digits, separators, 0x prefixes.
bool TypedAsHex(std::string_view argument)
{
    bool typedAsHex = true;
    for (std::size_t i = 0; i < argument.size() && typedAsHex; ++i) {
        const char character = argument[i];
        const bool prefix = (character == 'x' || character == 'X') && i > 0 && argument[i - 1] == '0';
        typedAsHex = IsSeparator(character) || HexDigitValue(character) >= 0 || prefix;
    }
    return typedAsHex;
}

// Whether an argument that is no option names a file rather than typing a frame: see
// ReadCommandLine. A frame never holds a '/'.
bool NamesAFile(std::string_view argument)
{
    if (TypedAsHex(argument))
        return false;
    struct stat status {};
    return argument.find('/') != std::string_view::npos || ::stat(std::string(argument).c_str(), &status) == 0;
}

// The options that say how files are read, which also make "-" read as a file.
bool IsFileOption(const Option& option)
{
    return option.Name == "format" || option.Name == "split" || option.Name == "filter" || option.Name == "packets";
}

bool FileOptionsGiven(const Reading& reading)
{
    return std::any_of(reading.Given.begin(), reading.Given.end(), [](const Option* option) { return IsFileOption(*option); });
}

Mode ModeOf(const CommandLine& command)
{
    if (command.Job == Task::Calc)
        return CalcMode;
    if (command.Job == Task::Verify)
        return VerifyMode;
    return command.Scan ? ScanMode : FindMode;
}

// The option that chooses a mode; none for a search without --scan.
std::string ModeOption(unsigned mode)
{
    switch (mode) {
    case ScanMode:
        return "--scan";
    case CalcMode:
        return "--calc";
    case VerifyMode:
        return "--verify";
    }
    return {};
}

// "A", "A or B", "A, B or C".
std::string Listed(const std::vector<std::string>& items, std::string_view conjunction)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += i + 1 == items.size() ? " " + std::string(conjunction) + " " : std::string(", ");
        text += items[i];
    }
    return text;
}

// The options a mode refuses, in the order its message names them: the other mode and the options
// that take a value, then the plain switches.
std::vector<std::string> RefusedOptions(unsigned mode)
{
    std::vector<std::string> first;
    std::vector<std::string> switches;
    for (const Option& option : options) {
        if ((option.Modes & mode) != 0 || option.Kind == ValueKind::Task)
            continue;
        const bool plainSwitch = option.Modes != ScanMode && !TakesValue(option.Kind);
        (plainSwitch ? switches : first).push_back("--" + std::string(option.Name));
    }
    first.insert(first.end(), switches.begin(), switches.end());
    return first;
}

UsageError Refusal(const Option& option, unsigned mode)
{
    if (mode & modelModes)
        return UsageError(ModeOption(mode) + " takes a model, not " + Listed(RefusedOptions(mode), "or"));
    const std::string name = "--" + std::string(option.Name);
    if (option.Modes & FindMode)
        return UsageError(name + " is not for " + ModeOption(mode));
    std::vector<std::string> modes;
    for (const unsigned chosen : {ScanMode, CalcMode, VerifyMode}) {
        if (option.Modes & chosen)
            modes.push_back(ModeOption(chosen));
    }
    return UsageError(name + " is for " + Listed(modes, "and"));
}

void CheckModes(const Reading& reading)
{
    const Mode mode = ModeOf(reading.Command);
    for (const Option* option : reading.Given) {
        if ((option->Modes & mode) == 0)
            throw Refusal(*option, mode);
    }
}

// The model of --calc and --verify: a name, or the parameters that make one; for another kind, its
// own parameters.
void CheckModelGiven(const Reading& reading)
{
    const CommandLine& command = reading.Command;
    const std::optional<CheckKind> kind = OnlyKind(command.Kinds);
    if (!kind)
        throw UsageError(command.Job == Task::Find
                             ? "--model names a CRC-16 set: leave out --kind=all"
                             : ModeOption(ModeOf(command)) + " applies one kind of check: --kind=all is for searches");
    std::vector<std::string_view> given;
    for (const Option* option : reading.Given)
        given.push_back(option->Name);
    if (const std::string refusal = KindParameterRefusal(*kind, given); !refusal.empty())
        throw UsageError(refusal);
    if (*kind != CheckKind::Crc)
        return;
    const ModelQuery& query = command.Query;
    if (command.Named && (query.Poly || query.Init || query.XorOut || reading.Reflected))
        throw UsageError("--model gives every parameter: leave out --poly, --init, --xorout and --reflected");
    if (!command.Named &&
        (!query.Poly || (reading.Reflected != Reflection::Yes && reading.Reflected != Reflection::No)))
        throw UsageError("a model is needed: --model=NAME, or --poly with --reflected=yes or no (and --init, "
                         "--xorout)");
}

// In a search, --model is the one set tried.
void SearchNamedModelAlone(Reading& reading)
{
    CommandLine& command = reading.Command;
    if (!command.Named || command.Job != Task::Find)
        return;
    const CrcModel& model = command.Named->Model;
    command.Query.Poly = model.Poly;
    command.Query.Init = model.Init;
    command.Query.XorOut = model.XorOut;
    // The catalogue's CRC-16 sets all have refin equal to refout.
    reading.Reflected = model.RefIn ? Reflection::Yes : Reflection::No;
}

// Options that go with every mode but not with each other, or only with files.
void CheckCombinations(const Reading& reading)
{
    if (reading.Command.Emit && reading.Command.Json)
        throw UsageError("--emit prints code and --json the models found: give one of them");
    if (reading.Command.Emit && reading.Command.Kinds != crcKindOnly)
        throw UsageError("--emit prints a CRC's code: leave out --kind or give --kind=crc");
    if (reading.Command.Emit && reading.Command.Explain)
        throw UsageError("--emit prints a model's code and --explain what the frames show: give one of them");
    const bool files = std::any_of(reading.Sources.begin(), reading.Sources.end(), [](const Reading::Source& source) {
        return source.Kind != Reading::Source::Typed;
    });
    for (const Option* option : reading.Given) {
        if (IsFileOption(*option) && !files)
            throw UsageError("--" + std::string(option->Name) + " is for frames read from files, and no file is given");
    }
}

// Frames given as bits, (frame, its bits) each, are for --scan, which then takes each frame's
// bits, 8 a byte for those given as bytes.
void KeepBits(CommandLine& command, const std::vector<std::pair<std::size_t, std::size_t>>& bits)
{
    if (bits.empty())
        return;
    if (!command.Scan)
        throw UsageError("frames given as bits are for --scan");
    for (std::size_t f = 0; f < command.Query.Frames.size(); ++f)
        command.FrameBits.push_back(8 * command.Query.Frames[f].size());
    for (const auto& [frame, count] : bits)
        command.FrameBits[frame] = count;
}

void ReadFrames(Reading& reading, InputLines& input)
{
    CommandLine& command = reading.Command;
    const std::size_t minimum = command.Job == Task::Calc ? 1 : 3;
    std::vector<std::pair<std::size_t, std::size_t>> bits;  // (frame, its bits) of those given as bits
    const auto note = [&](std::optional<std::size_t> count) {
        if (count)
            bits.emplace_back(command.Query.Frames.size() - 1, *count);
    };
    const auto add = [&](const std::vector<std::uint8_t>& bytes, std::optional<std::size_t> count, std::string origin) {
        command.Query.Frames.push_back(bytes);
        note(count);
        command.Origins.push_back(std::move(origin));
    };
    const auto addRead = [&](std::vector<FileFrame> frames) {
        for (FileFrame& frame : frames) {
            if (frame.Bits ? *frame.Bits < 8 * minimum : frame.Bytes.size() < minimum)
                throw UsageError(frame.Origin + ": " + TooShort(minimum));
            add(std::move(frame.Bytes), frame.Bits, std::move(frame.Origin));
        }
    };
    for (const Reading::Source& source : reading.Sources) {
        switch (source.Kind) {
        case Reading::Source::Typed: {
            TypedFrame frame;
            try {
                frame = ReadFrame(source.Text, {}, minimum);
            } catch (const UsageError& error) {
                // "fram.bin" mistyped for "frame.bin" is no frame either: say both of a word that
                // may be a file's name.
                const std::string_view text = source.Text;
                if (!TypedAsHex(text) && !text.starts_with('{') &&
                    std::none_of(text.begin(), text.end(), [](char character) { return IsSeparator(character); }))
                    throw UsageError(std::string(error.what()) + ", and no file of that name exists");
                throw;
            }
            add(std::move(frame.Bytes), frame.Bits, source.Origin);
            break;
        }
        case Reading::Source::File:
            addRead(ReadFrameFile(source.Text, command.Files));
            break;
        case Reading::Source::StandardInput:
            if (FileOptionsGiven(reading)) {
                addRead(ReadFrameStream(input.Descriptor(), input.TakeBuffered(), command.Files));
                break;
            }
            for (std::string line; input.Next(line);) {
                if (line.find_first_not_of(" \t") == std::string::npos)
                    continue;
                // Told as text only in a message: a log may have millions of lines.
                const TypedFrame frame = ReadFrame(line, StandardInputLine(input.LineNumber()), minimum);
                command.Query.Frames.push_back(frame.Bytes);
                note(frame.Bits);
                command.Origins.PushLine(input.LineNumber());
            }
            break;
        }
    }
    if (command.Query.Frames.empty()) {
        if (!command.Emit)
            throw UsageError("no frame given; crc16poly-cli --help shows how to give them");
        if (!command.Named)
            CheckModelGiven(reading);
    }
    KeepBits(command, bits);
}

}  // namespace

std::string Quoted(std::string_view text)
{
    constexpr std::size_t longest = 64;
    constexpr std::size_t shownOfLonger = 48;
    std::string quoted = "\"";
    const auto escape = [&](std::string_view bytes) {
        for (const char character : bytes) {
            const auto byte = static_cast<unsigned char>(character);
            quoted += "\\x";
            quoted += hexDigits[byte >> 4];
            quoted += hexDigits[byte & 0xF];
        }
    };
    const bool cut = text.size() > longest;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = Utf8CharacterLength(text.substr(at));
        if (cut && at + length > shownOfLonger)
            break;
        const std::string_view character = text.substr(at, length);
        const auto lead = static_cast<unsigned char>(character[0]);
        const bool malformed = length == 1 && lead >= 0x80;
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0);
        if (malformed || control)
            escape(character);
        else
            quoted += character;
        at += length;
    }
    return quoted + (cut ? "...\"" : "\"");
}

std::string StandardInputLine(std::size_t line)
{
    return "standard input, line " + std::to_string(line);
}

void FrameOrigins::push_back(std::string origin)
{
    entries_.push_back(toldAsText | texts_.size());
    texts_.push_back(std::move(origin));
}

void FrameOrigins::PushLine(std::size_t line)
{
    entries_.push_back(line);
}

std::string FrameOrigins::operator[](std::size_t frame) const
{
    const std::uint64_t entry = entries_[frame];
    return (entry & toldAsText) ? texts_[entry & ~toldAsText] : StandardInputLine(entry);
}

TypedFrame ReadFrame(std::string_view text, std::string_view origin, std::size_t minimumBytes)
{
    // Built only for a message: most frames are read without one.
    const auto fail = [&](const std::string& why) -> void {
        throw UsageError("frame " + Quoted(text) + (origin.empty() ? std::string() : " (" + std::string(origin) + ")") +
                         ": " + why);
    };
    TypedFrame frame;
    std::vector<std::uint8_t>& bytes = frame.Bytes;
    bytes.reserve(text.size() / 2);
    // Bits as a receiver gives them: "{93}a5c3..." (the count, then the bits in hexadecimal from
    // the first byte's highest), or a run of 0 and 1 long enough for a frame ("0110...").
    std::size_t at = 0;
    std::optional<std::size_t> countedBits;
    const bool bitString = text.size() >= 8 * shortestFrame && text.find_first_not_of("01") == std::string_view::npos;
    if (!text.empty() && text[0] == '{') {
        const std::size_t close = text.find('}');
        if (close == std::string_view::npos)
            fail("'{' has no '}' after it: a count of bits is written {93}");
        if (close == 1 || close > 10)
            fail("a count of bits of one to nine decimal digits is needed between '{' and '}'");
        std::size_t count = 0;
        for (at = 1; at < close; at += Utf8CharacterLength(text.substr(at))) {
            if (text[at] < '0' || text[at] > '9')
                fail(CharacterAt(text, at) + " is not a decimal digit");
            count = count * 10 + static_cast<std::size_t>(text[at] - '0');
        }
        countedBits = count;
        at = close + 1;
    }
    if (countedBits || bitString) {
        std::size_t bits = 0;
        for (; at < text.size(); ++at) {
            if (IsSeparator(text[at]))
                continue;
            const int digit = bitString ? text[at] - '0' : HexDigitValue(text[at]);
            if (digit < 0)
                fail(CharacterAt(text, at) + " is not a hexadecimal digit");
            const unsigned width = bitString ? 1 : 4;  // bits a character holds
            for (unsigned bit = width; bit-- > 0; ++bits) {
                if (bits % 8 == 0)
                    bytes.push_back(0);
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | ((digit >> bit) & 1) << (7 - bits % 8));
            }
        }
        const std::size_t wanted = countedBits.value_or(bits);
        if (wanted < 8 * minimumBytes)
            fail("fewer than " + std::to_string(8 * minimumBytes) + " bits; a frame is its data, then its 16 CRC bits");
        // The digits of the count's bits, and of the rest of their last byte at most.
        const std::size_t fewest = (wanted + 3) / 4;
        const std::size_t most = 2 * ((wanted + 7) / 8);
        if (bits < wanted || bits > 4 * most)
            fail("{" + std::to_string(wanted) + "} needs " + std::to_string(fewest) +
                 (fewest == most ? "" : " or " + std::to_string(most)) + " hexadecimal digits, not " +
                 std::to_string(bits / 4));
        bytes.resize(most / 2);
        if (wanted % 8 != 0)
            bytes.back() = static_cast<std::uint8_t>(bytes.back() & (0xFF00u >> (wanted % 8)));
        frame.Bits = wanted;
        return frame;
    }
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        // A byte or a run of them, perhaps after 0x.
        if (text[at] == '0' && at + 1 < text.size() && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
            if (at + 2 == text.size() || IsSeparator(text[at + 2]))
                fail(CharacterAt(text, at + 1) + " has no hexadecimal digits after it");
            at += 2;
        }
        std::size_t digits = 0;
        for (; at < text.size() && !IsSeparator(text[at]); ++at, ++digits) {
            const int digit = HexDigitValue(text[at]);
            if (digit < 0)
                fail(CharacterAt(text, at) + " is not a hexadecimal digit");
            if (digits % 2 == 0)
                bytes.push_back(static_cast<std::uint8_t>(digit << 4));
            else
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | digit);
        }
        if (digits % 2 != 0)
            fail("odd number of hexadecimal digits: " + CharacterAt(text, at - 1) + " is left without a second digit");
    }
    if (bytes.size() < minimumBytes)
        fail(TooShort(minimumBytes));
    return frame;
}

std::string TooShort(std::size_t minimumBytes)
{
    return minimumBytes <= 1 ? "no bytes" : "fewer than three bytes; a frame is its data, then its two CRC bytes";
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments, InputLines& input)
{
    Reading reading;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument == "-" && !optionsEnded)
                reading.Sources.push_back({Reading::Source::StandardInput, {}, {}});
            else if (NamesAFile(argument))
                reading.Sources.push_back({Reading::Source::File, std::string(argument), {}});
            else
                reading.Sources.push_back({Reading::Source::Typed, std::string(argument), "argument " + std::to_string(at + 1)});
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (const Option* answer = AnswerOption(argument)) {
            answer->Apply(reading, {});
            return reading.Command;
        } else {
            at = ReadOption(arguments, at, reading);
        }
    }
    // --model and --emit are a CRC's: the other kinds only where they are not given.
    const bool scan = reading.Command.Scan && reading.Command.Job == Task::Find;
    reading.Command.Kinds = reading.Kinds.value_or(
        scan && !reading.Command.Named && !reading.Command.Emit ? everyCheckKind : crcKindOnly);
    CheckModes(reading);
    if (reading.Command.Job != Task::Find || reading.Command.Named)
        CheckModelGiven(reading);
    SearchNamedModelAlone(reading);
    reading.Command.Query.Reflected = reading.Reflected.value_or(Reflection::Both);
    CheckCombinations(reading);
    ReadFrames(reading, input);
    return reading.Command;
}

std::string OptionHelp()
{
    constexpr std::size_t column = 20;  // where every description starts
    const std::string indent(column, ' ');
    std::string text;
    for (const Option& option : options) {
        std::string line = "  " + (option.Alias.empty() ? "" : std::string(option.Alias) + ", ") + "--";
        line += option.Name;
        if (TakesValue(option.Kind))
            line += "=" + std::string(option.Values);
        line += line.size() + 2 <= column ? std::string(column - line.size(), ' ') : "\n" + indent;
        for (const char character : option.Help)
            line += character == '\n' ? "\n" + indent : std::string(1, character);
        text += line + "\n";
    }
    return text;
}

CrcModel ModelToApply(const CommandLine& command)
{
    if (command.Named)
        return command.Named->Model;
    const bool reflected = command.Query.Reflected == Reflection::Yes;
    return CrcModel{command.Query.Poly.value_or(0), command.Query.Init.value_or(0), reflected, reflected,
                    command.Query.XorOut.value_or(0)};
}
