// The engine for several service instances: one PostgreSQL database, each sync holding its
// till's row lock. A serving thread works on a connection of its own while it serves, so
// different tills' syncs run side by side and one till's wait for its row.
#include "uSqlBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <pqxx/pqxx>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>

#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace {

// ":p1" as PostgreSQL numbers its parameters: "$1".
std::string NumberedPlaceholders(const std::string &ASql)
{
    std::string Sql;
    Sql.reserve(ASql.size());
    for (size_t Index = 0; Index < ASql.size(); ++Index) {
        if (ASql[Index] == ':' && Index + 2 < ASql.size() && ASql[Index + 1] == 'p' &&
            ASql[Index + 2] >= '0' && ASql[Index + 2] <= '9') {
            Sql += '$';
            ++Index;
            continue;
        }
        Sql += ASql[Index];
    }
    return Sql;
}

// An array literal of the numbers: "{1,2,3}".
std::string NumberArray(const std::vector<int64_t> &ANumbers)
{
    std::string Text = "{";
    for (const int64_t Number : ANumbers)
        Text += (Text.size() > 1 ? "," : "") + std::to_string(Number);
    return Text + "}";
}

// An array literal of ACount texts, AText(index) each: each one quoted, its quotes and
// backslashes escaped, so any text reads back as it was.
template <typename TText> std::string TextArray(size_t ACount, TText AText)
{
    std::string Text = "{";
    for (size_t Index = 0; Index < ACount; ++Index) {
        Text += Index > 0 ? ",\"" : "\"";
        for (const char Char : AText(Index)) {
            if (Char == '"' || Char == '\\')
                Text += '\\';
            Text += Char;
        }
        Text += '"';
    }
    return Text + "}";
}

class TPostgresBackOfficeStore : public TSqlBackOfficeStore {
public:
    explicit TPostgresBackOfficeStore(const std::string &AConnInfo) : FConnInfo(AConnInfo)
    {
        // Two instances starting together must not both create the tables.
        InTransactionForSchema();
    }

