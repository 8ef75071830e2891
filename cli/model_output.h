// What crc16poly-cli prints of the models it found: lines in the catalogue's notation, or JSON.
#pragma once

#include "frame_scan.h"

#include <span>
#include <string>

// Each model as its catalogue line (a check of another kind: its parameters, as CheckParameters
// gives them) with its chance, then indented lines: under --scan the layout in words; what to
// type in the window where the window can find the model (refin and refout true, xorout 0),
// otherwise how the CRC is sent; the undecided mark; how many equivalent models
// are not listed; the frames it does not fit. For CRC-16/MODBUS, low byte first:
//   width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 check=0x4b37 residue=0x0000 name="CRC-16/MODBUS" chance=9.5e-04
//     window: polynomial A001, start word FFFF, CRC as on the line
// A chance of chanceThreshold or more is marked "(possibly chance)". `frames` are the frames
// given, for the layout's trailer; `frameBits` their bits when they were given as bits (the layout
// then in bits: "covers bits 5 to 92; CRC high byte first at bit 93").
std::string ModelLines(const CaptureResult& result, bool scan, const FrameList& frames,
                       std::span<const std::size_t> frameBits = {});

// A JSON array with an object a model, one a line, its keys in this order: kind ("crc"); width
// (16); poly, init, xorout, check, residue ("0x8005"); refin, refout; name (null outside the
// catalogue); crc_bytes ("low byte first" or "high byte first"); window (null, or polynomial and
// start_word as "A001" and crc_bytes_swapped); undecided; unlisted_equivalents; chance (a number);
// layout (an object: covered_from, covered_to and crc_at, offsets from the start, or from the end
// when negative, -1 the last byte; crc_field; run; trailing_bytes; trailer; fill, how the field's
// bytes are covered when among the covered ones: "zero", "ff" or "skip", else null; unit, "byte",
// or "bit" for frames given as bits, the offsets and counts then in bits; text, the layout in
// words as under --scan); misfits (the numbers of the frames it does not fit). A check of another
// kind: its parameters as CheckParametersJson gives them, crc_bytes, chance, layout and misfits.
// "[]" when there is none.
std::string ModelJson(const CaptureResult& result, const FrameList& frames, std::span<const std::size_t> frameBits = {});

// The layout in words, for frames `frames` (a trailer or separator that all share is named):
// "covers bytes 2 to 5 before the end; CRC high byte first, then the trailer 0D 0A"; for frames
// given as bits, `frameBits` their bits and the offsets in bits; the field named by `noun`,
// "check" for the kinds other than CRC.
std::string LayoutText(const FrameLayout& layout, CrcByteOrder order, const FrameList& frames,
                       std::span<const std::size_t> frameBits = {}, const std::string& noun = "CRC");

// "0x8005": a value in the catalogue's own notation.
std::string CatalogueHex(std::uint16_t value);

// "low byte first" or "high byte first".
const char* ByteOrderText(CrcByteOrder order);

// A model in the catalogue's notation, with its name where it is one of the catalogue's sets:
//   width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 check=0x4b37 residue=0x0000 name="CRC-16/MODBUS"
std::string CatalogueLine(const CrcModel& model, const CatalogueModel* catalogue);

// A chance as printed: two significant digits, "9.5e-04", "0.37", "2".
std::string ChanceText(double chance);
