// µs per step of a full 65536-step search through FCRC with a progress that does nothing, on a
// real event loop, against two floors: the same hand-over step after step with no CRC work at all,
// and two threads spinning on one atomic word; and against Qt's plain blocking hand-over loop.
// Rounds alternate so that all see the same machine.
#include "hand_over_floor.h"

#include <QCoreApplication>

namespace {

double FullSearch()
{
    QObject receiver;
    bench::NullProgress progress;
    auto channel = ProgressChannel::Create(receiver, progress);
    SearchState state;
    state.Running = true;
    auto* worker = new FCRC(SearchParameters{{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0000, 0xFFFF, 0xFFFF, "840A"},
                            state, channel);
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    if (!worker->Launch()) {
        std::fprintf(stderr, "no thread for the search\n");
        std::exit(1);
    }
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    channel->Close();
    if (progress.lastCount != bench::steps || progress.matches != 12 || !progress.stopped) {
        std::fprintf(stderr, "the search did not find the twelve Modbus polynomials in 65536 steps\n");
        std::exit(1);
    }
    return seconds;
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const int rounds = qEnvironmentVariableIsSet("SEARCH_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("SEARCH_BENCH_ROUNDS") : 15;
    std::vector<double> spin, floor, blocking, search;
    for (int round = 0; round < rounds; ++round) {
        spin.push_back(bench::SpinFloor());
        floor.push_back(bench::HandOverFloor());
        blocking.push_back(bench::BlockingHandOverLoop());
        search.push_back(FullSearch());
    }
    const auto line = [](const char* what, const std::vector<double>& seconds) {
        std::printf("%-18s: median %.3f s, %.2f us/step; best %.2f us/step (%zu rounds of %d steps)\n", what,
                    bench::Median(seconds), bench::Median(seconds) * 1e6 / bench::steps,
                    bench::Minimum(seconds) * 1e6 / bench::steps, seconds.size(), bench::steps);
    };
    line("spin floor", spin);
    line("hand-over floor", floor);
    line("blocking loop", blocking);
    line("full search (6 B)", search);
    std::printf("ratio search/spin floor: %.3f median, %.3f best (target <= 2)\n",
                bench::Median(search) / bench::Median(spin), bench::Minimum(search) / bench::Minimum(spin));
    std::printf("ratio search/hand-over floor: %.3f median, %.3f best\n",
                bench::Median(search) / bench::Median(floor), bench::Minimum(search) / bench::Minimum(floor));
    std::printf("ratio search/blocking loop: %.3f median, %.3f best\n", bench::Median(search) / bench::Median(blocking),
                bench::Minimum(search) / bench::Minimum(blocking));
    return 0;
}
