// µs per step of a full 65536-step search through FCRC with a progress that does nothing, on a
// real event loop, against the floor of the design: the same hand-over, step after step, with no
// CRC work at all. Rounds alternate so that both see the same machine.
#include "calcCRC.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class NullProgress : public SearchProgress {
public:
    void ShowPolynomial(std::uint16_t) override {}
    void AddMatchLine(const std::string&) override { ++matches; }
    void ShowCount(std::int32_t count) override { lastCount = count; }
    void ShowStopped() override { stopped = true; }
    int matches = 0;
    std::int32_t lastCount = 0;
    bool stopped = false;
};

constexpr int steps = 65536;

// Runs the loop until `thread` has finished and returns the elapsed time in seconds.
double Run(QThread* thread)
{
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    thread->start();
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    thread->wait();
    return seconds;
}

double HandOverFloor(QObject& receiver)
{
    NullProgress progress;
    auto channel = ProgressChannel::Create(receiver, progress);
    QThread* thread = QThread::create([&] {
        LowerCurrentThreadPriority();
        for (int count = 1; count <= steps; ++count)
            channel->HandOver(StepReport{static_cast<std::uint16_t>(count - 1), std::nullopt, count});
        channel->HandOverStopped();
    });
    const double seconds = Run(thread);
    delete thread;
    channel->Close();
    if (progress.lastCount != steps || !progress.stopped) {
        std::fprintf(stderr, "floor loop did not hand over every step\n");
        std::exit(1);
    }
    return seconds;
}

double FullSearch(QObject& receiver)
{
    NullProgress progress;
    auto channel = ProgressChannel::Create(receiver, progress);
    SearchState state;
    state.Running = true;
    auto* worker = new FCRC(SearchParameters{{0x01, 0x03, 0x00, 0x00, 0x00, 0x01}, 0x0000, 0xFFFF, 0xFFFF, "840A"},
                            state, channel);
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    worker->Launch();
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    channel->Close();
    if (progress.lastCount != steps || progress.matches != 12 || !progress.stopped) {
        std::fprintf(stderr, "search did not find the twelve Modbus polynomials in 65536 steps\n");
        std::exit(1);
    }
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QObject receiver;
    const int rounds = 15;
    std::vector<double> floor, search;
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(HandOverFloor(receiver));
        search.push_back(FullSearch(receiver));
    }
    const double floorSeconds = Median(floor);
    const double searchSeconds = Median(search);
    std::printf("hand-over floor  : %.3f s for %d steps, %.2f us/step (median of %d)\n", floorSeconds, steps,
                floorSeconds * 1e6 / steps, rounds);
    std::printf("full search (6 B): %.3f s for %d steps, %.2f us/step (median of %d)\n", searchSeconds, steps,
                searchSeconds * 1e6 / steps, rounds);
    std::printf("ratio search/floor: %.3f (target <= 1.2)\n", searchSeconds / floorSeconds);
    return 0;
}
