// What frames show without a model, for an answer when no model stands: the bytes every frame has
// alike, and in the frames of the commonest length the bytes that vary, the two that behave like a
// check of the others (linear over GF(2), as a CRC's do, or additive modulo 2^16, as a sum's do),
// and the frames that disagree with the rest.
#pragma once

#include "frame_relations.h"
#include "frames.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// A byte of the analysed frames that all but a few have alike.
struct OddByte {
    std::size_t Place = 0;             // in the frames of the analysed length, from 0
    std::uint8_t Usual = 0;            // what the others have there
    std::vector<std::size_t> Frames;   // the frames that differ, numbered from 1 as given
};

struct FrameAnalysis {
    std::size_t Frames = 0;            // distinct frames
    std::vector<std::size_t> Lengths;  // their lengths, each once, shortest first
    std::vector<std::uint8_t> Head;    // the bytes every frame begins with
    std::vector<std::uint8_t> Tail;    // the bytes every frame ends with, beyond the head

    // The frames of the commonest length (the longest of those as common), analysed alone: relations
    // hold only among frames of one length.
    std::size_t Length = 0;
    std::size_t LengthFrames = 0;
    std::vector<bool> Varies;          // by byte: not the same in every one of them
    std::size_t VaryingBits = 0;
    std::size_t Relations = 0;         // independent affine relations among the varying bits

    // The two bytes tested as the check: the first place where the linear test holds, looked for
    // from the end, then from the start; otherwise the last two bytes that vary. None when no two
    // adjacent bytes vary.
    std::optional<std::size_t> CheckAt;
    std::size_t CoveredFrom = 0;       // the first and last varying byte outside the check
    std::size_t CoveredTo = 0;
    RelationTest Linear;
    RelationTest Additive;
    CrcByteOrder AdditiveOrder = CrcByteOrder::LowByteFirst;  // the order the additive test holds in

    // With frames tolerated: bytes alike in all but that many, and the frames whose leaving out
    // lets a failed test hold on the rest.
    std::vector<OddByte> OddBytes;
    std::vector<std::size_t> Disagreeing;  // numbered from 1 as given
};

// The analysis of `frames` (as given, repeats counted once), naming up to `tolerate` frames that
// disagree with the rest. At most the first 256 frames of the analysed length are taken (64 for the
// additive test).
FrameAnalysis AnalyseFrames(const FrameList& frames, std::size_t tolerate = 0);
