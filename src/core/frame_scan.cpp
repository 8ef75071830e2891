#include "frame_scan.h"

#include "check_scan.h"
#include "crc_batch.h"
#include "crc_covered_runs.h"
#include "crc_register.h"
#include "digest_solver.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <thread>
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

// Whether `frame` (of `bits` bits, 0 for all its bytes) seen through `layout` carries in its field
// the value `checkOf` gives its covered bytes.
template <typename CheckOfCovered>
bool FitsThrough(const FrameLayout& layout, CrcByteOrder order, Frame frame, std::size_t bits, CheckOfCovered checkOf)
{
    Bytes fromBit;
    if (layout.FirstBit) {
        fromBit = BytesFromBit(frame, bits > 0 ? bits : 8 * frame.size(), *layout.FirstBit);
        frame = fromBit;
    }
    const std::optional<LaidOutFrame> laid = LayOut(layout, frame);
    return laid && checkOf(CoveredBytes(*laid, frame)) == CrcOfBytes(laid->First, laid->Second, order);
}

// The bytes of a laid-out frame that are neither covered nor the field, past the first part: those
// between the field and the covered bytes, and those after the last part to the frame's end.
struct UncoveredParts {
    std::size_t GapBegin = 0;
    std::size_t GapEnd = 0;
    std::size_t TailBegin = 0;
};

UncoveredParts Uncovered(const LaidOutFrame& laid)
{
    const std::size_t fieldEnd = laid.CrcAt + laid.Width;
    if (laid.Fill != FieldFill::Outside)
        return {0, 0, std::max(laid.CoverEnd, fieldEnd)};
    if (laid.CrcAt >= laid.CoverEnd)
        return {laid.CoverEnd, laid.CrcAt, fieldEnd};
    return {fieldEnd, laid.CoverBegin, laid.CoverEnd};
}

// The bits the field's writing demands beyond the CRC, and the hypotheses its choices add that
// the frames meet: ASCII hex digits without letters are in either case.
std::pair<double, double> FieldEvidence(CrcField field, const std::vector<std::optional<LaidOutFrame>>& laid,
                                        const FrameList& frames)
{
    switch (field) {
    case CrcField::TwoBytes:
        return {0.0, 1.0};
    case CrcField::ZerosAfter:
    case CrcField::ZerosBefore:
        return {16.0, 1.0};
    case CrcField::AsciiHex:
        break;
    }
    bool lower = false;
    bool upper = false;
    for (std::size_t f = 0; f < frames.size(); ++f)
        if (laid[f])
            for (std::size_t i = 0; i < 4; ++i) {
                const std::uint8_t digit = frames[f][laid[f]->CrcAt + i];
                lower = lower || (digit >= 'a' && digit <= 'f');
                upper = upper || (digit >= 'A' && digit <= 'F');
            }
    if (lower && upper)
        return {4 * BothCasesDigitBits(), 1.0};
    // Digits alone are written in either case.
    return {4 * oneCaseDigitBits, lower || upper ? 1.0 : 2.0};
}

// How a layout sees the frames: each frame laid out (or not), and how many distinct frames it
// leaves, the constraint the frames give, and what else it demands of them.
struct LayoutView {
    std::vector<std::optional<LaidOutFrame>> Frames;
    std::size_t Missing = 0;   // frames the layout does not fit at all
    std::size_t Distinct = 0;  // distinct (covered bytes, CRC) among the others
    std::size_t CoverLengths = 0;
    bool ConstantCrc = false;  // the same CRC field in distinct frames
    FrameEvidence Evidence;    // its field's writing, and the separator and trailer bytes alike in every frame
    // Evidence without the bytes alike in every frame, for the same layout where they may differ;
    // none where they are alike or the layout is not tried (a rest of one length, padding).
    std::optional<FrameEvidence> Free;
    double FieldChoices = 1;   // hypotheses the field's writing adds
};

