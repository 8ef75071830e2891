#include "main_window.h"
#include "stored_settings.h"

#include "event_loop_wait.h"
#include "modbus_example.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

constexpr int searchTimeout = 120'000;  // ms; a full range takes about a second

QStringList Lines(const TfmMain& window)
{
    QString text = window.meCRC->toPlainText();
    return text.isEmpty() ? QStringList{} : text.split(QLatin1Char('\n'));
}

// Types as the user does; text that has no key on a US keyboard is pasted.
void Type(QLineEdit* edit, const QString& text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    bool ascii = true;
    for (const QChar character : text)
        ascii = ascii && character.unicode() >= 0x20 && character.unicode() < 0x7F;
    if (ascii)
        QTest::keyClicks(edit, text);
    else
        edit->insert(text);
}

void Click(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

// What the user sees, to check that a command changed nothing.
struct Snapshot {
    QStringList fields;
    QString status, count, polynomial, list;

    explicit Snapshot(const TfmMain& w)
        : fields{w.edData->text(), w.edCRC->text(), w.edStWD->text(), w.edSt->text(), w.edEnd->text()},
          status(w.laStatus->text()), count(w.laCount->text()), polynomial(w.laPol->text()),
          list(w.meCRC->toPlainText())
    {
    }
    bool operator==(const Snapshot&) const = default;
};

// The message box that a click opens, as it stood; it is closed with its OK button.
struct ErrorBox {
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    bool seen = false;
};

// Runs `command`, closing with its OK button the first message box that it opens.
ErrorBox ExpectingErrorBox(const std::function<void()>& command)
{
    ErrorBox seenBox;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seenBox = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()), true};
        box->button(QMessageBox::Ok)->click();
    });
    command();
    return seenBox;
}

ErrorBox ClickExpectingErrorBox(QAbstractButton* button)
{
    return ExpectingErrorBox([button] { Click(button); });
}

// The number the next file descriptor would get: as a limit on open files, it leaves none to spare.
rlim_t LowestFreeDescriptor()
{
    const int descriptor = ::dup(0);
    ::close(descriptor);
    return static_cast<rlim_t>(descriptor);
}

// Descriptors left to a sanitizer runtime, which opens a pipe to check that memory can be read
// (UndefinedBehaviorSanitizer's type check reports an invalid object where it cannot).
#ifdef CRC16POLY_SANITIZED
constexpr rlim_t sanitizerReserve = 2;
#else
constexpr rlim_t sanitizerReserve = 0;
#endif

// Lowers the limit on open files for the lifetime of the object.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit)
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &saved_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit saved_{};
};

}  // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Every test starts as a first run, with a settings folder of its own.
        configFolder = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", configFolder->path().toLocal8Bit());
        window = std::make_unique<TfmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        window.reset();
        configFolder.reset();
    }

    void initialState();
    void controlsAndPlaces_data();
    void controlsAndPlaces();
    void keyboardAndScreenReader();
    void keysStartAndStop_data();
    void keysStartAndStop();
    void tabMovesInAndOutOfTheList();
    void startFromSearchStoppedRunsANewSearch();
    void everyPolynomialMatches();
    void searchWithNoDescriptorLeft();
    void closeWithNoDescriptorLeft();
    void fieldsHaveNoLengthLimit();
    void modbusRequestThroughClicks();
    void conversionErrorChangesNothing_data();
    void conversionErrorChangesNothing();
    void failedStartLeavesTheRunningSearchAlone();
    void startWhileRunningIsIgnored();
    void stopThenStartResumesFromTheStartPolynomial();
    void stopWhileIdleChangesNothing();
    void clearDuringSearch();
    void matchesOfTwoSearchesAccumulate();
    void closeDuringSearch();
    void searchPaintsAFewTimesAndEndsUpToDate();
    void hostileTextIsRejectedOrSearched_data();
    void hostileTextIsRejectedOrSearched();
    void megabytePacket();
    void hugePacketThroughClipboardIsSearchedWhole();
    void titleFromExecutableName_data();
    void titleFromExecutableName();
    void errorBoxText_data();
    void errorBoxText();

