// Shared fixture of the tests that end a bill in a sale or a refund: items with or without
// counted stock, bills rung up on them, what the store holds afterwards, and writes made to
// fail one at a time.
#pragma once

#include "uTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

struct TItemSpec {
    std::string Name = "Latte";
    double Stock = 0.0;
    bool DeductStock = false;
    bool AllowNegative = false;
    std::string ModifierIds;
};

TItemSpec Item(const std::string &AName, double AStock = 0, bool ADeductStock = false,
               bool AAllowNegative = false, const std::string &AModifierIds = "");
// An item whose stock is counted and may not go below zero.
TItemSpec Counted(const std::string &AName, double AStock);

// Makes the N-th write of the watched tables on one database fail, as a full disk or a
// broken file would, through temporary triggers on the store's own connection.
void WatchWrites(TDbManager &AStore, TDbKind AKind, const std::vector<std::string> &ATriggers);
// A failing write is rolled back with its transaction, so the count starts afresh each time.
void FailWriteNumber(TDbManager &AStore, TDbKind AKind, int ANumber);

class TSaleStoreTest : public TStoreTest {
protected:
    int32_t AddProduct(const TItemSpec &ASpec);
    int32_t AddModifier(const TItemSpec &ASpec, double APriceDelta = 0.50);
    // A bill of clerk 7, Ann.
    int32_t NewBill(bool ATraining = false) { return Store().CreateBill(7, "Ann", ATraining); }
    int32_t Add(int32_t ABillId, int32_t AProductId, double AQty, double APrice = 3.00,
                double AMultiplier = 1.0);
    TPosBillSummary Bill(int32_t ABillId);
    double ProductStock(int32_t AProductId);
    double ModifierStock(int32_t AModifierId);
    // A count from the sales database; -1 when the query gives nothing.
    int32_t Count(const std::string &ASql, const TDbParams &AParams = {});
    int32_t SalesOfBill(int32_t ABillId);
    void CreateBookingArrivals();
    void AddArrival(int32_t ABillId, const std::string &AState);
    // Watches every write that ends a bill: the sale with its lines and their modifiers, the
    // bill, and the stock of products and modifiers.
    void WatchSaleWrites();

private:
    int FNextCode = 0;
};