    void OpenConnections(size_t ACount) override
    {
        FGroupTransactions = std::max<size_t>(2, ACount / 2);
        // Never more than a quarter of the connections the database has free: other instances
        // and the commands beside them still find theirs.
        try {
            pqxx::connection Connection(FConnInfo);
            pqxx::nontransaction Work(Connection);
            const pqxx::result Free = Work.exec(
                "SELECT current_setting('max_connections')::int - "
                "current_setting('superuser_reserved_connections')::int - "
                "(SELECT count(*) FROM pg_stat_activity WHERE backend_type='client backend')");
            ACount = std::min(ACount, static_cast<size_t>(std::max(0, Free[0][0].as<int>()) / 4));
        } catch (const std::exception &) {
            return;
        }
        std::vector<std::unique_ptr<TSession>> Opened(ACount);
        std::vector<std::thread> Openers;
        for (size_t Index = 0; Index < ACount; ++Index)
            Openers.emplace_back([this, &Opened, Index] {
                try {
                    auto Session = std::make_unique<TSession>(FConnInfo);
                    pqxx::nontransaction Work(Session->Connection);
                    // The tables and indexes a sync reads and writes, planned once here.
                    Work.exec("SELECT 1 FROM tills t JOIN accounts a ON a.id=t.account_id "
                              "JOIN till_rows r ON r.till_id=t.id JOIN till_snapshots s ON "
                              "s.till_id=t.id WHERE t.id=-1 AND a.email_key='' AND "
                              "r.kind='' AND r.local_id=-1");
                    Opened[Index] = std::move(Session);
                } catch (const std::exception &) {
                    // Opened when a sync needs it, as without this.
                }
            });
        for (std::thread &Opener : Openers)
            Opener.join();
        std::lock_guard<std::mutex> Guard(FSessionsLock);
        for (auto &Session : Opened)
            if (Session)
                FIdle.push_back(std::move(Session));
    }

protected:
    std::vector<TStoreRow> Run(const std::string &ASql,
                               const std::vector<TStoreParam> &AParams) override
    {
        return RunStatement(ASql, AParams, true);
    }
    // APrepare false: planned on each run, for a statement whose best plan depends on its
    // values, so that one plan cached while the table was small is never kept as it grows.
    std::vector<TStoreRow> RunStatement(const std::string &ASql,
                                        const std::vector<TStoreParam> &AParams, bool APrepare)
    {
        const std::string Sql = NumberedPlaceholders(ASql);
        std::vector<std::string> Texts;
        for (const TStoreParam &Param : AParams)
            Texts.push_back(std::holds_alternative<int64_t>(Param)
                                ? std::to_string(std::get<int64_t>(Param))
                                : std::get<std::string>(Param));
        const pqxx::result Result = OnLiveConnection([&](TSession &ASession) {
            const std::string *Name = APrepare ? PreparedName(ASession, Sql) : nullptr;
            const auto Params = pqxx::prepare::make_dynamic_params(Texts);
            std::optional<pqxx::nontransaction> Own;
            pqxx::transaction_base &Work =
                ASession.Work ? *ASession.Work : Own.emplace(ASession.Connection);
            return Name ? Work.exec_prepared(*Name, Params) : Work.exec_params(Sql, Params);
        });
        std::vector<TStoreRow> Rows;
        for (const auto &Row : Result) {
            TStoreRow Values;
            for (const auto &Field : Row)
                Values.push_back(Field.is_null() ? std::string() : Field.c_str());
            Rows.push_back(std::move(Values));
        }
        return Rows;
    }
    // The transaction is the store's own statements on a plain connection: BEGIN goes with
    // its limits in one round trip.
    void Begin() override
    {
        OnLiveConnection([](TSession &ASession) {
            ASession.Work = std::make_unique<pqxx::nontransaction>(ASession.Connection);
            // No wait and no statement may outlast the transaction's limit.
            const std::string Limit = std::to_string(BACKOFFICE_TRANSACTION_LIMIT.count());
            try {
                ASession.Work->exec("BEGIN; SET LOCAL lock_timeout = " + Limit +
                                    "; SET LOCAL statement_timeout = " + Limit);
            } catch (...) {
                Abort(ASession);
                throw;
            }
            return 0;
        });
    }
    void Commit() override
    {
        OnLiveConnection([](TSession &ASession) {
            // Never after a failed statement: that throws, and the transaction is rolled back.
            ASession.Work->exec("COMMIT");
            ASession.Work.reset();
            return 0;
        });
    }
    void Rollback() override
    {
        TSession *Session = nullptr;
        {
            std::lock_guard<std::mutex> Guard(FSessionsLock);
            const auto Found = FSessions.find(std::this_thread::get_id());
            if (Found != FSessions.end())
                Session = Found->second.get();
        }
        if (!Session || !Session->Work)
            return;
        Abort(*Session);
        Release();
    }
    // Each column of rows as one array: one statement for any number of rows and tills, so
    // adding and retiring rows in a lunch burst's full batches run the plans the day's small
    // ones made.
    std::vector<TStoreRow>
    ReadCurrentRows(const std::vector<std::pair<int64_t, std::vector<int64_t>>> &ALocalIds) override
    {
        if (ALocalIds.empty())
            return {};
        std::vector<int64_t> Tills;
        for (const auto &Till : ALocalIds)
            Tills.push_back(Till.first);
        // Each till's local ids as an array in a text, read by the till's own index scan.
        return RunStatement(
            "SELECT r.till_id, r.id, r.kind, r.local_id, r.content_sha256 FROM "
            "unnest(CAST(:p1 AS BIGINT[]), CAST(:p2 AS TEXT[])) AS t(till_id, local_ids) "
            "CROSS JOIN LATERAL (SELECT till_id, id, kind, local_id, content_sha256 FROM "
            "till_rows WHERE till_rows.till_id=t.till_id AND is_current=1 AND "
            "local_id=ANY(CAST(t.local_ids AS BIGINT[]))) AS r",
            {NumberArray(Tills),
             TextArray(ALocalIds.size(),
                       [&](size_t AIndex) { return NumberArray(ALocalIds[AIndex].second); })},
            false);
    }
    void RetireRows(const std::vector<int64_t> &ARowIds) override
    {
        Run("UPDATE till_rows SET is_current=0 WHERE id=ANY(CAST(:p1 AS BIGINT[]))",
            {NumberArray(ARowIds)});
    }
    void AddRows(const std::string &ANow, const std::vector<TAddedRow> &ARows) override
    {
        std::vector<int64_t> Tills, LocalIds, Flagged, Current;
        for (const TAddedRow &Added : ARows) {
            Tills.push_back(Added.TillId);
            LocalIds.push_back(Added.Row->LocalId);
            Flagged.push_back(Added.Row->Flagged ? 1 : 0);
            Current.push_back(Added.Current ? 1 : 0);
        }
        const auto Texts = [&ARows](std::string TSyncRow::*AField) {
            return TextArray(ARows.size(), [&](size_t AIndex) -> const std::string & {
                return ARows[AIndex].Row->*AField;
            });
        };
        // The ids follow the rows' order, as one insert after another would give them.
        Run("INSERT INTO till_rows (till_id, kind, local_id, content_sha256, body, flagged, "
            "is_current, received_at) SELECT r.till_id, r.kind, r.local_id, r.content_sha256, "
            "r.body, r.flagged, r.is_current, :p1 FROM unnest(CAST(:p2 AS BIGINT[]), "
            "CAST(:p3 AS TEXT[]), CAST(:p4 AS BIGINT[]), CAST(:p5 AS TEXT[]), CAST(:p6 AS TEXT[]), "
            "CAST(:p7 AS INTEGER[]), CAST(:p8 AS INTEGER[])) WITH ORDINALITY AS r(till_id, kind, "
            "local_id, content_sha256, body, flagged, is_current, n) ORDER BY r.n",
            {ANow, NumberArray(Tills), Texts(&TSyncRow::Kind), NumberArray(LocalIds),
             Texts(&TSyncRow::ContentSha256), Texts(&TSyncRow::Body), NumberArray(Flagged),
             NumberArray(Current)});
    }
    // The group's tills in one statement; planned each time, as RETURNING follows the join
    // the planner picks for the requests at hand.
    std::vector<TStoreRow>
    LockSyncingTills(const std::vector<const TBackOfficeRequest *> &ARequests,
                     const std::string &ANow) override
    {
        const auto Keys = [&ARequests](std::string (*AKey)(const std::string &),
                                       std::string TBackOfficeRequest::*AField) {
            return TextArray(ARequests.size(),
                             [&](size_t AIndex) { return AKey(ARequests[AIndex]->*AField); });
        };
        return RunStatement(
            "UPDATE tills SET last_sync_at=:p3 FROM unnest(CAST(:p1 AS TEXT[]), "
            "CAST(:p2 AS TEXT[])) WITH ORDINALITY AS k(email_key, machine_hash, n) WHERE "
            "tills.machine_hash=k.machine_hash AND tills.account_id=(SELECT id FROM accounts "
            "WHERE email_key=k.email_key) RETURNING k.n, " +
                SyncingTillColumns(),
            {Keys(&BackOfficeEmailKey, &TBackOfficeRequest::Email),
             Keys(&BackOfficeMachineHashKey, &TBackOfficeRequest::MachineHash), ANow},
            false);
    }
    // Every till's answer in one statement: each till's own, as it reads alone, led by its
    // place in the group.
    void ReadSyncAnswers(const std::vector<TSyncAnswer> &AAnswers) override
    {
        std::vector<int64_t> Tills, Accounts, Groups;
        for (const TSyncAnswer &Answer : AAnswers) {
            Tills.push_back(Answer.Till->Id);
            Accounts.push_back(Answer.Till->AccountId);
            Groups.push_back(Answer.TillGroupNumber);
        }
        auto Rows = RunStatement(
            "SELECT k.n, a.* FROM unnest(CAST(:p1 AS BIGINT[]), CAST(:p2 AS BIGINT[]), "
            "CAST(:p3 AS BIGINT[])) WITH ORDINALITY AS k(till_id, account_id, till_group_number, "
            "n) CROSS JOIN LATERAL (" +
                SyncAnswerQuery("k.till_id", "k.account_id", "k.till_group_number", ":p4") +
                ") AS a ORDER BY k.n, a.part, a.place",
            {NumberArray(Tills), NumberArray(Accounts), NumberArray(Groups),
             int64_t{BACKOFFICE_ORDERS_PER_ANSWER}},
            false);
        for (TStoreRow &Row : Rows) {
            const TSyncAnswer &Answer = AAnswers.at(static_cast<size_t>(StoredInt64(Row[0])) - 1);
            TakeSyncAnswerRow(Row, 1, *Answer.Till, Answer.TillGroupNumber, *Answer.Exchange);
        }
    }
    // Syncs that arrive while these transactions run are stored together by the next one
    // free: a burst then grows the table and its newest index pages once for many syncs,
    // instead of many transactions queueing for them, and different tills still sync side
    // by side.
    size_t SyncGroupTransactions() const override { return FGroupTransactions; }
    // The connection keeps its own order of statements; threads never share one.
    std::unique_lock<std::mutex> Serialize() override { return {}; }
    void LockTill(int64_t ATillId) override
    {
        Run("SELECT id FROM tills WHERE id=:p1 FOR UPDATE", {ATillId});
    }
    void LockAccount(int64_t AAccountId) override
    {
        Run("SELECT id FROM accounts WHERE id=:p1 FOR UPDATE", {AAccountId});
    }
    std::string KeyColumn() const override { return "BIGSERIAL PRIMARY KEY"; }
    bool HasTable(const std::string &AName) override
    {
        return !Run("SELECT 1 WHERE to_regclass(:p1) IS NOT NULL", {AName}).empty();
    }
    // Where libpq went: a connection text without dbname, or with a host of its own, may
    // reach another database than the one meant.
    std::string StoreName() override
    {
        return OnLiveConnection([](TSession &ASession) {
            const char *Host = ASession.Connection.hostname();
            return "the PostgreSQL database " + std::string(ASession.Connection.dbname()) +
                   (Host && *Host ? std::string(" on ") + Host : std::string());
        });
    }
    void KeepPrivate(const std::string &ATable) override
    {
        Run("REVOKE ALL ON " + ATable + " FROM PUBLIC", {});
    }

private:
    struct TSession {
        explicit TSession(const std::string &AConnInfo) : Connection(AConnInfo) {}
        pqxx::connection Connection;
        std::unique_ptr<pqxx::nontransaction> Work; // inside BEGIN while set
        bool Lost = false;                          // replaced once outside a transaction
        std::unordered_map<std::string, std::string> Prepared; // statement name by its text
    };

