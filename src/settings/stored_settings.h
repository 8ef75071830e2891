// The window's remembered state: four field texts, its place and its show state, kept in the
// section [TfmMain] of an INI file named after the program, restored on show, saved on close.
#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "ini_file.h"

class QWidget;

// The section of the settings file and its keys, in the order a save writes them: the fixed keys,
// then the main window's fields as its StoredProps names them, each component.Property item
// stored under the key component_Property ("edData.Text" under edData_Text). MinMaxPos and
// NormPos are written twice, once suffixed with the screen's resolution ("MinMaxPos(1024x768)"),
// which a restore prefers, and once bare.
namespace settings_keys {
inline constexpr char section[] = "TfmMain";
inline constexpr char formVersion[] = "FormVersion";
inline constexpr char flags[] = "Flags";
inline constexpr char showCmd[] = "ShowCmd";
inline constexpr char pixelsPerInch[] = "PixelsPerInch";
inline constexpr char minMaxPos[] = "MinMaxPos";
inline constexpr char normPos[] = "NormPos";
inline constexpr char visible[] = "Visible";
inline constexpr const char* mainWindowFields[] = {"edData.Text", "edEnd.Text", "edSt.Text", "edCRC.Text"};
}  // namespace settings_keys

// "/usr/bin/crc16poly" gives "crc16poly.INI", "/opt/crctool/CRCTOOL.BIN" gives "CRCTOOL.INI": the
// file name without its folder, its extension (from the last full stop) replaced by ".INI".
QString SettingsFileName(const QString& executablePath);

// The settings file in the user's configuration folder: $XDG_CONFIG_HOME, or else .config in the
// home folder ($HOME, or else the home folder of the user's account). A relative path in either
// variable is ignored, as it would follow the current folder, and so is a home folder of "/".
// With no folder at all, the bare file name, which the INI layer never writes.
QString SettingsFilePath(const QString& executablePath);

// Where a window whose frame is `frame` can stand so that the user can reach its title strip, the
// top `titleHeight` pixels of the frame: as it stands when the strip lies wholly inside one of
// `areas` (the screens' available areas); else moved the least distance that puts the whole frame
// on the area it overlaps most (a frame larger than that area keeps its top-left corner on it).
// Nothing when the frame overlaps no area at all.
std::optional<QPoint> ReachablePlace(const QRect& frame, int titleHeight, const QList<QRect>& areas);

// Where a window of frame size `frame` stands at its first start: centred on `screen`; but in a
// direction where the frame is larger than `available` (the screen's available area, as on a
// high-density screen at twice the scale), at the available area's top or left edge, so that the
// title bar and the left edge stay on the screen.
QPoint FirstPlace(const QSize& frame, const QRect& screen, const QRect& available);

// A window's place as the settings file keeps it. On X11 only ShowCmd, NormalRect and MaxPosition
// come from the window system; Flags and MinPosition have no counterpart there and are carried
// over from the file.
struct WindowPlacement {
    std::int32_t Flags = 0;
    std::int32_t ShowCmd = 1;      // 1 normal, 2 minimised, 3 maximised
    QPoint MinPosition{-1, -1};    // where a minimised window would stand; -1, -1 is "anywhere"
    // The width of the frame's left and bottom borders, negated; 0, 0 without a frame.
    QPoint MaxPosition{-1, -1};
    // The frame's outer rectangle in the normal (restored) state: left, top is its top-left corner
    // on the screen (what QWindow::setFramePosition() takes); right, bottom are left and top plus
    // the frame's outer size. Pixels.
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

    // Before the form becomes visible; the file is read once. Returns true when it placed the
    // form, which must then not be centred. A place given before the window manager has put its
    // frame around the form is checked again, and applied to the frame, once the frame is known.
    bool RestoreSettings();
    // Every key in one replace of the file. False when it could not be written, the file then as
    // it was; each failure is reported (the message, and the reason on standard error), the save
    // at the form's destruction after a failed one at close included.
    bool SaveSettings();
    // Saves once more if the last save did not complete.
    void FormDestroying();
    // Places the form at its first-start place (FirstPlace) on the primary screen, when no stored
    // place was applied; checked again once the window manager has put its frame around it.
    void PlaceFirstTime();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowPlacement Placement();
    void SetPlacement(const WindowPlacement& placement);
    // Puts the frame's top-left corner there (the window's when it has no frame yet).
    void MoveFrameTo(const QPoint& corner);
    // Takes the frame's rectangle and borders from the window system while the form is shown in
    // the normal state.
    void MeasureFrame();
    // Applies the place given before the frame was known, once the window shows with its frame.
    void SettlePendingPlace();
    std::optional<QPoint> Reachable(const QPoint& corner) const;
    // RestoreSettings' steps: the place (true when the form was placed), the show state, the
    // StoredProps.
    bool RestorePlace(const IniDocument& file);
    void RestoreShowState(const IniDocument& file);
    void RestoreFields(const IniDocument& file);
    std::int32_t ReadInteger(const IniDocument& file, const char* key, std::int32_t defaultValue) const;
    QString ReadPositionText(const IniDocument& file, const char* key) const;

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
    QRect normalFrame_;                  // the frame in the normal state, as last measured; null before
    QMargins frameMargins_;              // the frame's borders, as last measured
    std::optional<QPoint> pendingPlace_;  // given before the frame was known
    bool readFailureTold_ = false;        // why the file was ignored has been said on standard error
    bool firstPlacePending_ = false;      // that place is the first start's
};
