#include "search_parameters.h"

// Well-formed means the shortest form of a code point that is no surrogate and at most U+10FFFF;
// those limits show in the second byte alone, so "\xE0\x80\x80" (an overlong zero) is three
// characters, not one.
std::size_t Utf8CharacterLength(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            secondLow = 0xA0;
        else if (lead == 0xED)
            secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            secondLow = 0x90;
        else if (lead == 0xF4)
            secondHigh = 0x8F;
    }
    if (length > text.size())
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const unsigned char low = i == 1 ? secondLow : 0x80;
        const unsigned char high = i == 1 ? secondHigh : 0xBF;
        if (byte < low || byte > high)
            return 1;
    }
    return length;
}

namespace {

// The first `count` characters of `text` (fewer when it is shorter).
std::string_view TakeCharacters(std::string_view text, std::size_t count)
{
    std::size_t bytes = 0;
    for (; count > 0 && bytes < text.size(); --count)
        bytes += Utf8CharacterLength(text.substr(bytes));
    return text.substr(0, bytes);
}

}  // namespace

int HexDigitValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return digit - '0';
    if (digit >= 'A' && digit <= 'F')
        return digit - 'A' + 10;
    if (digit >= 'a' && digit <= 'f')
        return digit - 'a' + 10;
    return -1;
}

namespace {

// The value of a piece of one to four characters. Every byte of a non-ASCII character fails
// HexDigitValue, so such a piece fails as a whole.
std::uint16_t ReadPiece(std::string_view piece)
{
    unsigned value = 0;
    bool valid = !piece.empty();
    for (const char character : piece) {
        const int digit = HexDigitValue(character);
        if (digit < 0) {
            valid = false;
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    if (!valid)
        throw ConversionError("'$" + std::string(piece) + "' is not a valid integer value");
    return static_cast<std::uint16_t>(value);
}

}  // namespace

std::vector<std::uint8_t> ReadHexPacket(std::string_view text)
{
    std::vector<std::uint8_t> packet;
    packet.reserve((text.size() + 1) / 2);
    while (!text.empty()) {
        const std::string_view piece = TakeCharacters(text, 2);
        packet.push_back(static_cast<std::uint8_t>(ReadPiece(piece)));
        text.remove_prefix(piece.size());
    }
    return packet;
}

std::uint16_t ReadHexWord(std::string_view text)
{
    return ReadPiece(TakeCharacters(text, 4));
}

SearchParameters ReadSearchParameters(std::string_view packet, std::string_view startPolynomial,
                                      std::string_view endPolynomial, std::string_view startWord,
                                      std::string_view wantedCrc)
{
    SearchParameters parameters;
    SearchField field = SearchField::Packet;
    try {
        parameters.Packet = ReadHexPacket(packet);
        field = SearchField::StartPolynomial;
        parameters.StartPolynomial = ReadHexWord(startPolynomial);
        field = SearchField::EndPolynomial;
        parameters.EndPolynomial = ReadHexWord(endPolynomial);
        field = SearchField::StartWord;
        parameters.StartWord = ReadHexWord(startWord);
    } catch (const ConversionError& error) {
        throw ConversionError(error.Message(), field);
    }
    parameters.WantedCrcText = std::string(wantedCrc);
    return parameters;
}
