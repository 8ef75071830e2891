#include "long_line_edit.h"

#include <QImage>
#include <QLineEdit>
#include <QtTest>

#include <limits>
#include <memory>

namespace {

QString HexText(qsizetype characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("0123456789ABCDEF");
    text.truncate(characters);
    return text;
}

}  // namespace

class TestLongLineEdit : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        host = std::make_unique<QWidget>();
        host->resize(420, 60);
        stock = new QLineEdit(host.get());
        stock->setGeometry(10, 5, 393, 21);
        stock->setMaxLength(std::numeric_limits<int>::max());
        field = new LongLineEdit(QString(), host.get());
        field->setGeometry(10, 32, 393, 21);
        field->setMaxLength(std::numeric_limits<int>::max());
        host->show();
        host->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(host.get()));
        // The window gave the focus to the first field: each now has had it once.
        field->setFocus();
    }
    void cleanup() { host.reset(); }

    void looksLikeQLineEdit_data();
    void looksLikeQLineEdit();
    void clickLandsOnTheCharacterShown_data();
    void clickLandsOnTheCharacterShown();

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
    QTest::newRow("selection in view") << longText << 19'990 << 25 << left << true;
    QTest::newRow("selection reaching into view from the left") << longText << 10'000 << 5'000 << left << true;
    QTest::newRow("long text of digits only") << QString(20'000, QLatin1Char('0')) << 19'000 << 0 << left << true;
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

    QImage pictures[2];
    int index = 0;
    for (QLineEdit* edit : {stock, field}) {
        // Losing the focus clears a selection: the focus is settled first.
        if (focused)
            edit->setFocus();
        else
            edit->clearFocus();
        QCOMPARE(edit->hasFocus(), focused);
        edit->setAlignment(Qt::Alignment(alignment));
        edit->setText(text);
        static_cast<void>(edit->grab());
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

QTEST_MAIN(TestLongLineEdit)
#include "test_long_line_edit.moc"
