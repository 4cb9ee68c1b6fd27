// The stock-in, waste and transfer batches: a batch and its lines in the sales database with
// the stock they move in the catalogue and modifiers databases, and the product measures
// the entry screens offer.
#pragma once

#include "uStockMovementTable.h"
#include "uStockUnits.h"

#include <cstdint>
#include <string>
#include <vector>

class TStore;

// A product button that sells a stock-counted product in another measure.
struct TPluMeasureRow {
    int32_t ProductId = 0;
    std::string PluCode;
    std::string ProductName;
    std::string Caption;
    double StockMultiplier = 0.0;
    double CurrentStock = 0.0;
    bool AllowNegativeStock = false;
};

struct TStockMovementHeader {
    TStockMovementTable Table = TStockMovementTable::smtStockIn;
    int32_t UserId = 0;
    std::string UserName;
    // Transfers only.
    int32_t TransferLocationId = 0;
    std::string TransferLocationName;
};

struct TStockMovementLineRow {
    bool IsModifier = false;
    int32_t ItemId = 0;
    std::string Code;
    std::string Name;
    // Stock units.
    double Quantity = 0.0;
    std::string MeasureCaption;
    double MeasureQuantity = 0.0;
    double StockMultiplier = 1.0;
    double StockBefore = 0.0;
    double StockAfter = 0.0;
};

class TStockMovementStore {
public:
    explicit TStockMovementStore(TStore &AStore) : FStore(AStore) {}

    // Active visible measures of active stock-counted products on ready pages, by product
    // name, multiplier and caption.
    std::vector<TPluMeasureRow> LoadPluMeasures();
    // The batch, its lines and the stock changes (added for a stock-in, taken otherwise) in
    // one commit; a failure raises and writes nothing. False, with nothing written, when the
    // new batch's id cannot be read back.
    bool WriteBatch(const TStockMovementHeader &AHeader,
                    const std::vector<TStockMovementLineRow> &ALines,
                    const TStockUnitsArray &AProductChanges,
                    const TStockUnitsArray &AModifierChanges);

private:
    TStore &FStore;
};
