// ReadCommandLine on arguments and a standard input cut from the input: the arguments are the
// NUL-separated pieces before the first pair of NUL bytes, standard input is what follows it,
// read with a line limit of 64 bytes so that the limit is reached too.
//
// Checked: a result has at least one frame of at least three bytes (one under --calc), and each
// frame given as an argument (in bytes or in bits) is the one a second, independent reading of the
// frame grammar gives; a refusal is a UsageError or an InputError whose message is one line of
// printable UTF-8 of bounded length, whatever bytes the arguments and lines held. Quoted() on each
// argument is checked the same way, and against the text it quotes.

#include "command_line.h"
#include "hex_text.h"
#include "utf8_characters.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// One line of text a terminal shows as it is: well-formed UTF-8 without C0, DEL or C1 controls.
bool IsPrintableLine(std::string_view text)
{
    for (const std::string_view character : fuzz::Characters(text)) {
        const auto lead = static_cast<unsigned char>(character[0]);
        if (character.size() == 1 && (lead < 0x20 || lead >= 0x7F))
            return false;
        if (character.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0)
            return false;
    }
    return true;
}

// Undoes Quoted() for a text without backslashes: the text back, or, when `cut`, its beginning
// before the "..." that must end it.
std::optional<std::string> Unquoted(std::string_view quoted, bool cut)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return std::nullopt;
    quoted = quoted.substr(1, quoted.size() - 2);
    if (cut && !quoted.ends_with("..."))
        return std::nullopt;
    if (cut)
        quoted.remove_suffix(3);
    std::string text;
    for (std::size_t at = 0; at < quoted.size(); ++at) {
        if (quoted[at] != '\\') {
            text += quoted[at];
            continue;
        }
        if (at + 3 >= quoted.size())
            return std::nullopt;
        if (quoted[at + 1] != 'x' || HexDigitValue(quoted[at + 2]) < 0 || HexDigitValue(quoted[at + 3]) < 0)
            return std::nullopt;
        text += static_cast<char>(HexDigitValue(quoted[at + 2]) * 16 + HexDigitValue(quoted[at + 3]));
        at += 3;
    }
    return text;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ':' || c == '-' || c == ','; }

