// The settings file through a form of the main window's field names: what a close writes, what a
// show restores.
#include "stored_settings.h"

#include "event_loop_wait.h"
#include "settings_file.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QScreen>
#include <QScopeGuard>
#include <QShowEvent>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace {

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

// What happened to the files of a folder, by name, as inotify reports it.
class FolderEvents {
public:
    explicit FolderEvents(const QString& folder) : descriptor_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor_ >= 0)
            ::inotify_add_watch(descriptor_, QFile::encodeName(folder).constData(), IN_OPEN | IN_CREATE | IN_MOVED_TO);
    }
    ~FolderEvents()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    bool IsValid() const { return descriptor_ >= 0; }

    // The events of this kind since the last call, counted by file name.
    QMap<QString, int> Take(std::uint32_t kind)
    {
        Drain();
        QMap<QString, int> counts = events_.value(kind);
        events_.remove(kind);
        return counts;
    }

private:
    void Drain()
    {
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
            if (got <= 0)
                return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0) {
                    for (const std::uint32_t kind : {std::uint32_t(IN_OPEN), std::uint32_t(IN_CREATE), std::uint32_t(IN_MOVED_TO)})
                        if (event->mask & kind)
                            ++events_[kind][QFile::decodeName(event->name)];
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    int descriptor_;
    QMap<std::uint32_t, QMap<QString, int>> events_;
};

// Standard error of this process goes to a file of its own while the object lives.
class StandardErrorCapture {
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        if (file_.open())
            saved_ = ::dup(STDERR_FILENO);
        if (saved_ >= 0)
            ::dup2(file_.handle(), STDERR_FILENO);
    }
    ~StandardErrorCapture() { Stop(); }

    // What was written; standard error is back where it was.
    QString Stop()
    {
        if (saved_ < 0)
            return text_;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
        file_.seek(0);
        text_ = QString::fromLocal8Bit(file_.readAll());
        return text_;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
    QString text_;
};

// Everything in a folder, its subfolders included: each entry's name, kind and mode, and what a
// file or a link holds. Nothing is opened that could block, such as a pipe.
QStringList FolderSnapshot(const QString& folder)
{
    QStringList entries;
    QDirIterator entry(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (entry.hasNext()) {
        const QString path = entry.next();
        struct stat status {};
        if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
            continue;
        QString content;
        if (S_ISLNK(status.st_mode)) {
            content = QFile::symLinkTarget(path);
        } else if (S_ISREG(status.st_mode)) {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly)
                          ? QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex())
                          : QStringLiteral("<unreadable>");
        }
        entries << QStringLiteral("%1 %2 %3").arg(QDir(folder).relativeFilePath(path)).arg(status.st_mode, 0, 8).arg(content);
    }
    entries.sort();
    return entries;
}

// A file's lines, each with its line ending: a line feed, a carriage return and a line feed, a
// carriage return alone, or nothing at the very end.
QList<QPair<QByteArray, QByteArray>> LinesWithEndings(const QByteArray& bytes)
{
    QList<QPair<QByteArray, QByteArray>> lines;
    for (qsizetype begin = 0; begin < bytes.size();) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        const qsizetype next = end == bytes.size() ? end : end + (bytes.mid(end, 2) == "\r\n" ? 2 : 1);
        lines.append({bytes.mid(begin, end - begin), bytes.mid(end, next - end)});
        begin = next;
    }
    return lines;
}

// How a save is made to fail: done to the settings file or the form's storage once the form is
// shown, and undone once it is gone.
struct SaveFailure {
    std::function<void(const QString& iniPath, TFormStorage& storage)> arrange;
    std::function<void(const QString& iniPath)> undo = [](const QString&) {};
};

const QByteArray Stored0102 = "[TfmMain]\nedData_Text=0102\n";

void PutBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

}  // namespace

Q_DECLARE_METATYPE(SaveFailure)

