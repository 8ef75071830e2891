// The sweep's progress as a bar on standard error, for a person watching a long run.
#pragma once

#include "crc_solver.h"

#include <thread>

// While it exists, redraws a bar with the share done every tenth of a second, from the first
// redraw a third of a second after it was made (a short run shows nothing). Draws nothing when
// standard error is not a terminal. The destructor stops it, draws the last state (the whole bar
// once the work is done) and clears the bar's line.
class ProgressBar {
public:
    explicit ProgressBar(const SweepProgress& progress);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    std::jthread drawing_;
};
