#include "search_worker.h"

#include "crc_batch.h"
#include "crc_fold.h"
#include "crc_register.h"
#include "hex_text.h"

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The registers of a search's upcoming polynomials, computed a piece of work at a time, so that
// the worker can compute between two looks at its hand-over. Steps are numbered from 0, the start
// polynomial's. Short packets go through the batch kernels (one polynomial per vector lane) in
// runs of consecutive polynomials, a piece of the packet at a time. From the folding entry point's
// crossover on, a CrcFolder reduces the packet for every period the search meets, a piece at a
// time, then computes every step's register in one call: together, the polynomials of one period
// share their carry-less folding, which runs of a few consecutive polynomials rarely do.
class RegistersAhead {
public:
    RegistersAhead(std::span<const std::uint8_t> packet, std::uint16_t startPolynomial, std::uint16_t startWord,
                   std::int32_t steps)
        : packet_(packet),
          startPolynomial_(startPolynomial),
          startWord_(startWord),
          steps_(steps),
          folds_(CrcFoldingPays(packet.size())),
          pieceBytes_(std::max<std::size_t>(1, pieceWork / static_cast<std::size_t>(runPolynomials)))
    {
    }

    // Computes one more piece, if the window ahead has room. False when there was nothing to do.
    bool Advance()
    {
        if (folds_)
            return AdvanceFolded();
        if (!runActive_) {
            if (computed_ == steps_ || computed_ - taken_ > capacity - runPolynomials)
                return false;
            runLength_ = std::min(runPolynomials, steps_ - computed_);
            std::fill_n(Run().begin(), runLength_, startWord_);
            runOffset_ = 0;
            runActive_ = true;
        }
        const auto first = static_cast<std::uint16_t>(startPolynomial_ + computed_);
        const std::size_t length = std::min(pieceBytes_, packet_.size() - runOffset_);
        ContinueCrcRegisters(packet_.subspan(runOffset_, length), first, Run());
        runOffset_ += length;
        if (runOffset_ == packet_.size())
            EndRun();
        return true;
    }

    // The register of `step`, the one after the last taken; its place may then be reused.
    std::uint16_t Take(std::int32_t step)
    {
        while (computed_ <= step)
            Advance();
        taken_ = step + 1;
        if (folds_)
            return allRegisters_[static_cast<std::size_t>(step)];
        return ring_[static_cast<std::size_t>(step % capacity)];
    }

private:
    // Runs start at multiples of the run length, which divides the capacity: a run never wraps.
    std::span<std::uint16_t> Run()
    {
        return std::span(ring_).subspan(static_cast<std::size_t>(computed_ % capacity),
                                        static_cast<std::size_t>(runLength_));
    }

    void EndRun()
    {
        computed_ += runLength_;
        runActive_ = false;
    }

    // A piece of the reductions the search's polynomials need (prepared_ counts those ready), or,
    // once they are all ready, every step's register.
    bool AdvanceFolded()
    {
        if (computed_ == steps_)
            return false;
        if (!folder_)
            folder_ = std::make_unique<CrcFolder>(packet_, startWord_);
        for (; prepared_ < steps_; ++prepared_)
            if (!folder_->Prepare(static_cast<std::uint16_t>(startPolynomial_ + prepared_), foldPieceBytes))
                return true;
        allRegisters_.resize(static_cast<std::size_t>(steps_));
        folder_->Compute(startPolynomial_, allRegisters_);
        computed_ = steps_;
        return true;
    }

    // Runs of 256 fill the widest batch kernel's eight vectors. Pieces are short enough that a step
    // waiting for the receiver is handed over without a noticeable delay: 4096 bytes × polynomials
    // of batch work, or a reduction over 16 KiB of the packet. bench/window_answer_bench measures
    // the choices.
    static constexpr std::int32_t capacity = 4096;  // polynomials computed ahead at most
    static constexpr std::int32_t runPolynomials = 256;
    static constexpr std::size_t pieceWork = 4096;
    static constexpr std::size_t foldPieceBytes = 16384;