namespace {

// A form as the main window is to its settings component, without the window: its stored fields
// under their names with their first texts, the start word that is not stored, its fixed size and
// its place before centring. Shown, it restores, and is centred the first time nothing placed it;
// closed, it saves; destroyed, it saves once more if the last save failed. What the component
// reports goes to `reported` rather than into a message box.
class StoredForm : public QWidget {
public:
    QLineEdit* edData = Field("edData", "00");
    QLineEdit* edCRC = Field("edCRC", "0000");
    QLineEdit* edStWD = Field("edStWD", "FFFF");
    QLineEdit* edSt = Field("edSt", "0000");
    QLineEdit* edEnd = Field("edEnd", "FFFF");
    TFormStorage* FormStorage1;

    explicit StoredForm(QStringList& reported)
    {
        setFixedSize(528, 506);
        move(422, 203);
        FormStorage1 = new TFormStorage(*this, SettingsFilePath(QCoreApplication::applicationFilePath()),
                                        [&reported](const QString& message) { reported << message; });
        for (const char* item : settings_keys::mainWindowFields)
            FormStorage1->StoredProps.append(QLatin1String(item));
    }
    ~StoredForm() override { FormStorage1->FormDestroying(); }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (event->spontaneous())
            return;
        if (!FormStorage1->RestoreSettings() && std::exchange(centreOnShow, false))
            FormStorage1->PlaceFirstTime();
    }
    void closeEvent(QCloseEvent* event) override
    {
        FormStorage1->SaveSettings();
        event->accept();
    }

private:
    QLineEdit* Field(const char* name, const char* text)
    {
        auto* field = new QLineEdit(QLatin1String(text), this);
        field->setObjectName(QLatin1String(name));
        return field;
    }
    bool centreOnShow = true;
};

}  // namespace

class TestStoredSettings : public QObject {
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
        reported.clear();
    }

    void fileNameFromExecutable_data();
    void fileNameFromExecutable();
    void settingsFolder_data();
    void settingsFolder();
    void showReadsTheFileOnceAndCloseReplacesItOnce();
    void failedSaveIsReportedAtCloseAndAtDestruction_data();
    void failedSaveIsReportedAtCloseAndAtDestruction();
    void everyFailedSaveIsReported();
    void reachablePlace_data();
    void reachablePlace();
    void firstPlace_data();
    void firstPlace();
    void firstRunWritesTheThirteenKeysInOrder();
    void otherSectionsKeysAndCommentsStayAsTheyWere();
    void lineEndsAreKept_data();
    void lineEndsAreKept();
    void fieldRoundTrip_data();
    void fieldRoundTrip();
    void placeIsRestoredBeforeCentring_data();
    void placeIsRestoredBeforeCentring();
    void otherPixelsPerInchRestoresAllButThePlace();
    void formVersionBelowZeroRestoresNothing();
    void showState_data();
    void showState();
    void fileReplacedWhileRunning();
    void hostileFileContents_data();
    void hostileFileContents();

private:
    // A form as the program opens its window: created, then shown.
    void Open()
    {
        window = std::make_unique<StoredForm>(reported);
        Show(*window);
    }

    std::unique_ptr<SettingsFolder> configFolder;
    QString iniPath;
    std::unique_ptr<StoredForm> window;
    QStringList reported;  // by every form of the test
};

void TestStoredSettings::fileNameFromExecutable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::newRow("no extension") << "/usr/bin/crc16poly" << "crc16poly.INI";
    QTest::newRow("extension replaced") << "/opt/crctool/CRCTOOL.BIN" << "CRCTOOL.INI";
    QTest::newRow("from the last full stop") << "/opt/my.tool.bin" << "my.tool.INI";
}

void TestStoredSettings::fileNameFromExecutable()
{
    QFETCH(QString, path);
    QFETCH(QString, name);
    QCOMPARE(SettingsFileName(path), name);
}

