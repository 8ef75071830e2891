// Finds every CRC-16 model that gives a set of frames their CRCs: the 65536 polynomials are swept
// with the batch register function, and for each polynomial, bit order and CRC byte order, init
// and xorout are solved from the frames by linear algebra over GF(2).
#pragma once

#include "crc_models.h"
#include "frames.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

// Which bit orders are tried.
enum class Reflection {
    Yes,   // refin = refout = true
    No,    // refin = refout = false
    Both,  // either of the two
    Any,   // all four, refin != refout included
};

// What to look for.
struct ModelQuery {
    // Whole frames as sent, each at least 3 bytes: data, then the two CRC bytes. Repeated frames
    // count once.
    FrameList Frames;
    std::optional<std::uint16_t> Init;    // catalogue notation; none: solved from the frames
    std::optional<std::uint16_t> XorOut;  // likewise
    Reflection Reflected = Reflection::Both;
    std::optional<std::uint16_t> Poly;    // normal notation, tried even without the x^0 term; none: every polynomial
    bool AllPolynomials = false;          // also polynomials without the x^0 term (even poly)
};

// A model that fits every frame.
struct FoundModel {
    CrcModel Model;
    CrcByteOrder ByteOrder = CrcByteOrder::LowByteFirst;
    const CatalogueModel* Catalogue = nullptr;  // the catalogue set this model is, if any
    // The frames are all of one length, so they fix only the combined effect of init and xorout:
    // this is one of 65536 pairs that fit as well (a catalogue set where one fits, otherwise the
    // one with xorout 0 where there is one).
    bool Undecided = false;
    // Further models of the same polynomial, bit orders and byte order that fit every frame too
    // and are not listed (see equivalentsListed).
    std::uint32_t UnlistedEquivalents = 0;
};

// Models of one polynomial, bit orders and byte order that differ only in init and xorout and fit
// the same frames are listed up to this many, catalogue sets first. A polynomial with the factor
// x+1 has such a twin on every message (init and xorout moved by the same amount); one with the
// factor x^k, k > 0 (only under AllPolynomials), has 2^k, up to 65536 for poly 0x0000.
inline constexpr std::uint32_t equivalentsListed = 16;

// At most this many models beside the catalogue sets are kept in a result; the rest are only
// counted. Frames that tell no polynomial apart (all bytes zero) fit every one.
inline constexpr std::size_t modelsListed = 1000;

struct ModelSearchResult {
    // Catalogue sets first in catalogue order, then by poly, refin (true first), refout, byte
    // order, init and xorout.
    std::vector<FoundModel> Models;
    std::uint64_t Unlisted = 0;  // models that fit beyond modelsListed
};

// The progress of a search of one sweep or several: Done counts polynomials tried, per bit order
// of the data, and only grows; Total is set by whoever starts the search, before its first sweep,
// so that Done reaches it at the end. Read from any thread while the search runs.
struct SweepProgress {
    std::atomic<std::uint64_t> Done{0};
    std::atomic<std::uint64_t> Total{0};
};

// What FindModels adds to a progress's Done for `query`: the polynomials it tries, once a bit order
// of the data (refin true, refin false).
std::uint64_t SweepSize(const ModelQuery& query);

// Why the frames cannot tell any polynomial apart, when they cannot: every polynomial then fits
// with an init and xorout of its own.
enum class FrameShortage {
    None,
    OneFrame,        // one distinct frame, init or xorout unknown
    TwoLengthsOnly,  // two distinct frames of two lengths, init and xorout unknown: 32 equations
                     // in 32 unknowns
};

FrameShortage FindFrameShortage(const ModelQuery& query);

// Every model that gives every frame its CRC, all frames in the same byte order. Runs on
// `threads` threads, 0 for as many as this process may use CPUs; adds SweepSize(query) to
// `progress` as it goes. Throws InvalidQuery for a frame of fewer than 3 bytes, no frame, or a
// FrameShortage.
ModelSearchResult FindModels(const ModelQuery& query, SweepProgress* progress = nullptr, unsigned threads = 0);

// The CPUs this process may run on (a taskset or a cgroup's CPU set included), at least one: the
// threads FindModels uses when told 0.
unsigned UsableCpuCount();
