#include "code_emit.h"

#include "hex_text.h"
#include "model_output.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

// An offset into a frame of `length` bytes: Value from the start, or Value before the end.
struct Offset {
    bool FromEnd = false;
    std::size_t Value = 0;
};

// What both languages write, worked out once.
struct Plan {
    std::string Name;     // crc16_modbus
    bool ShiftsRight = false;  // refin: each byte enters lowest bit first, the register shifts right
    std::uint16_t Start = 0;   // the register before the first byte: init, bit-reversed when it shifts right
    bool ReverseOut = false;   // refin differs from refout
    std::array<std::uint16_t, 256> Table{};
    // The layout, for frames.
    std::size_t Shortest = 0;
    Offset Begin, End, At;
};

std::string Hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string FunctionName(const CatalogueModel* catalogue)
{
    if (!catalogue)
        return "crc16";
    std::string name = "crc16_";
    for (const char character : std::string_view(catalogue->Name).substr(std::string_view("CRC-16/").size())) {
        const bool alphanumeric = (character >= '0' && character <= '9') || (character >= 'a' && character <= 'z');
        if (character >= 'A' && character <= 'Z')
            name += static_cast<char>(character - 'A' + 'a');
        else
            name += alphanumeric ? character : '_';
    }
    return name;
}

// Offsets taken from Place() at two lengths: an offset that moves with the length counts from
// the end. Place() is the one definition of the layouts; the code follows it.
void PlaceLayout(const FrameLayout& layout, Plan& plan)
{
    constexpr std::size_t longestLayout = 4096;  // far beyond 16 + 64 + 4 + 8 bytes a layout places
    constexpr std::size_t stride = 1000;
    while (!Place(layout, plan.Shortest)) {
        if (++plan.Shortest > longestLayout)
            throw std::logic_error("a layout that no frame fits");
    }
    const LaidOutFrame shortest = *Place(layout, plan.Shortest);
    const LaidOutFrame longer = *Place(layout, plan.Shortest + stride);
    const auto offset = [&](std::size_t near, std::size_t far) {
        return far == near ? Offset{false, near} : Offset{true, plan.Shortest - near};
    };
    plan.Begin = offset(shortest.CoverBegin, longer.CoverBegin);
    plan.End = offset(shortest.CoverEnd, longer.CoverEnd);
    plan.At = offset(shortest.CrcAt, longer.CrcAt);
}

Plan MakePlan(const CodeSubject& subject)
{
    const CrcModel& model = subject.Model;
    Plan plan;
    plan.Name = FunctionName(subject.Catalogue);
    plan.ShiftsRight = model.RefIn;
    plan.Start = model.RefIn ? ReverseBits16(model.Init) : model.Init;
    plan.ReverseOut = model.RefIn != model.RefOut;
    // Each entry is the register after one byte from 0: the CRC of that byte under the model with
    // init 0, no final XOR and refout equal to refin.
    const CrcModel bare{model.Poly, 0, model.RefIn, model.RefIn, 0};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::uint8_t one = static_cast<std::uint8_t>(byte);
        plan.Table[byte] = ComputeModelCrc(bare, std::span(&one, 1));
    }
    if (!subject.Frames.empty())
        PlaceLayout(subject.Layout, plan);
    return plan;
}

std::vector<std::vector<std::uint8_t>> FrameBytes(const CodeSubject& subject)
{
    std::vector<std::vector<std::uint8_t>> frames;
    for (const CodeFrame& frame : subject.Frames)
        frames.push_back(frame.Bytes);
    return frames;
}

// The comment's lines, without the comment marks: a summary, a blank line, then the model and
// what the code checks.
std::vector<std::string> HeaderLines(const CodeSubject& subject)
{
    std::vector<std::string> lines{
        std::string(subject.Catalogue ? subject.Catalogue->Name : "A CRC-16 outside the catalogue") +
            ", written by crc16poly-cli.",
        "", CatalogueLine(subject.Model, subject.Catalogue)};
    if (subject.Undecided)
        lines.push_back("init and xorout undecided: frames of one length fix only their combined effect, and other "
                        "pairs fit them as well.");
    if (!subject.Frames.empty())
        lines.push_back("Frames as captured: " + LayoutText(subject.Layout, subject.ByteOrder, FrameBytes(subject)) + ".");
    return lines;
}

std::string OffsetText(const Offset& offset)
{
    if (!offset.FromEnd)
        return std::to_string(offset.Value);
    return offset.Value == 0 ? "length" : "length - " + std::to_string(offset.Value);
}

