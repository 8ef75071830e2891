// The window's remembered state: four field texts, its place and its show state, kept in the
// section [TfmMain] of an INI file named after the program, restored on show, saved on close.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

#include "ini_file.h"

class QWidget;

// "crc16poly" gives "crc16poly.INI", "CRCTOOL.EXE" gives "CRCTOOL.INI": the file name without its
// folder, its extension (from the last full stop) replaced by ".INI".
QString SettingsFileName(const QString& executablePath);

// The settings file in the user's configuration folder: $XDG_CONFIG_HOME, or else ~/.config.
QString SettingsFilePath(const QString& executablePath);

// A window's place as the settings file keeps it, in the shape of the classic placement record.
// On X11 and Wayland only NormalRect and ShowCmd come from the window system; the other fields
// have no counterpart there and are carried over from the file.
struct WindowPlacement {
    std::int32_t Flags = 0;
    std::int32_t ShowCmd = 1;      // 1 normal, 2 minimised, 3 maximised
    QPoint MinPosition{-1, -1};    // where a minimised window would stand; -1, -1 is "anywhere"
    QPoint MaxPosition{-1, -1};
    // left, top: the frame's top-left corner on the screen (what QWidget::move() takes);
    // right, bottom: left and top plus the frame's size. Pixels.
    QRect NormalRect;
};

// Restores and saves a form's settings. The form calls RestoreSettings() when it is about to be
// shown, SaveSettings() when it may close, and FormDestroying() from its destructor.
class TFormStorage : public QObject {
    Q_OBJECT
public:
    // `reportError` shows a message in the program's error box.
    TFormStorage(QWidget& form, QString iniPath, std::function<void(const QString&)> reportError);

    // component.Property items, stored under the key component_Property.
    QStringList StoredProps;

    bool Restored = false;    // a restore has run
    bool Saved = false;       // a save has completed since the last restore began
    bool Destroying = false;  // the save made at the form's destruction is running

    // Before the form becomes visible. Returns true when it placed the form, which must then
    // not be centred.
    bool RestoreSettings();
    // False when a write failed; the message has then been reported.
    bool SaveSettings();
    // Saves once more if the last save did not complete.
    void FormDestroying();

private:
    WindowPlacement Placement() const;
    void SetPlacement(const WindowPlacement& placement);
    std::int32_t ReadInteger(const char* key, std::int32_t defaultValue) const;
    QString ReadPositionText(const char* key) const;
    void WriteValue(const QString& key, const std::string& value);
    void WriteText(const QString& key, const QString& text);

    struct StoredProp {
        QString key;                   // empty for an item that is not component.Property
        QWidget* component = nullptr;  // null when the form has none of that name
        QByteArray property;
    };
    StoredProp Resolve(const QString& item) const;

    QWidget& form_;
    IniFile file_;
    std::function<void(const QString&)> reportError_;
    const std::int32_t pixelsPerInch_;  // of the primary screen, at program start
    const QString resolutionSuffix_;    // "(1024x768)"
    // What the window system does not keep for the form.
    std::int32_t flags_ = 0;
    QPoint minPosition_{-1, -1};
    QPoint maxPosition_{-1, -1};
};
