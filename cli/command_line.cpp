#include "command_line.h"

#include "hex_text.h"

#include <algorithm>
#include <array>
#include <optional>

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
};

struct Option;

// The command line as read so far.
struct Reading {
    CommandLine Command;
    std::optional<Reflection> Reflected;  // none: --reflected not given
    std::vector<const Option*> Given;
    // Frames are read once the options are known: --calc takes data of any length.
    struct Typed {
        std::string Text;
        std::string Origin;
    };
    std::vector<Typed> Frames;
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
    {"calc", ValueKind::Task, "", CalcMode, [](Reading& read, const OptionValue&) { read.Command.Job = Task::Calc; },
     "print the CRC of each DATA under the model given, and DATA\n"
     "with the CRC appended"},
    {"verify", ValueKind::Task, "", VerifyMode,
     [](Reading& read, const OptionValue&) { read.Command.Job = Task::Verify; },
     "say for each FRAME whether its last two bytes are its CRC\n"
     "under the model given"},
    {"model", ValueKind::ModelName, "NAME", modelModes,
     [](Reading& read, const OptionValue& value) { read.Command.Named = value.Model; },
     "the catalogue set for --calc and --verify: CRC-16/MODBUS,\n"
     "MODBUS, X-25, ... (case-insensitive); or give --poly,\n"
     "--reflected=yes|no, --init and --xorout"},
    {"byte-order", ValueKind::Word, "low|high", everyMode,
     [](Reading& read, const OptionValue& value) {
         read.Command.ByteOrder = std::array{CrcByteOrder::LowByteFirst, CrcByteOrder::HighByteFirst}[value.Number];
     },
     "the CRC's byte order for --calc and --verify (by default\n"
     "low byte first for reflected models, else high byte first)"},
    {"json", ValueKind::None, "", searchModes, [](Reading& read, const OptionValue&) { read.Command.Json = true; },
     "print a JSON array of objects instead of lines"},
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
    return std::find(reading.Given.begin(), reading.Given.end(), &option) != reading.Given.end();
}

OptionValue ReadValue(const Option& option, std::string_view value)
{
    switch (option.Kind) {
    case ValueKind::Hex:
        return {.Word = ReadHexWord(option.Name, value)};
    case ValueKind::Count:
        return {.Number = ReadCount(option.Name, value)};
    case ValueKind::Word:
        return {.Number = ReadWord(option.Name, option.Values, value)};
    case ValueKind::ModelName:
        return {.Model = ReadModelName(option.Name, value)};
    case ValueKind::None:
    case ValueKind::Task:
    case ValueKind::Answer:
        break;
    }
    return {};
}

// Reads the option arguments[at], --name=value or --name value; returns the place of the last
// argument it took.
std::size_t ReadOption(const std::vector<std::string_view>& arguments, std::size_t at, Reading& reading)
{
    const std::string_view argument = arguments[at];
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? argument.npos : equals - 2);
    const Option* option = OptionNamed(name);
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

void ReadStandardInput(InputLines& input, std::vector<Reading::Typed>& frames)
{
    std::string line;
    while (input.Next(line)) {
        if (line.find_first_not_of(" \t") != std::string::npos)
            frames.push_back({line, "standard input, line " + std::to_string(input.LineNumber())});
    }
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

// The model of --calc and --verify: a name, or the parameters that make one.
void CheckModelGiven(const Reading& reading)
{
    const CommandLine& command = reading.Command;
    const ModelQuery& query = command.Query;
    if (command.Named && (query.Poly || query.Init || query.XorOut || reading.Reflected))
        throw UsageError("--model gives every parameter: leave out --poly, --init, --xorout and --reflected");
    if (!command.Named &&
        (!query.Poly || (reading.Reflected != Reflection::Yes && reading.Reflected != Reflection::No)))
        throw UsageError("a model is needed: --model=NAME, or --poly with --reflected=yes or no (and --init, "
                         "--xorout)");
}

void ReadFrames(Reading& reading)
{
    CommandLine& command = reading.Command;
    std::vector<TypedFrame> frames;
    for (const Reading::Typed& frame : reading.Frames)
        frames.push_back(ReadFrame(frame.Text, frame.Origin, command.Job == Task::Calc ? 1 : 3));
    if (frames.empty())
        throw UsageError("no frame given; crc16poly-cli --help shows how to give them");
    const bool inBits = std::any_of(frames.begin(), frames.end(), [](const TypedFrame& frame) { return frame.Bits; });
    if (inBits && !command.Scan)
        throw UsageError("frames given as bits are for --scan");
    for (TypedFrame& frame : frames) {
        if (inBits)
            command.FrameBits.push_back(frame.Bits.value_or(8 * frame.Bytes.size()));
        command.Query.Frames.push_back(std::move(frame.Bytes));
    }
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
        fail(minimumBytes <= 1 ? "no bytes" : "fewer than three bytes; a frame is its data, then its two CRC bytes");
    return frame;
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments, InputLines& input)
{
    Reading reading;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument == "-" && !optionsEnded)
                ReadStandardInput(input, reading.Frames);
            else
                reading.Frames.push_back({std::string(argument), {}});
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (const Option* answer = AnswerOption(argument)) {
            answer->Apply(reading, {});
            return reading.Command;
        } else {
            at = ReadOption(arguments, at, reading);
        }
    }
    reading.Command.Query.Reflected = reading.Reflected.value_or(Reflection::Both);
    CheckModes(reading);
    if (reading.Command.Job != Task::Find)
        CheckModelGiven(reading);
    ReadFrames(reading);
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
