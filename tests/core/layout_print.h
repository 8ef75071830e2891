// A frame layout in a failed check's message, by its fields:
// "CrcAfterCover, TwoBytes, skip 2, trailer 0, run 0, gap 0", then the fill and the field's place
// for a field among the covered bytes, and the first bit for frames given as bits.
#pragma once

#include "frame_layout.h"

#include <cstddef>
#include <ostream>

// Beside FrameLayout in the global namespace, where GoogleTest's printer looks for it.
inline void PrintTo(const FrameLayout& layout, std::ostream* out)
{
    static constexpr const char* kinds[] = {"CrcAfterCover", "CrcBeforeCover", "CrcAfterRun",
                                            "CrcBeforeRun",  "CrcInCover",     "CrcInRun"};
    static constexpr const char* fields[] = {"TwoBytes", "ZerosAfter", "ZerosBefore", "AsciiHex"};
    static constexpr const char* fills[] = {"Outside", "Zeros", "Ones", "Skipped"};
    *out << kinds[static_cast<std::size_t>(layout.Kind)] << ", " << fields[static_cast<std::size_t>(layout.Field)]
         << ", skip " << layout.Skip << ", trailer " << layout.Trailer << ", run " << layout.Run << ", gap "
         << layout.Gap;
    if (layout.Fill != FieldFill::Outside)
        *out << ", " << fills[static_cast<std::size_t>(layout.Fill)] << " at " << layout.FieldAt;
    if (layout.FirstBit)
        *out << ", from bit " << *layout.FirstBit;
}