private:
    // Fields for a search with work for the window at every step: 128 KiB of zero bytes from the
    // start word 0000 give the register 0000 for every polynomial, so every polynomial is a match.
    void UseLongPacket()
    {
        window->edData->setText(QString(256 * 1024, QLatin1Char('0')));
        window->edStWD->setText(QStringLiteral("0000"));
    }

    // Runs the event loop until the running search has carried out `steps` steps, one pass at a
    // time; true when it is still running then. A pass carries out steps for a few milliseconds at
    // most, and a full range needs many passes on any machine, so that a test can act on a search
    // in the middle of it however fast the search is.
    bool RunSteps(std::int32_t steps)
    {
        QElapsedTimer timer;
        timer.start();
        while (window->IsSearching() && window->StepsCarriedOut() < steps && timer.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return window->IsSearching() && window->StepsCarriedOut() >= steps;
    }

    // Starts a search with Start and waits until its worker has gone.
    void RunToEnd()
    {
        Click(window->SpeedButton1);
        QVERIFY(window->IsSearching());
        QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
        QCOMPARE(window->laStatus->text(), QStringLiteral("Остановлено"));
    }

    std::unique_ptr<QTemporaryDir> configFolder;
    std::unique_ptr<TfmMain> window;
};

void TestMainWindow::initialState()
{
    TfmMain& w = *window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Подбор полинома для CRC16"));
    QCOMPARE(w.objectName(), QStringLiteral("fmMain"));
    QCOMPARE(w.edData->text(), QStringLiteral("00"));
    QCOMPARE(w.edCRC->text(), QStringLiteral("0000"));
    QCOMPARE(w.edStWD->text(), QStringLiteral("FFFF"));
    QCOMPARE(w.edSt->text(), QStringLiteral("0000"));
    QCOMPARE(w.edEnd->text(), QStringLiteral("FFFF"));
    QCOMPARE(w.laStatus->text(), QStringLiteral("Остановлено"));
    QCOMPARE(w.laCount->text(), QStringLiteral("0"));
    QCOMPARE(w.laPol->text(), QStringLiteral("0000"));
    QVERIFY(w.meCRC->toPlainText().isEmpty());
    QVERIFY(!w.meCRC->isReadOnly());
    QCOMPARE(w.meCRC->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(w.meCRC->lineWrapMode(), QPlainTextEdit::WidgetWidth);

    // A fixed size with a close box and neither minimise nor maximise box.
    QCOMPARE(w.size(), QSize(528, 506));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.font().pointSizeF(), 8.0);
}

void TestMainWindow::controlsAndPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");  // an empty size: the label sizes itself
    QTest::addColumn<QString>("text");

    QTest::newRow("Panel1") << "Panel1" << QRect(0, 0, 528, 129) << "";
    QTest::newRow("Label1") << "Label1" << QRect(8, 8, 0, 0) << "Пакет данных (HEX)";
    QTest::newRow("edData") << "edData" << QRect(120, 4, 393, 21) << "00";
    QTest::newRow("Label2") << "Label2" << QRect(37, 30, 0, 0) << "Искомый CRC";
    QTest::newRow("edCRC") << "edCRC" << QRect(120, 26, 41, 21) << "0000";
    QTest::newRow("Label7") << "Label7" << QRect(24, 52, 0, 0) << "Стартовое слово";
    QTest::newRow("edStWD") << "edStWD" << QRect(120, 48, 41, 21) << "FFFF";
    QTest::newRow("Label3") << "Label3" << QRect(7, 74, 0, 0) << "Стартовый полином";
    QTest::newRow("edSt") << "edSt" << QRect(119, 70, 65, 21) << "0000";
    QTest::newRow("Label4") << "Label4" << QRect(215, 74, 0, 0) << "Конечный полином";
    QTest::newRow("edEnd") << "edEnd" << QRect(319, 70, 73, 21) << "FFFF";
    QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(8, 102, 81, 22) << "Старт";
    QTest::newRow("SpeedButton2") << "SpeedButton2" << QRect(88, 102, 81, 22) << "Стоп";
    QTest::newRow("SpeedButton3") << "SpeedButton3" << QRect(168, 102, 81, 22) << "Clear";
    QTest::newRow("meCRC") << "meCRC" << QRect(0, 129, 337, 377) << "";
    QTest::newRow("Label5") << "Label5" << QRect(344, 135, 0, 0) << "Статус:";
    QTest::newRow("laStatus") << "laStatus" << QRect(392, 135, 0, 0) << "Остановлено";
    QTest::newRow("Label6") << "Label6" << QRect(344, 159, 0, 0) << "Просчитано вариантов:";
    QTest::newRow("laCount") << "laCount" << QRect(472, 159, 0, 0) << "0";
    QTest::newRow("laPol1") << "laPol1" << QRect(414, 175, 0, 0) << "Полином:";
    QTest::newRow("laPol") << "laPol" << QRect(472, 175, 0, 0) << "0000";
}

