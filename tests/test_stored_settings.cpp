// The settings file through the real window: what a close writes, what a show restores.
#include "main.h"
#include "stored_settings.h"

#include "event_loop_wait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QString ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteAll(const QString& path, const QString& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
}

// The value of a key in [TfmMain], as the file holds it.
QString StoredValue(const QString& path, const QString& key)
{
    bool inSection = false;
    for (const QString& line : ReadAll(path).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('[')))
            inSection = line.mid(1).section(QLatin1Char(']'), 0, 0).compare(QStringLiteral("TfmMain"), Qt::CaseInsensitive) == 0;
        else if (inSection && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QStringLiteral("<missing>");
}

QString Suffix()
{
    const QSize size = QGuiApplication::primaryScreen()->size();
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

int PixelsPerInch()
{
    return qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
}

// Where a first run puts the window: its frame centred on the primary screen.
QPoint Centred(const QWidget& window)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QSize frame = window.frameGeometry().size();
    return {screen.x() + (screen.width() - frame.width()) / 2, screen.y() + (screen.height() - frame.height()) / 2};
}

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

class TestStoredSettings : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        configFolder = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", configFolder->path().toLocal8Bit());
        iniPath = configFolder->path() + QStringLiteral("/") + SettingsFileName(QCoreApplication::applicationFilePath());
    }
    void cleanup()
    {
        window.reset();
        configFolder.reset();
    }

    void fileNameFromExecutable_data();
    void fileNameFromExecutable();
    void firstRunWritesTheThirteenKeysInOrder();
    void otherSectionsKeysAndCommentsStayAsTheyWere();
    void fieldRoundTrip_data();
    void fieldRoundTrip();
    void placeIsRestoredBeforeCentring_data();
    void placeIsRestoredBeforeCentring();
    void otherPixelsPerInchRestoresAllButThePlace();
    void formVersionBelowZeroRestoresNothing();
    void showState_data();
    void showState();
    void unwritableFolderReportsAtCloseAndAtDestruction();
    void settingsPathIsAFolder();
    void fileReplacedWhileRunning();
    void hostileFileContents_data();
    void hostileFileContents();
    void closeDuringSearchStoresTheLastPolynomialTested();

private:
    // A window as the program opens it: created, then shown.
    void Open()
    {
        window = std::make_unique<TfmMain>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void CloseAndDestroy()
    {
        QVERIFY(window->close());
        window.reset();
    }

    std::unique_ptr<QTemporaryDir> configFolder;
    QString iniPath;
    std::unique_ptr<TfmMain> window;
};

void TestStoredSettings::fileNameFromExecutable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "/usr/bin/crc16poly" << "crc16poly.INI";
    QTest::newRow("extension replaced") << "C:/TOOLS/CRCTOOL.EXE" << "CRCTOOL.INI";
    QTest::newRow("from the last full stop") << "/opt/my.tool.bin" << "my.tool.INI";
}

void TestStoredSettings::fileNameFromExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(SettingsFileName(path), name);
}

void TestStoredSettings::firstRunWritesTheThirteenKeysInOrder()
{
    QVERIFY(!QFile::exists(iniPath));
    Open();
    const QPoint at = Centred(*window);
    const QSize frame = window->frameGeometry().size();
    // The window system's frame, negated: its width at the sides and at the bottom.
    const QString minMax = QStringLiteral("-1,-1,%1,%2")
                               .arg(-(window->geometry().left() - window->frameGeometry().left()))
                               .arg(-(window->frameGeometry().bottom() - window->geometry().bottom()));
    QCOMPARE(window->pos(), at);
    CloseAndDestroy();

    const QString normal = QStringLiteral("%1,%2,%3,%4")
                               .arg(at.x())
                               .arg(at.y())
                               .arg(at.x() + frame.width())
                               .arg(at.y() + frame.height());
    const QStringList expected{
        "[TfmMain]",
        "FormVersion=0",
        "Flags=0",
        "ShowCmd=1",
        QStringLiteral("PixelsPerInch=%1").arg(PixelsPerInch()),
        "MinMaxPos" + Suffix() + "=" + minMax,
        "MinMaxPos=" + minMax,
        "NormPos" + Suffix() + "=" + normal,
        "NormPos=" + normal,
        "Visible=0",  // saved at close; the destruction does not save again
        "edData_Text=00",
        "edEnd_Text=FFFF",
        "edSt_Text=0000",
        "edCRC_Text=0000",
        ""};
    QCOMPARE(ReadAll(iniPath).split(QLatin1Char('\n')), expected);
}