    const std::span<const std::uint8_t> packet_;
    const std::uint16_t startPolynomial_;
    const std::uint16_t startWord_;
    const std::int32_t steps_;
    const bool folds_;
    const std::size_t pieceBytes_;
    std::unique_ptr<CrcFolder> folder_;
    std::int32_t prepared_ = 0;                // folded: steps whose reductions are ready
    std::vector<std::uint16_t> allRegisters_;  // folded: every step's register, once computed
    std::vector<std::uint16_t> ring_ = std::vector<std::uint16_t>(capacity);
    std::int32_t computed_ = 0;  // steps whose registers are complete
    std::int32_t taken_ = 0;     // steps reported or being reported
    bool runActive_ = false;
    std::int32_t runLength_ = 0;
    std::size_t runOffset_ = 0;  // bytes of the packet the run has gone through
};

// The event dispatcher of a worker thread, which runs no event loop. Qt's own would open a file
// descriptor for the thread (GLib aborts the program when it cannot), so a search could not start,
// or would crash, with none to spare.
class NoEventLoop : public QAbstractEventDispatcher {
public:
    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, qint64, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override {}
    void interrupt() override {}
};

}  // namespace

FCRC::FCRC(SearchParameters parameters, SearchState& state, std::shared_ptr<ProgressChannel> channel)
    : parameters_(std::move(parameters)), state_(state), channel_(std::move(channel))
{
    // The thread's name in ps, top and a debugger; without a meta-object of its own it would be
    // "QThread".
    setObjectName(QStringLiteral("FCRC"));
}

FCRC::~FCRC()
{
    // Pairs with the release at the end of run(): everything the body did is ordered before the
    // members (the channel among them, when this is its last holder) are freed.
    static_cast<void>(bodyReturned_.load(std::memory_order_acquire));
}

bool FCRC::Launch()
{
    // Direct, and by name (see the class): deleteLater() is asked for on this thread as it
    // finishes; the deletion happens on the owning thread once the finish is complete.
    connect(this, SIGNAL(finished()), this, SLOT(deleteLater()), Qt::DirectConnection);
    setEventDispatcher(new NoEventLoop);
    start();
    // A refused thread (no memory, a process limit) is neither running nor finished.
    return isRunning() || isFinished();
}

void FCRC::run()
{
    LowerCurrentThreadPriority();
    const ShortSlice slice;
    // A failure (out of memory) ends the search as a stop would, and the window is told why.
    std::exception_ptr failure;
    try {
        Execute();
    } catch (...) {
        failure = std::current_exception();
        state_.Running.store(false);
    }
    channel_->HandOverStopped(failure);
    bodyReturned_.store(true, std::memory_order_release);
}

void FCRC::Execute()
{
    // 1..65536 steps; start just above end is the whole range.
    const auto steps = static_cast<std::int32_t>(
        static_cast<std::uint16_t>(parameters_.EndPolynomial - parameters_.StartPolynomial)) + 1;
    RegistersAhead ahead(parameters_.Packet, parameters_.StartPolynomial, parameters_.StartWord, steps);
    const auto computeAhead = [&ahead] { return ahead.Advance(); };
    for (std::int32_t step = 0;; ++step) {
        const auto polynomial = static_cast<std::uint16_t>(parameters_.StartPolynomial + step);
        state_.CurrentPolynomial.store(polynomial, std::memory_order_relaxed);
        StepReport report = TestPolynomial(polynomial, ahead.Take(step));
        report.Count = step + 1;
        if (polynomial == parameters_.EndPolynomial)
            state_.Running.store(false);
        // A closed channel means nobody watches any more.
        if (!channel_->Wait(channel_->Post(std::move(report)), computeAhead) || !state_.Running.load())
            break;
    }
}

StepReport FCRC::TestPolynomial(std::uint16_t polynomial, std::uint16_t registerValue) const
{
    std::string text = CrcText(registerValue);
    StepReport step;
    step.Polynomial = polynomial;
    if (text == parameters_.WantedCrcText)
        step.MatchLine = MatchLine(text, polynomial);
    return step;
}

std::string MatchLine(const std::string& crcText, std::uint16_t polynomial)
{
    return "CRC - " + crcText + " совпал. Полином -> " + HexWord(polynomial);
}
