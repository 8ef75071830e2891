#include "long_line_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// Pixels between the contents rectangle and the text line, as QLineEdit keeps them
// (QLineEditPrivate's verticalMargin and horizontalMargin).
constexpr int verticalMargin = 1;
constexpr int horizontalMargin = 2;
// Characters laid out on each side of the cursor at first; doubled until the window reaches
// this many pixels beyond the view on each side (glyphs that overhang into the view, and the
// place of the view's left edge when the cursor stands at its right edge).
constexpr int windowCharacters = 256;
constexpr int sparePixels = 64;
// Characters beyond each end of the view whose glyphs may still reach into it (kerning,
// overhanging and combining glyphs).
constexpr int overhang = 8;
// Characters per stored walk over the text; characters per shaping run at most (Qt's
// QTextEngine MaxItemLength).
constexpr int walkStep = 4096;
constexpr int longestRun = 4096;

// The text as QLineEdit lays it out: control characters and separators shown as blanks.
QString DisplayText(QStringView text)
{
    QString shown = text.toString();
    for (QChar& unit : shown) {
        const char16_t code = unit.unicode();
        if ((code < 0x20 && code != 0x09) || unit == QChar::LineSeparator || unit == QChar::ParagraphSeparator ||
            unit == QChar::ObjectReplacementCharacter)
            unit = QChar(u' ');
    }
    return shown;
}

bool IsWordCharacter(QChar character) { return character.isLetterOrNumber() || character == QLatin1Char('_'); }

}  // namespace

// A window of the text around the cursor, laid out, and where it stands in the field.
struct LongLineEdit::View {
    int start = 0;       // the window's first character in the text
    QTextLayout layout;  // the window's characters, one line
    QRect contents;      // the field's contents rectangle: the clip
    QRect line;          // the text line: the view
    QPointF topLeft;     // where the layout's origin is drawn
    qreal scroll = 0;    // the view's left edge, in the layout's x
};

LongLineEdit::LongLineEdit(const QString& text, QWidget* parent) : QLineEdit(text, parent)
{
    NoteWholeLayoutNeeds(text);
    connect(this, &QLineEdit::textChanged, this, &LongLineEdit::NoteWholeLayoutNeeds);
    connect(this, &QLineEdit::textChanged, this, [this] { walks_.clear(); });
    connect(this, &QLineEdit::cursorPositionChanged, this, &LongLineEdit::RestartBlink);
    // As QLineEdit: with text selected the cursor shows as the style says, focus or not.
    connect(this, &QLineEdit::selectionChanged, this, [this] {
        if (composing_)
            return;
        QStyleOptionFrame panel;
        initStyleOption(&panel);
        cursorVisible_ = hasSelectedText() ? style()->styleHint(QStyle::SH_BlinkCursorWhenTextSelected, &panel, this) != 0
                                           : hasFocus();
        update();
    });
}

LongLineEdit::~LongLineEdit() = default;

bool LongLineEdit::OwnPaint() const
{
    return !text().isEmpty() && !composing_ && !needsWholeLayout_ && inputMask().isEmpty() &&
           echoMode() == QLineEdit::Normal && layoutDirection() == Qt::LeftToRight &&
           !style()->inherits("QStyleSheetStyle") && actions().isEmpty();
}

