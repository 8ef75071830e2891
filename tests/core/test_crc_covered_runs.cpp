#include "crc_covered_runs.h"

#include "crc_register.h"
#include "hex_bytes.h"

#include <gtest/gtest.h>

#include "catalogue_row_name.h"

#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

class CoveredRuns : public ::testing::TestWithParam<CatalogueModel> {};

// "123456789" behind two other bytes, a field among it left out, a byte after it: each catalogue
// set gives its check value over the nine digits, whatever the field holds and wherever the run
// begins and its field lies.
TEST_P(CoveredRuns, GiveTheCheckValueOfTheNineAroundAFieldLeftOut)
{
    const CatalogueModel& entry = GetParam();
    const FrameList frames{Hex("AA 55 31 32 33 34 35 36 37 38 39 7E"),
                                    Hex("AA 55 31 32 33 34 35 C3 5A 36 37 38 39 7E"),
                                    Hex("31 32 01 02 03 04 33 34 35 36 37 38 39")};
    CrcCoveredRuns runs(entry.Model, frames);
    EXPECT_EQ(runs.Of(0, {2, 11, 11, 2, FieldFill::Outside}), entry.Check);
    EXPECT_EQ(runs.Of(1, {2, 13, 7, 2, FieldFill::Skipped}), entry.Check);
    EXPECT_EQ(runs.Of(2, {0, 13, 2, 4, FieldFill::Skipped}), entry.Check);
    // The same frames again, from other begins: each begin's registers are kept apart.
    EXPECT_EQ(runs.Of(1, {2, 13, 7, 2, FieldFill::Skipped}), entry.Check);
}

// A register through zero bytes, by the bit-serial register, and back.
TEST_P(CoveredRuns, ShiftThroughZeroBytesAndBack)
{
    const CatalogueModel& entry = GetParam();
    const FrameList frames;
    CrcCoveredRuns runs(entry.Model, frames);
    for (const std::size_t zeros : {0u, 1u, 2u, 17u, 300u}) {
        const std::uint16_t value = 0x5AC3;
        const std::uint16_t shifted = runs.Shifted(value, zeros);
        EXPECT_EQ(shifted, ComputeCrcRegister(Bytes(zeros, 0), ReverseBits16(entry.Model.Poly), value)) << zeros;
        EXPECT_EQ(runs.Unshifted(shifted, zeros), value) << zeros;
    }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CoveredRuns, ::testing::ValuesIn(CrcCatalogue().begin(), CrcCatalogue().end()),
                         CatalogueRowName{});

}  // namespace
