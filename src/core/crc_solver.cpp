#include "crc_solver.h"

#include "crc_register.h"
#include "crc_batch.h"
#include "crc_fold.h"
#include "register_algebra.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <bit>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

// The algebra. Take the reflected register of ComputeCrcRegister with the polynomial word
// W = ReverseBits16(poly). A catalogue model's CRC is that register R, run from
// J = ReverseBits16(init) over the data (each byte bit-reversed first when refin is false), then
// bit-reversed unless refout, XOR xorout. In the register's order (bit 15 is x^0) one step of the
// register on a zero bit multiplies by x modulo the generator, so
//   R(data, J) = R(data, 0) XOR x^(8n)·J        (n data bytes)
// and with C' the frame's CRC and X' the xorout, both in the register's order,
//   C' XOR R(data, 0) = x^(8n)·J XOR X'.
// Each frame gives 16 linear equations in the 32 bits of J and X'. Two frames of one length
// cancel both unknowns and only test the polynomial; frames of other lengths leave
// (x^(8n1) + x^(8n2))·J = known, a 16x16 system solved by elimination.

namespace {

using Word = std::uint16_t;

constexpr std::uint32_t blockSize = 512;  // polynomials per batch call

// Pass 0 runs the data as sent (refin true), pass 1 with every byte bit-reversed (refin false).
constexpr bool RefInOfPass(std::size_t pass)
{
    return pass == 0;
}

struct PreparedFrame {
    std::array<std::vector<std::uint8_t>, 2> Data;  // by pass
    // The CRC read in either byte order, then in the register's order for refout false and true.
    std::array<std::array<Word, 2>, 2> Crc{};  // [byte order][refout]
};

struct LengthGroup {
    std::size_t Length = 0;
    std::vector<std::size_t> Frames;
};

struct Plan {
    std::vector<PreparedFrame> Frames;
    std::vector<LengthGroup> Groups;
    std::optional<Word> Start;                  // the register's start word, when init is given
    std::optional<std::uint16_t> XorOut;        // catalogue notation
    std::vector<std::size_t> Passes;
    std::array<std::vector<bool>, 2> RefOuts;   // by pass
    Word FirstWord = 0;
    Word LastWord = 0;
    // Two frames of one length: the register over their XOR must equal the XOR of their CRCs,
    // whatever init and xorout are; nearly every polynomial fails that at once.
    bool Filtered = false;
    std::array<std::vector<std::uint8_t>, 2> FilterData;  // by pass
    std::array<std::array<Word, 2>, 2> FilterCrc{};      // [byte order][refout]
};

Plan MakePlan(const ModelQuery& query)
{
    Plan plan;
    std::map<std::size_t, std::size_t> groupOfLength;
    for (const std::size_t first : FindDistinctFrames(query.Frames).First) {
        const std::vector<std::uint8_t>& frame = query.Frames[first];
        PreparedFrame prepared;
        const std::size_t length = frame.size() - 2;
        prepared.Data[0].assign(frame.begin(), frame.end() - 2);
        prepared.Data[1] = prepared.Data[0];
        std::transform(prepared.Data[1].begin(), prepared.Data[1].end(), prepared.Data[1].begin(), ReverseBits8);
        for (const CrcByteOrder order : crcByteOrders)
            for (std::size_t refOut = 0; refOut < 2; ++refOut)
                prepared.Crc[static_cast<std::size_t>(order)][refOut] =
                    OutputOrder(refOut != 0, CrcOfBytes(frame[length], frame[length + 1], order));
        const auto [group, isNew] = groupOfLength.try_emplace(length, plan.Groups.size());
        if (isNew)
            plan.Groups.push_back({length, {plan.Frames.size()}});
        else
            plan.Groups[group->second].Frames.push_back(plan.Frames.size());
        plan.Frames.push_back(std::move(prepared));
    }
    if (query.Init)
        plan.Start = ReverseBits16(*query.Init);
    plan.XorOut = query.XorOut;

    const Reflection reflected = query.Reflected;
    if (reflected != Reflection::No)
        plan.Passes.push_back(0);
    if (reflected != Reflection::Yes)
        plan.Passes.push_back(1);
    for (const std::size_t pass : plan.Passes) {
        const bool refIn = RefInOfPass(pass);
        if (reflected == Reflection::Any)
            plan.RefOuts[pass] = {true, false};
        else
            plan.RefOuts[pass] = {refIn};
    }

    if (query.Poly) {
        plan.FirstWord = plan.LastWord = ReverseBits16(*query.Poly);
    } else {
        // The x^0 term is the word's bit 15.
        plan.FirstWord = query.AllPolynomials ? 0x0000 : 0x8000;
        plan.LastWord = 0xFFFF;
    }

    const LengthGroup* shortestPair = nullptr;
    for (const LengthGroup& group : plan.Groups)
        if (group.Frames.size() >= 2 && (!shortestPair || group.Length < shortestPair->Length))
            shortestPair = &group;
    if (shortestPair) {
        plan.Filtered = true;
        const PreparedFrame& a = plan.Frames[shortestPair->Frames[0]];
        const PreparedFrame& b = plan.Frames[shortestPair->Frames[1]];
        for (std::size_t pass = 0; pass < 2; ++pass) {
            plan.FilterData[pass] = a.Data[pass];
            for (std::size_t i = 0; i < plan.FilterData[pass].size(); ++i)
                plan.FilterData[pass][i] ^= b.Data[pass][i];
        }
        for (std::size_t order = 0; order < 2; ++order)
            for (std::size_t refOut = 0; refOut < 2; ++refOut)
                plan.FilterCrc[order][refOut] = static_cast<Word>(a.Crc[order][refOut] ^ b.Crc[order][refOut]);
    }
    return plan;
}

auto SortKey(const FoundModel& found)
{
    const std::ptrdiff_t catalogueIndex = found.Catalogue ? found.Catalogue - CrcCatalogue().data() : 0;
    return std::make_tuple(found.Catalogue == nullptr, catalogueIndex, found.Model.Poly, !found.Model.RefIn,
                           !found.Model.RefOut, found.ByteOrder, found.Model.Init, found.Model.XorOut);
}

bool ListedBefore(const FoundModel& a, const FoundModel& b)
{
    return SortKey(a) < SortKey(b);
}

// One thread's models: every catalogue set, and the modelsListed first others.
struct Collector {
    std::vector<FoundModel> CatalogueSets;
    std::vector<FoundModel> Others;
    std::uint64_t Unlisted = 0;

