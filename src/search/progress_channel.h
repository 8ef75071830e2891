// The synchronous hand-over of a search's steps from its worker thread to the thread that shows
// them.
#pragma once

#include <QObject>
#include <QPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// What the window shows of a search. Every call runs on the thread that owns the
// ProgressChannel's receiver (the user interface thread), one step's calls per hand-over.
class SearchProgress {
public:
    virtual ~SearchProgress() = default;
    virtual void ShowPolynomial(std::uint16_t polynomial) = 0;
    virtual void AddMatchLine(const std::string& line) = 0;
    virtual void ShowCount(std::int32_t count) = 0;
    virtual void ShowStopped() = 0;
};

// The reports of one step, in the order they are carried out.
struct StepReport {
    std::uint16_t Polynomial = 0;
    std::optional<std::string> MatchLine;  // only when the step matched
    std::int32_t Count = 0;                // steps made so far in this search, 1 for the first
};

// The hand-over between one search's worker and one SearchProgress. The worker hands a step over
// and waits until the receiver's thread has carried it out; one hand-over is outstanding at a time.
// The receiver side can Close() the channel at any moment, a worker waiting in a hand-over
// included: a waiting worker is released at once, and no report reaches the SearchProgress after
// Close() has returned. That is what lets the window close in the middle of a search without a
// deadlock or a report to a dead widget.
//
// The reports wait in the channel and are published by an atomic ticket, so a hand-over between
// two busy threads costs about what two threads handing a word to each other through one atomic
// cost. Once woken, the receiver carries out step after step as they come, without going back
// through its event loop, and returns to it after a few milliseconds at most or as soon as the
// worker falls behind; only then does a step need a wake-up (an event posted to the receiver's
// thread, outside the lock the receiver takes). A worker whose step has not been carried out within
// a few tens of microseconds sleeps on a condition variable. Nothing here needs a file descriptor,
// so neither a search's start nor the window's close can fail for want of one.
//
// Create() and Close() run on the receiver's thread, and Close() must come before `receiver` or
// `progress` is destroyed. The worker holds the channel by shared_ptr, so it outlives whichever
// side lets go last.
class ProgressChannel {
public:
    static std::shared_ptr<ProgressChannel> Create(QObject& receiver, SearchProgress& progress);
    ~ProgressChannel();
    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    // Worker side. Post() hands the reports over (a step's Count is 1 or more) and returns at once
    // with a ticket, or 0 when the channel is closed; a Post() before the previous hand-over has been carried out first waits
    // for it. Wait() returns true once the reports of `ticket` have been carried out, false when
    // the channel was closed first (they may then not have run). While the receiver is busy, Wait()
    // calls `work` again and again for as long as it returns true (it did something), so that a
    // worker can compute ahead between hand-overs; each call should take about a microsecond.
    std::uint64_t Post(StepReport step);
    std::uint64_t PostStopped();
    bool Wait(std::uint64_t ticket, const std::function<bool()>& work = {});
    bool HandOver(StepReport step);  // Post, then Wait
    bool HandOverStopped();

    // Receiver side.
    void Close();

private:
    explicit ProgressChannel(SearchProgress& progress);
    std::uint64_t PostReports(std::optional<StepReport> step);
    void CarryOut();
    bool CarryOutOne();
    bool Finished(std::uint64_t ticket) const;
    void WakeReceiver();

    SearchProgress* progress_;
    // Lives on the receiver's thread, a child of the receiver; carries out what a wake-up finds.
    QPointer<QObject> waker_;
    std::mutex wakeMutex_;                   // between a wake-up posted and Close()
    std::atomic<bool> wakePending_{false};  // posted and not yet taken: no second one is needed
    bool carryingOut_ = false;              // receiver's thread only

    // Written by the worker: the posted reports and their ticket, in one cache line, so that a
    // hand-over moves two lines between the threads, this and finished_'s. The reports belong to
    // the worker until posted_ reaches their ticket, then to the receiver until finished_ does.
    alignas(64) StepReport slot_;  // a Count of 0: ShowStopped rather than a step
    std::atomic<std::uint64_t> posted_{0};
    // Written by the receiver.
    alignas(64) std::atomic<std::uint64_t> finished_{0};
    std::atomic<bool> receiverActive_{false};  // carrying out steps: a post needs no wake-up
    // Rarely written.
    alignas(64) std::atomic<bool> closed_{false};
    std::atomic<bool> workerSleeping_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Lowers the calling thread one step below normal priority, where search workers run.
void LowerCurrentThreadPriority();
