// The window's settings: its fields, as the search and the long field leave them, stored at close
// and restored at the next show; what the user is told when the file cannot be written.
#include "main_window.h"
#include "stored_settings.h"

#include "event_loop_wait.h"
#include "settings_file.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Closes every error box as it appears and keeps its text.
class ErrorBoxCatcher : public QObject {
public:
    QStringList texts;
    ErrorBoxCatcher()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start();
    }

private:
    QTimer timer;
};

}  // namespace

class TestWindowSettings : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        configFolder = std::make_unique<SettingsFolder>();
        iniPath = configFolder->IniPath();
    }
    void cleanup()
    {
        window.reset();
        configFolder.reset();
    }

    void longPacketRestoredAndStoredWhole();
    void unwritableFolderReportsAtCloseAndAtDestruction();
    void closeDuringSearchStoresTheLastPolynomialTested();

private:
    // A window as the program opens it: created, then shown.
    void Open()
    {
        window = std::make_unique<TfmMain>();
        Show(*window);
    }

    std::unique_ptr<SettingsFolder> configFolder;
    QString iniPath;
    std::unique_ptr<TfmMain> window;
};

// A packet long enough that the field holds it whole and QLineEdit a window of it: restored whole,
// searched whole, edited at both ends and stored whole.
void TestWindowSettings::longPacketRestoredAndStoredWhole()
{
    const QString packet = QStringLiteral("01 03 00 6B 00 03 76 87 ").repeated(60'000);
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nedData_Text=") + packet + QLatin1Char('\n'));
    Open();
    QVERIFY(window->edData->IsWindowed());
    QCOMPARE(window->edData->text(), packet.trimmed());
    QCOMPARE(window->edData->property("text").toString(), packet.trimmed());
    QVERIFY(window->edData->QLineEdit::text().size() < packet.size() / 2);

    window->edData->setFocus();
    QTest::keyClick(window->edData, Qt::Key_Home);
    QTest::keyClicks(window->edData, QStringLiteral("FF"));
    QTest::keyClick(window->edData, Qt::Key_End);
    QTest::keyClicks(window->edData, QStringLiteral(" EE"));
    CloseAndDestroy(window);
    QCOMPARE(StoredValue(iniPath, "edData_Text"), QStringLiteral("FF") + packet.trimmed() + QStringLiteral(" EE"));
}

void TestWindowSettings::unwritableFolderReportsAtCloseAndAtDestruction()
{
    // The configuration folder's place is taken by a file: nothing can be written under it.
    const QString blocked = configFolder->Path() + QStringLiteral("/blocked");
    WriteAll(blocked, QStringLiteral("a file, not a folder"));
    qputenv("XDG_CONFIG_HOME", blocked.toLocal8Bit());
    const QString message = QStringLiteral("Unable to write to %1/crc16poly.INI.")
                                .arg(blocked)
                                .replace(QStringLiteral("crc16poly.INI"),
                                         SettingsFileName(QCoreApplication::applicationFilePath()));

    ErrorBoxCatcher catcher;
    Open();
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(catcher.texts, QStringList{message});
    // The save is tried once more as the window goes, and its failure shown the same way.
    window.reset();
    QCOMPARE(catcher.texts, (QStringList{message, message}));
}

void TestWindowSettings::closeDuringSearchStoresTheLastPolynomialTested()
{
    Open();
    QTest::mouseClick(window->SpeedButton1, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return window->laCount->text().toInt() > 100; }));
    QVERIFY(window->close());
    const QString last = window->laPol->text();
    QCOMPARE(window->edSt->text(), last);
    QCOMPARE(last.toInt(nullptr, 16), window->laCount->text().toInt() - 1);
    window.reset();
    QCOMPARE(StoredValue(iniPath, "edSt_Text"), last);

    // The next run takes it up from there.
    Open();
    QCOMPARE(window->edSt->text(), last);
}

QTEST_MAIN(TestWindowSettings)
#include "test_window_settings.moc"
