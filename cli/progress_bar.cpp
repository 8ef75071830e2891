#include "progress_bar.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

void Draw(const SweepProgress& progress)
{
    constexpr int width = 40;
    const std::uint64_t total = progress.Total.load();
    const std::uint64_t done = progress.Done.load();
    const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
    const int filled = percent * width / 100;
    const std::string bar = std::string(static_cast<std::size_t>(filled), '#') +
                            std::string(static_cast<std::size_t>(width - filled), ' ');
    std::fprintf(stderr, "\rsearching [%s] %3d%%", bar.c_str(), percent);
    std::fflush(stderr);
}

// The bar's thread: the first redraw a third of a second in, then one every tenth; at the end, if
// anything was drawn, the last state (the whole bar once the work is done), then the line cleared.
void DrawUntilStopped(std::stop_token stop, const SweepProgress& progress)
{
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait_for(lock, stop, std::chrono::milliseconds(330), [] { return false; });
    bool drawn = false;
    while (!stop.stop_requested()) {
        Draw(progress);
        drawn = true;
        stopped.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
    if (drawn) {
        Draw(progress);
        std::fprintf(stderr, "\r%*s\r", 60, "");
        std::fflush(stderr);
    }
}

}  // namespace

ProgressBar::ProgressBar(const SweepProgress& progress)
{
    if (!isatty(STDERR_FILENO))
        return;
    // Without a thread to draw it (the system out of threads or memory) the work goes on unseen.
    try {
        drawing_ = std::jthread(DrawUntilStopped, std::cref(progress));
    } catch (const std::system_error&) {
    }
}

ProgressBar::~ProgressBar()
{
    if (drawing_.joinable()) {
        drawing_.request_stop();
        drawing_.join();
    }
}
