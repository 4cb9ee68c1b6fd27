/*
 * Lets the clerk pick one of the management reports, checks the date fields that report reads, and
 * sends its lines to an on-screen preview, a PDF file or the receipt printer. A fixed table pairs
 * each combo row with whether it takes a date range and whether that range must keep to one sales
 * currency; the row order also drives the index switch that calls the builders. Each output button
 * first runs ChooseReport for the title, row and dates. The PDF and printer paths pull lines
 * through a part-at-a-time callback, and the Sales preview adds pages from a zero-interval timer
 * while the window stays responsive. Exceptions thrown while building are shown in a message box
 * and the dialog stays open.
 */
#include "uReportMenu.h"

#include "uAdminDialogs.h"
#include "uAdminStyle.h"
#include "uEscPosPrinter.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uReportBuilders.h"
#include "uReportPdf.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTouchComboRows.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>

namespace {

QString ToQ(const std::string &S)
{
    return QString::fromStdString(S);
}

// rdNone reads no dates; rdRange reads From and To; rdRangeOneCurrency also asks the sales store
// to confirm that the period can be reported in one currency.
enum TReportDates { rdNone, rdRange, rdRangeOneCurrency };

struct TReportChoice {
    const char *Title;
    TReportDates Dates;
};

// The combo rows are added in this order, so a row index is an index here, in RunBuilder's cases
// and in SALES_REPORT; reordering one means reordering all three.
const TReportChoice REPORTS[] = {
    {"Current Stock", rdNone},     {"Period Summary", rdRangeOneCurrency},
    {"Stock In", rdRange},         {"Waste", rdRange},
    {"Transfer Stock", rdRange},   {"Stock Requirements", rdNone},
    {"Sales", rdRangeOneCurrency}, {"Time & Attendance", rdNone}};
// Must equal the entries in REPORTS; ChooseReport refuses any index outside 0 to 7, such as the -1
// of a combo with nothing selected.
constexpr int REPORT_COUNT = 8;
// Row of "Sales" in REPORTS, the only report that is produced page by page.
constexpr int SALES_REPORT = 6;

std::string DateFieldText(const TDateTimeParts &ADate)
{
    return FormatDateText(ADate);
}

void RunBuilder(const TReportBuilders &AReports, int AIndex, const TDateTimeParts &AFrom,
                const TDateTimeParts &ATo, TReportLines &ALines)
{
    // Cases are REPORTS rows; the default takes row 7, Time & Attendance, and any other index.
    switch (AIndex) {
    case 0:
        AReports.BuildCurrentStockReport(ALines);
        break;
    case 1:
        AReports.BuildPeriodSummaryReport(AFrom, ATo, ALines);
        break;
    case 2:
        AReports.BuildStockInReport(AFrom, ATo, ALines);
        break;
    case 3:
        AReports.BuildWasteReport(AFrom, ATo, ALines);
        break;
    case 4:
        AReports.BuildTransferStockReport(AFrom, ATo, ALines);
        break;
    case 5:
        AReports.BuildStockRequirementReport(ALines);
        break;
    case 6:
        AReports.BuildSalesReport(AFrom, ATo, ALines);
        break;
    default:
        AReports.BuildAttendanceReport(ALines);
        break;
    }
}

// The report's lines a part at a time, for the outputs that need not hold them: the Sales
// report a page of sales at a time, any other built whole and handed over at once.
TReportMoreLines ReportParts(TStore &AStore, const TReportBuilders &AReports, int AIndex,
                             const TDateTimeParts &AFrom, const TDateTimeParts &ATo)
{
    // The pages object is shared so every copy of the callback advances one cursor; each call
    // appends up to SALES_STREAM_PAGE_SALES sales and returns whether more remain.
    if (AIndex == SALES_REPORT) {
        auto Pages = std::make_shared<TSalesReportPages>(AStore, AFrom, ATo);
        return [Pages](TReportLines &ALines) {
            return Pages->AppendNext(ALines, SALES_STREAM_PAGE_SALES);
        };
    }
    // Returning false after the single build tells the consumer there are no more parts; AReports
    // is held by reference, so the callback must not outlive the builders.
    return [&AReports, AIndex, AFrom, ATo](TReportLines &ALines) {
        RunBuilder(AReports, AIndex, AFrom, ATo, ALines);
        return false;
    };
}

} // namespace

