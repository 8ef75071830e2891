#include "long_line_edit.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>
#include <QtWidgets/private/qlineedit_p.h>
#include <QtWidgets/private/qwidgetlinecontrol_p.h>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between the contents rectangle and the text line: QLineEditPrivate's verticalMargin and
// horizontalMargin (qlineedit_p.cpp), which Qt does not export.
constexpr int verticalMargin = 1;
constexpr int horizontalMargin = 2;

// The horizontal scroll, in pixels from the start of the text to the line's left edge, by
// QLineEdit's rule: a text narrower than the line is placed by its alignment; a wider one
// scrolls only as far as keeping the cursor in view needs, and never shows blank space after
// its end while it could show text.
int ScrollOffset(int previous, int cursorX, int textWidth, int lineWidth, int horizontalAlignment)
{
    if (textWidth <= lineWidth) {
        if (horizontalAlignment == Qt::AlignRight)
            return textWidth - lineWidth + 1;
        if (horizontalAlignment == Qt::AlignHCenter)
            return (textWidth - lineWidth) / 2;
        return 0;
    }
    if (cursorX - previous >= lineWidth)
        return cursorX - lineWidth + 1;
    if (cursorX - previous < 0 && previous < textWidth)
        return cursorX;
    if (textWidth - previous < lineWidth)
        return textWidth - lineWidth + 1;
    return std::max(0, previous);
}

}  // namespace

LongLineEdit::LongLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    NoteTextDirection(text);
    connect(this, &QLineEdit::textChanged, this, &LongLineEdit::NoteTextDirection);
}

void LongLineEdit::paintEvent(QPaintEvent* event)
{
    // Left to Qt's own paint: an empty field (its placeholder; nothing to measure), and style
    // sheets and icons beside the text, which this program does not use.
    if (text().isEmpty() || style()->inherits("QStyleSheetStyle") || !actions().isEmpty()) {
        QLineEdit::paintEvent(event);
        return;
    }
    auto* d = static_cast<QLineEditPrivate*>(d_ptr.data());
    QWidgetLineControl* control = d->control;

    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect contents =
        style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    painter.setClipRect(contents);

    // The scroll offsets are QLineEdit's own, kept where its mouse handling, cursor rectangle and
    // screen-reader geometry read them.
    const QFontMetrics metrics = fontMetrics();
    // Qt finds the direction by reading the text up to its first letter, which is all of a
    // packet of digits; a text without right-to-left characters is left to right.
    const Qt::LayoutDirection direction = mayHaveRightToLeft_ ? control->layoutDirection() : Qt::LeftToRight;
    const Qt::Alignment alignment = QStyle::visualAlignment(direction, this->alignment());
    switch (alignment & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        d->vscroll = contents.y() + contents.height() - metrics.height() - verticalMargin;
        break;
    case Qt::AlignTop:
        d->vscroll = contents.y() + verticalMargin;
        break;
    default:
        d->vscroll = contents.y() + (contents.height() - metrics.height() + 1) / 2;
        break;
    }
    const QRect line(contents.x() + horizontalMargin, d->vscroll, contents.width() - 2 * horizontalMargin,
                     metrics.height());
    d->hscroll = ScrollOffset(d->hscroll, qRound(control->cursorToX()), qRound(control->naturalTextWidth()) + 1,
                              line.width(), alignment & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask));
    // The baseline stays where the font puts it whatever scripts the text holds.
    const QPoint topLeft = line.topLeft() - QPoint(d->hscroll, control->ascent() - metrics.ascent());

    const QPalette colors = palette();
    painter.setPen(colors.text().color());
    const bool masked = !control->inputMask().isEmpty();
    int parts = QWidgetLineControl::DrawText;
    // A masked field shows its cursor as a selected character.
    if (control->hasSelectedText() || (d->cursorVisible && masked && !control->isReadOnly())) {
        parts |= QWidgetLineControl::DrawSelections;
        if (control->palette() != colors || control->palette().currentColorGroup() != colors.currentColorGroup())
            control->setPalette(colors);
    }
    if (d->cursorVisible && !masked && !control->isReadOnly())
        parts |= QWidgetLineControl::DrawCursor;
    control->setCursorWidth(style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this));
    // Qt draws every glyph of the line and lets the clip drop the unseen ones: a few
    // milliseconds per megabyte, twice a second while the cursor blinks. A left-to-right text
    // without composition or input mask is drawn from the glyphs in view only; in such a text,
    // positions grow with x, so the ends of the view give the characters to draw.
    if (masked || !control->preeditAreaText().isEmpty() || mayHaveRightToLeft_) {
        control->draw(&painter, topLeft, contents, parts);
        return;
    }
    const QTextLayout& layout = *control->textLayout();
    const QTextLine textLine = layout.lineAt(0);
    // Characters beyond each end of the view whose glyphs may still reach into it (kerning,
    // overhanging and combining glyphs).
    constexpr int overhang = 8;
    const int first = std::max(0, textLine.xToCursor(contents.left() - topLeft.x()) - overhang);
    const int last = std::min(static_cast<int>(layout.text().size()),
                              textLine.xToCursor(contents.right() + 1 - topLeft.x()) + overhang);
    const QList<QGlyphRun> glyphs = layout.glyphRuns(first, last - first);
    const auto drawGlyphs = [&] {
        for (const QGlyphRun& run : glyphs)
            painter.drawGlyphRun(topLeft, run);
    };
    if (control->hasSelectedText()) {
        // As Qt's layout draws a selection: a highlight over the selected characters' advances,
        // widened to whole pixels and cut to the line's box, the glyphs inside it in the
        // highlighted-text colour, the others outside it in the text colour.
        QRectF lineBox = textLine.naturalTextRect().translated(topLeft);
        lineBox.setBottom(std::ceil(lineBox.bottom()));
        const qreal selectionStart = textLine.cursorToX(control->selectionStart());
        const qreal selectionEnd = textLine.cursorToX(control->selectionEnd());
        const QRect highlight = (lineBox & QRectF(contents) &
                                 QRectF(topLeft.x() + selectionStart, topLeft.y() + textLine.y(),
                                        selectionEnd - selectionStart, textLine.height()))
                                    .toAlignedRect();
        painter.save();
        painter.fillRect(highlight, colors.brush(QPalette::Highlight));
        painter.setClipRect(highlight, Qt::IntersectClip);
        painter.setPen(colors.color(QPalette::HighlightedText));
        drawGlyphs();
        painter.restore();
        painter.save();
        painter.setClipRegion(QRegion(contents).subtracted(highlight), Qt::IntersectClip);
        drawGlyphs();
        painter.restore();
    } else {
        drawGlyphs();
    }
    if (parts & QWidgetLineControl::DrawCursor)
        control->draw(&painter, topLeft, contents, QWidgetLineControl::DrawCursor);
}

void LongLineEdit::NoteTextDirection(const QString& text)
{
    // Hebrew is the first right-to-left script; bidirectional controls and the supplementary
    // planes lie above it too.
    const QStringView units(text);
    mayHaveRightToLeft_ =
        std::any_of(units.begin(), units.end(), [](QChar unit) { return unit.unicode() >= 0x0590; });
}
