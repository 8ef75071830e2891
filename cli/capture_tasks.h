// What crc16poly-cli does once its command line is read: finds the models of the frames (as typed
// or as captured), or calculates or verifies CRCs under a model.
#pragma once

#include "command_line.h"

#include <ostream>

// Prints the answer on `out` and messages on `errors` (without the program's name before them
// where `errors` is given one); returns the exit status: 0 found or all fit, 1 none found or some
// frame does not fit. Throws UsageError for a task the frames cannot be given to. Takes the
// command line whole: a search keeps its frames rather than a copy of them.
int RunTask(CommandLine command, std::ostream& out, std::ostream& errors);
