// The window with a long packet in its packet field: how fast the idle window answers a click,
// how much of a core it uses while idle, and what a search step of such a packet costs next to
// the same search by a worker whose progress goes nowhere (the CRC and the bare hand-over).
// Run it at an X display (make bench runs it under Xvfb).
//
// The click is a real one: XTEST makes the X server press the mouse button over Clear (which
// takes no focus, so the packet field keeps its blinking cursor), at a random moment, and the
// answer time runs until the button's pixels on the server's screen change.
//   window_answer_bench [characters in millions ...]     default: 3 10
#include "hand_over_floor.h"
#include "crc_register.h"
#include "main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int clicks = 9;  // per packet size
volatile std::uint16_t crcSink;  // keeps the timed CRC from being optimised away
constexpr auto answerTimeout = std::chrono::seconds(20);

// Valid hexadecimal digits, so that a search can convert it.
QString Packet(qsizetype characters)
{
    static const QString digits = QStringLiteral("0123456789ABCDEF");
    QString text;
    text.reserve(characters);
    while (text.size() < characters)
        text += digits;
    text.truncate(characters);
    return text;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Clicks on a screen rectangle through the X server and times each answer.
class ClickProbe {
public:
    explicit ClickProbe(QRect target) : target_(target)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "cannot connect to the X display\n");
            std::exit(1);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~ClickProbe() { xcb_disconnect(connection_); }

    // Seconds from each press to the first change on screen; negative when none came in time.
    std::vector<double> Run(int count)
    {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> pause(100, 700);  // ms; the cursor blinks every 500
        Fake(XCB_MOTION_NOTIFY, 0);
        std::this_thread::sleep_for(std::chrono::seconds(1));  // hover look settled
        std::vector<double> answers;
        for (int click = 0; click < count; ++click) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            const std::vector<std::uint8_t> before = Pixels();
            Fake(XCB_BUTTON_PRESS, 1);
            const auto pressed = Clock::now();
            const bool changed = WaitFor([&](const std::vector<std::uint8_t>& now) { return now != before; });
            answers.push_back(changed ? std::chrono::duration<double>(Clock::now() - pressed).count() : -1.0);
            Fake(XCB_BUTTON_RELEASE, 1);
            WaitFor([&](const std::vector<std::uint8_t>& now) { return now == before; });
        }
        return answers;
    }

