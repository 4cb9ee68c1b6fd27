// Shared fixture of the tests that end a bill in a sale or a refund: items with or without
// counted stock, bills rung up on them, what the store holds afterwards, and writes made to
// fail one at a time.
#pragma once

#include "uBillRecords.h"
#include "uSalesStore.h"
#include "uStaffRecords.h"
#include "uTestSupport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TTestItem {
    std::string Name = "Latte";
    double Stock = 0.0;
    bool DeductStock = false;
    bool AllowNegative = false;
    std::string ModifierIds;
};

TTestItem Item(const std::string &AName, double AStock = 0, bool ADeductStock = false,
               bool AAllowNegative = false, const std::string &AModifierIds = "");
// An active clerk whose login code is the number; AChange adjusts it before it is saved.
int32_t AddActiveClerk(TStore &AStore, int32_t ANumber, const std::string &AName,
                       const std::string &AType,
                       const std::function<void(TPosUser &)> &AChange = {});

// An item whose stock is counted and may not go below zero.
TTestItem Counted(const std::string &AName, double AStock);

// Makes the N-th write of the watched tables on one database fail, as a full disk or a
// broken file would, through temporary triggers on the store's own connection.
void WatchWrites(TStore &AStore, TDbKind AKind, const std::vector<std::string> &ATriggers);
// A failing write is rolled back with its transaction, so the count starts afresh each time.
void FailWriteNumber(TStore &AStore, TDbKind AKind, int ANumber);

// A stock figure a test watches, and what ending the bill does to it.
struct TStockWatch {
    std::function<double()> Read;
    double ChangeWhenEnded = 0.0;
};

class TSaleStoreTest : public TStoreTest {
protected:
    // The message of what AAction raised, or "" when it raised nothing.
    static std::string ErrorOf(const std::function<void()> &AAction);
    int32_t AddProduct(const TTestItem &AItem);
    int32_t AddModifier(const TTestItem &AItem, double APriceDelta = 0.50);
    // A bill of clerk 7, Ann.
    int32_t NewBill(bool ATraining = false)
    {
        return Store().Sales().CreateBill(7, "Ann", ATraining);
    }
    int32_t Add(int32_t ABillId, int32_t AProductId, double AQty, double APrice = 3.00,
                double AMultiplier = 1.0);
    // The preferences as stored, as a touch holds them.
    TAppPreferences Preferences();
    TPosBillSummary Bill(int32_t ABillId);
    double ProductStock(int32_t AProductId);
    double ModifierStock(int32_t AModifierId);
    // A count from the sales database; -1 when the query gives nothing.
    int32_t Count(const std::string &ASql, const TDbParams &AParams = {});
    int32_t SalesOfBill(int32_t ABillId);
    void CreateBookingArrivals();
    void AddArrival(int32_t ABillId, const std::string &AState);
    // A card-reader payment of the bill in AStatus, in the journal's oldest layout.
    void AddCardPayment(int32_t ABillId, const std::string &AStatus);
    // Watches every write that ends a bill: the sale with its lines and their modifiers, the
    // bill, and the stock of products and modifiers.
    void WatchSaleWrites();
    // With the sale writes watched, makes each write of each database fail in turn while
    // AEnd (which returns its error) ends a fresh bill from ANewBill. A failed attempt must
    // leave the bill open with no sale and the stock as it was, and a retry must write one
    // sale; the attempt that gets through must leave AEndedStatus, one sale of ASaleLines
    // lines and every watched stock changed. Returns how many attempts failed.
    int EndBillFailingEachWrite(const std::function<int32_t()> &ANewBill,
                                const std::function<std::string(int32_t)> &AEnd,
                                const std::string &AEndedStatus, int32_t ASaleLines,
                                const std::vector<TStockWatch> &AStock);

private:
    int FNextCode = 0;
};

// The sale fixture with FClock as the clock once the store has started.
class TClockedSaleStoreTest : public TSaleStoreTest {
protected:
    void SetUp() override
    {
        TSaleStoreTest::SetUp();
        FStoreClock.Use(FClock);
    }

    TTestClock FClock;
};
