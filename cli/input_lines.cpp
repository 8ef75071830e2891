#include "input_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;

[[noreturn]] void LineTooLong(std::size_t number, std::size_t limit)
{
    throw InputError("standard input, line " + std::to_string(number) + ": longer than " + SizeText(limit) +
                     ", the limit of a line");
}

}  // namespace

std::string SizeText(std::size_t bytes)
{
    constexpr std::size_t mebibyte = 1024 * 1024;
    if (bytes >= mebibyte && bytes % mebibyte == 0)
        return std::to_string(bytes / mebibyte) + " MiB";
    return std::to_string(bytes) + " bytes";
}

std::size_t ReadSome(int descriptor, char* buffer, std::size_t size, const std::string& name)
{
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EINTR)
            continue;
        // Standard input left non-blocking by whoever started us: wait for more.
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            pollfd ready{descriptor, POLLIN, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        throw InputError("cannot read " + name + ": " + std::strerror(errno));
    }
}

InputLines::InputLines(int descriptor, std::size_t maxLineBytes)
    : descriptor_(descriptor), maxLineBytes_(maxLineBytes), buffer_(chunkBytes)
{
}

bool InputLines::Fill()
{
    begin_ = 0;
    end_ = ReadSome(descriptor_, buffer_.data(), buffer_.size(), "standard input");
    return end_ > 0;
}

bool InputLines::Next(std::string& line)
{
    line.clear();
    if (ended_)
        return false;
    bool any = false;
    for (;;) {
        if (begin_ == end_ && !Fill()) {
            ended_ = true;
            if (!any)
                return false;
            break;
        }
        any = true;
        const char* const first = buffer_.data() + begin_;
        const char* const last = buffer_.data() + end_;
        const char* const lineFeed = std::find(first, last, '\n');
        // One byte over the limit may be the carriage return of a line of exactly the limit.
        const auto taken = static_cast<std::size_t>(lineFeed - first);
        if (line.size() + taken > maxLineBytes_ + 1)
            LineTooLong(lineNumber_ + 1, maxLineBytes_);
        line.append(first, lineFeed);
        begin_ += taken;
        if (lineFeed != last) {
            ++begin_;
            break;
        }
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.size() > maxLineBytes_)
        LineTooLong(lineNumber_ + 1, maxLineBytes_);
    ++lineNumber_;
    return true;
}

std::string InputLines::TakeBuffered()
{
    std::string buffered(buffer_.data() + begin_, buffer_.data() + end_);
    begin_ = end_;
    return buffered;
}
