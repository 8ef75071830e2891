// IniFile on a file that holds the input bytes, in a folder of this process's own.
//
// Reads must neither crash nor hang and give a piece of one line of the file, whole. One value
// taken from the input is then written to [TfmMain], under a fixed key or under one named in the
// input, and must read back as written; the file must be the old one with exactly that key's line
// replaced, or with one key line (or a [TfmMain] line and a key line) put in, every other byte
// where it was. A save of several keys in one update must then read back each of them.
// ParseProfileInteger and PositionWords get the input and the values read.

#include "hex_text.h"
#include "ini_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// Set once the folder exists. abort() runs no destructors, and a RAM disk would keep the folder
// of every failed run until the next boot.
void (*removeFolder)() = nullptr;

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        if (removeFolder != nullptr)
            removeFolder();
        std::abort();
    }
}

constexpr std::string_view FileName = "crc16poly.INI";
constexpr std::string_view Section = "TfmMain";
const std::string Default = "\x01<default>";

// Made once: every write ends in an fsync, which costs next to nothing on a RAM disk.
class Folder {
public:
    Folder()
    {
        struct stat status {};
        std::string base = ::stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) ? "/dev/shm" : "";
        if (base.empty()) {
            const char* temporary = std::getenv("TMPDIR");
            base = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
        }
        std::string pattern = base + "/crc16poly-fuzz-XXXXXX";
        Check(::mkdtemp(pattern.data()) != nullptr, "no temporary folder");
        path_ = pattern;
    }

    ~Folder() { Remove(); }

    void Remove() const
    {
        for (const std::string& name : Names())
            ::unlink((path_ + "/" + name).c_str());
        ::rmdir(path_.c_str());
    }

    const std::string& Path() const { return path_; }

    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        if (DIR* folder = ::opendir(path_.c_str())) {
            while (const dirent* entry = ::readdir(folder)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..")
                    names.push_back(name);
            }
            ::closedir(folder);
        }
        return names;
    }

private:
    std::string path_;
};

const Folder& TheFolder()
{
    static const Folder folder;
    removeFolder = [] { TheFolder().Remove(); };
    return folder;
}

void PutFile(const std::string& path, std::string_view bytes)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    Check(descriptor >= 0, "cannot create the INI file");
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        Check(written > 0, "cannot write the INI file");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(descriptor);
}

std::string FileBytes(const std::string& path)
{
    std::string bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    Check(descriptor >= 0, "cannot open the INI file");
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        Check(got >= 0, "cannot read the INI file");
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(descriptor);
    return bytes;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Lines cut after each line ending: a line feed, a carriage return and a line feed, or a carriage
// return alone. The last line may have none.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        if (end != std::string_view::npos && text.substr(end, 2) == "\r\n")
            ++length;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

// The line ending: "\r\n", "\n", "\r", or nothing.
std::string_view EndingOf(std::string_view line)
{
    if (line.ends_with("\r\n"))
        return line.substr(line.size() - 2);
    if (line.ends_with('\n') || line.ends_with('\r'))
        return line.substr(line.size() - 1);
    return {};
}

// The first key named in the input: from its first line with an '=' that is not a comment or a
// section header. Taking it from the text keeps the fuzzer writing to keys that exist.
std::optional<std::string_view> KeyInInput(std::string_view input)
{
    for (const std::string_view line : Lines(input)) {
        const std::string_view trimmed = Trimmed(line.substr(0, line.size() - EndingOf(line).size()));
        if (trimmed.empty() || trimmed.front() == '[' || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            return Trimmed(line.substr(0, equals));
    }
    return std::nullopt;
}

// The name of the input's first section header, however it is closed.
std::string_view FirstSection(std::string_view input)
{
    for (const std::string_view line : Lines(input)) {
        const std::string_view trimmed = Trimmed(line.substr(0, line.size() - EndingOf(line).size()));
        if (!trimmed.empty() && trimmed.front() == '[') {
            const std::string_view inside = trimmed.substr(1);
            return Trimmed(inside.substr(0, inside.find(']')));
        }
    }
    return Section;
}

// What ParseProfileInteger should make of `text`, worked out with std::from_chars.
std::optional<std::int32_t> ExpectedInteger(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    int base = 10;
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.starts_with(prefix)) {
            base = 16;
            text.remove_prefix(prefix.size());
            break;
        }
    }
    bool negative = false;
    if (base == 10 && !text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // from_chars takes no sign for an unsigned number, so a second sign fails here as it should.
    std::uint64_t magnitude = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, magnitude, base);
    if (text.empty() || error != std::errc() || stop != end)
        return std::nullopt;
    if (base == 16)
        return magnitude <= 0xFFFFFFFFu ? std::optional(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude)))
                                        : std::nullopt;
    if (negative)
        return magnitude <= 2147483648u ? std::optional(static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)))
                                        : std::nullopt;
    return magnitude <= 2147483647u ? std::optional(static_cast<std::int32_t>(magnitude)) : std::nullopt;
}

