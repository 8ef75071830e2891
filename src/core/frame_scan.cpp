#include "frame_scan.h"

#include "check_scan.h"
#include "crc_batch.h"
#include "crc_register.h"
#include "digest_solver.h"

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <set>
#include <optional>
#include <tuple>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Frame = std::span<const std::uint8_t>;

// Hashes of runs of the frames' bytes, to count the frames that a layout leaves distinct without
// comparing their bytes. A scan asks for many runs of each frame and gets them from prefix hashes;
// a single layout asks for one, and the prefixes (16 bytes a byte of frame) would cost more than
// the run they serve.
class RunHashes {
public:
    RunHashes(const FrameList& frames, bool manyRuns) : frames_(frames)
    {
        if (!manyRuns)
            return;
        std::size_t longest = 0;
        for (const Frame frame : frames) {
            starts_.push_back(prefix_.size());
            prefix_.push_back(0);
            nonZero_.push_back(0);
            for (const std::uint8_t byte : frame) {
                prefix_.push_back(prefix_.back() * base + byte + 1);
                nonZero_.push_back(nonZero_.back() + (byte != 0));
            }
            longest = std::max(longest, frame.size());
        }
        power_.resize(longest + 1);
        power_[0] = 1;
        for (std::size_t i = 0; i < longest; ++i)
            power_[i + 1] = power_[i] * base;
    }

    // The hash of frame f's bytes [begin, end).
    std::uint64_t Of(std::size_t f, std::size_t begin, std::size_t end) const
    {
        if (!prefix_.empty())
            return prefix_[starts_[f] + end] - prefix_[starts_[f] + begin] * power_[end - begin];
        std::uint64_t hash = 0;
        for (const std::uint8_t byte : frames_[f].subspan(begin, end - begin))
            hash = hash * base + byte + 1;
        return hash;
    }

    bool AllZero(std::size_t f, std::size_t begin, std::size_t end) const
    {
        if (!nonZero_.empty())
            return nonZero_[starts_[f] + end] == nonZero_[starts_[f] + begin];
        const Frame run = frames_[f].subspan(begin, end - begin);
        return std::all_of(run.begin(), run.end(), [](std::uint8_t byte) { return byte == 0; });
    }

private:
    static constexpr std::uint64_t base = 0x100000001B3ull;
    const FrameList& frames_;
    std::vector<std::size_t> starts_;  // frame f's prefixes from starts_[f], one a byte and one before
    std::vector<std::uint64_t> prefix_;
    std::vector<std::uint64_t> power_;
    std::vector<std::size_t> nonZero_;
};

// The frames through one layout, each laid out when asked for: kept for every layout a scan tries,
// they would cost 40 bytes a frame a layout.
class LaidOutFrames {
public:
    LaidOutFrames(const FrameLayout& layout, const FrameList& frames) : layout_(layout), frames_(&frames) {}
    std::optional<LaidOutFrame> operator[](std::size_t frame) const { return LayOut(layout_, (*frames_)[frame]); }

private:
    FrameLayout layout_;
    const FrameList* frames_;
};

// How a layout sees the frames: each frame laid out (or not), and how many distinct frames it
// leaves, the constraint the frames give.
struct LayoutView {
    LaidOutFrames Frames;
    std::size_t Missing = 0;   // frames the layout does not fit at all
    std::size_t Distinct = 0;  // distinct (covered bytes, CRC) among the others
    std::size_t CoverLengths = 0;
    bool ConstantCrc = false;  // the same CRC field in distinct frames
};

