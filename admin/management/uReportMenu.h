// The reports window: one of eight reports, a date range where it takes one, and the report
// sent to the screen, to a PDF file or to the receipt printer. Every press builds the report
// afresh.
#pragma once

#include "uEscPosPrinter.h"
#include "uReportBuilders.h"

#include "uReportText.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class TStore;
class TPrinterConnections;

class TfrmReportMenu : public QDialog {
public:
    // Prints through APrinters, which outlive the window.
    TfrmReportMenu(TStore &AStore, const TPrinterConnections &APrinters, QWidget *AOwner);

    // Enables the date fields for the reports that take them; their texts stay.
    void ReportChanged();
    // Checks the choice and the dates, then builds the report; false after telling the clerk
    // why. A failing query raises.
    bool BuildReport(std::string &ATitle, TReportLines &ALines);
    void ToScreenClick();
    void ToPdfClick();
    void ToPrinterClick();

private:
    void ShowBox(int AIcon, const std::string &AText);
    // The checks of BuildReport: the chosen report's index, title and dates; false after
    // telling the clerk why.
    bool ChooseReport(std::string &ATitle, int &AIndex, TDateTimeParts &AFrom, TDateTimeParts &ATo);

    TStore &FStore;
    const TPrinterConnections &FPrinters;
    const TEscPosPrinter FPrinting;
    const TReportBuilders FReports;
    QLabel *lblHeader = nullptr;
    QLabel *lblReport = nullptr;
    QLabel *lblFrom = nullptr;
    QLabel *lblTo = nullptr;
    QComboBox *cbReport = nullptr;
    QLineEdit *edtFrom = nullptr;
    QLineEdit *edtTo = nullptr;
    QPushButton *btnScreen = nullptr;
    QPushButton *btnPdf = nullptr;
    QPushButton *btnPrinter = nullptr;
    QPushButton *btnClose = nullptr;
};

// Appends a report's next lines; false once there are no more. A failing query raises.
using TReportMoreLines = std::function<bool(TReportLines &)>;

// A report's lines, read-only in a monospaced font; fit for very long reports.
class TfrmReportPreview : public QDialog {
public:
    static std::unique_ptr<TfrmReportPreview>
    CreatePreview(QWidget *AOwner, const std::string &ATitle, const TReportLines &ALines);
    // Shows ALines at once and adds what AMore gives, a part at a time while the window is
    // open, until it has no more.
    static std::unique_ptr<TfrmReportPreview> CreatePreview(QWidget *AOwner,
                                                            const std::string &ATitle,
                                                            const TReportLines &ALines,
                                                            TReportMoreLines AMore);
    ~TfrmReportPreview() override;
    // The rest of the report is still being added.
    bool Growing() const { return static_cast<bool>(FMore); }

private:
    TfrmReportPreview(QWidget *AOwner, const std::string &ATitle, const TReportLines &ALines,
                      TReportMoreLines AMore);
    void AddMore();

    QPlainTextEdit *FMemo = nullptr;
    TReportMoreLines FMore;
    std::unique_ptr<QTimer> FMoreTimer;
};

// The file name the PDF save proposes: the title in lower case with "_" for blanks, "_" and
// the local time on AClock as "yyyymmdd_hhnn", then ".pdf".
std::string ProposedReportPdfName(const IClock &AClock, const std::string &ATitle);
// AFileName with ".pdf" added unless it already ends so, in any letter case.
std::string ReportPdfFileName(const std::string &AFileName);
