// The check kinds beside the CRC tried on frames through a layout, for the scan of captured frames
// (frame_scan.h): each kind's hypotheses, the checks that fit, and the classes of hypotheses that
// the scan counts in the ledger the CRC's go to, with the layout's evidence. A layout's covered
// bytes are those a CRC's are, its field among them taken as 00 00, FF FF or left out
// (covered_run.h).
//
// In each layout, the field's two bytes in either byte order:
//   FixedCheck: sum, wordsum-be and wordsum-le from 0, plain, negated or inverted; the internet
//     checksum from 0; Fletcher-16 modulo 255 and modulo 256; the XOR of words from 0. With every
//     kind H = 2 x 13, u = 0.
//   CheckStart: the three sums plain or negated (inverted is negated from one more), the internet
//     checksum and the XOR of words, each with its start solved: H = 2 x 8, u = 16, tried on two
//     distinct frames or more.
//   Digest: the LFSR digest, every generator with the x^0 term, key and final XOR solved:
//     H = 2 x 32768, u = 32, tried on three distinct frames or more, and, as the CRC's polynomials
//     are, only in the layouts where the scan sweeps them.
// Little-endian words need no hypotheses of their own for the XOR and the internet checksum: they
// give the big-endian words' check in the other byte order.
#pragma once

#include "check_kinds.h"
#include "covered_run.h"
#include "crc_solver.h"
#include "frame_layout.h"
#include "frames.h"
#include "model_chance.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// A class of hypotheses tried in a layout: Count parameter sets (both byte orders), UnknownBits
// solved from the frames, tried where a layout leaves DistinctFrames at least.
struct CheckHypotheses {
    ModelClass Class = ModelClass::FixedCheck;
    double Count = 0;
    unsigned UnknownBits = 0;
    std::size_t DistinctFrames = 1;
};

// A check that fits the frames in a layout.
struct CheckFit {
    CheckModel Model;
    CrcByteOrder Order = CrcByteOrder::LowByteFirst;
    ModelClass Class = ModelClass::FixedCheck;
    std::vector<std::size_t> Misfits;  // the frames it does not fit, by index
};

class CheckKindScan {
public:
    // `frames` must outlive the scan. `scan`: the layout is one of many tried, so the sums need
    // 3 of each frame's own bytes covered (a field's fill is not its own): over one word a word
    // sum or XOR copies it, as a repeated field would.
    CheckKindScan(CheckKindSet kinds, const FrameList& frames, std::size_t tolerate, bool scan);
    CheckKindScan(CheckKindSet kinds, FrameList&& frames, std::size_t tolerate, bool scan) = delete;
    ~CheckKindScan();
    CheckKindScan(const CheckKindScan&) = delete;
    CheckKindScan& operator=(const CheckKindScan&) = delete;

    // The classes of the kinds but the digest that TryLayout tries, for the ledger.
    const std::vector<CheckHypotheses>& Hypotheses() const { return classes_; }

    // Whether TryLayout tries the kinds on the frames as `laid` out.
    bool Tries(std::span<const std::optional<LaidOutFrame>> laid) const;

    // The kinds but the digest on the frames as `laid` out in a layout (none where the layout does
    // not fit one), `distinct` of them distinct: the fits with all but `tolerate` frames.
    std::vector<CheckFit> TryLayout(std::span<const std::optional<LaidOutFrame>> laid, std::size_t distinct) const;

    // The LFSR digest in `layout`, every frame laid out: solved from each set of frames of
    // `choices`, kept where it fits all frames but `tolerate`.
    std::vector<CheckFit> SweepDigests(const FrameLayout& layout, std::span<const std::optional<LaidOutFrame>> laid,
                                       std::size_t distinct, const std::vector<std::vector<std::size_t>>& choices,
                                       ChanceLedger& ledger, SweepProgress* progress) const;

private:
    struct Prefixes;
    std::vector<CheckFit> TryStarts(std::span<const std::optional<LaidOutFrame>> laid) const;

    CheckKindSet kinds_;
    const FrameList& frames_;
    std::size_t tolerate_;
    bool scan_;
    std::vector<CheckModel> fixed_;   // the FixedCheck class's hypotheses, a byte order left to choose
    std::vector<CheckModel> starts_;  // the CheckStart class's, their start to solve
    std::vector<CheckHypotheses> classes_;
    std::vector<Prefixes> prefixes_;  // by frame
};
