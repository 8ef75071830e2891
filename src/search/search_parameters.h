// The five input texts of a search, converted.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The inputs of one search. Every search works on its own copy, fixed from its start to its end.
struct SearchParameters {
    std::vector<std::uint8_t> Packet;  // 0 or more bytes
    std::uint16_t StartPolynomial;     // first polynomial word tested, register bit order
    std::uint16_t EndPolynomial;       // last one tested; may be below StartPolynomial (wraps)
    std::uint16_t StartWord;           // initial register value, register bit order
    std::string WantedCrcText;         // as typed: only four characters of 0-9, A-F can match
};

// The converted inputs, in the order ReadSearchParameters reads them.
enum class SearchField { Packet, StartPolynomial, EndPolynomial, StartWord };

// A text that cannot be converted. what() is the message shown to the user, without the full
// stop that the window adds: "'$0G' is not a valid integer value". A quoted piece may hold a NUL
// character, where what() ends; Message() has the whole text. Field() names the input whose text
// failed, where the error comes from ReadSearchParameters.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const std::string& message, std::optional<SearchField> field = std::nullopt)
        : std::runtime_error(message), message_(message), field_(field)
    {
    }
    const std::string& Message() const noexcept { return message_; }
    std::optional<SearchField> Field() const noexcept { return field_; }

private:
    std::string message_;
    std::optional<SearchField> field_;
};

// Hexadecimal packet text, two digits a byte, no blanks, no prefix; either case. A trailing odd
// character is a byte of its own: "ABC" gives AB 0C, "7" gives 07. The empty text gives the
// empty packet. Throws ConversionError quoting the first piece that is not all hexadecimal
// digits ("01 02" fails on '$ 0').
std::vector<std::uint8_t> ReadHexPacket(std::string_view text);
// The same from UTF-16, as a text field holds it: a long packet is read without a UTF-8 copy.
std::vector<std::uint8_t> ReadHexPacket(std::u16string_view text);

// A 16-bit word from the first four characters of `text`; the rest is ignored ("A001h" gives
// A001, "12345" gives 1234). "FF" gives 00FF. Throws ConversionError for the empty text ('$')
// and for any piece that is not all hexadecimal digits ('$0x12', '$ A00').
std::uint16_t ReadHexWord(std::string_view text);

// Converts packet, start polynomial, end polynomial and start word in this order; the first
// failure ends it. The wanted CRC is taken unchanged.
SearchParameters ReadSearchParameters(std::string_view packet, std::string_view startPolynomial,
                                      std::string_view endPolynomial, std::string_view startWord,
                                      std::string_view wantedCrc);
SearchParameters ReadSearchParameters(std::u16string_view packet, std::string_view startPolynomial,
                                      std::string_view endPolynomial, std::string_view startWord,
                                      std::string_view wantedCrc);
