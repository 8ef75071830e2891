#include "check_scan.h"

#include "digest_solver.h"

#include <algorithm>
#include <array>
#include <set>
#include <tuple>

namespace {

using Bytes = std::vector<std::uint8_t>;

// What a covered run adds up to: every kind but the digest computes its check from these, so that
// a run anywhere in a frame costs the same few operations.
struct RunSums {
    std::uint64_t High = 0;       // the bytes at even offsets from the run's start: big-endian words' high bytes
    std::uint64_t Low = 0;        // the bytes at odd offsets
    std::uint64_t Fletcher2 = 0;  // the sum over the run [b, e) of (e - j) x byte j: the running sums added
    std::uint8_t XorHigh = 0;
    std::uint8_t XorLow = 0;
    std::size_t Length = 0;

    static RunSums Byte(std::uint8_t value) { return {value, 0, value, value, 0, 1}; }

    // The sums of this run followed by `next`: the next run's bytes change parity after an odd
    // run, and each of this run's bytes is counted in next.Length more running sums.
    RunSums Then(const RunSums& next) const
    {
        const bool odd = Length % 2 == 1;
        return {High + (odd ? next.Low : next.High),
                Low + (odd ? next.High : next.Low),
                Fletcher2 + next.Length * (High + Low) + next.Fletcher2,
                static_cast<std::uint8_t>(XorHigh ^ (odd ? next.XorLow : next.XorHigh)),
                static_cast<std::uint8_t>(XorLow ^ (odd ? next.XorHigh : next.XorLow)),
                Length + next.Length};
    }

