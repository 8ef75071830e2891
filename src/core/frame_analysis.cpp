#include "frame_analysis.h"

#include "frame_layout.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t framesForLinearity = 256;  // an elimination of 256 rows of 8 Ki bits takes milliseconds
// The eliminations' sizes, so that an answer of no model comes in well under a second: modulo
// 2^16 one costs frames^2 x bytes, over GF(2) frames^2 x bits / 64, and each set of frames left out
// costs both.
constexpr std::size_t framesForAdditivity = 64;
constexpr std::size_t additiveCells = std::size_t{1} << 20;  // frames x bytes
constexpr std::size_t framesToLeaveOut = 64;
constexpr std::size_t bytesToLeaveOut = std::size_t{1} << 14;  // frames x bytes
constexpr std::size_t setsLeftOut = 512;

// The bytes every frame begins with, and those beyond them every frame ends with.
void FindSharedEnds(const FrameList& frames, FrameAnalysis& analysis)
{
    std::size_t shortest = SIZE_MAX;
    for (const std::span<const std::uint8_t> frame : frames)
        shortest = std::min(shortest, frame.size());
    const std::span<const std::uint8_t> first = frames.front();
    std::size_t head = 0;
    while (head < shortest &&
           std::all_of(frames.begin(), frames.end(), [&](const std::span<const std::uint8_t> frame) { return frame[head] == first[head]; }))
        ++head;
    std::size_t tail = 0;
    while (head + tail < shortest && std::all_of(frames.begin(), frames.end(), [&](const std::span<const std::uint8_t> frame) {
               return frame[frame.size() - 1 - tail] == first[first.size() - 1 - tail];
           }))
        ++tail;
    analysis.Head.assign(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head));
    analysis.Tail.assign(first.end() - static_cast<std::ptrdiff_t>(tail), first.end());
}

// The places tried as the check, in order: the end first, where most protocols put it, then after
// a trailer, then at the head (a header's check), then the rest; each where both bytes vary.
std::vector<std::size_t> CheckPlaces(const std::vector<bool>& varies)
{
    std::vector<std::size_t> places;
    const std::size_t length = varies.size();
    if (length < 2)
        return places;
    const auto add = [&](std::size_t place) {
        if (varies[place] && varies[place + 1] && std::find(places.begin(), places.end(), place) == places.end())
            places.push_back(place);
    };
    for (std::size_t back = 0; back <= longestTrailer && back + 2 <= length; ++back)
        add(length - 2 - back);
    for (std::size_t place = 0; place + 2 <= length && place <= 16; ++place)
        add(place);
    for (std::size_t place = length - 1; place-- > 0;)
        add(place);
    return places;
}

// The additive test in either byte order: holds in one, or fails in both, or neither.
std::pair<RelationTest, CrcByteOrder> AdditiveTest(std::span<const Bytes> frames, std::size_t place)
{
    const std::size_t most = std::max<std::size_t>(3, additiveCells / frames.front().size());
    const std::span<const Bytes> tested = frames.first(std::min({frames.size(), framesForAdditivity, most}));
    std::pair<RelationTest, CrcByteOrder> result{{}, CrcByteOrder::LowByteFirst};
    std::size_t failed = 0;
    for (const CrcByteOrder order : crcByteOrders) {
        const RelationTest test = AdditiveCheckAt(tested, place, order);
        if (test.Outcome == RelationOutcome::Holds)
            return {test, order};
        failed += test.Outcome == RelationOutcome::Fails;
    }
    if (failed == 2)
        result.first.Outcome = RelationOutcome::Fails;
    return result;
}

bool EitherHolds(std::span<const Bytes> frames, std::size_t place)
{
    return LinearRelations(frames).CheckAt(place).Outcome == RelationOutcome::Holds ||
           AdditiveTest(frames, place).first.Outcome == RelationOutcome::Holds;
}

// Bytes alike in all of `frames` but at most `tolerate`, the others named by `numbers`.
std::vector<OddByte> FindOddBytes(const std::vector<Bytes>& frames, const std::vector<std::size_t>& numbers,
                                  std::size_t tolerate)
{
    std::vector<OddByte> odd;
    if (tolerate == 0 || frames.size() < tolerate + 2)
        return odd;
    for (std::size_t place = 0; place < frames.front().size(); ++place) {
        std::map<std::uint8_t, std::size_t> counts;
        for (const Bytes& frame : frames)
            ++counts[frame[place]];
        const auto usual = std::max_element(counts.begin(), counts.end(),
                                            [](const auto& a, const auto& b) { return a.second < b.second; });
        if (usual->second == frames.size() || usual->second + tolerate < frames.size())
            continue;
        OddByte byte{place, usual->first, {}};
        for (std::size_t f = 0; f < frames.size(); ++f)
            if (frames[f][place] != usual->first)
                byte.Frames.push_back(numbers[f]);
        odd.push_back(std::move(byte));
    }
    return odd;
}

