#include "progress_channel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScopedValueRollback>
#include <QThread>

#include <chrono>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// On a single CPU spinning would only take time from the thread it waits for.
// QThread::idealThreadCount() counts the CPUs this process may run on, not those of the machine.
const bool spinningHelps = QThread::idealThreadCount() > 1;

// How long a worker watches for its hand-over to be carried out before it goes to sleep. The
// receiver takes a microsecond or two for a step's reports, while waking a sleeping thread costs
// this machine's scheduler 10 to 20 µs. Beyond the budget (a frame being painted, a modal box, a
// window being dragged) the worker sleeps.
const std::chrono::microseconds workerSpin{spinningHelps ? 50 : 0};

// How long the receiver, having carried out a step, watches for the next one before it goes back
// to its event loop, and how long it carries out steps in one go at most: input, painting and
// Stop never wait longer than that.
const std::chrono::microseconds receiverSpin{spinningHelps ? 20 : 0};
constexpr std::chrono::milliseconds receiverSlice{3};

// Watches `done` for up to `budget`; true once it holds. The clock (27 ns a read here, a pause 19)
// is read every few looks, so that the other thread's store is seen within a pause or two.
template <typename Done>
bool SpinUntil(const Done& done, std::chrono::microseconds budget)
{
    if (budget.count() == 0)
        return done();
    const auto end = Clock::now() + budget;
    for (;;) {
        for (int look = 0; look < 16; ++look) {
            if (done())
                return true;
            CpuRelax();
        }
        if (Clock::now() >= end)
            return done();
    }
}

static_assert(sizeof(StepReport) + sizeof(std::uint64_t) <= 64, "a hand-over's reports and ticket share a cache line");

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

std::uint64_t ProgressChannel::PostReports(std::optional<StepReport> step)
{
    const std::uint64_t previous = posted_.load(std::memory_order_relaxed);
    if (!Wait(previous) && previous != 0)
        return 0;
    if (closed_.load())
        return 0;
    const std::uint64_t ticket = previous + 1;
    slot_ = step ? std::move(*step) : StepReport{};
    // Sequentially consistent with the receiver's going idle in CarryOut(): either it still sees
    // this ticket, or this thread sees it idle and wakes it.
    posted_.store(ticket);
    if (!receiverActive_.load())
        WakeReceiver();
    return ticket;
}

std::uint64_t ProgressChannel::Post(StepReport step)
{
    return PostReports(std::move(step));
}

std::uint64_t ProgressChannel::PostStopped()
{
    return PostReports(std::nullopt);
}

bool ProgressChannel::Wait(std::uint64_t ticket, const std::function<bool()>& work)
{
    if (ticket == 0)
        return false;
    while (!Finished(ticket)) {
        if (work && work())
            continue;
        if (SpinUntil([&] { return Finished(ticket); }, workerSpin))
            break;
        std::unique_lock lock(mutex_);
        // Sequentially consistent with the receiver's store of finished_ and its look at this
        // flag: either it sees the worker asleep and notifies, or the predicate sees the ticket.
        workerSleeping_.store(true);
        changed_.wait(lock, [&] { return Finished(ticket); });
        workerSleeping_.store(false, std::memory_order_relaxed);
    }
    return finished_.load(std::memory_order_acquire) >= ticket;
}

bool ProgressChannel::HandOver(StepReport step)
{
    return Wait(Post(std::move(step)));
}

bool ProgressChannel::HandOverStopped()
{
    return Wait(PostStopped());
}

bool ProgressChannel::CarryOutOne()
{
    const std::uint64_t ticket = posted_.load(std::memory_order_acquire);
    if (closed_.load(std::memory_order_relaxed) || ticket <= finished_.load(std::memory_order_relaxed))
        return false;
    if (slot_.Count == 0) {
        progress_->ShowStopped();
    } else {
        progress_->ShowPolynomial(slot_.Polynomial);
        if (slot_.MatchLine)
            progress_->AddMatchLine(*slot_.MatchLine);
        progress_->ShowCount(slot_.Count);
    }
    finished_.store(ticket);
    if (workerSleeping_.load()) {
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    return true;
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
        return posted_.load(std::memory_order_relaxed) > finished_.load(std::memory_order_relaxed) ||
               closed_.load(std::memory_order_relaxed);
    };
    // A wake-up with nothing waiting (the worker saw this thread still active) ends at once.
    // The clock is read every few steps: a step takes a microsecond or so when they come fast.
    for (unsigned carried = 0; CarryOutOne(); ++carried) {
        if (carried % 8 == 7 && Clock::now() >= sliceEnd)
            break;
        if (!stepWaiting() && !SpinUntil(stepWaiting, receiverSpin))
            break;
    }
    receiverActive_.store(false);
    // A step posted while this thread was still active had no wake-up of its own.
    if (!closed_.load() && posted_.load() > finished_.load(std::memory_order_relaxed))
        WakeReceiver();
}

void ProgressChannel::Close()
{
    {
        const std::lock_guard lock(wakeMutex_);
        closed_.store(true);
    }
    {
        // Under the mutex, so that a worker between its look at the predicate and its sleep
        // cannot miss the notification.
        const std::lock_guard lock(mutex_);
        changed_.notify_all();
    }
    // Close() may come from a report, inside the waker's own event.
    if (waker_)
        waker_->deleteLater();
}

void LowerCurrentThreadPriority()
{
    QThread::currentThread()->setPriority(QThread::LowPriority);
    // Qt cannot lower a SCHED_OTHER thread on Linux, where a thread has a nice value of its own:
    // one above the creating thread's is the same request, and raising it needs no privilege.
    const int nice = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + 1);
}
