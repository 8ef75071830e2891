#include "model_chance.h"

#include <cmath>

double FrameEvidence::Of(std::size_t frames) const
{
    if (frames == 0)
        return 0;
    return FieldBits * static_cast<double>(frames) + ConstantBits * static_cast<double>(frames - 1);
}

double BothCasesDigitBits()
{
    return 8.0 - std::log2(22.0);
}

double ExpectedFits(double hypotheses, std::size_t frames, unsigned unknownBits, std::size_t tolerated)
{
    double total = 0;
    double ways = 1;  // C(frames, j)
    for (std::size_t j = 0; j <= tolerated && j < frames; ++j) {
        const double constraintBits = 16.0 * static_cast<double>(frames - j);
        total += ways * hypotheses * std::exp2(static_cast<double>(unknownBits) - constraintBits);
        ways = ways * static_cast<double>(frames - j) / static_cast<double>(j + 1);
    }
    return total;
}

void ChanceLedger::Add(unsigned complexity, ModelClass modelClass, double expectedFits, double evidenceBits)
{
    expected_[{complexity, modelClass, evidenceBits}] += expectedFits;
}

double ChanceLedger::Chance(unsigned complexity, ModelClass modelClass, double evidenceBits) const
{
    double sum = 0;
    for (const auto& [key, expected] : expected_) {
        const auto& [entryComplexity, entryClass, entryEvidence] = key;
        if (entryComplexity <= complexity && entryClass <= modelClass && entryEvidence >= evidenceBits)
            sum += expected;
    }
    return sum;
}
