// The cost of the real window on a search: a full-range search with the default fields, started
// with a click on Start, against the bare hand-over loop of the same mechanism (no CRC, no widget
// work), both on the same event loop in the same run. Run it under Xvfb for the real X11 paint
// path (make bench does), or with QT_QPA_PLATFORM=offscreen.
#include "hand_over_floor.h"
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
        floor.push_back(bench::HandOverFloor());
        search.push_back(WindowSearch(window));
    }
    const auto line = [](const char* what, const std::vector<double>& seconds) {
        std::printf("%-21s: median %.3f s, %.2f us/step; best %.2f us/step (%zu rounds of %d steps)\n", what,
                    bench::Median(seconds), bench::Median(seconds) * 1e6 / bench::steps,
                    bench::Minimum(seconds) * 1e6 / bench::steps, seconds.size(), bench::steps);
    };
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    line("hand-over floor", floor);
    line("window, default fields", search);
    std::printf("ratio window/floor: %.3f median, %.3f best (target <= 1.3)\n",
                bench::Median(search) / bench::Median(floor), bench::Minimum(search) / bench::Minimum(floor));
    return 0;
}
