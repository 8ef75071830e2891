#include "model_chance.h"

#include <cmath>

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

void ChanceLedger::Add(unsigned complexity, ModelClass modelClass, double expectedFits)
{
    entries_.push_back({complexity, modelClass, expectedFits});
}

double ChanceLedger::Chance(unsigned complexity, ModelClass modelClass) const
{
    double sum = 0;
    for (const Entry& entry : entries_)
        if (entry.Complexity <= complexity && entry.Class <= modelClass)
            sum += entry.Expected;
    return sum;
}
