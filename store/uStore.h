// The store object: the only way into the till's seven SQLite databases.
// Only the main thread calls it; it holds no lock.
#pragma once

#include "uAgeCheck.h"
#include "uClock.h"
#include "uPosError.h"
#include "uSqlDatabase.h"
#include "uSystem.h"
#include "uposmodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <utility>
#include <vector>

// The order is also the order of opening, upgrading and closing.
enum class TDbKind {
    dbCore = 0,
    dbUsers = 1,
    dbSales = 2,
    dbPrinters = 3,
    dbCatalog = 4,
    dbModifiers = 5,
    dbAttendance = 6,
};

constexpr int DB_KIND_COUNT = 7;

// One tagged SQL value; it binds by its kind (Booleans as 1/0, a character and text as text,
// reals and amounts as reals, integers as integers, anything empty as NULL).
class TDbParam {
public:
    TDbParam() = default;
    TDbParam(std::nullptr_t) {}
    TDbParam(int32_t AValue) : FValue(TSqlValue::Integer(AValue)) {}
    TDbParam(int64_t AValue) : FValue(TSqlValue::Integer(AValue)) {}
    TDbParam(bool AValue) : FValue(TSqlValue::Integer(AValue ? 1 : 0)) {}
    TDbParam(char AValue) : FValue(TSqlValue::Text(std::string(1, AValue))) {}
    TDbParam(double AValue) : FValue(TSqlValue::Real(AValue)) {}
    TDbParam(Currency AValue) : FValue(TSqlValue::Real(AValue.ToDouble())) {}
    TDbParam(const std::string &AValue) : FValue(TSqlValue::Text(AValue)) {}
    TDbParam(const char *AValue) : FValue(AValue ? TSqlValue::Text(AValue) : TSqlValue::Null()) {}

    const TSqlValue &Value() const { return FValue; }

private:
    TSqlValue FValue;
};

using TDbParams = std::vector<TDbParam>;

// Open-price products to rename: the product id and its new name.
using TOpenPriceRenames = std::vector<std::pair<int32_t, std::string>>;

// Called with an attendance entry id after each committed local attendance change.
using TAttendanceEntryChangedHandler = std::function<void(int32_t)>;

// An id the back office accepted: a whole number above 0, or one written as digits.
bool ReadAcceptedId(const nlohmann::ordered_json &AValue, int64_t &AId);

// ASql with ASchema before the object a CREATE, ALTER or PRAGMA names (unless it has
// one) and before every "sqlite_master" or "sqlite_schema".
std::string QualifySqlForSchema(const std::string &ASql, const std::string &ASchema);

// "p" followed by the 1-based position: the placeholder name of a zero-based value.
std::string ParamName(int AIndex0);
// Binds every value of the list to its placeholder by name; a missing placeholder raises.
void BindParamsByName(TSqlQuery &AQuery, const TDbParams &AParams);
// An amount column: the stored real rounded to four decimals.
Currency FieldCurrency(const TSqlQuery &AQuery, const std::string &AName);

class TStore {
public:
    static constexpr const char *FRESH_INSTALL_PENDING_FILE = ".zelko-fresh-install.pending";
    static constexpr const char *FRESH_INSTALL_PENDING_SIGNATURE = "ZELKO_EPOS_FRESH_INSTALL_V1";

    // Records the program folder; opens nothing and touches no file.
    explicit TStore(const std::string &ABaseDir = ExecutableDir());
    ~TStore();
    TStore(const TStore &) = delete;
    TStore &operator=(const TStore &) = delete;

    // --- lifecycle and files ---
    const std::string &BaseDir() const { return FBaseDir; }
    bool FreshInstallation() const { return FFreshInstallation; }
    std::string DataDir() const;
    std::string DbPath(const std::string &AFileName) const;
    // Makes the data folder when missing and takes its lock file for the store's life, so a
    // second till on the same folder is refused before it opens any database. The kernel
    // drops the lock with the process, so a crash leaves nothing stale.
    void LockDataDir();
    // Opens, upgrades and (on a first run) seeds the seven databases in order.
    void InitAll();
    static const char *DbFileName(TDbKind AKind);

