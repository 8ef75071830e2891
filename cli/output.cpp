#include "output.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const char* what, int error)
{
    throw OutputError(std::string(what) + " standard output: " + std::strerror(error));
}

}  // namespace

void WriteOutput(std::string_view text, int descriptor)
{
    while (!text.empty()) {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written > 0) {
            text.remove_prefix(static_cast<std::size_t>(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        // Standard output left non-blocking by whoever started us: wait until it takes more.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{descriptor, POLLOUT, 0};
            if (::poll(&ready, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        Fail("cannot write to", written < 0 ? errno : EIO);
    }
}

void CloseOutput(int descriptor)
{
    // After EINTR the descriptor is closed all the same on Linux; only other errors mean a loss.
    if (::close(descriptor) != 0 && errno != EINTR)
        Fail("cannot close", errno);
}
