// Hexadecimal digits and UTF-8 characters, for every reader and writer of hexadecimal text: the
// window's fields, the CRC text, the command line's frames and options.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// Upper-case digits: every hexadecimal text this program writes uses them.
inline constexpr char hexDigits[] = "0123456789ABCDEF";

// The value of a hexadecimal digit 0-9, A-F or a-f; -1 for any other character.
int HexDigitValue(char digit);

// `value` as four upper-case hexadecimal digits, most significant first: 0xA001 gives "A001".
std::string HexWord(std::uint16_t value);

// Bytes as two upper-case hexadecimal digits each, separated by blanks: "01 03 84 0A".
std::string ByteList(std::span<const std::uint8_t> bytes);

// Texts are UTF-8; a character is a Unicode character, so a piece quoted in a message is always
// whole characters. A byte that is not part of a well-formed UTF-8 sequence counts as one
// character of its own.

// Byte length of the character that starts at text[0] (text is not empty): a well-formed UTF-8
// sequence of 1 to 4 bytes, or 1 for a byte that begins none.
std::size_t Utf8CharacterLength(std::string_view text);
