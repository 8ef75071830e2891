#include "model_chance.h"

#include <gtest/gtest.h>

#include "row_name.h"

#include <cmath>

namespace {

struct FitsCase {
    const char* name;
    double hypotheses;
    std::size_t frames;
    unsigned unknownBits;
    std::size_t tolerated;
    double expected;
};

class Expected : public ::testing::TestWithParam<FitsCase> {};

TEST_P(Expected, FitsOfRandomFrames)
{
    const FitsCase& row = GetParam();
    EXPECT_DOUBLE_EQ(ExpectedFits(row.hypotheses, row.frames, row.unknownBits, row.tolerated), row.expected);
}

// E = H x 2^(u - 16 n), summed with C(n, j) over j <= K frames left out, as the README states it;
// the figures the README and the command line's tests print: 9.5e-04 for one frame against the 31
// catalogue sets in two byte orders, 1.4e-08 for two, 2 for a solved class of 2^17 on one frame with
// init and xorout given, 3.1e-05 for it on four frames with both solved.
INSTANTIATE_TEST_SUITE_P(
    ByTheReadme, Expected,
    ::testing::Values(FitsCase{"CatalogueOnOneFrame", 62, 1, 0, 0, 62.0 / 65536},
                      FitsCase{"CatalogueOnTwoFrames", 62, 2, 0, 0, 62.0 / 4294967296.0},
                      FitsCase{"SolvedClassOneFrameNothingUnknown", 131072, 1, 0, 0, 2},
                      FitsCase{"SolvedClassFourFramesInitAndXorOutUnknown", 131072, 4, 32, 0, 131072.0 / 4294967296.0},
                      FitsCase{"SolvedClassOneLength", 131072, 3, 16, 0, 131072.0 / 4294967296.0},
                      // C(3,0) x 62 x 2^-48 + C(3,1) x 62 x 2^-32
                      FitsCase{"OneOfThreeFramesTolerated", 62, 3, 0, 1, 62 * std::exp2(-48) + 3 * 62 * std::exp2(-32)},
                      // C(4,0) 2^-64 + C(4,1) 2^-48 + C(4,2) 2^-32, times 62
                      FitsCase{"TwoOfFourTolerated", 62, 4, 0, 2,
                               62 * (std::exp2(-64) + 4 * std::exp2(-48) + 6 * std::exp2(-32))},
                      // Leaving out every frame tests nothing: only j < n counts.
                      FitsCase{"ToleranceBeyondTheFrames", 62, 1, 0, 5, 62.0 / 65536}),
    RowName{});

TEST(ChanceLedger, SumsWhatWasTriedAtMostAsComplexAndAsBroad)
{
    ChanceLedger ledger;
    EXPECT_EQ(ledger.Chance(10, ModelClass::Solved), 0.0);
    ledger.Add(0, ModelClass::Catalogue, 1.0);
    ledger.Add(2, ModelClass::Catalogue, 2.0);
    ledger.Add(0, ModelClass::Solved, 4.0);
    ledger.Add(3, ModelClass::Solved, 8.0);
    EXPECT_EQ(ledger.Chance(0, ModelClass::Catalogue), 1.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::Catalogue), 1.0);
    EXPECT_EQ(ledger.Chance(2, ModelClass::Catalogue), 3.0);
    EXPECT_EQ(ledger.Chance(9, ModelClass::Catalogue), 3.0);
    EXPECT_EQ(ledger.Chance(0, ModelClass::Solved), 5.0);
    EXPECT_EQ(ledger.Chance(2, ModelClass::Solved), 7.0);
    EXPECT_EQ(ledger.Chance(3, ModelClass::Solved), 15.0);
}

// A model is weighed against the hypotheses that demand at least as many bits of the frames as
// its own, of the classes at most as broad: the catalogue polynomials come between the catalogue
// and every polynomial.
TEST(ChanceLedger, SumsWhatDemandsAtLeastAsMuch)
{
    ChanceLedger ledger;
    ledger.Add(1, ModelClass::Catalogue, 1.0);
    ledger.Add(1, ModelClass::Catalogue, 2.0, 16);
    ledger.Add(1, ModelClass::CataloguePolynomial, 4.0, 32);
    ledger.Add(1, ModelClass::Solved, 8.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::Catalogue), 3.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::Catalogue, 16), 2.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::Catalogue, 17), 0.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::CataloguePolynomial, 16), 6.0);
    EXPECT_EQ(ledger.Chance(1, ModelClass::Solved), 15.0);
    EXPECT_EQ(ledger.Chance(0, ModelClass::Solved), 0.0);
}

// Each distinct frame after the first counts its alike bytes, every frame its field's bits; a hex
// digit in one case is 4 bits of 8, in either case 8 - log2(22).
TEST(FrameEvidence, CountsFieldAndAlikeBits)
{
    const FrameEvidence fourByteFieldAndCrLf{16, 16};
    EXPECT_EQ(fourByteFieldAndCrLf.Of(1), 16.0);
    EXPECT_EQ(fourByteFieldAndCrLf.Of(3), 80.0);
    EXPECT_EQ(FrameEvidence{}.Of(0), 0.0);
    EXPECT_DOUBLE_EQ(BothCasesDigitBits(), 8 - std::log2(22.0));
}

}  // namespace
