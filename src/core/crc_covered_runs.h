// A CRC model over the covered runs of frames, each in O(1): the CRC's side of covered_run.h.
#pragma once

#include "covered_run.h"
#include "crc_models.h"
#include "register_algebra.h"

#include <array>
#include <span>
#include <vector>

class CrcCoveredRuns final : public CoveredRunCheck {
public:
    CrcCoveredRuns(const CrcModel& model, std::span<const std::vector<std::uint8_t>> frames);

    std::uint16_t Of(std::size_t frame, const LaidOutFrame& laid) override { return crc_.Final(Register(frame, laid)); }

    // The register after the covered run, before the final XOR, in the register's own order.
    std::uint16_t Register(std::size_t frame, const LaidOutFrame& laid);

    // value·x^(8 bytes) modulo the generator: a register `value` run through `bytes` zero bytes.
    std::uint16_t Shifted(std::uint16_t value, std::size_t bytes);

    // value·x^(-8 bytes): the register that `bytes` zero bytes take to `value`. The polynomial needs
    // its x^0 term.
    std::uint16_t Unshifted(std::uint16_t value, std::size_t bytes) const;

private:
    const std::vector<std::uint16_t>& From(std::size_t frame, std::size_t begin);

    ModelCrc crc_;
    std::uint16_t word_;  // the polynomial in the register's order
    std::span<const std::vector<std::uint8_t>> frames_;
    // The registers from each place a covered run begins, after every byte to the frame's end:
    // [frame][begin][end - begin], each built when a run first begins there.
    std::vector<std::vector<std::vector<std::uint16_t>>> prefixes_;
    // Multiplication by x^(8 d) modulo the generator, d bytes of zeros, for each d as far as asked:
    // the products of each of the register's four nibbles, [d][nibble][value].
    std::vector<std::array<std::array<std::uint16_t, 16>, 4>> shifts_;
    std::uint16_t power_ = xToThe0;  // x^(8 d) for the last d of shifts_
};