std::unique_ptr<LongLineEdit::View> LongLineEdit::MakeView(bool scroll)
{
    auto view = std::make_unique<View>();
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    view->contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());

    // The line placed by the font's height, as QLineEdit does.
    const QFontMetrics metrics = fontMetrics();
    const Qt::Alignment alignment = QStyle::visualAlignment(Qt::LeftToRight, this->alignment());
    int top = 0;
    switch (alignment & Qt::AlignVertical_Mask) {
    case Qt::AlignBottom:
        top = view->contents.y() + view->contents.height() - metrics.height() - verticalMargin;
        break;
    case Qt::AlignTop:
        top = view->contents.y() + verticalMargin;
        break;
    default:
        top = view->contents.y() + (view->contents.height() - metrics.height() + 1) / 2;
        break;
    }
    view->line = QRect(view->contents.x() + horizontalMargin, top,
                       view->contents.width() - 2 * horizontalMargin, metrics.height());
    const int lineWidth = view->line.width();

    // The window: wide enough around the cursor to cover the view on either side of it.
    const QString all = text();
    const int length = static_cast<int>(all.size());
    const int cursor = cursorPosition();
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    QTextLayout& layout = view->layout;
    layout.setCacheEnabled(true);
    layout.setFont(font());
    layout.setTextOption(option);
    int end = 0;
    // The window's x: its layout's, moved by the fraction of a pixel at which its first glyph
    // stands in the whole text. It differs from x in QLineEdit's layout by whole pixels only.
    qreal fraction = 0;
    for (int reach = windowCharacters;; reach *= 2) {
        view->start = std::max(0, cursor - reach);
        end = std::min(length, cursor + reach);
        layout.setText(DisplayText(QStringView(all).mid(view->start, end - view->start)));
        // The window shaped in the runs of the whole text, so that no pair is kerned that Qt's
        // layout of the whole text leaves apart: a format of its own for each run.
        Walk walk = WalkTo(view->start);
        fraction = walk.sum / 64.0;
        QList<QTextLayout::FormatRange> runs;
        int runFrom = view->start;
        while (walk.position < end) {
            if (Step(all, walk) || walk.position == end) {
                QTextLayout::FormatRange run{runFrom - view->start, walk.position - runFrom, {}};
                run.format.setProperty(QTextFormat::UserProperty, runs.size() % 2);
                runs.append(run);
                runFrom = walk.position;
            }
        }
        layout.setFormats(runs);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QTextLine textLine = layout.lineAt(0);
        const qreal cursorX = textLine.cursorToX(cursor - view->start);
        const bool leftCovered = view->start == 0 || cursorX - textLine.cursorToX(0) >= lineWidth + sparePixels;
        const bool rightCovered = end == length || textLine.cursorToX(end - view->start) - cursorX >= lineWidth + sparePixels;
        if (leftCovered && rightCovered)
            break;
    }
    const QTextLine textLine = layout.lineAt(0);
    const auto x = [&](int character) { return qRound(textLine.cursorToX(character - view->start) + fraction); };

    // The scroll, by QLineEdit's rule (QLineEdit::paintEvent), in the window's x: a text narrower
    // than the line is placed by its alignment; a wider one scrolls only as far as keeping the
    // cursor in view needs, and never shows blank space after its end while it could show text.
    const int cursorX = x(cursor);
    const bool endInWindow = end == length;
    const int textEnd = endInWindow ? x(length) + 1 : 0;  // QLineEdit's width used, where known
    const int horizontal = alignment & ~(Qt::AlignAbsolute | Qt::AlignVertical_Mask);
    int left = 0;
    if (view->start == 0 && endInWindow && textEnd <= lineWidth) {
        if (horizontal == Qt::AlignRight)
            left = textEnd - lineWidth + 1;
        else if (horizontal == Qt::AlignHCenter)
            left = (textEnd - lineWidth) / 2;
    } else if (scrollCharacter_ > length && endInWindow) {
        left = textEnd - lineWidth + 1;  // the view was beyond the end of a text that shrank
    } else if (scrollCharacter_ < view->start) {
        left = cursorX - lineWidth + 1;  // the view is far left of the cursor
    } else if (scrollCharacter_ > end) {
        left = cursorX;  // the view is far right of the cursor
    } else {
        const int previous = qRound(textLine.cursorToX(scrollCharacter_ - view->start) + fraction + scrollPixels_);
        if (cursorX - previous >= lineWidth)
            left = cursorX - lineWidth + 1;
        else if (cursorX - previous < 0 && (!endInWindow || previous < textEnd))
            left = cursorX;
        else if (endInWindow && textEnd - previous < lineWidth)
            left = textEnd - lineWidth + 1;
        else
            left = view->start == 0 ? std::max(0, previous) : previous;
    }
    view->scroll = left;
    if (scroll) {
        const int character = textLine.xToCursor(left - fraction, QTextLine::CursorOnCharacter);
        scrollCharacter_ = view->start + character;
        scrollPixels_ = left - (textLine.cursorToX(character) + fraction);
    }
    // The baseline stays where the font puts it whatever scripts the text holds.
    view->topLeft = QPointF(view->line.topLeft()) -
                    QPointF(left - fraction, qRound(textLine.ascent()) - metrics.ascent());
    return view;
}

