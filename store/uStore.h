// The store object: the only way into the till's seven SQLite databases.
// Only the main thread calls it; it holds no lock.
#pragma once

#include "uClock.h"
#include "uMoneyText.h"
#include "uPosError.h"
#include "uSystem.h"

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

// Open-price products to rename: the product id and its new name.
using TOpenPriceRenames = std::vector<std::pair<int32_t, std::string>>;

// Called with an attendance entry id after each committed local attendance change.
using TAttendanceEntryChangedHandler = std::function<void(int32_t)>;

// An id the back office accepted: a whole number above 0, or one written as digits.
bool ReadAcceptedId(const nlohmann::ordered_json &AValue, int64_t &AId);

// What a settlement or a refund did to its bill.
struct TBillSettlement {
    // This call wrote the sale (or the refund) and closed the bill.
    bool Settled = false;
    // The bill's status afterwards as stored: "PAID" after a sale, "REFUND" after a refund;
    // when not settled the status it kept ("OPEN", or that of a bill finished before); empty
    // for a bill that does not exist.
    std::string Status;
};

// Which way stock moves with a sale's write: out for a sale, back in for a refund or a
// delivery.
enum class TStockDirection { sdOut, sdIn };

// Records the operations below take, declared where they are filled (uCatalogueRecords.h,
// uSettingsRecords.h, uBillRecords.h, uStockUnits.h), so a change there rebuilds only their
// readers.
struct TAppPreferences;
struct TPosMenuPageInfo;
using TPosMenuPageInfoArray = std::vector<TPosMenuPageInfo>;
struct TPosActionButton;
using TPosActionButtonArray = std::vector<TPosActionButton>;
struct TPosBillSummary;
struct TPosBillLine;
using TPosBillLineArray = std::vector<TPosBillLine>;
struct TStockUnits;
using TStockUnitsArray = std::vector<TStockUnits>;

// The SQL layer under the parts, complete only in the store's own sources (through
// store/internal/uStoreSql.h); elsewhere these names are all there is of it.
struct TSqlConnectionOptions;
class TSqlConnection;
class TStoreSql;
class TCoreStore;
class TStaffStore;
class TSalesStore;
class TPrinterStore;
class TCatalogStore;
class TModifierStore;
class TAttendanceStore;

// Lifecycle, the way to the SQL layer under all seven files, and the few operations whose own
// statements span files. Each file's operations are on its part below, declared in its own
// header (uSalesStore.h and so on): include only the parts you call.
class TStore {
public:
    static constexpr const char *FRESH_INSTALL_PENDING_FILE = ".zelko-fresh-install.pending";
    static constexpr const char *FRESH_INSTALL_PENDING_SIGNATURE = "ZELKO_EPOS_FRESH_INSTALL_V1";
    // What LockDataDir raises when another till holds the folder.
    static constexpr const char *DATA_DIR_IN_USE_MESSAGE =
        "Another Zelko EPOS is already running on this data folder.";

    // Records the program folder, the clock every time it writes is read from and what its
    // connections are made with (a test's commit hook and thread guard; none for the till);
    // opens nothing and touches no file. The clock outlives the store.
    explicit TStore(const std::string &ABaseDir = ExecutableDir(),
                    const IClock &AClock = SystemClock());
    TStore(const std::string &ABaseDir, const IClock &AClock,
           const TSqlConnectionOptions &AConnectionOptions);
    ~TStore();
    TStore(const TStore &) = delete;
    TStore &operator=(const TStore &) = delete;

    // --- lifecycle and files ---
    const std::string &BaseDir() const { return FBaseDir; }
    // The clock of this till: what the store, its services and forms read the time from.
    const IClock &Clock() const { return FClock; }
    // What every connection of the store is made with, for the till's other databases too.
    const TSqlConnectionOptions &ConnectionOptions() const;
    bool FreshInstallation() const { return FFreshInstallation; }
    // The base currency as last read or saved, always one of the supported codes; "GBP"
    // until the core file is read.
    const std::string &CurrencyCode() const { return FCurrencyCode; }
    void UseCurrencyCode(const std::string &ACurrencyCode);
    // The booking tables are made on first use, once in each store.
    bool BookingTablesMade() const { return FBookingTablesMade; }
    void NoteBookingTablesMade() { FBookingTablesMade = true; }
    std::string DataDir() const;
    std::string DbPath(const std::string &AFileName) const;
    // Makes the data folder when missing and takes its lock file for the store's life, so a
    // second till on the same folder is refused before it opens any database. The kernel
    // drops the lock with the process, so a crash leaves nothing stale.
    void LockDataDir();
    // Opens, upgrades and (on a first run) seeds the seven databases in order.
    void InitAll();
    static const char *DbFileName(TDbKind AKind);
    // Ends the read transaction of each read-only connection (a reader's, see uStoreReader.h),
    // so a writer on the main thread is not kept waiting; writable connections are left alone.
    void EndReads();

