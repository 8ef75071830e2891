#include "stored_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <string>

namespace {

const char* const sectionName = "TfmMain";

// Thrown by a failed write; ends the save at that key.
struct WriteFailure {};

QString TrimControlAndBlank(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

std::int32_t PrimaryPixelsPerInch()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<std::int32_t>(std::lround(screen->logicalDotsPerInchY())) : 96;
}

QString PrimaryResolutionSuffix()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->size() : QSize(0, 0);
    return QStringLiteral("(%1x%2)").arg(size.width()).arg(size.height());
}

QString PositionText(int a, int b, int c, int d)
{
    return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// Words 1 to 4 of a position text, each read as an integer or left at its default.
void ReadPositionWords(const QString& text, std::array<int, 4>& values)
{
    const std::string bytes = text.toStdString();
    const std::vector<std::string_view> words = PositionWords(bytes);
    for (std::size_t i = 0; i < values.size() && i < words.size(); ++i)
        values[i] = ParseProfileInteger(words[i]).value_or(values[i]);
}

// Whether a stored top-left corner can hold the window at all: far beyond any desktop, the
// rectangle's own arithmetic would overflow.
bool IsPlausiblePlace(int left, int top)
{
    constexpr int farthest = 1'000'000;  // pixels
    return left >= -farthest && left <= farthest && top >= -farthest && top <= farthest;
}

// A place on no screen at all (a monitor unplugged since) would hide the window for good.
bool IsOnSomeScreen(const QRect& frame)
{
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() || std::any_of(screens.begin(), screens.end(), [&](const QScreen* screen) {
        return screen->availableGeometry().intersects(frame);
    });
}

}  // namespace

QString SettingsFileName(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype fullStop = name.lastIndexOf(QLatin1Char('.'));
    if (fullStop >= 0)
        name.truncate(fullStop);
    return name + QStringLiteral(".INI");
}

QString SettingsFilePath(const QString& executablePath)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + QLatin1Char('/') + SettingsFileName(executablePath);
}

TFormStorage::TFormStorage(QWidget& form, QString iniPath, std::function<void(const QString&)> reportError)
    : QObject(&form),
      form_(form),
      file_(std::move(iniPath)),
      reportError_(std::move(reportError)),
      pixelsPerInch_(PrimaryPixelsPerInch()),
      resolutionSuffix_(PrimaryResolutionSuffix())
{
    setObjectName(QStringLiteral("FormStorage1"));
}

WindowPlacement TFormStorage::Placement() const
{
    WindowPlacement placement;
    placement.Flags = flags_;
    placement.MinPosition = minPosition_;
    placement.MaxPosition = maxPosition_;
    const Qt::WindowStates state = form_.windowState();
    placement.ShowCmd = state & Qt::WindowMinimized ? 2 : state & Qt::WindowMaximized ? 3 : 1;
    // The frame's top-left corner in the normal (restored) state. pos() is just that, except while
    // the window is maximised or minimised, when only the client area of the normal state is kept.
    QPoint frameTopLeft = form_.pos();
    if (form_.isMaximized() || form_.isMinimized())
        frameTopLeft = form_.normalGeometry().topLeft() - (form_.geometry().topLeft() - form_.frameGeometry().topLeft());
    placement.NormalRect = QRect(frameTopLeft, form_.frameGeometry().size());
    return placement;
}

void TFormStorage::SetPlacement(const WindowPlacement& placement)
{
    flags_ = placement.Flags;
    minPosition_ = placement.MinPosition;
    maxPosition_ = placement.MaxPosition;
    // Wayland does not let a program place its own window.
    if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
        return;
    form_.move(placement.NormalRect.topLeft());
}

std::int32_t TFormStorage::ReadInteger(const char* key, std::int32_t defaultValue) const
{
    return ParseProfileInteger(file_.ReadString(sectionName, key, {})).value_or(defaultValue);
}

QString TFormStorage::ReadPositionText(const char* key) const
{
    const std::string suffixed = key + resolutionSuffix_.toStdString();
    std::string text = file_.ReadString(sectionName, suffixed, {});
    if (text.empty())
        text = file_.ReadString(sectionName, key, {});
    return QString::fromStdString(text);
}

void TFormStorage::WriteValue(const QString& key, const std::string& value)
{
    if (!file_.WriteString(sectionName, key.toStdString(), value))
        throw WriteFailure{};
}

void TFormStorage::WriteText(const QString& key, const QString& text)
{
    // Quoted when reading would otherwise strip its own quotes.
    WriteValue(key, QuoteValue(text.toStdString()));
}

