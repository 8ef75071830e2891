// The seam through which a 16-bit check meets the layouts of a scan. A layout lays out each frame
// (frame_layout.h: LaidOutFrame): the covered run [CoverBegin, CoverEnd), the field among those
// bytes or not (Fill: taken as 00 or FF, or left out), and the field's two bytes. A check of fixed
// parameters is built once on the frames and answers for any covered run of them in O(1) from
// prefix states it keeps of each frame, so that tens of thousands of layouts cost no more than a
// lookup each. CrcCoveredRuns (crc_covered_runs.h) is the CRC's; a sum keeps prefix sums.
//
// The scan compares Of with the field's value in each byte order (CrcOfBytes), and counts what it
// tried in the ChanceLedger (model_chance.h) under the check's class, in the order of simplicity
// of ModelClass.
#pragma once

#include "frame_layout.h"

#include <cstddef>
#include <cstdint>

class CoveredRunCheck {
public:
    virtual ~CoveredRunCheck() = default;

    // The check's value of frame `frame`'s covered run as `laid` places it, the field's bytes
    // filled or left out as laid.Fill says.
    virtual std::uint16_t Of(std::size_t frame, const LaidOutFrame& laid) = 0;
};

// The bytes a check runs over: the covered bytes, less the field's when it is left out.
constexpr std::size_t CoveredLength(const LaidOutFrame& laid)
{
    return laid.CoverEnd - laid.CoverBegin - (laid.Fill == FieldFill::Skipped ? laid.Width : 0);
}

// The frame's own bytes among those a check runs over: a fill is the same in every frame, and
// tells nothing of it.
constexpr std::size_t OwnCoveredLength(const LaidOutFrame& laid)
{
    return laid.CoverEnd - laid.CoverBegin - (laid.Fill == FieldFill::Outside ? 0 : laid.Width);
}