    void Add(const FoundModel& found)
    {
        if (found.Catalogue) {
            CatalogueSets.push_back(found);
            return;
        }
        Others.push_back(found);
        if (Others.size() >= 2 * modelsListed)
            Prune();
    }

    void Prune()
    {
        if (Others.size() <= modelsListed)
            return;
        std::sort(Others.begin(), Others.end(), ListedBefore);
        Unlisted += Others.size() - modelsListed;
        Others.resize(modelsListed);
    }
};

// One polynomial, bit orders and byte order under test.
struct Variant {
    Word PolynomialWord;
    bool RefIn;
    bool RefOut;
    CrcByteOrder ByteOrder;

    FoundModel Model(Word start, Word xorOutInRegister) const
    {
        FoundModel found;
        found.Model = CrcModel{ReverseBits16(PolynomialWord), ReverseBits16(start), RefIn, RefOut,
                               OutputOrder(RefOut, xorOutInRegister)};
        found.ByteOrder = ByteOrder;
        found.Catalogue = FindCatalogueModel(found.Model);
        return found;
    }

    bool Matches(const CatalogueModel& entry) const
    {
        return entry.Model.Poly == ReverseBits16(PolynomialWord) && entry.Model.RefIn == RefIn &&
               entry.Model.RefOut == RefOut;
    }
};

// Lists the models of `starts`, each start word J with its xorout xorOutFor(J) (register order):
// catalogue sets first, then the others with the smallest inits, equivalentsListed in all.
template <typename XorOutFor>
void ListSolutions(const Variant& variant, const StartWords& starts, XorOutFor xorOutFor, Collector& out)
{
    std::vector<Word> catalogueStarts;
    for (const CatalogueModel& entry : CrcCatalogue()) {
        const Word start = ReverseBits16(entry.Model.Init);
        if (variant.Matches(entry) && starts.Contains(start) &&
            OutputOrder(variant.RefOut, xorOutFor(start)) == entry.Model.XorOut) {
            out.Add(variant.Model(start, xorOutFor(start)));
            catalogueStarts.push_back(start);
        }
    }
    // The others by init; up to 65536 of them (poly 0x0000), so only their inits are sorted.
    std::vector<std::uint16_t> inits;
    for (std::uint32_t index = 0; index < starts.Count(); ++index) {
        const Word start = starts.Member(index);
        if (std::find(catalogueStarts.begin(), catalogueStarts.end(), start) == catalogueStarts.end())
            inits.push_back(ReverseBits16(start));
    }
    const std::size_t room = equivalentsListed - std::min<std::size_t>(catalogueStarts.size(), equivalentsListed);
    const std::size_t shown = std::min(room, inits.size());
    std::partial_sort(inits.begin(), inits.begin() + static_cast<std::ptrdiff_t>(shown), inits.end());
    for (std::size_t i = 0; i < shown; ++i) {
        const Word start = ReverseBits16(inits[i]);
        FoundModel found = variant.Model(start, xorOutFor(start));
        if (i + 1 == shown)
            found.UnlistedEquivalents = static_cast<std::uint32_t>(inits.size() - shown);
        out.Add(found);
    }
}

// What one polynomial's equations need, worked out at most once for all passes and variants.
class PolynomialAlgebra {
public:
    explicit PolynomialAlgebra(const Plan& plan) : plan_(plan)
    {
        powers_.resize(plan.Groups.size());
        maps_.resize(plan.Groups.size());
    }

