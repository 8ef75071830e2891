// The hand-over on its own, when spins cannot succeed: with a receiver slower than any spin, a
// worker that stalls between steps, both sides on one CPU, or the two apart, where the worker is
// held to the receiver's CPU; and the receiver's short slice. Every step must still arrive, once
// and in order.
#include "progress_channel.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Records the reports in order and, through `pause`, makes some of them slow.
class PacedProgress : public SearchProgress {
public:
    std::vector<std::int32_t> counts;
    std::vector<std::uint16_t> polynomials;
    int stopped = 0;
    std::function<void(std::int32_t)> pause;

    void ShowPolynomial(std::uint16_t polynomial) override { polynomials.push_back(polynomial); }
    void AddMatchLine(const std::string&) override {}
    void ShowCount(std::int32_t count) override
    {
        counts.push_back(count);
        if (pause)
            pause(count);
    }
    void ShowStopped() override { ++stopped; }
    void ShowFailure(const std::exception_ptr&) override {}
};

cpu_set_t OnlyCpu(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return set;
}

class ChannelTest : public ::testing::Test {
protected:
    const std::uint64_t sliceBefore = CurrentThreadSlice();
    QObject receiver;
    PacedProgress progress;
    std::shared_ptr<ProgressChannel> channel = ProgressChannel::Create(receiver, progress);

    ~ChannelTest() override { channel->Close(); }

    // Hands `steps` steps over from a thread of its own, calling `atStart` on it first and
    // `beforeStep` before each step, then the stop and `atEnd`; runs the event loop until that
    // thread has finished. False after a minute.
    bool HandOverFromAThread(int steps, const std::function<void(int)>& beforeStep = {},
                             const std::function<void()>& atStart = {}, const std::function<void()>& atEnd = {})
    {
        bool allCarriedOut = true;
        QThread* thread = QThread::create([&] {
            if (atStart)
                atStart();
            for (int count = 1; count <= steps; ++count) {
                if (beforeStep)
                    beforeStep(count);
                allCarriedOut = channel->HandOver(StepReport{static_cast<std::uint16_t>(count), std::nullopt, count}) &&
                                allCarriedOut;
            }
            allCarriedOut = channel->HandOverStopped() && allCarriedOut;
            if (atEnd)
                atEnd();
        });
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60'000, &loop, [&] { loop.exit(1); });
        thread->start();
        const bool finished = loop.exec() == 0;
        thread->wait();
        delete thread;
        return finished && allCarriedOut;
    }

    void ExpectEveryStepOnceInOrder(int steps)
    {
        ASSERT_EQ(progress.counts.size(), static_cast<std::size_t>(steps));
        for (int i = 0; i < steps; ++i) {
            ASSERT_EQ(progress.counts[static_cast<std::size_t>(i)], i + 1);
            ASSERT_EQ(progress.polynomials[static_cast<std::size_t>(i)], static_cast<std::uint16_t>(i + 1));
        }
        EXPECT_EQ(progress.stopped, 1);
    }
};

// Steps that take the receiver far longer than any spin, among quick ones: the worker's spins fail,
// it sleeps and is woken, and spins again once the steps are quick.
TEST_F(ChannelTest, EveryStepArrivesInOrderWhenTheReceiverIsSlowerThanAnySpin)
{
    progress.pause = [](std::int32_t count) {
        if (count % 200 < 20)
            std::this_thread::sleep_for(200us);
    };
    ASSERT_TRUE(HandOverFromAThread(2000));
    ExpectEveryStepOnceInOrder(2000);
}

// A worker that stalls between steps, as one taken off its CPU does: the receiver's spins fail, it
// goes back to its event loop, and the next step comes with a wake-up.
TEST_F(ChannelTest, EveryStepArrivesInOrderWhenTheWorkerStallsBetweenSteps)
{
    ASSERT_TRUE(HandOverFromAThread(2000, [](int count) {
        if (count % 200 < 20)
            std::this_thread::sleep_for(200us);
    }));
    ExpectEveryStepOnceInOrder(2000);
}

// Both at once, in an irregular pattern.
TEST_F(ChannelTest, EveryStepArrivesInOrderWhenBothSidesStall)
{
    progress.pause = [](std::int32_t count) {
        if (count % 7 == 0 || count % 101 < 10)
            std::this_thread::sleep_for(100us);
    };
    ASSERT_TRUE(HandOverFromAThread(3000, [](int count) {
        if (count % 13 == 0 || count % 97 < 10)
            std::this_thread::sleep_for(100us);
    }));
    ExpectEveryStepOnceInOrder(3000);
}

// Neither side spins while the other is on its CPU: with both held to one CPU, each side must
// give the CPU up for every step to arrive.
TEST_F(ChannelTest, EveryStepArrivesInOrderWithBothSidesOnOneCpu)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const cpu_set_t one = OnlyCpu(sched_getcpu());
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const bool handedOver = HandOverFromAThread(3000, {}, [&] { sched_setaffinity(0, sizeof one, &one); });
    sched_setaffinity(0, sizeof allowed, &allowed);
    ASSERT_TRUE(handedOver);
    ExpectEveryStepOnceInOrder(3000);
}

