// The reports window offscreen: the date fields, the checks before a report is built, the PDF
// file name, and every report sent to the screen, a PDF file and a network receipt printer
// after a cash sale and a stock-in at the till.
#include "uAdminDialogs.h"
#include "uReportBuilders.h"
#include "uReportMenu.h"
#include "uTcpListener.h"
#include "uTillTestSupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char *const REPORT_TITLES[] = {"Current Stock", "Period Summary",   "Stock In",
                                     "Waste",         "Transfer Stock",   "Stock Requirements",
                                     "Sales",         "Time & Attendance"};

void SaveGrab(QWidget *AWidget, const std::string &AName)
{
    const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
    if (Folder && *Folder)
        AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName + ".png"));
}

class TReportMenuTest : public TTillScreenTest {
protected:
    void SetUp() override
    {
        TTillScreenTest::SetUp();
        UseNetworkReceiptPrinter(FPrinter.Port(), true);
        SetPreferences([](TAppPreferences &APreferences) {
            APreferences.LocationsEnabled = false;
            APreferences.ClerkSignOffAfterOrder = false;
        });
        FMenu = std::make_unique<TfrmReportMenu>(*FStore, FPrinters, nullptr);
    }
    void TearDown() override
    {
        FMenu.reset();
        TTillScreenTest::TearDown();
    }
    QComboBox *Reports() { return FMenu->findChild<QComboBox *>("cbReport"); }
    QLineEdit *Edit(const char *AName) { return FMenu->findChild<QLineEdit *>(AName); }
    void Choose(int AIndex, const char *AFrom, const char *ATo)
    {
        Reports()->setCurrentIndex(AIndex);
        Edit("edtFrom")->setText(AFrom);
        Edit("edtTo")->setText(ATo);
    }
    // The message a refused report shows; "" when it is built.
    std::string Refusal(bool AExpectRefusal)
    {
        QString Box;
        std::string Title;
        TReportLines Lines;
        if (AExpectRefusal)
            FDriver.QueueMessageBox(&Box);
        EXPECT_NE(FMenu->BuildReport(Title, Lines), AExpectRefusal);
        EXPECT_EQ(Lines.empty(), AExpectRefusal);
        return Box.toStdString();
    }
    std::unique_ptr<TfrmReportMenu> FMenu;
    TTcpListener FPrinter;
};

TEST_F(TReportMenuTest, DateFieldsFollowTheReport)
{
    SaveGrab(FMenu.get(), "report_menu");
    EXPECT_EQ(FMenu->windowTitle().toStdString(), "Reports");
    ASSERT_EQ(Reports()->count(), 8);
    for (int Index = 0; Index < 8; ++Index) {
        SCOPED_TRACE(REPORT_TITLES[Index]);
        EXPECT_EQ(Reports()->itemText(Index).toStdString(), REPORT_TITLES[Index]);
        Reports()->setCurrentIndex(Index);
        const bool Dated = Index != 0 && Index != 5 && Index != 7;
        for (const char *Name : {"edtFrom", "edtTo"})
            EXPECT_EQ(Edit(Name)->isEnabled(), Dated) << Name;
    }
    Reports()->setCurrentIndex(0);
    EXPECT_FALSE(Edit("edtFrom")->isEnabled());
}

TEST_F(TReportMenuTest, ReportsAreCheckedBeforeTheyAreBuilt)
{
    FStore->Sql().ExecSQL(SALES,
                          "INSERT INTO sales (sale_no, sale_datetime, user_id, total, status, "
                          "currency_code) VALUES (1,'2024-06-01 10:00:00',7,1,'PAID','GBP'), "
                          "(2,'2024-06-01 11:00:00',7,1,'PAID','EUR');");
    const std::string TwoCurrencies =
        "The selected report period contains more than one currency (EUR and GBP). Choose dates "
        "containing one currency; amounts were not combined.";
    const struct {
        int Index;
        const char *From;
        const char *To;
        std::string Message;
    } Cases[] = {
        {2, "2024-06-10", "2024-06-09", "The To date cannot be before the From date."},
        {2, "2024-02-30", "2024-06-09", "Enter a valid From date."},
        {3, "2024-06-01", "soon", "Enter a valid To date."},
        {2, "2024-06-01", "2024-06-01", ""},
        {6, "2024-06-01", "2024-06-01", TwoCurrencies},
        {1, "01/06/2024", "2024-06-01", TwoCurrencies},
        {0, "nonsense", "", ""},
        {7, "", "", ""},
        {-1, "", "", "Choose a report first."},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(std::to_string(Case.Index) + " " + Case.From);
        Choose(Case.Index, Case.From, Case.To);
        EXPECT_EQ(Refusal(!Case.Message.empty()), Case.Message);
    }
}

