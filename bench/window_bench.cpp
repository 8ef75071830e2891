// The real window on full-range searches, each started with a click on Start and timed until the
// window reports the end: the Modbus request (6 B, twelve matches), a 16 KiB and a 1 MiB packet, every
// polynomial a match (65536 lines in the list), and the default fields; against the bare
// hand-over loop of the same mechanism (no CRC, no widget work). Rounds alternate so that all see
// the same machine. Built against an earlier commit's window too (tools/compare-window-bench).
// Run it under Xvfb for the real X11 paint path (make bench does), or with
// QT_QPA_PLATFORM=offscreen.
#include "hand_over_floor.h"
#include "main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <vector>

namespace {

struct Search {
    const char* name;
    QString packet, wanted, startWord;
    int matches;  // lines the list must end with
};

QString RandomPacketText(int bytes)
{
    QString text;
    std::uint32_t seed = 12345;
    for (int i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        text += QStringLiteral("%1").arg((seed >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
    }
    return text.toUpper();
}

double RunSearch(TfmMain& window, const Search& search)
{
    window.edData->setText(search.packet);
    window.edCRC->setText(search.wanted);
    window.edStWD->setText(search.startWord);
    window.edSt->setText(QStringLiteral("0000"));
    window.edEnd->setText(QStringLiteral("FFFF"));
    window.SpeedButton3Click();
    QCoreApplication::processEvents();
    QEventLoop loop;
    QObject::connect(&window, &TfmMain::SearchStopped, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    const QString list = window.meCRC->toPlainText();
    const auto lines = list.isEmpty() ? 0 : list.count(QLatin1Char('\n')) + 1;
    if (window.laCount->text() != QStringLiteral("65536") || window.laPol->text() != QStringLiteral("FFFF") ||
        (search.matches >= 0 && lines != search.matches)) {
        std::fprintf(stderr, "%s: the search did not reach FFFF in 65536 steps with %d lines (%lld)\n", search.name,
                     search.matches, static_cast<long long>(lines));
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
    const QString packet16k = RandomPacketText(16 * 1024);
    const QString packet1m = RandomPacketText(1024 * 1024);
    const std::vector<Search> searches{
        {"Modbus request, 6 B", QStringLiteral("010300000001"), QStringLiteral("840A"), QStringLiteral("FFFF"), 12},
        {"16 KiB packet", packet16k, QStringLiteral("none"), QStringLiteral("FFFF"), 0},
        {"every polynomial a match", QStringLiteral("00"), QStringLiteral("0000"), QStringLiteral("0000"), 65536},
        {"default fields", QStringLiteral("00"), QStringLiteral("0000"), QStringLiteral("FFFF"), -1},
        {"1 MiB packet", packet1m, QStringLiteral("none"), QStringLiteral("FFFF"), 0},
    };
    // WINDOW_BENCH_ROUNDS: fewer rounds when another build's bench alternates with this one.
    const int rounds = qEnvironmentVariableIsSet("WINDOW_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("WINDOW_BENCH_ROUNDS") : 7;
    std::vector<double> floor;
    std::vector<std::vector<double>> seconds(searches.size());
    for (int round = 0; round < rounds; ++round) {
        floor.push_back(bench::HandOverFloor());
        for (std::size_t i = 0; i < searches.size(); ++i)
            seconds[i].push_back(RunSearch(window, searches[i]));
    }
    const auto line = [](const char* what, const std::vector<double>& values) {
        std::printf("%-26s: median %.3f s, %.2f us/step; best %.3f s (%zu rounds of %d steps)\n", what,
                    bench::Median(values), bench::Median(values) * 1e6 / bench::steps, bench::Minimum(values),
                    values.size(), bench::steps);
    };
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    line("hand-over floor", floor);
    for (std::size_t i = 0; i < searches.size(); ++i)
        line(searches[i].name, seconds[i]);
    std::printf("ratio 16 KiB / 6 B: %.3f median (target <= 1.3)\n",
                bench::Median(seconds[1]) / bench::Median(seconds[0]));
    std::printf("ratio every polynomial a match / Modbus (12 lines): %.3f median (target <= 3)\n",
                bench::Median(seconds[2]) / bench::Median(seconds[0]));
    std::printf("ratio 1 MiB / 6 B: %.3f median (target <= 1.3)\n", bench::Median(seconds[4]) / bench::Median(seconds[0]));
    return 0;
}
