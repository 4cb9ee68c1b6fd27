/*
 * Runs a touch-friendly table dialog over a TGridEditorModel that it owns. The model supplies the
 * look, columns and cell texts and does the loading, adding, deleting, clicking and saving.
 * ShowCells rebuilds the table from the model, and texts the clerk enters flow back to the model
 * through TakeGridTexts, which runs before any click on a non-text cell and before Save. Text and
 * digit cells open an on-screen keyboard or keypad on the second tap of a cell; other columns hand
 * the click to the model. The rebuild, the cell-change signal and the click handler share FFilling
 * and the FMovedRow/FMovedColumn pair.
 */
#include "uGridEditor.h"

#include "uAdminStyle.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStoredText.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <exception>

namespace {

const QColor GRID_BACKGROUND(0x1D, 0x23, 0x30);
// Rows a finger can hit.
constexpr int32_t ROW_HEIGHT = 40;

} // namespace

void TEditorGrid::EndEdit()
{
    // There is nothing to commit unless an inline editor is open.
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget *Editor = indexWidget(currentIndex())) {
        // Committing first puts the typed text into the item; closing alone would lose it when the
        // cells are read or rebuilt.
        commitData(Editor);
        closeEditor(Editor, QAbstractItemDelegate::NoHint);
    }
}

TfrmGridEditor::TfrmGridEditor(QWidget *TheOwner, std::unique_ptr<TGridEditorModel> AModel)
    : QDialog(TheOwner), FModel(std::move(AModel))
{
    const TGridEditorLook &Look = FModel->Look();
    setObjectName("frmGridEditor");
    StyleDialog(this, QString::fromStdString(Look.Caption), Look.Width, Look.Height);
    QWidget *Client = DialogClient(this);

    lblHeader = AddDialogHeading(Client, "lblHeader", QString::fromStdString(Look.Heading), 20, 16,
                                 Look.HeadingWidth);

    const std::vector<TGridColumn> &Columns = FModel->Columns();
    grdRows = new TEditorGrid(Client);
    grdRows->setObjectName("grdRows");
    SetDipBounds(grdRows, 20, 56, Look.GridWidth, Look.GridHeight);
    grdRows->setColumnCount(static_cast<int>(Columns.size()));
    grdRows->setSelectionMode(QAbstractItemView::SingleSelection);
    grdRows->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Only keys open the inline editor, so a tap never starts typing in place; taps go to
    // GridClick instead.
    grdRows->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grdRows->verticalHeader()->hide();
    grdRows->verticalHeader()->setDefaultSectionSize(ROW_HEIGHT);
    grdRows->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdRows->horizontalHeader()->setHighlightSections(false);
    grdRows->setFont(TouchDialogFont("Segoe UI", 0));
    grdRows->setStyleSheet(
        "QTableWidget { background-color: #1D2330; color: white; gridline-color: #3A4150; "
        "selection-background-color: #2F6FD6; selection-color: white; }"
        "QHeaderView::section { background-color: white; color: black; font-weight: bold; "
        "padding: 4px; border: 1px solid #C0C0C0; }"
        "QTableWidget QLineEdit { background-color: white; color: black; }"
        // Scroll bars wide enough for a finger, in the dialog's colours.
        "QScrollBar:horizontal { background: #12171F; height: 22px; margin: 0; }"
        "QScrollBar:vertical { background: #12171F; width: 22px; margin: 0; }"
        "QScrollBar::handle { background: #5A6275; border-radius: 4px; min-width: 48px; "
        "min-height: 48px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    QStringList Headings;
    for (size_t Index = 0; Index < Columns.size(); ++Index) {
        Headings << QString::fromStdString(Columns[Index].Heading);
        grdRows->setColumnWidth(static_cast<int>(Index), Columns[Index].Width);
        // Hidden columns still hold cells and take part in TakeGridTexts.
        grdRows->setColumnHidden(static_cast<int>(Index), Columns[Index].Kind == gckHidden);
    }
    grdRows->setHorizontalHeaderLabels(Headings);

    const int32_t Top = Look.ButtonTop;
    const int32_t Width = Look.ButtonWidth;
    // Buttons are one button width plus 10 apart, so a width of 120 puts Save at 20, Add at 150
    // and Delete at 280.
    const int32_t Pitch = Width + 10;
    btnSave = AddActionButton(Client, "btnSave", QString::fromStdString(Look.SaveCaption), 20, Top,
                              Width, 38, true);
    btnAdd = AddActionButton(Client, "btnAdd", QString::fromStdString(Look.AddCaption), 20 + Pitch,
                             Top, Width, 38, false);
    btnDelete = AddActionButton(Client, "btnDelete", QString::fromStdString(Look.DeleteCaption),
                                20 + 2 * Pitch, Top, Width, 38, false);
    btnClose = AddActionButton(Client, "btnClose", "Close", Look.CloseLeft, Top, Width, 38, false);

    // Qt reports the move on press, before cellClicked on release, so a tap that moves to a new
    // cell records its row and column here and counts as a move.
    connect(grdRows, &QTableWidget::currentCellChanged, this, [this](int ARow, int AColumn) {
        FMovedRow = ARow;
        FMovedColumn = AColumn;
    });
    connect(grdRows, &QTableWidget::cellClicked, this,
            [this](int ARow, int AColumn) { GridClick(ARow, AColumn); });
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddClick(); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteClick(); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The model must be fully built before this point, because the constructor loads it and fills
    // the table.
    FModel->Load();
    ShowCells();
}

void TfrmGridEditor::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    FitToWindow();
}