// `scan`: the layout is one of many tried, so runs of zeros with a zero CRC do not count.
LayoutView View(const FrameLayout& layout, const FrameList& frames, const RunHashes& hashes, bool scan)
{
    LayoutView view{LaidOutFrames(layout, frames)};
    std::vector<std::tuple<std::size_t, std::uint64_t, std::uint8_t, std::uint8_t>> keys;
    std::vector<std::size_t> lengths;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const std::optional<LaidOutFrame> laid = view.Frames[f];
        if (!laid) {
            ++view.Missing;
            continue;
        }
        const std::size_t length = laid->CoverEnd - laid->CoverBegin;
        // Zeros with a CRC of zeros: what every set with init 0 and xorout 0 gives, whatever its
        // polynomial; padding, not evidence.
        if (scan && hashes.AllZero(f, laid->CoverBegin, laid->CoverEnd) && laid->First == 0 && laid->Second == 0)
            continue;
        keys.emplace_back(length, hashes.Of(f, laid->CoverBegin, laid->CoverEnd), laid->First, laid->Second);
        lengths.push_back(length);
    }
    std::sort(keys.begin(), keys.end());
    view.Distinct = static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
    // Distinct frames with one and the same CRC field: a trailer or padding, not a CRC. A message
    // followed by its own CRC has a CRC of zero under every set of xorout 0; zeros after a CRC
    // would otherwise pass for one.
    const auto crcOf = [](const auto& key) { return std::make_pair(std::get<2>(key), std::get<3>(key)); };
    view.ConstantCrc = view.Distinct > 1 &&
                       std::all_of(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(view.Distinct),
                                   [&](const auto& key) { return crcOf(key) == crcOf(keys.front()); });
    std::sort(lengths.begin(), lengths.end());
    view.CoverLengths = static_cast<std::size_t>(std::unique(lengths.begin(), lengths.end()) - lengths.begin());
    return view;
}

struct Candidate {
    CaptureModel Model;
    ModelClass Class = ModelClass::Catalogue;
    std::size_t LeftOut = 0;
};

double PolynomialCount(const CaptureQuery& query)
{
    if (query.Poly)
        return 1;
    return query.AllPolynomials ? 65536.0 : 32768.0;
}

double BitOrderCount(Reflection reflected)
{
    switch (reflected) {
    case Reflection::Yes:
    case Reflection::No:
        return 1;
    case Reflection::Both:
        return 2;
    case Reflection::Any:
        return 4;
    }
    return 1;
}

// The layouts where every polynomial is swept: the CRC last or before the trailer all frames
// share, in each field that every frame has.
std::vector<FrameLayout> SweepLayouts(const CaptureQuery& query, const FrameList& frames)
{
    if (!query.Scan)
        return {plainLayout};
    std::size_t shared = 0;
    std::size_t shortest = frames.front().size();
    for (const Frame frame : frames)
        shortest = std::min(shortest, frame.size());
    while (frames.size() > 1 && shared < longestTrailer && shared < shortest &&
           std::all_of(frames.begin(), frames.end(), [&](const Frame frame) {
               return frame[frame.size() - 1 - shared] == frames.front()[frames.front().size() - 1 - shared];
           }))
        ++shared;
    std::vector<FrameLayout> layouts;
    for (const std::size_t trailer : {std::size_t{0}, shared}) {
        if (trailer > 0 || layouts.empty())
            for (const CrcField field : crcFields) {
                const FrameLayout layout{LayoutKind::CrcAfterCover, field, 0, trailer, 0};
                std::vector<std::pair<std::uint8_t, std::uint8_t>> crcs;
                for (const Frame frame : frames)
                    if (const auto laid = LayOut(layout, frame))
                        crcs.emplace_back(laid->First, laid->Second);
                // Distinct frames with one and the same CRC: that is a trailer, not the CRC.
                const bool constant = frames.size() > 1 && std::all_of(crcs.begin(), crcs.end(), [&](const auto& crc) {
                                          return crc == crcs.front();
                                      });
                if (crcs.size() == frames.size() && !constant &&
                    std::find(layouts.begin(), layouts.end(), layout) == layouts.end())
                    layouts.push_back(layout);
            }
    }
    return layouts;
}

// The frames given to the solver for a layout: the covered bytes, then the CRC's two bytes.
FrameList SolverFrames(const LayoutView& view, const FrameList& frames, const std::vector<std::size_t>& chosen)
{
    FrameList out;
    out.reserve(chosen.size(), chosen.size() == frames.size() ? frames.TotalBytes() : 0);
    Bytes bytes;
    for (const std::size_t f : chosen) {
        const LaidOutFrame laid = *view.Frames[f];
        const Frame covered = frames[f].subspan(laid.CoverBegin, laid.CoverEnd - laid.CoverBegin);
        bytes.assign(covered.begin(), covered.end());
        bytes.push_back(laid.First);
        bytes.push_back(laid.Second);
        out.push_back(bytes);
    }
    return out;
}

// 0, 1, ..., count - 1.
std::vector<std::size_t> Indices(std::size_t count)
{
    std::vector<std::size_t> indices(count);
    std::iota(indices.begin(), indices.end(), std::size_t{0});
    return indices;
}

