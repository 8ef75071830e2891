#include "command_line.h"

#include "hex_text.h"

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

// A 16-bit value of an option: one to four hexadecimal digits, 0x allowed.
std::uint16_t ReadOptionValue(std::string_view option, std::string_view value)
{
    const std::string name = "--" + std::string(option) + "=" + Quoted(value);
    std::string_view digits = value;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if (digits.empty())
        throw UsageError(name + ": a hexadecimal value of one to four digits is needed");
    unsigned result = 0;
    for (std::size_t i = 0; i < digits.size(); i += Utf8CharacterLength(digits.substr(i))) {
        const int digit = HexDigitValue(digits[i]);
        if (digit < 0)
            throw UsageError(name + ": " + CharacterAt(digits, i) + " is not a hexadecimal digit");
        result = result * 16 + static_cast<unsigned>(digit);
    }
    if (digits.size() > 4)
        throw UsageError(name + ": more than four hexadecimal digits; a CRC-16 value is at most FFFF");
    return static_cast<std::uint16_t>(result);
}

// A count of --tolerate: decimal digits.
std::size_t ReadCount(std::string_view option, std::string_view value)
{
    const std::string name = "--" + std::string(option) + "=" + Quoted(value);
    if (value.empty() || value.size() > 4)
        throw UsageError(name + ": a number of frames, 0 to 9999, is needed");
    std::size_t count = 0;
    for (std::size_t i = 0; i < value.size(); i += Utf8CharacterLength(value.substr(i))) {
        if (value[i] < '0' || value[i] > '9')
            throw UsageError(name + ": " + CharacterAt(value, i) + " is not a decimal digit");
        count = count * 10 + static_cast<std::size_t>(value[i] - '0');
    }
    return count;
}

Reflection ReadReflection(std::string_view value)
{
    if (value == "yes")
        return Reflection::Yes;
    if (value == "no")
        return Reflection::No;
    if (value == "both")
        return Reflection::Both;
    if (value == "any")
        return Reflection::Any;
    throw UsageError("--reflected=" + Quoted(value) + ": the value is one of yes, no, both, any");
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

std::vector<std::uint8_t> ReadFrame(std::string_view text, std::string_view origin, std::size_t minimumBytes)
{
    // Built only for a message: most frames are read without one.
    const auto fail = [&](const std::string& why) -> void {
        throw UsageError("frame " + Quoted(text) + (origin.empty() ? std::string() : " (" + std::string(origin) + ")") +
                         ": " + why);
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    std::size_t at = 0;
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
    return bytes;
}

CommandLine ReadCommandLine(const std::vector<std::string_view>& arguments, InputLines& input)
{
    CommandLine command;
    ModelQuery& query = command.Query;
    bool tolerateGiven = false;
    std::optional<Reflection> reflected;
    bool optionsEnded = false;
    // Frames are read once the options are known: --calc takes data of any length.
    struct Typed {
        std::string Text;
        std::string Origin;
    };
    std::vector<Typed> typed;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            if (argument == "-" && !optionsEnded) {
                std::string line;
                while (input.Next(line)) {
                    if (line.find_first_not_of(" \t") != std::string::npos)
                        typed.push_back({line, "standard input, line " + std::to_string(input.LineNumber())});
                }
            } else {
                typed.push_back({std::string(argument), {}});
            }
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "-h" || argument == "--help") {
            command.Help = true;
            return command;
        }
        if (argument == "--version") {
            command.Version = true;
            return command;
        }
        // --name=value or --name value
        const std::size_t equals = argument.find('=');
        const std::string_view option = argument.substr(2, equals == std::string_view::npos ? argument.npos : equals - 2);
        const auto value = [&]() -> std::string_view {
            if (equals != std::string_view::npos)
                return argument.substr(equals + 1);
            if (i + 1 == arguments.size())
                throw UsageError("--" + std::string(option) + " needs a value: --" + std::string(option) + "=...");
            return arguments[++i];
        };
        const auto once = [&](bool alreadyGiven) {
            if (alreadyGiven)
                throw UsageError("--" + std::string(option) + " is given twice");
        };
        const auto noValue = [&] {
            if (equals != std::string_view::npos)
                throw UsageError("--" + std::string(option) + " takes no value");
        };
        if (option == "init") {
            once(query.Init.has_value());
            query.Init = ReadOptionValue(option, value());
        } else if (option == "xorout") {
            once(query.XorOut.has_value());
            query.XorOut = ReadOptionValue(option, value());
        } else if (option == "poly") {
            once(query.Poly.has_value());
            query.Poly = ReadOptionValue(option, value());
        } else if (option == "reflected") {
            once(reflected.has_value());
            reflected = ReadReflection(value());
        } else if (option == "all") {
            noValue();
            once(query.AllPolynomials);
            query.AllPolynomials = true;
        } else if (option == "json") {
            noValue();
            once(command.Json);
            command.Json = true;
        } else if (option == "scan") {
            noValue();
            once(command.Scan);
            command.Scan = true;
        } else if (option == "tolerate") {
            once(tolerateGiven);
            tolerateGiven = true;
            command.Tolerate = ReadCount(option, value());
        } else if (option == "calc" || option == "verify") {
            noValue();
            once(command.Job != Task::Find);
            command.Job = option == "calc" ? Task::Calc : Task::Verify;
        } else if (option == "model") {
            once(command.Named != nullptr);
            const std::string_view name = value();
            command.Named = FindCatalogueModelByName(name);
            if (!command.Named)
                throw UsageError("--model=" + Quoted(name) +
                                 ": not the name of a CRC-16 set of the catalogue, such as CRC-16/MODBUS or X-25");
        } else if (option == "byte-order") {
            once(command.ByteOrder.has_value());
            const std::string_view order = value();
            if (order == "low")
                command.ByteOrder = CrcByteOrder::LowByteFirst;
            else if (order == "high")
                command.ByteOrder = CrcByteOrder::HighByteFirst;
            else
                throw UsageError("--byte-order=" + Quoted(order) + ": the value is low or high");
        } else {
            throw UsageError("unknown option " + Quoted(argument) + "; crc16poly-cli --help lists the options");
        }
    }
    query.Reflected = reflected.value_or(Reflection::Both);
    if (command.Job == Task::Find) {
        if (command.Named)
            throw UsageError("--model is for --calc and --verify");
    } else {
        if (command.Scan || tolerateGiven || query.AllPolynomials || command.Json)
            throw UsageError(std::string(command.Job == Task::Calc ? "--calc" : "--verify") +
                             " takes a model, not --scan, --tolerate, --all or --json");
        if (command.Named && (query.Poly || query.Init || query.XorOut || reflected))
            throw UsageError("--model gives every parameter: leave out --poly, --init, --xorout and --reflected");
        if (!command.Named && (!query.Poly || (reflected != Reflection::Yes && reflected != Reflection::No)))
            throw UsageError("a model is needed: --model=NAME, or --poly with --reflected=yes or no (and --init, "
                             "--xorout)");
    }
    for (const Typed& frame : typed)
        query.Frames.push_back(ReadFrame(frame.Text, frame.Origin, command.Job == Task::Calc ? 1 : 3));
    if (query.Frames.empty())
        throw UsageError("no frame given; crc16poly-cli --help shows how to give them");
    return command;
}

CrcModel ModelToApply(const CommandLine& command)
{
    if (command.Named)
        return command.Named->Model;
    const bool reflected = command.Query.Reflected == Reflection::Yes;
    return CrcModel{command.Query.Poly.value_or(0), command.Query.Init.value_or(0), reflected, reflected,
                    command.Query.XorOut.value_or(0)};
}