// Lower-cases the title and turns spaces into underscores, then adds local time, so "Stock In"
// becomes "stock_in_YYYYMMDD_HHMM.pdf" with zero-padded fields.
std::string ProposedReportPdfName(const IClock &AClock, const std::string &ATitle)
{
    std::string Name = LowerText(ATitle);
    for (char &Character : Name)
        if (Character == ' ')
            Character = '_';
    const TDateTimeParts Now = AClock.NowLocal();
    char Stamp[32];
    std::snprintf(Stamp, sizeof Stamp, "_%04d%02d%02d_%02d%02d.pdf", Now.Year, Now.Month, Now.Day,
                  Now.Hour, Now.Minute);
    return Name + Stamp;
}

// A dot counts as an extension only after the last slash: "Report.PDF" is kept because the test is
// lower-cased, "x.txt" becomes "x.txt.pdf", and "/a.b/report" gets ".pdf" appended.
std::string ReportPdfFileName(const std::string &AFileName)
{
    const size_t Slash = AFileName.find_last_of('/');
    const size_t Dot = AFileName.find_last_of('.');
    const bool HasExtension =
        Dot != std::string::npos && (Slash == std::string::npos || Dot > Slash);
    if (HasExtension && LowerText(AFileName.substr(Dot)) == ".pdf")
        return AFileName;
    return AFileName + ".pdf";
}

// ---------------------------------------------------------------------------------------------
// Menu

TfrmReportMenu::TfrmReportMenu(TStore &AStore, const TPrinterConnections &APrinters,
                               QWidget *AOwner)
    : QDialog(AOwner), FStore(AStore), FPrinters(APrinters), FPrinting(AStore, APrinters),
      FReports(AStore)
{
    setObjectName("frmReportMenu");
    StyleDialog(this, "Reports", 640, 300);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", "Reports", 22, 16, 300);

    lblReport = new QLabel(Client);
    lblReport->setObjectName("lblReport");
    StyleLabel(lblReport, "Choose Report", 22, 64, 180);
    cbReport = new QComboBox(Client);
    cbReport->setObjectName("cbReport");
    SetDipBounds(cbReport, 22, 88, 300, 32);
    UseTouchComboRows(cbReport);
    StyleCombo(cbReport);
    for (const TReportChoice &Report : REPORTS)
        cbReport->addItem(Report.Title);
    cbReport->setCurrentIndex(0);
    // Each change of row re-dims or enables the date fields to match the new report.
    connect(cbReport, &QComboBox::currentIndexChanged, this, [this] { ReportChanged(); });

    // The fields start at a month before today through today, in the text form TryParseReportDate
    // reads back.
    const TDateTimeParts Today = ReportToday(FStore.Clock());
    lblFrom = new QLabel(Client);
    lblFrom->setObjectName("lblFrom");
    StyleLabel(lblFrom, "From Date", 350, 64, 120);
    edtFrom = new QLineEdit(Client);
    edtFrom->setObjectName("edtFrom");
    SetDipBounds(edtFrom, 350, 88, 120, 32);
    StyleEdit(edtFrom);
    edtFrom->setText(ToQ(DateFieldText(ReportMonthBefore(Today))));
    OfferTouchEntry(edtFrom, "From Date", tekText);

    lblTo = new QLabel(Client);
    lblTo->setObjectName("lblTo");
    StyleLabel(lblTo, "To Date", 490, 64, 120);
    edtTo = new QLineEdit(Client);
    edtTo->setObjectName("edtTo");
    SetDipBounds(edtTo, 490, 88, 120, 32);
    StyleEdit(edtTo);
    edtTo->setText(ToQ(DateFieldText(Today)));
    OfferTouchEntry(edtTo, "To Date", tekText);

    // Fields a report does not read are dimmed, so a finger does not reach for them.
    for (QWidget *Control : std::initializer_list<QWidget *>{lblFrom, lblTo, edtFrom, edtTo}) {
        // Both colour roles are set so the disabled edits (Text) and labels (WindowText) dim
        // alike.
        QPalette Palette = Control->palette();
        Palette.setColor(QPalette::Disabled, QPalette::Text, AdminPalette::HintText);
        Palette.setColor(QPalette::Disabled, QPalette::WindowText, AdminPalette::HintText);
        Control->setPalette(Palette);
    }

    btnScreen = AddActionButton(Client, "btnScreen", "To Screen", 22, 158, 135, 42, true);
    btnPdf = AddActionButton(Client, "btnPdf", "To PDF", 172, 158, 135, 42, false);
    btnPrinter = AddActionButton(Client, "btnPrinter", "To Printer", 322, 158, 135, 42, false);
    btnClose = AddActionButton(Client, "btnClose", "Close", 475, 226, 135, 36, false);
    // A failing query or file is told to the clerk and the window stays open.
    const auto Guarded = [this](void (TfrmReportMenu::*AClick)()) {
        // Only std::exception is caught here; anything else thrown by a click still propagates.
        return [this, AClick] {
            try {
                (this->*AClick)();
            } catch (const std::exception &Error) {
                ShowBox(QMessageBox::Critical, Error.what());
            }
        };
    };
    connect(btnScreen, &QPushButton::clicked, this, Guarded(&TfrmReportMenu::ToScreenClick));
    connect(btnPdf, &QPushButton::clicked, this, Guarded(&TfrmReportMenu::ToPdfClick));
    connect(btnPrinter, &QPushButton::clicked, this, Guarded(&TfrmReportMenu::ToPrinterClick));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the first state for row 0, Current Stock, so the date fields open dimmed.
    ReportChanged();
}