// How many frames decide a model, when the frames have these lengths and `known` of init and
// xorout are given: one with both, two with one of them or with frames all of one length (which
// leave only the combined effect of init and xorout), three of two lengths or more otherwise.
std::size_t FramesThatDecide(const std::vector<std::size_t>& lengths, unsigned known)
{
    if (known == 2)
        return 1;
    const bool oneLength = std::all_of(lengths.begin(), lengths.end(), [&](std::size_t length) {
        return length == lengths.front();
    });
    return known == 1 || oneLength ? 2 : 3;
}

// How many of `frames` are outside their largest group of one length.
std::size_t OutsideLargestGroup(const std::vector<std::size_t>& frames, const std::vector<std::size_t>& lengths)
{
    std::map<std::size_t, std::size_t> groups;
    std::size_t largest = 0;
    for (const std::size_t f : frames)
        largest = std::max(largest, ++groups[lengths[f]]);
    return frames.size() - largest;
}

// The frames the sets are drawn from: the shortest, at least `tolerate` + `size`, and for sets of
// three, more than `tolerate` outside the pool's largest group of one length where the frames
// allow, so that whichever `tolerate` frames are left out, those left in the pool span two
// lengths wherever the frames left overall do.
std::vector<std::size_t> FramePool(const std::vector<std::size_t>& lengths, std::size_t tolerate, std::size_t size)
{
    std::vector<std::size_t> remaining = Indices(lengths.size());
    std::stable_sort(remaining.begin(), remaining.end(),
                     [&](std::size_t a, std::size_t b) { return lengths[a] < lengths[b]; });
    std::vector<std::size_t> pool;
    std::map<std::size_t, std::size_t> inPool;  // the pool's frames by length
    while (!remaining.empty()) {
        const bool spread = size < 3 || OutsideLargestGroup(pool, lengths) > tolerate;
        const bool large = pool.size() >= tolerate + size;
        if (large && spread)
            break;
        // The shortest frame, or to spread the pool, the shortest of a length it has fewest of.
        auto next = remaining.begin();
        if (!spread) {
            next = std::min_element(remaining.begin(), remaining.end(), [&](std::size_t a, std::size_t b) {
                return inPool[lengths[a]] < inPool[lengths[b]];
            });
            // Frames of one length left, as many in the pool as of any: more of them spread nothing.
            const bool oneLengthLeft = std::all_of(remaining.begin(), remaining.end(),
                                                   [&](std::size_t f) { return lengths[f] == lengths[*next]; });
            if (large && oneLengthLeft && OutsideLargestGroup(pool, lengths) + inPool[lengths[*next]] == pool.size())
                break;
        }
        ++inPool[lengths[*next]];
        pool.push_back(*next);
        remaining.erase(next);
    }
    return pool;
}

// The sets of frames to sweep, given their lengths under the layout, when `decide` frames decide a
// model: all of them without tolerance; otherwise every set of as many as decide a model drawn
// from FramePool(), so that whichever `tolerate` frames (or fewer) a model does not fit, one set
// holds none of them. Where the pool is spread, sets of three of one length are left out: another
// set then holds none.
std::vector<std::vector<std::size_t>> FrameChoices(const std::vector<std::size_t>& lengths, std::size_t tolerate,
                                                   std::size_t decide)
{
    if (tolerate == 0)
        return {Indices(lengths.size())};
    const std::size_t size = std::min(decide, lengths.size() - tolerate);
    const std::vector<std::size_t> pool = FramePool(lengths, tolerate, size);
    const bool spread = size == 3 && OutsideLargestGroup(pool, lengths) > tolerate;
    std::vector<std::vector<std::size_t>> choices;
    // Each set as a mask over the pool.
    std::vector<bool> member(pool.size(), false);
    std::fill_n(member.begin(), size, true);
    do {
        std::vector<std::size_t> chosen;
        for (std::size_t i = 0; i < pool.size(); ++i)
            if (member[i])
                chosen.push_back(pool[i]);
        if (!spread || OutsideLargestGroup(chosen, lengths) > 0)
            choices.push_back(std::move(chosen));
    } while (std::prev_permutation(member.begin(), member.end()));
    return choices;
}