void TestMainWindow::controlsAndPlaces()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    auto* control = window->findChild<QWidget*>(name);
    QVERIFY(control);
    // Places are in the window's own coordinates, the panel's children included, since the
    // panel stands at 0,0.
    const QRect actual(control->mapTo(window.get(), QPoint(0, 0)), control->size());
    QCOMPARE(actual.topLeft(), geometry.topLeft());
    if (!geometry.size().isEmpty())
        QCOMPARE(actual.size(), geometry.size());
    if (auto* label = qobject_cast<QLabel*>(control)) {
        QCOMPARE(label->text(), text);
        // A label sizes itself to its text and ends before whatever stands to its right.
        QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
        for (QWidget* other : window->findChildren<QWidget*>()) {
            if (other == label || other == window->Panel1 || other->isAncestorOf(label) || !other->isVisible() ||
                other->parentWidget() == window->meCRC || other->window() != window.get() ||
                other->parentWidget() != label->parentWidget())
                continue;
            const QRect textRect(label->pos(), QSize(label->fontMetrics().horizontalAdvance(text), label->height()));
            QVERIFY2(!textRect.intersects(other->geometry()),
                     qPrintable(name + " overlaps " + other->objectName()));
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(edit->text(), text);
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
        QCOMPARE(button->text(), text);
    }
}

void TestMainWindow::keyboardAndScreenReader()
{
    TfmMain& w = *window;
    // Tab goes through the fields in their order, then to the list.
    const QList<QWidget*> order{w.edData, w.edCRC, w.edSt, w.edEnd, w.edStWD, w.meCRC};
    for (qsizetype i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        while (next->focusPolicy() == Qt::NoFocus || !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        QCOMPARE(next, order[i + 1]);
    }
    // The buttons act on a click only and leave the focus where the user is typing.
    w.edCRC->setFocus();
    for (QPushButton* button : {w.SpeedButton1, w.SpeedButton2, w.SpeedButton3})
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    Click(w.SpeedButton3);
    QCOMPARE(QApplication::focusWidget(), w.edCRC);

    const QList<std::pair<QLabel*, QLineEdit*>> buddies{
        {w.Label1, w.edData}, {w.Label2, w.edCRC}, {w.Label7, w.edStWD}, {w.Label3, w.edSt}, {w.Label4, w.edEnd}};
    for (const auto& [label, edit] : buddies) {
        QCOMPARE(label->buddy(), edit);
        QCOMPARE(edit->accessibleName(), label->text());
        QVERIFY(label->accessibleName().isEmpty() || label->accessibleName() == label->text());
    }
    for (QWidget* control : std::initializer_list<QWidget*>{w.SpeedButton1, w.SpeedButton2, w.SpeedButton3, w.meCRC})
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    // A value label is heard with what it is: "Полином: 0000", not a bare "0000".
    QCOMPARE(w.laStatus->accessibleDescription(), QStringLiteral("Статус"));
    QCOMPARE(w.laCount->accessibleDescription(), QStringLiteral("Просчитано вариантов"));
    QCOMPARE(w.laPol->accessibleDescription(), QStringLiteral("Полином"));
}

void TestMainWindow::keysStartAndStop_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return in the packet") << "edData" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Return in the wanted CRC") << "edCRC" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Return in the start word") << "edStWD" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Return in the start polynomial") << "edSt" << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("keypad Enter in the end polynomial") << "edEnd" << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

