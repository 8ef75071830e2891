// A CRC-16 model written out as source code for the user's own program: a table-driven function
// in C or Python, and, where frames were given, a test that checks every one of them through the
// layout found, so that the code is proved on the user's own frames before it is used.
#pragma once

#include "crc_models.h"
#include "crc_solver.h"
#include "frame_layout.h"

#include <cstddef>
#include <string>
#include <vector>

enum class CodeLanguage { C, Python };

// A frame for the test, as it was given.
struct CodeFrame {
    std::vector<std::uint8_t> Bytes;
    std::size_t Number = 0;  // its place among the frames given, from 1
    std::string Origin;      // where it came from: "argument 2", file "modbus.pcap", packet 3
};

struct CodeSubject {
    CrcModel Model;
    const CatalogueModel* Catalogue = nullptr;  // names the functions and the comment where set
    bool Undecided = false;                     // init and xorout fit only frames of this length
    // The test's frames, each seen through Layout with its CRC in ByteOrder; none for the CRC
    // function alone.
    std::vector<CodeFrame> Frames;
    FrameLayout Layout;
    CrcByteOrder ByteOrder = CrcByteOrder::LowByteFirst;
};

// The source text, self-contained: a comment with the model in the catalogue's notation (width,
// poly, init, refin, refout, xorout, check, residue, name); the 256-entry table; the function
// crc16_NAME (crc16 outside the catalogue: crc16_modbus for CRC-16/MODBUS) that gives the CRC of
// a byte string as a number; and with frames, crc16_NAME_frame_fits, which says whether a frame
// as captured carries its CRC through the layout, and a test that checks the check value of
// "123456789" and every frame, printing each that fails and exiting with 1 when one does: a
// main() in C (C99: cc -std=c99 -Wall -Wextra), `if __name__ == "__main__"` in Python 3.
std::string EmitCode(CodeLanguage language, const CodeSubject& subject);