// The CRC's two bytes as written first and second, as expressions of crc.
std::pair<std::string, std::string> CrcBytesWritten(CrcByteOrder order, std::string_view lowMask)
{
    const std::string low = "(crc & " + std::string(lowMask) + ")";
    const std::string high = "(crc >> 8)";
    return order == CrcByteOrder::LowByteFirst ? std::pair{low, high} : std::pair{high, low};
}

// The comparisons of the field at `at` with the CRC, all of which must hold: `byte(i)` reads
// frame[at + i], `pair(i)` the byte that the two hex digits at frame[at + i] write.
template <typename ByteAt, typename PairAt>
std::vector<std::string> FieldTests(const CodeSubject& subject, std::string_view lowMask, ByteAt byte, PairAt pair)
{
    const auto [first, second] = CrcBytesWritten(subject.ByteOrder, lowMask);
    switch (subject.Layout.Field) {
    case CrcField::TwoBytes:
        return {byte(0) + " == " + first, byte(1) + " == " + second};
    case CrcField::ZerosAfter:
        return {byte(0) + " == " + first, byte(1) + " == " + second, byte(2) + " == 0", byte(3) + " == 0"};
    case CrcField::ZerosBefore:
        return {byte(0) + " == 0", byte(1) + " == 0", byte(2) + " == " + first, byte(3) + " == " + second};
    case CrcField::AsciiHex:
        return {pair(0) + " == " + first, pair(2) + " == " + second};
    }
    return {};
}

// `tests` joined by `conjunction`, one a line after the first.
std::string AllOf(const std::vector<std::string>& tests, std::string_view conjunction, std::string_view indent)
{
    std::string text = tests.front();
    for (std::size_t i = 1; i < tests.size(); ++i)
        text += " " + std::string(conjunction) + "\n" + std::string(indent) + tests[i];
    return text;
}

// A text as a C or Python string literal: quotes, backslashes and other characters than printable
// ASCII escaped, in octal for C, whose \x would take the digits after it.
std::string StringLiteral(std::string_view text, CodeLanguage language)
{
    std::string literal = "\"";
    for (const char character : text) {
        const auto byte = static_cast<unsigned char>(character);
        char escaped[8];
        if (character == '"' || character == '\\') {
            literal += '\\';
            literal += character;
        } else if (byte >= 0x20 && byte < 0x7F) {
            literal += character;
        } else {
            std::snprintf(escaped, sizeof escaped, language == CodeLanguage::C ? "\\%03o" : "\\x%02x", byte);
            literal += escaped;
        }
    }
    return literal + "\"";
}

// `items` joined by ", ", `perLine` a line, each line indented.
std::string Columns(const std::vector<std::string>& items, std::size_t perLine, std::string_view indent)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        text += i % perLine == 0 ? std::string(indent) : std::string(" ");
        text += items[i];
        if (i + 1 < items.size())
            text += ",";
        if (i % perLine == perLine - 1 || i + 1 == items.size())
            text += "\n";
    }
    return text;
}

std::vector<std::string> TableItems(const Plan& plan)
{
    std::vector<std::string> items;
    for (const std::uint16_t entry : plan.Table)
        items.push_back(Hex(entry, 4));
    return items;
}

std::string TableComment(const CrcModel& model, const Plan& plan)
{
    return plan.ShiftsRight ? "The register after each byte value from 0: poly " + Hex(model.Poly, 4) +
                                  " bit-reversed (" + Hex(ReverseBits16(model.Poly), 4) +
                                  "), as the register shifts right"
                            : "The register after each byte value from 0: poly " + Hex(model.Poly, 4) +
                                  ", as the register shifts left";
}

// Where the register's start differs from the catalogue's init, why.
std::string StartComment(const CrcModel& model, const Plan& plan, std::string_view mark)
{
    return model.Init != plan.Start ? "  " + std::string(mark) + " init " + Hex(model.Init, 4) + ", bit-reversed" : "";
}

