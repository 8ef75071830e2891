#include "search_worker.h"

#include "crc_register.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "failing_allocation.h"
#include "modbus_example.h"
#include "row_name.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// Records every report in the order it is carried out, and checks that each runs on the thread
// of the event loop.
class RecordingProgress : public SearchProgress {
public:
    struct Step {
        std::uint16_t polynomial;
        std::vector<std::string> matchLines;
        std::int32_t count = -1;
    };

    std::vector<Step> steps;
    std::vector<std::string> errors;  // reports out of order or off the receiving thread
    int stoppedReports = 0;
    std::vector<std::string> failures;  // what() of each failure reported
    std::function<void(std::int32_t)> onCount;  // a test's action after ShowCount

    void ShowPolynomial(std::uint16_t polynomial) override
    {
        Check("ShowPolynomial");
        if (!steps.empty() && steps.back().count < 0)
            errors.push_back("ShowPolynomial before the previous step's ShowCount");
        steps.push_back({polynomial, {}, -1});
    }
    void AddMatchLine(const std::string& line) override
    {
        Check("AddMatchLine");
        if (steps.empty() || steps.back().count >= 0)
            errors.push_back("AddMatchLine outside a step");
        else
            steps.back().matchLines.push_back(line);
    }
    void ShowCount(std::int32_t count) override
    {
        Check("ShowCount");
        if (steps.empty() || steps.back().count >= 0)
            errors.push_back("ShowCount outside a step");
        else
            steps.back().count = count;
        if (onCount)
            onCount(count);
    }
    void ShowStopped() override
    {
        Check("ShowStopped");
        ++stoppedReports;
    }
    void ShowFailure(const std::exception_ptr& failure) override
    {
        if (stoppedReports != 1 || !failures.empty())
            errors.push_back("ShowFailure not right after ShowStopped");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            failures.push_back(error.what());
        }
    }

    std::vector<std::string> MatchLines() const
    {
        std::vector<std::string> lines;
        for (const Step& step : steps)
            lines.insert(lines.end(), step.matchLines.begin(), step.matchLines.end());
        return lines;
    }

private:
    void Check(const char* report)
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            errors.push_back(std::string(report) + " off the user interface thread");
        if (stoppedReports > 0)
            errors.push_back(std::string(report) + " after ShowStopped");
    }
};

class WorkerTest : public ::testing::Test {
protected:
    QObject receiver;
    RecordingProgress progress;
    SearchState state;
    std::shared_ptr<ProgressChannel> channel = ProgressChannel::Create(receiver, progress);

    ~WorkerTest() override { channel->Close(); }

    // Starts a search as the window does and runs the event loop until the worker has deleted
    // itself. Returns false when that took longer than a minute.
    bool RunSearch(SearchParameters parameters)
    {
        state.Running = true;
        auto* worker = new FCRC(std::move(parameters), state, channel);
        QEventLoop loop;
        QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, [&] { loop.exit(1); });
        return worker->Launch() && loop.exec() == 0;
    }

    // Every step's polynomial follows the one before, from `first`, and counts go 1, 2, 3...
    void ExpectContiguousSteps(std::uint16_t first)
    {
        for (std::size_t i = 0; i < progress.steps.size(); ++i) {
            ASSERT_EQ(progress.steps[i].polynomial, static_cast<std::uint16_t>(first + i)) << "step " << i + 1;
            ASSERT_EQ(progress.steps[i].count, static_cast<std::int32_t>(i + 1));
        }
    }
};

SearchParameters Parameters(std::vector<std::uint8_t> packet, std::uint16_t start, std::uint16_t end,
                            std::uint16_t startWord, std::string wanted)
{
    return SearchParameters{std::move(packet), start, end, startWord, std::move(wanted)};
}

const std::vector<std::uint8_t> modbusRequest{0x01, 0x03, 0x00, 0x00, 0x00, 0x01};

TEST(MatchLineText, QuotesCrcAndPolynomialInFourDigits)
{
    EXPECT_EQ(MatchLine("3412", 0xA001), "CRC - 3412 совпал. Полином -> A001");
    EXPECT_EQ(MatchLine("840A", 0x0830), "CRC - 840A совпал. Полином -> 0830");
    EXPECT_EQ(MatchLine("0000", 0x000F), "CRC - 0000 совпал. Полином -> 000F");
}

TEST_F(WorkerTest, ModbusRequestFindsTwelvePolynomialsInOrder)
{
    ASSERT_TRUE(RunSearch(Parameters(modbusRequest, 0x0000, 0xFFFF, 0xFFFF, "840A")));

    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    const std::vector<std::string> expected(std::begin(modbusMatchLines), std::end(modbusMatchLines));
    EXPECT_EQ(progress.MatchLines(), expected);
    ASSERT_EQ(progress.steps.size(), 65536u);
    ExpectContiguousSteps(0x0000);
    EXPECT_EQ(progress.steps.back().count, 65536);
    EXPECT_EQ(progress.stoppedReports, 1);
    EXPECT_FALSE(state.Running);
    EXPECT_EQ(state.CurrentPolynomial, 0xFFFF);
}

