// The 16-bit checks that protocols send beside CRCs: sums, the internet checksum, Fletcher's
// checksum, an XOR of words and the LFSR digest of radio sensors, each by its published definition
// over a plain message. A check's value is compared with its field as a CRC's is: the two bytes in
// a byte order (frames.h).
#pragma once

#include <cstdint>
#include <span>

enum class CheckKind {
    Crc,             // a CRC-16 model (crc_models.h); none of the parameters below
    Sum,             // the bytes added modulo 2^16
    WordSumBe,       // 16-bit big-endian words added modulo 2^16
    WordSumLe,       // 16-bit little-endian words added modulo 2^16
    OnesComplement,  // the internet checksum of RFC 1071
    Fletcher16,      // Fletcher's two running sums of the bytes
    Xor16,           // 16-bit big-endian words XORed
    LfsrDigest16,    // a key rolled through a Galois LFSR, XORed in for every 1 bit
};

inline constexpr CheckKind checkKinds[] = {CheckKind::Crc,        CheckKind::Sum,       CheckKind::WordSumBe,
                                           CheckKind::WordSumLe,  CheckKind::OnesComplement,
                                           CheckKind::Fletcher16, CheckKind::Xor16,     CheckKind::LfsrDigest16};

// A set of kinds, a bit each (bit k for the kind of value k).
using CheckKindSet = unsigned;

constexpr CheckKindSet KindBit(CheckKind kind)
{
    return 1u << static_cast<unsigned>(kind);
}

inline constexpr CheckKindSet crcKindOnly = KindBit(CheckKind::Crc);
inline constexpr CheckKindSet everyCheckKind = (KindBit(CheckKind::LfsrDigest16) << 1) - 1;

// How a sum becomes the check.
enum class SumFinish {
    Plain,     // the sum itself
    Negated,   // its two's complement: the check added to the sum gives 0
    Inverted,  // its one's complement: every bit flipped
};

// A check other than a CRC, with its parameters; those its kind does not use keep their defaults.
struct CheckModel {
    CheckKind Kind = CheckKind::Sum;
    SumFinish Finish = SumFinish::Plain;  // Sum, WordSumBe, WordSumLe
    // The value the sum starts from (Sum, WordSumBe, WordSumLe, OnesComplement, Xor16), or the
    // LFSR digest's key before its first bit.
    std::uint16_t Init = 0;
    std::uint16_t Modulus = 255;  // Fletcher16: 255 (Fletcher's own) or 256 (as UBX sends it)
    std::uint16_t Generator = 0;  // LfsrDigest16: the word XORed into the key as it rolls out a 1
    std::uint16_t XorOut = 0;     // LfsrDigest16: XORed into the digest last

    friend bool operator==(const CheckModel&, const CheckModel&) = default;
};

// The check of `message` under `check`:
//   Sum: Init + the bytes, modulo 2^16, then finished. "123456789" gives 0x01dd.
//   WordSumBe, WordSumLe: Init + the message's 16-bit words from its first byte, modulo 2^16, then
//     finished; an odd last byte is a word with a zero byte after it, as RFC 1071 pads (0x0039
//     little-endian, 0x3900 big-endian).
//   OnesComplement: RFC 1071: the one's complement of the one's-complement sum (each carry out of
//     bit 15 added back in) of Init and the big-endian words, padded as above. RFC 1071's example
//     00 01 f2 03 f4 f5 f6 f7 sums to 0xddf2 and gives 0x220d. Its field is usually among the
//     covered bytes, taken as 00 00 while summing. As RFC 1071 notes, the sum of byte-swapped words
//     is the byte-swapped sum: little-endian words give the same bytes in the other byte order.
//   Fletcher16: sum1 = the bytes, sum2 = the running sum1s, both modulo Modulus and from 0; the
//     check is sum2 << 8 | sum1 (Fletcher's "abcde" gives 0xc8f0). Modulo 256 it is the UBX
//     checksum CK_B << 8 | CK_A, sent low byte first.
//   Xor16: Init XOR the big-endian words, padded as above. Little-endian words give the same bytes
//     in the other byte order.
//   LfsrDigest16: for each bit, the most significant of a byte first, the key is XORed into the
//     digest when the bit is 1, then rolls: key = key >> 1, XOR Generator when the bit shifted
//     out was 1; the digest starts at 0 and is XORed with XorOut last.
// `check.Kind` is not Crc.
std::uint16_t CheckOf(const CheckModel& check, std::span<const std::uint8_t> message);

// The finish applied to a sum.
constexpr std::uint16_t Finished(SumFinish finish, std::uint16_t sum)
{
    switch (finish) {
    case SumFinish::Plain:
        break;
    case SumFinish::Negated:
        return static_cast<std::uint16_t>(0u - sum);
    case SumFinish::Inverted:
        return static_cast<std::uint16_t>(~sum);
    }
    return sum;
}

// Whether the check's words close a sum: the covered words and the check's own add up to a value
// set by its parameters alone (all ones for the internet checksum, as RFC 1071's receiver checks),
// so that the check fits at any of those words, the others covered.
constexpr bool ClosesItsSum(const CheckModel& check)
{
    switch (check.Kind) {
    case CheckKind::OnesComplement:
    case CheckKind::Xor16:
        return true;
    case CheckKind::WordSumBe:
    case CheckKind::WordSumLe:
        return check.Finish != SumFinish::Plain;
    default:
        return false;
    }
}

// a + b with the carry out of bit 15 added back in, RFC 1071's addition. 0 only for 0 + 0.
constexpr std::uint16_t OnesComplementAdd(std::uint16_t a, std::uint32_t b)
{
    std::uint32_t sum = a + b;
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(sum);
}