// A value read is the default or a piece of one line of the file.
void CheckRead(std::string_view file, const std::string& value)
{
    Check(ParseProfileInteger(value) == ExpectedInteger(value), "integer setting misread");
    (void)PositionWords(value);
    if (value == Default)
        return;
    Check(value.find_first_of("\r\n") == std::string::npos, "value spans lines");
    Check(file.find(value) != std::string_view::npos, "value is not a piece of the file");
}

// The file after a successful write must be the old one with exactly one of these changes. New
// lines end the way the file's first line does, line feeds in a file without a line end.
bool IsTheOneChange(std::string_view before, std::string_view after, std::string_view key, std::string_view stored)
{
    const std::vector<std::string_view> lines = Lines(before);
    const std::string eol = lines.empty() || EndingOf(lines.front()).empty() ? "\n" : std::string(EndingOf(lines.front()));
    const std::string keyLine = std::string(key) + "=" + std::string(stored) + eol;
    const bool openEnd = !lines.empty() && EndingOf(lines.back()).empty();
    const std::string closed = std::string(before) + (openEnd ? eol : "");

    // The key's line, given its new value under the file's own spelling of the key.
    const auto replaced = [&](std::string_view line) -> std::optional<std::string> {
        const std::string_view ending = EndingOf(line);
        const std::string_view content = line.substr(0, line.size() - ending.size());
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos || !EqualIgnoringAsciiCase(Trimmed(content.substr(0, equals)), key))
            return std::nullopt;
        return std::string(Trimmed(content.substr(0, equals))) + "=" + std::string(stored) + std::string(ending);
    };

    // Appended: a key line, or a section with it. An unterminated last line gets its line ending.
    if (after == closed + keyLine || after == closed + "[" + std::string(Section) + "]" + eol + keyLine)
        return true;

    if (after == before) {
        for (const std::string_view line : lines)
            if (replaced(line) == std::string(line))
                return true;
        return false;
    }

    // Where the first changed line starts. An unterminated line is whole only at the very end.
    const auto unchanged = [&](std::size_t offset, std::string_view line) {
        return !EndingOf(line).empty() ? after.substr(offset, line.size()) == line : after.substr(offset) == line;
    };
    std::size_t offset = 0;
    std::size_t index = 0;
    while (index < lines.size() && unchanged(offset, lines[index])) {
        offset += lines[index].size();
        ++index;
    }
    const std::string head(before.substr(0, offset));
    if (after == head + keyLine + std::string(before.substr(offset)))
        return true;
    if (index == lines.size())
        return false;
    const std::optional<std::string> line = replaced(lines[index]);
    return line && after == head + *line + std::string(before.substr(offset + lines[index].size()));
}

