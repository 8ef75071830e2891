#include "hex_dumps.h"

#include "command_line.h"
#include "hex_text.h"
#include "input_lines.h"

#include <algorithm>
#include <variant>

namespace {

// xxd -p writes 30 bytes a line unless told otherwise.
constexpr std::size_t xxdPlainDigits = 60;

// The shortest offset of an offset dump: Wireshark's four digits (od writes 6 or 7, hexdump 8).
constexpr std::size_t shortestOffset = 4;

// The shortest offset of an xxd line: xxd always writes eight digits or more.
constexpr std::size_t xxdOffsetDigits = 8;

bool IsHexDigit(char character)
{
    return HexDigitValue(character) >= 0;
}

std::size_t HexRun(std::string_view text)
{
    return static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), IsHexDigit) - text.begin());
}

bool AllHexDigits(std::string_view text)
{
    return !text.empty() && HexRun(text) == text.size();
}

std::string_view TrimEnd(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Appends the bytes of an even run of hex digits.
void AppendDigitPairs(std::string_view digits, std::vector<std::uint8_t>& bytes)
{
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(HexDigitValue(digits[i]) << 4 | HexDigitValue(digits[i + 1])));
}

// One line of a dump, its text column left out.
struct DumpRow {
    std::size_t Line = 0;
    bool Repeat = false;      // "*": the row before repeats up to the next offset
    bool OffsetOnly = false;  // an offset alone, where the dump ends
    std::string_view Offset;  // its digits
    std::vector<std::uint8_t> Bytes;
};

// Why a line breaks a dump.
struct Break {
    std::size_t Line = 0;
    std::string Why;
};

using Rows = std::variant<std::vector<DumpRow>, Break>;

// "00000010: 3132 3334 3536 3738  12345678": groups of hex digits, one blank between them, up to
// the two blanks before the text column.
std::optional<DumpRow> XxdRow(std::string_view line)
{
    DumpRow row;
    if (line == "*") {
        row.Repeat = true;
        return row;
    }
    const std::size_t digits = HexRun(line);
    if (digits == 0 || line.substr(digits, 2) != ": ")
        return std::nullopt;
    row.Offset = line.substr(0, digits);
    std::string_view area = line.substr(digits + 2);
    area = area.substr(0, area.find("  "));
    area = TrimEnd(area);
    for (std::size_t at = 0; at < area.size();) {
        const std::size_t end = std::min(area.find(' ', at), area.size());
        const std::string_view group = area.substr(at, end - at);
        if (group.size() % 2 != 0 || !AllHexDigits(group))
            return std::nullopt;
        AppendDigitPairs(group, row.Bytes);
        at = end + 1;
    }
    if (row.Bytes.empty())
        return std::nullopt;
    return row;
}

// "000010 31 32 33 34" (od), "00000010  31 32 33 34  35 36 37 38  |1234 5678|" (hexdump -C),
// "0010   31 32 33 34   1234" (Wireshark): one hex byte a column, one or two blanks between them,
// until three blanks, or two before something that is no byte ("|", ">"), begin the text column.
std::variant<DumpRow, std::string> OffsetRow(std::string_view line)
{
    DumpRow row;
    line = TrimEnd(line);
    if (line == "*") {
        row.Repeat = true;
        return row;
    }
    const std::size_t digits = HexRun(line);
    if (digits < shortestOffset)
        return std::string("no offset of four or more hexadecimal digits begins it");
    row.Offset = line.substr(0, digits);
    std::string_view rest = line.substr(digits);
    if (rest.empty()) {
        row.OffsetOnly = true;
        return row;
    }
    if (rest[0] != ' ')
        return std::string("no blank follows its offset");
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t blanks = rest.find_first_not_of(' ', at) - at;  // the line ends in no blank
        if (!row.Bytes.empty() && blanks >= 3)
            break;
        at += blanks;
        const std::size_t end = std::min(rest.find(' ', at), rest.size());
        const std::string_view column = rest.substr(at, end - at);
        if (column.size() != 2 || !AllHexDigits(column)) {
            // Two blanks or more before the text column, one between bytes.
            if (!row.Bytes.empty() && blanks >= 2)
                break;
            return Quoted(column) + " is not one hex byte; the dump needs one a column (hexdump -C, od -t x1)";
        }
        AppendDigitPairs(column, row.Bytes);
        at = end;
    }
    return row;
}

// The value of an offset's digits in `radix`, or none for a digit outside it or more than 16 digits.
std::optional<std::uint64_t> OffsetValue(std::string_view digits, unsigned radix)
{
    if (digits.size() > 16)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : digits) {
        const auto number = static_cast<unsigned>(HexDigitValue(digit));
        if (number >= radix)
            return std::nullopt;
        value = value * radix + number;
    }
    return value;
}