// `scan`: the layout is one of many tried, so runs of zeros with a zero CRC do not count.
LayoutView View(const FrameLayout& layout, const FrameList& frames, const RunHashes& hashes, bool scan)
{
    LayoutView view;
    std::vector<std::tuple<std::size_t, std::uint64_t, std::uint64_t, std::uint8_t, std::uint8_t>> keys;
    std::vector<std::size_t> lengths;
    // The separator and the tail of the first frame laid out, and whether every other has the same.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> parts;
    std::array<std::size_t, 2> partLengths{};
    bool gapAlike = true;
    bool tailAlike = true;
    bool oneLength = true;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        view.Frames.push_back(LayOut(layout, frames[f]));
        oneLength = oneLength && frames[f].size() == frames.front().size();
        const auto& laid = view.Frames.back();
        if (!laid) {
            ++view.Missing;
            continue;
        }
        const std::size_t fieldEnd = laid->CrcAt + laid->Width;
        const bool inner = laid->Fill != FieldFill::Outside;
        // The covered bytes around the field when it is among them, as two runs.
        const std::size_t firstEnd = inner ? laid->CrcAt : laid->CoverEnd;
        const std::size_t secondBegin = inner ? fieldEnd : laid->CoverEnd;
        const bool zeroField = laid->First == 0 && laid->Second == 0;
        // Zeros with a CRC of zeros: what every set with init 0 and xorout 0 gives, whatever its
        // polynomial; and zeros right after covered bytes that end in their own CRC, what every set
        // of xorout 0 gives. Padding, not evidence.
        if (scan && zeroField && laid->Fill != FieldFill::Ones &&
            ((hashes.AllZero(f, laid->CoverBegin, firstEnd) && hashes.AllZero(f, secondBegin, laid->CoverEnd)) ||
             (laid->Fill == FieldFill::Outside && laid->CrcAt == laid->CoverEnd)))
            continue;
        const std::size_t length = CoveredLength(*laid);
        keys.emplace_back(length, hashes.Of(f, laid->CoverBegin, firstEnd), hashes.Of(f, secondBegin, laid->CoverEnd), laid->First,
                          laid->Second);
        lengths.push_back(length);
        const UncoveredParts uncovered = Uncovered(*laid);
        const std::array<std::size_t, 2> sizes{uncovered.GapEnd - uncovered.GapBegin,
                                               frames[f].size() - uncovered.TailBegin};
        const std::pair<std::uint64_t, std::uint64_t> hashed{hashes.Of(f, uncovered.GapBegin, uncovered.GapEnd),
                                                             hashes.Of(f, uncovered.TailBegin, frames[f].size())};
        if (!parts) {
            parts = hashed;
            partLengths = sizes;
        }
        gapAlike = gapAlike && sizes[0] == partLengths[0] && hashed.first == parts->first;
        tailAlike = tailAlike && sizes[1] == partLengths[1] && hashed.second == parts->second;
    }
    std::sort(keys.begin(), keys.end());
    view.Distinct = static_cast<std::size_t>(std::unique(keys.begin(), keys.end()) - keys.begin());
    // Distinct frames with one and the same CRC field: a trailer or padding, not a CRC. A message
    // followed by its own CRC has a CRC of zero under every set of xorout 0; zeros after a CRC
    // would otherwise pass for one.
    const auto crcOf = [](const auto& key) { return std::make_pair(std::get<3>(key), std::get<4>(key)); };
    view.ConstantCrc = view.Distinct > 1 &&
                       std::all_of(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(view.Distinct),
                                   [&](const auto& key) { return crcOf(key) == crcOf(keys.front()); });
    std::sort(lengths.begin(), lengths.end());
    view.CoverLengths = static_cast<std::size_t>(std::unique(lengths.begin(), lengths.end()) - lengths.begin());
    std::tie(view.Evidence.FieldBits, view.FieldChoices) = FieldEvidence(layout.Field, view.Frames, frames);
    // One frame is alike with itself: that says nothing.
    const std::size_t alikeBytes =
        view.Distinct < 2 ? 0 : (gapAlike ? partLengths[0] : 0) + (tailAlike ? partLengths[1] : 0);
    view.Evidence.ConstantBits = 8.0 * static_cast<double>(alikeBytes);
    const bool padding = OffsetsOf(layout).Run && oneLength;
    if (alikeBytes > 0 && !padding)
        view.Free = FrameEvidence{view.Evidence.FieldBits, 0.0};
    return view;
}

struct Candidate {
    CaptureModel Model;
    ModelClass Class = ModelClass::Catalogue;
    double Evidence = 0;  // the bits its layout demands of the frames beyond the CRC's
    std::size_t LeftOut = 0;
};

double PolynomialCount(const CaptureQuery& query)
{
    if (query.Poly)
        return 1;
    return query.AllPolynomials ? 65536.0 : 32768.0;
}

// The (refin, refout) pairs the options allow.
std::vector<std::pair<bool, bool>> BitOrders(Reflection reflected)
{
    switch (reflected) {
    case Reflection::Yes:
        return {{true, true}};
    case Reflection::No:
        return {{false, false}};
    case Reflection::Both:
        return {{true, true}, {false, false}};
    case Reflection::Any:
        return {{true, true}, {true, false}, {false, true}, {false, false}};
    }
    return {};
}

double BitOrderCount(Reflection reflected)
{
    return static_cast<double>(BitOrders(reflected).size());
}

