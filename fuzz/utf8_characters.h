// The characters of a UTF-8 text as the program counts them, worked out here from code points
// rather than from lead-byte ranges, so the fuzz targets check the program against a second,
// independent reading of the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace fuzz {

// Bytes of the character at text[at]: a well-formed sequence (shortest form, no surrogate, at
// most U+10FFFF), or 1 for a byte that begins none.
inline std::size_t CharacterBytes(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    std::uint32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        point = lead & 0x1Fu;
        smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        point = lead & 0x0Fu;
        smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        point = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 1;
    }
    if (text.size() - at < length)
        return 1;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 1;
        point = (point << 6) | (next & 0x3Fu);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return 1;
    return length;
}

inline std::vector<std::string_view> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = CharacterBytes(text, at);
        characters.push_back(text.substr(at, length));
        at += length;
    }
    return characters;
}

}  // namespace fuzz