// Null: the variable is not set at all.
void TestStoredSettings::settingsFolder_data()
{
    QTest::addColumn<QString>("configHome");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("expected");

    QString account;
    if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr)
        account = QFile::decodeName(entry->pw_dir);
    if (account.isEmpty() || account == QStringLiteral("/"))
        QSKIP("the user's account has no home folder of its own");
    const QString name = QStringLiteral("/tool.INI");

    QTest::newRow("configuration folder") << "/srv/conf" << "/home/u" << "/srv/conf" + name;
    QTest::newRow("relative configuration folder ignored") << "relative/conf" << "/home/u" << "/home/u/.config" + name;
    QTest::newRow("configuration folder at the root ignored") << "/" << "/home/u" << "/home/u/.config" + name;
    QTest::newRow("empty configuration folder") << "" << "/home/u" << "/home/u/.config" + name;
    QTest::newRow("no configuration folder") << QString() << "/home/u" << "/home/u/.config" + name;
    QTest::newRow("slashes cleaned") << "/srv//conf/" << "/home/u" << "/srv/conf" + name;
    QTest::newRow("no home: the account's home folder") << QString() << QString() << account + "/.config" + name;
    QTest::newRow("relative home: the account's") << "conf" << "u" << account + "/.config" + name;
    QTest::newRow("home at the root: the account's") << QString() << "/" << account + "/.config" + name;
}

void TestStoredSettings::settingsFolder()
{
    QFETCH(QString, configHome);
    QFETCH(QString, home);
    QFETCH(QString, expected);
    const QByteArray oldHome = qgetenv("HOME");
    const bool hadHome = qEnvironmentVariableIsSet("HOME");
    const auto set = [](const char* name, const QString& value) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    };
    set("XDG_CONFIG_HOME", configHome);
    set("HOME", home);
    const QString path = SettingsFilePath(QStringLiteral("/opt/tool/tool.bin"));
    if (hadHome)
        qputenv("HOME", oldHome);
    else
        qunsetenv("HOME");
    QCOMPARE(path, expected);
}

void TestStoredSettings::showReadsTheFileOnceAndCloseReplacesItOnce()
{
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nedData_Text=0102\n"));
    FolderEvents events(configFolder->Path());
    QVERIFY(events.IsValid());
    const QString name = QFileInfo(iniPath).fileName();

    Open();
    QCOMPARE(window->edData->text(), QStringLiteral("0102"));
    QCOMPARE(events.Take(IN_OPEN).value(name), 1);

    window->edData->setText(QStringLiteral("A1B2"));
    CloseAndDestroy(window);
    QCOMPARE(events.Take(IN_OPEN).value(name), 1);
    QCOMPARE(events.Take(IN_MOVED_TO), (QMap<QString, int>{{name, 1}}));
    QCOMPARE(events.Take(IN_CREATE).size(), 1);  // its temporary file
    QCOMPARE(StoredValue(iniPath, "edData_Text"), QStringLiteral("A1B2"));
}