    std::uint64_t Of(CheckKind kind) const
    {
        switch (kind) {
        case CheckKind::Sum:
            return High + Low;
        case CheckKind::WordSumLe:
            return High + 256 * Low;
        default:
            return 256 * High + Low;
        }
    }
};

std::uint16_t Low16(std::uint64_t value)
{
    return static_cast<std::uint16_t>(value);
}

// The check of a run under `model`, from its sums: the same as CheckOf over its bytes.
std::uint16_t CheckOfSums(const CheckModel& model, const RunSums& sums)
{
    switch (model.Kind) {
    case CheckKind::Sum:
    case CheckKind::WordSumBe:
    case CheckKind::WordSumLe:
        return Finished(model.Finish, Low16(model.Init + sums.Of(model.Kind)));
    case CheckKind::OnesComplement: {
        // With the carries added back the sum is the total modulo 0xffff, 0xffff for a multiple of
        // it; +0 only for zeros from 0.
        const std::uint64_t total = model.Init + sums.Of(model.Kind);
        return Low16(~(total == 0 ? 0 : (total - 1) % 0xFFFF + 1));
    }
    case CheckKind::Fletcher16:
        return Low16((sums.Fletcher2 % model.Modulus) << 8 | (sums.Of(CheckKind::Sum) % model.Modulus));
    case CheckKind::Xor16:
        return Low16(model.Init ^ (unsigned{sums.XorHigh} << 8 | sums.XorLow));
    case CheckKind::Crc:
    case CheckKind::LfsrDigest16:
        break;
    }
    return 0;
}

// The starts with which `model` gives a run of `sums` the check `check`: for the internet
// checksum, whose sum has two zeros, up to two.
std::array<std::optional<std::uint16_t>, 2> StartsFor(const CheckModel& model, const RunSums& sums,
                                                      std::uint16_t check)
{
    const std::uint64_t total = sums.Of(model.Kind);
    switch (model.Kind) {
    case CheckKind::Sum:
    case CheckKind::WordSumBe:
    case CheckKind::WordSumLe:
        // Plain: check = start + total; negated: check = -(start + total).
        return {Low16(model.Finish == SumFinish::Plain ? check - total : 0u - check - total)};
    case CheckKind::Xor16:
        return {Low16(check ^ (unsigned{sums.XorHigh} << 8 | sums.XorLow))};
    case CheckKind::OnesComplement: {
        const std::uint64_t wanted = Low16(~check);
        if (wanted == 0)
            return {std::uint16_t{0}};
        const auto start = static_cast<std::uint16_t>((wanted + 0xFFFF - total % 0xFFFF) % 0xFFFF);
        return {start, start == 0 ? std::optional<std::uint16_t>(0xFFFF) : std::nullopt};
    }
    case CheckKind::Fletcher16:
    case CheckKind::Crc:
    case CheckKind::LfsrDigest16:
        break;
    }
    return {};
}

bool Has(CheckKindSet kinds, CheckKind kind)
{
    return (kinds & KindBit(kind)) != 0;
}

constexpr CheckKind sumKinds[] = {CheckKind::Sum, CheckKind::WordSumBe, CheckKind::WordSumLe};

// The FixedCheck class's hypotheses of these kinds, a byte order left to choose.
std::vector<CheckModel> FixedHypotheses(CheckKindSet kinds)
{
    std::vector<CheckModel> list;
    for (const CheckKind kind : sumKinds)
        if (Has(kinds, kind))
            for (const SumFinish finish : {SumFinish::Plain, SumFinish::Negated, SumFinish::Inverted})
                list.push_back({.Kind = kind, .Finish = finish});
    if (Has(kinds, CheckKind::OnesComplement))
        list.push_back({.Kind = CheckKind::OnesComplement});
    if (Has(kinds, CheckKind::Fletcher16))
        for (const std::uint16_t modulus : {std::uint16_t{255}, std::uint16_t{256}})
            list.push_back({.Kind = CheckKind::Fletcher16, .Modulus = modulus});
    if (Has(kinds, CheckKind::Xor16))
        list.push_back({.Kind = CheckKind::Xor16});
    return list;
}

// The CheckStart class's: the start is solved.
std::vector<CheckModel> StartHypotheses(CheckKindSet kinds)
{
    std::vector<CheckModel> list;
    for (const CheckKind kind : sumKinds)
        if (Has(kinds, kind))
            for (const SumFinish finish : {SumFinish::Plain, SumFinish::Negated})
                list.push_back({.Kind = kind, .Finish = finish});
    for (const CheckKind kind : {CheckKind::OnesComplement, CheckKind::Xor16})
        if (Has(kinds, kind))
            list.push_back({.Kind = kind});
    return list;
}

// A solved start that makes a FixedCheck hypothesis: 0, or negated from 1, which is inverted from 0.
bool IsFixed(const CheckModel& model)
{
    return model.Init == 0 || (model.Finish == SumFinish::Negated && model.Init == 1);
}

// A frame through one layout: its covered run's sums and its field in either byte order.
struct LaidRun {
    RunSums Sums;
    std::array<std::uint16_t, 2> Checks{};  // by byte order
};

// By frame, none for a frame the layout does not fit.
using LaidRuns = std::vector<std::optional<LaidRun>>;

// The frames `model` does not fit, when they are `tolerate` at most: nearly every hypothesis fails
// in nearly every layout, and is counted out before any list is made.
std::optional<std::vector<std::size_t>> MisfitsOf(const CheckModel& model, CrcByteOrder order, const LaidRuns& runs,
                                                  std::size_t tolerate)
{
    const auto misfit = [&](std::size_t f) {
        return !runs[f] || CheckOfSums(model, runs[f]->Sums) != runs[f]->Checks[static_cast<std::size_t>(order)];
    };
    std::size_t count = 0;
    for (std::size_t f = 0; f < runs.size(); ++f)
        if (misfit(f) && ++count > tolerate)
            return std::nullopt;
    std::vector<std::size_t> misfits;
    for (std::size_t f = 0; count > 0 && f < runs.size(); ++f)
        if (misfit(f))
            misfits.push_back(f);
    return misfits;
}

constexpr double byteOrderCount = 2;

}  // namespace

// Sums of the bytes before each place of a frame, by the parity of the bytes' places: exact, as a
// frame's bytes add up to far less than 2^64.
struct CheckKindScan::Prefixes {
    std::array<std::vector<std::uint64_t>, 2> Sum;
    std::array<std::vector<std::uint8_t>, 2> Xor;
    std::vector<std::uint64_t> Weighted;  // the sum of j x byte j

