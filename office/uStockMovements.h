// Stock received, wasted or sent to another site: the items a movement may name, the review
// text, the stock check and the commit. No widget is involved; the entry window in
// uStockInEditor.h shows these and asks the clerk.
#pragma once

#include "uReportText.h"
#include "uStore.h"

#include <cstdint>
#include <string>
#include <vector>

enum TStockMovementKind { smStockIn = 0, smWaste = 1, smTransfer = 2 };
enum TStockInItemKind { sikProduct = 0, sikModifier = 1 };

// One countable item of the list and, with a quantity, one entry of a movement.
struct TStockInLine {
    TStockInItemKind ItemKind = sikProduct;
    int32_t ItemId = 0;
    std::string Code;
    std::string Name;
    double CurrentStock = 0.0;
    // In the line's measure; 0 in the list.
    double QtyReceived = 0.0;
    std::string MeasureCaption;
    // Stock units per measure.
    double StockMultiplier = 1.0;
    // A PLU measure: a product button selling the product in another measure.
    bool IsVariant = false;
    bool AllowNegativeStock = false;
};
using TStockInLineArray = std::vector<TStockInLine>;

// "Stock In", "Waste", "Transfer Stock".
std::string StockMovementTitle(TStockMovementKind AKind);
// "Received", "Wasted", "Transferred".
std::string StockMovementQtyCaption(TStockMovementKind AKind);
std::string StockMovementHint(TStockMovementKind AKind);
// The heading of the entry grid's quantity column ("Qty Received", ...).
std::string StockMovementQtyHeading(TStockMovementKind AKind);
// "PLU" or "Modifier".
std::string StockInKindText(TStockInItemKind AKind);
// The entry's quantity in stock units.
double StockMovementBaseQuantity(const TStockInLine &AEntry);
double StockMovementAfterStock(TStockMovementKind AKind, double ACurrentStock, double AQty);

// A quantity typed by the clerk: empty reads as 0; anything but a finite decimal number
// ("nan", "inf", "1e999", letters) is refused.
bool TryParseStockQuantity(const std::string &AText, double &AQuantity);
// The review: title, time, the transfer location when transferring, then the entry table.
void BuildStockMovementEntryReport(const IClock &AClock, TStockMovementKind AKind,
                                   const TStockInLineArray &AEntries,
                                   const std::string &ATransferLocationName, TReportLines &ALines);

// Running totals per item id, in order of first appearance; ids and quantities of 0 or below
// are ignored.
struct TStockRequirement {
    int32_t ItemId = 0;
    double Quantity = 0.0;
};
using TStockRequirementArray = std::vector<TStockRequirement>;
void AddRequired(TStockRequirementArray &AList, int32_t AItemId, double AQuantity);

// Who and where a movement is recorded for.
struct TStockMovementBatch {
    TStockMovementKind Kind = smStockIn;
    int32_t UserId = 0;
    std::string UserName;
    int32_t TransferLocationId = 0;
    std::string TransferLocationName;
};

// The stock entries over the store they are built with, which outlives them.
class TStockMovements {
public:
    explicit TStockMovements(TStore &AStore) : FStore(AStore) {}

    // Every stock-counted item in entry order: products, then PLU measures of the ready
    // button layout, then add-ons.
    TStockInLineArray LoadStockInItems() const;
    // Waste and transfers may not take an item below zero unless it allows negative stock.
    // False with the sentence to show and whether it is an error (a missing item) rather than
    // a warning; stock in always passes. Reads only.
    bool CheckStockMovement(TStockMovementKind AKind, const TStockInLineArray &AEntries,
                            std::string &AMessage, bool &AIsError) const;
    // The batch, its lines and the stock changes as one atomic write per database, so a
    // failing statement writes nothing and raises. False (nothing written) when the new
    // batch's id cannot be read back. Makes no shortage check of its own, but raises before
    // writing anything when an entry would leave a stock that is not a finite number.
    bool CommitStockMovement(const TStockMovementBatch &ABatch,
                             const TStockInLineArray &AEntries) const;

private:
    TStore &FStore;
};