void TfrmReportMenu::ShowBox(int AIcon, const std::string &AText)
{
    // The int icon is cast back to QMessageBox::Icon; the box carries the window's own title.
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), ToQ(AText),
                        QMessageBox::Ok);
}

void TfrmReportMenu::ReportChanged()
{
    const QString Text = cbReport->currentText();
    bool Dated = false;
    // Matched by title against the combo text, case-insensitively; this list has to name exactly
    // the rows whose table entry is not rdNone, or the dimmed fields will disagree with what
    // ChooseReport reads.
    for (const char *Title : {"Sales", "Period Summary", "Stock In", "Waste", "Transfer Stock"})
        Dated = Dated || Text.compare(Title, Qt::CaseInsensitive) == 0;
    for (QWidget *Control : std::initializer_list<QWidget *>{lblFrom, lblTo, edtFrom, edtTo})
        Control->setEnabled(Dated);
}

bool TfrmReportMenu::ChooseReport(std::string &ATitle, int &AIndex, TDateTimeParts &AFrom,
                                  TDateTimeParts &ATo)
{
    // On any refusal the clerk is told why and false is returned; the outputs may then be partly
    // filled and callers discard them.
    const int Index = cbReport->currentIndex();
    if (Index < 0 || Index >= REPORT_COUNT) {
        ShowBox(QMessageBox::Information, "Choose a report first.");
        return false;
    }
    ATitle = REPORTS[Index].Title;
    AIndex = Index;
    if (REPORTS[Index].Dates != rdNone) {
        if (!TryParseReportDate(FStore.Clock(), edtFrom->text().toStdString(), AFrom)) {
            ShowBox(QMessageBox::Warning, "Enter a valid From date.");
            return false;
        }
        if (!TryParseReportDate(FStore.Clock(), edtTo->text().toStdString(), ATo)) {
            ShowBox(QMessageBox::Warning, "Enter a valid To date.");
            return false;
        }
        // Equal dates pass, giving a single whole day.
        if (CompareReportDates(ATo, AFrom) < 0) {
            ShowBox(QMessageBox::Warning, "The To date cannot be before the From date.");
            return false;
        }
        if (REPORTS[Index].Dates == rdRangeOneCurrency) {
            std::string CurrencyCode;
            std::string Error;
            // Only the verdict is used; the returned currency code is dropped, and Error holds the
            // text shown to the clerk.
            if (!FStore.Sales().ValidateSalesCurrencyPeriod(AFrom, ATo, CurrencyCode, Error)) {
                ShowBox(QMessageBox::Warning, Error);
                return false;
            }
        }
    }
    return true;
}

