#include "main_window.h"

#include "hex_text.h"
#include "long_line_edit.h"
#include "stored_settings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <qdrawutil.h>

#include <algorithm>
#include <iterator>
#include <new>
#include <limits>
#include <optional>
#include <utility>

namespace {

// A search reports a step every microsecond or so; showing each would cost a hundred times the
// step, and a screen reader is told of every change. While it runs, the progress is shown ten
// times a second: at a frame's sixty, Orca falls behind and can drop the end's announcement.
constexpr qint64 progressIntervalMilliseconds = 100;

const QString stoppedText = QStringLiteral("Остановлено");
const QString calculatingText = QStringLiteral("Идет расчет");

// Orca speaks a notification the moment it shows (Orca 43: onShowingChanged), and ignores name
// changes of anything but the focused object.
class StatusAccessible : public QAccessibleWidget {
public:
    explicit StatusAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? static_cast<const QLabel*>(widget())->text() : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* StatusAccessibleFactory(const QString& className, QObject* object)
{
    return className == QLatin1String("TStatusLabel") ? new StatusAccessible(static_cast<QLabel*>(object)) : nullptr;
}

QLabel* MakeLabel(QWidget* owner, const char* name, const QString& text, int left, int top)
{
    auto* label = new QLabel(text, owner);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();
    return label;
}

LongLineEdit* MakeField(QWidget* owner, const char* name, const QString& text, QRect geometry, QLabel* buddy)
{
    auto* field = new LongLineEdit(text, owner);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    // No length limit: a long packet must never be cut without a word (Qt's default is 32767).
    field->setMaxLength(std::numeric_limits<int>::max());
    field->setAccessibleName(buddy->text());
    buddy->setBuddy(field);
    return field;
}

QPushButton* MakeButton(QWidget* owner, const char* name, const QString& text, QRect geometry,
                        const QString& description)
{
    auto* button = new QPushButton(text, owner);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // These act on a mouse click only and never take the focus from the field being typed in.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoDefault(false);
    button->setAccessibleName(text);
    button->setAccessibleDescription(description);
    return button;
}

}  // namespace

void TStatusLabel::Announce()
{
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

QString ApplicationTitle(const QString& executablePath)
{
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype fullStop = name.indexOf(QLatin1Char('.'));
    if (fullStop >= 0)
        name.truncate(fullStop);
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void TPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    qDrawShadePanel(&painter, rect(), palette(), true, 1);
    qDrawShadePanel(&painter, rect().adjusted(1, 1, -1, -1), palette(), false, 1);
}

TfmMain::TfmMain(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    SetUpWindow();
    CreateInputPanel();
    CreateProgressArea();
    FitLabelsToTheirPlaces();
    OrderTabStops();
    CreateFormStorage();
    ConnectCommands();
}

void TfmMain::SetUpWindow()
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(QStringLiteral("Подбор полинома для CRC16"));
    QFont uiFont = font();
    uiFont.setPointSizeF(8);
    setFont(uiFont);
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);
    // A dialog border: the size is fixed, whatever the window system offers.
    setFixedSize(528, 506);
    move(422, 203);
}

void TfmMain::CreateInputPanel()
{
    Panel1 = new TPanel(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, 0, 528, 129);

    Label1 = MakeLabel(Panel1, "Label1", QStringLiteral("Пакет данных (HEX)"), 8, 8);
    edData = MakeField(Panel1, "edData", QStringLiteral("00"), {120, 4, 393, 21}, Label1);
    Label2 = MakeLabel(Panel1, "Label2", QStringLiteral("Искомый CRC"), 37, 30);
    edCRC = MakeField(Panel1, "edCRC", QStringLiteral("0000"), {120, 26, 41, 21}, Label2);
    Label7 = MakeLabel(Panel1, "Label7", QStringLiteral("Стартовое слово"), 24, 52);
    edStWD = MakeField(Panel1, "edStWD", QStringLiteral("FFFF"), {120, 48, 41, 21}, Label7);
    Label3 = MakeLabel(Panel1, "Label3", QStringLiteral("Стартовый полином"), 7, 74);
    edSt = MakeField(Panel1, "edSt", QStringLiteral("0000"), {119, 70, 65, 21}, Label3);
    Label4 = MakeLabel(Panel1, "Label4", QStringLiteral("Конечный полином"), 215, 74);
    edEnd = MakeField(Panel1, "edEnd", QStringLiteral("FFFF"), {319, 70, 73, 21}, Label4);
    SpeedButton1 = MakeButton(Panel1, "SpeedButton1", QStringLiteral("Старт"), {8, 102, 81, 22},
                              QStringLiteral("Начать подбор полинома"));
    SpeedButton2 = MakeButton(Panel1, "SpeedButton2", QStringLiteral("Стоп"), {88, 102, 81, 22},
                              QStringLiteral("Остановить подбор после текущего полинома"));
    SpeedButton3 = MakeButton(Panel1, "SpeedButton3", QStringLiteral("Clear"), {168, 102, 81, 22},
                              QStringLiteral("Очистить список совпадений"));
}