std::string CCode(const CodeSubject& subject, const Plan& plan)
{
    const CrcModel& model = subject.Model;
    const std::string& name = plan.Name;
    const bool test = !subject.Frames.empty();
    std::string code = "/*\n";
    for (const std::string& line : HeaderLines(subject))
        code += (line.empty() ? " *" : " * " + line) + "\n";
    code += " */\n#include <stddef.h>\n#include <stdint.h>\n";
    if (test)
        code += "#include <stdio.h>\n";
    code += "\n/* " + TableComment(model, plan) + ". */\nstatic const uint16_t " + name + "_table[256] = {\n" +
            Columns(TableItems(plan), 8, "    ") + "};\n\n";
    if (plan.ReverseOut)
        code += "static uint16_t " + name +
                "_reverse(uint16_t value)\n{\n    uint16_t reversed = 0;\n    int bit;\n    for (bit = 0; bit < 16; ++bit)\n"
                "        reversed = (uint16_t)(reversed << 1 | ((value >> bit) & 1));\n    return reversed;\n}\n\n";
    code += "/* The CRC of the `length` bytes at `data`: " + name + "((const uint8_t *)\"123456789\", 9) is " +
            Hex(ModelCheck(model), 4) + ". */\nuint16_t " + name + "(const uint8_t *data, size_t length)\n{\n" +
            "    uint16_t crc = " + Hex(plan.Start, 4) + ";" +
            (model.Init != plan.Start ? StartComment(model, plan, "/*") + " */" : "") + "\n" +
            "    while (length--)\n" +
            (plan.ShiftsRight ? "        crc = (uint16_t)((crc >> 8) ^ " + name + "_table[(crc ^ *data++) & 0xff]);\n"
                              : "        crc = (uint16_t)((crc << 8) ^ " + name + "_table[((crc >> 8) ^ *data++) & 0xff]);\n");
    const std::string result = plan.ReverseOut ? name + "_reverse(crc)" : "crc";
    code += model.XorOut != 0 ? "    return (uint16_t)(" + result + " ^ " + Hex(model.XorOut, 4) + ");\n}\n"
                              : "    return " + result + ";\n}\n";
    if (!test)
        return code;

    const bool ascii = subject.Layout.Field == CrcField::AsciiHex;
    if (ascii)
        code += "\n/* The byte that two ASCII hex digits of either case write, or -1. */\nstatic int " + name +
                "_hex_pair(const uint8_t *digits)\n{\n    int value = 0, i;\n    for (i = 0; i < 2; ++i) {\n"
                "        const int c = digits[i];\n"
                "        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10\n"
                "                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;\n"
                "        if (digit < 0)\n            return -1;\n        value = value * 16 + digit;\n    }\n"
                "    return value;\n}\n";
    const auto byte = [](int i) { return "frame[at" + (i == 0 ? std::string() : " + " + std::to_string(i)) + "]"; };
    const auto pair = [&](int i) {
        return name + "_hex_pair(frame + at" + (i == 0 ? std::string() : " + " + std::to_string(i)) + ")";
    };
    code += "\n/* Whether a frame as captured carries its CRC. */\nint " + name +
            "_frame_fits(const uint8_t *frame, size_t length)\n{\n    size_t begin, end, at;\n    uint16_t crc;\n" +
            "    if (length < " + std::to_string(plan.Shortest) + ")\n        return 0;\n" +
            "    begin = " + OffsetText(plan.Begin) + ";\n    end = " + OffsetText(plan.End) + ";\n    at = " +
            OffsetText(plan.At) + ";\n    crc = " + name + "(frame + begin, end - begin);\n    return " +
            AllOf(FieldTests(subject, "0xff", byte, pair), "&&", "           ") + ";\n}\n";

    code += "\n/* The frames given to crc16poly-cli. */\n";
    for (const CodeFrame& frame : subject.Frames) {
        std::vector<std::string> items;
        for (const std::uint8_t value : frame.Bytes)
            items.push_back(Hex(value, 2));
        code += "static const uint8_t frame_" + std::to_string(frame.Number) + "[] = {\n" + Columns(items, 12, "    ") +
                "};\n";
    }
    code += "\nint main(void)\n{\n    static const struct {\n        const uint8_t *bytes;\n        size_t length;\n"
            "        int number;\n        const char *origin;\n    } frames[] = {\n";
    for (const CodeFrame& frame : subject.Frames) {
        const std::string array = "frame_" + std::to_string(frame.Number);
        code += "        {" + array + ", sizeof " + array + ", " + std::to_string(frame.Number) + ", " +
                StringLiteral(frame.Origin, CodeLanguage::C) + "},\n";
    }
    code += "    };\n    size_t i;\n    int failed = 0;\n    if (" + name + "((const uint8_t *)\"123456789\", 9) != " +
            Hex(ModelCheck(model), 4) + ") {\n        printf(\"the CRC of \\\"123456789\\\" is not " +
            Hex(ModelCheck(model), 4) + "\\n\");\n        failed = 1;\n    }\n" +
            "    for (i = 0; i < sizeof frames / sizeof frames[0]; ++i) {\n"
            "        if (!" + name + "_frame_fits(frames[i].bytes, frames[i].length)) {\n"
            "            printf(\"frame %d (%s) does not carry its CRC\\n\", frames[i].number, frames[i].origin);\n"
            "            failed = 1;\n        }\n    }\n"
            "    if (!failed)\n        printf(\"%lu frames carry their CRC\\n\", (unsigned long)i);\n"
            "    return failed;\n}\n";
    return code;
}