    // Until the start-up is done each file has a connection of its own; from then on one
    // connection holds all seven, so one transaction commits across files atomically.
    TSqlConnection &GetConn(TDbKind AKind);
    TSqlTransaction &GetTx(TDbKind AKind);
    // The schema a kind's tables live in on its connection ("main" before the files are
    // joined). Every call below that takes a kind puts it before the object a CREATE, ALTER
    // or PRAGMA names and before the schema catalogue, so such a statement lands in the
    // kind's own file; table names are unique across the seven, so the rest needs nothing.
    std::string SchemaName(TDbKind AKind) const;
    std::string SqlFor(TDbKind AKind, const std::string &ASql) const;

    // --- generic SQL ---
    // A read outside a write holds no transaction: its lock ends with its last row.
    std::unique_ptr<TSqlQuery> OpenQuery(TDbKind AKind, const std::string &ASql,
                                         const TDbParams &AParams = {});
    // Commits on its own when no write is active; inside one it joins it. On failure the
    // active write is rolled back and the error re-raised.
    void ExecSQL(TDbKind AKind, const std::string &ASql, const TDbParams &AParams = {});
    void ExecDirect(TDbKind AKind, const std::string &ASql);
    // Writes nest: an inner one joins the outer, which alone commits. TDbWriteScope is the
    // form to use.
    void BeginAtomicWrite(TDbKind AKind);
    void ExecSQLInTransaction(TDbKind AKind, const std::string &ASql,
                              const TDbParams &AParams = {});
    void ExecDirectInTransaction(TDbKind AKind, const std::string &ASql);
    void CommitAtomicWrite(TDbKind AKind);
    void RollbackAtomicWrite(TDbKind AKind);
    int32_t QueryInteger(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                         int32_t ADefault);
    Currency QueryCurrency(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                           Currency ADefault);
    std::string QueryString(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                            const std::string &ADefault);
    // The table name is our own constant, never outside input.
    bool ColumnExists(TDbKind AKind, const std::string &ATableName, const std::string &AColumnName);
    void ExecSalesTransactionSQL(const std::string &ASql, const TDbParams &AParams = {});
    int64_t QuerySalesTransactionInt64(const std::string &ASql, const TDbParams &AParams,
                                       int64_t ADefault);

    // Schema helpers; table, column and definition texts are our own constants.
    bool TableExists(TDbKind AKind, const std::string &ATableName);
    // Adds the column with "ALTER TABLE ... ADD COLUMN" when the table lacks it.
    void EnsureColumn(TDbKind AKind, const std::string &ATableName, const std::string &AColumnName,
                      const std::string &AColumnDefinition);

    // --- sections added by the store's other units ---

    // schemas of the core, users, printers, catalog, modifiers and attendance databases
    // The default receipt printer's id, created with its header and footer lines when missing.
    int32_t EnsureDefaultReceiptPrinterId();
    // Checks and repairs the canonical button layout, migrating the legacy one when none is
    // ready. With AOwnTransaction it runs in a catalog transaction of its own; without it a
    // catalog transaction must already be open.
    void EnsureCanonicalMenuLayout(bool AOwnTransaction);
    // Hides the visible buttons over the fixed till area, over a sale control and the later
    // of two colliding ones, recording those that came from the legacy table. Runs inside the
    // caller's catalog transaction.
    void RecoverCanonicalMenuLayoutConflicts();
    // A deployed layout replacing every canonical button and profile. Nothing happens without
    // rows. With AOwnTransaction the catalog transaction is the operation's own; without, the
    // caller's must be open and the caller commits or rolls back.
    // Legacy rows replace the legacy table, which is then migrated.
    void ReplaceLegacyMenuLayoutAndMigrate(const nlohmann::ordered_json *ARows,
                                           bool AOwnTransaction);
    // Canonical rows, on APages' codes (or, without them, the stored menu pages).
    void ReplaceCanonicalMenuLayout(const nlohmann::ordered_json *ARows,
                                    const nlohmann::ordered_json *APages, bool AOwnTransaction);

