#include "uBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse);
std::unique_ptr<IBackOfficeStore> OpenPostgresBackOfficeStore(const std::string &AConnInfo);

std::unique_ptr<IBackOfficeStore> OpenBackOfficeStore(const std::string &AStore,
                                                      TBackOfficeStoreUse AUse)
{
    const std::string Postgres = "postgresql:";
    if (AStore.rfind(Postgres, 0) == 0) {
        const std::string ConnInfo = AStore.substr(Postgres.size());
        // A password on the command line is visible to every user of the computer; it
        // belongs in ~/.pgpass or PGPASSFILE.
        const std::string Lower = LowerText(ConnInfo);
        const size_t Scheme = Lower.find("://");
        const size_t At = Lower.find('@');
        const bool UriPassword =
            Scheme != std::string::npos && At != std::string::npos && At > Scheme &&
            Lower.substr(Scheme + 3, At - Scheme - 3).find(':') != std::string::npos;
        if (Lower.find("password") != std::string::npos || UriPassword)
            throw EPosError("Give the PostgreSQL password in ~/.pgpass, not in --store.");
        return OpenPostgresBackOfficeStore(ConnInfo);
    }
    const std::string Sqlite = "sqlite:";
    const std::string Path = AStore.rfind(Sqlite, 0) == 0 ? AStore.substr(Sqlite.size()) : AStore;
    if (Path.empty())
        throw EPosError("The store has no file name.");
    return OpenSqliteBackOfficeStore(Path, AUse);
}