void TestStoredSettings::otherSectionsKeysAndCommentsStayAsTheyWere()
{
    const QStringList fixture{"; settings of several tools",
                              "[Other]",
                              "edData_Text=not ours",
                              "Key = value with blanks",
                              "",
                              "[tfmmain]",
                              "; a comment inside our section",
                              "Unknown=kept",
                              "EDDATA_TEXT=0102",
                              "  ShowCmd = 1",
                              "",
                              "[Last]",
                              "edSt_Text=not ours either",
                              "no equals sign here"};
    WriteAll(iniPath, fixture.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    Open();
    QCOMPARE(window->edData->text(), QStringLiteral("0102"));
    window->edData->setText(QStringLiteral("A1B2"));
    CloseAndDestroy();

    const QStringList lines = ReadAll(iniPath).split(QLatin1Char('\n'));
    // Our keys were replaced where they stood and the new ones added at the end of our section,
    // before the blank line that separates it from the next.
    const QStringList expected{"; settings of several tools",
                               "[Other]",
                               "edData_Text=not ours",
                               "Key = value with blanks",
                               "",
                               "[tfmmain]",
                               "; a comment inside our section",
                               "Unknown=kept",
                               "EDDATA_TEXT=A1B2",
                               "ShowCmd=1",
                               "FormVersion=0",
                               "Flags=0",
                               QStringLiteral("PixelsPerInch=%1").arg(PixelsPerInch()),
                               "MinMaxPos" + Suffix() + "=" + StoredValue(iniPath, "MinMaxPos" + Suffix()),
                               "MinMaxPos=" + StoredValue(iniPath, "MinMaxPos"),
                               "NormPos" + Suffix() + "=" + StoredValue(iniPath, "NormPos" + Suffix()),
                               "NormPos=" + StoredValue(iniPath, "NormPos"),
                               "Visible=0",
                               "edEnd_Text=FFFF",
                               "edSt_Text=0000",
                               "edCRC_Text=0000",
                               "",
                               "[Last]",
                               "edSt_Text=not ours either",
                               "no equals sign here",
                               ""};
    QCOMPARE(lines, expected);
}

void TestStoredSettings::fieldRoundTrip_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");    // as the file holds it
    QTest::addColumn<QString>("restored");  // in the field of the next run

    QTest::newRow("blanks at the ends dropped") << "  0102\t " << "0102" << "0102";
    QTest::newRow("empty stays empty") << "" << "" << "";
    QTest::newRow("double-quoted text") << "\"0102\"" << "\"\"0102\"\"" << "\"0102\"";
    QTest::newRow("single-quoted text") << "'0102'" << "\"'0102'\"" << "'0102'";
    QTest::newRow("lone quote") << "\"" << "\"" << "\"";
    QTest::newRow("quote at one end only") << "\"0102" << "\"0102" << "\"0102";
    QTest::newRow("Cyrillic") << "Пакет 01" << "Пакет 01" << "Пакет 01";
    QTest::newRow("line break stored as a blank") << "01\n02" << "01 02" << "01 02";
    QTest::newRow("NUL stored as a blank") << QString::fromUtf8("01\0" "02", 5) << "01 02" << "01 02";
    QTest::newRow("3000 characters come back whole")
        << QString(3000, QChar(0x0416)) << QString(3000, QChar(0x0416)) << QString(3000, QChar(0x0416));
}

void TestStoredSettings::fieldRoundTrip()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, restored);

    Open();
    window->edData->setText(typed);
    window->edCRC->setText(typed);
    CloseAndDestroy();
    QCOMPARE(StoredValue(iniPath, "edData_Text"), stored);
    QCOMPARE(StoredValue(iniPath, "edCRC_Text"), stored);
    QCOMPARE(ReadAll(iniPath).count(QLatin1Char('\n')), 14);  // no value added a line

    Open();
    QCOMPARE(window->edData->text(), restored);
    QCOMPARE(window->edCRC->text(), restored);
}