// From the keyboard alone: Return or Enter in a field starts, Escape in a field or the list stops.
void TestMainWindow::keysStartAndStop()
{
    QFETCH(QString, field);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    auto* edit = window->findChild<QLineEdit*>(field);
    UseLongPacket();
    window->activateWindow();
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(window->IsSearching());
    QCOMPARE(window->laStatus->text(), QStringLiteral("Идет расчет"));
    QVERIFY(RunSteps(100));
    // Return again leaves the running search alone.
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::keyClick(edit, Qt::Key_Escape);
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QVERIFY(window->laCount->text().toInt() < 65536);
    QCOMPARE(window->edSt->text().toInt(nullptr, 16), window->laCount->text().toInt() - 1);

    // Escape in the list, and Return with a bad packet, which shows the box and starts nothing.
    Type(window->edEnd, QStringLiteral("FFFF"));
    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(RunSteps(100));
    window->meCRC->setFocus();
    QTest::keyClick(window->meCRC, Qt::Key_Escape);
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QVERIFY(window->laCount->text().toInt() < 65536);

    window->edData->setText(QStringLiteral("0G"));
    edit->setFocus();
    const ErrorBox box = ExpectingErrorBox([&] { QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers)); });
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("'$0G' is not a valid integer value."));
    QVERIFY(!window->IsSearching());
    QCOMPARE(window->focusWidget(), window->edData);
}

void TestMainWindow::tabMovesInAndOutOfTheList()
{
    window->activateWindow();
    window->edStWD->setFocus();
    QTest::keyClick(window->edStWD, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->meCRC);
    QTest::keyClick(window->meCRC, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window->edData);
    window->meCRC->setFocus();
    QTest::keyClick(window->meCRC, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window->edStWD);
    QVERIFY(window->meCRC->toPlainText().isEmpty());
    // The list stays a text the user can type into.
    QVERIFY(!window->meCRC->isReadOnly());
}

// A Start connected to the end of a search runs the next search instead of waiting for a worker
// that waits for the window.
void TestMainWindow::startFromSearchStoppedRunsANewSearch()
{
    Type(window->edEnd, QStringLiteral("00FF"));
    int stops = 0;
    connect(window.get(), &TfmMain::SearchStopped, window.get(), [&] {
        if (++stops == 1) {
            window->edSt->setText(QStringLiteral("0100"));
            window->edEnd->setText(QStringLiteral("0102"));
            window->SpeedButton1Click();
        }
    });
    Click(window->SpeedButton1);
    QVERIFY(WaitUntil([&] { return stops == 2; }, 120'000));
    QCOMPARE(window->laCount->text(), QStringLiteral("3"));
    QCOMPARE(window->laPol->text(), QStringLiteral("0102"));
    QVERIFY(!window->IsSearching());
}

// Packet 00 from the start word 0000 gives the register 0000 whatever the polynomial: every
// polynomial is a match, and every line is in the list, in order.
void TestMainWindow::everyPolynomialMatches()
{
    Type(window->edStWD, QStringLiteral("0000"));
    RunToEnd();
    const QStringList lines = Lines(*window);
    QCOMPARE(lines.size(), 65536);
    for (int polynomial = 0; polynomial < 65536; ++polynomial) {
        const QString digits = QStringLiteral("%1").arg(polynomial, 4, 16, QLatin1Char('0')).toUpper();
        if (lines[polynomial] != QStringLiteral("CRC - 0000 совпал. Полином -> ") + digits)
            QFAIL(qPrintable(QStringLiteral("line %1 reads %2").arg(polynomial).arg(lines[polynomial])));
    }
}

// A search needs no file descriptor: with none to spare, it runs to its end.
void TestMainWindow::searchWithNoDescriptorLeft()
{
    Type(window->edEnd, QStringLiteral("000F"));
    {
        const DescriptorLimit limit(LowestFreeDescriptor() + sanitizerReserve);
        RunToEnd();
    }
    QCOMPARE(window->laCount->text(), QStringLiteral("16"));
    QCOMPARE(window->edSt->text(), QStringLiteral("000F"));
}

// Closing needs no new file descriptor for the search: with none left mid-search, the close ends
// the search and goes on to the save, which at most reports that it cannot write.
void TestMainWindow::closeWithNoDescriptorLeft()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(100));
    const DescriptorLimit limit(LowestFreeDescriptor() + sanitizerReserve);
    bool closed = false;
    ExpectingErrorBox([&] { closed = window->close(); });
    QVERIFY(closed);
    QVERIFY(!window->IsSearching());
    QCOMPARE(window->edSt->text().toInt(nullptr, 16), window->laCount->text().toInt() - 1);
}