// The first copy of each distinct frame, in order.
FrameList DistinctOnly(const FrameList& frames, const DistinctFrames& distinct)
{
    FrameList only;
    for (const std::size_t first : distinct.First)
        only.push_back(frames[first]);
    return only;
}

// Layouts that put the CRC in the same place: the same model there is one finding.
auto CrcPlaceKey(const FrameLayout& layout)
{
    const LayoutOffsets offsets = OffsetsOf(layout);
    return std::make_tuple(layout.Kind, layout.Field, offsets.CrcAt,
                           layout.Kind == LayoutKind::CrcBeforeCover ? offsets.Trailing : std::size_t{0});
}

// One catalogue set's CRCs of the frames' covered runs, each computed once. A scan reads each run
// at many ends: from the set's CRCs after every byte of a frame run from every place a covered run
// begins. A single layout reads each frame at one end (for both byte orders), so only that CRC is
// computed.
class CoveredCrcs {
public:
    CoveredCrcs(const CrcModel& model, const FrameList& frames, bool manyEnds)
        : crc_(model), frames_(frames), manyEnds_(manyEnds), prefixes_(frames.size()), whole_(frames.size())
    {
    }

    // The CRC of frame f's bytes [begin, end).
    std::uint16_t Of(std::size_t f, std::size_t begin, std::size_t end)
    {
        const Frame frame = frames_[f];
        if (!manyEnds_) {
            if (!whole_[f])
                whole_[f] = crc_.Of(frame.subspan(begin, end - begin));
            return *whole_[f];
        }
        auto& byBegin = prefixes_[f];
        if (byBegin.size() <= begin)
            byBegin.resize(begin + 1);
        if (byBegin[begin].empty())
            crc_.OfPrefixes(frame.subspan(begin), byBegin[begin]);
        return byBegin[begin][end - begin];
    }

private:
    const ModelCrc crc_;
    const FrameList& frames_;
    const bool manyEnds_;
    std::vector<std::vector<std::vector<std::uint16_t>>> prefixes_;  // [frame][begin][end - begin]
    std::vector<std::optional<std::uint16_t>> whole_;
};

// The work of FindCaptureModels, a phase a function: the catalogue's sets in every layout, the
// polynomial sweep in the plainest ones, each model's chance from the ledger of all that was
// tried, poly 0x0000 folded into one finding, and under a scan the best of each model kept.
class CaptureScan {
public:
    CaptureScan(const CaptureQuery& query, SweepProgress* progress)
        : query_(query), progress_(progress), distinct_(FindDistinctFrames(query.Frames)),
          sets_(TriesCrcs() ? CatalogueSetsToTry(query.Reflected, query.Poly, query.Init, query.XorOut)
                            : std::vector<const CatalogueModel*>{}),
          distinctCopy_(distinct_.First.size() < query.Frames.size()
                            ? std::optional(DistinctOnly(query.Frames, distinct_))
                            : std::nullopt),
          frames_(distinctCopy_ ? *distinctCopy_ : query.Frames), hashes_(frames_, query.Scan),
          tolerate_(std::min(query.Tolerate, frames_.size() - 1))
    {
        PlanSweeps();
    }

    CaptureScan(const CaptureScan&) = delete;  // hashes_ point into frames_
    CaptureScan& operator=(const CaptureScan&) = delete;

    void TryCatalogueSets()
    {
        ViewLayouts();
        std::vector<std::size_t> misfits;
        for (const CatalogueModel* entry : sets_) {
            CoveredCrcs crcs(entry->Model, frames_, query_.Scan);
            for (std::size_t l = 0; l < layouts_.size(); ++l)
                for (const CrcByteOrder order : crcByteOrders) {
                    misfits.clear();
                    for (std::size_t f = 0; f < frames_.size() && misfits.size() <= tolerate_; ++f) {
                        const auto& laid = views_[l].Frames[f];
                        if (!laid || crcs.Of(f, laid->CoverBegin, laid->CoverEnd) !=
                                         CrcOfBytes(laid->First, laid->Second, order))
                            misfits.push_back(f);
                    }
                    if (misfits.size() > tolerate_)
                        continue;
                    FoundModel found;
                    found.Model = entry->Model;
                    found.ByteOrder = order;
                    found.Catalogue = entry;
                    // Frames of one length fit other pairs of init and xorout as well.
                    found.Undecided = !query_.Scan && !query_.Init && !query_.XorOut && views_[l].CoverLengths < 2;
                    AddCandidate(found, layouts_[l], ModelClass::Catalogue, misfits);
                }
        }
    }