void TestStoredSettings::placeIsRestoredBeforeCentring_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QPoint>("place");  // (-1, -1): centred

    const QString ppi = QStringLiteral("PixelsPerInch=%1\n").arg(PixelsPerInch());
    QTest::newRow("plain key") << ppi + "NormPos=30,40,0,0" << QPoint(30, 40);
    QTest::newRow("right and bottom never resize") << ppi + "NormPos=30,40,31,41" << QPoint(30, 40);
    QTest::newRow("suffixed key wins")
        << ppi + "NormPos" + Suffix() + "=30,40,0,0\nNormPos=50,60,0,0" << QPoint(30, 40);
    QTest::newRow("empty suffixed key falls back")
        << ppi + "NormPos" + Suffix() + "=\nNormPos=50,60,0,0" << QPoint(50, 60);
    QTest::newRow("suffix of another screen is not ours") << ppi + "NormPos(1x1)=30,40,0,0" << QPoint(-1, -1);
    QTest::newRow("blanks and commas between words") << ppi + "NormPos= 30 ,, 40" << QPoint(30, 40);
    QTest::newRow("malformed word keeps its default") << ppi + "NormPos=30,4O" << QPoint(30, 203);
    QTest::newRow("hexadecimal word") << ppi + "NormPos=$1E,0x28" << QPoint(30, 40);
    QTest::newRow("min-max text only: not centred") << ppi + "MinMaxPos=-1,-1,-4,-4" << QPoint(422, 203);
    QTest::newRow("pixels per inch missing counts as equal") << QStringLiteral("NormPos=30,40,0,0") << QPoint(30, 40);
    QTest::newRow("unreadable pixels per inch counts as equal") << "PixelsPerInch=ninety\nNormPos=30,40" << QPoint(30, 40);
    QTest::newRow("place on no screen is centred") << ppi + "NormPos=-9000,-9000,0,0" << QPoint(-1, -1);
    QTest::newRow("no keys") << ppi << QPoint(-1, -1);
}

void TestStoredSettings::placeIsRestoredBeforeCentring()
{
    QFETCH(QString, keys);
    QFETCH(QPoint, place);
    WriteAll(iniPath, "[TfmMain]\n" + keys + "\n");
    Open();
    QCOMPARE(window->pos(), place == QPoint(-1, -1) ? Centred(*window) : place);
    QCOMPARE(window->size(), QSize(528, 506));
}

void TestStoredSettings::otherPixelsPerInchRestoresAllButThePlace()
{
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nPixelsPerInch=%1\nNormPos=30,40,0,0\nShowCmd=3\nedData_Text=0102\n")
                          .arg(PixelsPerInch() + 24));
    Open();
    QVERIFY(window->windowState() & Qt::WindowMaximized);
    QCOMPARE(window->edData->text(), QStringLiteral("0102"));
    window->showNormal();
    QCOMPARE(window->pos(), Centred(*window));
}

void TestStoredSettings::formVersionBelowZeroRestoresNothing()
{
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nFormVersion=-1\nNormPos=30,40,0,0\nShowCmd=3\nedData_Text=0102\n"));
    Open();
    QCOMPARE(window->pos(), Centred(*window));
    QVERIFY(!(window->windowState() & Qt::WindowMaximized));
    QCOMPARE(window->edData->text(), QStringLiteral("00"));
    CloseAndDestroy();
    QCOMPARE(StoredValue(iniPath, "FormVersion"), QStringLiteral("0"));
    QCOMPARE(StoredValue(iniPath, "edData_Text"), QStringLiteral("00"));
    QCOMPARE(StoredValue(iniPath, "Visible"), QStringLiteral("0"));
}

void TestStoredSettings::showState_data()
{
    QTest::addColumn<QString>("showCmd");
    QTest::addColumn<int>("state");
    for (const char* normal : {"0", "1", "4", "5", "8", "9", "10", "-1", "x"})
        QTest::newRow(normal) << normal << int(Qt::WindowNoState);
    for (const char* minimised : {"2", "6", "7"})
        QTest::newRow(minimised) << minimised << int(Qt::WindowMinimized);
    QTest::newRow("3") << "3" << int(Qt::WindowMaximized);
    QTest::newRow("hexadecimal 3") << "$3" << int(Qt::WindowMaximized);
}

