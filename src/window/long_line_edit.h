// A single-line text field that stays responsive with megabytes of text in it.
#pragma once

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QLineEdit>
#include <QPoint>
#include <QRect>

#include <memory>
#include <vector>

class QTextLayout;

// A QLineEdit in everything the user can tell: editing, the keyboard, the clipboard, input methods
// and screen readers are QLineEdit's own, and the whole text is kept as its value. Its painting
// and the mouse's place in the text are its own, through Qt's public API only, so that the
// program depends on Qt's ordinary library versions and not on one Qt release's private ABI.
//
// Qt 6.4's QLineEdit measures the ink of its whole text on every paint (QFontMetrics::
// boundingRect in QLineEdit::paintEvent), laying the text out from scratch each time: about
// a second and a half per paint with 3 MB of text, while the blinking cursor asks for a paint
// twice a second, so the window never gets to the user's clicks; and every Qt version draws
// every glyph of the line. This field lays out only a window of the text around the cursor, a
// few hundred characters wide enough to cover the view on both sides, scrolls by QLineEdit's own
// rule, and draws the glyphs in view: the same pixels as QLineEdit for a text whose glyphs
// advance by whole pixels, as hinted fonts do.
//
// Left to QLineEdit, painting and mouse alike: an empty field (its placeholder), an input mask,
// an echo mode other than Normal, an input method's composition, right-to-left text or layout, a
// tab (its place is the next tab stop of the whole line), style sheets and actions beside the text.
class LongLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LongLineEdit(const QString& text, QWidget* parent = nullptr);
    ~LongLineEdit() override;

    using QLineEdit::inputMethodQuery;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct View;

    // Whether this field paints, and places the mouse, on its own; else QLineEdit does.
    bool OwnPaint() const;
    void NoteWholeLayoutNeeds(const QString& text);
    // The window of text around the cursor and where its line stands; scrolls as QLineEdit does
    // when `scroll` is true (a paint), else keeps the last scroll.
    std::unique_ptr<View> MakeView(bool scroll);
    // The text position under x (widget coordinates) in what was last painted.
    int PositionAt(int x);
    // The cursor shown again at once and blinking from now on, as QLineEdit does on every move.
    void RestartBlink();
    // Where QLineEdit's layout of the whole text stands at a character: the glyphs' advances
    // summed in 64ths of a pixel, mod 64, and the shaping run the character is in. Qt breaks the
    // text into runs at blanks, at changes of script and every 4096 characters of a run, and
    // kerns pairs of glyphs within a run only.
    struct Walk {
        int position = 0;    // the character
        int runStart = 0;    // where its run began
        int runScript = 0;   // the run's script (QChar::Script), Common until a letter says
        int sum = 0;         // advances before it, mod 64
    };
    // The walk to `character`, from the stored walk below it.
    Walk WalkTo(int character);
    // The next step: whether a run begins at walk.position + 1, and the advance of the character.
    bool Step(const QString& text, Walk& walk);
    // Advance in 64ths of a pixel of `first` followed in its run by `second` (kerned), or alone
    // (second null).
    int AdvanceUnits(QChar first, QChar second);
    // A character that may be drawn right to left, or a tab, whose place depends on the whole line.
    bool needsWholeLayout_ = false;
    bool composing_ = false;           // an input method's composition is shown
    // The scroll: the character at the view's left edge, and the pixels from its left to the edge.
    int scrollCharacter_ = 0;
    qreal scrollPixels_ = 0;
    // Whether the cursor shows (QLineEdit's rule: focus, or text selected where the style says so),
    // its blink's phase, and the blink's timer.
    bool cursorVisible_ = false;
    bool blinkShown_ = true;
    QBasicTimer blinkTimer_;
    // The walk at every walkStep-th character of the text; empty when the text or font changed.
    std::vector<Walk> walks_;
    // Advances in 64ths of a pixel of pairs of characters below 128 (-1: not measured yet), and of
    // other pairs.
    std::vector<int> asciiAdvances_;
    QHash<quint32, int> otherAdvances_;
    // The cursor's rectangle as last painted, for input methods.
    QRect cursorShown_;
    // A mouse selection: the position it started at, and the words mode of a double click.
    int mouseAnchor_ = -1;
    QElapsedTimer tripleClick_;
    QPoint tripleClickPoint_;
};