    // The other kinds of check in the layouts the catalogue's sets were tried in.
    void TryOtherKinds()
    {
        kinds_.emplace(query_.Kinds, frames_, tolerate_, query_.Scan);
        for (std::size_t l = 0; l < layouts_.size(); ++l)
            for (const CheckFit& fit : kinds_->TryLayout(layouts_[l], LaidOut(views_[l]), views_[l].Distinct, ledger_))
                AddCheck(fit, layouts_[l]);
    }

    // Every polynomial, init and xorout solved, then every generator of the LFSR digest, in the
    // plainest layouts. Under a scan only where no simpler model stands: what else would fit there
    // is a catalogue set with constant bytes folded into init or xorout, or chance.
    void SweepPolynomials()
    {
        const bool skip = query_.Scan && SomeModelStands();
        if (TriesCrcs()) {
            if (skip)
                SkipSweeps(sweepLayouts_.size() * choices_.size());
            else
                for (const FrameLayout& layout : sweepLayouts_)
                    SweepLayout(layout);
        }
        if (!TriesDigests())
            return;
        for (const FrameLayout& layout : sweepLayouts_) {
            const LayoutView view = View(layout, frames_, hashes_, query_.Scan);
            if (skip || view.Missing > 0) {
                SkipDigestSweeps(digestChoices_.size());
                continue;
            }
            for (const CheckFit& fit :
                 kinds_->SweepDigests(layout, LaidOut(view), view.Distinct, digestChoices_, ledger_, progress_))
                AddCheck(fit, layout);
        }
    }

    CaptureResult Result()
    {
        for (Candidate& candidate : candidates_)
            candidate.Model.Chance = ledger_.Chance(LayoutComplexity(candidate.Model.Layout), candidate.Class);
        FoldPolyZero();
        if (query_.Scan)
            KeepBest();
        for (Candidate& candidate : candidates_) {
            if (!query_.Scan || candidate.Model.Chance < chanceThreshold)
                result_.Models.push_back(std::move(candidate.Model));
            else
                ++result_.AsChance;
        }
        return std::move(result_);
    }

private:
    bool TriesCrcs() const { return (query_.Kinds & KindBit(CheckKind::Crc)) != 0; }
    bool TriesDigests() const { return (query_.Kinds & KindBit(CheckKind::LfsrDigest16)) != 0; }

    // The frames as `view` lays them out, for the other kinds of check.
    std::vector<std::optional<LaidOutFrame>> LaidOut(const LayoutView& view) const
    {
        std::vector<std::optional<LaidOutFrame>> laid;
        laid.reserve(frames_.size());
        for (std::size_t f = 0; f < frames_.size(); ++f)
            laid.push_back(view.Frames[f]);
        return laid;
    }

    bool SomeModelStands() const
    {
        return std::any_of(candidates_.begin(), candidates_.end(), [&](const Candidate& candidate) {
            return ledger_.Chance(LayoutComplexity(candidate.Model.Layout), candidate.Class) < chanceThreshold;
        });
    }

    // The layouts the catalogue's sets are tried in, each with its view of the frames, and what
    // trying them expects by chance.
    void ViewLayouts()
    {
        const std::vector<FrameLayout> layouts = query_.Scan ? LayoutsToTry(frames_) : std::vector{plainLayout};
        for (const FrameLayout& layout : layouts) {
            LayoutView view = View(layout, frames_, hashes_, query_.Scan);
            // A layout that leaves every frame alike, or only zeros, is not tested by them.
            if (view.Missing > tolerate_ || view.Distinct < std::min<std::size_t>(2, frames_.size()) ||
                (query_.Scan && view.ConstantCrc))
                continue;
            ledger_.Add(LayoutComplexity(layout), ModelClass::Catalogue,
                        ExpectedFits(2.0 * static_cast<double>(sets_.size()), view.Distinct, 0, tolerate_));
            layouts_.push_back(layout);
            views_.push_back(std::move(view));
        }
    }