bool TfrmReportMenu::BuildReport(std::string &ATitle, TReportLines &ALines)
{
    // Cleared first so a refused choice leaves both outputs empty.
    ATitle.clear();
    ALines.clear();
    int Index = 0;
    TDateTimeParts From;
    TDateTimeParts To;
    if (!ChooseReport(ATitle, Index, From, To))
        return false;
    // Builds the whole report here, Sales included, unlike the paged outputs.
    RunBuilder(FReports, Index, From, To, ALines);
    return true;
}

void TfrmReportMenu::ToScreenClick()
{
    std::string Title;
    int Index = 0;
    TDateTimeParts From;
    TDateTimeParts To;
    if (!ChooseReport(Title, Index, From, To))
        return;
    TReportLines Lines;
    // Reports other than Sales are built whole and shown in a modal preview that is destroyed when
    // exec returns.
    if (Index != SALES_REPORT) {
        RunBuilder(FReports, Index, From, To, Lines);
        TfrmReportPreview::CreatePreview(nullptr, Title, Lines)->exec();
        return;
    }
    // A long range's sales are listed as the preview goes, so its first page shows at once.
    auto Pages = std::make_shared<TSalesReportPages>(FStore, From, To);
    TReportMoreLines More;
    // The first page is appended before the window opens; More is set only when pages remain, so a
    // short range starts no timer.
    if (Pages->AppendNext(Lines, SALES_PREVIEW_PAGE_SALES))
        More = [Pages](TReportLines &AMore) {
            return Pages->AppendNext(AMore, SALES_PREVIEW_PAGE_SALES);
        };
    TfrmReportPreview::CreatePreview(nullptr, Title, Lines, std::move(More))->exec();
}

void TfrmReportMenu::ToPdfClick()
{
    std::string Title;
    int Index = 0;
    TDateTimeParts From;
    TDateTimeParts To;
    if (!ChooseReport(Title, Index, From, To))
        return;
    QFileDialog Dialog(this, "Save Report PDF");
    Dialog.setObjectName("dlgSavePdf");
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setOption(QFileDialog::DontUseNativeDialog);
    Dialog.setNameFilter("PDF files (*.pdf)");
    Dialog.setDefaultSuffix("pdf");
    Dialog.selectFile(ToQ(ProposedReportPdfName(FStore.Clock(), Title)));
    // A cancelled dialog or no chosen file returns before any query runs.
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty())
        return;
    // The lines go into the pages as they are read, not held.
    SaveReportPdfInParts(FStore.Clock(),
                         ReportPdfFileName(Dialog.selectedFiles().first().toStdString()), Title,
                         ReportParts(FStore, FReports, Index, From, To));
    // Reached only when saving threw nothing; a throw goes to Guarded's message box instead.
    ShowBox(QMessageBox::Information, "Report PDF saved.");
}

void TfrmReportMenu::ToPrinterClick()
{
    std::string Title;
    int Index = 0;
    TDateTimeParts From;
    TDateTimeParts To;
    if (!ChooseReport(Title, Index, From, To))
        return;
    // Built once and called by the printer code until it returns false.
    const TReportMoreLines Parts = ReportParts(FStore, FReports, Index, From, To);
    // A failing query leaves the click as it always has, not as a printer failure; nothing
    // has been sent then.
    std::exception_ptr Failure;
    std::string Error;
    const bool Printed = FPrinting.PrintReportInParts(
        Title,
        [&](TReportLines &ALines) {
            try {
                return Parts(ALines);
            } catch (...) {
                // The exception is recorded before it is rethrown, so printing stops and the same
                // error can be raised again afterwards.
                Failure = std::current_exception();
                throw;
            }
        },
        Error, ReceiptCodePage(FStore.CurrencyCode()));
    // Rethrown for Guarded to show, taking precedence over the printer's own result and Error.
    if (Failure)
        std::rethrow_exception(Failure);
    if (Printed)
        ShowBox(QMessageBox::Information, "Report sent to printer.");
    else
        ShowBox(QMessageBox::Critical, Error);
}

