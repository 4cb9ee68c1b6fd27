#include "uBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <cctype>
#include <cstring>

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse);
std::unique_ptr<IBackOfficeStore> OpenPostgresBackOfficeStore(const std::string &AConnInfo);

namespace {

const char POSTGRES_SCHEME[] = "postgresql:";
const char SQLITE_SCHEME[] = "sqlite:";

bool StartsWith(const std::string &AText, const std::string &APrefix)
{
    return AText.compare(0, APrefix.size(), APrefix) == 0;
}

// "WORD:" as a URI's scheme begins: a letter, then letters, digits, "+", "-" or ".".
bool BeginsWithScheme(const std::string &AText)
{
    const size_t Colon = AText.find(':');
    if (Colon == std::string::npos || Colon == 0 ||
        !std::isalpha(static_cast<unsigned char>(AText[0])))
        return false;
    for (size_t Index = 1; Index < Colon; ++Index) {
        const unsigned char Char = static_cast<unsigned char>(AText[Index]);
        if (!std::isalnum(Char) && Char != '+' && Char != '-' && Char != '.')
            return false;
    }
    return true;
}

} // namespace

std::string BackOfficeStoreTextFault(const std::string &AStore)
{
    if (TrimText(AStore).empty())
        return "--store is empty: give sqlite:PATH or postgresql:CONNINFO.";
    if (StartsWith(AStore, POSTGRES_SCHEME))
        return "";
    if (StartsWith(AStore, SQLITE_SCHEME))
        return AStore.size() == std::strlen(SQLITE_SCHEME) ? "--store sqlite: has no file name."
                                                           : "";
    if (BeginsWithScheme(AStore))
        return "--store " + AStore +
               " is not sqlite:PATH or postgresql:CONNINFO (a file name with a colon goes "
               "after sqlite:).";
    return "";
}

std::unique_ptr<IBackOfficeStore> OpenBackOfficeStore(const std::string &AStore,
                                                      TBackOfficeStoreUse AUse)
{
    const std::string Fault = BackOfficeStoreTextFault(AStore);
    if (!Fault.empty())
        throw EPosError(Fault);
    if (StartsWith(AStore, POSTGRES_SCHEME)) {
        const std::string ConnInfo = AStore.substr(std::strlen(POSTGRES_SCHEME));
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
    const std::string Path =
        StartsWith(AStore, SQLITE_SCHEME) ? AStore.substr(std::strlen(SQLITE_SCHEME)) : AStore;
    return OpenSqliteBackOfficeStore(Path, AUse);
}