void TestMainWindow::fieldsHaveNoLengthLimit()
{
    const QString longPacket(100'000, QLatin1Char('A'));
    for (QLineEdit* edit : {window->edData, window->edCRC, window->edStWD, window->edSt, window->edEnd}) {
        edit->setText(longPacket);
        QCOMPARE(edit->text().size(), longPacket.size());
    }
}

void TestMainWindow::modbusRequestThroughClicks()
{
    Type(window->edData, QStringLiteral("010300000001"));
    Type(window->edCRC, QStringLiteral("840A"));
    Click(window->SpeedButton1);
    QCOMPARE(window->laStatus->text(), QStringLiteral("Идет расчет"));
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));

    QStringList expected;
    for (const char* line : modbusMatchLines)
        expected << QString::fromUtf8(line);
    QCOMPARE(Lines(*window), expected);
    QCOMPARE(window->laCount->text(), QStringLiteral("65536"));
    QCOMPARE(window->laPol->text(), QStringLiteral("FFFF"));
    QCOMPARE(window->edSt->text(), QStringLiteral("FFFF"));
    QCOMPARE(window->laStatus->text(), QStringLiteral("Остановлено"));
}

void TestMainWindow::conversionErrorChangesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("packet with a bad digit") << "edData" << "0G" << "'$0G' is not a valid integer value.";
    QTest::newRow("packet with blanks") << "edData" << "01 02" << "'$ 0' is not a valid integer value.";
    QTest::newRow("packet in Cyrillic") << "edData" << "Ж1" << "'$Ж1' is not a valid integer value.";
    QTest::newRow("start polynomial with a prefix") << "edSt" << "0x12" << "'$0x12' is not a valid integer value.";
    QTest::newRow("empty end polynomial") << "edEnd" << "" << "'$' is not a valid integer value.";
    QTest::newRow("start word with a sign") << "edStWD" << "-1" << "'$-1' is not a valid integer value.";
}

void TestMainWindow::conversionErrorChangesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    window->meCRC->setPlainText(QStringLiteral("a line typed by the user"));
    Type(window->findChild<QLineEdit*>(field), text);
    const Snapshot before(*window);

    const ErrorBox box = ClickExpectingErrorBox(window->SpeedButton1);
    QVERIFY(box.seen);
    QCOMPARE(box.caption, QCoreApplication::applicationName());
    QCOMPARE(box.icon, QMessageBox::Critical);
    QCOMPARE(box.text, message);
    QCOMPARE(box.buttons, 1);
    QVERIFY(!window->IsSearching());
    // The box closes onto the field that failed, its text selected for retyping.
    QCOMPARE(window->focusWidget(), window->findChild<QLineEdit*>(field));
    QCOMPARE(window->findChild<QLineEdit*>(field)->selectedText(), text);
    QTest::qWait(50);
    QVERIFY(Snapshot(*window) == before);
}

void TestMainWindow::failedStartLeavesTheRunningSearchAlone()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(100));

    Type(window->edData, QStringLiteral("0G"));
    const ErrorBox box = ClickExpectingErrorBox(window->SpeedButton1);
    QVERIFY(box.seen);
    QCOMPARE(box.text, QStringLiteral("'$0G' is not a valid integer value."));
    QCOMPARE(window->laStatus->text(), QStringLiteral("Идет расчет"));

    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QCOMPARE(window->laCount->text(), QStringLiteral("65536"));
    QCOMPARE(Lines(*window).size(), 65536);
}