    explicit Prefixes(std::span<const std::uint8_t> frame)
    {
        for (std::size_t parity = 0; parity < 2; ++parity) {
            Sum[parity].assign(frame.size() + 1, 0);
            Xor[parity].assign(frame.size() + 1, 0);
        }
        Weighted.assign(frame.size() + 1, 0);
        for (std::size_t j = 0; j < frame.size(); ++j) {
            for (std::size_t parity = 0; parity < 2; ++parity) {
                const bool here = j % 2 == parity;
                Sum[parity][j + 1] = Sum[parity][j] + (here ? frame[j] : 0u);
                Xor[parity][j + 1] = static_cast<std::uint8_t>(Xor[parity][j] ^ (here ? frame[j] : 0u));
            }
            Weighted[j + 1] = Weighted[j] + j * frame[j];
        }
    }

    RunSums Of(std::size_t begin, std::size_t end) const
    {
        const std::size_t high = begin % 2;
        const std::size_t low = 1 - high;
        RunSums sums;
        sums.High = Sum[high][end] - Sum[high][begin];
        sums.Low = Sum[low][end] - Sum[low][begin];
        sums.XorHigh = static_cast<std::uint8_t>(Xor[high][end] ^ Xor[high][begin]);
        sums.XorLow = static_cast<std::uint8_t>(Xor[low][end] ^ Xor[low][begin]);
        sums.Fletcher2 = end * (sums.High + sums.Low) - (Weighted[end] - Weighted[begin]);
        sums.Length = end - begin;
        return sums;
    }

    // The sums of a laid-out frame's covered bytes, its field's bytes filled or left out as they
    // are covered: the runs before and after the field joined around the fill.
    RunSums Of(const LaidOutFrame& laid) const
    {
        if (laid.Fill == FieldFill::Outside)
            return Of(laid.CoverBegin, laid.CoverEnd);
        RunSums sums = Of(laid.CoverBegin, laid.CrcAt);
        if (laid.Fill != FieldFill::Skipped)
            for (std::size_t i = 0; i < laid.Width; ++i)
                sums = sums.Then(RunSums::Byte(laid.Fill == FieldFill::Zeros ? 0x00 : 0xFF));
        return sums.Then(Of(laid.CrcAt + laid.Width, laid.CoverEnd));
    }
};

CheckKindScan::CheckKindScan(CheckKindSet kinds, const FrameList& frames,
                             std::size_t tolerate, bool scan)
    : kinds_(kinds), frames_(frames), tolerate_(tolerate), scan_(scan), fixed_(FixedHypotheses(kinds)),
      starts_(StartHypotheses(kinds))
{
    if (fixed_.size() > 0)
        classes_.push_back({ModelClass::FixedCheck, byteOrderCount * static_cast<double>(fixed_.size()), 0, 1});
    if (starts_.size() > 0)
        classes_.push_back({ModelClass::CheckStart, byteOrderCount * static_cast<double>(starts_.size()), 16, 2});
    if (fixed_.empty())
        return;
    for (const std::span<const std::uint8_t> frame : frames)
        prefixes_.emplace_back(frame);
}

CheckKindScan::~CheckKindScan() = default;

bool CheckKindScan::Tries(std::span<const std::optional<LaidOutFrame>> laid) const
{
    constexpr std::size_t shortestScannedRun = 3;
    return !prefixes_.empty() && std::none_of(laid.begin(), laid.end(), [&](const std::optional<LaidOutFrame>& frame) {
        return scan_ && frame && OwnCoveredLength(*frame) < shortestScannedRun;
    });
}

