// The worker thread that searches a polynomial range, and the search state it shares with the window.
#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "progress_channel.h"
#include "search_parameters.h"

// The line added to the list of matches: "CRC - 3412 совпал. Полином -> A001" (UTF-8).
std::string MatchLine(const std::string& crcText, std::uint16_t polynomial);

// The program's one record of the running search. `Running` is cleared by Stop on the user
// interface thread and read by the worker after every step; `CurrentPolynomial` is written only
// by the worker and keeps its last value after the search. A cache line of its own: the worker
// writes it on every step, beside whatever the window writes on every step.
struct alignas(64) SearchState {
    std::atomic<bool> Running{false};
    std::atomic<std::uint16_t> CurrentPolynomial{0};
};

// One search: tests every polynomial from StartPolynomial to EndPolynomial (wrapping from FFFF to
// 0000), at most 65536, on a thread of its own below normal priority, and reports each step
// through the channel. It ends after the end polynomial, or after the step in progress once
// `Running` is cleared or the channel closed, reports ShowStopped and deletes itself. A failure
// on its thread (out of memory) clears `Running` and ends it the same way, with ShowFailure.
// The registers of upcoming polynomials are computed ahead, in vector lanes, while the receiver
// carries out a step; only the step in progress is ever reported, so what a search reports, and
// in what order, is the same as if each polynomial were tested when its turn came.
// Start it with Launch(); nobody needs to hold it afterwards.
//
// The worker deletes itself on its own thread as it finishes, so none of this program's code may
// run there after run() returns: hence no Q_OBJECT (Qt's finish would call the meta-object's
// virtual functions) and a finish connected by name. A thread sanitizer cannot see the order
// Qt's own locks give to that deletion; bodyReturned_ states it where the sanitizer can.
class FCRC : public QThread {
public:
    FCRC(SearchParameters parameters, SearchState& state, std::shared_ptr<ProgressChannel> channel);
    ~FCRC() override;

    // Starts the thread, set to delete itself once its body has returned. False when the system
    // would not start a thread: the object is then the caller's to delete.
    bool Launch();

protected:
    void run() override;

private:
    void Execute();
    StepReport TestPolynomial(std::uint16_t polynomial, std::uint16_t registerValue) const;

    const SearchParameters parameters_;
    SearchState& state_;
    const std::shared_ptr<ProgressChannel> channel_;
    std::atomic<bool> bodyReturned_{false};  // released as run() returns, acquired by ~FCRC
};