std::string PythonCode(const CodeSubject& subject, const Plan& plan)
{
    const CrcModel& model = subject.Model;
    const std::string& name = plan.Name;
    std::string table = name + "_TABLE";
    for (char& character : table)
        character = character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
    std::string code = "\"\"\"";
    for (const std::string& line : HeaderLines(subject))
        code += line + "\n";
    code += "\"\"\"\n\n# " + TableComment(model, plan) + ".\n" + table + " = (\n" + Columns(TableItems(plan), 8, "    ") +
            ")\n\n\n";
    if (plan.ReverseOut)
        code += "def _" + name + "_reverse(value: int) -> int:\n    return int(f\"{value:016b}\"[::-1], 2)\n\n\n";
    code += "def " + name + "(data: bytes) -> int:\n    \"\"\"The CRC of data: " + name + "(b\"123456789\") is " +
            Hex(ModelCheck(model), 4) + ".\"\"\"\n    crc = " + Hex(plan.Start, 4) + StartComment(model, plan, "#") +
            "\n    for byte in data:\n" +
            (plan.ShiftsRight ? "        crc = (crc >> 8) ^ " + table + "[(crc ^ byte) & 0xFF]\n"
                              : "        crc = ((crc << 8) & 0xFFFF) ^ " + table + "[((crc >> 8) ^ byte) & 0xFF]\n");
    const std::string result = plan.ReverseOut ? "_" + name + "_reverse(crc)" : "crc";
    code += "    return " + result + (model.XorOut != 0 ? " ^ " + Hex(model.XorOut, 4) : std::string()) + "\n";
    if (subject.Frames.empty())
        return code;

    const bool ascii = subject.Layout.Field == CrcField::AsciiHex;
    if (ascii)
        code += "\n\ndef _" + name + "_hex_pair(digits: bytes) -> int:\n"
                "    \"\"\"The byte that two ASCII hex digits of either case write, or -1.\"\"\"\n"
                "    if len(digits) != 2 or any(c not in b\"0123456789abcdefABCDEF\" for c in digits):\n"
                "        return -1\n    return int(digits, 16)\n";
    const auto byte = [](int i) { return "frame[at" + (i == 0 ? std::string() : " + " + std::to_string(i)) + "]"; };
    const auto pair = [&](int i) {
        return "_" + name + "_hex_pair(frame[at" + (i == 0 ? std::string() : " + " + std::to_string(i)) + ":at + " +
               std::to_string(i + 2) + "])";
    };
    code += "\n\ndef " + name + "_frame_fits(frame: bytes) -> bool:\n"
            "    \"\"\"Whether a frame as captured carries its CRC.\"\"\"\n    length = len(frame)\n    if length < " +
            std::to_string(plan.Shortest) + ":\n        return False\n    begin, end, at = " + OffsetText(plan.Begin) +
            ", " + OffsetText(plan.End) + ", " + OffsetText(plan.At) + "\n    crc = " + name +
            "(frame[begin:end])\n    return (" + AllOf(FieldTests(subject, "0xFF", byte, pair), "and", "            ") +
            ")\n";

    code += "\n\n# The frames given to crc16poly-cli: number, origin, bytes.\nFRAMES = (\n";
    for (const CodeFrame& frame : subject.Frames) {
        code += "    (" + std::to_string(frame.Number) + ", " + StringLiteral(frame.Origin, CodeLanguage::Python) +
                ", bytes.fromhex(\n";
        constexpr std::size_t bytesPerLine = 24;
        for (std::size_t at = 0; at < frame.Bytes.size(); at += bytesPerLine) {
            const std::size_t count = std::min(bytesPerLine, frame.Bytes.size() - at);
            code += "        \"" + ByteList(std::span(frame.Bytes).subspan(at, count)) +
                    (at + count < frame.Bytes.size() ? " \"\n" : "\")),\n");
        }
    }
    code += ")\n\nif __name__ == \"__main__\":\n    import sys\n\n    failed = False\n    if " + name +
            "(b\"123456789\") != " + Hex(ModelCheck(model), 4) + ":\n        print(\"the CRC of \\\"123456789\\\" is not " +
            Hex(ModelCheck(model), 4) + "\")\n        failed = True\n    for number, origin, frame in FRAMES:\n" +
            "        if not " + name + "_frame_fits(frame):\n" +
            "            print(f\"frame {number} ({origin}) does not carry its CRC\")\n            failed = True\n" +
            "    if not failed:\n        print(f\"{len(FRAMES)} frames carry their CRC\")\n" +
            "    sys.exit(1 if failed else 0)\n";
    return code;
}

}  // namespace

std::string EmitCode(CodeLanguage language, const CodeSubject& subject)
{
    const Plan plan = MakePlan(subject);
    return language == CodeLanguage::C ? CCode(subject, plan) : PythonCode(subject, plan);
}