// Whatever makes it fail, a save at close that fails is reported once, the message in the box and
// the reason on standard error, and the save tried again at the form's destruction says nothing
// more. Nothing in the folder changes, and the next start restores what the old file holds.
void TestStoredSettings::failedSaveIsReportedAtCloseAndAtDestruction_data()
{
    QTest::addColumn<SaveFailure>("failure");
    QTest::addColumn<QString>("reason");    // on standard error
    QTest::addColumn<QString>("restored");  // in edData at the next start

    QTest::newRow("a folder at the path")
        << SaveFailure{[](const QString& path, TFormStorage&) { QVERIFY(QDir().mkpath(path)); }}
        << "not a regular file" << "00";
    QTest::newRow("a pipe at the path")
        << SaveFailure{[](const QString& path, TFormStorage&) { QCOMPARE(::mkfifo(QFile::encodeName(path), 0600), 0); }}
        << "not a regular file" << "00";
    // A file size limit fails the writing half way, as a full disk would, and binds root as well.
    auto oldLimit = std::make_shared<rlimit>();
    QTest::newRow("a full disk")
        << SaveFailure{[oldLimit](const QString& path, TFormStorage&) {
                           PutBytes(path, "[Other]\nx=" + QByteArray(4096, 'x') + "\n" + Stored0102);
                           QCOMPARE(::getrlimit(RLIMIT_FSIZE, oldLimit.get()), 0);
                           rlimit small = *oldLimit;
                           small.rlim_cur = 1024;
                           std::signal(SIGXFSZ, SIG_IGN);
                           QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
                       },
                       [oldLimit](const QString&) {
                           ::setrlimit(RLIMIT_FSIZE, oldLimit.get());
                           std::signal(SIGXFSZ, SIG_DFL);
                       }}
        << "File too large" << "0102";
    QTest::newRow("no permission to read")
        << SaveFailure{[](const QString& path, TFormStorage&) {
                           PutBytes(path, Stored0102);
                           QCOMPARE(::chmod(QFile::encodeName(path), 0), 0);
                       },
                       [](const QString& path) { ::chmod(QFile::encodeName(path), 0600); }}
        << "Permission denied" << "0102";
    QTest::newRow("a link another user could have put there")
        << SaveFailure{[](const QString& path, TFormStorage&) {
                           const QString folder = QFileInfo(path).path();
                           PutBytes(folder + "/elsewhere.ini", Stored0102);
                           QVERIFY(QFile::link(folder + "/elsewhere.ini", path));
                           QCOMPARE(::chmod(QFile::encodeName(folder), 0777), 0);
                       },
                       [](const QString& path) { ::chmod(QFile::encodeName(QFileInfo(path).path()), 0700); }}
        << "a symbolic link in a folder that other users can write to" << "0102";
    QTest::newRow("a key no line can hold")
        << SaveFailure{[](const QString& path, TFormStorage& storage) {
                           PutBytes(path, Stored0102);
                           storage.StoredProps.append(QStringLiteral("ed=Bad.Text"));
                       }}
        << "a section or key name that cannot be written" << "0102";
    // Just under the limit, the keys a save adds would take the file past it.
    QTest::newRow("a file the next start would not read")
        << SaveFailure{[](const QString& path, TFormStorage&) {
                           const QByteArray head = "[Other]\nbig=";
                           const QByteArray tail = "\n" + Stored0102;
                           PutBytes(path, head + QByteArray(IniFile::MaxFileBytes - 16 - head.size() - tail.size(), 'x') + tail);
                       }}
        << "the file would be larger than 64 MiB" << "0102";
}

void TestStoredSettings::failedSaveIsReportedAtCloseAndAtDestruction()
{
    QFETCH(SaveFailure, failure);
    QFETCH(QString, reason);
    QFETCH(QString, restored);

    Open();
    failure.arrange(iniPath, *window->FormStorage1);
    auto undo = qScopeGuard([&] { failure.undo(iniPath); });
    if (reason == QStringLiteral("Permission denied") && ::access(QFile::encodeName(iniPath), R_OK) == 0)
        QSKIP("permission bits do not stop this user from reading");
    const QStringList before = FolderSnapshot(configFolder->Path());
    window->edData->setText(QStringLiteral("A1B2"));
    StandardErrorCapture standardError;
    CloseAndDestroy(window);
    const QString said = standardError.Stop();
    const QStringList after = FolderSnapshot(configFolder->Path());
    undo.dismiss();
    failure.undo(iniPath);

    // The save at close, then the one tried again at the form's destruction.
    const QString message = QStringLiteral("Unable to write to %1").arg(iniPath);
    QCOMPARE(reported, (QStringList{message, message}));
    const QStringList lines = said.split(QLatin1Char('\n')).filter(QStringLiteral("unable to write to"));
    const QString line =
        QStringLiteral("%1: unable to write to %2: %3").arg(QCoreApplication::applicationName(), iniPath, reason);
    QCOMPARE(lines, (QStringList{line, line}));
    QCOMPARE(after, before);
    Open();
    QCOMPARE(window->edData->text(), restored);
}