    void Reset(Word word)
    {
        word_ = word;
        known_ = false;
        firstElimination_.reset();
    }

    Word PolynomialWord() const { return word_; }

    // x^(8n) for the length n of group g.
    Word Power(std::size_t g)
    {
        Prepare();
        return powers_[g];
    }

    // Multiplication by the factor of J in group g's equation: x^(8n) when xorout is given,
    // otherwise x^(8n) + x^(8n0), the difference from the first group (g > 0), which cancels
    // xorout. Group 0's map is x^(8n0) itself in either case.
    const Multiplier& Map(std::size_t g)
    {
        Prepare();
        return maps_[g];
    }

    // The elimination of the first equation that decides J: group 0's when xorout is given,
    // group 1's otherwise.
    const Elimination& FirstElimination()
    {
        if (!firstElimination_)
            firstElimination_.emplace(Map(plan_.XorOut ? 0 : 1), unitWords);
        return *firstElimination_;
    }

private:
    void Prepare()
    {
        if (known_)
            return;
        for (std::size_t g = 0; g < powers_.size(); ++g)
            powers_[g] = PowerOfX(8 * static_cast<std::uint64_t>(plan_.Groups[g].Length), word_);
        for (std::size_t g = 0; g < powers_.size(); ++g) {
            const bool difference = !plan_.XorOut && g > 0;
            maps_[g] = Multiplier(difference ? static_cast<Word>(powers_[g] ^ powers_[0]) : powers_[g], word_);
        }
        known_ = true;
    }

