// The store object: the only way into the till's seven SQLite databases.
// Only the main thread calls it; it holds no lock.
#pragma once

#include "uPosError.h"
#include "uSqlDatabase.h"
#include "uSystem.h"
#include "uposmodel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
    TDbParam(const char *AValue)
        : FValue(AValue ? TSqlValue::Text(AValue) : TSqlValue::Null()) {}

    const TSqlValue &Value() const { return FValue; }

private:
    TSqlValue FValue;
};

using TDbParams = std::vector<TDbParam>;

// Called with an attendance entry id after each committed local attendance change.
using TAttendanceEntryChangedHandler = std::function<void(int32_t)>;

// "p" followed by the 1-based position: the placeholder name of a zero-based value.
std::string ParamName(int AIndex0);
// Binds every value of the list to its placeholder by name; a missing placeholder raises.
void BindParamsByName(TSqlQuery &AQuery, const TDbParams &AParams);
// An amount column: the stored real rounded to four decimals.
Currency FieldCurrency(const TSqlQuery &AQuery, const std::string &AName);

class TDbManager {
public:
    static constexpr const char *FRESH_INSTALL_PENDING_FILE = ".zelko-fresh-install.pending";
    static constexpr const char *FRESH_INSTALL_PENDING_SIGNATURE = "ZELKO_EPOS_FRESH_INSTALL_V1";

    // Records the program folder; opens nothing and touches no file.
    explicit TDbManager(const std::string &ABaseDir = ExecutableDir());
    ~TDbManager();
    TDbManager(const TDbManager &) = delete;
    TDbManager &operator=(const TDbManager &) = delete;

    // --- lifecycle and files ---
    const std::string &BaseDir() const { return FBaseDir; }
    bool FreshInstallation() const { return FFreshInstallation; }
    std::string DataDir() const;
    std::string DbPath(const std::string &AFileName) const;
    void EnsureDataDir();
    bool ManagedDatabasesAllMissing() const;
    std::string FreshInstallMarkerPath() const;
    bool FreshInstallMarkerIsValid() const;
    void WriteFreshInstallMarker();
    void ClearFreshInstallMarker();
    void OpenDb(TDbKind AKind);
    void InitAll();
    static const char *DbFileName(TDbKind AKind);

    TSqlConnection &GetConn(TDbKind AKind);
    TSqlTransaction &GetTx(TDbKind AKind);

    // --- generic SQL ---
    // A read starts the database's transaction when idle and leaves it open.
    std::unique_ptr<TSqlQuery> OpenQuery(TDbKind AKind, const std::string &ASql,
                                         const TDbParams &AParams = {});
    // Commits whatever is active on the database; on failure rolls it back and re-raises.
    void ExecSQL(TDbKind AKind, const std::string &ASql, const TDbParams &AParams = {});
    void ExecDirect(TDbKind AKind, const std::string &ASql);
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
    bool ColumnExists(TDbKind AKind, const std::string &ATableName,
                      const std::string &AColumnName);
    void ExecSalesTransactionSQL(const std::string &ASql, const TDbParams &AParams = {});
    int64_t QuerySalesTransactionInt64(const std::string &ASql, const TDbParams &AParams,
                                       int64_t ADefault);

    // --- schemas (one unit per database group) ---
    void EnsureSchemaCore();
    void EnsureSchemaUsers();
    void EnsureSchemaSales();
    void EnsureSchemaPrinters();
    void EnsureSchemaCatalog();
    void EnsureSchemaModifiers();
    void EnsureSchemaAttendance();

    // Schema helpers; table, column and definition texts are our own constants.
    bool TableExists(TDbKind AKind, const std::string &ATableName);
    bool IndexExists(TDbKind AKind, const std::string &AIndexName);
    // Adds the column with "ALTER TABLE ... ADD COLUMN" when the table lacks it.
    void EnsureColumn(TDbKind AKind, const std::string &ATableName, const std::string &AColumnName,
                      const std::string &AColumnDefinition);

    // --- first run ---
    void SeedFreshInstallTemplate();

    // --- sections added by the store's other units ---

    // schemas of the core, users, printers, catalog, modifiers and attendance databases
    // Inserts the default administrator when there is no clerk.
    void SeedDefaultUser();
    void SeedDefaultPrinter();
    // The default receipt printer's id, created with its header and footer lines when missing.
    int32_t EnsureDefaultReceiptPrinterId();
    // Makes sure lines 1 to ACount of one type exist; existing lines are never changed.
    void SeedPrinterLines(int32_t APrinterId, const std::string &ALineType, int32_t ACount);
    // Checks and repairs the canonical button layout, migrating the legacy one when none is
    // ready. With AOwnTransaction it runs in a catalog transaction of its own; without it a
    // catalog transaction must already be open.
    void EnsureCanonicalMenuLayout(bool AOwnTransaction);

    // preferences, printer records, refund reasons and locations
    // Read afresh by every reader; also sets the base currency and makes sure of the
    // "sale_no" counter row (a write, so it commits the core database).
    TAppPreferences LoadPreferences();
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
    void SaveReceiptSettings(const TReceiptSettings &ASettings);
    TKitchenPrinterArray LoadKitchenPrinters();
    // A printer's position in the list becomes its sort order; every element is written.
    void SaveKitchenPrinters(const TKitchenPrinterArray &APrinters);
    void DeleteKitchenPrinter(int32_t AKitchenPrinterId);

private:
    void RequireActive(TDbKind AKind, const char *AMessage);

    std::string FBaseDir;
    bool FFreshInstallation = false;
    std::array<std::unique_ptr<TSqlConnection>, DB_KIND_COUNT> FConnections;
};

// The one store object of the process; created before any window and freed after the loop.
extern TDbManager *DbManager;
void CreateDbManager();
void FreeDbManager();
