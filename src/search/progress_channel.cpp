#include "progress_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>

#include <chrono>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// 3 ms: how long the receiver carries out steps in one go at most, so that input, painting and
// Stop never wait longer, a fifth of a frame at 60 Hz (bench/window_bench).
constexpr std::chrono::milliseconds receiverSlice{3};
// 8: a step takes a microsecond or so when they come fast, so the clock is read every 8 steps
// rather than at each (bench/window_bench).
constexpr unsigned stepsPerClockRead = 8;

const auto wakeUpEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Receives a channel's wake-ups on the receiver's thread. It holds the channel weakly: the
// channel may be gone by the time a wake-up arrives.
class Waker : public QObject {
public:
    Waker(QObject& receiver, std::function<void()> carryOut) : QObject(&receiver), carryOut_(std::move(carryOut)) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != wakeUpEvent)
            return QObject::event(event);
        carryOut_();
        return true;
    }

private:
    const std::function<void()> carryOut_;
};

}  // namespace

std::shared_ptr<ProgressChannel> ProgressChannel::Create(QObject& receiver, SearchProgress& progress)
{
    std::shared_ptr<ProgressChannel> channel(new ProgressChannel(progress));
    channel->receiverSlice_.emplace();
    channel->waker_ = new Waker(receiver, [weak = std::weak_ptr<ProgressChannel>(channel)] {
        if (const std::shared_ptr<ProgressChannel> alive = weak.lock())
            alive->CarryOut();
    });
    return channel;
}

ProgressChannel::ProgressChannel(SearchProgress& progress) : progress_(&progress) {}

ProgressChannel::~ProgressChannel() = default;

void ProgressChannel::WakeReceiver()
{
    if (wakePending_.exchange(true))
        return;
    // Under the lock that Close() takes before the waker goes, and no other.
    const std::lock_guard lock(wakeMutex_);
    if (!closed_.load(std::memory_order_relaxed))
        QCoreApplication::postEvent(waker_.data(), new QEvent(wakeUpEvent));
}

bool ProgressChannel::Finished(std::uint64_t ticket) const
{
    return finished_.load() >= ticket || closed_.load();
}

std::uint64_t ProgressChannel::PostReports(std::optional<StepReport> step, std::exception_ptr failure)
{
    const std::uint64_t previous = posted_.Ticket.load(std::memory_order_relaxed);
    if (!Wait(previous) && previous != 0)
        return 0;
    if (closed_.load())
        return 0;
    const std::uint64_t ticket = previous + 1;
    posted_.Slot = step ? std::move(*step) : StepReport{};
    if (!step)
        failure_ = std::move(failure);
    // Sequentially consistent with the receiver's going idle in CarryOut(): either it still sees
    // this ticket, or this thread sees it idle and wakes it.
    posted_.Ticket.store(ticket);
    if (!receiverActive_.load())
        WakeReceiver();
    return ticket;
}

std::uint64_t ProgressChannel::Post(StepReport step)
{
    return PostReports(std::move(step));
}

std::uint64_t ProgressChannel::PostStopped(std::exception_ptr failure)
{
    return PostReports(std::nullopt, std::move(failure));
}

bool ProgressChannel::Wait(std::uint64_t ticket, const std::function<bool()>& work)
{
    if (ticket == 0)
        return false;
    const auto finished = [&] { return Finished(ticket); };
    const auto receiverActive = [this] { return receiverActive_.load(std::memory_order_relaxed); };
    if (finished())
        return finished_.load(std::memory_order_acquire) >= ticket;
    bool sleptApart = false;
    while (!finished()) {
        if (work && work())
            continue;
        // A receiver back in its event loop answers no sooner than its wake-up, and one on this CPU
        // not before this thread stops: no spin for either.
        const bool together = SharesCpu(workerCpu_, receiverCpu_);
        if (receiverActive() && !together && workerGauge_.Spin(finished, receiverActive))
            break;
        sleptApart = sleptApart || !together;
        Sleep(ticket);
    }
    PlaceWorker(placement_.Waited(sleptApart));
    return finished_.load(std::memory_order_acquire) >= ticket;
}

