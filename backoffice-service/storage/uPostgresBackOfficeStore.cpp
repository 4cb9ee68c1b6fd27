// The engine for several service instances: one PostgreSQL database, each sync holding its
// till's row lock.
#include "uSqlBackOfficeStore.h"

#include "uPosError.h"

#include <pqxx/pqxx>

#include <regex>

namespace {

class TPostgresBackOfficeStore : public TSqlBackOfficeStore {
public:
    explicit TPostgresBackOfficeStore(const std::string &AConnInfo) : FConnection(AConnInfo)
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
        pqxx::result Result;
        if (FWork) {
            Result = FWork->exec_params(Sql, pqxx::prepare::make_dynamic_params(Texts));
        } else {
            pqxx::nontransaction Work(FConnection);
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
        FWork = std::make_unique<pqxx::work>(FConnection);
        // No wait and no statement may outlast the transaction's limit.
        const std::string Limit = std::to_string(BACKOFFICE_TRANSACTION_LIMIT.count());
        FWork->exec("SET LOCAL lock_timeout = " + Limit);
        FWork->exec("SET LOCAL statement_timeout = " + Limit);
    }
    void Commit() override
    {
        auto Work = std::move(FWork);
        Work->commit();
    }
    void Rollback() override
    {
        auto Work = std::move(FWork);
        if (Work)
            Work->abort();
    }
    void LockTill(int64_t ATillId) override
    {
        Run("SELECT id FROM tills WHERE id=:p1 FOR UPDATE", {ATillId});
    }
    std::string KeyColumn() const override { return "BIGSERIAL PRIMARY KEY"; }

private:
    void InTransactionForSchema()
    {
        Begin();
        try {
            FWork->exec("SELECT pg_advisory_xact_lock(7720114)");
            CreateSchema();
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }

    pqxx::connection FConnection;
    std::unique_ptr<pqxx::work> FWork;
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