    // preferences, printer records, refund reasons and locations
    // Read afresh by every reader; also sets the base currency. Writes nothing.
    TAppPreferences LoadPreferences();
    // The same reading without any write and without touching the base currency; a missing
    // counter row reads as next sale 1.
    TAppPreferences ReadStoredPreferences();
    // Every preference key and the sale counter, inside the caller's core atomic write; no
    // currency check, the caller has made it.
    void WritePreferencesInTransaction(const TAppPreferences &APreferences);
    // Refuses an unsupported or (with trading data) changed currency before writing anything.
    void SavePreferences(const TAppPreferences &APreferences);
    // True when there is no sale, no open or stored bill and no open till session.
    bool CanChangeBaseCurrency();
    // Rewrites the quick-cash captions of every button table to the currency's symbol.
    void RefreshCurrencyButtonCaptions(const std::string &ACurrencyCode);
    TRefundReasonArray LoadRefundReasons();
    TRefundReasonArray LoadActiveRefundReasons();
    // A row's position in the list becomes its sort order; blank rows are skipped.
    void SaveRefundReasons(const TRefundReasonArray &AReasons);
    void DeleteRefundReason(int32_t AReasonId);
    TOrderLocationArray LoadOrderLocations();
    TOrderLocationArray LoadActiveOrderLocations();
    void SaveOrderLocations(const TOrderLocationArray &ALocations);
    void DeleteOrderLocation(int32_t ALocationId);
    TTransferLocationArray LoadTransferLocations();
    TTransferLocationArray LoadActiveTransferLocations();
    void SaveTransferLocations(const TTransferLocationArray &ALocations);
    void DeleteTransferLocation(int32_t ALocationId);
    // The default receipt printer (created when missing) with its twenty template lines.
    TReceiptSettings LoadReceiptSettings();
    // One atomic write of the printer row and its lines.
    void SaveReceiptSettings(const TReceiptSettings &ASettings);
    TKitchenPrinterArray LoadKitchenPrinters();
    // A printer's position in the list becomes its sort order; every element is written.
    void SaveKitchenPrinters(const TKitchenPrinterArray &APrinters);
    void DeleteKitchenPrinter(int32_t AKitchenPrinterId);
    // The deletions, then the list as SaveKitchenPrinters writes it, in one atomic write.
    void SaveKitchenPrinterChanges(const TKitchenPrinterArray &APrinters,
                                   const std::vector<int32_t> &ADeletedIds);

    // bill model, numbers, lines and modifiers
    // Opens an "OPEN" bill for the clerk with fresh internal and display numbers.
    int32_t CreateBill(int32_t AUserId, const std::string &AUserName, bool ATrainingMode);
    // Never falls behind the highest bill or sale number already stored.
    int32_t NextCounter(const std::string &ACounterName);
    // Today's local date, "yyyy-mm-dd".
    std::string CurrentBusinessDate();
    int32_t NextDisplayBillNumber();
    void ResetBillNumberAfterZRead();
    // The id of the line that took the quantity (merged or new); 0 when nothing was added.
    int32_t AddProductVariantToBill(int32_t ABillId, int32_t AProductId,
                                    const std::string &ACaption, Currency AUnitPrice,
                                    double AStockMultiplier, double AQty);
    void AddModifierToBillLine(int32_t ABillLineId, int32_t AModifierId, double AQty);
    // Takes one unit off the line, deleting it when one unit or less is left.
    void RemoveBillLine(int32_t ABillLineId);
    void RemoveBillLineModifier(int32_t ABillLineModifierId);
    // The change guards: a bill for which either is true refuses line, modifier and
    // discount changes.
    bool IsOnlineOrderBill(int32_t ABillId);
    bool BillHasLockedSumUpPayment(int32_t ABillId);
    // Only an "OPEN" bill takes line, modifier and discount changes; a finished one never does.
    bool BillIsOpen(int32_t ABillId);
    bool BillHasLines(int32_t ABillId);
    // False with an empty record when the bill does not exist.
    bool LoadBillSummary(int32_t ABillId, TPosBillSummary &ABill);
    TPosBillLineArray LoadBillLines(int32_t ABillId);
    int32_t LatestCompletedBillId();
    // False with "Out of stock: <name>" (or why the bill cannot be settled); writes nothing.
    bool ValidateBillStock(int32_t ABillId, std::string &AError);