    // The layouts where every polynomial may be swept and the sets of frames swept in each, worked
    // out before any work so that the progress has its total. A sweep layout covers every frame
    // but the same number of bytes, so the frames' lengths under it group as their own do.
    void PlanSweeps()
    {
        sweepLayouts_ = SweepLayouts(query_, frames_);
        std::vector<std::size_t> lengths;
        for (const Frame frame : frames_)
            lengths.push_back(frame.size());
        const unsigned known = (query_.Init ? 1u : 0u) + (query_.XorOut ? 1u : 0u);
        choices_ = FrameChoices(lengths, tolerate_, FramesThatDecide(lengths, known));
        // The digest's key and final XOR take three frames whatever their lengths.
        digestChoices_ = FrameChoices(lengths, tolerate_, 3);
        if (progress_) {
            progress_->Done = 0;
            progress_->Total = 0;
            if (TriesCrcs())
                progress_->Total += sweepLayouts_.size() * choices_.size() * SweepSize(SolverQuery());
            if (TriesDigests())
                progress_->Total += sweepLayouts_.size() * digestChoices_.size() * digestGenerators;
        }
    }

    // Counts `sweeps` of the digest's generators planned and not made as done.
    void SkipDigestSweeps(std::size_t sweeps)
    {
        if (progress_)
            progress_->Done += sweeps * digestGenerators;
    }

    // Counts `sweeps` planned and not made as done.
    void SkipSweeps(std::size_t sweeps)
    {
        if (progress_)
            progress_->Done += sweeps * SweepSize(SolverQuery());
    }

    // Under tolerance the sweeps are of a few frames each (FrameChoices), and each model they find
    // is counted over all frames.
    void SweepLayout(const FrameLayout& layout)
    {
        // The catalogue's sets have seen most sweep layouts already.
        const auto viewed = std::find(layouts_.begin(), layouts_.end(), layout);
        std::optional<LayoutView> own;
        if (viewed == layouts_.end())
            own = View(layout, frames_, hashes_, query_.Scan);
        const LayoutView& view = own ? *own : views_[static_cast<std::size_t>(viewed - layouts_.begin())];
        if (view.Missing > 0 || view.Distinct < std::min<std::size_t>(2, frames_.size())) {
            SkipSweeps(choices_.size());
            return;
        }
        std::set<std::tuple<std::uint16_t, std::uint16_t, bool, bool, std::uint16_t, CrcByteOrder>> seen;
        bool swept = false;
        std::uint64_t unlisted = 0;
        for (const auto& chosen : choices_) {
            const ModelQuery solverQuery = SolverQuery(view, chosen);
            if (FindFrameShortage(solverQuery) != FrameShortage::None) {
                SkipSweeps(1);
                continue;
            }
            swept = true;
            const ModelSearchResult found = FindModels(solverQuery, progress_);
            unlisted = std::max(unlisted, found.Unlisted);
            for (const FoundModel& model : found.Models) {
                const bool triedAsCatalogueSet =
                    model.Catalogue && std::find(sets_.begin(), sets_.end(), model.Catalogue) != sets_.end();
                if (!triedAsCatalogueSet && seen.emplace(model.Model.Poly, model.Model.Init, model.Model.RefIn,
                                                         model.Model.RefOut, model.Model.XorOut, model.ByteOrder)
                                                .second)
                    AddSolved(model, layout);
            }
        }
        result_.Unlisted += unlisted;
        if (!swept) {
            if (layout == plainLayout)
                result_.Shortage = FindFrameShortage(SolverQuery(view, Indices(frames_.size())));
            return;
        }
        unsigned unknownBits = 32;
        if (query_.Init && query_.XorOut)
            unknownBits = 0;
        else if (query_.Init || query_.XorOut || view.CoverLengths < 2)
            unknownBits = 16;
        const double hypotheses = PolynomialCount(query_) * BitOrderCount(query_.Reflected) * 2;
        ledger_.Add(LayoutComplexity(layout), ModelClass::Solved,
                    ExpectedFits(hypotheses, view.Distinct, unknownBits, tolerate_));
    }

    // The solver's query for the frames `chosen` under `view`, or without frames.
    ModelQuery SolverQuery(const LayoutView& view, const std::vector<std::size_t>& chosen) const
    {
        ModelQuery solverQuery = SolverQuery();
        solverQuery.Frames = SolverFrames(view, frames_, chosen);
        return solverQuery;
    }

