// Where the back office keeps its accounts, tills and what each till uploads. Every row is
// kept under its till and till-local id: an equal re-send adds nothing, a changed one becomes
// current and the old one history. A configuration snapshot is kept once per content.
#pragma once

#include "uBackOfficeProtocol.h"
#include "uBookingStore.h"
#include "uDeploymentStore.h"
#include "uOnlineOrderStore.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TBackOfficeTill {
    int64_t Id = 0;
    std::string Name;
    std::string CodeSha256; // of its account
    int64_t AccountId = 0;
};

// A till as `till list` shows it.
struct TListedTill {
    std::string Name;
    std::string MachineHash;
    std::string LastSyncAt; // empty before its first sync
};

// What a sync's answer carries from the store besides the request's own rows.
struct TSyncExchange {
    TOnlineOrderExchange OnlineOrders;
    TDeploymentExchange Deployment;
    int64_t BookingSite = 0;           // the till's account
    std::vector<std::string> Bookings; // as the till reads them, oldest first
    bool HasLanExchange = false;       // for the till group the request names
    TLanExchange LanExchange;          // with its keys
};

// The longest a sync transaction may stay open; the till waits a little longer, so a request it
// has given up never lands after its next one.
constexpr std::chrono::milliseconds BACKOFFICE_TRANSACTION_LIMIT{10000};

// A current row with the till that sent it and when it was received (UTC, ISO 8601).
struct TExportedRow {
    std::string TillName;
    std::string ReceivedAt;
    std::string Body;
};

class IBackOfficeStore {
public:
    virtual ~IBackOfficeStore() = default;
    // Before serving: up to ACount database connections opened and their tables' catalogue
    // read, so the first syncs after a start do not each wait for a connection of their own.
    // Nothing for an engine without connections; a failure leaves them to be opened on use.
    virtual void OpenConnections(size_t /*ACount*/) {}
    // From AFrom on, a transaction that has not committed yet is rolled back and thrown, and
    // none begins: a stopping service stores nothing past its deadline.
    virtual void RefuseCommitsFrom(std::chrono::steady_clock::time_point /*AFrom*/) {}
    // The store this opening made, as the person who ran the command would look for it (the
    // SQLite file's full path, or the PostgreSQL database); empty when it found one.
    virtual std::string MadeStore() const { return ""; }
    // Throws EPosError when the account exists already.
    virtual void AddAccount(const std::string &AEmailKey, const std::string &ACodeSha256) = 0;
    // Throws EPosError when there is no such account.
    virtual void RequireAccount(const std::string &AEmailKey) = 0;
    // Throws EPosError when there is no such account or the till is known already.
    virtual void AddTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                         const std::string &AName) = 0;
    // The account's tills, in the order added. Throws EPosError for an unknown account.
    virtual std::vector<TListedTill> TillsOf(const std::string &AEmailKey) = 0;
    // The account's till with that machine hash; false when either is unknown.
    virtual bool FindTill(const std::string &AEmailKey, const std::string &AMachineHashKey,
                          TBackOfficeTill &ATill) = 0;
    // In one transaction that holds the till's lock: finds the till the request names by its
    // e-mail and machine hash and, when AAccepts takes it, stores the request's rows, snapshot,
    // online-order outcomes and settings acknowledgement and reads what the answer carries.
    // False with nothing stored when there is no such till or AAccepts refuses it; rolled back
    // and thrown when not committed within the limit.
    virtual bool StoreSync(const TBackOfficeRequest &ARequest,
                           const std::function<bool(const TBackOfficeTill &)> &AAccepts,
                           TBackOfficeTill &ATill, TSyncExchange &AExchange) = 0;
    // Queues an order for the account's till named by machine hash or, failing that, by name.
    // Throws EPosError for an unknown account or till, a name two tills share, or a key
    // already queued for that till.
    virtual void QueueOnlineOrder(const std::string &AEmailKey, const std::string &ATill,
                                  const std::string &AOrderKey, const std::string &AOrder) = 0;
    // The account's queued orders with their latest outcomes, oldest first.
    virtual std::vector<TQueuedOnlineOrder> OnlineOrdersOf(const std::string &AEmailKey) = 0;
    // Queues a configuration deployment for the account's till named by machine hash or, failing
    // that, by name: AValues, or when AFromTill is given, the snapshot that till sent last.
    // Gives its id. Throws EPosError for an unknown account or till, a name two tills share, or
    // a source till that has sent no configuration.
    virtual int64_t QueueDeployment(const std::string &AEmailKey, const std::string &ATill,
                                    const std::string &AFromTill, const std::string &AValues) = 0;
    // The account's deployments with the tills' word on them, oldest first.
    virtual std::vector<TQueuedDeployment> DeploymentsOf(const std::string &AEmailKey) = 0;
    // The current rows of one kind from every till of the account, in the order received;
    // none for an unknown account.
    virtual std::vector<TExportedRow> CurrentRows(const std::string &AEmailKey,
                                                  const std::string &AKind) = 0;
    // A booking of the account's site (the account itself); gives its id. The same booking
    // added again (the same "reference", or without one the same name, start and party size)
    // replaces the one stored, keeping its id and arrival. Throws EPosError for an unknown
    // account or a booking that is not a JSON object.
    virtual TAddedBooking AddBooking(const std::string &AEmailKey,
                                     const std::string &ABookingJson) = 0;
    // The till's booking site and its bookings as JSON texts, oldest first; 0 for no till.
    virtual int64_t BookingsOfTill(int64_t ATillId, std::vector<std::string> &ABookings) = 0;
    // Claims the booking's arrival for the key, or finds it claimed already.
    virtual TBookingCheckInResult CheckInBooking(int64_t ATillId,
                                                 const TBookingCheckIn &ACheckIn) = 0;
    // Turns the account's till group's LAN exchange on with a new site and its first key.
    // Throws EPosError for an unknown account or an exchange that is on already.
    virtual void StartLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber,
                                  const std::string &ASiteId, const TLanGroupKey &ACurrent) = 0;
    // AKey becomes the current key; the current one becomes the previous one until
    // APreviousExpiresAt, and any older one is dropped. Throws EPosError for an unknown
    // account or an exchange that is not on.
    virtual void RotateLanKey(const std::string &AEmailKey, int64_t ATillGroupNumber,
                              const TLanGroupKey &AKey, const std::string &APreviousExpiresAt) = 0;
    // Turns the exchange off and drops its keys. Throws EPosError as RotateLanKey.
    virtual void StopLanExchange(const std::string &AEmailKey, int64_t ATillGroupNumber) = 0;
    // The account's exchanges by till group, their keys without the key bytes.
    virtual std::vector<TLanExchange> LanExchangesOf(const std::string &AEmailKey) = 0;
};