// The smallest set of up to `tolerate` frames whose leaving out lets a test hold on the rest.
std::vector<std::size_t> FindDisagreeing(const std::vector<Bytes>& frames, const std::vector<std::size_t>& numbers,
                                         std::size_t place, std::size_t tolerate)
{
    if (frames.size() > framesToLeaveOut || frames.size() * frames.front().size() > bytesToLeaveOut)
        return {};
    std::vector<std::size_t> left;  // indices left out, in increasing order
    std::size_t tried = 0;
    for (std::size_t size = 1; size <= tolerate && size + 3 <= frames.size(); ++size) {
        left.assign(size, 0);
        for (std::size_t i = 0; i < size; ++i)
            left[i] = i;
        for (;;) {
            if (++tried > setsLeftOut)
                return {};
            std::vector<Bytes> rest;
            for (std::size_t f = 0; f < frames.size(); ++f)
                if (std::find(left.begin(), left.end(), f) == left.end())
                    rest.push_back(frames[f]);
            if (EitherHolds(rest, place)) {
                std::vector<std::size_t> named;
                for (const std::size_t f : left)
                    named.push_back(numbers[f]);
                return named;
            }
            // The next set of `size` indices in lexicographic order.
            std::size_t i = size;
            while (i > 0 && left[i - 1] == frames.size() - size + i - 1)
                --i;
            if (i == 0)
                break;
            ++left[i - 1];
            for (std::size_t j = i; j < size; ++j)
                left[j] = left[j - 1] + 1;
        }
    }
    return {};
}

}  // namespace

FrameAnalysis AnalyseFrames(const FrameList& given, std::size_t tolerate)
{
    FrameAnalysis analysis;
    const DistinctFrames distinct = FindDistinctFrames(given);
    FrameList frames;
    std::map<std::size_t, std::size_t> perLength;
    for (const std::size_t first : distinct.First) {
        frames.push_back(given[first]);
        ++perLength[given[first].size()];
    }
    analysis.Frames = frames.size();
    if (frames.empty())
        return analysis;
    for (const auto& [length, count] : perLength)
        analysis.Lengths.push_back(length);
    FindSharedEnds(frames, analysis);
    const auto commonest = std::max_element(perLength.begin(), perLength.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second < b.second : a.first < b.first;
    });
    analysis.Length = commonest->first;
    std::vector<Bytes> group;
    std::vector<std::size_t> numbers;  // as given, from 1
    for (std::size_t i = 0; i < frames.size() && group.size() < framesForLinearity; ++i)
        if (frames[i].size() == analysis.Length) {
            group.emplace_back(frames[i].begin(), frames[i].end());
            numbers.push_back(distinct.First[i] + 1);
        }
    analysis.LengthFrames = group.size();
    for (std::size_t place = 0; place < analysis.Length; ++place) {
        const auto differs = [&](const Bytes& frame) { return frame[place] != group.front()[place]; };
        analysis.Varies.push_back(std::any_of(group.begin(), group.end(), differs));
    }
    analysis.OddBytes = FindOddBytes(group, numbers, tolerate);
    if (group.size() < 2)
        return analysis;
    const LinearRelations relations(group);
    analysis.VaryingBits = relations.VaryingBits();
    analysis.Relations = relations.Relations();
    const std::vector<std::size_t> places = CheckPlaces(analysis.Varies);
    for (const std::size_t place : places) {
        const RelationTest test = relations.CheckAt(place);
        if (!analysis.CheckAt || test.Outcome == RelationOutcome::Holds) {
            analysis.CheckAt = place;
            analysis.Linear = test;
        }
        if (test.Outcome == RelationOutcome::Holds)
            break;
    }
    if (!analysis.CheckAt)
        return analysis;
    const std::size_t check = *analysis.CheckAt;
    std::tie(analysis.Additive, analysis.AdditiveOrder) = AdditiveTest(group, check);
    std::vector<std::size_t> covered;
    for (std::size_t place = 0; place < analysis.Length; ++place)
        if (analysis.Varies[place] && (place < check || place > check + 1))
            covered.push_back(place);
    if (!covered.empty()) {
        analysis.CoveredFrom = covered.front();
        analysis.CoveredTo = covered.back();
    }
    const bool failed =
        analysis.Linear.Outcome == RelationOutcome::Fails || analysis.Additive.Outcome == RelationOutcome::Fails;
    const bool holds =
        analysis.Linear.Outcome == RelationOutcome::Holds || analysis.Additive.Outcome == RelationOutcome::Holds;
    if (tolerate > 0 && failed && !holds)
        analysis.Disagreeing = FindDisagreeing(group, numbers, check, tolerate);
    return analysis;
}