TFormStorage::StoredProp TFormStorage::Resolve(const QString& item) const
{
    // "edData.Text": the component edData, its property text, the key edData_Text.
    StoredProp prop;
    const QStringList parts = item.split(QLatin1Char('.'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return prop;
    prop.key = parts[0] + QLatin1Char('_') + parts[1];
    prop.component = form_.findChild<QWidget*>(parts[0]);
    prop.property = parts[1].toLatin1();
    prop.property[0] = static_cast<char>(QChar::toLower(prop.property[0]));
    return prop;
}

bool TFormStorage::RestoreSettings()
{
    Saved = false;
    bool placed = false;
    try {
        if (ReadInteger("FormVersion", 0) >= 0) {
            // Position.
            WindowPlacement placement = Placement();
            placement.Flags = ReadInteger("Flags", placement.Flags);
            const QString minMax = ReadPositionText("MinMaxPos");
            if (!minMax.isEmpty()) {
                std::array<int, 4> words{0, 0, 0, 0};
                ReadPositionWords(minMax, words);
                placement.MinPosition = {words[0], words[1]};
                placement.MaxPosition = {words[2], words[3]};
            }
            const QString normal = ReadPositionText("NormPos");
            bool plausible = true;
            if (!normal.isEmpty()) {
                const QRect current = placement.NormalRect;
                std::array<int, 4> words{current.left(), current.top(), current.left() + current.width(),
                                         current.top() + current.height()};
                ReadPositionWords(normal, words);
                // A fixed-size window: only the stored left and top count.
                plausible = IsPlausiblePlace(words[0], words[1]);
                if (plausible)
                    placement.NormalRect.moveTopLeft({words[0], words[1]});
            }
            const std::int32_t storedPixelsPerInch = ReadInteger("PixelsPerInch", pixelsPerInch_);
            if ((!minMax.isEmpty() || !normal.isEmpty()) && storedPixelsPerInch == pixelsPerInch_ && plausible &&
                IsOnSomeScreen(placement.NormalRect)) {
                SetPlacement(placement);
                placed = true;
            }

            // Show state.
            switch (ReadInteger("ShowCmd", 0)) {
            case 2:
            case 6:
            case 7:
                // The window is shown normal first, then the program goes to the task bar.
                QMetaObject::invokeMethod(&form_, &QWidget::showMinimized, Qt::QueuedConnection);
                break;
            case 3:
                form_.setWindowState(form_.windowState() | Qt::WindowMaximized);
                break;
            default:
                break;
            }

            // Fields. One that cannot be set keeps its text.
            for (const QString& item : StoredProps) {
                const StoredProp prop = Resolve(item);
                const QVariant current = prop.component ? prop.component->property(prop.property) : QVariant();
                if (!current.isValid())
                    continue;
                const std::string stored =
                    file_.ReadString(sectionName, prop.key.toStdString(), current.toString().toStdString());
                prop.component->setProperty(prop.property, TrimControlAndBlank(QString::fromStdString(stored)));
            }
        }
    } catch (const std::exception& error) {
        reportError_(QString::fromLocal8Bit(error.what()));
    }
    Restored = true;

    // What a later save stores as the third and fourth numbers of MinMaxPos: the negated width of
    // the window system's frame.
    const QRect frame = form_.frameGeometry();
    const QRect client = form_.geometry();
    maxPosition_ = {-(client.left() - frame.left()), -(frame.bottom() - client.bottom())};
    return placed;
}

bool TFormStorage::SaveSettings()
{
    if (!Restored)
        return true;  // a window that was never shown writes nothing
    try {
        WriteValue(QStringLiteral("FormVersion"), "0");
        const WindowPlacement placement = Placement();
        WriteValue(QStringLiteral("Flags"), std::to_string(placement.Flags));
        WriteValue(QStringLiteral("ShowCmd"), std::to_string(placement.ShowCmd));
        WriteValue(QStringLiteral("PixelsPerInch"), std::to_string(pixelsPerInch_));
        const QString minMax = PositionText(placement.MinPosition.x(), placement.MinPosition.y(),
                                            placement.MaxPosition.x(), placement.MaxPosition.y());
        const QRect& rect = placement.NormalRect;
        const QString normal = PositionText(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
        WriteText(QStringLiteral("MinMaxPos") + resolutionSuffix_, minMax);
        WriteText(QStringLiteral("MinMaxPos"), minMax);
        WriteText(QStringLiteral("NormPos") + resolutionSuffix_, normal);
        WriteText(QStringLiteral("NormPos"), normal);
        WriteValue(QStringLiteral("Visible"), Destroying ? "1" : "0");
        for (const QString& item : StoredProps) {
            const StoredProp prop = Resolve(item);
            if (prop.key.isEmpty())
                continue;
            const QString text = prop.component ? prop.component->property(prop.property).toString() : QString();
            WriteText(prop.key, TrimControlAndBlank(text));
        }
    } catch (const WriteFailure&) {
        reportError_(QStringLiteral("Unable to write to %1").arg(file_.Path()));
        return false;
    }
    Saved = true;
    return true;
}

void TFormStorage::FormDestroying()
{
    if (Saved)
        return;
    Destroying = true;
    SaveSettings();
    Destroying = false;
}