    // The SQL layer under the parts; its class is declared only inside the store's own
    // sources, so nothing outside them can run a statement.
    TStoreSql &Sql() { return *FSql; }

    // --- the parts, one per database file ---
    TCoreStore &Core() { return *FCore; }
    TStaffStore &Staff() { return *FStaff; }
    TSalesStore &Sales() { return *FSales; }
    TPrinterStore &Printers() { return *FPrinters; }
    TCatalogStore &Catalog() { return *FCatalog; }
    TModifierStore &Modifiers() { return *FModifiers; }
    TAttendanceStore &Attendance() { return *FAttendance; }

    // --- operations whose own statements span files ---

    // preferences (core) and the quick-cash captions (catalog, modifiers)
    // Refuses an unsupported or (with trading data) changed currency before writing anything.
    void SavePreferences(const TAppPreferences &APreferences);
    // Rewrites the quick-cash captions of every button table to the currency's symbol.
    void RefreshCurrencyButtonCaptions(const std::string &ACurrencyCode);

    // bill numbers (core, kept ahead of sales) and the stock check (sales, catalog, modifiers)
    // Never falls behind the highest bill or sale number already stored.
    int32_t NextCounter(const std::string &ACounterName);
    // Today's local date, "yyyy-mm-dd".
    std::string CurrentBusinessDate();
    int32_t NextDisplayBillNumber();
    // False with "Out of stock: <name>" (or why the bill cannot be settled); writes nothing.
    bool ValidateBillStock(int32_t ABillId, std::string &AError);

    // settlement and refund: the sale and its stock in one commit (sales, catalog, modifiers)
    // Settles an open bill for any payment method: the sale, its lines and modifiers and the
    // bill's "PAID" status in one sales write, then the stock. Refusals raise before any write;
    // a bill that is missing, not open or empty is left as it is and not settled.
    TBillSettlement FinalizeBillAsCash(int32_t ABillId, int32_t AUserId,
                                       const std::string &AUserName,
                                       const std::string &APaymentMethod,
                                       const std::string &APaymentNotes);
    // A negative sale written like a settlement, the bill's status "REFUND"; the stock goes
    // back line by line.
    TBillSettlement FinalizeBillAsRefund(int32_t ABillId, int32_t AUserId,
                                         const std::string &AUserName,
                                         const std::string &APaymentMethod,
                                         const std::string &ARefundReason,
                                         const std::string &APaymentNotes);

    // Runs AWriteSales and moves the stock of each product and add-on by its units, all one
    // way, in one write over the sales, catalog and modifiers files, so a failing statement
    // or a crash refuses everything.
    void CommitSaleWithStock(const std::function<void()> &AWriteSales, TStockDirection ADirection,
                             const TStockUnitsArray &AProductChanges,
                             const TStockUnitsArray &AModifierChanges);

    // sales reset (sales, core)
    // Why the local sales data may not be reset now, as a sentence saying what to do first;
    // empty when nothing stands in the way.
    std::string SalesResetRefusal();
    // Empties the trading tables and starts the sale and bill numbers again; returns how many
    // sales there were. Refuses with SalesResetRefusal's sentence before deleting anything;
    // a failing delete rolls every delete back.
    int32_t ResetLocalSalesData();

    // clerks (users, attendance)
    // Refused while the clerk has an open entry in any till group; the entries stay.
    void DeleteUser(int32_t AUserId);

    // products and their buttons (catalog, modifiers)
    // Renames an open-price product and the product buttons that sell it.
    void RenameOpenPriceProduct(int32_t AProductId, const std::string &AName);
    // Removes the product's buttons from every button table, then the product.
    void DeleteProduct(int32_t AProductId);

    // modifiers and option menus and the id lists naming them (modifiers, catalog)
    // Removes the id from every id list and the modifier's buttons, then the modifier.
    void DeleteModifier(int32_t AModifierId);
    void DeleteOptionMenu(int32_t AOptionMenuId);
    // The cleaned id list without ARemovedId, joined by "," with no blanks.
    static std::string CsvReferencesWithoutId(const std::string &AValue, int32_t ARemovedId);

    // menu pages and the button grid (catalog, modifiers)
    // The menu pages, then the modifier pages.
    TPosMenuPageInfoArray LoadMenuPages();
    // The open-price products renamed (as RenameOpenPriceProduct does), then the page saved:
    // one commit, so a page that fails to save renames nothing.
    void SaveButtonsLayoutWithRenames(const std::string &APageCode,
                                      const TPosActionButtonArray &AButtons,
                                      const TOpenPriceRenames &ARenames);