    const Plan& plan_;
    Word word_ = 0;
    bool known_ = false;
    std::vector<Word> powers_;
    std::vector<Multiplier> maps_;
    std::optional<Elimination> firstElimination_;
};

// Frames all of one length: xorout = constant XOR x^(8n)·J for every J.
void ListUndecided(const Variant& variant, Word constant, PolynomialAlgebra& algebra, Collector& out)
{
    const Multiplier& power = algebra.Map(0);
    const auto xorOutFor = [&](Word start) { return static_cast<Word>(constant ^ power(start)); };
    bool anyCatalogueSet = false;
    for (const CatalogueModel& entry : CrcCatalogue()) {
        const Word start = ReverseBits16(entry.Model.Init);
        if (variant.Matches(entry) && OutputOrder(variant.RefOut, xorOutFor(start)) == entry.Model.XorOut) {
            FoundModel found = variant.Model(start, xorOutFor(start));
            found.Undecided = true;
            out.Add(found);
            anyCatalogueSet = true;
        }
    }
    if (anyCatalogueSet)
        return;
    // The one with xorout 0; a polynomial without the x^0 term may have none, then init 0.
    const std::optional<StartWords> withoutXorOut = StartWords::Solving(Elimination(power, unitWords), constant);
    const Word start = withoutXorOut ? withoutXorOut->Point : Word{0};
    FoundModel found = variant.Model(start, xorOutFor(start));
    found.Undecided = true;
    out.Add(found);
}

// Long data's registers for the whole range, folded once by whichever thread needs them first
// and read by every thread: a folding of all polynomials together costs little more than of one
// block's, and the threads would each repeat it.
struct FoldedRegisters {
    std::once_flag Once;
    std::vector<Word> All;  // by polynomial word - the plan's first word
};

// Scratch space of one thread, kept from block to block.
struct Workspace {
    Workspace(const Plan& plan, std::vector<FoldedRegisters>& folded) : Folded(folded), Algebra(plan)
    {
        // With a filter only its own registers are swept in batches.
        Batch.resize(2 * (plan.Filtered ? 1 : plan.Frames.size()) * blockSize);
        FrameFolders.resize(2 * plan.Frames.size());
        Registers.resize(plan.Frames.size());
        Constants.resize(plan.Groups.size());
    }

