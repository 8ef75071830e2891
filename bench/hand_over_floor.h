// What the search benchmarks measure against: the bare hand-over of 65536 steps between a thread
// and the event loop, with no CRC work and a progress that does nothing, through the program's
// channel and through Qt's plain blocking queued call, and the floor of any hand-over at all: two
// threads passing a word to each other through one atomic.
#pragma once

#include "bench_support.h"
#include "search_worker.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

inline void CpuPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

constexpr int steps = 65536;

class NullProgress : public SearchProgress {
public:
    void ShowPolynomial(std::uint16_t) override {}
    void AddMatchLine(const std::string&) override { ++matches; }
    void ShowCount(std::int32_t count) override { lastCount = count; }
    void ShowStopped() override { stopped = true; }
    void ShowFailure(const std::exception_ptr&) override {}
    int matches = 0;
    std::int32_t lastCount = 0;
    bool stopped = false;
};

// Starts `thread` and runs the event loop until it has finished; the seconds that took. Deletes it.
inline double SecondsOfThread(QThread* thread)
{
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    thread->start();
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    thread->wait();
    delete thread;
    return seconds;
}

// Seconds for the floor loop, run on a thread below normal priority as a search worker is.
inline double HandOverFloor()
{
    QObject receiver;
    NullProgress progress;
    auto channel = ProgressChannel::Create(receiver, progress);
    QThread* thread = QThread::create([&] {
        LowerCurrentThreadPriority();
        for (int count = 1; count <= steps; ++count)
            channel->HandOver(StepReport{static_cast<std::uint16_t>(count - 1), std::nullopt, count});
        channel->HandOverStopped();
    });
    const double seconds = SecondsOfThread(thread);
    channel->Close();
    if (progress.lastCount != steps || !progress.stopped) {
        std::fprintf(stderr, "the floor loop did not hand over every step\n");
        std::exit(1);
    }
    return seconds;
}

// Seconds for the same loop through Qt's plain blocking hand-over (a BlockingQueuedConnection call
// per step, the worker asleep until the event loop has run it): what the program's hand-over must
// never do worse than.
inline double BlockingHandOverLoop()
{
    QObject receiver;
    NullProgress progress;
    QThread* thread = QThread::create([&] {
        LowerCurrentThreadPriority();
        for (int count = 1; count <= steps; ++count)
            QMetaObject::invokeMethod(&receiver, [&progress, count] {
                progress.ShowPolynomial(static_cast<std::uint16_t>(count - 1));
                progress.ShowCount(count);
            }, Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(&receiver, [&progress] { progress.ShowStopped(); }, Qt::BlockingQueuedConnection);
    });
    const double seconds = SecondsOfThread(thread);
    if (progress.lastCount != steps || !progress.stopped) {
        std::fprintf(stderr, "the blocking loop did not hand over every step\n");
        std::exit(1);
    }
    return seconds;
}

// Seconds for 65536 round trips of two spinning threads through one atomic word: each waits for
// the other's number, then answers with the next.
inline double SpinFloor()
{
    alignas(64) std::atomic<int> word{0};
    std::thread answerer([&] {
        for (int count = 1; count < 2 * steps; count += 2) {
            while (word.load(std::memory_order_acquire) != count)
                CpuPause();
            word.store(count + 1, std::memory_order_release);
        }
    });
    QElapsedTimer timer;
    timer.start();
    for (int count = 0; count < 2 * steps; count += 2) {
        word.store(count + 1, std::memory_order_release);
        while (word.load(std::memory_order_acquire) != count + 2)
            CpuPause();
    }
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    answerer.join();
    return seconds;
}

}  // namespace bench
