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
