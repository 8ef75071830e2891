// What crc16poly-cli prints of the models it found: lines in the catalogue's notation, or JSON.
#pragma once

#include "crc_solver.h"

#include <string>

// Each model as its catalogue line, then indented lines: what to type in the window where the
// window can find the model (refin and refout true, xorout 0), otherwise how the CRC is sent;
// the undecided mark; how many equivalent models are not listed. For CRC-16/MODBUS, low byte first:
//   width=16 poly=0x8005 init=0xffff refin=true refout=true xorout=0x0000 check=0x4b37 residue=0x0000 name="CRC-16/MODBUS"
//     window: polynomial A001, start word FFFF, CRC as on the line
std::string ModelLines(const ModelSearchResult& result);

// A JSON array with an object a model, one a line, its keys in this order: width (16); poly,
// init, xorout, check, residue ("0x8005"); refin, refout; name (null outside the catalogue);
// crc_bytes ("low byte first" or "high byte first"); window (null, or polynomial and start_word
// as "A001" and crc_bytes_swapped); undecided; unlisted_equivalents. "[]" when there is none.
std::string ModelJson(const ModelSearchResult& result);
