// The lines of crc16poly-cli's standard input, read so that a failure is never taken for the end.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// The longest line read: the line feed and a carriage return before it not counted. A longer
// one, or an input without line feeds such as /dev/zero, ends the program with a message rather
// than growing its memory without bound.
inline constexpr std::size_t maxInputLineBytes = 64 * 1024 * 1024;

// A read that failed, or a line over the limit. what() is the whole message for standard error,
// without the program's name:
//   cannot read standard input: Is a directory
// The program exits with status 2.
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads up to `size` bytes from `descriptor` into `buffer`: the count read, 0 at the end of the
// input. A read cut by a signal is tried again, and a descriptor left non-blocking by whoever
// started us is waited for. Throws InputError naming `name` ("standard input") for a failed read.
std::size_t ReadSome(int descriptor, char* buffer, std::size_t size, const std::string& name);

// "64 MiB" for a whole number of mebibytes, otherwise "N bytes": a limit as messages give it.
std::string SizeText(std::size_t bytes);

// Reads a file descriptor line by line, to its end.
class InputLines {
public:
    explicit InputLines(int descriptor, std::size_t maxLineBytes = maxInputLineBytes);

    // The next line, without its line feed and a carriage return before it; a last line without a
    // line feed counts. False at the end of the input. Throws InputError for a failed read (the
    // input is then unusable as a whole) or a line above the limit.
    bool Next(std::string& line);

    // The number of the line Next() gave last, from 1.
    std::size_t LineNumber() const { return lineNumber_; }

    // The input as bytes rather than lines: what was read and Next() has not given yet, after
    // which the rest is read from Descriptor().
    std::string TakeBuffered();
    int Descriptor() const { return descriptor_; }

private:
    // Reads more into buffer_; false at the end of the input.
    bool Fill();

    int descriptor_;
    std::size_t maxLineBytes_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;  // unread bytes are [begin_, end_)
    std::size_t end_ = 0;
    bool ended_ = false;
    std::size_t lineNumber_ = 0;
};