void FuzzIntegers(std::string_view input)
{
    Check(ParseProfileInteger(input) == ExpectedInteger(input), "integer text misread");

    // The words are the maximal runs of non-separators: in order, apart, the input less its
    // separators when joined.
    const auto isSeparator = [](char c) { return c == ',' || c == ' ' || c == '\t'; };
    const std::vector<std::string_view> words = PositionWords(input);
    std::string withoutSeparators;
    for (const char c : input)
        if (!isSeparator(c))
            withoutSeparators.push_back(c);
    std::string joined;
    const char* previousEnd = nullptr;
    for (const std::string_view word : words) {
        Check(!word.empty(), "empty position word");
        Check(word.data() >= input.data() && word.data() + word.size() <= input.data() + input.size(),
              "position word outside the text");
        Check(previousEnd == nullptr || word.data() > previousEnd, "position words not apart or out of order");
        for (const char c : word)
            Check(!isSeparator(c), "position word holds a separator");
        previousEnd = word.data() + word.size();
        joined.append(word);
    }
    Check(joined == withoutSeparators, "position words lose or add bytes");

    // Numbers near and past the 32-bit limits, written the ways a settings file may hold them:
    // within the limits they read back, beyond them they give nothing.
    std::uint64_t wide = 0;
    for (std::size_t i = 0; i < 8 && i < input.size(); ++i)
        wide = (wide << 8) | static_cast<unsigned char>(input[i]);
    const std::int64_t step = static_cast<signed char>(input.empty() ? 0 : input[0]);
    const auto signedWide = static_cast<std::int64_t>(wide);
    for (const std::int64_t number : {std::int64_t{static_cast<std::int32_t>(wide)}, signedWide, signedWide % (std::int64_t{1} << 34),
                                      std::int64_t{INT32_MAX} + step, std::int64_t{INT32_MIN} + step}) {
        const std::optional<std::int32_t> expected =
            number >= INT32_MIN && number <= INT32_MAX ? std::optional(static_cast<std::int32_t>(number)) : std::nullopt;
        const std::string decimal = std::to_string(number);
        const std::string zeroPadded = number < 0 ? "-000" + decimal.substr(1) : "+000" + decimal;
        for (const std::string& text : {decimal, " \t" + decimal, zeroPadded})
            Check(ParseProfileInteger(text) == expected, "a decimal number misread");
    }
    for (const std::uint64_t pattern : {wide & 0xFFFFFFFFu, wide, wide >> 28, std::uint64_t{0xFFFFFFFFu} + static_cast<std::uint64_t>(step)}) {
        const std::optional<std::int32_t> expected =
            pattern <= 0xFFFFFFFFu ? std::optional(static_cast<std::int32_t>(static_cast<std::uint32_t>(pattern))) : std::nullopt;
        char lower[24];
        char upper[24];
        std::snprintf(lower, sizeof lower, "%llx", static_cast<unsigned long long>(pattern));
        std::snprintf(upper, sizeof upper, "%016llX", static_cast<unsigned long long>(pattern));
        for (const std::string& text : {"$" + std::string(lower), "0x" + std::string(upper), "X" + std::string(lower),
                                        "\t0X" + std::string(lower), " x" + std::string(upper)})
            Check(ParseProfileInteger(text) == expected, "a hexadecimal number misread");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzIntegers(input);

    const Folder& folder = TheFolder();
    const std::string path = folder.Path() + "/" + std::string(FileName);
    PutFile(path, input);
    IniFile file(QString::fromStdString(path));

    const std::optional<std::string_view> inputKey = KeyInInput(input);
    for (const auto& [section, key] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
             {Section, "edData_Text"}, {" tfmmain\t", "NORMPOS "}, {Section, inputKey.value_or("Flags")},
             {FirstSection(input), inputKey.value_or("")}})
        CheckRead(input, file.ReadString(section, key, Default));

    // The value: what follows the first '=', on one line, without the blanks reading removes.
    const std::size_t equals = input.find('=');
    const std::string oneLine = OneLineValue(equals == std::string_view::npos ? input : input.substr(equals + 1));
    std::string_view value = oneLine;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    const std::string stored = QuoteValue(OneLineValue(value));

    constexpr std::string_view fixedKeys[] = {"edData_Text", "MinMaxPos(1024x768)", "edcrc_text"};
    const bool keyFromInput = inputKey.has_value() && size % 4 != 0;
    const std::string_view key = keyFromInput ? *inputKey : fixedKeys[size % 3];
    const bool written = file.WriteString(Section, key, stored);
    const std::string after = FileBytes(path);
    Check(folder.Names().size() == 1, "a temporary file is left behind");
    if (!written) {
        Check(keyFromInput, "a fixed key could not be written");
        Check(after == input, "a failed write changed the file");
        return 0;
    }
    Check(file.ReadString(Section, key, Default) == value, "the value written does not read back");
    Check(IsTheOneChange(input, after, key, stored), "lines other than the key's changed");

    // Several keys in one save, the first written twice: the last value of each counts.
    constexpr std::string_view otherKey = "edSt_Text";
    const bool updated = file.Update([&](IniDocument& document) {
        return document.WriteString(Section, key, "first") && document.WriteString(Section, otherKey, stored) &&
               document.WriteString(Section, key, stored);
    });
    Check(updated, "a save of several keys failed");
    Check(folder.Names().size() == 1, "a temporary file is left behind");
    const IniDocument saved = file.Read();
    Check(saved.ReadString(Section, key, Default) == value, "the first key of a save does not read back");
    Check(saved.ReadString(Section, otherKey, Default) == value, "the second key of a save does not read back");
    return 0;
}