private:
    void Fake(std::uint8_t type, std::uint8_t detail)
    {
        const QPoint centre = target_.center();
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME, root_, static_cast<std::int16_t>(centre.x()),
                            static_cast<std::int16_t>(centre.y()), 0);
        xcb_flush(connection_);
    }

    std::vector<std::uint8_t> Pixels()
    {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                                              static_cast<std::int16_t>(target_.x()),
                                              static_cast<std::int16_t>(target_.y()),
                                              static_cast<std::uint16_t>(target_.width()),
                                              static_cast<std::uint16_t>(target_.height()), ~0u),
                                nullptr),
            &std::free);
        if (!image)
            return {};
        const std::uint8_t* data = xcb_get_image_data(image.get());
        return {data, data + xcb_get_image_data_length(image.get())};
    }

    template <typename Done>
    bool WaitFor(Done done)
    {
        const auto deadline = Clock::now() + answerTimeout;
        while (Clock::now() < deadline) {
            if (done(Pixels()))
                return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }

    QRect target_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

void IdleAnswer(TfmMain& window, qsizetype characters)
{
    window.edData->setText(Packet(characters));
    window.edData->setFocus();
    QTest::qWait(1500);  // the first paints of the new text are done

    const double cpuBefore = CpuSeconds();
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(3000);
    const double idleShare = (CpuSeconds() - cpuBefore) / (static_cast<double>(idle.nsecsElapsed()) * 1e-9);

    QPushButton* button = window.SpeedButton3;
    const QRect target(button->mapToGlobal(QPoint(0, 0)), button->size());
    std::vector<double> answers;
    QEventLoop loop;
    std::thread probe([&] {
        answers = ClickProbe(target).Run(clicks);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    probe.join();

    std::sort(answers.begin(), answers.end());
    const long missed = std::count(answers.begin(), answers.end(), -1.0);
    std::printf("%5.1f M characters: idle window uses %3.0f%% of a core; answer to a click: median %.3f s, "
                "slowest %.3f s (%zu clicks%s)\n",
                static_cast<double>(characters) * 1e-6, idleShare * 100, answers[answers.size() / 2], answers.back(),
                answers.size(), missed > 0 ? ", some never answered within 20 s" : "");
}

// Seconds for a search of `steps` polynomials from 0000, started with a click on Start.
double WindowSearch(TfmMain& window, int steps)
{
    window.edSt->setText(QStringLiteral("0000"));
    window.edEnd->setText(QString::asprintf("%04X", steps - 1));
    QEventLoop loop;
    const auto connection = QObject::connect(&window, &TfmMain::SearchStopped, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
    loop.exec();
    QObject::disconnect(connection);
    if (window.laCount->text() != QString::number(steps)) {
        std::fprintf(stderr, "the window's search did not make %d steps\n", steps);
        std::exit(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) * 1e-9;
}

// The same search by a worker whose progress goes nowhere: the CRC and the bare hand-over.
double BareSearch(const SearchParameters& parameters, int steps)
{
    SearchParameters range = parameters;
    range.StartPolynomial = 0;
    range.EndPolynomial = static_cast<std::uint16_t>(steps - 1);
    QObject receiver;
    bench::NullProgress progress;
    const auto channel = ProgressChannel::Create(receiver, progress);
    SearchState state;
    state.Running = true;
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    auto* worker = new FCRC(std::move(range), state, channel);
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->Launch();
    loop.exec();
    const double seconds = static_cast<double>(timer.nsecsElapsed()) * 1e-9;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    channel->Close();
    if (progress.lastCount != steps) {
        std::fprintf(stderr, "the bare search did not make %d steps\n", steps);
        std::exit(1);
    }
    return seconds;
}

// A step's cost is the time that 768 steps take beyond 256, divided by 512: the start
// (converting the packet, starting the thread) is left out, and the worker computes the
// registers ahead in runs of 256 polynomials, so both counts end on a run's end.
void SearchStep(TfmMain& window, qsizetype characters)
{
    const QString packet = Packet(characters);
    window.edData->setText(packet);
    window.edData->setFocus();
    QTest::qWait(1000);
    const SearchParameters parameters = ReadSearchParameters(packet.toStdString(), "0000", "0000", "FFFF", "0000");

    std::vector<double> windowSteps, bareSteps, crcs;
    for (int round = 0; round < 3; ++round) {
        windowSteps.push_back((WindowSearch(window, 768) - WindowSearch(window, 256)) / 512);
        bareSteps.push_back((BareSearch(parameters, 768) - BareSearch(parameters, 256)) / 512);
        QElapsedTimer timer;
        timer.start();
        crcSink = ComputeCrcRegister(parameters.Packet, 0xA001, 0xFFFF);
        crcs.push_back(static_cast<double>(timer.nsecsElapsed()) * 1e-9);
    }
    std::printf("%5.1f M characters: search step in the window %.2f ms, bare worker %.2f ms, CRC alone %.1f ms; "
                "window/bare %.2f (medians of 3 rounds)\n",
                static_cast<double>(characters) * 1e-6, bench::Median(windowSteps) * 1e3,
                bench::Median(bareSteps) * 1e3, bench::Median(crcs) * 1e3,
                bench::Median(windowSteps) / bench::Median(bareSteps));
}

}  // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::fprintf(stderr, "window_answer_bench needs an X display (xvfb-run -a %s)\n", argv[0]);
        return 1;
    }
    // The window remembers its fields in the configuration folder; the user's stays untouched.
    QTemporaryDir configFolder;
    qputenv("XDG_CONFIG_HOME", configFolder.path().toLocal8Bit());
    std::vector<qsizetype> sizes;
    for (int argument = 1; argument < argc; ++argument)
        sizes.push_back(static_cast<qsizetype>(std::atof(argv[argument]) * 1e6));
    if (sizes.empty())
        sizes = {3'000'000, 10'000'000};

    TfmMain window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window) || !QTest::qWaitForWindowActive(&window)) {
        std::fprintf(stderr, "the window was never shown and active\n");
        return 1;
    }
    for (const qsizetype characters : sizes)
        IdleAnswer(window, characters);
    SearchStep(window, sizes.front());
    return 0;
}