void TestMainWindow::startWhileRunningIsIgnored()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(100));
    // The new range would end at once; the running search keeps its own.
    Type(window->edEnd, QStringLiteral("0000"));
    Click(window->SpeedButton1);
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QCOMPARE(window->laCount->text(), QStringLiteral("65536"));
    QCOMPARE(window->laPol->text(), QStringLiteral("FFFF"));
}

void TestMainWindow::stopThenStartResumesFromTheStartPolynomial()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(100));
    Click(window->SpeedButton2);
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QCOMPARE(window->laStatus->text(), QStringLiteral("Остановлено"));

    const QString last = window->edSt->text();
    QCOMPARE(window->laPol->text(), last);
    const int count = window->laCount->text().toInt();
    QCOMPARE(last.toInt(nullptr, 16), count - 1);  // 0000 was step 1
    QVERIFY(count < 65536);

    // Start again over three polynomials: the one shown is tested again, as step 1.
    const int end = (last.toInt(nullptr, 16) + 2) & 0xFFFF;
    Type(window->edEnd, QStringLiteral("%1").arg(end, 4, 16, QLatin1Char('0')).toUpper());
    RunToEnd();
    QCOMPARE(window->laCount->text(), QStringLiteral("3"));
    QCOMPARE(window->edSt->text(), window->edEnd->text());
}

void TestMainWindow::stopWhileIdleChangesNothing()
{
    const Snapshot before(*window);
    Click(window->SpeedButton2);
    QTest::qWait(20);
    QVERIFY(Snapshot(*window) == before);
    // And the next search runs as usual.
    Type(window->edEnd, QStringLiteral("0003"));
    RunToEnd();
    QCOMPARE(window->laCount->text(), QStringLiteral("4"));
}

void TestMainWindow::clearDuringSearch()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(101));
    Click(window->SpeedButton3);
    QVERIFY(window->meCRC->toPlainText().isEmpty());
    QVERIFY(window->IsSearching());
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));

    // The later matches went on into the emptied list, in order, up to the end polynomial.
    const QStringList lines = Lines(*window);
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.size() < 65536 - 100);
    const int first = lines.front().right(4).toInt(nullptr, 16);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString digits = QStringLiteral("%1").arg(first + int(i), 4, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(lines[i], QStringLiteral("CRC - 0000 совпал. Полином -> ") + digits);
    }
    QCOMPARE(lines.back().right(4), QStringLiteral("FFFF"));
}

void TestMainWindow::matchesOfTwoSearchesAccumulate()
{
    Type(window->edData, QStringLiteral("010300000001"));
    Type(window->edCRC, QStringLiteral("840A"));
    Type(window->edSt, QStringLiteral("A000"));
    Type(window->edEnd, QStringLiteral("A0FF"));
    RunToEnd();
    Type(window->edSt, QStringLiteral("6000"));
    Type(window->edEnd, QStringLiteral("6000"));
    RunToEnd();
    QCOMPARE(Lines(*window), (QStringList{"CRC - 840A совпал. Полином -> A001", "CRC - 840A совпал. Полином -> 6000"}));
}

void TestMainWindow::closeDuringSearch()
{
    UseLongPacket();
    Click(window->SpeedButton1);
    QVERIFY(RunSteps(100));

    QVERIFY(window->close());
    QVERIFY(!window->IsSearching());
    const Snapshot atClose(*window);
    QCOMPARE(window->edSt->text(), window->laPol->text());
    QCOMPARE(window->edSt->text().toInt(nullptr, 16), window->laCount->text().toInt() - 1);

    // No report reaches the window once it has begun to close.
    QTest::qWait(100);
    QVERIFY(Snapshot(*window) == atClose);
    QCOMPARE(window->laStatus->text(), QStringLiteral("Идет расчет"));
    window.reset();
    QTest::qWait(20);
}

