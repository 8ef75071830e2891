// The CRC-16 register, its text form, and the worker thread that searches a polynomial range.
#pragma once

#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>

#include "search_parameters.h"

// The register after `packet` has gone through a reflected, shift-right CRC-16 register that
// starts at `startWord`: each byte is XORed into the low half, lowest bit first, and `polynomial`
// is in the register's own bit-reversed order (A001 is the polynomial usually written 8005).
// No final XOR, no output reflection. An empty packet gives `startWord`.
// Bit by bit, eight steps a byte, no lookup table: each call may use another polynomial.
std::uint16_t ComputeCrcRegister(std::span<const std::uint8_t> packet, std::uint16_t polynomial,
                                 std::uint16_t startWord);

// The four-character text of a register value: its low byte, then its high byte, each as two
// upper-case hexadecimal digits (the register 0A84 gives "840A"). This is the order in which
// a device that sends the low byte first puts the CRC on the line.
std::string CrcText(std::uint16_t registerValue);

// CrcText(ComputeCrcRegister(packet, polynomial, startWord)). Cannot fail.
// Catalogue check values for "123456789": CRC-16/MODBUS (A001, FFFF) gives "374B",
// CRC-16/KERMIT (8408, 0000) gives "8921".
std::string ComputeCrcText(std::span<const std::uint8_t> packet, std::uint16_t polynomial,
                           std::uint16_t startWord);

// The line added to the list of matches: "CRC - 3412 совпал. Полином -> A001" (UTF-8).
std::string MatchLine(const std::string& crcText, std::uint16_t polynomial);

// The program's one record of the running search. `Running` is cleared by Stop on the user
// interface thread and read by the worker after every step; `CurrentPolynomial` is written only
// by the worker and keeps its last value after the search.
struct SearchState {
    std::atomic<bool> Running{false};
    std::atomic<std::uint16_t> CurrentPolynomial{0};
};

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

// The synchronous hand-over between workers and one SearchProgress. A worker hands a step over
// and sleeps until the receiver's thread has carried it out. The receiver side can Close() the
// channel at any moment, a worker waiting in a hand-over included: a waiting worker is released
// at once, and no report reaches the SearchProgress after Close() has returned. That is what lets
// the window close in the middle of a search without a deadlock or a report to a dead widget.
//
// The reports wait in the channel itself, under its mutex, and only a wake-up crosses to the
// receiver's event loop (an eventfd watched by a socket notifier): no object made on one thread is
// read on the other outside that mutex, and a step costs no allocation.
//
// Create() and Close() run on the receiver's thread, and Close() must come before `receiver` or
// `progress` is destroyed. Workers hold the channel by shared_ptr, so it outlives whichever side
// lets go last.
class ProgressChannel {
public:
    static std::shared_ptr<ProgressChannel> Create(QObject& receiver, SearchProgress& progress);
    ~ProgressChannel();
    ProgressChannel(const ProgressChannel&) = delete;
    ProgressChannel& operator=(const ProgressChannel&) = delete;

    // Worker side. Post() hands the reports over and returns at once with a ticket, or 0 when the
    // channel is closed; Wait() returns once they have been carried out (true) or the channel
    // has been closed (false: they may then not have run). Work between the two overlaps the
    // receiver's. One hand-over is outstanding at a time: a second Post() waits for the first to
    // be taken.
    std::uint64_t Post(StepReport step);
    std::uint64_t PostStopped();
    bool Wait(std::uint64_t ticket);
    bool HandOver(StepReport step);  // Post, then Wait
    bool HandOverStopped();

    // Receiver side.
    void Close();

private:
    ProgressChannel(QObject& receiver, SearchProgress& progress);
    std::uint64_t PostReports(std::optional<StepReport> step);
    void CarryOut();

    struct Reports {
        std::uint64_t ticket = 0;
        std::optional<StepReport> step;  // none: the search has stopped
    };

    SearchProgress* progress_;
    int wakeUp_ = -1;                    // eventfd: written by the worker, watched by notifier_
    QPointer<QSocketNotifier> notifier_;  // lives on the receiver's thread, a child of the receiver
    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    std::optional<Reports> pending_;  // handed over, not yet taken by the receiver
    std::uint64_t handedOver_ = 0;    // hand-overs posted so far
    // Hand-overs carried out so far. Written under the mutex; atomic so that a worker can watch
    // it without the lock while it spins.
    std::atomic<std::uint64_t> finished_{0};
};

// Lowers the calling thread one step below normal priority, where search workers run.
void LowerCurrentThreadPriority();

// One search: tests every polynomial from StartPolynomial to EndPolynomial (wrapping from FFFF to
// 0000), at most 65536, on a thread of its own below normal priority, and reports each step
// through the channel. It ends after the end polynomial, or after the step in progress once
// `Running` is cleared or the channel closed, reports ShowStopped and deletes itself.
// Start it with Launch(); nobody needs to hold it afterwards.
//
// No Q_OBJECT: the class adds no signal, slot or property, and without it none of this program's
// own code runs on the worker's thread after run() has returned (Qt's finish calls the
// meta-object's virtual functions). Code that did would be reported by a thread sanitizer,
// which does not see the ordering that Qt's own locks give before the worker is deleted.
class FCRC : public QThread {
public:
    FCRC(SearchParameters parameters, SearchState& state, std::shared_ptr<ProgressChannel> channel);
    ~FCRC() override;

    // Starts the thread, set to delete itself once its body has returned.
    void Launch();

protected:
    void run() override;

private:
    void Execute();
    StepReport TestPolynomial(std::uint16_t polynomial) const;

    const SearchParameters parameters_;
    SearchState& state_;
    const std::shared_ptr<ProgressChannel> channel_;
    std::atomic<bool> bodyReturned_{false};  // see ~FCRC
};
