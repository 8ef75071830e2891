// Standard output of crc16poly-cli, written so that a lost write is never taken for success.
#pragma once

#include <stdexcept>
#include <string_view>

// Standard output could not take what was written, or its close failed. what() is the whole
// message for standard error, without the program's name, its cause included:
//   cannot write to standard output: No space left on device
// The program exits with status 2.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes all of `text` to file descriptor `descriptor` (standard output unless a test says
// otherwise), unbuffered: nothing waits for a later flush that could fail unseen. Throws
// OutputError on the first failed write.
void WriteOutput(std::string_view text, int descriptor = 1);

// Closes `descriptor`: some file systems (NFS, FUSE, quotas checked late) report a failed write
// only here. Throws OutputError when the close fails.
void CloseOutput(int descriptor = 1);
