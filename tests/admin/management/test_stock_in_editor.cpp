// The stock entry window offscreen: its three modes, the messages of the quantities typed,
// the review's Modify and Commit, and what a commit or a refusal leaves behind.
#include "uAdminDialogs.h"
#include "uCoreStore.h"
#include "uModalDriver.h"
#include "uResponsiveUi.h"
#include "uSaleTestSupport.h"
#include "uStockInEditor.h"

#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

QTableWidget *Grid(QWidget *AEditor)
{
    return AEditor->findChild<QTableWidget *>("grdStock");
}

void TypeQuantity(QWidget *AEditor, int ARow, const char *AText)
{
    Grid(AEditor)->item(ARow, 4)->setText(AText);
}

// With ZELKO_TEST_GRAB_DIR set, the window is saved there as a picture.
void SaveStockInGrab(QWidget *AWidget, const std::string &AName)
{
    const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
    if (Folder && *Folder)
        AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName + ".png"));
}

class TStockInEditorTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        EnsureApplication();
        FInUse = std::make_unique<TWindowInUse>(QRect(0, 0, 1024, 768));
    }
    // The message CollectEntries shows for the editor as it stands; "" when it collects.
    std::string CollectMessage(TfrmStockInEditor &AEditor, bool AExpectMessage)
    {
        QString Box;
        if (AExpectMessage)
            FDriver.QueueMessageBox(&Box);
        TStockInLineArray Entries;
        EXPECT_NE(AEditor.CollectEntries(Entries), AExpectMessage);
        return Box.toStdString();
    }
    TModalDriver FDriver;
    std::unique_ptr<TWindowInUse> FInUse;
};

TEST_F(TStockInEditorTest, EachModeHasItsTextsAndColumns)
{
    const struct {
        std::unique_ptr<TfrmStockInEditor> Editor;
        const char *Title;
        const char *Hint;
        const char *Column;
        bool Location;
    } Cases[] = {
        {TfrmStockInEditor::CreateStockIn(Store(), 9, "Mia"), "Stock In",
         "Enter received quantities for stock enabled PLUs and modifiers.", "Qty Received", false},
        {TfrmStockInEditor::CreateWaste(Store(), 9, "Mia"), "Waste",
         "Enter wasted quantities for stock enabled PLUs and modifiers.", "Qty Wasted", false},
        {TfrmStockInEditor::CreateTransfer(Store(), 9, "Mia"), "Transfer Stock",
         "Choose a transfer location and enter transferred quantities.", "Qty Transferred", true},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        EXPECT_EQ(Case.Editor->windowTitle().toStdString(), Case.Title);
        EXPECT_EQ(Case.Editor->findChild<QLabel *>("lblHeader")->text().toStdString(), Case.Title);
        EXPECT_EQ(Case.Editor->findChild<QLabel *>("lblHint")->text().toStdString(), Case.Hint);
        EXPECT_EQ(Grid(Case.Editor.get())->horizontalHeaderItem(4)->text().toStdString(),
                  Case.Column);
        EXPECT_EQ(Case.Editor->findChild<QComboBox *>("cbTransferLocation")
                      ->isVisibleTo(Case.Editor.get()),
                  Case.Location);
        // An empty catalogue still shows one empty row.
        EXPECT_EQ(Grid(Case.Editor.get())->rowCount(), 1);
    }
}

TEST_F(TStockInEditorTest, TypedQuantitiesAreCheckedRowByRow)
{
    for (int Index = 1; Index <= 5; ++Index)
        AddProduct(Counted("Item " + std::to_string(Index), 10));
    // No transfer location, not even the one a first run sets up.
    Store().Sql().ExecSQL(TDbKind::dbCore, "DELETE FROM transfer_locations;");
    const struct {
        const char *Name;
        TStockMovementKind Kind;
        std::vector<std::pair<int, const char *>> Typed;
        const char *Message;
    } Cases[] = {
        {"letters in row 5",
         smStockIn,
         {{0, "2"}, {4, "ab"}},
         "Qty Received must be a positive number. Check row 5."},
        {"not a number",
         smWaste,
         {{0, "nan"}},
         "Qty Wasted must be a positive number. Check row 1."},
        {"infinite", smWaste, {{1, "inf"}}, "Qty Wasted must be a positive number. Check row 2."},
        {"too large",
         smStockIn,
         {{2, "1e999"}},
         "Qty Received must be a positive number. Check row 3."},
        {"nothing typed", smStockIn, {}, "Enter at least one received quantity before saving."},
        {"zero and negative left out",
         smWaste,
         {{0, "0"}, {1, "-3"}},
         "Enter at least one wasted quantity before saving."},
        {"no transfer location",
         smTransfer,
         {{0, "1"}},
         "No active transfer locations have been set up."},
        {"a quantity", smStockIn, {{3, " 2.5 "}}, ""},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Editor = Case.Kind == smStockIn ? TfrmStockInEditor::CreateStockIn(Store(), 9, "Mia")
                      : Case.Kind == smWaste ? TfrmStockInEditor::CreateWaste(Store(), 9, "Mia")
                                             : TfrmStockInEditor::CreateTransfer(Store(), 9, "Mia");
        ASSERT_EQ(Grid(Editor.get())->rowCount(), 5);
        for (const auto &[Row, Text] : Case.Typed)
            TypeQuantity(Editor.get(), Row, Text);
        EXPECT_EQ(CollectMessage(*Editor, *Case.Message != '\0'), Case.Message);
    }
}