    ModelQuery SolverQuery() const
    {
        ModelQuery solverQuery;
        solverQuery.Init = query_.Init;
        solverQuery.XorOut = query_.XorOut;
        solverQuery.Reflected = query_.Reflected;
        solverQuery.Poly = query_.Poly;
        solverQuery.AllPolynomials = query_.AllPolynomials;
        return solverQuery;
    }

    // A model the solver found for some of the frames, kept if it fits all but tolerate_.
    void AddSolved(const FoundModel& model, const FrameLayout& layout)
    {
        std::vector<std::size_t> misfits;
        const ModelCrc crc(model.Model);
        for (std::size_t f = 0; f < frames_.size(); ++f)
            if (!FitsFrame(crc, model.ByteOrder, layout, frames_[f]))
                misfits.push_back(f);
        if (misfits.size() <= tolerate_)
            AddCandidate(model, layout, ModelClass::Solved, misfits);
    }

    void AddCheck(const CheckFit& fit, const FrameLayout& layout)
    {
        FoundModel found;
        found.ByteOrder = fit.Order;
        AddCandidate(found, layout, fit.Class, fit.Misfits, fit.Model);
    }

    // `misfits` are distinct frames; the candidate names the numbers (from 1) they were given under.
    void AddCandidate(const FoundModel& found, const FrameLayout& layout, ModelClass modelClass,
                      const std::vector<std::size_t>& misfits, std::optional<CheckModel> check = std::nullopt)
    {
        Candidate candidate;
        candidate.Model.Found = found;
        candidate.Model.Check = check;
        candidate.Model.Layout = layout;
        candidate.Class = modelClass;
        candidate.LeftOut = BytesLeftOut(layout, frames_.front().size());
        if (!misfits.empty())
            for (std::size_t i = 0; i < distinct_.Distinct.size(); ++i)
                if (std::find(misfits.begin(), misfits.end(), distinct_.Distinct[i]) != misfits.end())
                    candidate.Model.Misfits.push_back(i + 1);
        candidates_.push_back(std::move(candidate));
    }

    // Poly 0x0000 shifts the message out of the register: its models, in every bit order, byte
    // order and init, are one degenerate finding, listed once with the others counted.
    void FoldPolyZero()
    {
        const auto zero = [](const Candidate& candidate) {
            return !candidate.Model.Check && candidate.Model.Found.Model.Poly == 0;
        };
        const auto first = std::find_if(candidates_.begin(), candidates_.end(), zero);
        if (first == candidates_.end())
            return;
        std::uint32_t others = 0;
        for (auto it = first + 1; it != candidates_.end(); ++it)
            if (zero(*it))
                others += 1 + it->Model.Found.UnlistedEquivalents;
        first->Model.Found.UnlistedEquivalents += others;
        candidates_.erase(std::remove_if(first + 1, candidates_.end(), zero), candidates_.end());
    }

    // The best of each model in one CRC place: the same set in layouts that only cover more or
    // fewer bytes of equal effect (zeros before a zero init) is one finding, as is a check with its
    // start solved in layouts that cover more or fewer constant bytes. Best first: of the models
    // that stand, the simplest class first (two models of near-identical frames may both stand).
    void KeepBest()
    {
        const auto better = [](const Candidate& a, const Candidate& b) {
            return std::make_tuple(a.Model.Chance, a.Class, a.LeftOut, LayoutComplexity(a.Model.Layout)) <
                   std::make_tuple(b.Model.Chance, b.Class, b.LeftOut, LayoutComplexity(b.Model.Layout));
        };
        // Catalogue sets first, so that a set folded into another model is known before that model.
        std::stable_sort(candidates_.begin(), candidates_.end(), [&](const Candidate& a, const Candidate& b) {
            return a.Class != b.Class ? a.Class < b.Class : better(a, b);
        });
        std::vector<Candidate> kept;
        for (Candidate& candidate : candidates_) {
            const CaptureModel& model = candidate.Model;
            const auto sameCheck = [&](const Candidate& other) {
                if (!model.Check || !other.Model.Check || candidate.Class != ModelClass::CheckStart ||
                    other.Class != ModelClass::CheckStart)
                    return other.Model.Check == model.Check;
                CheckModel otherCheck = *other.Model.Check;
                otherCheck.Init = model.Check->Init;
                return otherCheck == *model.Check;
            };
            const auto same = [&](const Candidate& other) {
                return other.Model.Found.Model == model.Found.Model && sameCheck(other) &&
                       other.Model.Found.ByteOrder == model.Found.ByteOrder &&
                       CrcPlaceKey(other.Model.Layout) == CrcPlaceKey(model.Layout);
            };
            // A model outside the catalogue with the polynomial and bit orders of a catalogue set
            // that stands is that set with constant bytes folded into init or xorout; a check with its
            // start solved beside one of its kind from 0 that stands, the same with them folded into
            // the start.
            const auto folded = [&](const Candidate& other) {
                const CrcModel& set = other.Model.Found.Model;
                const bool checkFolded = candidate.Class == ModelClass::CheckStart &&
                                         other.Class == ModelClass::FixedCheck &&
                                         other.Model.Check->Kind == model.Check->Kind;
                return other.Model.Chance < chanceThreshold &&
                       (checkFolded || (candidate.Class == ModelClass::Solved && other.Class == ModelClass::Catalogue &&
                                        set.Poly == model.Found.Model.Poly && set.RefIn == model.Found.Model.RefIn &&
                                        set.RefOut == model.Found.Model.RefOut));
            };
            if (std::none_of(kept.begin(), kept.end(), same) && std::none_of(kept.begin(), kept.end(), folded))
                kept.push_back(std::move(candidate));
        }
        std::stable_sort(kept.begin(), kept.end(), [&](const Candidate& a, const Candidate& b) {
            const bool aStands = a.Model.Chance < chanceThreshold;
            const bool bStands = b.Model.Chance < chanceThreshold;
            if (aStands != bStands)
                return aStands;
            return aStands && a.Class != b.Class ? a.Class < b.Class : better(a, b);
        });
        candidates_ = std::move(kept);
    }

