// The one window of the grid editors: a heading, a grid of the model's cells and the save,
// add, delete and close buttons. Toggle and picker cells change by a tap; a tap on the cell
// already chosen opens the touch keyboard (or the digit keypad) over a typed cell, and a
// keyboard types straight into it.
#pragma once

#include "uGridEditorModel.h"

#include <QDialog>
#include <QTableWidget>

#include <memory>

class QLabel;
class QPushButton;

// A table whose open cell editor can be ended from outside, its text kept.
class TEditorGrid : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void EndEdit();
};

class TfrmGridEditor : public QDialog {
public:
    TfrmGridEditor(QWidget *TheOwner, std::unique_ptr<TGridEditorModel> AModel);
    bool Modified() const { return FModel->Modified(); }
    TGridEditorModel &Model() { return *FModel; }
    TEditorGrid *Grid() const { return grdRows; }

    // Cell editing ends and the grid's texts go into the model.
    void TakeGridTexts();
    // The grid shows the model's cells again; a cell given is selected.
    void ShowCells(int32_t ASelectEntry = -1, int32_t ASelectColumn = 1);
    void GridClick(int32_t ARow, int32_t AColumn);
    void AddClick();
    void DeleteClick();
    void SaveClick();

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    // On a screen narrower than the design the grid and Close shrink to the window, so every
    // button stays in reach without scrolling sideways.
    void FitToWindow();
    void OpenTouchEntry(int32_t ARow, int32_t AColumn);
    void ShowBox(int AIcon, const QString &AText);

    std::unique_ptr<TGridEditorModel> FModel;
    bool FFilling = false;
    int32_t FMovedRow = -1;
    int32_t FMovedColumn = -1;

    QLabel *lblHeader = nullptr;
    TEditorGrid *grdRows = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDelete = nullptr;
    QPushButton *btnClose = nullptr;
};
