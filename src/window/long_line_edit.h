// A single-line text field that stays responsive with megabytes of text in it.
#pragma once

#include <QLineEdit>

// A QLineEdit in everything the user can tell: editing, selection, the clipboard, input methods
// and screen readers are QLineEdit's own, and the whole text is kept. Only its painting differs.
//
// Qt 6.4's QLineEdit measures the ink of its whole text on every paint (QFontMetrics::
// boundingRect in QLineEdit::paintEvent), laying the text out from scratch each time: about
// a second and a half per paint with 3 MB of text, while the blinking cursor asks for a paint
// twice a second, so the window never gets to the user's clicks. This field paints from the
// text layout that the line edit already keeps, places the line by the font's height, as later
// Qt versions do, and draws only the glyphs in view when it can.
class LongLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit LongLineEdit(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void NoteTextDirection(const QString& text);

    bool mayHaveRightToLeft_ = false;  // a character that may be drawn right to left
};