void TfmMain::CreateProgressArea()
{
    meCRC = new QPlainTextEdit(this);
    meCRC->setObjectName(QStringLiteral("meCRC"));
    meCRC->setGeometry(0, 129, 337, 377);
    meCRC->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    meCRC->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    meCRC->setAccessibleName(QStringLiteral("Список совпадений"));
    // Tab leaves the list for the fields again; a tab character has no use in it.
    meCRC->setTabChangesFocus(true);

    Label5 = MakeLabel(this, "Label5", QStringLiteral("Статус:"), 344, 135);
    static const bool statusAccessibleInstalled = (QAccessible::installFactory(StatusAccessibleFactory), true);
    Q_UNUSED(statusAccessibleInstalled)
    // Its text comes after construction: Qt keeps the first accessible interface made for an
    // object, and one made while the base class is being built would be a plain label's.
    laStatus = new TStatusLabel(this);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    laStatus->setText(stoppedText);
    laStatus->move(392, 135);
    laStatus->adjustSize();
    Label6 = MakeLabel(this, "Label6", QStringLiteral("Просчитано вариантов:"), 344, 159);
    laCount = MakeLabel(this, "laCount", QStringLiteral("0"), 472, 159);
    laPol1 = MakeLabel(this, "laPol1", QStringLiteral("Полином:"), 414, 175);
    laPol = MakeLabel(this, "laPol", QStringLiteral("0000"), 472, 175);
    // The count and the polynomial change after every step: sized once for their widest texts
    // ("65536", "FFFF"), they never move anything else.
    for (QLabel* progressLabel : {laCount, laPol})
        progressLabel->setFixedSize(progressLabel->fontMetrics().horizontalAdvance(QStringLiteral("65536")) + 4,
                                    progressLabel->height());
    // A screen reader announces a value label by its text alone ("0000"); the description says
    // what the value is.
    laStatus->setAccessibleDescription(QStringLiteral("Статус"));
    laCount->setAccessibleDescription(QStringLiteral("Просчитано вариантов"));
    laPol->setAccessibleDescription(QStringLiteral("Полином"));
}

void TfmMain::OrderTabStops()
{
    setTabOrder(edData, edCRC);
    setTabOrder(edCRC, edSt);
    setTabOrder(edSt, edEnd);
    setTabOrder(edEnd, edStWD);
    setTabOrder(edStWD, meCRC);
}

void TfmMain::CreateFormStorage()
{
    FormStorage1 = new TFormStorage(*this, SettingsFilePath(QCoreApplication::applicationFilePath()),
                                    [this](const QString& message) { ShowError(message); });
    for (const char* item : settings_keys::mainWindowFields)
        FormStorage1->StoredProps.append(QLatin1String(item));
}

void TfmMain::ConnectCommands()
{
    connect(SpeedButton1, &QPushButton::clicked, this, &TfmMain::SpeedButton1Click);
    // The buttons take no focus: from the keyboard, Return in a field starts and Escape stops.
    for (QLineEdit* field : {edData, edCRC, edStWD, edSt, edEnd})
        connect(field, &QLineEdit::returnPressed, this, &TfmMain::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfmMain::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfmMain::SpeedButton3Click);
}

TfmMain::~TfmMain()
{
    EndSearchForClose();
    FormStorage1->FormDestroying();
    delete worker_;  // finished by now; only its deferred self-deletion had not run yet
}

void TfmMain::FitLabelsToTheirPlaces()
{
    // The places were laid out for a narrow 8-point font; wider desktop fonts (DejaVu Sans is
    // about a tenth wider) would run labels under the fields beside them. The font is narrowed
    // just enough, keeping its height and family, so that each label ends before its neighbour.
    const std::pair<QLabel*, int> labelEnds[] = {
        {Label1, edData->x()}, {Label2, edCRC->x()},    {Label7, edStWD->x()},   {Label3, edSt->x()},
        {Label4, edEnd->x()},  {Label5, laStatus->x()}, {Label6, laCount->x()}, {laPol1, laPol->x()},
        {laStatus, width()},   {laPol, width()},
    };
    constexpr int gap = 3;  // pixels between a label's text and the control after it
    QFont narrowed = font();
    for (int stretch = 100; stretch >= 70; stretch -= 2) {
        narrowed.setStretch(stretch);
        const QFontMetrics metrics(narrowed);
        const bool fits = std::all_of(std::begin(labelEnds), std::end(labelEnds), [&](const auto& labelEnd) {
            return labelEnd.first->x() + metrics.horizontalAdvance(labelEnd.first->text()) + gap <= labelEnd.second;
        });
        if (fits)
            break;
    }
    setFont(narrowed);
    for (const auto& labelEnd : labelEnds)
        labelEnd.first->adjustSize();
}

