// The packet field with a packet as long as the settings file can hold (62.9 million characters
// of "00 01 02 ..." by default, or the count given as the first argument): the time of each step a
// user takes with it, paint included, and the peak resident memory after it. One run prints every
// figure. Run it with QT_QPA_PLATFORM=offscreen, or under Xvfb for the X11 paint path.
#include "long_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QtTest>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const qsizetype characters = argc > 1 ? std::atoll(argv[1]) : 62'900'000;
    QString text;
    {
        QString unit;
        for (int byte = 0; byte < 256; ++byte)
            unit += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        text.reserve(characters);
        while (text.size() + unit.size() <= characters)
            text += unit;
        text += unit.left(characters - text.size());
    }
    std::printf("%lld characters; peak before the field: %ld KiB\n", static_cast<long long>(text.size()), PeakKilobytes());

    QWidget host;
    host.resize(420, 40);
    LongLineEdit field(QString(), &host);
    field.setGeometry(10, 10, 393, 21);
    field.setMaxLength(std::numeric_limits<int>::max());
    host.show();
    static_cast<void>(QTest::qWaitForWindowExposed(&host));
    field.setFocus();

    const auto step = [&](const char* name, const std::function<void()>& action) {
        QElapsedTimer timer;
        timer.start();
        action();
        static_cast<void>(field.grab());
        std::printf("%-40s %8.3f s   peak %ld KiB\n", name, static_cast<double>(timer.nsecsElapsed()) * 1e-9,
                    PeakKilobytes());
    };
    step("set and shown", [&] { field.setText(text); });
    text = QString();
    step("Home", [&] { QTest::keyClick(&field, Qt::Key_Home); });
    step("a character typed at the start", [&] { QTest::keyClick(&field, Qt::Key_A); });
    step("another character typed at the start", [&] { QTest::keyClick(&field, Qt::Key_A); });
    step("End", [&] { QTest::keyClick(&field, Qt::Key_End); });
    step("a character typed at the end", [&] { QTest::keyClick(&field, Qt::Key_B); });
    step("Right to the middle and a character", [&] {
        field.setCursorPosition(static_cast<int>(field.text().size() / 2));
        QTest::keyClick(&field, Qt::Key_C);
    });
    step("300 Left presses", [&] {
        for (int press = 0; press < 300; ++press)
            QTest::keyClick(&field, Qt::Key_Left);
    });
    step("Select All", [&] { QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier); });
    step("copy", [&] { QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier); });
    step("a character over the whole text", [&] { QTest::keyClick(&field, Qt::Key_D); });
    step("paste of the whole text", [&] { QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier); });
    std::printf("text after: %lld characters\n", static_cast<long long>(field.text().size()));
    return 0;
}