    // totals, VAT and discounts
    void RecalcBillLineTotal(int32_t ABillLineId);
    void RecalcBillTotals(int32_t ABillId);
    // A product or modifier that is not found allows discounts.
    bool ProductAllowsDiscount(int32_t AProductId);
    bool ModifierAllowsDiscount(int32_t AModifierId);
    // The part of a line's gross that discounts may reduce; its own discount not subtracted.
    Currency DiscountEligibleGrossForLine(int32_t ABillLineId);
    // True when a discount above 0 was applied; replaces any earlier line discount.
    bool ApplyLineDiscount(int32_t ABillLineId, double APercent, const std::string &ACaption);
    // True when a discount above 0 was applied; stored as an amount, not as the percentage.
    bool ApplyBillDiscount(int32_t ABillId, double APercent, const std::string &ACaption);

    // tenders, cancellations and card-payment locks
    // A manual tender; refused silently for no bill, a non-positive amount or a bill whose
    // card-reader payment is still unresolved.
    void AddBillTender(int32_t ABillId, const std::string &ATenderCode,
                       const std::string &ATenderCaption, Currency AAmount);
    // Records a provider's tender once per provider reference; true when it exists afterwards.
    bool AddExternalBillTenderIdempotent(int32_t ABillId, const std::string &ATenderCode,
                                         const std::string &ATenderCaption, Currency AAmount,
                                         const std::string &AProvider,
                                         const std::string &AExternalReference, int64_t &ATenderId,
                                         bool &AWasAdded, std::string &AError);
    // Moves every manual tender of a partly paid open bill to the cancellation audit.
    bool CancelPartialTenders(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                              std::string &AError);
    TPosBillTenderArray LoadBillTenders(int32_t ABillId);
    // Pending, unknown, or verified but not yet recorded as a tender.
    bool BillHasUnresolvedSumUpPayment(int32_t ABillId);
    Currency BillBookingDeposit(int32_t ABillId);
    bool BillHasBookingArrival(int32_t ABillId, bool APendingOnly);

    // tables, stored bills and kitchen messages
    // "OPEN" and "STORED" bills, newest first, filled as by LoadBillSummary; training and
    // refund bills are not among them.
    TPosBillSummaryArray LoadOpenBills();
    // Active tables with the open or stored non-training bill on each.
    TPosTableSummaryArray LoadRestaurantTables();
    int32_t LoadOpenBillByTable(int32_t ATableId);
    bool AssignBillToTable(int32_t ABillId, int32_t ATableId);
    // Parks an open bill at a table under a customer name and removes its clerk.
    bool StoreBillAtTable(int32_t ABillId, int32_t ATableId, const std::string &ACustomerName);
    void ClaimBillForClerk(int32_t ABillId, int32_t AUserId, const std::string &AUserName);
    void SetBillLocation(int32_t ABillId, int32_t ALocationId, const std::string &ALocationName);
    void AddKitchenMessage(int32_t ABillId, const std::string &AMessageText);
    TBillKitchenMessageArray LoadBillKitchenMessages(int32_t ABillId);
    // Any "OPEN" or "STORED" bill that is not a training bill.
    bool HasOpenBills();

    // settlement, stock deduction, refunds, cancellation and training bills
    // Settles an open bill for any payment method: the sale, its lines and modifiers and the
    // bill's "PAID" status in one sales write, then the stock. Refusals raise before any write.
    void FinalizeBillAsCash(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                            const std::string &APaymentMethod, const std::string &APaymentNotes);
    // A negative sale written like a settlement; the stock goes back line by line.
    void FinalizeBillAsRefund(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                              const std::string &APaymentMethod, const std::string &ARefundReason,
                              const std::string &APaymentNotes);
    // Empties an open bill and closes it with the reason; refuses silently.
    void CancelOpenBill(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                        const std::string &AReason);
    // Closes a bill of any status with the reason, keeping its contents.
    void CloseBillWithReason(int32_t ABillId, int32_t AUserId, const std::string &AUserName,
                             const std::string &AReason);
    // Marks an open bill without lines as a refund bill; true when it carries the mark.
    bool MarkBillForRefund(int32_t ABillId);
    // Open refund bills never settled, oldest first: left behind by a till that stopped.
    TPosBillSummaryArray LoadUnsettledRefundBills();
    // Deletes an open training bill with everything attached.
    void DiscardTrainingBill(int32_t ABillId);
    void DiscardStaleTrainingBills();