void TfrmGridEditor::FitToWindow()
{
    QWidget *Client = DialogClient(this);
    // When the dialog has no scroll area, the client is the dialog itself. Otherwise the client
    // sits in the scroll area's viewport, two parents up.
    auto *Scroll = Client == this
                       ? nullptr
                       : qobject_cast<QScrollArea *>(Client->parentWidget()->parentWidget());
    // Also returns while the grid has not been created yet.
    if (!Scroll || !grdRows)
        return;
    const TGridEditorLook &Look = FModel->Look();
    const int32_t Margin = ScaleDipFor(this, 20);
    const int32_t DesignWidth = ScaleDipFor(this, Look.Width);
    const int32_t Available = Scroll->width() - Scroll->verticalScrollBar()->sizeHint().width();
    // The client never grows past the design width and never shrinks below 640 units. For example,
    // with a design width of 1000, 800 available gives 800, and 500 available gives 640.
    const int32_t Width = std::min(DesignWidth, std::max(Available, ScaleDipFor(this, 640)));
    Client->setMinimumWidth(Width);
    // The grid keeps its design width but leaves a margin of 20 units on each side.
    const int32_t GridWidth = std::min(ScaleDipFor(this, Look.GridWidth), Width - 2 * Margin);
    grdRows->resize(GridWidth, grdRows->height());
    // Close keeps its design place unless that would push its right edge past the grid's right
    // edge.
    btnClose->move(std::min(ScaleDipFor(this, Look.CloseLeft),
                            grdRows->geometry().right() + 1 - btnClose->width()),
                   btnClose->y());
}

void TfrmGridEditor::ShowBox(int AIcon, const QString &AText)
{
    ShowTouchMessageBox(this, static_cast<QMessageBox::Icon>(AIcon), windowTitle(), AText,
                        QMessageBox::Ok);
}

void TfrmGridEditor::TakeGridTexts()
{
    grdRows->EndEdit();
    // Every row, entry or not, is copied back. StoredOrShownText receives both the shown text and
    // the model's current cell.
    for (int32_t Row = 1; Row <= grdRows->rowCount(); ++Row)
        for (int32_t Column = 0; Column < grdRows->columnCount(); ++Column)
            if (const QTableWidgetItem *Item = grdRows->item(Row - 1, Column))
                FModel->SetCell(Row - 1, Column,
                                StoredOrShownText(Item->text(), FModel->Cell(Row - 1, Column)));
}

void TfrmGridEditor::ShowCells(int32_t ASelectEntry, int32_t ASelectColumn)
{
    grdRows->EndEdit();
    // FFilling makes GridClick ignore clicks raised while the table is rebuilt.
    FFilling = true;
    const std::vector<TGridRowCells> &Cells = FModel->Cells();
    const std::vector<TGridColumn> &Columns = FModel->Columns();
    grdRows->clearContents();
    grdRows->setRowCount(static_cast<int>(Cells.size()));
    for (size_t Row = 0; Row < Cells.size(); ++Row) {
        // Rows from EntryCount on are shown but never editable.
        const bool Entry = static_cast<int32_t>(Row) < FModel->EntryCount();
        for (size_t Column = 0; Column < Columns.size(); ++Column) {
            auto *Item = new QTableWidgetItem(
                Column < Cells[Row].size() ? QString::fromStdString(Cells[Row][Column]) : "");
            Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            const TGridCellKind Kind = Columns[Column].Kind;
            if (Entry && (Kind == gckText || Kind == gckDigits))
                Flags |= Qt::ItemIsEditable;
            Item->setFlags(Flags);
            grdRows->setItem(static_cast<int>(Row), static_cast<int>(Column), Item);
        }
    }
    if (ASelectEntry >= 0)
        grdRows->setCurrentCell(ASelectEntry, ASelectColumn);
    // The cell chosen here counts as chosen: the next tap on it types.
    FMovedRow = -1;
    FMovedColumn = -1;
    FFilling = false;
}

