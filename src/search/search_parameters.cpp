#include "search_parameters.h"

#include "hex_text.h"

#include <QByteArray>
#include <QStringView>

namespace {

// The first `count` characters of `text` (fewer when it is shorter).
std::string_view TakeCharacters(std::string_view text, std::size_t count)
{
    std::size_t bytes = 0;
    for (; count > 0 && bytes < text.size(); --count)
        bytes += Utf8CharacterLength(text.substr(bytes));
    return text.substr(0, bytes);
}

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
    std::vector<std::uint8_t> packet((text.size() + 1) / 2);
    std::size_t length = 0;
    while (!text.empty()) {
        // Two hexadecimal digits, the usual piece, are two characters of one byte each.
        if (text.size() >= 2) {
            const int high = HexDigitValue(text[0]);
            const int low = HexDigitValue(text[1]);
            if ((high | low) >= 0) {
                packet[length++] = static_cast<std::uint8_t>(high * 16 + low);
                text.remove_prefix(2);
                continue;
            }
        }
        const std::string_view piece = TakeCharacters(text, 2);
        packet[length++] = static_cast<std::uint8_t>(ReadPiece(piece));
        text.remove_prefix(piece.size());
    }
    packet.resize(length);
    return packet;
}

std::vector<std::uint8_t> ReadHexPacket(std::u16string_view text)
{
    // Pairs of ASCII hexadecimal digits here; from the first other pair on, the UTF-8 reader, whose
    // pieces and messages are then the same as for the whole text in UTF-8.
    std::vector<std::uint8_t> packet(text.size() / 2);
    std::size_t length = 0;
    const auto digit = [](char16_t unit) { return unit < 0x80 ? HexDigitValue(static_cast<char>(unit)) : -1; };
    for (; length < packet.size(); ++length) {
        const int high = digit(text[2 * length]);
        const int low = digit(text[2 * length + 1]);
        if ((high | low) < 0)
            break;
        packet[length] = static_cast<std::uint8_t>(high * 16 + low);
    }
    packet.resize(length);
    const std::u16string_view rest = text.substr(2 * length);
    if (!rest.empty()) {
        const QByteArray utf8 = QStringView(rest.data(), static_cast<qsizetype>(rest.size())).toUtf8();
        const std::vector<std::uint8_t> tail = ReadHexPacket(std::string_view(utf8.data(), static_cast<std::size_t>(utf8.size())));
        packet.insert(packet.end(), tail.begin(), tail.end());
    }
    return packet;
}

std::uint16_t ReadHexWord(std::string_view text)
{
    return ReadPiece(TakeCharacters(text, 4));
}

namespace {

template <typename PacketText>
SearchParameters ReadFields(PacketText packet, std::string_view startPolynomial, std::string_view endPolynomial,
                            std::string_view startWord, std::string_view wantedCrc)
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

}  // namespace

SearchParameters ReadSearchParameters(std::string_view packet, std::string_view startPolynomial,
                                      std::string_view endPolynomial, std::string_view startWord,
                                      std::string_view wantedCrc)
{
    return ReadFields(packet, startPolynomial, endPolynomial, startWord, wantedCrc);
}

SearchParameters ReadSearchParameters(std::u16string_view packet, std::string_view startPolynomial,
                                      std::string_view endPolynomial, std::string_view startWord,
                                      std::string_view wantedCrc)
{
    return ReadFields(packet, startPolynomial, endPolynomial, startWord, wantedCrc);
}