    // A sync runs the same few statements each time: parsed and planned once on a connection
    // instead of on every request (about a third of a backend's own work when each was planned).
    // The row-count variants differ in text, so a connection keeps a bounded number; the
    // rest, and statements that change the schema, run unprepared.
    static const std::string *PreparedName(TSession &ASession, const std::string &ASql)
    {
        constexpr size_t MOST_PREPARED = 128;
        if (const auto Found = ASession.Prepared.find(ASql); Found != ASession.Prepared.end())
            return &Found->second;
        if (ASession.Prepared.size() >= MOST_PREPARED || !ReadsOrWritesRows(ASql))
            return nullptr;
        const std::string Name = "zelko_" + std::to_string(ASession.Prepared.size() + 1);
        ASession.Connection.prepare(Name, ASql);
        return &ASession.Prepared.emplace(ASql, Name).first->second;
    }

    // A statement that reads or writes rows, not one that changes the schema or the rights.
    static bool ReadsOrWritesRows(const std::string &ASql)
    {
        for (const char *Verb : {"SELECT ", "INSERT ", "UPDATE ", "DELETE "})
            if (ASql.compare(0, std::strlen(Verb), Verb) == 0)
                return true;
        return false;
    }

    // The database ended an idle connection when something waits on it: its last words or
    // the close. Nothing else comes between statements, as this store never listens.
    static bool Ended(const pqxx::connection &AConnection)
    {
        pollfd Poll{AConnection.sock(), POLLIN, 0};
        return Poll.fd < 0 || poll(&Poll, 1, 0) != 0;
    }