// Every failed save is reported: each close, and the save tried once more at the destruction.
void TestStoredSettings::everyFailedSaveIsReported()
{
    QVERIFY(QDir().mkpath(iniPath));
    Open();
    QVERIFY(window->close());
    Show(*window);
    QVERIFY(window->close());
    window.reset();
    const QString message = QStringLiteral("Unable to write to %1").arg(iniPath);
    QCOMPARE(reported, (QStringList{message, message, message}));
}

void TestStoredSettings::reachablePlace_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<bool>("onAScreen");
    QTest::addColumn<QPoint>("place");

    const QList<QRect> screen{{0, 0, 1024, 768}};
    const QList<QRect> small{{0, 0, 640, 480}};
    const QList<QRect> sideBySide{{0, 0, 1024, 768}, {1024, 0, 1280, 1024}};
    const QSize frame(530, 527);
    QTest::newRow("wholly on the screen: kept") << QRect({100, 100}, frame) << 20 << screen << true << QPoint(100, 100);
    QTest::newRow("in the very corner: kept") << QRect({494, 241}, frame) << 20 << screen << true << QPoint(494, 241);
    QTest::newRow("sliver in the corner: all of it on") << QRect({1000, 740}, frame) << 20 << screen << true << QPoint(494, 241);
    QTest::newRow("title above the top: down") << QRect({300, -15}, frame) << 20 << screen << true << QPoint(300, 0);
    QTest::newRow("title one pixel too low: all of it up")
        << QRect({300, 749}, frame) << 20 << screen << true << QPoint(300, 241);
    QTest::newRow("title on, the rest hanging below: kept")
        << QRect({300, 748}, frame) << 20 << screen << true << QPoint(300, 748);
    QTest::newRow("off the left edge: right") << QRect({-1, 100}, frame) << 20 << screen << true << QPoint(0, 100);
    QTest::newRow("taller than the screen: top-left corner on it")
        << QRect({300, -15}, frame) << 20 << small << true << QPoint(110, 0);
    QTest::newRow("larger than the screen, above and left of it: top-left corner on it")
        << QRect({-50, -60}, frame) << 20 << small << true << QPoint(0, 0);
    QTest::newRow("title across two screens: onto the one with more of the window")
        << QRect({900, 100}, frame) << 20 << sideBySide << true << QPoint(1024, 100);
    QTest::newRow("wholly on the second screen: kept")
        << QRect({1100, 100}, frame) << 20 << sideBySide << true << QPoint(1100, 100);
    QTest::newRow("title under a panel at the top: below it")
        << QRect({100, 10}, frame) << 20 << QList<QRect>{{0, 30, 1024, 738}} << true << QPoint(100, 30);
    QTest::newRow("no frame known: the top row is the title")
        << QRect({100, -1}, QSize(528, 506)) << 1 << screen << true << QPoint(100, 0);
    QTest::newRow("on no screen") << QRect({-9000, -9000}, frame) << 20 << screen << false << QPoint();
    QTest::newRow("touching the screen's edge from outside: on no screen")
        << QRect({1024, 0}, frame) << 20 << screen << false << QPoint();
}

void TestStoredSettings::reachablePlace()
{
    QFETCH(QRect, frame);
    QFETCH(int, titleHeight);
    QFETCH(QList<QRect>, areas);
    QFETCH(bool, onAScreen);
    QFETCH(QPoint, place);
    const std::optional<QPoint> reachable = ReachablePlace(frame, titleHeight, areas);
    QCOMPARE(reachable.has_value(), onAScreen);
    if (onAScreen)
        QCOMPARE(*reachable, place);
}