TEST_F(TReportMenuTest, PdfFileNames)
{
    EXPECT_EQ(ProposedReportPdfName(FClock, "Current Stock").substr(0, 14), "current_stock_");
    EXPECT_EQ(ProposedReportPdfName(FClock, "Time & Attendance").substr(0, 18),
              "time_&_attendance_");
    FClock.Now = {2024, 6, 1, 17, 5, 0, 0, 6};
    EXPECT_EQ(ProposedReportPdfName(FClock, "Current Stock"), "current_stock_20240601_1705.pdf");
    const struct {
        const char *Typed;
        const char *Saved;
    } Cases[] = {{"/tmp/report", "/tmp/report.pdf"},
                 {"/tmp/report.PDF", "/tmp/report.PDF"},
                 {"/tmp/report.txt", "/tmp/report.txt.pdf"},
                 {"/tmp/v1.2/report", "/tmp/v1.2/report.pdf"}};
    for (const auto &Case : Cases)
        EXPECT_EQ(ReportPdfFileName(Case.Typed), Case.Saved);
}

TEST_F(TReportMenuTest, AnUnreachablePrinterIsReportedAndTheWindowStaysUsable)
{
    UseNetworkReceiptPrinter(ClosedLocalPort(), false);
    QString Error;
    FDriver.QueueMessageBox(&Error);
    FMenu->ToPrinterClick();
    EXPECT_FALSE(Error.isEmpty());
    EXPECT_FALSE(Error.contains("sent to printer"));
    QString Sent;
    UseNetworkReceiptPrinter(FPrinter.Port(), false);
    FDriver.QueueMessageBox(&Sent);
    FMenu->ToPrinterClick();
    EXPECT_EQ(Sent.toStdString(), "Report sent to printer.");
}