    // Ends the session's transaction. No rollback statement on an ended connection: closed,
    // the transaction is gone.
    static void Abort(TSession &ASession)
    {
        if (!ASession.Lost && !Ended(ASession.Connection)) {
            try {
                ASession.Work->exec("ROLLBACK");
            } catch (const std::exception &) {
                ASession.Lost = true;
            }
        } else {
            ASession.Lost = true;
        }
        ASession.Work.reset();
        if (ASession.Lost)
            ASession.Connection.disconnect();
    }

    // Runs AStep on this thread's connection. One the database ended (restarted, or the
    // session ended by an administrator) is replaced before a statement goes on it, since
    // libpqxx 6.4 leaks what a statement on a lost connection gives; inside a transaction
    // that fails the transaction. A connection lost during a statement is replaced after.
    // Outside a transaction the connection goes back to the idle ones once the step is done.
    template <typename TStep> std::invoke_result_t<TStep, TSession &> OnLiveConnection(TStep AStep)
    {
        TSession *Session = &ThisThreadsSession();
        while (Ended(Session->Connection)) {
            Session->Lost = true;
            if (Session->Work)
                throw EPosError("The database ended the connection.");
            Session = &ThisThreadsSession();
        }
        try {
            auto Result = AStep(*Session);
            if (!Session->Work)
                Release();
            return Result;
        } catch (const std::exception &) {
            if (!Session->Connection.is_open())
                Session->Lost = true;
            if (!Session->Work)
                Release();
            throw;
        }
    }