void LongLineEdit::paintEvent(QPaintEvent* event)
{
    if (!OwnPaint()) {
        QLineEdit::paintEvent(event);
        return;
    }
    const std::unique_ptr<View> view = MakeView(true);
    const QRect& contents = view->contents;
    const QTextLayout& layout = view->layout;
    const QTextLine textLine = layout.lineAt(0);
    const QPointF topLeft = view->topLeft;

    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setClipRect(contents);
    const QPalette colors = palette();
    painter.setPen(colors.text().color());

    // The glyphs in view only: in a left-to-right text, positions grow with x, so the ends of the
    // view give the characters to draw.
    const int windowLength = static_cast<int>(layout.text().size());
    const int first = std::max(0, textLine.xToCursor(contents.left() - topLeft.x()) - overhang);
    const int last = std::min(windowLength, textLine.xToCursor(contents.right() + 1 - topLeft.x()) + overhang);
    const QList<QGlyphRun> glyphs = layout.glyphRuns(first, last - first);
    const auto drawGlyphs = [&] {
        for (const QGlyphRun& run : glyphs)
            painter.drawGlyphRun(topLeft, run);
    };
    if (hasSelectedText()) {
        // As Qt's layout draws a selection: a highlight over the selected characters' advances,
        // widened to whole pixels and cut to the line's box, the glyphs inside it in the
        // highlighted-text colour, the others outside it in the text colour. A selection that
        // reaches beyond the window is cut at the window's ends, which lie beyond the view.
        const int selectionStart = std::clamp(this->selectionStart() - view->start, 0, windowLength);
        const int selectionEnd = std::clamp(this->selectionEnd() - view->start, 0, windowLength);
        QRectF lineBox = textLine.naturalTextRect().translated(topLeft);
        lineBox.setBottom(std::ceil(lineBox.bottom()));
        const qreal startX = textLine.cursorToX(selectionStart);
        const qreal endX = textLine.cursorToX(selectionEnd);
        const QRect highlight =
            (lineBox & QRectF(contents) &
             QRectF(topLeft.x() + startX, topLeft.y() + textLine.y(), endX - startX, textLine.height()))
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

    const int cursor = cursorPosition() - view->start;
    const int cursorWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, &panel, this);
    const int cursorX = qRound(topLeft.x() + textLine.cursorToX(cursor));
    cursorShown_ = QRect(cursorX, qRound(topLeft.y() + textLine.y()), cursorWidth, qRound(textLine.height()));
    if (cursorVisible_ && blinkShown_ && !isReadOnly())
        layout.drawCursor(&painter, topLeft, cursor, cursorWidth);
}

int LongLineEdit::PositionAt(int x)
{
    const std::unique_ptr<View> view = MakeView(false);
    return view->start + view->layout.lineAt(0).xToCursor(x - view->topLeft.x());
}

int LongLineEdit::AdvanceUnits(QChar first, QChar second)
{
    const auto measure = [&] {
        QString pair(first);
        if (!second.isNull())
            pair += second;
        QTextLayout layout(DisplayText(pair), font());
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        return qRound(line.cursorToX(1) * 64);
    };
    if (first.unicode() < 128 && second.unicode() < 128) {
        if (asciiAdvances_.empty())
            asciiAdvances_.assign(128 * 128, -1);
        int& units = asciiAdvances_[first.unicode() * 128u + second.unicode()];
        if (units < 0) [[unlikely]]
            units = measure();
        return units;
    }
    const quint32 key = quint32(first.unicode()) << 16 | second.unicode();
    const auto found = otherAdvances_.constFind(key);
    if (found != otherAdvances_.constEnd())
        return *found;
    return *otherAdvances_.insert(key, measure());
}

bool LongLineEdit::Step(const QString& text, Walk& walk)
{
    const auto isBlank = [](QChar character) {
        return character == QLatin1Char(' ') || character == QChar::Nbsp || character.unicode() < 0x20;
    };
    const auto scriptOf = [](QChar character) {
        const char16_t code = character.unicode();
        if (code < 128)
            return (code | 0x20) >= u'a' && (code | 0x20) <= u'z' ? int(QChar::Script_Latin) : int(QChar::Script_Common);
        const QChar::Script script = character.script();
        return script == QChar::Script_Common || script == QChar::Script_Inherited ? int(QChar::Script_Common)
                                                                                    : int(script);
    };
    const int next = walk.position + 1;
    const QChar character = text[walk.position];
    bool runBegins = true;
    if (next < text.size()) {
        const QChar following = text[next];
        const int script = scriptOf(following);
        runBegins = isBlank(character) || isBlank(following) || next - walk.runStart >= longestRun ||
                    (script != int(QChar::Script_Common) && walk.runScript != int(QChar::Script_Common) &&
                     script != walk.runScript);
    }
    walk.sum = (walk.sum + AdvanceUnits(character, runBegins ? QChar() : text[next])) & 63;
    walk.position = next;
    if (runBegins) {
        walk.runStart = next;
        walk.runScript = next < text.size() ? scriptOf(text[next]) : int(QChar::Script_Common);
    } else if (walk.runScript == int(QChar::Script_Common)) {
        walk.runScript = scriptOf(text[next]);
    }
    return runBegins;
}

