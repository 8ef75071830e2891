// ReadSearchParameters on five texts cut from the input at line feeds: packet, start polynomial,
// end polynomial, start word, then the wanted CRC, which takes the rest, line feeds included.
// A missing text is empty. Line feeds are the cut because no field can hold one, while NUL and
// malformed UTF-8 are kept: both have to be quoted whole in a message.
//
// The outcome is compared with one worked out here: the values on success, the exact message on
// failure. A packet text that is UTF-8 is read from its UTF-16 too, as the window reads its field,
// with the same outcome.

#include "search_parameters.h"
#include "utf8_characters.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

std::string Invalid(std::string_view piece) { return "'$" + std::string(piece) + "' is not a valid integer value"; }

// The joined characters as a number when every one of them is a hexadecimal digit.
std::optional<unsigned> HexNumber(const std::vector<std::string_view>& characters, std::size_t first, std::size_t count)
{
    unsigned number = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        if (characters[i].size() != 1)
            return std::nullopt;
        const char c = characters[i][0];
        unsigned digit = 0;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a') + 10;
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A') + 10;
        else
            return std::nullopt;
        number = number * 16 + digit;
    }
    return number;
}

std::string Joined(const std::vector<std::string_view>& characters, std::size_t first, std::size_t count)
{
    std::string text;
    for (std::size_t i = first; i < first + count; ++i)
        text.append(characters[i]);
    return text;
}

struct Expected {
    std::optional<std::string> message;
    SearchParameters parameters{};
};

// False (with the message set) when the packet text fails.
bool ExpectPacket(std::string_view text, Expected& expected)
{
    const std::vector<std::string_view> characters = fuzz::Characters(text);
    for (std::size_t first = 0; first < characters.size(); first += 2) {
        const std::size_t count = std::min<std::size_t>(2, characters.size() - first);
        const std::optional<unsigned> byte = HexNumber(characters, first, count);
        if (!byte) {
            expected.message = Invalid(Joined(characters, first, count));
            return false;
        }
        expected.parameters.Packet.push_back(static_cast<std::uint8_t>(*byte));
    }
    return true;
}

bool ExpectWord(std::string_view text, std::uint16_t& word, Expected& expected)
{
    const std::vector<std::string_view> characters = fuzz::Characters(text);
    const std::size_t count = std::min<std::size_t>(4, characters.size());
    const std::optional<unsigned> number = count > 0 ? HexNumber(characters, 0, count) : std::nullopt;
    if (!number) {
        expected.message = Invalid(Joined(characters, 0, count));
        return false;
    }
    word = static_cast<std::uint16_t>(*number);
    return true;
}

Expected Expect(const std::array<std::string_view, 5>& texts)
{
    Expected expected;
    if (ExpectPacket(texts[0], expected) && ExpectWord(texts[1], expected.parameters.StartPolynomial, expected) &&
        ExpectWord(texts[2], expected.parameters.EndPolynomial, expected) &&
        ExpectWord(texts[3], expected.parameters.StartWord, expected))
        expected.parameters.WantedCrcText = std::string(texts[4]);
    return expected;
}

std::array<std::string_view, 5> CutIntoTexts(std::string_view input)
{
    std::array<std::string_view, 5> texts{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t lineFeed = input.find('\n');
        texts[i] = input.substr(0, lineFeed);
        input.remove_prefix(lineFeed == std::string_view::npos ? input.size() : lineFeed + 1);
    }
    texts[4] = input;
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::array<std::string_view, 5> texts = CutIntoTexts(input);
    const Expected expected = Expect(texts);

    try {
        const SearchParameters got = ReadSearchParameters(texts[0], texts[1], texts[2], texts[3], texts[4]);
        Check(!expected.message, "converted a text that has a bad piece");
        Check(got.Packet == expected.parameters.Packet, "packet bytes");
        Check(got.StartPolynomial == expected.parameters.StartPolynomial, "start polynomial");
        Check(got.EndPolynomial == expected.parameters.EndPolynomial, "end polynomial");
        Check(got.StartWord == expected.parameters.StartWord, "start word");
        Check(got.WantedCrcText == texts[4], "wanted CRC not taken as typed");
    } catch (const ConversionError& error) {
        Check(expected.message.has_value(), "conversion error for valid texts");
        Check(error.Message() == *expected.message, "message is not the first bad piece quoted");
        // what() is the C string of the same message, so it stops at a quoted NUL.
        const std::string& message = error.Message();
        Check(std::strcmp(error.what(), message.substr(0, message.find('\0')).c_str()) == 0, "what() differs from Message()");
    }

    const QByteArray utf8(texts[0].data(), static_cast<qsizetype>(texts[0].size()));
    const QString field = QString::fromUtf8(utf8);
    if (field.toUtf8() == utf8) {
        Expected packetOnly;
        const bool valid = ExpectPacket(texts[0], packetOnly);
        try {
            const std::vector<std::uint8_t> packet =
                ReadHexPacket(std::u16string_view(QStringView(field).utf16(), static_cast<std::size_t>(field.size())));
            Check(valid, "UTF-16: converted a text that has a bad piece");
            Check(packet == packetOnly.parameters.Packet, "UTF-16: packet bytes");
        } catch (const ConversionError& error) {
            Check(!valid && error.Message() == *packetOnly.message, "UTF-16: message is not the first bad piece quoted");
        }
    }
    return 0;
}