    // sales reset
    // Why the local sales data may not be reset now, as a sentence saying what to do first;
    // empty when nothing stands in the way.
    std::string SalesResetRefusal();
    // Empties the trading tables and starts the sale and bill numbers again; returns how many
    // sales there were. Refuses with SalesResetRefusal's sentence before deleting anything;
    // a failing delete rolls every delete back.
    int32_t ResetLocalSalesData();

    // staff and attendance
    // Every out argument is cleared first; inactive clerks are found too.
    bool FindUserByNumber(int32_t AUserNumber, int32_t &AUserId, std::string &ADisplayName,
                          bool &AIsManager, bool &AIsActive);
    // A blank code is not looked up.
    bool FindUserByLoginCode(const std::string &ALoginCode, int32_t &AUserId, int32_t &AUserNumber,
                             std::string &ADisplayName, bool &AIsManager, bool &AIsActive);
    // Every clerk, active or not, by clerk number then name.
    TPosUserArray LoadUsers();
    // Number 0 takes the next free number; a blank login code becomes the number. Returns the
    // new row id. A number or code in use raises the engine's uniqueness error.
    int32_t CreateUser(const TPosUser &AUser);
    // Does nothing for Id 0; never changes the clerk number.
    void SaveUser(const TPosUser &AUser);
    // Refused while the clerk has an open entry in any till group; the entries stay.
    void DeleteUser(int32_t AUserId);
    bool UserRequiresClockIn(int32_t AUserId);
    bool IsUserClockedIn(int32_t AUserId, int32_t ATillGroupNumber);
    // Either the row id or the clerk number may name the administrator.
    bool UserIsAdmin(int32_t AUserId, int32_t AUserNumber);
    // This till's attendance device identifier, created once per core database.
    std::string LocalAttendanceDeviceId();
    // Clocks an active clerk in or out in this till's group; false for an unknown or inactive
    // clerk, with nothing written.
    bool ToggleAttendanceByUserNumber(int32_t AUserNumber, std::string &ADisplayName,
                                      bool &AClockedIn);
    // The open entries of the group (copies from other tills too), by name, number, time in.
    TAttendanceShiftArray LoadClockedInUsers(int32_t ATillGroupNumber);
    int32_t CountClockedInNonAdminUsers(int32_t ATillGroupNumber);
    // False when the entry is unknown or already closed.
    bool ForceClockOutAttendance(int32_t AEntryId, int32_t AManagerUserId,
                                 const std::string &AManagerName);
    // An empty handler clears it.
    void SetAttendanceEntryChangedHandler(TAttendanceEntryChangedHandler AHandler);
    // Calls the handler after a committed change; whatever it throws is swallowed.
    void NotifyAttendanceEntryChanged(int32_t AEntryId);

    // products, departments and stock
    TPosSalesDepartmentArray LoadSalesDepartments(bool AActiveOnly);
    TPosProductArray LoadActiveProducts();
    TPosProductArray LoadAllProducts();
    // Inactive products are found too; AProduct is reset first.
    bool FindProduct(int32_t AProductId, TPosProduct &AProduct);
    // Record by record, each statement committing by itself; the editor validates first.
    // An update never changes the stock held.
    void SaveProducts(const TPosProductArray &AProducts);
    // The open-price product behind a misc-item button, under the first free "MISC" code.
    int32_t CreateMiscItemProduct(const std::string &AName);
    // Renames an open-price product and the product buttons that sell it.
    void RenameOpenPriceProduct(int32_t AProductId, const std::string &AName);
    // Removes the product's buttons from every button table, then the product.
    void DeleteProduct(int32_t AProductId);
    // Books stock in or out by measure; returns the stock units applied.
    double ApplyProductStockMeasureChange(int32_t AProductId, double AMeasureQuantity,
                                          double AStockMultiplier, bool AAddToStock);