// The polynomials of the catalogue polynomial class: each of the catalogue's once, or the one
// given; only those with the x^0 term, whose register's start one frame decides.
std::vector<std::uint16_t> CataloguePolynomials(std::optional<std::uint16_t> poly)
{
    std::vector<std::uint16_t> polys;
    if (poly)
        polys.push_back(*poly);
    else
        for (const CatalogueModel& entry : CrcCatalogue())
            if (std::find(polys.begin(), polys.end(), entry.Model.Poly) == polys.end())
                polys.push_back(entry.Model.Poly);
    std::erase_if(polys, [](std::uint16_t value) { return (value & 1u) == 0; });
    return polys;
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
FrameList SolverFrames(std::span<const std::optional<LaidOutFrame>> laidOut, const FrameList& frames,
                       const std::vector<std::size_t>& chosen)
{
    FrameList out;
    out.reserve(chosen.size(), chosen.size() == frames.size() ? frames.TotalBytes() : 0);
    Bytes bytes;
    for (const std::size_t f : chosen) {
        const LaidOutFrame laid = *laidOut[f];
        bytes = CoveredBytes(laid, frames[f]);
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
                           layout.Kind == LayoutKind::CrcBeforeCover ? offsets.Trailing : std::size_t{0},
                           layout.FirstBit);
}

// The frames as the layouts read them: as given, or, for frames given as bits, from one of the
// eight bits of their first byte on; with the layouts tried in them and each one's view of them.
struct ByteView {
    std::optional<std::size_t> FirstBit;
    FrameList Shifted;  // frames given as bits, from FirstBit on
    std::optional<RunHashes> ShiftedHashes;
    const FrameList* Frames = nullptr;
    const RunHashes* Hashes = nullptr;
    std::optional<CheckKindScan> Kinds;  // the other kinds of check on these frames
    std::vector<FrameLayout> Layouts;
    std::vector<LayoutView> Views;  // by layout, their frames moved to Laid
    std::vector<std::optional<LaidOutFrame>> Laid;  // [layout x frames + frame]

    std::span<const std::optional<LaidOutFrame>> FramesOf(std::size_t layout) const
    {
        const std::size_t frames = Frames->size();
        return std::span(Laid).subspan(layout * frames, frames);
    }
};

// The work of FindCaptureModels, a phase a function: the catalogue's sets in every layout, the
// catalogue's polynomials with init solved in every layout, the polynomial sweep in the plainest
// ones, each model's chance from the ledger of all that was tried, poly 0x0000 folded into one
// finding, and under a scan the best of each model kept.
class CaptureScan {
public:
    CaptureScan(const CaptureQuery& query, SweepProgress* progress)
        : query_(query), progress_(progress), distinct_(FindDistinctFrames(query.Frames)),
          sets_(TriesCrcs() ? CatalogueSetsToTry(query.Reflected, query.Poly, query.Init, query.XorOut)
                            : std::vector<const CatalogueModel*>{}),
          polynomials_(CataloguePolynomials(query.Poly)), bitOrders_(BitOrders(query.Reflected)),
          distinctCopy_(distinct_.First.size() < query.Frames.size()
                            ? std::optional(DistinctOnly(query.Frames, distinct_))
                            : std::nullopt),
          frames_(distinctCopy_ ? *distinctCopy_ : query.Frames), bits_(DistinctBits(query, distinct_)),
          hashes_(frames_, query.Scan && bits_.empty()), tolerate_(std::min(query.Tolerate, frames_.size() - 1))
    {
        if (query.XorOut)
            xorOuts_ = {*query.XorOut};
        if (query.Scan && !query.Init && TriesCrcs())
            initSolvedHypotheses_ = 2.0 * static_cast<double>(polynomials_.size() * bitOrders_.size() * xorOuts_.size());
        PlanSweeps();
    }

    CaptureScan(const CaptureScan&) = delete;  // hashes_ point into frames_
    CaptureScan& operator=(const CaptureScan&) = delete;

    void TryCatalogueSets()
    {
        MakeViews();
        std::vector<std::pair<const ByteView*, const CatalogueModel*>> jobs;
        for (ByteView& view : views_) {
            ViewLayouts(view);
            for (const CatalogueModel* entry : sets_)
                jobs.emplace_back(&view, entry);
        }
        RunJobs(jobs.size(), [&](std::size_t job, Trial& trial) { TrySet(*jobs[job].first, *jobs[job].second, trial); });
    }

    // Each catalogue polynomial in each bit order, xorout 0000 or FFFF, in every layout, the
    // register's start J solved: with R the register run from 0 over a frame's n covered bytes
    // and C' its CRC in the register's order less xorout, C' = R XOR J·x^(8n), so one frame decides
    // J (x being invertible modulo a generator with the x^0 term) and the others check it.
    void TryCataloguePolynomials()
    {
        if (initSolvedHypotheses_ == 0)
            return;
        struct Job {
            const ByteView* View;
            std::uint16_t Poly;
            bool RefIn;
            std::vector<bool> RefOuts;
        };
        std::vector<Job> jobs;
        for (const ByteView& view : views_)
            for (const std::uint16_t poly : polynomials_)
                for (const bool refIn : {true, false}) {
                    std::vector<bool> refOuts;
                    for (const auto& [in, out] : bitOrders_)
                        if (in == refIn)
                            refOuts.push_back(out);
                    if (!refOuts.empty())
                        jobs.push_back({&view, poly, refIn, refOuts});
                }
        RunJobs(jobs.size(), [&](std::size_t j, Trial& trial) {
            const Job& job = jobs[j];
            CrcCoveredRuns registers({job.Poly, 0x0000, job.RefIn, job.RefIn, 0x0000}, *job.View->Frames);
            for (std::size_t l = 0; l < job.View->Layouts.size(); ++l)
                if (job.View->Views[l].Distinct >= 2)
                    SolveInit(registers, *job.View, l, {job.Poly, job.RefIn, job.RefOuts}, trial);
        });
    }

    // The other kinds of check in every layout of every view the catalogue's sets were tried in.
    void TryOtherKinds()
    {
        struct Job {
            const ByteView* View;
            std::size_t Begin;
            std::size_t End;
        };
        constexpr std::size_t layoutsAJob = 256;
        std::vector<Job> jobs;
        for (const ByteView& view : views_)
            for (std::size_t l = 0; l < view.Layouts.size(); l += layoutsAJob)
                jobs.push_back({&view, l, std::min(view.Layouts.size(), l + layoutsAJob)});
        RunJobs(jobs.size(), [&](std::size_t j, Trial& trial) {
            const ByteView& view = *jobs[j].View;
            for (std::size_t l = jobs[j].Begin; l < jobs[j].End; ++l)
                for (const CheckFit& fit : view.Kinds->TryLayout(view.FramesOf(l), view.Views[l].Distinct))
                    trial.Found.push_back(WithCheck(MakeCandidate(FoundOf(fit), view, l, fit.Class, fit.Misfits), fit));
        });
    }

    // Every polynomial, init and xorout solved, then every generator of the LFSR digest, in the
    // plainest layouts. Under a scan only where no simpler model stands: what else would fit there
    // is that model with constant bytes folded into init or xorout, or chance. Frames given as bits
    // are swept where they end on a byte boundary, as frames of bytes.
    void SweepPolynomials()
    {
        const bool skip = (query_.Scan && SomeModelStands()) ||
                          std::any_of(bits_.begin(), bits_.end(), [](std::size_t bits) { return bits % 8 != 0; });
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
            std::optional<LayoutView> own;
            const auto [view, laid] = SweepView(layout, own);
            if (skip || view.Missing > 0) {
                SkipDigestSweeps(digestChoices_.size());
                continue;
            }
            // The first view reads the frames as given: the sweep needs them to end on a byte boundary.
            for (const CheckFit& fit : views_.front().Kinds->SweepDigests(layout, laid, view.Distinct, digestChoices_,
                                                                          ledger_, progress_))
                candidates_.push_back(WithCheck(MakeCandidate(FoundOf(fit), layout, fit.Class, fit.Misfits), fit));
        }
    }

    CaptureResult Result()
    {
        for (Candidate& candidate : candidates_)
            candidate.Model.Chance = ChanceOf(candidate);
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

    // A model simpler than every polynomial swept stands.
    bool SomeModelStands() const
    {
        return std::any_of(candidates_.begin(), candidates_.end(), [&](const Candidate& candidate) {
            return candidate.Class < ModelClass::Solved && ChanceOf(candidate) < chanceThreshold;
        });
    }

    // The bits of each distinct frame, for frames given as bits.
    static std::vector<std::size_t> DistinctBits(const CaptureQuery& query, const DistinctFrames& distinct)
    {
        std::vector<std::size_t> bits;
        if (!query.FrameBits.empty())
            for (const std::size_t first : distinct.First)
                bits.push_back(query.FrameBits[first]);
        return bits;
    }

    // One view for frames of bytes; for frames given as bits, one from each bit of the first byte.
    void MakeViews()
    {
        if (bits_.empty()) {
            ByteView& view = views_.emplace_back();
            view.Frames = &frames_;
            view.Hashes = &hashes_;
            view.Kinds.emplace(query_.Kinds, frames_, tolerate_, query_.Scan);
            return;
        }
        for (std::size_t first = 0; first < 8; ++first) {
            ByteView& view = views_.emplace_back();
            view.FirstBit = first;
            for (std::size_t f = 0; f < frames_.size(); ++f)
                view.Shifted.push_back(BytesFromBit(frames_[f], bits_[f], first));
            view.ShiftedHashes.emplace(view.Shifted, true);
            view.Frames = &view.Shifted;
            view.Hashes = &*view.ShiftedHashes;
            view.Kinds.emplace(query_.Kinds, view.Shifted, tolerate_, query_.Scan);
        }
    }

    // The layouts of a view: for frames given as bits, those counted from the end only where the
    // frames leave as many bits after their last whole byte, or have as many whole bytes.
    std::vector<FrameLayout> LayoutsOf(const ByteView& view) const
    {
        if (!query_.Scan)
            return {plainLayout};
        std::vector<FrameLayout> layouts = LayoutsToTry(*view.Frames);
        if (!view.FirstBit)
            return layouts;
        const std::size_t first = *view.FirstBit;
        const auto leftOver = [&](std::size_t f) { return bits_[f] < first ? 0 : (bits_[f] - first) % 8; };
        bool endsAgree = true;
        bool oneLength = true;
        for (std::size_t f = 0; f < frames_.size(); ++f) {
            endsAgree = endsAgree && leftOver(f) == leftOver(0);
            oneLength = oneLength && (*view.Frames)[f].size() == view.Frames->front().size();
        }
        if (!endsAgree && !oneLength)
            std::erase_if(layouts, CountsFromTheEnd);
        for (FrameLayout& layout : layouts)
            layout.FirstBit = first;
        return layouts;
    }

    // The layouts tried in a view, each with its view of the frames, and what trying them expects
    // by chance.
    void ViewLayouts(ByteView& view)
    {
        const std::vector<FrameLayout> layouts = LayoutsOf(view);
        view.Layouts.reserve(layouts.size());
        view.Views.reserve(layouts.size());
        view.Laid.reserve(layouts.size() * frames_.size());
        for (const FrameLayout& layout : layouts) {
            LayoutView laid = View(layout, *view.Frames, *view.Hashes, query_.Scan);
            // A layout that leaves every frame alike, or only zeros, is not tested by them.
            if (laid.Missing > tolerate_ || laid.Distinct < std::min<std::size_t>(2, frames_.size()) ||
                (query_.Scan && laid.ConstantCrc))
                continue;
            const unsigned complexity = LayoutComplexity(layout);
            AddTried(complexity, ModelClass::Catalogue, 2.0 * static_cast<double>(sets_.size()), 0, laid);
            if (initSolvedHypotheses_ > 0 && laid.Distinct >= 2)
                AddTried(complexity, ModelClass::CataloguePolynomial, initSolvedHypotheses_, 16, laid);
            if (view.Kinds->Tries(laid.Frames))
                for (const CheckHypotheses& tried : view.Kinds->Hypotheses())
                    if (laid.Distinct >= tried.DistinctFrames)
                        AddTried(complexity, tried.Class, tried.Count, tried.UnknownBits, laid);
            view.Layouts.push_back(layout);
            // One layout (no scan, a million frames perhaps) moves its frames rather than copying them.
            if (layouts.size() == 1)
                view.Laid = std::move(laid.Frames);
            else
                view.Laid.insert(view.Laid.end(), laid.Frames.begin(), laid.Frames.end());
            laid.Frames = {};
            view.Views.push_back(std::move(laid));
        }
    }

    // What `hypotheses` parameter sets with `unknownBits` solved expect to fit in a layout seen as
    // `laid`: demanding its alike bytes, and, where the same layout is tried with them free, not.
    void AddTried(unsigned complexity, ModelClass modelClass, double hypotheses, unsigned unknownBits,
                  const LayoutView& laid)
    {
        const double tried = hypotheses * laid.FieldChoices;
        for (const std::optional<FrameEvidence>& demanded : {std::optional(laid.Evidence), laid.Free})
            if (demanded)
                ledger_.Add(complexity, modelClass, ExpectedFits(tried, laid.Distinct, unknownBits, tolerate_),
                            demanded->Of(laid.Distinct));
    }

    // What a thread keeps while it tries checks in the layouts: a check's values of one layout's
    // frames, the frames a model does not fit, the candidates it found.
    struct Trial {
        std::vector<std::optional<std::uint16_t>> Values;
        std::vector<std::size_t> Misfits;
        std::vector<Candidate> Found;
    };

    // Runs job(0) to job(count - 1) on as many threads as this process may use CPUs, each with a
    // Trial of its own, and takes the candidates they found in the order of the jobs. A job that
    // throws (out of memory) stops the others' taking of jobs, and the first failure is thrown
    // here once all have stopped.
    template <typename Job>
    void RunJobs(std::size_t count, Job job)
    {
        std::vector<std::vector<Candidate>> found(count);
        std::atomic<std::size_t> next{0};
        std::mutex failing;
        std::exception_ptr failure;
        const auto work = [&] {
            try {
                Trial trial;
                for (std::size_t j = next++; j < count; j = next++) {
                    job(j, trial);
                    found[j] = std::move(trial.Found);
                    trial.Found.clear();
                }
            } catch (...) {
                next = count;
                const std::lock_guard lock(failing);
                if (!failure)
                    failure = std::current_exception();
            }
        };
        const std::size_t threads = std::min<std::size_t>(UsableCpuCount(), count);
        {
            std::vector<std::jthread> workers;
            try {
                for (std::size_t t = 1; t < threads; ++t)
                    workers.emplace_back(work);
            } catch (...) {
                next = count;  // the threads started stop at their next job; theirs joined below
                throw;
            }
            work();
        }
        if (failure)
            std::rethrow_exception(failure);
        for (std::vector<Candidate>& list : found)
            candidates_.insert(candidates_.end(), std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
    }

    // A catalogue set in every layout of a view.
    void TrySet(const ByteView& view, const CatalogueModel& entry, Trial& trial) const
    {
        CrcCoveredRuns crcs(entry.Model, *view.Frames, query_.Scan);
        for (std::size_t l = 0; l < view.Layouts.size(); ++l) {
            const auto laid = view.FramesOf(l);
            // Most layouts fail on the first frame in both byte orders.
            if (tolerate_ == 0 && !FitsSomeOrder(crcs.Of(0, *laid[0]), *laid[0]))
                continue;
            trial.Values.assign(frames_.size(), std::nullopt);
            for (const CrcByteOrder order : crcByteOrders) {
                if (!FitsAllBut(crcs, laid, order, trial))
                    continue;
                FoundModel found;
                found.Model = entry.Model;
                found.ByteOrder = order;
                found.Catalogue = &entry;
                // Frames of one length fit other pairs of init and xorout as well.
                found.Undecided = !query_.Scan && !query_.Init && !query_.XorOut && view.Views[l].CoverLengths < 2;
                trial.Found.push_back(MakeCandidate(found, view, l, ModelClass::Catalogue, trial.Misfits));
            }
        }
    }

    static bool FitsSomeOrder(std::uint16_t value, const LaidOutFrame& laid)
    {
        return std::any_of(std::begin(crcByteOrders), std::end(crcByteOrders),
                           [&](CrcByteOrder order) { return value == CrcOfBytes(laid.First, laid.Second, order); });
    }

    // Whether `check` gives the frames of a layout the values of their fields in `order`, but for
    // at most tolerate_ of them, named in trial.Misfits. The values are kept in trial.Values for the
    // other byte order.
    bool FitsAllBut(CoveredRunCheck& check, std::span<const std::optional<LaidOutFrame>> laid, CrcByteOrder order,
                    Trial& trial) const
    {
        trial.Misfits.clear();
        for (std::size_t f = 0; f < frames_.size() && trial.Misfits.size() <= tolerate_; ++f) {
            const std::optional<LaidOutFrame>& frame = laid[f];
            if (!frame) {
                trial.Misfits.push_back(f);
                continue;
            }
            std::optional<std::uint16_t>& value = trial.Values[f];
            if (!value)
                value = check.Of(f, *frame);
            if (*value != CrcOfBytes(frame->First, frame->Second, order))
                trial.Misfits.push_back(f);
        }
        return trial.Misfits.size() <= tolerate_;
    }

    // A catalogue polynomial in one bit order of the data, with the bit orders of its CRC.
    struct InitSolved {
        std::uint16_t Poly;
        bool RefIn;
        const std::vector<bool>& RefOuts;
    };

    // The catalogue polynomial class in layout l of a view, `registers` running the polynomial from
    // 0 with the data's bits in its order.
    void SolveInit(CrcCoveredRuns& registers, const ByteView& view, std::size_t l, const InitSolved& tried,
                   Trial& trial) const
    {
        const auto laid = view.FramesOf(l);
        // Most layouts fail on the first two frames: their registers first, the others' when asked.
        const std::uint16_t first = laid[0] ? registers.Register(0, *laid[0]) : 0;
        const std::uint16_t second = laid[1] ? registers.Register(1, *laid[1]) : 0;
        bool others = false;
        const auto registerOf = [&](std::size_t f) {
            if (f < 2)
                return f == 0 ? first : second;
            if (!others)
                trial.Values.assign(frames_.size(), std::nullopt);
            others = true;
            if (!trial.Values[f])
                trial.Values[f] = registers.Register(f, *laid[f]);
            return *trial.Values[f];
        };
        for (const bool refOut : tried.RefOuts)
            for (const CrcByteOrder order : crcByteOrders) {
                // J·x^(8n) of frame f, J the register's start: its CRC's register less the one run from 0.
                const auto target = [&](std::size_t f, std::uint16_t xorOut) {
                    const LaidOutFrame& frame = *laid[f];
                    return static_cast<std::uint16_t>(
                        OutputOrder(refOut, CrcOfBytes(frame.First, frame.Second, order) ^ xorOut) ^ registerOf(f));
                };
                const auto agree = [&](std::size_t a, std::size_t b, std::uint16_t xorOut) {
                    const std::size_t na = CoveredLength(*laid[a]);
                    const std::size_t nb = CoveredLength(*laid[b]);
                    return na <= nb ? registers.Shifted(target(a, xorOut), nb - na) == target(b, xorOut)
                                    : registers.Shifted(target(b, xorOut), na - nb) == target(a, xorOut);
                };
                // Covered runs of one length fix only init and xorout together: one xorout tells all.
                bool found = false;
                for (const std::uint16_t xorOut : xorOuts_) {
                    // Most layouts fail on the first two frames.
                    if ((found && view.Views[l].CoverLengths < 2) || (tolerate_ == 0 && !agree(0, 1, xorOut)))
                        continue;
                    // Some frame among the first tolerate_ + 1 fits when all but tolerate_ do.
                    for (std::size_t base = 0; base <= tolerate_ && base < frames_.size(); ++base) {
                        if (!laid[base])
                            continue;
                        trial.Misfits.clear();
                        for (std::size_t f = 0; f < frames_.size() && trial.Misfits.size() <= tolerate_; ++f)
                            if (f != base && (!laid[f] || !agree(base, f, xorOut)))
                                trial.Misfits.push_back(f);
                        if (trial.Misfits.size() > tolerate_)
                            continue;
                        const std::uint16_t start = registers.Unshifted(target(base, xorOut), CoveredLength(*laid[base]));
                        FoundModel model;
                        model.Model = CrcModel{tried.Poly, ReverseBits16(start), tried.RefIn, refOut, xorOut};
                        model.ByteOrder = order;
                        model.Catalogue = FindCatalogueModel(model.Model);
                        model.Undecided = view.Views[l].CoverLengths < 2;
                        if (std::find(sets_.begin(), sets_.end(), model.Catalogue) == sets_.end())
                            trial.Found.push_back(
                                MakeCandidate(model, view, l, ModelClass::CataloguePolynomial, trial.Misfits));
                        found = true;
                        break;
                    }
                }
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
        std::optional<LayoutView> own;
        const auto [view, laid] = SweepView(layout, own);
        if (view.Missing > 0 || view.Distinct < std::min<std::size_t>(2, frames_.size())) {
            SkipSweeps(choices_.size());
            return;
        }
        std::set<std::tuple<std::uint16_t, std::uint16_t, bool, bool, std::uint16_t, CrcByteOrder>> seen;
        bool swept = false;
        std::uint64_t unlisted = 0;
        for (const auto& chosen : choices_) {
            const ModelQuery solverQuery = SolverQuery(laid, chosen);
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
                result_.Shortage = FindFrameShortage(SolverQuery(laid, Indices(frames_.size())));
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

    // A sweep layout's view of the frames of bytes, and the frames laid out: the catalogue's sets
    // have seen most sweep layouts already; `own` holds the view of one they have not.
    std::pair<const LayoutView&, std::span<const std::optional<LaidOutFrame>>> SweepView(const FrameLayout& layout,
                                                                                        std::optional<LayoutView>& own)
    {
        const ByteView& bytes = views_.front();
        const auto seen = std::find(bytes.Layouts.begin(), bytes.Layouts.end(), layout);
        if (seen != bytes.Layouts.end()) {
            const auto l = static_cast<std::size_t>(seen - bytes.Layouts.begin());
            return {bytes.Views[l], bytes.FramesOf(l)};
        }
        own = View(layout, frames_, hashes_, query_.Scan);
        return {*own, own->Frames};
    }

    // The solver's query for the frames `chosen` as `laid` out, or without frames.
    ModelQuery SolverQuery(std::span<const std::optional<LaidOutFrame>> laid, const std::vector<std::size_t>& chosen) const
    {
        ModelQuery solverQuery = SolverQuery();
        solverQuery.Frames = SolverFrames(laid, frames_, chosen);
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
            candidates_.push_back(MakeCandidate(model, layout, ModelClass::Solved, misfits));
    }

    // A check of another kind has no CRC model, only the byte order of its field.
    static FoundModel FoundOf(const CheckFit& fit)
    {
        FoundModel found;
        found.ByteOrder = fit.Order;
        return found;
    }

    static Candidate WithCheck(Candidate candidate, const CheckFit& fit)
    {
        candidate.Model.Check = fit.Model;
        return candidate;
    }

    Candidate MakeCandidate(const FoundModel& found, const ByteView& view, std::size_t l, ModelClass modelClass,
                            const std::vector<std::size_t>& misfits) const
    {
        const LayoutView& laid = view.Views[l];
        return MakeCandidate(found, view.Layouts[l], modelClass, misfits, laid.Evidence.Of(laid.Distinct),
                             view.Frames->front().size());
    }

    // `misfits` are distinct frames; the candidate names the numbers (from 1) they were given under.
    // `evidence`: the bits its layout demands of the frames beyond the CRC's.
    Candidate MakeCandidate(const FoundModel& found, const FrameLayout& layout, ModelClass modelClass,
                            const std::vector<std::size_t>& misfits, double evidence = 0,
                            std::size_t frameLength = 0) const
    {
        Candidate candidate;
        candidate.Model.Found = found;
        candidate.Model.Layout = layout;
        // The sweep's layouts of frames given as bits read them from their first bit.
        if (!bits_.empty() && !layout.FirstBit)
            candidate.Model.Layout.FirstBit = 0;
        candidate.Class = modelClass;
        candidate.Evidence = evidence;
        candidate.LeftOut = BytesLeftOut(layout, frameLength > 0 ? frameLength : frames_.front().size());
        if (!misfits.empty())
            for (std::size_t i = 0; i < distinct_.Distinct.size(); ++i)
                if (std::find(misfits.begin(), misfits.end(), distinct_.Distinct[i]) != misfits.end())
                    candidate.Model.Misfits.push_back(i + 1);
        return candidate;
    }

    double ChanceOf(const Candidate& candidate) const
    {
        return ledger_.Chance(LayoutComplexity(candidate.Model.Layout), candidate.Class, candidate.Evidence);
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
    // fewer bytes of equal effect (zeros before a zero init) is one finding, and so is a catalogue
    // polynomial whose init takes in constant bytes before the covered ones, or a check with its
    // start solved in layouts that cover more or fewer constant bytes. Best first: of the models
    // that stand, the simplest class first (two models of near-identical frames may both stand).
    void KeepBest()
    {
        const auto better = [](const Candidate& a, const Candidate& b) {
            return std::make_tuple(a.Model.Chance, a.Class, a.LeftOut, LayoutComplexity(a.Model.Layout)) <
                   std::make_tuple(b.Model.Chance, b.Class, b.LeftOut, LayoutComplexity(b.Model.Layout));
        };
        // Simpler classes first, so that a model folded into another is known before that one.
        std::stable_sort(candidates_.begin(), candidates_.end(), [&](const Candidate& a, const Candidate& b) {
            return a.Class != b.Class ? a.Class < b.Class : better(a, b);
        });
        std::vector<Candidate> kept;
        for (Candidate& candidate : candidates_) {
            const CaptureModel& model = candidate.Model;
            const auto sameOrders = [&](const CrcModel& other) {
                return other.Poly == model.Found.Model.Poly && other.RefIn == model.Found.Model.RefIn &&
                       other.RefOut == model.Found.Model.RefOut;
            };
            const auto sameCheck = [&](const Candidate& other) {
                if (!model.Check || !other.Model.Check || candidate.Class != ModelClass::CheckStart ||
                    other.Class != ModelClass::CheckStart)
                    return other.Model.Check == model.Check;
                CheckModel otherCheck = *other.Model.Check;
                otherCheck.Init = model.Check->Init;
                return otherCheck == *model.Check;
            };
            const auto same = [&](const Candidate& other) {
                const CrcModel& found = other.Model.Found.Model;
                const bool initSolved = candidate.Class == ModelClass::CataloguePolynomial && other.Class == candidate.Class;
                return (found == model.Found.Model ||
                        (initSolved && sameOrders(found) && found.XorOut == model.Found.Model.XorOut)) &&
                       sameCheck(other) && other.Model.Found.ByteOrder == model.Found.ByteOrder &&
                       CrcPlaceKey(other.Model.Layout) == CrcPlaceKey(model.Layout);
            };
            // A CRC of a broader class with the polynomial and bit orders of one that stands is that
            // CRC with constant bytes folded into init or xorout; a check with its start solved beside
            // one of its kind from 0 that stands, the same with them folded into the start.
            const auto folded = [&](const Candidate& other) {
                if (other.Class >= candidate.Class || other.Model.Chance >= chanceThreshold ||
                    !model.Check != !other.Model.Check)
                    return false;
                // The internet checksum is a word sum with its carries added back: a start solved
                // takes them in while the frames carry as often.
                const auto sameSum = [&] {
                    const bool wordSum = model.Check->Kind == CheckKind::WordSumBe ||
                                         model.Check->Kind == CheckKind::WordSumLe;
                    return other.Model.Check->Kind == model.Check->Kind ||
                           (other.Model.Check->Kind == CheckKind::OnesComplement && wordSum && ClosesItsSum(*model.Check));
                };
                if (model.Check)
                    return candidate.Class == ModelClass::CheckStart && other.Class == ModelClass::FixedCheck && sameSum();
                return sameOrders(other.Model.Found.Model);
            };
            // The same model with its field across a better one's in every frame: that CRC seen a
            // byte or two away, its bytes taken for covered ones (a CRC's first byte, then its
            // second and a zero).
            const auto echo = [&](const Candidate& other) {
                if (other.Model.Found.Model != model.Found.Model || other.Model.Check != model.Check)
                    return false;
                for (std::size_t f = 0; f < frames_.size(); ++f) {
                    const auto [begin, end] = FieldBits(model.Layout, f);
                    const auto [otherBegin, otherEnd] = FieldBits(other.Model.Layout, f);
                    if (begin >= otherEnd || otherBegin >= end)
                        return false;
                }
                return true;
            };
            // A check that closes its sum of words fits at every word of its covered bytes and field:
            // the same check over the same bytes elsewhere is the one finding, at any word.
            const auto anyWord = [&](const Candidate& other) {
                if (!model.Check || other.Model.Check != model.Check || !ClosesItsSum(*model.Check))
                    return false;
                for (std::size_t f = 0; f < frames_.size(); ++f) {
                    const auto block = BlockBits(model.Layout, f);
                    if (!block || block != BlockBits(other.Model.Layout, f))
                        return false;
                }
                return true;
            };
            if (std::any_of(kept.begin(), kept.end(), same) || std::any_of(kept.begin(), kept.end(), folded) ||
                std::any_of(kept.begin(), kept.end(), echo))
                continue;
            if (const auto at = std::find_if(kept.begin(), kept.end(), anyWord); at != kept.end())
                at->Model.AnyWord = true;
            else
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

    // Frame f placed by a layout, in the layout's bytes, and the bits before its byte 0.
    std::pair<std::optional<LaidOutFrame>, std::size_t> Placed(const FrameLayout& layout, std::size_t f) const
    {
        const std::size_t first = layout.FirstBit.value_or(0);
        const std::size_t bits = bits_.empty() ? 8 * frames_[f].size() : bits_[f];
        return {Place(layout, bits < first ? 0 : (bits - first) / 8), first};
    }

    // The bits of frame f that a layout's field takes.
    std::pair<std::size_t, std::size_t> FieldBits(const FrameLayout& layout, std::size_t f) const
    {
        const auto [laid, first] = Placed(layout, f);
        if (!laid)
            return {0, 0};
        return {first + 8 * laid->CrcAt, first + 8 * (laid->CrcAt + laid->Width)};
    }

    // The bits of frame f that a layout's covered bytes and field take together, where they are
    // one run.
    std::optional<std::pair<std::size_t, std::size_t>> BlockBits(const FrameLayout& layout, std::size_t f) const
    {
        const auto [laid, first] = Placed(layout, f);
        if (!laid)
            return std::nullopt;
        const std::size_t fieldEnd = laid->CrcAt + laid->Width;
        if (laid->Fill == FieldFill::Outside && laid->CrcAt != laid->CoverEnd && fieldEnd != laid->CoverBegin)
            return std::nullopt;
        return std::pair{first + 8 * std::min(laid->CoverBegin, laid->CrcAt),
                         first + 8 * std::max(laid->CoverEnd, fieldEnd)};
    }

    const CaptureQuery& query_;
    SweepProgress* const progress_;
    const DistinctFrames distinct_;
    const std::vector<const CatalogueModel*> sets_;  // the catalogue's sets the options allow
    const std::vector<std::uint16_t> polynomials_;   // of the catalogue polynomial class
    const std::vector<std::pair<bool, bool>> bitOrders_;  // (refin, refout) the options allow
    const std::optional<FrameList> distinctCopy_;    // when some frame was given twice
    const FrameList& frames_;                        // distinct, in the order first given
    const std::vector<std::size_t> bits_;            // by frame, for frames given as bits
    const RunHashes hashes_;
    const std::size_t tolerate_;                     // frames a model may fail, fewer than the frames
    std::vector<std::uint16_t> xorOuts_{0x0000, 0xFFFF};  // of the catalogue polynomial class
    double initSolvedHypotheses_ = 0;                // of the catalogue polynomial class; 0: not tried
    std::deque<ByteView> views_;                     // a deque: each view points into itself
    std::vector<FrameLayout> sweepLayouts_;          // where every polynomial may be swept
    std::vector<std::vector<std::size_t>> choices_;  // the sets of frames swept in each
    std::vector<std::vector<std::size_t>> digestChoices_;  // the same for the LFSR digest
    ChanceLedger ledger_;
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

bool FitsFrame(const ModelCrc& crc, CrcByteOrder order, const FrameLayout& layout, std::span<const std::uint8_t> frame,
               std::size_t bits)
{
    return FitsThrough(layout, order, frame, bits, [&](std::span<const std::uint8_t> covered) { return crc.Of(covered); });
}

bool CheckFitsFrame(const CheckModel& check, CrcByteOrder order, const FrameLayout& layout,
                    std::span<const std::uint8_t> frame, std::size_t bits)
{
    return FitsThrough(layout, order, frame, bits,
                       [&](std::span<const std::uint8_t> covered) { return CheckOf(check, covered); });
}

CaptureResult FindCaptureModels(const CaptureQuery& query, SweepProgress* progress)
{
    CheckFrames(query.Frames);
    if (std::any_of(query.FrameBits.begin(), query.FrameBits.end(), [](std::size_t bits) { return bits < 8 * shortestFrame; }))
        throw InvalidQuery("a frame of fewer than " + std::to_string(8 * shortestFrame) + " bits");
    CaptureScan scan(query, progress);
    scan.TryCatalogueSets();
    scan.TryCataloguePolynomials();
    scan.TryOtherKinds();
    scan.SweepPolynomials();
    return scan.Result();
}
