/*
 * Checks LongLineEdit against a plain QLineEdit used as the reference. Two fields of equal size
 * sit in one window, and each comparison test puts both through the same steps, reference first,
 * then compares either the painted pixels or the resulting selection and cursor. Grabbing a field
 * forces a paint, which settles the horizontal scroll, so grabs between steps are part of the
 * tested history. One further test needs no reference: it clicks in the new field alone and checks
 * the cursor position against the text shown.
 */
#include "long_line_edit.h"

#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

// Repeats the sixteen hex digits until the text is long enough, then cuts the excess: 20
// characters take two rounds, 32 characters cut back to 20. Zero gives an empty string. The result
// is the same on every call, so a character's value follows from its index.
QString HexText(qsizetype characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("0123456789ABCDEF");
    text.truncate(characters);
    return text;
}

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data. init and cleanup run around every row, so each row starts with new fields that
// carry no scroll, selection or focus from the row before.
class TestLongLineEdit : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        host = std::make_unique<QWidget>();
        host->resize(420, 60);
        stock = new QLineEdit(host.get());
        // Both fields must have the same width and height, here 393 by 21, or the pictures and the
        // click positions could not be compared. Only the vertical offset differs.
        stock->setGeometry(10, 5, 393, 21);
        // Lifts QLineEdit's default limit of 32767 characters on both fields, so that the limit
        // never cuts a test text.
        stock->setMaxLength(std::numeric_limits<int>::max());
        field = new LongLineEdit(QString(), host.get());
        field->setGeometry(10, 32, 393, 21);
        field->setMaxLength(std::numeric_limits<int>::max());
        host->show();
        host->activateWindow();
        // A widget has the keyboard focus only while its window is active, so the focus checks and
        // key events of the tests depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        // The window gave the focus to the first field: each now has had it once.
        field->setFocus();
    }
    // Deleting the host deletes both fields, which are its children; stock and field must not be
    // used until the next init sets them again.
    void cleanup() { host.reset(); }

    void looksLikeQLineEdit_data();
    void looksLikeQLineEdit();
    void clickLandsOnTheCharacterShown_data();
    void clickLandsOnTheCharacterShown();
    void mouseSelectsAsQLineEdit_data();
    void mouseSelectsAsQLineEdit();

private:
    std::unique_ptr<QWidget> host;
    QLineEdit* stock = nullptr;
    QLineEdit* field = nullptr;
};

