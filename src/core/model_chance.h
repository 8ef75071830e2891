// How likely a model is to fit by chance: the expected number of models that would fit frames of
// random bytes of the same lengths, across every hypothesis tried at most as complex as the
// model's own.
//
// A hypothesis is a layout of the frames with a set of CRC parameters to try on it. On frames of
// random bytes each distinct frame (its covered bytes and CRC) meets a hypothesis's CRC with
// probability 2^-16, so a hypothesis class of H parameter sets, with u bits of unknowns solved
// from the frames (init and xorout: 32, or 16 for frames of one length; init alone: 16; 0 for a
// catalogue set), on frames giving b = 16 x (distinct frames) constraint bits, expects
// H x 2^(u - b) fits. With --tolerate=K the frames left out count: sum over j <= K of
// C(n, j) x H x 2^(u - 16 (n - j)).
//
// A layout may demand more of the frames than the CRC: the zero bytes of a 4-byte field, the hex
// digits of an ASCII field, separator and trailer bytes alike in every frame. Those bits order the
// hypotheses: a model is weighed against the hypotheses that demand at least as many of the
// frames. They add nothing to b: the frames show those bytes whatever the CRC, and frames rich in
// zeros, hex digits or padding meet many such layouts at once. Only the layouts the frames meet
// are counted.
//
// A model's chance is the sum of H x 2^(u - b) over the hypotheses at most as complex as its own,
// at most as broad (the classes of ModelClass in their order), and demanding at least as many bits
// of the frames beyond the CRC.
#pragma once

#include <cstddef>
#include <map>
#include <tuple>

// Classes of check parameters, simplest first: a model's chance counts the classes up to its own.
// The other check kinds' classes sit among the CRC's by how much they solve from the frames
// (check_scan.h).
enum class ModelClass {
    Catalogue,            // the catalogue's sets, nothing solved
    FixedCheck,           // sums, the internet checksum, Fletcher-16 and the XOR of words from 0: nothing solved
    CheckStart,           // the same with their start solved (u = 16)
    CataloguePolynomial,  // a catalogue polynomial in either bit order, xorout 0000 or FFFF, init solved
    Solved,               // every polynomial tried, init and xorout solved or given
    Digest,               // every generator of the LFSR digest, key and final XOR solved (u = 32)
};

// What a layout demands of the frames beyond the check's 16 bits a frame.
struct FrameEvidence {
    double FieldBits = 0;     // each frame: its field's zero bytes or hex digits
    double ConstantBits = 0;  // each distinct frame after the first: separator and trailer bytes alike in all

    // The bits of `frames` distinct frames.
    double Of(std::size_t frames) const;
};

// The bits each hex digit of an ASCII field carries: 8 - log2(16) when the field is written in
// one case, 8 - log2(22) when both cases appear.
inline constexpr double oneCaseDigitBits = 4.0;
double BothCasesDigitBits();

// H x 2^(u - b) summed over up to `tolerated` frames left out of `frames`, each frame giving
// 16 constraint bits.
double ExpectedFits(double hypotheses, std::size_t frames, unsigned unknownBits, std::size_t tolerated = 0);

// What was tried, for the chance of what was found.
class ChanceLedger {
public:
    // `evidenceBits`: what the hypotheses demand of the frames beyond the CRC's bits.
    void Add(unsigned complexity, ModelClass modelClass, double expectedFits, double evidenceBits = 0);

    // The sum of what was tried at most as complex, at most as broad, demanding at least as much.
    double Chance(unsigned complexity, ModelClass modelClass, double evidenceBits = 0) const;

private:
    std::map<std::tuple<unsigned, ModelClass, double>, double> expected_;
};

// Models with a chance below this are told apart from chance.
inline constexpr double chanceThreshold = 0.01;
