// The CRC-16 register, its text form, and the worker thread that searches a polynomial range.
#pragma once

#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "progress_channel.h"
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
// by the worker and keeps its last value after the search. A cache line of its own: the worker
// writes it on every step, beside whatever the window writes on every step.
struct alignas(64) SearchState {
    std::atomic<bool> Running{false};
    std::atomic<std::uint16_t> CurrentPolynomial{0};
};

// One search: tests every polynomial from StartPolynomial to EndPolynomial (wrapping from FFFF to
// 0000), at most 65536, on a thread of its own below normal priority, and reports each step
// through the channel. It ends after the end polynomial, or after the step in progress once
// `Running` is cleared or the channel closed, reports ShowStopped and deletes itself.
// The registers of upcoming polynomials are computed ahead, in vector lanes, while the receiver
// carries out a step; only the step in progress is ever reported, so what a search reports, and
// in what order, is the same as if each polynomial were tested when its turn came.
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
    std::atomic<bool> bodyReturned_{false};  // see ~FCRC
};