void TestLongLineEdit::looksLikeQLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");  // -1: left at the end, where setText puts it
    QTest::addColumn<int>("selectionLength");  // characters before the cursor
    // Held as a plain int, because the values streamed into a row must match the column's type
    // exactly; the test converts it back to Qt::Alignment.
    QTest::addColumn<int>("alignment");
    QTest::addColumn<bool>("focused");

    const QString longText = HexText(20'000);
    const int left = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("short text") << QStringLiteral("010300000001") << -1 << 0 << left << false;
    QTest::newRow("short text, cursor shown") << QStringLiteral("010300000001") << 5 << 0 << left << true;
    QTest::newRow("long text scrolled to its end") << longText << -1 << 0 << left << false;
    QTest::newRow("long text, cursor shown at its end") << longText << -1 << 0 << left << true;
    QTest::newRow("long text scrolled back to the middle") << longText << 10'000 << 0 << left << true;
    QTest::newRow("long text scrolled back to its start") << longText << 0 << 0 << left << false;
    // Selects 19965 to 19990, ending ten characters before the end of the text.
    QTest::newRow("selection in view") << longText << 19'990 << 25 << left << true;
    QTest::newRow("selection reaching into view from the left") << longText << 10'000 << 5'000 << left << true;
    QTest::newRow("long text of digits only") << QString(20'000, QLatin1Char('0')) << 19'000 << 0 << left << true;
    // Qt shapes the text in runs of at most 4096 characters, split at blanks and changes of script,
    // and kerns pairs within a run only: the field's window of the text is shaped the same way.
    QTest::newRow("long text across a run boundary") << longText << 4'100 << 0 << left << true;
    QTest::newRow("long text with blanks") << QStringLiteral("01 03 00 6B 00 03 76 87 ").repeated(1'000) << 12'000
                                           << 0 << left << true;
    // The pattern is 16 characters long, so position 10000 falls exactly after a repeat and the
    // three selected characters are D, the Cyrillic letter and F: the selection itself crosses
    // changes of script.
    QTest::newRow("long text with Cyrillic look-alikes")
        << QStringLiteral("0123456789\u0410\u0412\u0421D\u0415F").repeated(1'250) << 10'000 << 3 << left << true;
    QTest::newRow("long text with tabs and control characters")
        << QStringLiteral("0102\t0304\u0001AB").repeated(2'000) << 15'000 << 0 << left << false;
    QTest::newRow("whole long text selected") << longText << 20'000 << 20'000 << left << false;
    QTest::newRow("right to left") << QStringLiteral("שלום עולם 0102 ").repeated(200) << 1'500 << 0 << left
                                   << true;
    QTest::newRow("short text aligned right") << QStringLiteral("ABCD") << -1 << 0
                                              << int(Qt::AlignRight | Qt::AlignVCenter) << true;
    QTest::newRow("long text centred") << longText << 300 << 0 << int(Qt::AlignHCenter | Qt::AlignVCenter) << false;
    QTest::newRow("empty") << QString() << -1 << 0 << left << true;
}

// Every state of the field looks as Qt's own line edit draws it, after the same history: the
// scroll that the first paint sets is what the later cursor moves start from.
void TestLongLineEdit::looksLikeQLineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(int, alignment);
    QFETCH(bool, focused);

    // Index 0 holds the reference picture and index 1 the field under test, following the order of
    // the loop.
    QImage pictures[2];
    int index = 0;
    for (QLineEdit* edit : {stock, field}) {
        // Losing the focus clears a selection: the focus is settled first.
        if (focused)
            edit->setFocus();
        else
            edit->clearFocus();
        // Stops here if the focus did not settle, rather than failing later on a picture that
        // lacks or shows a cursor.
        QCOMPARE(edit->hasFocus(), focused);
        edit->setAlignment(Qt::Alignment(alignment));
        edit->setText(text);
        static_cast<void>(edit->grab());
        // The selection starts selectionLength characters before the cursor and leaves the cursor
        // at its end: 10000 with 5000 selects 5000 to 10000. With no selection, a cursor of -1
        // skips both calls and stays where setText left it.
        if (selectionLength > 0)
            edit->setSelection(cursor - selectionLength, selectionLength);
        else if (cursor >= 0)
            edit->setCursorPosition(cursor);
        pictures[index++] = edit->grab().toImage();
    }
    QCOMPARE(pictures[1], pictures[0]);
}

void TestLongLineEdit::clickLandsOnTheCharacterShown_data()
{
    QTest::addColumn<bool>("toEnd");
    QTest::newRow("scrolled to the end") << true;
    QTest::newRow("scrolled back to the start") << false;
}

// Qt's mouse handling reads the scroll that the paint keeps: a click must land among the
// characters shown there, not where an unscrolled field would have them.
void TestLongLineEdit::clickLandsOnTheCharacterShown()
{
    QFETCH(bool, toEnd);
    const QString text = HexText(20'000);
    field->setText(text);
    field->setFocus();
    static_cast<void>(field->grab());
    // Home moves the cursor to 0, and the second grab lets the scroll follow before the click.
    // With 20000 characters, a click must then give a position below 100, while at the end it must
    // give one above 19900, so using the wrong scroll fails either way.
    if (!toEnd) {
        QTest::keyClick(field, Qt::Key_Home);
        static_cast<void>(field->grab());
    }
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(field->width() / 2, field->height() / 2));
    const int position = field->cursorPosition();
    if (toEnd)
        QVERIFY2(position > text.size() - 100, qPrintable(QString::number(position)));
    else
        QVERIFY2(position < 100, qPrintable(QString::number(position)));
}

void TestLongLineEdit::mouseSelectsAsQLineEdit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");  // -1: at the end
    QTest::addColumn<QString>("gesture");
    const QString longText = HexText(20'000);
    // Crosses four gestures with four texts, giving sixteen rows.
    for (const char* gesture : {"drag", "shift-click", "double-click", "triple-click"}) {
        QTest::addRow("short text, %s", gesture) << QStringLiteral("01 03 00 00 00 01") << -1 << QString(gesture);
        QTest::addRow("long text at its end, %s", gesture) << longText << -1 << QString(gesture);
        QTest::addRow("long text in the middle, %s", gesture) << longText << 10'000 << QString(gesture);
        QTest::addRow("long text with blanks, %s", gesture)
            << QStringLiteral("01 03 00 6B ").repeated(2'000) << 12'345 << QString(gesture);
    }
}

// The mouse selects, in what the field shows, the characters that Qt's own line edit selects
// after the same history.
void TestLongLineEdit::mouseSelectsAsQLineEdit()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(QString, gesture);
    const int middle = field->height() / 2;
    // Per field: selection start, selection length, cursor position. The cursor tells at which end
    // of the selection the gesture finished.
    int selections[2][3];
    int index = 0;
    for (QLineEdit* edit : {stock, field}) {
        edit->setFocus();
        edit->setText(text);
        static_cast<void>(edit->grab());
        if (cursor >= 0) {
            edit->setCursorPosition(cursor);
            // Paints again so that the scroll follows the moved cursor before the mouse
            // coordinates are turned into characters.
            static_cast<void>(edit->grab());
        }
        if (gesture == QLatin1String("drag")) {
            QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(40, middle));
            // The move event has no button of its own but reports the left one as held, which
            // QLineEdit requires before it extends a selection.
            QMouseEvent move(QEvent::MouseMove, QPointF(170, middle), edit->mapToGlobal(QPointF(170, middle)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(edit, &move);
            QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(170, middle));
        } else if (gesture == QLatin1String("shift-click")) {
            // The plain click sets the anchor of the selection, and the shifted click extends it
            // from there.
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(60, middle));
            QTest::mouseClick(edit, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, middle));
        } else if (gesture == QLatin1String("double-click")) {
            QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(100, middle));
        } else {
            // QLineEdit takes a press soon after a double click, and close to the same point, as a
            // triple click that selects the whole text; hence the identical coordinates.
            QTest::mouseDClick(edit, Qt::LeftButton, {}, QPoint(100, middle));
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(100, middle));
        }
        selections[index][0] = edit->selectionStart();
        selections[index][1] = edit->selectionLength();
        selections[index][2] = edit->cursorPosition();
        ++index;
    }
    QCOMPARE(selections[1][0], selections[0][0]);
    QCOMPARE(selections[1][1], selections[0][1]);
    QCOMPARE(selections[1][2], selections[0][2]);
}

// Supplies a main that creates the QApplication the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestLongLineEdit)
#include "test_long_line_edit.moc"