// A worker that sleeps on another CPU than the receiver's step after step is held to the
// receiver's CPU, and has its own CPUs back once the stop is carried out. The receiver is held to
// one CPU, shares it with a thread that computes without pause, and is slower than any spin; the
// worker starts on another CPU, where the kernel usually goes on waking it. On a busy machine the
// kernel may bring the worker over itself first, and then the search is tried again.
TEST_F(ChannelTest, AWorkerSleepingApartIsHeldToTheReceiversCpuUntilTheStop)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            cpus.push_back(cpu);
    if (cpus.size() < 2)
        GTEST_SKIP() << "this process may run on one CPU only";
    const cpu_set_t receivers = OnlyCpu(cpus[0]);
    const cpu_set_t workerStart = OnlyCpu(cpus[1]);
    const auto heldTo = [&]() {
        cpu_set_t now;
        sched_getaffinity(0, sizeof now, &now);
        return CPU_EQUAL(&now, &allowed) ? 0 : CPU_EQUAL(&now, &receivers) ? 1 : -1;
    };
    progress.pause = [](std::int32_t) { std::this_thread::sleep_for(200us); };
    ASSERT_EQ(sched_setaffinity(0, sizeof receivers, &receivers), 0);
    std::atomic<bool> computing{true};
    std::thread busy([&] {
        sched_setaffinity(0, sizeof receivers, &receivers);
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        while (computing.load(std::memory_order_relaxed))
            ;
    });
    constexpr std::size_t judged = WorkerPlacement::judgedWaits;
    const int steps = 4 * static_cast<int>(judged);
    bool judgedApart = false;
    for (int attempt = 0; attempt < 5 && !judgedApart && !HasFailure(); ++attempt) {
        if (attempt > 0) {
            channel->Close();
            progress.counts.clear();
            progress.polynomials.clear();
            progress.stopped = 0;
            channel = ProgressChannel::Create(receiver, progress);
        }
        // Per step, before it: 0 with the worker on all of its CPUs, 1 held to the receiver's, -1
        // anything else; and whether it ran on another CPU than the receiver's.
        std::vector<int> placements;
        std::vector<bool> apart;
        bool ownCpusAtEnd = false;
        const bool handedOver = HandOverFromAThread(
            steps,
            [&](int) {
                placements.push_back(heldTo());
                apart.push_back(sched_getcpu() != cpus[0]);
            },
            [&] {
                sched_setaffinity(0, sizeof workerStart, &workerStart);
                sched_setaffinity(0, sizeof allowed, &allowed);
            },
            [&] { ownCpusAtEnd = heldTo() == 0; });
        EXPECT_TRUE(handedOver);
        ExpectEveryStepOnceInOrder(steps);
        EXPECT_EQ(std::count(placements.begin(), placements.end(), -1), 0);
        EXPECT_TRUE(ownCpusAtEnd);
        // A judgement's steps all apart make the worker held within the next judgement's steps, and
        // the receiver never moves: it stays held to the end. Within, not at once: the worker
        // counts its waits, and a step carried out before its worker came to wait for it (the
        // worker preempted between its post and its wait, on a busy machine) is no wait.
        for (std::size_t first = 0; first + 2 * judged <= placements.size() && !judgedApart; first += judged) {
            judgedApart = std::all_of(apart.begin() + first, apart.begin() + first + judged, [](bool a) { return a; });
            if (judgedApart) {
                const auto held = std::find(placements.begin() + first + judged, placements.end(), 1);
                EXPECT_LT(held - placements.begin(), static_cast<std::ptrdiff_t>(first + 2 * judged))
                    << "apart from step " << first + 1;
                EXPECT_EQ(std::count(held, placements.end(), 0), 0) << "apart from step " << first + 1;
            }
        }
    }
    computing.store(false);
    busy.join();
    sched_setaffinity(0, sizeof allowed, &allowed);
    if (!judgedApart && !HasFailure())
        GTEST_SKIP() << "the kernel brought the worker to the receiver's CPU itself, five times";
}

// The receiver's thread runs with a short slice from the channel's creation until the stop has
// been carried out, or until the channel is closed without one.
TEST_F(ChannelTest, TheReceiversThreadHasItsSliceBackOnceTheStopIsCarriedOut)
{
    if (sliceBefore == 0)
        GTEST_SKIP() << "this kernel gives threads no slice of their own";
    EXPECT_EQ(CurrentThreadSlice(), ShortSlice::nanoseconds);
    ASSERT_TRUE(HandOverFromAThread(100));
    EXPECT_EQ(CurrentThreadSlice(), sliceBefore);
}

TEST_F(ChannelTest, TheReceiversThreadHasItsSliceBackOnceTheChannelIsClosed)
{
    if (sliceBefore == 0)
        GTEST_SKIP() << "this kernel gives threads no slice of their own";
    EXPECT_EQ(CurrentThreadSlice(), ShortSlice::nanoseconds);
    channel->Close();
    EXPECT_EQ(CurrentThreadSlice(), sliceBefore);
}

// A worker asleep in a hand-over that the receiver never carries out (its thread does not return
// to its event loop) is released by Close(), and the step is never reported.
TEST_F(ChannelTest, CloseReleasesAWorkerAsleepInAHandOver)
{
    bool carriedOut = true;
    std::thread worker([&] { carriedOut = channel->HandOver(StepReport{0x1234, std::nullopt, 1}); });
    // Long past any spin: the worker is asleep by now (the test holds either way).
    std::this_thread::sleep_for(20ms);
    channel->Close();
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(carriedOut);
    EXPECT_TRUE(progress.counts.empty());
    EXPECT_EQ(progress.stopped, 0);
}

}  // namespace