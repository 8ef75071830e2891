// Text files of hexadecimal bytes read back into frames: hex frames one a line, and the dumps of
// xxd, hexdump -C, od -t x1, Wireshark ("Copy as Hex Dump") and text2pcap's input.
#pragma once

#include "frame_files.h"

#include <optional>
#include <string_view>
#include <vector>

// A non-blank line of a text and its number, from 1; a CR before its LF is not part of it.
struct TextLine {
    std::string_view Text;
    std::size_t Number = 0;
};

// The text's non-blank lines.
std::vector<TextLine> NonBlankLines(std::string_view text);

// The form a text's first non-blank line opens, or none for a line of no dump:
//   00000000: 0103 0000 0001 840a  ........            Xxd
//   00000000  01 03 00 00 00 01 84 0a  |........|       OffsetDump (4 or more zeros of offset,
//                                                       or 6 or more before anything)
//   01 03 00 00 00 01 84 0A                            HexText
std::optional<FileForm> TextFormOpened(std::string_view line);

// The frames of `lines` read in `form`, which is HexText, Xxd or OffsetDump; `name` names the
// source in messages and origins (file "dump.txt").
//  - HexText: each line a frame, as standard input takes them; but two lines or more of
//    hexadecimal digits alone, all but the last of 60 digits (xxd -p's 30 bytes a line) and the
//    last of at most 60, are one xxd -p dump, one frame.
//  - Xxd: lines of xxd's dump (any -c and -g), "*" lines of -a included; or lines of hex digits
//    alone, joined into one frame.
//  - OffsetDump: an offset (4 or more digits; hexadecimal, or octal or decimal as od -A o and -A d
//    write it, whichever the offsets agree with), then one hex byte a column up to a text column
//    after "|", ">" or three blanks; a "*" line repeats the line before up to the next offset; an
//    offset alone ends the dump.
// In the dumps each offset must be where the bytes before it end; an offset back at 0 starts the
// next frame, as text2pcap reads packets. Throws InputError naming the first line that breaks the
// form and why (UsageError from ReadFrame for a line of HexText), or a dump without bytes.
std::vector<FileFrame> ReadTextForm(FileForm form, const std::vector<TextLine>& lines, std::string_view name);
