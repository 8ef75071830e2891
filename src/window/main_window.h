// The main window: the five input fields, Start, Stop and Clear, the list of matches and the
// progress of the running search.
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "long_line_edit.h"
#include "search_worker.h"

class TFormStorage;
class QPlainTextEdit;
class QPushButton;

// The program's title, from the executable's file name: without its folder, cut at its first
// full stop, every character after the first in lower case ("/opt/tools/CRCTOOL.bin" gives "Crctool").
// It is the caption of the error message box.
QString ApplicationTitle(const QString& executablePath);

// The error message as the box shows it: a full stop is added unless the text ends in a
// character whose code is at most that of the full stop.
QString ErrorBoxText(const QString& message);

// A panel with a lowered outer and a raised inner bevel.
class TPanel : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The status label. A screen reader takes it for a notification, which it speaks when it shows;
// a change of a label without the focus it would not speak.
class TStatusLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Tells a screen reader the text shown now.
    void Announce();
};

class TfmMain : public QWidget, private SearchProgress {
    Q_OBJECT
public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // True from a Start that launched a search until its worker has reported that it stopped.
    bool IsSearching() const { return searching_; }
    // Steps of the running or the last search carried out so far, whether the labels, which take
    // them a few times a second, show them yet or not.
    std::int32_t StepsCarriedOut() const { return reportedCount_; }

    // The controls keep their design names: the settings file's keys, the object names that the
    // tests and screen readers find them by, and the handlers' names all derive from them.
    //
    //   name          on screen                                         INI key ([TfmMain])
    //   Panel1        the sunken panel round the inputs and buttons
    //   Label1        caption "Пакет данных (HEX)"
    //   edData        the packet, hexadecimal                            edData_Text
    //   Label2        caption "Искомый CRC"
    //   edCRC         the wanted CRC text, compared as typed             edCRC_Text
    //   Label7        caption "Стартовое слово"
    //   edStWD        the start word                                     (not stored)
    //   Label3        caption "Стартовый полином"
    //   edSt          the start polynomial; follows the search           edSt_Text
    //   Label4        caption "Конечный полином"
    //   edEnd         the end polynomial                                 edEnd_Text
    //   SpeedButton1  "Старт"; also Return in any field: SpeedButton1Click
    //   SpeedButton2  "Стоп"; also Escape: SpeedButton2Click
    //   SpeedButton3  "Clear": SpeedButton3Click empties meCRC
    //   meCRC         the list of matches
    //   Label5        caption "Статус:"
    //   laStatus      the status: "Идет расчет" or "Остановлено"
    //   Label6        caption "Просчитано вариантов:"
    //   laCount       value: polynomials tested
    //   laPol1        caption "Полином:"
    //   laPol         value: the polynomial under test
    //   FormStorage1  no widget: restores and saves the keys above and the window's place and
    //                 show state (FormVersion, Flags, ShowCmd, PixelsPerInch, MinMaxPos, NormPos,
    //                 Visible)
    TPanel* Panel1;
    QLabel* Label1;
    LongLineEdit* edData;
    QLabel* Label2;
    LongLineEdit* edCRC;
    QLabel* Label7;
    LongLineEdit* edStWD;
    QLabel* Label3;
    LongLineEdit* edSt;
    QLabel* Label4;
    LongLineEdit* edEnd;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton3;
    QPlainTextEdit* meCRC;
    QLabel* Label5;
    TStatusLabel* laStatus;
    QLabel* Label6;
    QLabel* laCount;
    QLabel* laPol1;
    QLabel* laPol;
    TFormStorage* FormStorage1;

signals:
    // The search's worker has made its last hand-over, after its end was shown; a Start from
    // here runs a new search.
    void SearchStopped();

public slots:
    void SpeedButton1Click();  // Start: reads the fields, launches a search
    void SpeedButton2Click();  // Stop: the search ends after the polynomial under test
    void SpeedButton3Click();  // Clear: empties the list of matches

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPolynomial(std::uint16_t polynomial) override;
    void AddMatchLine(const std::string& line) override;
    void ShowCount(std::int32_t count) override;
    void ShowStopped() override;
    void ShowFailure(const std::exception_ptr& failure) override;

    // The constructor's parts, in the order it calls them: the window itself, the panel of
    // fields and buttons, the list and the progress labels beside it, the Tab key's way through
    // the fields, the settings component, and the commands from buttons and keys.
    void SetUpWindow();
    void CreateInputPanel();
    void CreateProgressArea();
    void OrderTabStops();
    void CreateFormStorage();
    void ConnectCommands();

    // Puts the last step reported, and the match lines not shown yet, into the widgets.
    void ShowProgressNow();
    // Ends the search for good as the window goes: no report reaches it afterwards.
    void EndSearchForClose();
    void FitLabelsToTheirPlaces();
    void ShowError(const QString& message);
    LongLineEdit* FieldOf(SearchField field) const;

    SearchState searchState_;
    std::shared_ptr<ProgressChannel> channel_;  // the running or the last search's
    QPointer<FCRC> worker_;  // not owned: the worker deletes itself
    bool searching_ = false;
    bool centreOnShow_ = true;

    // The last step reported and the match lines not shown yet: the widgets take them a few times
    // a second during a search, and at once when it ends or the window closes.
    std::uint16_t reportedPolynomial_ = 0;
    std::int32_t reportedCount_ = 0;
    bool progressPending_ = false;
    QStringList pendingLines_;
    QElapsedTimer lastShown_;
};
