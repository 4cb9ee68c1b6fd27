// The engine for several service instances: one PostgreSQL database, each sync holding its
// till's row lock. Each serving thread has its own connection, so different tills' syncs run
// side by side and one till's wait for its row.
#include "uSqlBackOfficeStore.h"

#include "uPosError.h"

#include <pqxx/pqxx>

#include <map>
#include <mutex>
#include <regex>
#include <thread>

namespace {

class TPostgresBackOfficeStore : public TSqlBackOfficeStore {
public:
    explicit TPostgresBackOfficeStore(const std::string &AConnInfo) : FConnInfo(AConnInfo)
    {
        // Two instances starting together must not both create the tables.
        InTransactionForSchema();
    }

protected:
    std::vector<TStoreRow> Run(const std::string &ASql,
                               const std::vector<TStoreParam> &AParams) override
    {
        static const std::regex Placeholder(":p([0-9]+)");
        const std::string Sql = std::regex_replace(ASql, Placeholder, "$$$1");
        std::vector<std::string> Texts;
        for (const TStoreParam &Param : AParams)
            Texts.push_back(std::holds_alternative<int64_t>(Param)
                                ? std::to_string(std::get<int64_t>(Param))
                                : std::get<std::string>(Param));
        TSession &Session = ThisThreadsSession();
        pqxx::result Result;
        if (Session.Work) {
            Result = Session.Work->exec_params(Sql, pqxx::prepare::make_dynamic_params(Texts));
        } else {
            pqxx::nontransaction Work(Session.Connection);
            Result = Work.exec_params(Sql, pqxx::prepare::make_dynamic_params(Texts));
        }
        std::vector<TStoreRow> Rows;
        for (const auto &Row : Result) {
            TStoreRow Values;
            for (const auto &Field : Row)
                Values.push_back(Field.is_null() ? std::string() : Field.c_str());
            Rows.push_back(std::move(Values));
        }
        return Rows;
    }
    void Begin() override
    {
        TSession &Session = ThisThreadsSession();
        Session.Work = std::make_unique<pqxx::work>(Session.Connection);
        // No wait and no statement may outlast the transaction's limit.
        const std::string Limit = std::to_string(BACKOFFICE_TRANSACTION_LIMIT.count());
        Session.Work->exec("SET LOCAL lock_timeout = " + Limit);
        Session.Work->exec("SET LOCAL statement_timeout = " + Limit);
    }
    void Commit() override
    {
        auto Work = std::move(ThisThreadsSession().Work);
        Work->commit();
    }
    void Rollback() override
    {
        auto Work = std::move(ThisThreadsSession().Work);
        if (Work)
            Work->abort();
    }
    // The connection keeps its own order of statements; threads never share one.
    std::unique_lock<std::mutex> Serialize() override { return {}; }
    void LockTill(int64_t ATillId) override
    {
        Run("SELECT id FROM tills WHERE id=:p1 FOR UPDATE", {ATillId});
    }
    std::string KeyColumn() const override { return "BIGSERIAL PRIMARY KEY"; }

private:
    struct TSession {
        explicit TSession(const std::string &AConnInfo) : Connection(AConnInfo) {}
        pqxx::connection Connection;
        std::unique_ptr<pqxx::work> Work;
    };

    // Made on a thread's first statement and kept while the store lives; a thread id is
    // only reused once its thread has ended, by then outside any transaction.
    TSession &ThisThreadsSession()
    {
        const std::thread::id Me = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> Guard(FSessionsLock);
            const auto Found = FSessions.find(Me);
            if (Found != FSessions.end())
                return *Found->second;
        }
        auto Session = std::make_unique<TSession>(FConnInfo);
        std::lock_guard<std::mutex> Guard(FSessionsLock);
        return *FSessions.emplace(Me, std::move(Session)).first->second;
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
    std::mutex FSessionsLock;
    std::map<std::thread::id, std::unique_ptr<TSession>> FSessions;
};

} // namespace

std::unique_ptr<IBackOfficeStore> OpenPostgresBackOfficeStore(const std::string &AConnInfo)
{
    try {
        return std::make_unique<TPostgresBackOfficeStore>(AConnInfo);
    } catch (const pqxx::failure &Error) {
        throw EPosError(std::string("The PostgreSQL store could not be opened: ") + Error.what());
    }
}