void ProgressChannel::PlaceWorker(WorkerPlacement::Move move)
{
    switch (move) {
    case WorkerPlacement::Move::Stay:
        return;
    case WorkerPlacement::Move::Join:
        workerCpus_.HoldTo(receiverCpu_.load(std::memory_order_relaxed));
        return;
    case WorkerPlacement::Move::Leave:
        workerCpus_.Release();
        return;
    }
}

void ProgressChannel::Sleep(std::uint64_t ticket)
{
    const std::uint32_t word = wakeWord_.Load();
    // Sequentially consistent with the receiver's store of finished_ and its look at this flag:
    // either it sees the worker asleep and changes the word, or this thread sees the ticket.
    workerSleeping_.store(true);
    if (!Finished(ticket))
        wakeWord_.Sleep(word);
    workerSleeping_.store(false, std::memory_order_relaxed);
}

void ProgressChannel::WakeWorker()
{
    wakeWord_.WakeAll();
}

bool ProgressChannel::HandOver(StepReport step)
{
    return Wait(Post(std::move(step)));
}

bool ProgressChannel::HandOverStopped(std::exception_ptr failure)
{
    const bool carriedOut = Wait(PostStopped(std::move(failure)));
    // The worker's thread may have more to do than this search.
    PlaceWorker(WorkerPlacement::Move::Leave);
    return carriedOut;
}

ProgressChannel::Carried ProgressChannel::CarryOutOne()
{
    const std::uint64_t ticket = posted_.Ticket.load(std::memory_order_acquire);
    if (closed_.load(std::memory_order_relaxed) || ticket <= finished_.load(std::memory_order_relaxed))
        return Carried::Nothing;
    if (posted_.Slot.Count == 0) {
        progress_->ShowStopped();
        receiverSlice_.reset();
        if (failure_)
            progress_->ShowFailure(failure_);
    } else {
        progress_->ShowPolynomial(posted_.Slot.Polynomial);
        if (posted_.Slot.MatchLine)
            progress_->AddMatchLine(*posted_.Slot.MatchLine);
        progress_->ShowCount(posted_.Slot.Count);
    }
    finished_.store(ticket);
    if (!workerSleeping_.load())
        return Carried::WorkerAwake;
    WakeWorker();
    return Carried::WorkerAsleep;
}

void ProgressChannel::CarryOut()
{
    // A report that ran an event loop of its own would otherwise carry out its own step again.
    if (carryingOut_)
        return;
    const QScopedValueRollback carrying(carryingOut_, true);
    wakePending_.store(false);
    receiverActive_.store(true);
    const auto sliceEnd = Clock::now() + receiverSlice;
    const auto stepWaiting = [this] {
        return posted_.Ticket.load(std::memory_order_relaxed) > finished_.load(std::memory_order_relaxed) ||
               closed_.load(std::memory_order_relaxed);
    };
    const auto always = [] { return true; };
    // A wake-up with nothing waiting (the worker saw this thread still active) ends at once.
    for (unsigned carried = 0;; ++carried) {
        const Carried one = CarryOutOne();
        if (one == Carried::Nothing ||
            (carried % stepsPerClockRead == stepsPerClockRead - 1 && Clock::now() >= sliceEnd))
            break;
        if (stepWaiting())
            continue;
        // A worker on this CPU cannot post while this thread spins.
        if (SharesCpu(receiverCpu_, workerCpu_))
            break;
        // A worker just woken posts its next step only after its wake-up: a gauge of its own.
        SpinGauge& gauge = one == Carried::WorkerAsleep ? wakingGauge_ : runningGauge_;
        if (!gauge.Spin(stepWaiting, always))
            break;
    }
    receiverActive_.store(false);
    // A step posted while this thread was still active had no wake-up of its own.
    if (!closed_.load() && posted_.Ticket.load() > finished_.load(std::memory_order_relaxed))
        WakeReceiver();
}

void ProgressChannel::Close()
{
    {
        const std::lock_guard lock(wakeMutex_);
        closed_.store(true);
    }
    // After closed_: a worker that did not see it has its word changed and is woken.
    WakeWorker();
    receiverSlice_.reset();
    // Close() may come from a report, inside the waker's own event.
    if (waker_)
        waker_->deleteLater();
}