    // modifiers and option menus
    // The active add-ons only.
    TPosModifierArray LoadActiveModifiers();
    // Every add-on, active or not.
    TPosModifierArray LoadAllModifiers();
    // An unknown type lists the add-ons.
    TPosModifierArray LoadAllModifiersByType(const std::string &AModifierType);
    // The product's active add-ons, by sort order then name ignoring case.
    TPosModifierArray LoadActiveModifiersForProduct(int32_t AProductId);
    // The product's active option menus, by sort order then id.
    TPosOptionMenuArray LoadActiveOptionMenusForProduct(int32_t AProductId);
    // The active option items of an active menu, by sort order then name ignoring case.
    TPosModifierArray LoadActiveOptionItemsForMenu(int32_t AOptionMenuId);
    bool FindModifier(int32_t AModifierId, TPosModifier &AModifier);
    // An update leaves the button colour and the stock held as they are.
    void SaveModifiers(const TPosModifierArray &AModifiers);
    TPosOptionMenuArray LoadAllOptionMenus();
    void SaveOptionMenus(const TPosOptionMenuArray &AMenus);
    // Removes the id from every id list and the modifier's buttons, then the modifier.
    void DeleteModifier(int32_t AModifierId);
    void DeleteOptionMenu(int32_t AOptionMenuId);
    // Rewrites every row whose id list changes when cleaned of ARemovedId, in one atomic
    // write. Table and column names are our own constants.
    void RemoveCsvReferenceFromTable(TDbKind AKind, const std::string &ATableName,
                                     const std::string &AColumnName, int32_t ARemovedId);
    // The cleaned id list without ARemovedId, joined by "," with no blanks.
    static std::string CsvReferencesWithoutId(const std::string &AValue, int32_t ARemovedId);

    // menu pages and the button grid
    // The default page, else the first by sort order; "DRINKS" when there is no page.
    std::string GetDefaultPageCode();
    // The code itself when there is no such page.
    std::string GetPageTitle(const std::string &APageCode);
    // The menu pages, then the modifier pages.
    TPosMenuPageInfoArray LoadMenuPages();
    // Inserts or updates each page; its position sets the sort order and the first is the
    // default. Statement by statement; pages absent from the list are left alone.
    void SaveMenuPages(const TPosMenuPageInfoArray &APages);
    // Removes the page, its canonical buttons and every canonical button that opens it.
    void DeleteMenuPage(const std::string &APageCode);
    // The visible buttons of a ready page with captions and prices settled for drawing.
    TPosActionButtonArray LoadButtonsForPage(const std::string &APageCode);
    // Validates every button first, then replaces the page's layout in one catalog write;
    // any failure leaves the previous layout as it was.
    void SaveButtonsLayout(const std::string &APageCode, const TPosActionButtonArray &AButtons);
    // The open-price products renamed (as RenameOpenPriceProduct does), then the page saved:
    // one commit, so a page that fails to save renames nothing.
    void SaveButtonsLayoutWithRenames(const std::string &APageCode,
                                      const TPosActionButtonArray &AButtons,
                                      const TOpenPriceRenames &ARenames);
    // The checks SaveButtonsLayout makes before it writes anything; raises the first failure.
    static void CheckButtonsLayout(const std::string &APageCode,
                                   const TPosActionButtonArray &AButtons);

    // till sessions and cash reconciliation; amounts in whole minor units
    // The newest "OPEN" session, its counts decoded; false with an empty record when none.
    bool LoadOpenTillSession(TPosTillSession &ASession);
    // The float kept at the last closing; all zeros when none, or kept in another currency.
    TCashCount LoadLastRetainedCashCount();
    // Refusals ("The till is already open.", open or stored bills) raise before any write.
    bool OpenTillSession(int32_t AUserId, const std::string &AUserName,
                         const TCashCount &AOpeningCount, TPosTillSession &ASession);
    // "CASH_IN" or "CASH_OUT" in any case and blanks; returns the amount recorded.
    int64_t RecordCashMovement(const std::string &AMovementType, int32_t AUserId,
                               const std::string &AUserName, const TCashCount &ACount,
                               const std::string &AReason);
    // A sale (even one refunded since) or a cash movement since the till opened.
    bool OpenTillHasActivity();
    // Only an opening counted wrongly: refused once there is any trading activity.
    void CancelOpenTillSession(int32_t AUserId, const std::string &AUserName);
    // Cash taken by the sales after the id less cash paid out by refunds; change given is not
    // counted, cheques are not cash here.
    int64_t NetCashSalesPence(int32_t AAfterSaleId);
    // The open session's running figures and the current read summary, computed afresh;
    // false when the till is closed. Writes nothing.
    bool LoadCurrentReconciliationSummary(TPosReconciliationSummary &ASummary);
    // The Z read and the session's close in one sales write, then the daily bill numbers
    // start again. Every refusal raises before anything is written.
    bool CloseTillSession(int32_t AUserId, const std::string &AUserName,
                          const TCashCount &AClosingCount, const TCashCount &ARetainedCount,
                          TPosReconciliationSummary &ASummary);
    // One member per denomination of the currency (the base currency when blank), named by
    // its minor units. Reading never fails: bad or foreign text reads as all zeros.
    static std::string CashCountToJson(const TCashCount &ACount, const std::string &ACurrencyCode);
    static TCashCount CashCountFromJson(const std::string &AJson, const std::string &ACurrencyCode);

