#include "calcCRC.h"

#include <chrono>
#include <utility>

#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

void CpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// How long a worker watches for its hand-over to be carried out before it goes to sleep.
// The user interface thread takes a few microseconds for a step's reports, while waking a
// sleeping thread costs this machine's scheduler 10 to 20: without the spin, half of every
// step is wake-up latency. Beyond the budget (a modal box, a window being dragged) the worker
// sleeps. On a single CPU spinning would only take time from the thread it waits for.
// QThread::idealThreadCount() counts the CPUs this process may run on, not those of the machine.
const std::chrono::microseconds spinBudget{QThread::idealThreadCount() > 1 ? 50 : 0};

}  // namespace

std::uint16_t ComputeCrcRegister(std::span<const std::uint8_t> packet, std::uint16_t polynomial,
                                 std::uint16_t startWord)
{
    // The loop-carried chain of a step is shift, xor, select: the shifted register and the
    // shifted register XOR the polynomial are both formed while bit 0 is tested, and the test
    // picks one with a conditional move (no branch to mispredict on random data). Spelling it as
    // poly & -(r & 1) puts four operations on the chain and measures about a third slower.
    // A 32-bit register saves re-narrowing after every shift; only the low 16 bits are ever set.
    std::uint32_t registerValue = startWord;
    const std::uint32_t poly = polynomial;
    for (const std::uint8_t byte : packet) {
        registerValue ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            const std::uint32_t shifted = registerValue >> 1;
            registerValue = (registerValue & 1u) ? shifted ^ poly : shifted;
        }
    }
    return static_cast<std::uint16_t>(registerValue);
}

std::string CrcText(std::uint16_t registerValue)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[(registerValue >> 4) & 0xF], digits[registerValue & 0xF],
                       digits[(registerValue >> 12) & 0xF], digits[(registerValue >> 8) & 0xF]};
}

std::string ComputeCrcText(std::span<const std::uint8_t> packet, std::uint16_t polynomial,
                           std::uint16_t startWord)
{
    return CrcText(ComputeCrcRegister(packet, polynomial, startWord));
}

std::string MatchLine(const std::string& crcText, std::uint16_t polynomial)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string line = "CRC - " + crcText + " совпал. Полином -> ";
    for (int shift = 12; shift >= 0; shift -= 4)
        line += digits[(polynomial >> shift) & 0xF];
    return line;
}

std::shared_ptr<ProgressChannel> ProgressChannel::Create(QObject& receiver, SearchProgress& progress)
{
    return std::shared_ptr<ProgressChannel>(new ProgressChannel(receiver, progress));
}

ProgressChannel::ProgressChannel(QObject& receiver, SearchProgress& progress) : progress_(&progress)
{
    wakeUp_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeUp_ < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
    notifier_ = new QSocketNotifier(wakeUp_, QSocketNotifier::Read, &receiver);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { CarryOut(); });
}

ProgressChannel::~ProgressChannel()
{
    ::close(wakeUp_);
}

std::uint64_t ProgressChannel::PostReports(std::optional<StepReport> step)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || !pending_; });
    if (closed_)
        return 0;
    const std::uint64_t ticket = ++handedOver_;
    pending_ = Reports{ticket, std::move(step)};
    const std::uint64_t one = 1;
    // Under the lock, so that Close() cannot come between the check above and the wake-up.
    // An eventfd write only fails when its counter would overflow, far beyond one per step.
    [[maybe_unused]] const auto written = ::write(wakeUp_, &one, sizeof one);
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

void ProgressChannel::CarryOut()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(wakeUp_, &count, sizeof count);
    std::unique_lock lock(mutex_);
    if (closed_ || !pending_)
        return;
    const Reports reports = std::move(*pending_);
    pending_.reset();
    // Unlocked while the reports run: they may take a while (a long line in a widget), and
    // Close(), being on this same thread, cannot come in between.
    lock.unlock();
    if (reports.step) {
        progress_->ShowPolynomial(reports.step->Polynomial);
        if (reports.step->MatchLine)
            progress_->AddMatchLine(*reports.step->MatchLine);
        progress_->ShowCount(reports.step->Count);
    } else {
        progress_->ShowStopped();
    }
    lock.lock();
    finished_ = reports.ticket;
    changed_.notify_all();
}

