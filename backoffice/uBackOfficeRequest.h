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

// What the main thread reads for a request before the rest is built.
struct TBackOfficeRequestStart {
    TTillSyncIdentity Identity;
    TAppPreferences Preferences;
    // The open till session, looked up only while reconciliation is on.
    bool ReconciliationOpen = false;
    int64_t ReconciliationSessionId = 0;
    // The daily archive poll, scheduled already when it rides along.
    bool ArchiveRequested = false;
    int64_t ArchiveThroughSaleId = 0;
    std::string ArchiveScheduledDate;
    // The receipt printer the health probe tries, or why its settings could not be read.
    TReceiptSettings ReceiptPrinter;
    std::string ReceiptPrinterError;
};

// On the main thread: loads the preferences (which writes), looks up the open session and
// schedules the daily archive poll when it is due.
TBackOfficeRequestStart ReadBackOfficeRequestStart(TStore &AStore,
                                                   const TTillSyncIdentity &AIdentity);
// The whole request as compact JSON text, read through AStore in short reads; AFacts gets
// what it carried. Stored text that is not UTF-8 goes with U+FFFD.
// The printer's health is probed through APrinters.
std::string BuildBackOfficeRequestText(TStore &AStore, const TPrinterConnections &APrinters,
                                       const TBackOfficeRequestStart &AStart,
                                       TBackOfficeRequestFacts &AFacts);

// The request's data keys in their order; AFacts gets the counts, what was carried, the
// highest stock line of each kind and whether the daily archive poll rides along. An amount
// that cannot be sent raises, naming its table and row. Main thread: the start is read first.
nlohmann::ordered_json BuildBackOfficeData(TStore &AStore, TBackOfficeRequestFacts &AFacts);
// The same through AStore, with the start the main thread read.
nlohmann::ordered_json BuildBackOfficeData(TStore &AStore, const TBackOfficeRequestStart &AStart,
                                           TBackOfficeRequestFacts &AFacts);
// Adds the identity, the till's capabilities and state and the printer's health after the data.
void AppendBackOfficeTillState(nlohmann::ordered_json &ARequest,
                               const TPrinterConnections &APrinters,
                               const TBackOfficeRequestStart &AStart);

// Pence, rounded half to even; raises EPosError for an amount that is not finite or does not
// fit 64 bits of pence.
int64_t MoneyToPence(double AValue);
// The user's display name; empty for an id below 1 or an unknown user.
std::string BackOfficeUserName(TStore &AStore, int64_t AUserId);
std::string WindowsBackOfficeClientVersion();
nlohmann::ordered_json BuildBackOfficeClientCapabilities();
// One probe of the receipt printer through APrinters, which sends it nothing.
nlohmann::ordered_json BuildPrinterHealth(TStore &AStore, const TPrinterConnections &APrinters);
// The same for settings read before, or for the reason they could not be read.
nlohmann::ordered_json BuildPrinterHealth(const TPrinterConnections &APrinters,
                                          const TReceiptSettings &ASettings,
                                          const std::string &ASettingsError);

// Each pending row's object read again by its id, as a request would carry it now; null when
// the row is no longer pending.
nlohmann::ordered_json PendingBillAuditObject(TStore &AStore, int64_t AId);
nlohmann::ordered_json PendingAttendanceObject(TStore &AStore, int64_t AId);
nlohmann::ordered_json PendingSessionObject(TStore &AStore, int64_t AId);
nlohmann::ordered_json PendingMovementObject(TStore &AStore, int64_t AId);