// A packet longer than many periods: thousands of steps computed ahead by period folding in runs,
// across the wrap from FFFF to 0000, give the same matches, in the same order, as the
// one-polynomial register.
TEST_F(WorkerTest, FoldedRunsMatchTheOnePolynomialRegisterInOrder)
{
    std::vector<std::uint8_t> packet(1500);
    std::uint32_t seed = 12345;
    for (auto& byte : packet) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    const std::uint16_t start = 0xF000;
    const std::uint16_t end = 0x0FFF;
    // A CRC text that some polynomials of the range give: that of the range's 1000th.
    const std::string wanted = ComputeCrcText(packet, static_cast<std::uint16_t>(start + 999), 0x1D0F);
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < 0x2000; ++i) {
        const auto polynomial = static_cast<std::uint16_t>(start + i);
        const std::string text = ComputeCrcText(packet, polynomial, 0x1D0F);
        if (text == wanted)
            expected.push_back(MatchLine(text, polynomial));
    }
    ASSERT_TRUE(RunSearch(Parameters(packet, start, end, 0x1D0F, wanted)));

    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    EXPECT_EQ(progress.MatchLines(), expected);
    ASSERT_EQ(progress.steps.size(), 0x2000u);
    ExpectContiguousSteps(start);
    EXPECT_EQ(progress.stoppedReports, 1);
}

// A packet long enough to be folded, whose copy for the folding cannot be made: the search ends as
// a stop does and says why, rather than taking the program down.
TEST_F(WorkerTest, OutOfMemoryEndsTheSearchWithItsReason)
{
    std::vector<std::uint8_t> packet(4 << 20, 0x5A);
    SearchParameters parameters = Parameters(std::move(packet), 0x0000, 0xFFFF, 0xFFFF, "840A");
    bool ended = false;
    {
        const FailingAllocations failing(2 << 20);
        ended = RunSearch(std::move(parameters));
    }
    ASSERT_TRUE(ended);

    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    EXPECT_EQ(progress.failures, std::vector<std::string>{std::bad_alloc().what()});
    EXPECT_EQ(progress.stoppedReports, 1);
    EXPECT_FALSE(state.Running);
}

struct RangeCase {
    const char* name;
    std::uint16_t start;
    std::uint16_t end;
    std::size_t steps;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

class WorkerRange : public WorkerTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(WorkerRange, TestsEveryPolynomialOnceThenStops)
{
    const RangeCase& c = GetParam();
    ASSERT_TRUE(RunSearch(Parameters({0x00}, c.start, c.end, 0xFFFF, "0000")));

    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    ASSERT_EQ(progress.steps.size(), c.steps);
    ExpectContiguousSteps(c.start);
    EXPECT_EQ(progress.steps.back().polynomial, c.end);
    EXPECT_EQ(progress.stoppedReports, 1);
    EXPECT_EQ(state.CurrentPolynomial, c.end);
}

INSTANTIATE_TEST_SUITE_P(Ranges, WorkerRange,
                         ::testing::Values(RangeCase{"StartEqualsEndIsOneStep", 0x1234, 0x1234, 1},
                                           RangeCase{"ZeroOnly", 0x0000, 0x0000, 1},
                                           RangeCase{"WrapsFromFFFFTo0000", 0xFFFF, 0x0001, 3},
                                           RangeCase{"StartJustAboveEndIsTheWholeRange", 0x0001, 0x0000, 65536}),
                         RowName{});

// A packet far longer than the pieces the registers are computed ahead in, a range that wraps
// and ends inside a run of lanes: every step reports what the one-polynomial register gives.
TEST_F(WorkerTest, LongPacketMatchesWhatTheRegisterGivesOnEveryStep)
{
    std::vector<std::uint8_t> packet(5000);
    std::uint32_t seed = 7;
    for (auto& byte : packet) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(seed >> 16);
    }
    // Wanted: the CRC of the range's 200th polynomial, FF37, and whichever others share it.
    const std::uint16_t start = 0xFE70;
    const std::uint16_t end = 0x0101;
    const std::string wanted = ComputeCrcText(packet, 0xFF37, 0x1D0F);
    ASSERT_TRUE(RunSearch(Parameters(packet, start, end, 0x1D0F, wanted)));

    std::vector<std::string> expected;
    for (std::uint16_t polynomial = start;; ++polynomial) {
        if (ComputeCrcText(packet, polynomial, 0x1D0F) == wanted)
            expected.push_back(MatchLine(wanted, polynomial));
        if (polynomial == end)
            break;
    }
    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    ASSERT_EQ(progress.steps.size(), 0x10000u - start + end + 1);
    ExpectContiguousSteps(start);
    EXPECT_EQ(progress.MatchLines(), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), MatchLine(wanted, 0xFF37)), expected.end());
}