TEST_F(TReportMenuTest, ASaleAndAStockInReachEveryOutput)
{
    AddClerk(9, "Mia", "MANAGER");
    const int32_t Latte = AddProduct("LATTE", "Latte", 12.50, [](TPosProduct &AProduct) {
        AProduct.DeductStockWhenSold = true;
        AProduct.AllowNegativeStock = true;
    });
    SignOn("9");
    SellForCash(Latte, "Latte", Amount(12.50), {"2", "0", "Enter"});
    ASSERT_EQ(Bar(), "CHANGE DUE");
    // Drawer, receipt and kitchen ticket.
    size_t Jobs = 3;
    ASSERT_EQ(FPrinter.WaitForJobs(Jobs).size(), Jobs);

    FDriver.Queue([&](QWidget *AEditor) {
        AEditor->findChild<QTableWidget *>("grdStock")->item(0, 4)->setText("6");
        FDriver.Queue([&](QWidget *AReview) {
            FDriver.Queue([&](QWidget *ABox) {
                FDriver.QueueMessageBox(nullptr);
                static_cast<QMessageBox *>(ABox)->button(QMessageBox::Yes)->click();
            });
            ClickCaption(AReview, "Commit");
        });
        ClickCaption(AEditor, "Save");
    });
    ASSERT_TRUE(StockIn(*FStore, 9, "Mia"));

    const std::string Folder = FDir.Path();
    FDriver.Queue([&](QWidget *AMenu) {
        auto *Menu = static_cast<TfrmReportMenu *>(AMenu);
        for (int Index = 0; Index < 8; ++Index) {
            SCOPED_TRACE(REPORT_TITLES[Index]);
            Menu->findChild<QComboBox *>("cbReport")->setCurrentIndex(Index);
            Menu->findChild<QLineEdit *>("edtFrom")->setText("2000-01-01");
            Menu->findChild<QLineEdit *>("edtTo")->setText("2099-12-31");
            QString Shown;
            FDriver.Queue([&](QWidget *APreview) {
                EXPECT_EQ(APreview->windowTitle().toStdString(), REPORT_TITLES[Index]);
                Shown = APreview->findChild<QPlainTextEdit *>("memReport")->toPlainText();
                if (Index == 6)
                    SaveGrab(APreview, "report_preview");
                ClickCaption(APreview, "Close");
            });
            ClickCaption(Menu, "To Screen");
            EXPECT_FALSE(Shown.isEmpty());
            if (Index == 6) {
                EXPECT_TRUE(Shown.contains(QString::fromStdString(Money(Amount(12.50), "GBP"))));
            }
            if (Index == 2) {
                EXPECT_TRUE(Shown.contains("Stock In #1  |  ")) << Shown.toStdString();
            }

            const std::string Path = Folder + "report" + std::to_string(Index);
            QString Saved;
            FDriver.Queue([&](QWidget *ADialog) {
                auto *Dialog = qobject_cast<QFileDialog *>(ADialog);
                ASSERT_NE(Dialog, nullptr);
                EXPECT_EQ(Dialog->windowTitle().toStdString(), "Save Report PDF");
                Dialog->selectFile(QString::fromStdString(Path));
                FDriver.QueueMessageBox(&Saved);
                QMetaObject::invokeMethod(Dialog, "accept");
            });
            ClickCaption(Menu, "To PDF");
            EXPECT_EQ(Saved.toStdString(), "Report PDF saved.");
            EXPECT_EQ(ReadFileText(Path + ".pdf").substr(0, 9), "%PDF-1.4\n");

            QString Sent;
            FDriver.QueueMessageBox(&Sent);
            ClickCaption(Menu, "To Printer");
            EXPECT_EQ(Sent.toStdString(), "Report sent to printer.");
        }
        ClickCaption(Menu, "Close");
    });
    ShowReportsDialog(*FStore, FPrinters);

    const std::vector<std::string> Printed = FPrinter.WaitForJobs(Jobs + 8);
    ASSERT_EQ(Printed.size(), Jobs + 8);
    for (int Index = 0; Index < 8; ++Index) {
        const std::string &Job = Printed[Jobs + static_cast<size_t>(Index)];
        SCOPED_TRACE(REPORT_TITLES[Index]);
        EXPECT_TRUE(Contains(Job, std::string("\x1B\x74\x00\x1B\x52\x00", 6)));
        EXPECT_FALSE(Contains(Job, "\xC2\xA3"));
    }
    // The pound sign is the code page's own byte, and "#" stays "#".
    EXPECT_TRUE(Contains(Printed[Jobs + 6], "\x9C"
                                            "12.50"));
    EXPECT_TRUE(Contains(Printed[Jobs + 2], "Stock In #1"));
}

TEST_F(TReportMenuTest, TheSalesPreviewShowsItsStartAtOnceAndGrowsIntoTheWholeReport)
{
    FStore->Sql().ExecSQL(SALES,
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
                          "i < 1200) INSERT INTO sales (sale_no, sale_datetime, user_id, "
                          "subtotal, tax, total, status, currency_code) SELECT i, "
                          "'2024-06-01 10:' || printf('%02d:%02d', i / 60, i % 60), 7, 2, 0.5, "
                          "2.5, 'PAID', 'GBP' FROM n;");
    TReportLines Expected;
    TReportBuilders(*FStore).BuildSalesReport(CalendarDate(2024, 6, 1), CalendarDate(2024, 6, 1),
                                              Expected);
    ASSERT_EQ(Expected.size(), 5u + 1200u + 15u);
    Choose(6, "2024-06-01", "2024-06-01");
    QString First;
    QString Last;
    FDriver.Queue([&](QWidget *AWindow) {
        auto *Preview = static_cast<TfrmReportPreview *>(AWindow);
        auto *Memo = Preview->findChild<QPlainTextEdit *>("memReport");
        First = Memo->toPlainText();
        EXPECT_TRUE(Preview->Growing());
        EXPECT_TRUE(WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                return !Preview->Growing();
            },
            "the preview to list every sale", std::chrono::seconds(60)));
        // The lines added below did not move the view.
        EXPECT_EQ(Memo->verticalScrollBar()->value(), 0);
        Last = Memo->toPlainText();
        ClickCaption(AWindow, "Close");
    });
    ClickCaption(FMenu.get(), "To Screen");
    const QString Whole = QString::fromStdString(JoinReportLines(Expected));
    EXPECT_TRUE(Whole.startsWith(First + "\n"));
    EXPECT_EQ(First.count('\n') + 1, 5 + SALES_PREVIEW_PAGE_SALES);
    EXPECT_EQ(Last, Whole);
}

} // namespace