// ---------------------------------------------------------------------------------------------
// Preview

TfrmReportPreview::TfrmReportPreview(QWidget *AOwner, const std::string &ATitle,
                                     const TReportLines &ALines, TReportMoreLines AMore)
    : QDialog(AOwner), FMore(std::move(AMore))
{
    setObjectName("frmReportPreview");
    const QString Title = ToQ(ATitle);
    StyleDialog(this, Title, 900, 640);
    QWidget *Client = DialogClient(this);
    AddDialogHeading(Client, "lblHeader", Title, 20, 16, 500);
    // A plain-text view lays out only the lines on show, so a long report opens at once.
    FMemo = AddReadOnlyText(Client, "memReport", 20, 56, 860, 510, 10, true);
    // The lines given up front are shown at once; later parts come from FMore.
    FMemo->setPlainText(QString::fromStdString(JoinReportLines(ALines)));

    QPushButton *Close = AddActionButton(Client, "btnClose", "Close", 720, 584, 160, 36, true);
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);

    if (FMore) {
        // Added lines need no undo.
        FMemo->setUndoRedoEnabled(false);
        // One part per turn of the event loop: the window answers touches meanwhile.
        FMoreTimer = std::make_unique<QTimer>();
        FMoreTimer->setSingleShot(true);
        // A zero-interval single shot fires on the next pass of the event loop; AddMore restarts
        // it only while parts remain.
        FMoreTimer->setInterval(0);
        QObject::connect(FMoreTimer.get(), &QTimer::timeout, this, [this] { AddMore(); });
        FMoreTimer->start();
    }
}

TfrmReportPreview::~TfrmReportPreview() = default;

// Fetches one part and appends it; on an exception the callback is dropped and the timer is not
// restarted, so the lines already shown stay and no further part is asked for.
void TfrmReportPreview::AddMore()
{
    TReportLines Lines;
    bool Again = false;
    try {
        Again = FMore(Lines);
    } catch (const std::exception &Error) {
        FMore = nullptr;
        ShowTouchMessageBox(this, QMessageBox::Critical, windowTitle(), ToQ(Error.what()),
                            QMessageBox::Ok);
        return;
    }
    if (!Lines.empty()) {
        // Appended where the view is not: the clerk keeps the place being read.
        QScrollBar *Bar = FMemo->verticalScrollBar();
        // The scroll position is saved before the append and put back after, since appending would
        // otherwise move the view.
        const int Place = Bar->value();
        FMemo->appendPlainText(QString::fromStdString(JoinReportLines(Lines)));
        Bar->setValue(Place);
    }
    if (Again)
        FMoreTimer->start();
    else
        FMore = nullptr;
}

std::unique_ptr<TfrmReportPreview> TfrmReportPreview::CreatePreview(QWidget *AOwner,
                                                                    const std::string &ATitle,
                                                                    const TReportLines &ALines)
{
    // No more callback, so the preview shows only ALines and starts no timer.
    return CreatePreview(AOwner, ATitle, ALines, nullptr);
}

std::unique_ptr<TfrmReportPreview> TfrmReportPreview::CreatePreview(QWidget *AOwner,
                                                                    const std::string &ATitle,
                                                                    const TReportLines &ALines,
                                                                    TReportMoreLines AMore)
{
    // The caller owns the returned preview and usually runs exec on it.
    return std::unique_ptr<TfrmReportPreview>(
        new TfrmReportPreview(AOwner, ATitle, ALines, std::move(AMore)));
}

void ShowReportsDialog(TStore &AStore, const TPrinterConnections &APrinters)
{
    // Modal and on the stack, so the menu and its printing and builder members end when the clerk
    // closes it.
    TfrmReportMenu Menu(AStore, APrinters, nullptr);
    Menu.exec();
}