    // --- start-up steps, run in order by InitAll; public so a start-up cut short can be
    // staged ---
    void EnsureDataDir();
    bool FreshInstallMarkerIsValid() const;
    void WriteFreshInstallMarker();
    void ClearFreshInstallMarker();
    void OpenDb(TDbKind AKind);
    // first run
    void SeedFreshInstallTemplate();

private:
    bool ManagedDatabasesAllMissing() const;
    std::string FreshInstallMarkerPath() const;
    // Closes the start-up connections and opens the one that holds all seven files.
    void UniteConnections();
    // schemas, one unit per database group
    void EnsureSchemaCore();
    void EnsureSchemaUsers();
    void EnsureSchemaSales();
    void EnsureSchemaPrinters();
    void EnsureSchemaCatalog();
    void EnsureSchemaModifiers();
    void EnsureSchemaAttendance();
    // Inserts the default administrator when there is no clerk.
    void SeedDefaultUser();
    void SeedDefaultPrinter();

    // the writes shared by a settlement and a refund
    // The units a bill takes from each counted product and add-on, summed per item in order
    // of first appearance. False with "Out of stock: <name>" for the first item (products
    // before add-ons) whose stock may not go below zero and is short, or with "The stock of
    // <name> would become too large to store." for one whose stock would no longer be a
    // finite number; reads only. The check before a card payment shares it, so the two never
    // disagree.
    bool BillStockDeductions(const TPosBillLineArray &ALines, TStockUnitsArray &AProducts,
                             TStockUnitsArray &AModifiers, std::string &AError);
    // The stock a refund gives back, summed per item, leaves every stock a finite number.
    // False with "The stock of <name> would become too large to store." for the first that it
    // would not; reads only.
    bool StockReturnsStayInRange(const TStockUnitsArray &AProducts,
                                 const TStockUnitsArray &AModifiers, std::string &AError);
    // An open bill about to become a sale or a refund, its totals recalculated first; false
    // when it is missing, not open or has no lines.
    bool LoadBillToEnd(int32_t ABillId, TPosBillSummary &ABill, TPosBillLineArray &ALines);
    // One finished bill as a sale: the sales row, its lines and their modifiers, all signed
    // by ASign (1 for a sale, -1 for a refund). Runs inside the caller's sales write.
    void WriteSaleRows(const TPosBillSummary &ABill, const TPosBillLineArray &ALines,
                       int32_t ASaleNo, int32_t AUserId, const std::string &AStatus,
                       const std::string &ANotes, int ASign);

    std::string FBaseDir;
    const IClock &FClock;
    const std::unique_ptr<const TSqlConnectionOptions> FConnectionOptions;
    bool FFreshInstallation = false;
    std::string FCurrencyCode = DEFAULT_CURRENCY_CODE;
    bool FBookingTablesMade = false;
    int FDataDirLock = -1;
    std::unique_ptr<TStoreSql> FSql;
    // One per file, in the order of TDbKind.
    std::unique_ptr<TCoreStore> FCore;
    std::unique_ptr<TStaffStore> FStaff;
    std::unique_ptr<TSalesStore> FSales;
    std::unique_ptr<TPrinterStore> FPrinters;
    std::unique_ptr<TCatalogStore> FCatalog;
    std::unique_ptr<TModifierStore> FModifiers;
    std::unique_ptr<TAttendanceStore> FAttendance;
};

// What the seven per-file parts share. The files sit on the owner's single connection, so one
// write scope commits across files atomically; a part therefore runs its statements through
// the SQL layer of the TStore that owns it.
class TStorePart {
public:
    TStorePart(const TStorePart &) = delete;
    TStorePart &operator=(const TStorePart &) = delete;

protected:
    explicit TStorePart(TStore &AStore) : FStore(AStore) {}
    ~TStorePart() = default;

    TStoreSql &Sql() { return FStore.Sql(); }

    TStore &FStore;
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
    // Begun the transaction: only this scope's commit ends it.
    bool FOutermost = false;
    bool FDone = false;
};

// The reads of one operation (a key press and what it draws) in one read transaction, not
// one each with its locks and journal check. A write inside ends it first and commits as
// alone; the next read begins another. Pause before waiting on the clerk, so no lock is held
// while a question is open. Before the files are joined at start-up it does nothing.
class TDbReadScope {
public:
    explicit TDbReadScope(TStore &AStore);
    ~TDbReadScope();
    TDbReadScope(const TDbReadScope &) = delete;
    TDbReadScope &operator=(const TDbReadScope &) = delete;
    void Pause();

private:
    TSqlConnection *FConnection = nullptr;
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