LongLineEdit::Walk LongLineEdit::WalkTo(int character)
{
    const QString all = text();
    if (walks_.empty()) {
        Walk walk;
        walk.runScript = all.isEmpty() ? int(QChar::Script_Common) : int(all[0].script());
        if (walk.runScript == int(QChar::Script_Inherited))
            walk.runScript = int(QChar::Script_Common);
        walks_.push_back(walk);
        while (walk.position < all.size()) {
            Step(all, walk);
            if (walk.position % walkStep == 0)
                walks_.push_back(walk);
        }
    }
    const std::size_t index = std::min(static_cast<std::size_t>(character / walkStep), walks_.size() - 1);
    Walk walk = walks_[index];
    while (walk.position < character && walk.position < all.size())
        Step(all, walk);
    return walk;
}

void LongLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        asciiAdvances_.clear();
        otherAdvances_.clear();
        walks_.clear();
    }
}

void LongLineEdit::mousePressEvent(QMouseEvent* event)
{
    if (!OwnPaint() || event->button() == Qt::RightButton) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    event->accept();
    const QPoint point = event->position().toPoint();
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (event->button() == Qt::LeftButton && tripleClick_.isValid() &&
        tripleClick_.elapsed() < hints->mouseDoubleClickInterval() &&
        (point - tripleClickPoint_).manhattanLength() < hints->startDragDistance()) {
        tripleClick_.invalidate();
        mouseAnchor_ = -1;
        selectAll();
        return;
    }
    const int position = PositionAt(point.x());
    int anchor = position;
    if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier)) {
        anchor = !hasSelectedText() ? cursorPosition()
                 : cursorPosition() == selectionStart() ? selectionEnd()
                                                        : selectionStart();
    }
    if (anchor == position)
        setCursorPosition(position);
    else
        setSelection(anchor, position - anchor);
    mouseAnchor_ = event->button() == Qt::LeftButton ? anchor : -1;
}

void LongLineEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!OwnPaint()) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    if (!(event->buttons() & Qt::LeftButton) || mouseAnchor_ < 0)
        return;
    const int position = PositionAt(event->position().toPoint().x());
    const int anchor = std::min(mouseAnchor_, static_cast<int>(text().size()));
    if (position == anchor)
        setCursorPosition(position);
    else
        setSelection(anchor, position - anchor);
}

void LongLineEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (!OwnPaint()) {
        QLineEdit::mouseReleaseEvent(event);
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (event->button() == Qt::LeftButton) {
        mouseAnchor_ = -1;
        if (clipboard->supportsSelection() && hasSelectedText())
            clipboard->setText(selectedText(), QClipboard::Selection);
    } else if (event->button() == Qt::MiddleButton && !isReadOnly() && clipboard->supportsSelection()) {
        insert(clipboard->text(QClipboard::Selection));
    }
}

void LongLineEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!OwnPaint()) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The word under the pointer, or the one character there that is not part of a word.
    const QPoint point = event->position().toPoint();
    const QString all = text();
    const int length = static_cast<int>(all.size());
    const int position = std::min(PositionAt(point.x()), length - 1);
    int start = position;
    int end = position + 1;
    if (IsWordCharacter(all[position])) {
        while (start > 0 && IsWordCharacter(all[start - 1]))
            --start;
        while (end < length && IsWordCharacter(all[end]))
            ++end;
    }
    setSelection(start, end - start);
    mouseAnchor_ = -1;
    tripleClick_.start();
    tripleClickPoint_ = point;
}

QVariant LongLineEdit::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if ((query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle) && OwnPaint() && !cursorShown_.isNull())
        return cursorShown_;
    return QLineEdit::inputMethodQuery(query);
}

void LongLineEdit::inputMethodEvent(QInputMethodEvent* event)
{
    QLineEdit::inputMethodEvent(event);
    composing_ = !event->preeditString().isEmpty();
    update();
}

void LongLineEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    cursorVisible_ = true;
    RestartBlink();
}

void LongLineEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    cursorVisible_ = false;
    blinkTimer_.stop();
    blinkShown_ = true;
    update();
}

void LongLineEdit::RestartBlink()
{
    blinkShown_ = true;
    const int period = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && period >= 2)
        blinkTimer_.start(period / 2, this);
    else
        blinkTimer_.stop();
    update();
}

void LongLineEdit::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != blinkTimer_.timerId()) {
        QLineEdit::timerEvent(event);
        return;
    }
    blinkShown_ = !blinkShown_;
    if (OwnPaint())
        update(cursorShown_.isNull() ? rect() : cursorShown_.adjusted(-1, -1, 1, 1));
}

void LongLineEdit::NoteWholeLayoutNeeds(const QString& text)
{
    // Hebrew is the first right-to-left script; bidirectional controls and the supplementary
    // planes lie above it too.
    const QStringView units(text);
    needsWholeLayout_ = std::any_of(units.begin(), units.end(),
                                    [](QChar unit) { return unit.unicode() >= 0x0590 || unit == QLatin1Char('\t'); });
    update();
}