// `value` written as an offset of `width` digits in `radix`.
std::string OffsetText(std::uint64_t value, unsigned radix, std::size_t width)
{
    std::string text;
    do {
        text.insert(text.begin(), "0123456789abcdef"[value % radix]);
        value /= radix;
    } while (value > 0);
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

const char* RadixName(unsigned radix)
{
    return radix == 16 ? "hexadecimal" : radix == 8 ? "octal" : "decimal";
}

// The rows' bytes as frames: a frame ends where the offsets start again at 0.
std::variant<std::vector<std::vector<std::uint8_t>>, Break> Assemble(const std::vector<DumpRow>& rows, unsigned radix)
{
    std::vector<std::vector<std::uint8_t>> frames(1);
    std::optional<std::uint64_t> position;  // where the bytes so far end
    const DumpRow* last = nullptr;          // the row a "*" repeats
    std::size_t repeatLine = 0;             // a "*" waiting for the offset after it
    std::size_t endLine = 0;                // the offset alone that ended the frame
    for (const DumpRow& row : rows) {
        if (row.Repeat) {
            if (!last || repeatLine != 0)
                return Break{row.Line, "a \"*\" line repeats the line of bytes before it, and there is none"};
            repeatLine = row.Line;
            continue;
        }
        const std::optional<std::uint64_t> offset = OffsetValue(row.Offset, radix);
        if (!offset)
            return Break{row.Line, "the offset " + Quoted(row.Offset) + " is not " + RadixName(radix)};
        const auto shown = [&](std::uint64_t value) { return OffsetText(value, radix, row.Offset.size()); };
        if (*offset == 0 && position && repeatLine == 0) {
            frames.emplace_back();
            position.reset();
            last = nullptr;
            endLine = 0;
        }
        if (position) {
            if (endLine != 0)
                return Break{row.Line, "it follows the offset that ends the dump on line " + std::to_string(endLine)};
            if (repeatLine != 0) {
                const std::size_t width = last->Bytes.size();
                if (*offset < *position || (*offset - *position) % width != 0)
                    return Break{row.Line, "the offset " + std::string(row.Offset) + " does not end the repeats of line " +
                                               std::to_string(last->Line) + " that the \"*\" on line " +
                                               std::to_string(repeatLine) + " stands for"};
                for (std::uint64_t at = *position; at < *offset; at += width)
                    frames.back().insert(frames.back().end(), last->Bytes.begin(), last->Bytes.end());
                position = offset;
                repeatLine = 0;
            }
            if (*offset != *position)
                return Break{row.Line, "the offset " + std::string(row.Offset) + " is not where the bytes before it end, " +
                                           shown(*position)};
        }
        position = offset;
        if (row.OffsetOnly) {
            endLine = row.Line;
            continue;
        }
        frames.back().insert(frames.back().end(), row.Bytes.begin(), row.Bytes.end());
        *position += row.Bytes.size();
        last = &row;
    }
    if (repeatLine != 0)
        return Break{repeatLine, "no offset follows this \"*\" to say how far the line before it repeats"};
    std::erase_if(frames, [](const auto& frame) { return frame.empty(); });
    return frames;
}

[[noreturn]] void Fail(std::string_view name, std::string_view form, const Break& broken, const std::vector<TextLine>& lines)
{
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const TextLine& l) { return l.Number == broken.Line; });
    throw InputError(std::string(name) + ", line " + std::to_string(broken.Line) + ": " +
                     (line != lines.end() ? Quoted(line->Text) + " breaks the " + std::string(form) + ": " : "") +
                     broken.Why);
}

std::vector<FileFrame> Named(std::vector<std::vector<std::uint8_t>> frames, std::string_view name, std::string_view form)
{
    if (frames.empty())
        throw InputError(std::string(name) + ": the " + std::string(form) + " holds no bytes");
    std::vector<FileFrame> named;
    for (std::size_t i = 0; i < frames.size(); ++i)
        named.push_back({std::move(frames[i]), std::string(name) + (frames.size() > 1 ? ", packet " + std::to_string(i + 1) : "")});
    return named;
}

// Lines of hex digits alone, one dump: xxd -p.
std::optional<std::vector<std::uint8_t>> PlainDigits(const std::vector<TextLine>& lines)
{
    std::vector<std::uint8_t> bytes;
    for (const TextLine& line : lines) {
        const std::string_view text = TrimEnd(line.Text);
        if (!AllHexDigits(text) || text.size() % 2 != 0)
            return std::nullopt;
        AppendDigitPairs(text, bytes);
    }
    return bytes;
}

