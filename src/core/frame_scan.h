// CRC-16 models of frames as captured: the catalogue's sets and the catalogue's polynomials with
// init solved tried in every layout of the covered bytes and the CRC field, every polynomial in
// the plainest layouts, each model with its chance. Frames given as bits are tried at every bit
// alignment.
#pragma once

#include "check_kinds.h"
#include "crc_solver.h"
#include "frame_layout.h"
#include "model_chance.h"

#include <cstddef>
#include <optional>
#include <vector>

struct CaptureQuery {
    FrameList Frames;  // as captured; repeated frames count once
    // Under Scan, frames given as bits: each frame's bits, left-aligned in its bytes (BytesFromBit);
    // empty for frames of whole bytes.
    std::vector<std::size_t> FrameBits;
    Reflection Reflected = Reflection::Both;
    std::optional<std::uint16_t> Poly;
    std::optional<std::uint16_t> Init;
    std::optional<std::uint16_t> XorOut;
    bool AllPolynomials = false;
    bool Scan = false;          // every layout of LayoutsToTry; otherwise the plainest only
    // Frames a model may fail: every model that fits all frames but at most this many is found,
    // for any number of frames, and names the frames it fails.
    std::size_t Tolerate = 0;
    CheckKindSet Kinds = crcKindOnly;  // the kinds of check tried (check_scan.h for the others)
};

struct CaptureModel {
    FoundModel Found;
    std::optional<CheckModel> Check;  // a check of another kind than CRC, in Found.ByteOrder; Found.Model unused
    FrameLayout Layout;
    double Chance = 0;
    std::vector<std::size_t> Misfits;  // the given frames it does not fit, numbered from 1
    // A check that closes its sum of words (ClosesItsSum) found at other words of the same bytes
    // too: the frames do not tell which word it is, and this layout is the simplest.
    bool AnyWord = false;
};

struct CaptureResult {
    // Under Scan the models of chance below chanceThreshold, lowest chance first, catalogue sets
    // before others, fewer bytes left out first; otherwise every model found, in the solver's
    // order (catalogue sets first).
    std::vector<CaptureModel> Models;
    std::size_t AsChance = 0;     // under Scan: models that fit no better than chance, not listed
    // Models the solver counted and did not list (under Tolerate, on the few frames of a sweep).
    std::uint64_t Unlisted = 0;
    // Why no polynomial could be swept in the plainest layout: only catalogue sets were tried.
    FrameShortage Shortage = FrameShortage::None;
};

// Throws InvalidQuery for no frame, or a frame of fewer than 3 bytes (24 bits). `progress` gets
// its total at the start, before the catalogue's sets are tried, and its Done reaches it at the
// end, whichever sweeps are made.
CaptureResult FindCaptureModels(const CaptureQuery& query, SweepProgress* progress = nullptr);

// Whether `frame` seen through `layout` carries the CRC of its covered bytes under `crc`'s model;
// `bits`: the frame's bits, for a layout of frames given as bits.
bool FitsFrame(const ModelCrc& crc, CrcByteOrder order, const FrameLayout& layout, std::span<const std::uint8_t> frame,
               std::size_t bits = 0);

// The same for a check of another kind.
bool CheckFitsFrame(const CheckModel& check, CrcByteOrder order, const FrameLayout& layout,
                    std::span<const std::uint8_t> frame, std::size_t bits = 0);

// The CRC-16 parameter sets tried as the catalogue class under these options.
std::vector<const CatalogueModel*> CatalogueSetsToTry(Reflection reflected, std::optional<std::uint16_t> poly,
                                                      std::optional<std::uint16_t> init,
                                                      std::optional<std::uint16_t> xorOut);