    // The connection this thread works on until its statement or transaction ends: the idle
    // one used last, so a quiet service keeps to one connection and a busy one opens more.
    TSession &ThisThreadsSession()
    {
        const std::thread::id Me = std::this_thread::get_id();
        std::unique_ptr<TSession> Lost;
        {
            std::lock_guard<std::mutex> Guard(FSessionsLock);
            const auto Found = FSessions.find(Me);
            if (Found != FSessions.end() && !(Found->second->Lost && !Found->second->Work))
                return *Found->second;
            if (Found != FSessions.end()) {
                Lost = std::move(Found->second);
                FSessions.erase(Found);
            }
            if (!FIdle.empty()) {
                auto &Slot = FSessions[Me];
                Slot = std::move(FIdle.back());
                FIdle.pop_back();
                return *Slot;
            }
        }
        Lost.reset();
        auto Session = std::make_unique<TSession>(FConnInfo);
        std::lock_guard<std::mutex> Guard(FSessionsLock);
        auto &Slot = FSessions[Me];
        Slot = std::move(Session);
        return *Slot;
    }

    // This thread is done with its connection: idle for the next, or closed when lost.
    void Release()
    {
        std::unique_ptr<TSession> Session;
        std::lock_guard<std::mutex> Guard(FSessionsLock);
        const auto Found = FSessions.find(std::this_thread::get_id());
        if (Found == FSessions.end())
            return;
        Session = std::move(Found->second);
        FSessions.erase(Found);
        if (!Session->Lost)
            FIdle.push_back(std::move(Session));
    }