void TestStoredSettings::showState()
{
    QFETCH(QString, showCmd);
    QFETCH(int, state);
    WriteAll(iniPath, "[TfmMain]\nShowCmd=" + showCmd + "\n");
    Open();
    // Minimising is asked for right after the window has been shown.
    QVERIFY(WaitUntil([&] { return int(window->windowState()) == state; }, 2000));
    // And the next run starts the same way.
    CloseAndDestroy();
    const int written = state == Qt::WindowMinimized ? 2 : state == Qt::WindowMaximized ? 3 : 1;
    QCOMPARE(StoredValue(iniPath, "ShowCmd"), QString::number(written));
}

void TestStoredSettings::unwritableFolderReportsAtCloseAndAtDestruction()
{
    // The configuration folder's place is taken by a file: nothing can be written under it.
    const QString blocked = configFolder->path() + QStringLiteral("/blocked");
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
    window.reset();
    QCOMPARE(catcher.texts, (QStringList{message, message}));
}

void TestStoredSettings::settingsPathIsAFolder()
{
    QVERIFY(QDir().mkpath(iniPath));
    ErrorBoxCatcher catcher;
    Open();
    QCOMPARE(window->edData->text(), QStringLiteral("00"));
    CloseAndDestroy();
    const QString message = QStringLiteral("Unable to write to %1.").arg(iniPath);
    QCOMPARE(catcher.texts, (QStringList{message, message}));
    QVERIFY(QFileInfo(iniPath).isDir());
}

void TestStoredSettings::fileReplacedWhileRunning()
{
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nedCRC_Text=1111\n"));
    Open();
    QCOMPARE(window->edCRC->text(), QStringLiteral("1111"));
    // Another program (or the user) writes a file of its own in the meantime.
    WriteAll(iniPath, QStringLiteral("[Other]\nx=1\n[TfmMain]\nedCRC_Text=2222\nmine=kept\n"));
    CloseAndDestroy();
    const QString text = ReadAll(iniPath);
    QVERIFY2(text.startsWith(QStringLiteral("[Other]\nx=1\n[TfmMain]\nedCRC_Text=1111\nmine=kept\n")), qPrintable(text));
    QCOMPARE(StoredValue(iniPath, "FormVersion"), QStringLiteral("0"));
}

void TestStoredSettings::hostileFileContents_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("packet");  // what edData shows after the restore

    QByteArray garbage(4096, 0);
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 131 + 7) % 256);
    QTest::newRow("binary garbage") << garbage << "00";
    QTest::newRow("megabyte line before the section")
        << QByteArray(1 << 20, 'x') + "\n[TfmMain]\nedData_Text=0102\n" << "0102";
    QTest::newRow("key without equals sign is no key")
        << QByteArray("[TfmMain]\nedData_Text\nedData_Text=0102\n") << "0102";
    QTest::newRow("section header without bracket") << QByteArray("[TfmMain\nedData_Text=0102\n") << "0102";
    QTest::newRow("value of 10,000 characters")
        << QByteArray("[TfmMain]\nedData_Text=") + QByteArray(10'000, 'A') + "\n" << QString(10'000, QLatin1Char('A'));
    QTest::newRow("place at the end of the integers")
        << QByteArray("[TfmMain]\nNormPos=2147483647,-2147483648,2147483647,2147483647\nedData_Text=0102\n") << "0102";
    QTest::newRow("integers out of range")
        << QByteArray("[TfmMain]\nFormVersion=99999999999\nShowCmd=-2147483649\nNormPos=$FFFFFFFFF,1e9\n"
                      "edData_Text=0102\n")
        << "0102";
}

void TestStoredSettings::hostileFileContents()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, packet);
    QFile file(iniPath);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();

    Open();
    QCOMPARE(window->edData->text(), packet);
    CloseAndDestroy();
    // The file took our keys and can be read again.
    for (const char* key : {"FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos", "NormPos", "Visible",
                            "edData_Text", "edEnd_Text", "edSt_Text", "edCRC_Text"})
        QVERIFY2(StoredValue(iniPath, key) != QStringLiteral("<missing>"), key);
    Open();
    QCOMPARE(window->edData->text(), packet);
}

void TestStoredSettings::closeDuringSearchStoresTheLastPolynomialTested()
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

QTEST_MAIN(TestStoredSettings)
#include "test_stored_settings.moc"
