// The sync request. The main thread reads what writes the store or reads the process's own
// state (the start); the rest, the data and the snapshot above all, is read through any store,
// a worker's reader included. No Qt.
#pragma once

#include "uBackOfficeRequestFacts.h"
#include "uEscPosPrinter.h"
#include "uSettingsRecords.h"
#include "uTillIdentity.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

class TStore;
struct TOutboxSale;
struct TBackOfficeStockKind;

// What a request is built from beside the data: the identity and the receipt printer read on
// the main thread, the rest by whoever builds the request.
struct TBackOfficeRequestStart {
    TTillSyncIdentity Identity;
    TAppPreferences Preferences;
    // The open till session, looked up only while reconciliation is on.
    bool ReconciliationOpen = false;
    int64_t ReconciliationSessionId = 0;
    // The daily archive poll, scheduled already when it rides along; filled in by whoever
    // builds the rest.
    bool ArchiveRequested = false;
    int64_t ArchiveThroughSaleId = 0;
    std::string ArchiveScheduledDate;
    // The receipt printer the health probe tries, or why its settings could not be read.
    TReceiptSettings ReceiptPrinter;
    std::string ReceiptPrinterError;
};

// Reads what a request carries through the store it is built with: the main thread's store
// for the start, any store (a worker's reader included) for the rest.
class TBackOfficeRequestBuilder {
public:
    explicit TBackOfficeRequestBuilder(TStore &AStore) : FStore(AStore) {}

    // On the main thread: the receipt printer's settings (which may write its missing rows)
    // beside AIdentity.
    TBackOfficeRequestStart ReadStart(const TTillSyncIdentity &AIdentity) const;
    // On any store: the preferences and, while reconciliation is on, the open session.
    void ReadPreferences(TBackOfficeRequestStart &AStart) const;
    // The whole request as compact JSON text, read in short reads; AFacts gets what it
    // carried. Stored text that is not UTF-8 goes with U+FFFD. The printer's health is probed
    // through APrinters.
    std::string BuildText(const TPrinterConnections &APrinters,
                          const TBackOfficeRequestStart &AStart,
                          TBackOfficeRequestFacts &AFacts) const;

    // The request's data keys in their order; AFacts gets the counts, what was carried, the
    // highest stock line of each kind and whether the daily archive poll rides along. An
    // amount that cannot be sent raises, naming its table and row. Main thread: the start is
    // read first.
    nlohmann::ordered_json BuildData(TBackOfficeRequestFacts &AFacts) const;
    // The same with the start the main thread read.
    nlohmann::ordered_json BuildData(const TBackOfficeRequestStart &AStart,
                                     TBackOfficeRequestFacts &AFacts) const;
    // Appends up to 50 lines of one kind after AAcceptedCursor, in line order; ACount is
    // their number.
    void AppendStockMovements(nlohmann::ordered_json &AMovements, const TBackOfficeStockKind &AKind,
                              int64_t AAcceptedCursor, int32_t &ACount) const;

    // The user's display name; empty for an id below 1 or an unknown user.
    std::string UserName(int64_t AUserId) const;
    // One probe of the receipt printer through APrinters, which sends it nothing.
    nlohmann::ordered_json PrinterHealth(const TPrinterConnections &APrinters) const;

    // Each pending row's object read again by its id, as a request would carry it now; null
    // when the row is no longer pending.
    nlohmann::ordered_json PendingBillAuditObject(int64_t AId) const;
    nlohmann::ordered_json PendingAttendanceObject(int64_t AId) const;
    nlohmann::ordered_json PendingSessionObject(int64_t AId) const;
    nlohmann::ordered_json PendingMovementObject(int64_t AId) const;

private:
    nlohmann::ordered_json SaleObject(const TOutboxSale &ASale) const;

    TStore &FStore;
};

// Adds the identity, the till's capabilities and state and the printer's health after the data.
void AppendBackOfficeTillState(nlohmann::ordered_json &ARequest,
                               const TPrinterConnections &APrinters,
                               const TBackOfficeRequestStart &AStart);

// Pence, rounded half to even; raises EPosError for an amount that is not finite or does not
// fit 64 bits of pence.
int64_t MoneyToPence(double AValue);
std::string WindowsBackOfficeClientVersion();
nlohmann::ordered_json BuildBackOfficeClientCapabilities();
// One probe of the receipt printer through APrinters for settings read before, or for the
// reason they could not be read.
nlohmann::ordered_json BuildPrinterHealth(const TPrinterConnections &APrinters,
                                          const TReceiptSettings &ASettings,
                                          const std::string &ASettingsError);