struct WantedCase {
    const char* name;
    std::string wanted;
    std::size_t matches;
};

void PrintTo(const WantedCase& c, std::ostream* out) { *out << c.name; }

class WorkerWanted : public WorkerTest, public ::testing::WithParamInterface<WantedCase> {};

// A001 lies in the range and gives 840A; every other text can never equal a CRC text.
TEST_P(WorkerWanted, MatchesOnlyTheExactText)
{
    ASSERT_TRUE(RunSearch(Parameters(modbusRequest, 0xA000, 0xA0FF, 0xFFFF, GetParam().wanted)));
    EXPECT_EQ(progress.MatchLines().size(), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(WantedTexts, WorkerWanted,
                         ::testing::Values(WantedCase{"Exact", "840A", 1}, WantedCase{"LowerCase", "840a", 0},
                                           WantedCase{"LeadingBlank", " 840A", 0},
                                           WantedCase{"TrailingBlank", "840A ", 0},
                                           WantedCase{"Empty", "", 0}),
                         RowName{});

// Stop as the window does it: an event of its own on the user interface thread, between or
// during hand-overs. The step in progress finishes and is reported, and nothing after it runs.
TEST_F(WorkerTest, StopEndsAfterTheStepInProgress)
{
    std::int32_t countAtStop = 0;
    progress.onCount = [&](std::int32_t count) {
        if (count == 500)
            QMetaObject::invokeMethod(&receiver, [&] {
                countAtStop = progress.steps.back().count;
                state.Running = false;
            }, Qt::QueuedConnection);
    };
    ASSERT_TRUE(RunSearch(Parameters(modbusRequest, 0x1000, 0x0FFF, 0xFFFF, "840A")));

    EXPECT_EQ(progress.errors, std::vector<std::string>{});
    ASSERT_GE(countAtStop, 500);
    ASSERT_LE(progress.steps.size(), static_cast<std::size_t>(countAtStop) + 1);
    ASSERT_GE(progress.steps.size(), static_cast<std::size_t>(countAtStop));
    ExpectContiguousSteps(0x1000);
    EXPECT_EQ(progress.stoppedReports, 1);
    EXPECT_EQ(state.CurrentPolynomial, progress.steps.back().polynomial);
}

TEST_F(WorkerTest, StopDuringAReportEndsWithThatStep)
{
    progress.onCount = [&](std::int32_t count) {
        if (count == 3)
            state.Running = false;
    };
    ASSERT_TRUE(RunSearch(Parameters({0x00}, 0xFFFE, 0x1000, 0xFFFF, "0000")));

    ASSERT_EQ(progress.steps.size(), 3u);
    ExpectContiguousSteps(0xFFFE);
    EXPECT_EQ(progress.stoppedReports, 1);
}

// The window closes in the middle of a search: it closes the channel while the worker is
// working or waiting in a hand-over, then is destroyed. The worker must end by itself, and
// nothing may reach the progress or the destroyed receiver afterwards.
TEST_F(WorkerTest, ClosedChannelReleasesTheWorkerAndReportsNothingMore)
{
    auto* window = new QObject;
    RecordingProgress windowProgress;
    auto windowChannel = ProgressChannel::Create(*window, windowProgress);
    std::size_t stepsAtClose = 0;
    windowProgress.onCount = [&](std::int32_t count) {
        if (count == 100) {
            // Queued behind the steps being carried out, as a click on the close box would be.
            QMetaObject::invokeMethod(window, [&] {
                stepsAtClose = windowProgress.steps.size();
                windowChannel->Close();
                delete window;
            }, Qt::QueuedConnection);
        }
    };

    state.Running = true;
    auto* worker = new FCRC(Parameters({0x00}, 0x0000, 0xFFFF, 0xFFFF, "0000"), state, windowChannel);
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, [&] { loop.exit(1); });
    ASSERT_TRUE(worker->Launch());
    ASSERT_EQ(loop.exec(), 0) << "the worker did not end after the channel closed";

    EXPECT_EQ(windowProgress.errors, std::vector<std::string>{});
    EXPECT_GE(stepsAtClose, 100u);
    EXPECT_EQ(windowProgress.steps.size(), stepsAtClose);
    EXPECT_EQ(windowProgress.stoppedReports, 0);
    // Stop was never pressed: the worker ended because nobody watches any more.
    EXPECT_TRUE(state.Running);
}

TEST_F(WorkerTest, HandOverOnAClosedChannelReturnsAtOnce)
{
    channel->Close();
    EXPECT_FALSE(channel->HandOver(StepReport{0x1234, std::nullopt, 1}));
    EXPECT_FALSE(channel->HandOverStopped());
    EXPECT_TRUE(progress.steps.empty());
}

}  // namespace