void TestStoredSettings::firstPlace_data()
{
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QPoint>("place");
    const QRect screen(0, 0, 1024, 768);
    // The window's 528 x 506 client area, with openbox's frame, at 1x, 1.5x and 2x.
    QTest::newRow("fits: centred on the screen")
        << QSize(530, 528) << screen << screen << QPoint(247, 120);
    QTest::newRow("fits beside a panel: centred on the screen")
        << QSize(530, 528) << screen << QRect(0, 30, 1024, 738) << QPoint(247, 120);
    QTest::newRow("fits, but centred under a tall panel: below it")
        << QSize(530, 528) << screen << QRect(0, 200, 1024, 568) << QPoint(247, 200);
    // 1024 x 768 at QT_SCALE_FACTOR=2 is 512 x 384 to Qt.
    QTest::newRow("2x on 1024x768: wider and taller than the screen, top left")
        << QSize(530, 528) << QRect(0, 0, 512, 384) << QRect(0, 0, 512, 384) << QPoint(0, 0);
    QTest::newRow("2x under a panel at the top: top left of the area below it")
        << QSize(530, 528) << QRect(0, 0, 512, 384) << QRect(0, 24, 512, 360) << QPoint(0, 24);
    // 1366 x 768 at 1.5 is 911 x 512: wide enough, too low.
    QTest::newRow("1.5x on 1366x768: centred across, at the top")
        << QSize(530, 528) << QRect(0, 0, 911, 512) << QRect(0, 0, 911, 512) << QPoint(190, 0);
    QTest::newRow("second screen to the right, too low: its top")
        << QSize(530, 528) << QRect(1024, 0, 911, 512) << QRect(1024, 0, 911, 512) << QPoint(1214, 0);
}