// Records, for each paint of a widget, the text it had then.
class PaintRecorder : public QObject {
public:
    QStringList paintedTexts;
    std::function<QString()> text;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paintedTexts << text();
        return false;
    }
};

void TestMainWindow::searchPaintsAFewTimesAndEndsUpToDate()
{
    PaintRecorder count, field;
    count.text = [&] { return window->laCount->text(); };
    field.text = [&] { return window->edSt->text(); };
    window->laCount->installEventFilter(&count);
    window->edSt->installEventFilter(&field);
    QElapsedTimer timer;
    timer.start();
    RunToEnd();
    const qint64 elapsed = timer.elapsed();
    QVERIFY(WaitUntil([&] { return !count.paintedTexts.isEmpty() && count.paintedTexts.back() == "65536"; }, 60'000));
    QVERIFY(WaitUntil([&] { return !field.paintedTexts.isEmpty() && field.paintedTexts.back() == "FFFF"; }, 60'000));

    // About one paint a frame while it ran, never one a step.
    const qsizetype bound = elapsed / 10 + 10;
    QVERIFY2(count.paintedTexts.size() <= bound, qPrintable(QString::number(count.paintedTexts.size())));
    QVERIFY2(field.paintedTexts.size() <= bound, qPrintable(QString::number(field.paintedTexts.size())));
    // And the display followed the search on the way, not only at its end.
    if (elapsed > 200)
        QVERIFY(count.paintedTexts.size() >= 3);
}

void TestMainWindow::hostileTextIsRejectedOrSearched_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: the search runs, and finds nothing

    const QString nul(QChar(0));
    const QString rightToLeftMark(QChar(0x200F));
    const QString emoji = QString::fromUtf8("😀");  // outside the Basic Multilingual Plane
    const QString loneSurrogate(QChar(0xD800));
    const auto invalid = [](const QString& piece) { return "'$" + piece + "' is not a valid integer value."; };

    QTest::newRow("packet: NUL") << "edData" << "0" + nul << invalid("0" + nul);
    QTest::newRow("packet: line break") << "edData" << "01\n02" << invalid("\n0");
    QTest::newRow("packet: right-to-left mark") << "edData" << rightToLeftMark + "01" << invalid(rightToLeftMark + "0");
    QTest::newRow("packet: emoji as a last odd character") << "edData" << "00" + emoji << invalid(emoji);
    // UTF-16 without its pair has no UTF-8 form; Qt converts it to a question mark.
    QTest::newRow("packet: lone surrogate") << "edData" << loneSurrogate + "1" << invalid("?1");
    QTest::newRow("start polynomial: five emoji") << "edSt" << emoji.repeated(5) << invalid(emoji.repeated(4));
    QTest::newRow("end polynomial: line break") << "edEnd" << "FF\nF" << invalid("FF\nF");
    QTest::newRow("start word: right-to-left mark") << "edStWD" << rightToLeftMark + "FFFF" << invalid(rightToLeftMark + "FFF");
    QTest::newRow("start word: NUL after four digits is ignored") << "edStWD" << "FFFF" + nul << "";
    QTest::newRow("wanted CRC: NUL") << "edCRC" << "BF4" + nul << "";
    QTest::newRow("wanted CRC: emoji") << "edCRC" << emoji << "";
    QTest::newRow("wanted CRC: line break") << "edCRC" << "BF\n40" << "";
}

void TestMainWindow::hostileTextIsRejectedOrSearched()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, message);

    Type(window->edEnd, QStringLiteral("00FF"));
    Type(window->edCRC, QStringLiteral("none"));
    window->findChild<QLineEdit*>(field)->setText(text);
    const ErrorBox box = ClickExpectingErrorBox(window->SpeedButton1);
    if (message.isEmpty()) {
        QVERIFY(!box.seen);
        QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
        QCOMPARE(window->laCount->text(), QStringLiteral("256"));
        QVERIFY(window->meCRC->toPlainText().isEmpty());
    } else {
        QVERIFY(box.seen);
        QCOMPARE(box.text, message);
        QVERIFY(!window->IsSearching());
    }
}

// A megabyte of hexadecimal pasted into the packet field: converted at once, searched with the
// window answering, stopped within a step, and kept by the settings file as far as it is read.
void TestMainWindow::megabytePacket()
{
    const QString packet(1 << 20, QLatin1Char('A'));
    window->edData->setText(packet);
    QCOMPARE(window->edData->text().size(), packet.size());

    QElapsedTimer timer;
    timer.start();
    Click(window->SpeedButton1);
    QVERIFY(window->IsSearching());
    QVERIFY(RunSteps(2));
    // The window answers while the worker is busy with the megabyte.
    Type(window->edCRC, QStringLiteral("1234"));
    QCOMPARE(window->edCRC->text(), QStringLiteral("1234"));

    // The count shown may be a tenth of a second behind the search; the worker's own tests check
    // that Stop ends it right after the step in progress.
    Click(window->SpeedButton2);
    QVERIFY(WaitUntil([&] { return !window->IsSearching(); }));
    QVERIFY(window->laCount->text().toInt() < 65536);
    QCOMPARE(window->edSt->text().toInt(nullptr, 16), window->laCount->text().toInt() - 1);
    QCOMPARE(window->edData->text().size(), packet.size());

    QVERIFY(window->close());
    window.reset();
    window = std::make_unique<TfmMain>();
    window->show();
    // Stored whole, read back whole.
    QCOMPARE(window->edData->text(), packet);
}

// Three megabytes of hexadecimal pasted into the packet field as the user does: kept whole,
// copied whole, searched to its last byte and stored whole. The packet ends in the catalogue's
// check string "123456789" after a million and a half zero bytes, which leave a register that
// starts at 0000 at 0000: only a search that reads it to its end finds CRC-16/KERMIT's check
// value, 8921 for the polynomial word 8408.
void TestMainWindow::hugePacketThroughClipboardIsSearchedWhole()
{
    const QString packet = QString(3'000'000, QLatin1Char('0')) + QStringLiteral("313233343536373839");
    QGuiApplication::clipboard()->setText(packet);
    window->edData->setFocus();
    QTest::keyClick(window->edData, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->edData, Qt::Key_V, Qt::ControlModifier);
    QVERIFY2(window->edData->text() == packet, qPrintable(QString::number(window->edData->text().size())));
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(window->edData, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->edData, Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->text() == packet);

    Type(window->edStWD, QStringLiteral("0000"));
    Type(window->edSt, QStringLiteral("8406"));
    Type(window->edEnd, QStringLiteral("840A"));
    Type(window->edCRC, QStringLiteral("8921"));
    RunToEnd();
    QCOMPARE(window->laCount->text(), QStringLiteral("5"));
    QCOMPARE(Lines(*window), QStringList{QStringLiteral("CRC - 8921 совпал. Полином -> 8408")});

    QVERIFY(window->close());
    QFile settings(SettingsFilePath(QCoreApplication::applicationFilePath()));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY(settings.readAll().contains("\nedData_Text=" + packet.toLatin1() + '\n'));
}

void TestMainWindow::titleFromExecutableName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("our program") << "/usr/bin/crc16poly" << "crc16poly";
    QTest::newRow("upper case with extension") << "/opt/tools/CRCTOOL.bin" << "Crctool";
    QTest::newRow("cut at the first full stop") << "/opt/My.Tool.bin" << "My";
    QTest::newRow("first character kept as it is") << "crcTOOL" << "crctool";
    QTest::newRow("one character") << "X" << "X";
}

void TestMainWindow::titleFromExecutableName()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

void TestMainWindow::errorBoxText_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ends in a letter") << "'$0G' is not a valid integer value" << "'$0G' is not a valid integer value.";
    QTest::newRow("ends in a full stop") << "Done." << "Done.";
    QTest::newRow("ends in a comma, below the full stop") << "a," << "a,";
    QTest::newRow("ends in a slash, above it") << "/tmp/" << "/tmp/.";
    QTest::newRow("empty") << "" << "";
}

void TestMainWindow::errorBoxText()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorBoxText(message), shown);
}

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