    // X and Z read summaries
    // False with the sentence to show when the period's sales cannot be combined in one read.
    bool ValidateCurrentReadCurrency(std::string &ACurrencyCode, std::string &AError);
    // The same for the sales of whole local days, AFromDate to AToDate inclusive.
    bool ValidateSalesCurrencyPeriod(const TDateTimeParts &AFromDate, const TDateTimeParts &AToDate,
                                     std::string &ACurrencyCode, std::string &AError);
    // The takings since the last Z read; raises the currency sentence when they cannot be
    // combined. Times in it are local.
    bool LoadCurrentReadSummary(TPosReadSummary &ASummary);
    // Stores the Z read, then the daily bill numbers start again.
    void SaveZRead(int32_t AUserId, const std::string &AUserName, const TPosReadSummary &ASummary);

    // age checks, kept for upload to the back office
    // Validates against today's local date and stores one record; returns its row id.
    int64_t RecordAgeCheck(const TAgeCheckDetails &ADetails, int32_t AUserId, int32_t ABillId,
                           const std::string &AUserName);
    // The oldest 100 records still waiting for upload.
    nlohmann::ordered_json BuildPendingAgeChecks();
    // The back office's accepted ids; anything that is not an array of ids above 0 is ignored.
    // A pending check is cleared only when AStillAsSent says its object, read again now, is
    // the one the back office received.
    void MarkAgeChecksAccepted(
        const nlohmann::ordered_json &AIds,
        const std::function<bool(const nlohmann::ordered_json &ARow)> &AStillAsSent);

    // online orders from the back office
    // Imports the first 500 elements of an array; returns how many orders were stored, found
    // already stored, or rejected. An order the database failed to write is none of these:
    // no receipt is written, so its next delivery imports it.
    int32_t ImportOnlineOrders(const nlohmann::ordered_json &AData);
    // True when the order is stored now or was before; false when it is no object or the till
    // is not open for online orders. Raises EOnlineOrderRefused for an order that is refused,
    // EPosError when the database fails.
    bool ImportOnlineOrder(const nlohmann::ordered_json &AOrder);
    bool OnlineOrderReceiptExists(const std::string &AOrderKey, std::string &AStatus,
                                  int64_t &ALocalBillId, std::string &AMessage);
    // Records an outcome for a key without a receipt; an existing receipt keeps its own and
    // only asks for its acknowledgement again.
    void SaveOnlineOrderOutcome(const std::string &AOrderKey, const std::string &AOrderId,
                                const std::string &AConfirmationCode, const std::string &AStatus,
                                int64_t ALocalBillId, const std::string &AMessage);
    // The oldest order waiting for its automatic kitchen ticket, now "ATTEMPTING" (committed).
    bool ClaimPendingOnlineOrderPrint(int64_t &ABillId, std::string &AOrderKey);
    // Only an order that is "ATTEMPTING" takes the outcome.
    void FinishOnlineOrderPrint(const std::string &AOrderKey, bool APrinted,
                                const std::string &AMessage);
    // Why the bill's ticket needs a deliberate reprint; empty when it does not.
    std::string ManualOnlineOrderPrintWarning(int64_t ABillId);
    // True when the bill's failed ticket is now "ATTEMPTING" for a reprint by hand.
    bool BeginManualOnlineOrderPrint(int64_t ABillId, std::string &AOrderKey);
    // One line per ticket whose outcome a stop left unknown; they become "FAILED".
    std::string ConsumeUnknownOnlinePrintWarnings();
    // The oldest 100 outcomes the back office has not yet confirmed.
    nlohmann::ordered_json BuildOnlineOrderAcknowledgements();
    // AData: the keys the back office accepted; ASent: the acknowledgements that request
    // carried. A key is cleared only while its receipt still holds the outcome that was sent,
    // so an outcome recorded while the request was out goes up with the next one.
    void MarkOnlineOrderAcknowledgementsAccepted(const nlohmann::ordered_json &AData,
                                                 const nlohmann::ordered_json &ASent);
    // An online bill with a positive online tender.
    bool IsPrepaidOnlineBill(int32_t ABillId);
    // Its first positive online tender's caption; "Online payment" when none or blank.
    std::string OnlinePaymentCaption(int32_t ABillId);

private:
    friend class TStoreTestAccess;