bool LooksLikeXxdPlain(const std::vector<TextLine>& lines)
{
    if (lines.size() < 2)
        return false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::size_t length = TrimEnd(lines[i].Text).size();
        if (i + 1 < lines.size() ? length != xxdPlainDigits : length > xxdPlainDigits)
            return false;
    }
    return PlainDigits(lines).has_value();
}

std::vector<FileFrame> ReadHexText(const std::vector<TextLine>& lines, std::string_view name)
{
    if (LooksLikeXxdPlain(lines))
        return Named({*PlainDigits(lines)}, name, "xxd -p dump");
    std::vector<FileFrame> frames;
    for (const TextLine& line : lines) {
        const std::string origin = std::string(name) + ", line " + std::to_string(line.Number);
        TypedFrame frame = ReadFrame(line.Text, origin, 0);
        frames.push_back({std::move(frame.Bytes), origin, frame.Bits});
    }
    return frames;
}

std::vector<FileFrame> ReadXxd(const std::vector<TextLine>& lines, std::string_view name)
{
    constexpr std::string_view form = "xxd dump";
    if (!XxdRow(lines.front().Text)) {
        if (auto bytes = PlainDigits(lines))
            return Named({std::move(*bytes)}, name, form);
    }
    std::vector<DumpRow> rows;
    for (const TextLine& line : lines) {
        std::optional<DumpRow> row = XxdRow(line.Text);
        if (!row)
            Fail(name, form, {line.Number, "an xxd line is an offset, \": \", then groups of hex digits"}, lines);
        row->Line = line.Number;
        rows.push_back(std::move(*row));
    }
    auto frames = Assemble(rows, 16);
    if (const Break* broken = std::get_if<Break>(&frames))
        Fail(name, form, *broken, lines);
    return Named(std::get<0>(std::move(frames)), name, form);
}

std::vector<FileFrame> ReadOffsetDump(const std::vector<TextLine>& lines, std::string_view name)
{
    constexpr std::string_view form = "hex dump";
    std::vector<DumpRow> rows;
    for (const TextLine& line : lines) {
        auto row = OffsetRow(line.Text);
        if (const std::string* why = std::get_if<std::string>(&row))
            Fail(name, form, {line.Number, *why}, lines);
        rows.push_back(std::get<DumpRow>(std::move(row)));
        rows.back().Line = line.Number;
    }
    // od -A o and -A d write their offsets in octal and decimal; whichever radix the offsets agree
    // with is theirs, and where more than one does, they give the same bytes.
    std::optional<Break> furthest;
    for (const unsigned radix : {16u, 8u, 10u}) {
        auto frames = Assemble(rows, radix);
        if (auto* assembled = std::get_if<0>(&frames))
            return Named(std::move(*assembled), name, form);
        const Break& broken = std::get<Break>(frames);
        if (!furthest || broken.Line > furthest->Line)
            furthest = broken;
    }
    Fail(name, form, *furthest, lines);
}

}  // namespace

std::vector<TextLine> NonBlankLines(std::string_view text)
{
    std::vector<TextLine> lines;
    std::size_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        std::string_view line = text.substr(at, end - at);
        ++number;
        at = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.find_first_not_of(" \t") != std::string_view::npos)
            lines.push_back({line, number});
    }
    return lines;
}

std::optional<FileForm> TextFormOpened(std::string_view line)
{
    if (HexRun(line) >= xxdOffsetDigits && XxdRow(line))
        return FileForm::Xxd;
    const std::size_t zeros = line.find_first_not_of('0');
    if (zeros >= shortestOffset && zeros != std::string_view::npos && line[zeros] == ' ') {
        const auto row = OffsetRow(line);
        if (const DumpRow* opened = std::get_if<DumpRow>(&row); opened && !opened->Bytes.empty())
            return FileForm::OffsetDump;
        // od's and hexdump's offsets have six digits or more; their words of two bytes (od -x,
        // hexdump without -C) are in the machine's byte order, and reading them must fail.
        if (zeros >= 6)
            return FileForm::OffsetDump;
    }
    try {
        ReadFrame(line, {}, 1);
        return FileForm::HexText;
    } catch (const UsageError&) {
        return std::nullopt;
    }
}

std::vector<FileFrame> ReadTextForm(FileForm form, const std::vector<TextLine>& lines, std::string_view name)
{
    if (lines.empty())
        throw InputError(std::string(name) + ": no line holds a frame");
    switch (form) {
    case FileForm::Xxd:
        return ReadXxd(lines, name);
    case FileForm::OffsetDump:
        return ReadOffsetDump(lines, name);
    default:
        return ReadHexText(lines, name);
    }
}