// A row as stored, for reports and tests.
struct TStoredRow {
    std::string Kind;
    int64_t LocalId = 0;
    std::string Body;
    bool Flagged = false;
    bool Current = false;
};

// Who opens a store: the serving process (SQLite: holding the file's service lock, one
// service per file), or a command beside it on an existing store or one it may create.
enum class TBackOfficeStoreUse { bsuService, bsuCommand, bsuNewOrCommand };

// Why AStore names no store, in one sentence; empty when it names one. A store is
// "sqlite:PATH", "postgresql:CONNINFO", a libpq URI ("postgresql://...", "postgres://...") or
// a bare path; a bare path that begins as a scheme does ("WORD:") is refused, so that a
// mistyped scheme never becomes a file of that name, and so is a scheme with nothing after it.
// A connection text is read by libpq's own parser first, and the sentence shows of it only its
// scheme and the host, port (a number), database and user libpq read there; a text that names
// no store is not repeated; a SQLite file's name is, unless it holds "password=".
std::string BackOfficeStoreTextFault(const std::string &AStore);

// Whether AText, one word of a command line, may be a store text or the first piece of one split
// at its blanks: it begins as a scheme does ("WORD:", "postgres..."), holds the word "password"
// or a URI's "USER:PASSWORD@". The words after it may be the rest.
bool MayBeginStoreText(const std::string &AText);

// "sqlite:PATH" (the default engine; a bare path means the same), "postgresql:CONNINFO" or a
// libpq URI. Throws EPosError for a store that cannot be opened (naming the cause: a folder
// the user may not write, a store another service holds, what libpq says of the connection
// with every value of the text but its host, port, database and user taken out), a text that
// names no store, or a connection text with a password.
std::unique_ptr<IBackOfficeStore>
OpenBackOfficeStore(const std::string &AStore,
                    TBackOfficeStoreUse AUse = TBackOfficeStoreUse::bsuService);

// The SQLite file a store text names as it is written (after "sqlite:", or the bare path);
// empty for a PostgreSQL store.
std::string SqliteStorePath(const std::string &AStore);