    // --- start-up steps, run in order by InitAll ---
    void EnsureDataDir();
    bool ManagedDatabasesAllMissing() const;
    std::string FreshInstallMarkerPath() const;
    bool FreshInstallMarkerIsValid() const;
    void WriteFreshInstallMarker();
    void ClearFreshInstallMarker();
    void OpenDb(TDbKind AKind);
    // Closes the start-up connections and opens the one that holds all seven files.
    void UniteConnections();
    template <typename TAction> void RunWrite(TDbKind AKind, const TAction &AAction);
    // schemas, one unit per database group
    void EnsureSchemaCore();
    void EnsureSchemaUsers();
    void EnsureSchemaSales();
    void EnsureSchemaPrinters();
    void EnsureSchemaCatalog();
    void EnsureSchemaModifiers();
    void EnsureSchemaAttendance();
    // first run
    void SeedFreshInstallTemplate();
    // Inserts the default administrator when there is no clerk.
    void SeedDefaultUser();
    void SeedDefaultPrinter();
    // Makes sure lines 1 to ACount of one type exist; existing lines are never changed.
    void SeedPrinterLines(int32_t APrinterId, const std::string &ALineType, int32_t ACount);

    // One order with the till's readiness and currency already read.
    bool ImportOnlineOrderFor(const nlohmann::ordered_json &AOrder, bool ATillReady,
                              const std::string &ATillCurrency);
    void RequireActive(TDbKind AKind, const char *AMessage);
    // The Z read row of the summary inside the caller's sales write; returns its id.
    int64_t InsertZReadInTransaction(int32_t AUserId, const std::string &AUserName,
                                     const TPosReadSummary &ASummary);

    std::string FBaseDir;
    bool FFreshInstallation = false;
    int FDataDirLock = -1;
    std::array<std::unique_ptr<TSqlConnection>, DB_KIND_COUNT> FConnections;
    std::unique_ptr<TSqlConnection> FUnit;
    bool FUnited = false;
    // Rows each file's start-up connection changed, kept when the files are joined.
    std::array<int64_t, DB_KIND_COUNT> FStartUpChanges{};
    // How many nested writes are open on the active transaction.
    int FWriteDepth = 0;
    TAttendanceEntryChangedHandler FAttendanceEntryChangedHandler;
};

// One operation's write over any of the seven files: every statement until Commit is one
// transaction and one commit; leaving the scope without Commit undoes all of it, an outer
// operation's part included when the scope is nested.
class TDbWriteScope {
public:
    explicit TDbWriteScope(TStore &AStore, TDbKind AKind = TDbKind::dbCore);
    ~TDbWriteScope();
    TDbWriteScope(const TDbWriteScope &) = delete;
    TDbWriteScope &operator=(const TDbWriteScope &) = delete;
    void Commit();

private:
    TStore &FStore;
    TDbKind FKind;
    bool FDone = false;
};

// products, departments and stock; modifiers and option menus
inline constexpr char PRODUCT_BUTTON_COLOR[] = "#EEF1F4";
inline constexpr char MODIFIER_TYPE_ADDON[] = "ADDON";
inline constexpr char MODIFIER_TYPE_OPTION_ITEM[] = "OPTION_ITEM";
// Trimmed and upper-cased.
std::string NormalizeSalesDepartment(const std::string &AValue);
// A comma-separated id list: each entry trimmed; entries that are not whole numbers above 0,
// and ids seen before, are dropped. First-seen order is kept.
std::vector<int32_t> ParseIdList(const std::string &AText);
// Decimal ids joined by "," with no blanks.
std::string JoinIdList(const std::vector<int32_t> &AIds);