void TfrmGridEditor::GridClick(int32_t ARow, int32_t AColumn)
{
    // True when this tap is the one that moved the current cell here, that is, the first tap on a
    // new cell.
    const bool JustMoved = ARow == FMovedRow && AColumn == FMovedColumn;
    FMovedRow = -1;
    FMovedColumn = -1;
    // Rows from EntryCount on take no clicks.
    if (FFilling || ARow < 0 || ARow >= FModel->EntryCount())
        return;
    const TGridCellKind Kind = FModel->Columns()[AColumn].Kind;
    if (Kind == gckText || Kind == gckDigits) {
        // The first tap chooses the cell, the next one types into it.
        if (!JustMoved)
            OpenTouchEntry(ARow, AColumn);
        return;
    }
    // The model must see the latest texts before it acts on the click.
    TakeGridTexts();
    try {
        // Only the clicked cell's text is refreshed from the model.
        if (FModel->ClickCell(ARow, AColumn))
            if (QTableWidgetItem *Item = grdRows->item(ARow, AColumn))
                Item->setText(QString::fromStdString(FModel->Cell(ARow, AColumn)));
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
    }
}

void TfrmGridEditor::OpenTouchEntry(int32_t ARow, int32_t AColumn)
{
    QTableWidgetItem *Item = grdRows->item(ARow, AColumn);
    if (!Item)
        return;
    grdRows->EndEdit();
    const QString Caption = QString::fromStdString(FModel->Columns()[AColumn].Heading);
    QString Text;
    if (FModel->Columns()[AColumn].Kind == gckDigits) {
        TKeypadInput Input;
        // At most nine digits, so the largest value is 999999999, which still fits an int32_t.
        Input.MaxLength = 9;
        TfrmFieldKeypad Keypad(this, Caption, Item->text(), Input);
        if (Keypad.exec() != QDialog::Accepted)
            return;
        Text = Keypad.Text();
    } else {
        TfrmFieldKeyboard Keyboard(this, Caption, Item->text(), tekText, 32767);
        if (Keyboard.exec() != QDialog::Accepted)
            return;
        Text = Keyboard.Text();
    }
    // Only the item changes here; the model takes the text at the next TakeGridTexts. Cancelling
    // either window leaves the cell as it was.
    Item->setText(Text);
}

void TfrmGridEditor::AddClick()
{
    grdRows->EndEdit();
    // The selected column is never 0. With AddSelectsFirstColumn it is 1; otherwise it is the
    // current column, or 1 when that is 0 or no column is current (-1).
    const int32_t Column =
        FModel->Look().AddSelectsFirstColumn ? 1 : std::max(grdRows->currentColumn(), 1);
    // Add returns the new entry's row, which ShowCells then selects.
    const int32_t Entry = FModel->Add();
    ShowCells(Entry, Column);
}

void TfrmGridEditor::DeleteClick()
{
    grdRows->EndEdit();
    const int32_t Entry = grdRows->currentRow();
    // A row past the entries, or no current row (-1), deletes nothing.
    if (Entry < 0 || Entry >= FModel->EntryCount())
        return;
    // A non-empty refusal is shown as a warning and nothing is deleted.
    const std::string Refusal = FModel->DeleteRefusal(Entry);
    if (!Refusal.empty()) {
        ShowBox(QMessageBox::Warning, QString::fromStdString(Refusal));
        return;
    }
    // No is the default button, so a stray confirm keeps the row.
    if (ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(),
                            QString::fromStdString(FModel->Look().DeleteQuestion),
                            QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    FModel->Delete(Entry);
    ShowCells();
}

void TfrmGridEditor::SaveClick()
{
    TakeGridTexts();
    std::string Error;
    try {
        if (!FModel->Save(Error)) {
            ShowBox(QMessageBox::Critical, QString::fromStdString(Error));
            return;
        }
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical, QString::fromStdString(E.what()));
        return;
    }
    // On success the table is rebuilt from the model's cells; on failure or an exception it keeps
    // what the clerk typed.
    ShowCells();
    ShowBox(QMessageBox::Information, QString::fromStdString(FModel->Look().SavedMessage));
}
