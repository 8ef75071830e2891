// The synchronous hand-over of a search's steps from its worker thread to the thread that shows
// them.
#pragma once

#include "spin_wait.h"
#include "thread_scheduling.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <exception>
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
    // Right after ShowStopped, when the search ended because its thread failed (out of memory).
    virtual void ShowFailure(const std::exception_ptr& failure) = 0;
};

// The reports of one step, in the order they are carried out.
struct StepReport {
    std::uint16_t Polynomial = 0;
    std::optional<std::string> MatchLine;  // only when the step matched
    std::int32_t Count = 0;                // steps made so far in this search, 1 for the first
};

// The hand-over between one search's worker and one SearchProgress. The worker hands a step over
// and waits until the receiver's thread has carried it out; one hand-over is outstanding at a
// time, so the display never lags the worker by more than one step. The receiver side can Close()
// the channel at any moment, releasing a waiting worker at once; no report reaches the
// SearchProgress after Close() has returned, so the window can close in the middle of a search.
//
// Each side spins while its SpinGauge says a spin can succeed and sleeps otherwise: the worker on
// a futex, the receiver in its event loop (a step then posts it an event). Neither spins while the
// other was last seen on the same CPU, where the other cannot run until the spinner stops. A
// worker that keeps sleeping on another CPU than the receiver's is held to the receiver's for a
// while (WorkerPlacement), and is given back its own CPUs when it hands the stop over. Once woken,
// the receiver carries out steps as they come for a few milliseconds at most before it returns to
// its event loop. The receiver's thread holds a ShortSlice from Create() until the stop is carried
// out or the channel is closed; the worker's thread should hold one of its own. Nothing here needs
// a file descriptor, so neither a search's start nor the window's close can fail for want of one.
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

    // Worker side. Post() hands a step's reports over (its Count is 1 or more) and returns a
    // ticket, or 0 when the channel is closed; it first waits for the previous hand-over. Wait()
    // returns true once the reports of `ticket` have been carried out, false when the channel was
    // closed first (they may then not have run). While it waits it calls `work` for as long as that
    // returns true, so that the worker can compute ahead; each call should take about a microsecond.
    std::uint64_t Post(StepReport step);
    // `failure`: why the search ended early, if it failed; carried out as ShowFailure.
    std::uint64_t PostStopped(std::exception_ptr failure = nullptr);
    bool Wait(std::uint64_t ticket, const std::function<bool()>& work = {});
    bool HandOver(StepReport step);  // Post, then Wait
    bool HandOverStopped(std::exception_ptr failure = nullptr);

    // Receiver side.
    void Close();

private:
    explicit ProgressChannel(SearchProgress& progress);
    std::uint64_t PostReports(std::optional<StepReport> step, std::exception_ptr failure = nullptr);
    void CarryOut();
    enum class Carried { Nothing, WorkerAwake, WorkerAsleep };
    Carried CarryOutOne();
    bool Finished(std::uint64_t ticket) const;
    void Sleep(std::uint64_t ticket);
    void WakeWorker();
    void WakeReceiver();
    void PlaceWorker(WorkerPlacement::Move move);

    SearchProgress* progress_;
    std::optional<ShortSlice> receiverSlice_;  // the receiver's thread only
    // Lives on the receiver's thread, a child of the receiver; carries out what a wake-up finds.
    QPointer<QObject> waker_;
    std::mutex wakeMutex_;                   // between a wake-up posted and Close()
    std::atomic<bool> wakePending_{false};  // posted and not yet taken: no second one is needed
    // The receiver's thread only.
    bool carryingOut_ = false;
    SpinGauge runningGauge_ = SpinGauge::ForRunningWorker();
    SpinGauge wakingGauge_ = SpinGauge::ForWokenWorker();
    // The worker's thread only: the receiver carrying out its step, and where the worker runs.
    alignas(64) SpinGauge workerGauge_ = SpinGauge::ForWorker();
    WorkerPlacement placement_;
    CpuHold workerCpus_;

    // Written by the worker: the posted reports and their ticket, in one cache line, so that a
    // hand-over moves two lines between the threads, this and finished_'s. The reports belong to
    // the worker until Ticket reaches theirs, then to the receiver until finished_ does.
    struct alignas(64) Posted {
        StepReport Slot;  // a Count of 0: ShowStopped rather than a step
        std::atomic<std::uint64_t> Ticket{0};
    };
    static_assert(sizeof(Posted) == 64, "a hand-over's reports and ticket share a cache line");
    Posted posted_;
    // Written with the stop alone, and so kept out of the line above: a step never touches it.
    std::exception_ptr failure_;
    // Written by the receiver.
    alignas(64) std::atomic<std::uint64_t> finished_{0};
    std::atomic<bool> receiverActive_{false};  // carrying out steps: a post needs no wake-up
    // Rarely written. The CPUs each side last ran a hand-over on, written when they change.
    alignas(64) std::atomic<bool> closed_{false};
    std::atomic<int> workerCpu_{-1};
    std::atomic<int> receiverCpu_{-1};
    std::atomic<bool> workerSleeping_{false};
    FutexWord wakeWord_;  // what a sleeping worker waits on
};