TEST_F(TStockInEditorTest, AModifiedReviewKeepsTheQuantitiesAndACommitClosesTheWindow)
{
    const int32_t Latte = AddProduct(Counted("Latte", 10));
    QString FirstReview;
    QString Question;
    QString Committed;
    FDriver.Queue([&](QWidget *AEditor) {
        SaveStockInGrab(AEditor, "stock_in_editor");
        TypeQuantity(AEditor, 0, "4");
        FDriver.Queue([&](QWidget *AReview) {
            FirstReview = AReview->findChild<QPlainTextEdit *>("memReview")->toPlainText();
            SaveStockInGrab(AReview, "stock_in_review");
            ClickCaption(AReview, "Modify");
        });
        ClickCaption(AEditor, "Save");
        EXPECT_EQ(Grid(AEditor)->item(0, 4)->text(), "4");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM stock_in_batches;"), 0);
        FDriver.Queue([&](QWidget *AReview) {
            FDriver.Queue([&](QWidget *ABox) {
                Question = static_cast<QMessageBox *>(ABox)->text();
                FDriver.QueueMessageBox(&Committed);
                static_cast<QMessageBox *>(ABox)->button(QMessageBox::Yes)->click();
            });
            ClickCaption(AReview, "Commit");
        });
        ClickCaption(AEditor, "Save");
    });
    EXPECT_TRUE(StockIn(Store(), 9, "Mia"));
    EXPECT_TRUE(FirstReview.startsWith("Stock In Review\n"));
    EXPECT_TRUE(FirstReview.endsWith("       10         4        14"));
    EXPECT_EQ(Question.toStdString(),
              "Are you sure the values are correct as they can not be modified later?");
    EXPECT_EQ(Committed.toStdString(), "Stock In committed.");
    EXPECT_EQ(ProductStock(Latte), 14);
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbSales,
                        "SELECT user_id, user_name, notes FROM stock_in_batches;"),
              std::vector<std::string>{"9|Mia|Stock in"});
}

TEST_F(TStockInEditorTest, ARefusedWasteLeavesTheWindowOpenAndNothingStored)
{
    AddProduct(Counted("Scone", 2));
    QString Warning;
    FDriver.Queue([&](QWidget *AEditor) {
        TypeQuantity(AEditor, 0, "2.1");
        FDriver.Queue([&](QWidget *AReview) {
            FDriver.Queue([&](QWidget *ABox) {
                FDriver.QueueMessageBox(&Warning);
                static_cast<QMessageBox *>(ABox)->button(QMessageBox::Yes)->click();
            });
            ClickCaption(AReview, "Commit");
        });
        ClickCaption(AEditor, "Save");
        EXPECT_TRUE(AEditor->isVisible());
        ClickCaption(AEditor, "Cancel");
    });
    EXPECT_FALSE(Waste(Store(), 9, "Mia"));
    EXPECT_EQ(Warning.toStdString(),
              "Scone does not have enough stock for waste quantity 2.1 stock units.");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM waste_batches;"), 0);
}

TEST_F(TStockInEditorTest, ATransferRecordsTheChosenLocation)
{
    AddProduct(Counted("Latte", 10));
    Store().Sql().ExecSQL(TDbKind::dbCore, "DELETE FROM transfer_locations;");
    Store().Core().SaveTransferLocations({{0, "Harbour", true}, {0, "Kiosk", true}});
    FDriver.Queue([&](QWidget *AEditor) {
        SaveStockInGrab(AEditor, "transfer_editor");
        AEditor->findChild<QComboBox *>("cbTransferLocation")->setCurrentIndex(1);
        TypeQuantity(AEditor, 0, "3");
        FDriver.Queue([&](QWidget *AReview) {
            EXPECT_TRUE(AReview->findChild<QPlainTextEdit *>("memReview")
                            ->toPlainText()
                            .contains("Transfer Location: Kiosk"));
            FDriver.Queue([&](QWidget *ABox) {
                FDriver.QueueMessageBox(nullptr);
                static_cast<QMessageBox *>(ABox)->button(QMessageBox::Yes)->click();
            });
            ClickCaption(AReview, "Commit");
        });
        ClickCaption(AEditor, "Save");
    });
    EXPECT_TRUE(TransferStock(Store(), 9, "Mia"));
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbSales,
                        "SELECT transfer_location_name, notes FROM stock_transfer_batches;"),
              std::vector<std::string>{"Kiosk|Transfer stock"});
}

} // namespace