    // Pass p's register of frame f for the block's i-th polynomial, at (p * frames + f) * blockSize + i;
    // with a filter, only the filter's register, at p * blockSize + i.
    std::vector<Word> Batch;
    // Long data's registers, at (p * frames + f) as Batch's; shared by the threads.
    std::vector<FoldedRegisters>& Folded;
    // With a filter, the frames' own, for the few polynomials that pass it.
    std::vector<std::unique_ptr<CrcFolder>> FrameFolders;
    std::vector<Word> Registers;  // one polynomial's, by frame
    std::vector<Word> Constants;  // C' XOR R(data, start) by length group
    PolynomialAlgebra Algebra;
};

// Lists what polynomial Algebra.PolynomialWord() fits in one pass, from the registers of every
// frame in work.Registers.
void TestPolynomial(const Plan& plan, std::size_t pass, Workspace& work, Collector& out)
{
    const Word word = work.Algebra.PolynomialWord();
    const std::size_t groups = plan.Groups.size();
    for (const bool refOut : plan.RefOuts[pass]) {
        const std::size_t refOutIndex = refOut ? 1 : 0;
        for (const CrcByteOrder order : crcByteOrders) {
            const std::size_t orderIndex = static_cast<std::size_t>(order);
            // One constant per length group, or no fit.
            bool fits = true;
            for (std::size_t g = 0; g < groups && fits; ++g) {
                const auto& members = plan.Groups[g].Frames;
                const auto constantOf = [&](std::size_t frame) {
                    return static_cast<Word>(plan.Frames[frame].Crc[orderIndex][refOutIndex] ^ work.Registers[frame]);
                };
                work.Constants[g] = constantOf(members[0]);
                for (std::size_t m = 1; m < members.size() && fits; ++m)
                    fits = constantOf(members[m]) == work.Constants[g];
            }
            if (!fits)
                continue;
            const Variant variant{word, RefInOfPass(pass), refOut, order};
            const Word xorOut = plan.XorOut ? OutputOrder(refOut, *plan.XorOut) : Word{0};  // when given
            if (plan.Start) {
                // The registers ran from the given start word: what is left is xorout itself.
                const Word found = work.Constants[0];
                const auto last = work.Constants.begin() + static_cast<std::ptrdiff_t>(groups);
                if (std::any_of(work.Constants.begin(), last, [&](Word constant) { return constant != found; }) ||
                    (plan.XorOut && xorOut != found))
                    continue;
                ListSolutions(variant, StartWords::Fixed(*plan.Start), [&](Word) { return found; }, out);
                continue;
            }
            if (!plan.XorOut && groups == 1) {
                ListUndecided(variant, work.Constants[0], work.Algebra, out);
                continue;
            }
            // The right-hand side of group g's equation in J.
            const auto target = [&](std::size_t g) {
                return static_cast<Word>(work.Constants[g] ^ (plan.XorOut ? xorOut : work.Constants[0]));
            };
            const std::size_t firstGroup = plan.XorOut ? 0 : 1;
            std::optional<StartWords> starts = StartWords::Solving(work.Algebra.FirstElimination(), target(firstGroup));
            for (std::size_t g = firstGroup + 1; g < groups && starts; ++g)
                if (!starts->Constrain(work.Algebra.Map(g), target(g)))
                    starts.reset();
            if (!starts)
                continue;
            if (plan.XorOut) {
                ListSolutions(variant, *starts, [&](Word) { return xorOut; }, out);
            } else {
                const Multiplier& power = work.Algebra.Map(0);
                const Word constant = work.Constants[0];
                ListSolutions(variant, *starts, [&](Word start) { return static_cast<Word>(constant ^ power(start)); },
                              out);
            }
        }
    }
}

// Tests `count` polynomials from `firstWord` in every pass.
void TestBlock(const Plan& plan, Word firstWord, std::uint32_t count, Workspace& work, Collector& out)
{
    const Word start = plan.Start.value_or(0);
    const std::size_t frames = plan.Frames.size();
    const std::size_t slots = plan.Filtered ? 1 : frames;  // register rows a pass has in work.Batch
    const auto registers = [&](std::size_t pass, std::size_t frame) {
        return std::span<Word>(work.Batch.data() + (pass * slots + frame) * blockSize, count);
    };
    // The folding entry point from its crossover on, for the whole range at the first block that
    // needs it; the batch kernels below it.
    const CrcFoldPath path = ActiveCrcFoldPath();
    const auto compute = [&](const std::vector<std::uint8_t>& data, Word startWord, std::size_t pass,
                             std::size_t frame) {
        if (!CrcFoldingPays(data.size())) {
            ComputeCrcRegisters(data, firstWord, startWord, registers(pass, frame));
            return;
        }
        FoldedRegisters& folded = work.Folded[pass * frames + frame];
        std::call_once(folded.Once, [&] {
            CrcFolder folder(data, startWord, path);
            folded.All.resize(static_cast<std::size_t>(static_cast<Word>(plan.LastWord - plan.FirstWord)) + 1);
            folder.Compute(plan.FirstWord, folded.All);
        });
        const auto first = folded.All.begin() + static_cast<Word>(firstWord - plan.FirstWord);
        std::copy(first, first + count, registers(pass, frame).begin());
    };
    for (const std::size_t pass : plan.Passes) {
        if (plan.Filtered) {
            compute(plan.FilterData[pass], 0, pass, 0);
        } else {
            for (std::size_t f = 0; f < frames; ++f)
                compute(plan.Frames[f].Data[pass], start, pass, f);
        }
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const Word word = static_cast<Word>(firstWord + i);
        work.Algebra.Reset(word);
        for (const std::size_t pass : plan.Passes) {
            if (plan.Filtered) {
                const Word difference = registers(pass, 0)[i];
                bool passes = false;
                for (const bool refOut : plan.RefOuts[pass])
                    for (std::size_t order = 0; order < 2; ++order)
                        passes = passes || plan.FilterCrc[order][refOut ? 1 : 0] == difference;
                if (!passes)
                    continue;
                for (std::size_t f = 0; f < frames; ++f) {
                    const std::vector<std::uint8_t>& data = plan.Frames[f].Data[pass];
                    if (!CrcFoldingPays(data.size())) {
                        work.Registers[f] = ComputeCrcRegister(data, word, start);
                        continue;
                    }
                    std::unique_ptr<CrcFolder>& folder = work.FrameFolders[pass * frames + f];
                    if (!folder)
                        folder = std::make_unique<CrcFolder>(data, start, path);
                    folder->Compute(word, std::span<Word>(&work.Registers[f], 1));
                }
            } else {
                for (std::size_t f = 0; f < frames; ++f)
                    work.Registers[f] = registers(pass, f)[i];
            }
            TestPolynomial(plan, pass, work, out);
        }
    }
}

}  // namespace

