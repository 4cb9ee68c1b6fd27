/*
 * One entry window serves three stock movements: stock in, waste and transfer. It lists the items
 * in a grid, and a tap on a quantity cell opens a keypad. The factories build the stock-in form,
 * then for waste or transfer switch the titles and hint through SetMode and reload the items;
 * transfer also shows a location chooser and moves the grid down. Save takes in order
 * CollectEntries, a read-only review that must be committed and confirmed, and then CommitEntries,
 * which checks the batch and commits it through FMovements. The entry procedures run the window
 * modally and report whether a movement was committed.
 */
#include "uStockInEditor.h"
#include "uCoreStore.h"

#include "uAdminDialogs.h"
#include "uAdminStyle.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uTouchComboRows.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <exception>

namespace {

// The quantity column is the only editable one; both the keypad and CollectEntries read it.
constexpr int QTY_COLUMN = 4;

QString ToQ(const std::string &S)
{
    return QString::fromStdString(S);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Entry window

TfrmStockInEditor::TfrmStockInEditor(TStore &AStore, int32_t AUserId, const std::string &AUserName)
    : QDialog(nullptr), FStore(AStore), FMovements(AStore), FUserId(AUserId), FUserName(AUserName)
{
    setObjectName("frmStockInEditor");
    const QString Title = ToQ(StockMovementTitle(smStockIn));
    StyleDialog(this, Title, 980, 700);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", Title, 20, 16, 280);
    lblHint = CreateLabel(Client, "lblHint", TouchDialogFont("Segoe UI", 10), TouchPalette::Text,
                          Qt::AlignLeft | Qt::AlignVCenter);
    lblHint->setText(ToQ(StockMovementHint(smStockIn)));
    SetDipBounds(lblHint, 20, 44, 860, 22);

    // The transfer location label and chooser start hidden; only CreateTransfer shows them.
    lblTransferLocation = new QLabel(Client);
    lblTransferLocation->setObjectName("lblTransferLocation");
    StyleLabel(lblTransferLocation, "Transfer Location", 20, 70, 180);
    lblTransferLocation->hide();
    cbTransferLocation = new QComboBox(Client);
    cbTransferLocation->setObjectName("cbTransferLocation");
    SetDipBounds(cbTransferLocation, 190, 66, 360, 32);
    UseTouchComboRows(cbTransferLocation);
    StyleCombo(cbTransferLocation);
    cbTransferLocation->hide();

    grdStock = new QTableWidget(Client);
    grdStock->setObjectName("grdStock");
    // The grid's bottom is at 76 + 540 = 616. Transfer mode moves it to 112 with height 504, which
    // keeps the same bottom and leaves room for the chooser row.
    SetDipBounds(grdStock, 20, 76, 940, 540);
    grdStock->setColumnCount(5);
    grdStock->setHorizontalHeaderLabels(
        {"Type", "Code", "Item", "Current Stock", ToQ(StockMovementQtyHeading(smStockIn))});
    // The widths add up to 930, within the 940-wide grid.
    const int Widths[] = {100, 110, 480, 120, 120};
    for (int Column = 0; Column < 5; ++Column)
        grdStock->setColumnWidth(Column, Widths[Column]);
    grdStock->verticalHeader()->hide();
    grdStock->verticalHeader()->setDefaultSectionSize(40);
    grdStock->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdStock->setSelectionMode(QAbstractItemView::SingleSelection);
    // Besides the keypad, a double click or any key typed starts an edit in place, for when a
    // keyboard is attached.
    grdStock->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
    grdStock->setFont(TouchDialogFont("Segoe UI", 10));
    grdStock->setStyleSheet(
        "QTableWidget { background: #1D2330; color: white; gridline-color: #3A4356; }"
        "QHeaderView::section { background: white; color: black; font-weight: bold; "
        "border: 1px solid #C0C0C0; padding: 4px; }"
        "QTableWidget QLineEdit { background: white; color: black; }");
    // A tap on a quantity opens the keypad: the till has no keyboard.
    connect(grdStock, &QTableWidget::cellClicked, this,
            [this](int ARow, int AColumn) { EnterQuantity(ARow, AColumn); });

    // The buttons sit at y 636, below the grid's bottom at 616 in either layout.
    btnSave = AddActionButton(Client, "btnSave", "Save", 20, 636, 160, 38, true);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    btnCancel = AddActionButton(Client, "btnCancel", "Cancel", 800, 636, 160, 38, false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Loads the items in stock-in mode; the other factories change the mode and load again.
    LoadItems();
}

std::unique_ptr<TfrmStockInEditor> TfrmStockInEditor::CreateStockIn(TStore &AStore, int32_t AUserId,
                                                                    const std::string &AUserName)
{
    return std::unique_ptr<TfrmStockInEditor>(new TfrmStockInEditor(AStore, AUserId, AUserName));
}

std::unique_ptr<TfrmStockInEditor> TfrmStockInEditor::CreateWaste(TStore &AStore, int32_t AUserId,
                                                                  const std::string &AUserName)
{
    auto Editor = CreateStockIn(AStore, AUserId, AUserName);
    // SetMode changes only texts. The reload that follows rebuilds the grid with empty quantity
    // cells.
    Editor->SetMode(smWaste);
    Editor->LoadItems();
    return Editor;
}

std::unique_ptr<TfrmStockInEditor>
TfrmStockInEditor::CreateTransfer(TStore &AStore, int32_t AUserId, const std::string &AUserName)
{
    auto Editor = CreateStockIn(AStore, AUserId, AUserName);
    Editor->SetMode(smTransfer);
    Editor->lblTransferLocation->show();
    Editor->cbTransferLocation->show();
    // Moves the grid down to make room for the now-visible location row.
    SetDipBounds(Editor->grdStock, 20, 112, 940, 504);
    // Fills the chooser and preselects the first location before the items are loaded.
    Editor->LoadTransferLocations();
    Editor->LoadItems();
    return Editor;
}

void TfrmStockInEditor::SetMode(TStockMovementKind AKind)
{
    FMovementKind = AKind;
    const QString Title = ToQ(StockMovementTitle(AKind));
    setWindowTitle(Title);
    lblHeader->setText(Title);
    lblHint->setText(ToQ(StockMovementHint(AKind)));
    // The quantity heading is a header item in column 4, created by setHorizontalHeaderLabels in
    // the constructor.
    grdStock->horizontalHeaderItem(QTY_COLUMN)->setText(ToQ(StockMovementQtyHeading(AKind)));
}

void TfrmStockInEditor::LoadTransferLocations()
{
    cbTransferLocation->clear();
    // With no active locations, the id stays 0 and the name stays blank. CollectEntries then
    // refuses to save a transfer.
    FTransferLocationId = 0;
    FTransferLocationName.clear();
    for (const TTransferLocation &Location : FStore.Core().LoadActiveTransferLocations())
        cbTransferLocation->addItem(ToQ(Location.LocationName), Location.Id);
    if (cbTransferLocation->count() > 0) {
        cbTransferLocation->setCurrentIndex(0);
        FTransferLocationId = cbTransferLocation->itemData(0).toInt();
        FTransferLocationName = cbTransferLocation->itemText(0).toStdString();
    }
}

void TfrmStockInEditor::LoadItems()
{
    FItems = FMovements.LoadStockInItems();
    LoadGridFromItems();
}

void TfrmStockInEditor::LoadGridFromItems()
{
    // Clearing the current cell first closes any open editor before the cells are replaced.
    grdStock->setCurrentCell(-1, -1);
    grdStock->clearContents();
    // At least one row is shown, even with no items. That filler row has no item behind it:
    // EnterQuantity ignores it, and CollectEntries loops only over FItems.
    grdStock->setRowCount(std::max<int>(1, static_cast<int>(FItems.size())));
    for (int Row = 0; Row < grdStock->rowCount(); ++Row)
        for (int Column = 0; Column < 5; ++Column) {
            auto *Cell = new QTableWidgetItem();
            // Only quantity cells take edits; the type, code, name and stock cells are read-only.
            if (Column != QTY_COLUMN)
                Cell->setFlags(Cell->flags() & ~Qt::ItemIsEditable);
            // Columns 3 and 4 hold numbers, so they are right-aligned.
            if (Column >= 3)
                Cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grdStock->setItem(Row, Column, Cell);
        }
    for (size_t Index = 0; Index < FItems.size(); ++Index) {
        const TStockInLine &Item = FItems[Index];
        const int Row = static_cast<int>(Index);
        // Variant rows show "PLU measure" instead of the item kind's text.
        grdStock->item(Row, 0)->setText(Item.IsVariant ? "PLU measure"
                                                       : ToQ(StockInKindText(Item.ItemKind)));
        grdStock->item(Row, 1)->setText(ToQ(Item.Code));
        grdStock->item(Row, 2)->setText(ToQ(Item.Name));
        grdStock->item(Row, 3)->setText(ToQ(StockQuantityText(Item.CurrentStock)));
    }
}

void TfrmStockInEditor::EnterQuantity(int ARow, int AColumn)
{
    // Acts only on the quantity cell of a row that has an item, so taps elsewhere and on the
    // filler row do nothing.
    if (AColumn != QTY_COLUMN || ARow < 0 || static_cast<size_t>(ARow) >= FItems.size())
        return;
    QTableWidgetItem *Cell = grdStock->item(ARow, AColumn);
    TKeypadInput Input;
    // The extra "." key allows decimal quantities, up to 12 characters in all.
    Input.ExtraKey = ".";
    Input.MaxLength = 12;
    TfrmFieldKeypad Keypad(this,
                           ToQ(StockMovementQtyHeading(FMovementKind) + " - " +
                               FItems[static_cast<size_t>(ARow)].Name),
                           Cell->text().trimmed(), Input);
    // Cancelling the keypad leaves the cell's text as it was.
    if (Keypad.exec() == QDialog::Accepted)
        Cell->setText(Keypad.Text());
}

void TfrmStockInEditor::ShowBox(int AIcon, const std::string &AText)
{
    // AIcon is cast to QMessageBox::Icon, so callers pass that enum's values as int.
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), ToQ(AText),
                        QMessageBox::Ok);
}

bool TfrmStockInEditor::CollectEntries(TStockInLineArray &AEntries)
{
    // Cleared first, so a refused attempt leaves AEntries empty.
    AEntries.clear();
    // An edit still open in the grid hands its text to the cell first.
    grdStock->setCurrentCell(-1, -1);
    if (FMovementKind == smTransfer) {
        if (cbTransferLocation->count() == 0) {
            ShowBox(QMessageBox::Information, "No active transfer locations have been set up.");
            return false;
        }
        if (cbTransferLocation->currentIndex() < 0) {
            ShowBox(QMessageBox::Information, "Choose a transfer location before saving.");
            return false;
        }
        // The location is read again at save time, because the clerk may have changed the choice
        // since it was loaded.
        FTransferLocationId = cbTransferLocation->currentData().toInt();
        FTransferLocationName = cbTransferLocation->currentText().toStdString();
    }
    for (size_t Index = 0; Index < FItems.size(); ++Index) {
        const QTableWidgetItem *Cell = grdStock->item(static_cast<int>(Index), QTY_COLUMN);
        double Quantity = 0.0;
        // A quantity that does not parse stops the save. The message gives the 1-based row number,
        // so Index 2 reads "Check row 3".
        if (!TryParseStockQuantity(Cell ? Cell->text().toStdString() : "", Quantity)) {
            ShowBox(QMessageBox::Warning, "Qty " + StockMovementQtyCaption(FMovementKind) +
                                              " must be a positive number. Check row " +
                                              std::to_string(Index + 1) + ".");
            return false;
        }
        // Rows whose parsed quantity is not above zero are left out of the batch.
        if (Quantity > 0.0) {
            // A copy of the item line carries the amount in QtyReceived, whatever the movement
            // kind.
            TStockInLine Entry = FItems[Index];
            Entry.QtyReceived = Quantity;
            AEntries.push_back(Entry);
        }
    }
    // Refuses a save in which no row has a positive quantity.
    if (AEntries.empty()) {
        ShowBox(QMessageBox::Information, "Enter at least one " +
                                              LowerText(StockMovementQtyCaption(FMovementKind)) +
                                              " quantity before saving.");
        return false;
    }
    return true;
}

bool TfrmStockInEditor::CommitEntries(const TStockInLineArray &AEntries)
{
    std::string Message;
    bool IsError = false;
    // When the check fails, it fills Message, and IsError picks a critical icon over a warning.
    if (!FMovements.CheckStockMovement(FMovementKind, AEntries, Message, IsError)) {
        ShowBox(IsError ? QMessageBox::Critical : QMessageBox::Warning, Message);
        return false;
    }
    // The location fields are set only by transfer mode's loading and collecting.
    TStockMovementBatch Batch;
    Batch.Kind = FMovementKind;
    Batch.UserId = FUserId;
    Batch.UserName = FUserName;
    Batch.TransferLocationId = FTransferLocationId;
    Batch.TransferLocationName = FTransferLocationName;
    // A false result leaves the window open, with no message shown from here.
    return FMovements.CommitStockMovement(Batch, AEntries);
}

void TfrmStockInEditor::SaveClick()
{
    try {
        TStockInLineArray Entries;
        if (!CollectEntries(Entries))
            return;
        auto Review = TfrmStockInReview::CreateReview(this, FStore.Clock(), FMovementKind, Entries,
                                                      FTransferLocationName);
        // Modify, or any answer but Yes in the confirmation, returns to the editor with the
        // quantities still in place.
        if (Review->exec() != QDialog::Accepted)
            return;
        // Destroys the review window before the commit and the message boxes that follow it.
        Review.reset();
        if (!CommitEntries(Entries))
            return;
        // RunStockEditor reports this flag once the window closes.
        FModified = true;
        ShowBox(QMessageBox::Information, StockMovementTitle(FMovementKind) + " committed.");
        accept();
    } catch (const std::exception &Error) {
        // Nothing was written; the quantities stay for another try.
        ShowBox(QMessageBox::Critical, Error.what());
    }
}

// ---------------------------------------------------------------------------------------------
// Review

TfrmStockInReview::TfrmStockInReview(QWidget *AOwner, const IClock &AClock,
                                     TStockMovementKind AMovementKind,
                                     const TStockInLineArray &AEntries,
                                     const std::string &ATransferLocationName)
    : QDialog(AOwner), FMovementKind(AMovementKind)
{
    setObjectName("frmStockInReview");
    const QString Title = ToQ(StockMovementTitle(AMovementKind) + " Review");
    StyleDialog(this, Title, 900, 640);
    QWidget *Client = DialogClient(this);
    AddDialogHeading(Client, "lblHeader", Title, 20, 16, 500);
    QPlainTextEdit *Memo = AddReadOnlyText(Client, "memReview", 20, 56, 860, 500, 10, true);
    TReportLines Lines;
    // Builds the review text from the collected entries and the location name, with the clock
    // passed in for the report's time.
    BuildStockMovementEntryReport(AClock, AMovementKind, AEntries, ATransferLocationName, Lines);
    Memo->setPlainText(ToQ(JoinReportLines(Lines)));

    QPushButton *Modify = AddActionButton(Client, "btnModify", "Modify", 540, 578, 160, 38, false);
    // Modify just rejects, sending the clerk back to edit.
    connect(Modify, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton *Commit = AddActionButton(Client, "btnCommit", "Commit", 720, 578, 160, 38, true);
    connect(Commit, &QPushButton::clicked, this, [this] { CommitClick(); });
}

std::unique_ptr<TfrmStockInReview>
TfrmStockInReview::CreateReview(QWidget *AOwner, const IClock &AClock,
                                TStockMovementKind AMovementKind, const TStockInLineArray &AEntries,
                                const std::string &ATransferLocationName)
{
    return std::unique_ptr<TfrmStockInReview>(
        new TfrmStockInReview(AOwner, AClock, AMovementKind, AEntries, ATransferLocationName));
}

void TfrmStockInReview::CommitClick()
{
    // Only Yes accepts. No, or closing the box, rejects the same as Modify does.
    if (ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(),
                            "Are you sure the values are correct as they can not be modified "
                            "later?",
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        accept();
    else
        reject();
}

// ---------------------------------------------------------------------------------------------
// Entry procedures

namespace {

// Takes ownership, so the window is destroyed on return. The result comes from Modified, not from
// exec.
bool RunStockEditor(std::unique_ptr<TfrmStockInEditor> AEditor)
{
    AEditor->exec();
    return AEditor->Modified();
}

} // namespace

// True only when a stock-in was committed.
bool StockIn(TStore &AStore, int32_t AUserId, const std::string &AUserName)
{
    return RunStockEditor(TfrmStockInEditor::CreateStockIn(AStore, AUserId, AUserName));
}

bool Waste(TStore &AStore, int32_t AUserId, const std::string &AUserName)
{
    return RunStockEditor(TfrmStockInEditor::CreateWaste(AStore, AUserId, AUserName));
}

bool TransferStock(TStore &AStore, int32_t AUserId, const std::string &AUserName)
{
    // True only when a transfer was committed. The window first needs an active location, or
    // saving is refused.
    return RunStockEditor(TfrmStockInEditor::CreateTransfer(AStore, AUserId, AUserName));
}
