// Finds every LFSR digest (check_kinds.h, LfsrDigest16) that gives a set of messages their checks:
// the generators are swept with the batch register kernels, and for each generator and byte order
// the key and the final XOR are solved from the messages by linear algebra over GF(2).
#pragma once

#include "check_kinds.h"
#include "crc_solver.h"
#include "frames.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// A message's covered bytes and its check field's two bytes as written.
struct DigestMessage {
    std::span<const std::uint8_t> Covered;
    std::array<std::uint8_t, 2> Field{};
};

// The generators tried: those with the x^0 term.
inline constexpr std::uint32_t digestGenerators = 0x8000;

struct DigestFit {
    CheckModel Model;  // LfsrDigest16
    CrcByteOrder Order = CrcByteOrder::LowByteFirst;
};

// Every digest with a generator that has the x^0 term (bit 15 set: the key's roll can be undone),
// in either byte order, that gives every message its check; with several keys fitting, the one
// the elimination meets first. Needs 3 distinct messages at least: two fit every generator, as two
// CRC frames of different lengths do. Adds the generators tried, digestGenerators, to
// `progress->Done`.
//
// The key's roll is the reflected register's step on a zero bit (register_algebra.h): the key
// before bit i is key·x^i, so the digest is key·M(x) XOR XorOut with M the sum of x^i over the
// message's 1 bits, bit 0 the first byte's most significant. The register run from 0 over the
// message's bytes in reverse order gives x^16·M(x); with k = key·x^-16 each message gives 16 linear
// equations in k and XorOut, and differences of messages cancel XorOut.
std::vector<DigestFit> SolveLfsrDigests(std::span<const DigestMessage> messages, SweepProgress* progress = nullptr);