FrameShortage FindFrameShortage(const ModelQuery& query)
{
    const std::vector<std::size_t> frames = FindDistinctFrames(query.Frames).First;
    if (frames.size() == 1 && !(query.Init && query.XorOut))
        return FrameShortage::OneFrame;
    if (frames.size() == 2 && query.Frames[frames[0]].size() != query.Frames[frames[1]].size() && !query.Init &&
        !query.XorOut)
        return FrameShortage::TwoLengthsOnly;
    return FrameShortage::None;
}

ModelSearchResult FindModels(const ModelQuery& query, SweepProgress* progress, unsigned threads)
{
    CheckFrames(query.Frames);
    if (FindFrameShortage(query) != FrameShortage::None)
        throw InvalidQuery("the frames fit every polynomial");

    const Plan plan = MakePlan(query);
    const std::uint32_t words = static_cast<std::uint32_t>(plan.LastWord - plan.FirstWord) + 1;
    const std::uint32_t blocks = (words + blockSize - 1) / blockSize;
    if (progress) {
        progress->Done = 0;
        progress->Total = static_cast<std::uint64_t>(words) * plan.Passes.size();
    }

    std::atomic<std::uint32_t> nextBlock{0};
    std::vector<FoldedRegisters> folded(2 * plan.Frames.size());
    const auto work = [&](Collector& out) {
        Workspace workspace(plan, folded);
        for (std::uint32_t block = nextBlock++; block < blocks; block = nextBlock++) {
            const std::uint32_t offset = block * blockSize;
            const std::uint32_t count = std::min(blockSize, words - offset);
            TestBlock(plan, static_cast<Word>(plan.FirstWord + offset), count, workspace, out);
            if (progress)
                progress->Done += static_cast<std::uint64_t>(count) * plan.Passes.size();
        }
    };

    if (threads == 0)
        threads = UsableCpuCount();
    threads = std::min(threads, blocks);
    std::vector<Collector> collectors(threads);
    {
        std::vector<std::jthread> workers;
        for (unsigned t = 1; t < threads; ++t)
            workers.emplace_back([&, t] { work(collectors[t]); });
        work(collectors[0]);
    }

    ModelSearchResult result;
    Collector all;
    for (Collector& collector : collectors) {
        all.CatalogueSets.insert(all.CatalogueSets.end(), collector.CatalogueSets.begin(), collector.CatalogueSets.end());
        all.Others.insert(all.Others.end(), collector.Others.begin(), collector.Others.end());
        all.Unlisted += collector.Unlisted;
    }
    all.Prune();
    std::sort(all.CatalogueSets.begin(), all.CatalogueSets.end(), ListedBefore);
    std::sort(all.Others.begin(), all.Others.end(), ListedBefore);
    result.Models = std::move(all.CatalogueSets);
    result.Models.insert(result.Models.end(), all.Others.begin(), all.Others.end());
    result.Unlisted = all.Unlisted;
    return result;
}

unsigned UsableCpuCount()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}