// The frame grammar read token by token: separators cut the text into tokens, a token may begin
// with one 0x or 0X and is then an even, non-zero number of hexadecimal digits.
std::optional<std::vector<std::uint8_t>> ReferenceFrame(std::string_view text)
{
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
    while (at < text.size()) {
        if (IsSeparator(text[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < text.size() && !IsSeparator(text[end]))
            ++end;
        std::string_view token = text.substr(at, end - at);
        at = end;
        if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
            token.remove_prefix(2);
            if (token.empty())
                return std::nullopt;
        }
        if (token.size() % 2 != 0)
            return std::nullopt;
        for (std::size_t i = 0; i < token.size(); i += 2) {
            const int high = HexDigitValue(token[i]);
            const int low = HexDigitValue(token[i + 1]);
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
    }
    if (bytes.size() < 3)
        return std::nullopt;
    return bytes;
}

// The bit forms of the grammar: "{N}" then hexadecimal digits among separators, N bits (at least
// 24) from the first digit's highest, the digits giving N bits and at most the rest of their last
// byte; or 24 characters or more of 0 and 1 alone. Either left-aligned in bytes, the bits past
// the last 0. None for a text in neither form.
std::optional<std::optional<std::vector<std::uint8_t>>> ReferenceBits(std::string_view text)
{
    std::vector<int> bits;
    std::size_t count = 0;
    if (text.size() >= 24 && text.find_first_not_of("01") == std::string_view::npos) {
        for (const char character : text)
            bits.push_back(character - '0');
        count = bits.size();
    } else if (text.starts_with("{")) {
        const std::size_t close = text.find('}');
        if (close == std::string_view::npos || close == 1 || close > 10)
            return std::optional<std::vector<std::uint8_t>>{};
        for (std::size_t at = 1; at < close; ++at) {
            if (text[at] < '0' || text[at] > '9')
                return std::optional<std::vector<std::uint8_t>>{};
            count = count * 10 + static_cast<std::size_t>(text[at] - '0');
        }
        for (const char character : text.substr(close + 1)) {
            if (IsSeparator(character))
                continue;
            const int digit = HexDigitValue(character);
            if (digit < 0)
                return std::optional<std::vector<std::uint8_t>>{};
            for (int bit = 3; bit >= 0; --bit)
                bits.push_back((digit >> bit) & 1);
        }
        if (count < 24 || bits.size() < count || bits.size() > 8 * ((count + 7) / 8))
            return std::optional<std::vector<std::uint8_t>>{};
    } else {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((count + 7) / 8);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i / 8] = static_cast<std::uint8_t>(bytes[i / 8] | bits[i] << (7 - i % 8));
    return std::optional(bytes);
}

void CheckMessage(std::string_view message)
{
    Check(!message.empty(), "an empty message");
    Check(IsPrintableLine(message), "a message with a control character or malformed UTF-8");
    // Every piece of typed text in it is cut to 48 bytes, each at most four characters long.
    Check(message.size() <= 600, "a message longer than its quoted pieces allow");
}

}  // namespace

// Runs in an empty folder of its own, where an argument can name no file but "." and "..".
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/fuzz_command_line.XXXXXX";
    Check(::mkdtemp(folder) != nullptr && ::chdir(folder) == 0, "no empty folder to run in");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find(std::string_view("\0\0", 2));
    const std::string_view argumentText = input.substr(0, split);
    const std::string_view standardInput = split == std::string_view::npos ? std::string_view() : input.substr(split + 2);

    // An argument with a '/' names a file, and the fuzzer must not read /dev/zero or its own
    // standard input: '/' becomes '_'. No other file is there to name (see LLVMFuzzerInitialize).
    std::vector<std::string> owned;
    for (std::size_t at = 0; at <= argumentText.size();) {
        const std::size_t end = std::min(argumentText.find('\0', at), argumentText.size());
        owned.emplace_back(argumentText.substr(at, end - at));
        std::replace(owned.back().begin(), owned.back().end(), '/', '_');
        at = end + 1;
    }
    const std::vector<std::string_view> arguments(owned.begin(), owned.end());

    for (const std::string_view argument : arguments) {
        const std::string quoted = Quoted(argument);
        CheckMessage(quoted);
        if (argument.find('\\') == std::string_view::npos) {
            const bool cut = argument.size() > 64;
            const std::optional<std::string> back = Unquoted(quoted, cut);
            Check(back.has_value(), "a quoted text that is not \"...\" with \\xHH escapes, cut with ... when long");
            Check(cut ? argument.starts_with(*back) && back->size() <= 48 && back->size() + 4 > 48 : *back == argument,
                  "the quoted text is not the text, or not its beginning");
        }
    }

    const int descriptor = ::memfd_create("standard input", MFD_CLOEXEC);
    Check(descriptor >= 0, "no memory file");
    Check(::write(descriptor, standardInput.data(), standardInput.size()) == static_cast<ssize_t>(standardInput.size()),
          "standard input not written");
    Check(::lseek(descriptor, 0, SEEK_SET) == 0, "no rewind");
    InputLines lines(descriptor, 64);
    try {
        const CommandLine command = ReadCommandLine(arguments, lines);
        if (!command.Help && !command.Version) {
            Check(!command.Query.Frames.empty() || command.Emit, "a command line without frames accepted");
            // --calc takes data of one byte or more.
            const std::size_t shortest = command.Job == Task::Calc ? 1 : 3;
            for (const auto frame : command.Query.Frames)
                Check(frame.size() >= shortest, "a frame of fewer than three bytes accepted");
        }
    } catch (const UsageError& error) {
        CheckMessage(error.what());
    } catch (const InputError& error) {
        CheckMessage(error.what());
    }
    ::close(descriptor);

    // Each argument as a frame on its own, against the reference reading.
    for (const std::string_view argument : arguments) {
        const auto bitForm = ReferenceBits(argument);
        const std::optional<std::vector<std::uint8_t>> expected = bitForm ? *bitForm : ReferenceFrame(argument);
        try {
            const std::vector<std::uint8_t> bytes = ReadFrame(argument, "fuzz").Bytes;
            Check(expected.has_value(), "a frame accepted that the grammar refuses");
            Check(bytes == *expected, "a frame read as other bytes than the grammar gives");
        } catch (const UsageError& error) {
            Check(!expected.has_value(), "a frame refused that the grammar accepts");
            CheckMessage(error.what());
        }
    }
    return 0;
}