void TfmMain::SpeedButton1Click()
{
    std::optional<SearchParameters> parameters;
    try {
        const QString packet = edData->text();
        parameters = ReadSearchParameters(std::u16string_view(QStringView(packet).utf16(), static_cast<std::size_t>(packet.size())),
                                          edSt->text().toStdString(),
                                          edEnd->text().toStdString(), edStWD->text().toStdString(),
                                          edCRC->text().toStdString());
    } catch (const ConversionError& error) {
        ShowError(QString::fromStdString(error.Message()));
        // Back in the field that failed, its text selected, ready to be typed again.
        if (LongLineEdit* field = error.Field() ? FieldOf(*error.Field()) : nullptr) {
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
        }
        return;
    }
    // One search at a time: the running one goes on with its own parameters.
    if (searching_)
        return;
    // A worker that has reported its end has nothing left to do but return.
    if (worker_)
        worker_->wait();

    // Each search has a channel of its own, so that the way out of the window creates nothing.
    if (channel_)
        channel_->Close();
    channel_ = ProgressChannel::Create(*this, *this);

    laStatus->setText(calculatingText);
    laStatus->adjustSize();
    reportedCount_ = 0;
    searchState_.Running = true;
    searching_ = true;
    auto* worker = new FCRC(std::move(*parameters), searchState_, channel_);
    if (!worker->Launch()) {
        delete worker;
        searchState_.Running = false;
        searching_ = false;
        laStatus->setText(stoppedText);
        laStatus->adjustSize();
        ShowError(QStringLiteral("Thread creation error"));
        return;
    }
    worker_ = worker;
}

void TfmMain::SpeedButton2Click()
{
    searchState_.Running = false;
}

void TfmMain::SpeedButton3Click()
{
    // Lines reported before the click count as already in the list.
    pendingLines_.clear();
    meCRC->clear();
}

void TfmMain::ShowPolynomial(std::uint16_t polynomial)
{
    reportedPolynomial_ = polynomial;
}

void TfmMain::AddMatchLine(const std::string& line)
{
    pendingLines_.append(QString::fromStdString(line));
}

void TfmMain::ShowCount(std::int32_t count)
{
    reportedCount_ = count;
    progressPending_ = true;
    if (!lastShown_.isValid() || lastShown_.elapsed() >= progressIntervalMilliseconds)
        ShowProgressNow();
}

void TfmMain::ShowStopped()
{
    ShowProgressNow();
    laStatus->setText(stoppedText);
    laStatus->adjustSize();
    laStatus->Announce();
    searching_ = false;
    // Queued: the worker is still in this hand-over, and a Start from the signal waits for it.
    QMetaObject::invokeMethod(this, [this] {
        if (!searching_)
            emit SearchStopped();
    }, Qt::QueuedConnection);
}

void TfmMain::ShowFailure(const std::exception_ptr& failure)
{
    QString message;
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        message = QStringLiteral("Out of memory");
    } catch (const std::exception& error) {
        message = QString::fromLocal8Bit(error.what());
    }
    // Queued, as the stop: the worker is still in this hand-over.
    QMetaObject::invokeMethod(this, [this, message] { ShowError(message); }, Qt::QueuedConnection);
}

void TfmMain::ShowProgressNow()
{
    if (progressPending_) {
        const QString polynomial = QString::fromLatin1(HexWord(reportedPolynomial_));
        laPol->setText(polynomial);
        edSt->setText(polynomial);
        laCount->setText(QString::number(reportedCount_));
        progressPending_ = false;
    }
    // One insertion for all of them: appended one by one, each line re-lays and re-scrolls the list.
    if (!pendingLines_.isEmpty()) {
        meCRC->appendPlainText(pendingLines_.join(QLatin1Char('\n')));
        pendingLines_.clear();
    }
    lastShown_.start();
}

void TfmMain::keyPressEvent(QKeyEvent* event)
{
    // Reaches the window from a field or the list, which leave Escape unused.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        SpeedButton2Click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The remembered place, if any, comes before the centring and replaces it.
    const bool placed = FormStorage1->RestoreSettings();
    if (!centreOnShow_ || placed)
        return;
    centreOnShow_ = false;
    // Centred; a window larger than the screen keeps its title bar and left edge on it.
    FormStorage1->PlaceFirstTime();
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // The search ends first, so that the start-polynomial field stored is the last one tested.
    EndSearchForClose();
    FormStorage1->SaveSettings();
    event->accept();
}

void TfmMain::EndSearchForClose()
{
    // Closed first, so that a worker waiting in a hand-over is released and none of its reports
    // can run from here on; only then is waiting for it safe on this thread.
    if (channel_)
        channel_->Close();
    searchState_.Running = false;
    if (worker_)
        worker_->wait();
    searching_ = false;
    // The stored start polynomial is the last one tested.
    ShowProgressNow();
}

LongLineEdit* TfmMain::FieldOf(SearchField field) const
{
    switch (field) {
    case SearchField::Packet:
        return edData;
    case SearchField::StartPolynomial:
        return edSt;
    case SearchField::EndPolynomial:
        return edEnd;
    case SearchField::StartWord:
        return edStWD;
    }
    return nullptr;
}

void TfmMain::ShowError(const QString& message)
{
    // At the window's destruction the box stands on its own.
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(message),
                    QMessageBox::Ok, isVisible() ? this : nullptr);
    box.exec();
}