    void InTransactionForSchema()
    {
        Begin();
        try {
            ThisThreadsSession().Work->exec("SELECT pg_advisory_xact_lock(7720114)");
            CreateSchema();
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }

    std::string FConnInfo;
    // Half the requests the service works on at once, at least two: on 8 processors a lunch
    // burst's syncs go in four transactions at a time, a few syncs each. With two, the lunch's
    // first full batches, which cost the database most, queued behind each other.
    std::atomic<size_t> FGroupTransactions{2};
    std::mutex FSessionsLock;
    std::map<std::thread::id, std::unique_ptr<TSession>> FSessions; // in use, by thread
    std::vector<std::unique_ptr<TSession>> FIdle;                   // the last used at the back
};

// PostgreSQL's text of several lines as one: a hint (its lines indented with a tab) after a
// colon, the next attempt's text (one per address tried) after a semicolon.
std::string OneLinePostgresText(const std::string &AText)
{
    std::string Line;
    bool InHint = false;
    size_t Start = 0;
    while (Start <= AText.size()) {
        size_t End = AText.find('\n', Start);
        if (End == std::string::npos)
            End = AText.size();
        const std::string Part = AText.substr(Start, End - Start);
        const std::string Trimmed = TrimText(Part);
        Start = End + 1;
        if (Trimmed.empty())
            continue;
        const bool Hint = Part.front() == '\t';
        if (!Line.empty())
            Line += Hint ? (InHint ? " " : ": ") : "; ";
        Line += Trimmed;
        InHint = Hint;
    }
    if (!Line.empty() && Line.back() != '.' && Line.back() != '?' && Line.back() != '!')
        Line += '.';
    return Line;
}

// AText with each of AValues, and each word of one (options=-c a=b), taken out where it stands
// as a word of its own; a piece of a few letters is left, as it could be any word's.
std::string WithoutValues(std::string AText, const std::vector<std::string> &AValues)
{
    const auto IsWordCharacter = [](char AChar) {
        return std::isalnum(static_cast<unsigned char>(AChar)) != 0;
    };
    std::vector<std::string> Pieces;
    for (const std::string &Value : AValues) {
        Pieces.push_back(Value);
        size_t Start = 0;
        while (Start < Value.size()) {
            const size_t End = std::min(Value.find_first_of(" \t=,'\"", Start), Value.size());
            Pieces.push_back(Value.substr(Start, End - Start));
            Start = End + 1;
        }
    }
    // The longest first, so that no piece of a value taken out is left beside the rest.
    std::sort(Pieces.begin(), Pieces.end(),
              [](const std::string &A, const std::string &B) { return A.size() > B.size(); });
    const std::string Hidden = "[redacted]";
    for (const std::string &Piece : Pieces) {
        if (Piece.size() < 4)
            continue;
        for (size_t At = AText.find(Piece); At != std::string::npos; At = AText.find(Piece, At)) {
            const size_t End = At + Piece.size();
            if ((At > 0 && IsWordCharacter(AText[At - 1])) ||
                (End < AText.size() && IsWordCharacter(AText[End]))) {
                ++At;
                continue;
            }
            AText.replace(At, Piece.size(), Hidden);
            At += Hidden.size();
        }
    }
    return AText;
}

} // namespace

std::unique_ptr<IBackOfficeStore>
OpenPostgresBackOfficeStore(const std::string &AConnInfo, const std::vector<std::string> &AHidden)
{
    try {
        return std::make_unique<TPostgresBackOfficeStore>(AConnInfo);
    } catch (const pqxx::failure &Error) {
        throw EPosError("The PostgreSQL store could not be opened: " +
                        WithoutValues(OneLinePostgresText(Error.what()), AHidden));
    }
}