std::vector<CheckFit> CheckKindScan::TryLayout(std::span<const std::optional<LaidOutFrame>> laid,
                                               std::size_t distinct) const
{
    std::vector<CheckFit> fits;
    if (!Tries(laid))
        return fits;
    LaidRuns runs(frames_.size());
    for (std::size_t f = 0; f < frames_.size(); ++f) {
        if (!laid[f])
            continue;
        LaidRun& run = runs[f].emplace();
        run.Sums = prefixes_[f].Of(*laid[f]);
        for (const CrcByteOrder order : crcByteOrders)
            run.Checks[static_cast<std::size_t>(order)] = CrcOfBytes(laid[f]->First, laid[f]->Second, order);
    }
    for (const CheckModel& model : fixed_)
        for (const CrcByteOrder order : crcByteOrders)
            if (std::optional<std::vector<std::size_t>> misfits = MisfitsOf(model, order, runs, tolerate_))
                fits.push_back({model, order, ModelClass::FixedCheck, std::move(*misfits)});
    if (distinct < 2)
        return fits;
    // A start that fits all frames but tolerate_ is one of the first tolerate_ + 1 frames' own.
    std::set<std::tuple<CheckKind, SumFinish, std::uint16_t, CrcByteOrder>> tried;
    for (const CheckModel& hypothesis : starts_)
        for (const CrcByteOrder order : crcByteOrders)
            for (std::size_t f = 0, solved = 0; f < runs.size() && solved <= tolerate_; ++f) {
                if (!runs[f])
                    continue;
                ++solved;
                const std::uint16_t check = runs[f]->Checks[static_cast<std::size_t>(order)];
                for (const auto start : StartsFor(hypothesis, runs[f]->Sums, check)) {
                    CheckModel model = hypothesis;
                    model.Init = start.value_or(0);
                    if (!start || IsFixed(model))
                        continue;
                    std::optional<std::vector<std::size_t>> misfits = MisfitsOf(model, order, runs, tolerate_);
                    if (misfits && tried.emplace(model.Kind, model.Finish, model.Init, order).second)
                        fits.push_back({model, order, ModelClass::CheckStart, std::move(*misfits)});
                }
            }
    return fits;
}

std::vector<CheckFit> CheckKindScan::SweepDigests(const FrameLayout& layout,
                                                  std::span<const std::optional<LaidOutFrame>> laid,
                                                  std::size_t distinct,
                                                  const std::vector<std::vector<std::size_t>>& choices,
                                                  ChanceLedger& ledger, SweepProgress* progress) const
{
    std::vector<CheckFit> fits;
    if (!Has(kinds_, CheckKind::LfsrDigest16) || distinct < 3) {
        if (progress)
            progress->Done += choices.size() * digestGenerators;
        return fits;
    }
    std::vector<Bytes> covered;
    for (std::size_t f = 0; f < frames_.size(); ++f)
        covered.push_back(CoveredBytes(*laid[f], frames_[f]));
    std::set<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t, CrcByteOrder>> seen;
    for (const std::vector<std::size_t>& chosen : choices) {
        // Frames alike through the layout would only repeat an equation.
        std::set<std::pair<Bytes, std::array<std::uint8_t, 2>>> alike;
        std::vector<DigestMessage> messages;
        for (const std::size_t f : chosen) {
            const std::array<std::uint8_t, 2> field{laid[f]->First, laid[f]->Second};
            if (alike.emplace(covered[f], field).second)
                messages.push_back({covered[f], field});
        }
        for (const DigestFit& fit : SolveLfsrDigests(messages, progress)) {
            const CheckModel& model = fit.Model;
            if (!seen.emplace(model.Generator, model.Init, model.XorOut, fit.Order).second)
                continue;
            std::vector<std::size_t> misfits;
            for (std::size_t f = 0; f < frames_.size(); ++f)
                if (CheckOf(model, covered[f]) != CrcOfBytes(laid[f]->First, laid[f]->Second, fit.Order))
                    misfits.push_back(f);
            if (misfits.size() <= tolerate_)
                fits.push_back({model, fit.Order, ModelClass::Digest, std::move(misfits)});
        }
    }
    ledger.Add(LayoutComplexity(layout), ModelClass::Digest,
               ExpectedFits(byteOrderCount * digestGenerators, distinct, 32, tolerate_));
    return fits;
}
