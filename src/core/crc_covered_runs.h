// A CRC model over the covered runs of frames, each in O(1): the CRC's side of covered_run.h.
#pragma once

#include "covered_run.h"
#include "crc_models.h"
#include "frames.h"
#include "register_algebra.h"

#include <array>
#include <span>
#include <unordered_map>
#include <vector>

class CrcCoveredRuns final : public CoveredRunCheck {
public:
    // `frames` must outlive the runs. `manyRuns`: each frame is asked for many runs, as a scan asks,
    // and its registers are kept; otherwise each run is computed when asked for, as a single
    // layout asks for one or two a frame, which the kept registers would cost more than.
    CrcCoveredRuns(const CrcModel& model, const FrameList& frames, bool manyRuns = true);
    CrcCoveredRuns(const CrcModel& model, FrameList&& frames, bool manyRuns = true) = delete;

    std::uint16_t Of(std::size_t frame, const LaidOutFrame& laid) override { return crc_.Final(Register(frame, laid)); }

    // The register after the covered run, before the final XOR, in the register's own order.
    std::uint16_t Register(std::size_t frame, const LaidOutFrame& laid);

    // value·x^(8 bytes) modulo the generator: a register `value` run through `bytes` zero bytes.
    std::uint16_t Shifted(std::uint16_t value, std::size_t bytes);

    // value·x^(-8 bytes): the register that `bytes` zero bytes take to `value`. The polynomial needs
    // its x^0 term.
    std::uint16_t Unshifted(std::uint16_t value, std::size_t bytes) const;

private:
    using NibbleProducts = std::array<std::array<std::uint16_t, 16>, 4>;

    // The register from 0 after each byte of frame `frame`, built when first asked for.
    const std::vector<std::uint16_t>& Prefix(std::size_t frame);
    // The register from the model's start after the bytes [begin, end) of frame `frame`.
    std::uint16_t Run(std::size_t frame, std::size_t begin, std::size_t end);

    ModelCrc crc_;
    std::uint16_t word_;  // the polynomial in the register's order
    const FrameList& frames_;
    bool manyRuns_;
    // [frame][i]: the register from 0 after i bytes. A run [b, e) from start S ends in
    // P(e) XOR (P(b) XOR S)·x^(8 (e - b)): one prefix a frame serves every run, so the memory is two
    // bytes a byte of frame however many places a covered run begins at.
    std::vector<std::vector<std::uint16_t>> prefixes_;
    // Multiplication by x^(8 d) modulo the generator, d bytes of zeros, for each d asked: the
    // products of each of the register's four nibbles, [nibble][value]. The d asked are the
    // lengths of the runs and of what follows a field, few beside the frames' bytes.
    std::unordered_map<std::size_t, NibbleProducts> shifts_;
};