    const CaptureQuery& query_;
    SweepProgress* const progress_;
    const DistinctFrames distinct_;
    const std::vector<const CatalogueModel*> sets_;  // the catalogue's sets the options allow
    const std::optional<FrameList> distinctCopy_;    // when some frame was given twice
    const FrameList& frames_;                        // distinct, in the order first given
    const RunHashes hashes_;
    const std::size_t tolerate_;                     // frames a model may fail, fewer than the frames
    std::vector<FrameLayout> layouts_;               // those the catalogue's sets are tried in
    std::vector<LayoutView> views_;                  // by layout
    std::vector<FrameLayout> sweepLayouts_;          // where every polynomial may be swept
    std::vector<std::vector<std::size_t>> choices_;  // the sets of frames swept in each
    std::vector<std::vector<std::size_t>> digestChoices_;  // the same for the LFSR digest
    ChanceLedger ledger_;
    std::optional<CheckKindScan> kinds_;             // the other kinds of check
    std::vector<Candidate> candidates_;
    CaptureResult result_;
};

}  // namespace

std::vector<const CatalogueModel*> CatalogueSetsToTry(Reflection reflected, std::optional<std::uint16_t> poly,
                                                      std::optional<std::uint16_t> init,
                                                      std::optional<std::uint16_t> xorOut)
{
    std::vector<const CatalogueModel*> sets;
    for (const CatalogueModel& entry : CrcCatalogue()) {
        const CrcModel& model = entry.Model;
        const bool orders = reflected == Reflection::Any || (reflected == Reflection::Both && model.RefIn == model.RefOut) ||
                            (reflected == Reflection::Yes && model.RefIn && model.RefOut) ||
                            (reflected == Reflection::No && !model.RefIn && !model.RefOut);
        if (orders && (!poly || *poly == model.Poly) && (!init || *init == model.Init) &&
            (!xorOut || *xorOut == model.XorOut))
            sets.push_back(&entry);
    }
    return sets;
}

bool FitsFrame(const ModelCrc& crc, CrcByteOrder order, const FrameLayout& layout, std::span<const std::uint8_t> frame)
{
    const std::optional<LaidOutFrame> laid = LayOut(layout, frame);
    return laid && crc.Of(frame.subspan(laid->CoverBegin, laid->CoverEnd - laid->CoverBegin)) ==
                       CrcOfBytes(laid->First, laid->Second, order);
}

CaptureResult FindCaptureModels(const CaptureQuery& query, SweepProgress* progress)
{
    CheckFrames(query.Frames);
    CaptureScan scan(query, progress);
    scan.TryCatalogueSets();
    scan.TryOtherKinds();
    scan.SweepPolynomials();
    return scan.Result();
}
