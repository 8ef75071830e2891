// The real window's full range of the Modbus request (6 B, 0000 to FFFF), started with a click on
// Start and timed until the window reports the end, each time next to Qt's plain blocking
// hand-over loop (hand_over_floor.h): ten pairs on the machine as it is, then ten with two
// CPU-bound processes per core that the bench starts and ends itself. The two of a pair run one
// after the other, in alternating order, so that both see the same machine; each pair prints its
// ratio, and each half its largest ratio and the ratio of the sums.
// Run it under Xvfb (make bench does), or with QT_QPA_PLATFORM=offscreen.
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

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The busy processes: started by Start(), ended by End(), by the exit of this process whatever
// its way out (each is killed by the kernel when its parent goes), and by std::exit().
std::vector<pid_t> busyProcesses;

void EndBusyProcesses()
{
    for (const pid_t pid : busyProcesses)
        kill(pid, SIGKILL);
    for (const pid_t pid : busyProcesses)
        waitpid(pid, nullptr, 0);
    busyProcesses.clear();
}

void StartBusyProcesses(int count)
{
    const pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
        const pid_t pid = fork();
        if (pid < 0) {
            std::perror("fork");
            std::exit(1);
        }
        if (pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent)
                _exit(0);
            volatile unsigned long spins = 0;
            for (;;)
                spins = spins + 1;
        }
        busyProcesses.push_back(pid);
    }
    // Until each has had the CPU a while, as a build's compilers have.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double FullRange(TfmMain& window)
{
    window.edData->setText(QStringLiteral("010300000001"));
    window.edCRC->setText(QStringLiteral("840A"));
    window.edStWD->setText(QStringLiteral("FFFF"));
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
    if (window.laCount->text() != QStringLiteral("65536") || window.laPol->text() != QStringLiteral("FFFF") ||
        list.count(QLatin1Char('\n')) + 1 != 12) {
        std::fprintf(stderr, "the search did not reach FFFF in 65536 steps with its twelve matches\n");
        std::exit(1);
    }
    return seconds;
}

struct Half {
    double maxRatio = 0;
    double search = 0;
    double blocking = 0;
};

Half Pairs(TfmMain& window, const char* machine, int pairs)
{
    Half half;
    for (int pair = 0; pair < pairs; ++pair) {
        double search = 0;
        double blocking = 0;
        if (pair % 2 == 0) {
            search = FullRange(window);
            blocking = bench::BlockingHandOverLoop();
        } else {
            blocking = bench::BlockingHandOverLoop();
            search = FullRange(window);
        }
        const double ratio = search / blocking;
        std::printf("%s pair %2d: search %.3f s, blocking loop %.3f s, ratio %.3f\n", machine, pair + 1, search,
                    blocking, ratio);
        std::fflush(stdout);
        half.maxRatio = std::max(half.maxRatio, ratio);
        half.search += search;
        half.blocking += blocking;
    }
    return half;
}

}  // namespace

int main(int argc, char* argv[])
{
    std::atexit(EndBusyProcesses);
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
    // WINDOW_BUSY_BENCH_PAIRS: fewer pairs for a quick look.
    const int pairs = qEnvironmentVariableIsSet("WINDOW_BUSY_BENCH_PAIRS")
                          ? qEnvironmentVariableIntValue("WINDOW_BUSY_BENCH_PAIRS")
                          : 10;
    const int cpus = QThread::idealThreadCount();
    std::printf("platform %s, %d CPUs, load average before %s\n", qPrintable(QGuiApplication::platformName()), cpus,
                LoadAverage().c_str());
    const Half quiet = Pairs(window, "quiet", pairs);
    StartBusyProcesses(2 * cpus);
    const Half busy = Pairs(window, "busy ", pairs);
    EndBusyProcesses();
    const auto summary = [](const char* machine, const Half& half, const char* target) {
        std::printf("%s: largest ratio %.3f, summed ratio %.3f (search %.3f s, blocking loop %.3f s); target %s\n",
                    machine, half.maxRatio, half.search / half.blocking, half.search, half.blocking, target);
    };
    summary("quiet", quiet, "summed <= 0.05");
    summary("busy (2 CPU-bound processes per CPU)", busy, "largest <= 1, summed <= 0.5");
    return 0;
}
