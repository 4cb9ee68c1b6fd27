// The writes shared by a settlement and a refund: the sale rows and the stock changes on the
// catalog and modifiers databases, committed together. Also the stock check a settlement shares
// with the check made before a card payment, so the two never disagree.
#pragma once

#include "uBillRecords.h"
#include "uStockUnits.h"
#include "uStore.h"

#include <functional>
#include <string>
#include <vector>

// The units a bill takes from each counted product and add-on, summed per item in order of
// first appearance. False with "Out of stock: <name>" for the first item (products before
// add-ons) whose stock may not go below zero and is short, or with "The stock of <name> would
// become too large to store." for one whose stock would no longer be a finite number; reads
// only.
bool BillStockDeductions(TStore &AStore, const TPosBillLineArray &ALines,
                         TStockUnitsArray &AProducts, TStockUnitsArray &AModifiers,
                         std::string &AError);

// The stock a refund gives back, summed per item, leaves every stock a finite number. False
// with "The stock of <name> would become too large to store." for the first that it would
// not; reads only.
bool StockReturnsStayInRange(TStore &AStore, const TStockUnitsArray &AProducts,
                             const TStockUnitsArray &AModifiers, std::string &AError);

// An open bill about to become a sale or a refund, its totals recalculated first; false when
// it is missing, not open or has no lines.
bool LoadBillToEnd(TStore &AStore, int32_t ABillId, TPosBillSummary &ABill,
                   TPosBillLineArray &ALines);

// One finished bill as a sale: the sales row, its lines and their modifiers, all signed by
// ASign (1 for a sale, -1 for a refund). Runs inside the caller's sales transaction.
void WriteSaleRows(TStore &AStore, const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                   int32_t ASaleNo, int32_t AUserId, const std::string &AStatus,
                   const std::string &ANotes, int ASign);

// Runs AWriteSales and the stock changes in one write over the sales, catalog and modifiers
// files, so a failing statement or a crash refuses everything.
void CommitSaleWithStock(TStore &AStore, const std::function<void()> &AWriteSales,
                         const char *AProductSql, const TStockUnitsArray &AProductChanges,
                         const char *AModifierSql, const TStockUnitsArray &AModifierChanges);