void TestStoredSettings::firstPlace()
{
    QFETCH(QSize, frame);
    QFETCH(QRect, screen);
    QFETCH(QRect, available);
    QFETCH(QPoint, place);
    QCOMPARE(FirstPlace(frame, screen, available), place);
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
    CloseAndDestroy(window);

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
    CloseAndDestroy(window);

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

void TestStoredSettings::lineEndsAreKept_data()
{
    // Of the lines [Other], keep=1, [TfmMain], edData_Text=ABCD and Unknown=kept.
    QTest::addColumn<QByteArrayList>("endings");
    QTest::newRow("line feeds") << QByteArrayList{"\n", "\n", "\n", "\n", "\n"};
    QTest::newRow("carriage returns and line feeds") << QByteArrayList{"\r\n", "\r\n", "\r\n", "\r\n", "\r\n"};
    QTest::newRow("carriage returns") << QByteArrayList{"\r", "\r", "\r", "\r", "\r"};
    QTest::newRow("carriage returns, the last line open") << QByteArrayList{"\r", "\r", "\r", "\r", ""};
    QTest::newRow("mixed, carriage return first") << QByteArrayList{"\r", "\n", "\r\n", "\r", "\n"};
    QTest::newRow("mixed, carriage return and line feed first") << QByteArrayList{"\r\n", "\r", "\n", "\r\n", "\r"};
}

// The section is found whatever ends its lines; the lines a save adds end as the file's first
// line does, and every other line keeps its own ending.
void TestStoredSettings::lineEndsAreKept()
{
    QFETCH(QByteArrayList, endings);
    const QByteArrayList lines{"[Other]", "keep=1", "[TfmMain]", "edData_Text=ABCD", "Unknown=kept"};
    QByteArray bytes;
    for (qsizetype i = 0; i < lines.size(); ++i)
        bytes += lines[i] + endings[i];
    PutBytes(iniPath, bytes);

    Open();
    QCOMPARE(window->edData->text(), QStringLiteral("ABCD"));
    window->edData->setText(QStringLiteral("A1B2"));
    CloseAndDestroy(window);

    QFile file(iniPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QPair<QByteArray, QByteArray>> saved = LinesWithEndings(file.readAll());
    QCOMPARE(saved.size(), lines.size() + 12);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QCOMPARE(saved[i].first, i == 3 ? QByteArray("edData_Text=A1B2") : lines[i]);
        QCOMPARE(saved[i].second, endings[i].isEmpty() ? endings[0] : endings[i]);
    }
    QStringList added;
    for (qsizetype i = lines.size(); i < saved.size(); ++i) {
        QCOMPARE(saved[i].second, endings[0]);
        added << QString::fromLatin1(saved[i].first.left(saved[i].first.indexOf('=')));
    }
    QCOMPARE(added, (QStringList{"FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos" + Suffix(), "MinMaxPos",
                                 "NormPos" + Suffix(), "NormPos", "Visible", "edEnd_Text", "edSt_Text", "edCRC_Text"}));
    Open();
    QCOMPARE(window->edData->text(), QStringLiteral("A1B2"));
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
    CloseAndDestroy(window);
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
    // Where it stands before centring is 422, 203; on the 800-pixel-wide test screen the right part of
    // its title would be off the screen.
    QTest::newRow("min-max text only: not centred, brought onto the screen")
        << ppi + "MinMaxPos=-1,-1,-4,-4" << QPoint(800 - 532, 203);
    QTest::newRow("pixels per inch missing counts as equal") << QStringLiteral("NormPos=30,40,0,0") << QPoint(30, 40);
    QTest::newRow("unreadable pixels per inch counts as equal") << "PixelsPerInch=ninety\nNormPos=30,40" << QPoint(30, 40);
    QTest::newRow("place on no screen is centred") << ppi + "NormPos=-9000,-9000,0,0" << QPoint(-1, -1);
    QTest::newRow("no keys") << ppi << QPoint(-1, -1);
    // The test screen is 800 x 800, the frame 532 x 510 with a title strip 2 pixels high.
    QTest::newRow("sliver of a window in the corner: all of it brought onto the screen")
        << ppi + "NormPos=780,790,0,0" << QPoint(800 - 532, 800 - 510);
    QTest::newRow("title above the screen: brought down") << ppi + "NormPos=30,-15,0,0" << QPoint(30, 0);
    QTest::newRow("one pixel off the right edge: one pixel back") << ppi + "NormPos=269,40,0,0" << QPoint(268, 40);
    QTest::newRow("exactly in the corner: kept") << ppi + "NormPos=268,290,0,0" << QPoint(268, 290);
    QTest::newRow("title on the screen, the rest below it: kept") << ppi + "NormPos=30,798,0,0" << QPoint(30, 798);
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
    CloseAndDestroy(window);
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
    QVERIFY(WaitUntil([&] { return int(window->windowState()) == state; }, 30'000));
    // And the next run starts the same way.
    CloseAndDestroy(window);
    const int written = state == Qt::WindowMinimized ? 2 : state == Qt::WindowMaximized ? 3 : 1;
    QCOMPARE(StoredValue(iniPath, "ShowCmd"), QString::number(written));
}

void TestStoredSettings::fileReplacedWhileRunning()
{
    WriteAll(iniPath, QStringLiteral("[TfmMain]\nedCRC_Text=1111\n"));
    Open();
    QCOMPARE(window->edCRC->text(), QStringLiteral("1111"));
    // Another program (or the user) writes a file of its own in the meantime.
    WriteAll(iniPath, QStringLiteral("[Other]\nx=1\n[TfmMain]\nedCRC_Text=2222\nmine=kept\n"));
    CloseAndDestroy(window);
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
    CloseAndDestroy(window);
    // The file took our keys and can be read again.
    for (const char* key : {"FormVersion", "Flags", "ShowCmd", "PixelsPerInch", "MinMaxPos", "NormPos", "Visible",
                            "edData_Text", "edEnd_Text", "edSt_Text", "edCRC_Text"})
        QVERIFY2(StoredValue(iniPath, key) != QStringLiteral("<missing>"), key);
    Open();
    QCOMPARE(window->edData->text(), packet);
}

QTEST_MAIN(TestStoredSettings)
#include "test_stored_settings.moc"