bool ProgressChannel::Wait(std::uint64_t ticket)
{
    if (ticket == 0)
        return false;
    const auto spinEnd = std::chrono::steady_clock::now() + spinBudget;
    while (finished_.load(std::memory_order_acquire) < ticket && std::chrono::steady_clock::now() < spinEnd)
        CpuRelax();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ || finished_ >= ticket; });
    return finished_ >= ticket;
}

bool ProgressChannel::HandOver(StepReport step)
{
    return Wait(Post(std::move(step)));
}

bool ProgressChannel::HandOverStopped()
{
    return Wait(PostStopped());
}

void ProgressChannel::Close()
{
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        pending_.reset();
        changed_.notify_all();
    }
    delete notifier_;
}

FCRC::FCRC(SearchParameters parameters, SearchState& state, std::shared_ptr<ProgressChannel> channel)
    : parameters_(std::move(parameters)), state_(state), channel_(std::move(channel))
{
    // The thread's name in ps, top and a debugger; without a meta-object of its own it would be
    // "QThread".
    setObjectName(QStringLiteral("FCRC"));
}

FCRC::~FCRC()
{
    // A worker is deleted only once it has finished (after QThread::wait(), or through the
    // deferred delete that its finish posts), so everything its body did is already ordered
    // before this point. That order comes from Qt's own locks, which a thread sanitizer does not
    // see when Qt is not built with it; the acquire here, paired with the release at the end of
    // run(), states the same order where it can see it, before the members (the channel among
    // them, when this is its last holder) are freed.
    static_cast<void>(bodyReturned_.load(std::memory_order_acquire));
}

void FCRC::Launch()
{
    // Direct: deleteLater() is asked for on this thread as it finishes, and the deletion itself
    // happens on the thread that owns the object, which waits for the finish to complete.
    // Connected by name, for the reason given at the class: the pointer-to-member form would
    // put its call object in this program's code, read by this thread as it finishes.
    connect(this, SIGNAL(finished()), this, SLOT(deleteLater()), Qt::DirectConnection);
    start();
}

void LowerCurrentThreadPriority()
{
    QThread::currentThread()->setPriority(QThread::LowPriority);
    // Qt cannot lower a SCHED_OTHER thread on Linux, where a thread has a nice value of its own:
    // one above the creating thread's is the same request, and raising it needs no privilege.
    const int nice = getpriority(PRIO_PROCESS, 0);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + 1);
}

void FCRC::run()
{
    LowerCurrentThreadPriority();
    Execute();
    bodyReturned_.store(true, std::memory_order_release);
}

void FCRC::Execute()
{
    std::int32_t stepCount = 1;  // 1..65536
    std::uint16_t polynomial = parameters_.StartPolynomial;
    StepReport step = TestPolynomial(polynomial);
    StepReport next;
    for (;;) {
        state_.CurrentPolynomial.store(polynomial, std::memory_order_relaxed);
        step.Count = stepCount++;
        const bool last = polynomial == parameters_.EndPolynomial;
        if (last)
            state_.Running.store(false);
        // The next polynomial is tested while the window shows this one; its result is only
        // reported if the search goes on. A closed channel means nobody watches any more.
        const std::uint64_t ticket = channel_->Post(std::move(step));
        if (!last)
            next = TestPolynomial(static_cast<std::uint16_t>(polynomial + 1));
        if (!channel_->Wait(ticket) || !state_.Running.load())
            break;
        ++polynomial;  // wraps from FFFF to 0000
        step = std::move(next);
    }
    channel_->HandOverStopped();
}

StepReport FCRC::TestPolynomial(std::uint16_t polynomial) const
{
    std::string text = ComputeCrcText(parameters_.Packet, polynomial, parameters_.StartWord);
    StepReport step;
    step.Polynomial = polynomial;
    if (text == parameters_.WantedCrcText)
        step.MatchLine = MatchLine(text, polynomial);
    return step;
}
