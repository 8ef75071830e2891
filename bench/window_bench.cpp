// The cost of the real window on a search: a full-range search with the default fields, started
// with a click on Start, against the bare hand-over loop of the same mechanism (no CRC, no widget
// work), both on the same event loop in the same run. Run it under Xvfb for the real X11 paint
// path (make bench does), or with QT_QPA_PLATFORM=offscreen.
#include "main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class NullProgress : public SearchProgress {
public:
    void ShowPolynomial(std::uint16_t) override {}
    void AddMatchLine(const std::string&) override {}
    void ShowCount(std::int32_t count) override { lastCount = count; }
    void ShowStopped() override {}
    std::int32_t lastCount = 0;
};

constexpr int steps = 65536;

double HandOverFloor()
{
    QObject receiver;
    NullProgress progress;
    auto channel = ProgressChannel::Create(receiver, progress);
    QThread* thread = QThread::create([&] {
        LowerCurrentThreadPriority();
        for (int count = 1; count <= steps; ++count)
            channel->HandOver(StepReport{static_cast<std::uint16_t>(count - 1), std::nullopt, count});
        channel->HandOverStopped();
    });
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    thread->start();
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    thread->wait();
    delete thread;
    channel->Close();
    if (progress.lastCount != steps) {
        std::fprintf(stderr, "the floor loop did not hand over every step\n");
        std::exit(1);
    }
    return seconds;
}

double WindowSearch(TfmMain& window)
{
    window.edSt->setText(QStringLiteral("0000"));
    QEventLoop loop;
    QObject::connect(&window, &TfmMain::SearchStopped, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    if (window.laCount->text() != QStringLiteral("65536") || window.laPol->text() != QStringLiteral("FFFF")) {
        std::fprintf(stderr, "the window's search did not reach FFFF in 65536 steps\n");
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
    QApplication application(argc, argv);
    // The window remembers its fields in the configuration folder; the user's stays untouched.
    QTemporaryDir configFolder;
    qputenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit());
    TfmMain window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    const int rounds = 9;
    std::vector<double> floor, search;
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(HandOverFloor());
        search.push_back(WindowSearch(window));
    }
    const double floorSeconds = Median(floor);
    const double searchSeconds = Median(search);
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    std::printf("hand-over floor      : %.3f s for %d steps, %.2f us/step (median of %d)\n", floorSeconds, steps,
                floorSeconds * 1e6 / steps, rounds);
    std::printf("window, default text : %.3f s for %d steps, %.2f us/step (median of %d)\n", searchSeconds, steps,
                searchSeconds * 1e6 / steps, rounds);
    std::printf("ratio window/floor: %.3f (target <= 1.3)\n", searchSeconds / floorSeconds);
    return 0;
}
