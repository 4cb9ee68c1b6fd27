// The one entry window of stock received, wasted and transferred: every stock-counted item in
// a grid, a quantity typed (or tapped on the keypad) against those that moved, a review of
// the movement and its commit.
#pragma once

#include "uStockMovements.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TStore;

class TfrmStockInEditor : public QDialog {
public:
    static std::unique_ptr<TfrmStockInEditor> CreateStockIn(TStore &AStore, int32_t AUserId,
                                                            const std::string &AUserName);
    static std::unique_ptr<TfrmStockInEditor> CreateWaste(TStore &AStore, int32_t AUserId,
                                                          const std::string &AUserName);
    static std::unique_ptr<TfrmStockInEditor> CreateTransfer(TStore &AStore, int32_t AUserId,
                                                             const std::string &AUserName);

    // True once a movement was committed.
    bool Modified() const { return FModified; }
    // Reads and checks the typed quantities; false after telling the clerk why.
    bool CollectEntries(TStockInLineArray &AEntries);
    // The stock check, then the batch, its lines and the stock in one write; false after a
    // refused check (with its message) or when the batch could not be read back. A failing
    // statement raises with nothing written.
    bool CommitEntries(const TStockInLineArray &AEntries);

private:
    TfrmStockInEditor(TStore &AStore, int32_t AUserId, const std::string &AUserName);
    void SetMode(TStockMovementKind AKind);
    void LoadTransferLocations();
    void LoadItems();
    void LoadGridFromItems();
    void EnterQuantity(int ARow, int AColumn);
    void SaveClick();
    void ShowBox(int AIcon, const std::string &AText);

    TStore &FStore;
    const TStockMovements FMovements;
    TStockInLineArray FItems;
    bool FModified = false;
    int32_t FUserId = 0;
    std::string FUserName;
    TStockMovementKind FMovementKind = smStockIn;
    int32_t FTransferLocationId = 0;
    std::string FTransferLocationName;

    QLabel *lblHeader = nullptr;
    QLabel *lblHint = nullptr;
    QLabel *lblTransferLocation = nullptr;
    QComboBox *cbTransferLocation = nullptr;
    QTableWidget *grdStock = nullptr;
    QPushButton *btnSave = nullptr;
    QPushButton *btnCancel = nullptr;
};

// The fixed-width review the clerk confirms before the commit.
class TfrmStockInReview : public QDialog {
public:
    // The review's time is read from AClock.
    static std::unique_ptr<TfrmStockInReview>
    CreateReview(QWidget *AOwner, const IClock &AClock, TStockMovementKind AMovementKind,
                 const TStockInLineArray &AEntries, const std::string &ATransferLocationName);

private:
    TfrmStockInReview(QWidget *AOwner, const IClock &AClock, TStockMovementKind AMovementKind,
                      const TStockInLineArray &AEntries, const std::string &ATransferLocationName);
    void CommitClick();

    TStockMovementKind FMovementKind = smStockIn;
};
