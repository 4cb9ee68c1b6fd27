#include "uBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse);
// AHidden: values of the connection text that libpq's words about it may not show.
std::unique_ptr<IBackOfficeStore>
OpenPostgresBackOfficeStore(const std::string &AConnInfo, const std::vector<std::string> &AHidden);

namespace {

const char POSTGRES_SCHEME[] = "postgresql:";
const char SQLITE_SCHEME[] = "sqlite:";
// libpq's own URIs, which every PostgreSQL tool takes: the connection text as they are.
const char *const POSTGRES_URIS[] = {"postgresql://", "postgres://"};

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

// The PostgreSQL scheme AStore begins with; empty when none.
std::string PostgresScheme(const std::string &AStore)
{
    for (const char *Uri : POSTGRES_URIS)
        if (StartsWith(AStore, Uri))
            return Uri;
    return StartsWith(AStore, POSTGRES_SCHEME) ? POSTGRES_SCHEME : "";
}

// The connection text for libpq: a URI whole, or what follows "postgresql:".
std::string PostgresConnInfo(const std::string &AStore, const std::string &AScheme)
{
    return AScheme == POSTGRES_SCHEME ? AStore.substr(AScheme.size()) : AStore;
}

// What libpq's own parser reads in a connection text, for key=value texts and URIs alike: each
// option given, and whether libpq holds it secret (a password). False when libpq cannot read
// the text; its words about why repeat the text, so they are never kept.
struct TConnInfoValue {
    std::string Keyword;
    std::string Value;
    bool Secret = false;
};

bool ReadConnInfo(const std::string &AConnInfo, std::vector<TConnInfoValue> &AValues)
{
    char *Error = nullptr;
    PQconninfoOption *Options = PQconninfoParse(AConnInfo.c_str(), &Error);
    if (Error)
        PQfreemem(Error);
    if (!Options)
        return false;
    for (const PQconninfoOption *Option = Options; Option->keyword; ++Option)
        if (Option->val)
            AValues.push_back({Option->keyword, Option->val,
                               Option->dispchar && std::strchr(Option->dispchar, '*')});
    PQconninfoFree(Options);
    return true;
}

// The options a message may show of a PostgreSQL store: where it is and as whom.
const char *const SHOWN_KEYWORDS[] = {"host", "port", "dbname", "user"};

bool IsShownKeyword(const std::string &AKeyword)
{
    return std::find(std::begin(SHOWN_KEYWORDS), std::end(SHOWN_KEYWORDS), AKeyword) !=
           std::end(SHOWN_KEYWORDS);
}

// A port as libpq takes one: a number, or a list of them for several hosts (one may be empty).
bool IsPortList(const std::string &AText)
{
    size_t Start = 0;
    while (true) {
        const size_t Comma = std::min(AText.find(',', Start), AText.size());
        const std::string Port = TrimText(AText.substr(Start, Comma - Start));
        if (Port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        if (Comma == AText.size())
            return true;
        Start = Comma + 1;
    }
}

// The store as a message shows it: its scheme, and of what libpq read only the host, a port
// that is a number, the database and the user.
std::string ShownPostgresStore(const std::string &AScheme,
                               const std::vector<TConnInfoValue> &AValues)
{
    static const std::pair<const char *, const char *> NAMES[] = {
        {"host", "host"}, {"port", "port"}, {"dbname", "database"}, {"user", "user"}};
    std::string Shown;
    for (const auto &[Keyword, Name] : NAMES)
        for (const TConnInfoValue &Value : AValues)
            if (Value.Keyword == Keyword && !TrimText(Value.Value).empty() &&
                (Value.Keyword != "port" || IsPortList(Value.Value)))
                Shown += (Shown.empty() ? " (" : ", ") + std::string(Name) + " " + Value.Value;
    return "--store " + AScheme + (Shown.empty() ? "" : Shown + ")");
}

// Whether a SQLite file's name holds a password's key ("password=", blanks allowed before "=").
bool HoldsPasswordKey(const std::string &AText)
{
    const std::string Lower = LowerText(AText);
    for (size_t Found = Lower.find("password"); Found != std::string::npos;
         Found = Lower.find("password", Found + 1)) {
        const size_t Equals = Lower.find_first_not_of(" \t", Found + std::strlen("password"));
        if (Equals != std::string::npos && Lower[Equals] == '=')
            return true;
    }
    return false;
}

// Whether AText holds a URI's user and password before its host: "USER:PASSWORD@".
bool HoldsUserInfo(const std::string &AText)
{
    const size_t At = AText.rfind('@');
    return At != std::string::npos && AText.find(':') < At;
}

// Why a PostgreSQL store text cannot be used, in our own words: nothing of it as typed.
std::string PostgresStoreTextFault(const std::string &AStore, const std::string &AScheme)
{
    std::vector<TConnInfoValue> Values;
    if (!ReadConnInfo(PostgresConnInfo(AStore, AScheme), Values))
        return "--store " + AScheme +
               "... is not a connection text libpq can read: give key=value words "
               "(postgresql:dbname=zelko host=db.example) or a URI "
               "(postgresql://zelko-backoffice@db.example/zelko), the password in ~/.pgpass.";
    for (const TConnInfoValue &Value : Values)
        if (Value.Keyword == "port" && !IsPortList(Value.Value))
            return ShownPostgresStore(AScheme, Values) +
                   " has a port that is not a number: a URI's port follows its host "
                   "(postgresql://zelko-backoffice@db.example:5432/zelko), and a password goes "
                   "in ~/.pgpass.";
    return "";
}

} // namespace

bool MayBeginStoreText(const std::string &AText)
{
    const std::string Lower = LowerText(AText);
    return BeginsWithScheme(AText) || StartsWith(Lower, "postgres") ||
           Lower.find("password") != std::string::npos || HoldsUserInfo(AText);
}

std::string BackOfficeStoreTextFault(const std::string &AStore)
{
    if (TrimText(AStore).empty())
        return "--store is empty: give sqlite:PATH or postgresql:CONNINFO.";
    // With nothing after its scheme, libpq would make the store in the database named after
    // the user.
    if (const std::string Scheme = PostgresScheme(AStore); !Scheme.empty())
        return TrimText(AStore.substr(Scheme.size())).empty()
                   ? "--store " + Scheme + " has no connection text."
                   : PostgresStoreTextFault(AStore, Scheme);
    if (AStore == SQLITE_SCHEME)
        return "--store sqlite: has no file name.";
    // Nothing of a text that is not a store is repeated: it may be a mistyped connection text,
    // and a refusal may go to the system's log.
    if (BeginsWithScheme(AStore) && !StartsWith(AStore, SQLITE_SCHEME))
        return "--store is not sqlite:PATH or postgresql:CONNINFO (a file name with a colon "
               "goes after sqlite:, a connection text after postgresql:).";
    // A SQLite file's name is shown in what the commands print, but not one holding a password:
    // "password=", or without sqlite: before it a URI's "USER:PASSWORD@" (a mistyped scheme).
    if (HoldsPasswordKey(AStore) || (!StartsWith(AStore, SQLITE_SCHEME) && HoldsUserInfo(AStore)))
        return "--store is a file name holding a password: a PostgreSQL store begins with "
               "postgresql:, and its password goes in ~/.pgpass.";
    return "";
}

std::unique_ptr<IBackOfficeStore> OpenBackOfficeStore(const std::string &AStore,
                                                      TBackOfficeStoreUse AUse)
{
    const std::string Fault = BackOfficeStoreTextFault(AStore);
    if (!Fault.empty())
        throw EPosError(Fault);
    if (const std::string Scheme = PostgresScheme(AStore); !Scheme.empty()) {
        const std::string ConnInfo = PostgresConnInfo(AStore, Scheme);
        std::vector<TConnInfoValue> Values;
        ReadConnInfo(ConnInfo, Values);
        // What libpq says of the connection may repeat any value of the text: only where the
        // store is, and as whom, is shown.
        std::vector<std::string> Hidden;
        for (const TConnInfoValue &Value : Values) {
            // A password on the command line is visible to every user of the computer; it
            // belongs in ~/.pgpass or PGPASSFILE.
            if (Value.Secret && !Value.Value.empty())
                throw EPosError("Give the PostgreSQL password in ~/.pgpass, not in --store.");
            if (!IsShownKeyword(Value.Keyword))
                Hidden.push_back(Value.Value);
        }
        return OpenPostgresBackOfficeStore(ConnInfo, Hidden);
    }
    return OpenSqliteBackOfficeStore(SqliteStorePath(AStore), AUse);
}

std::string SqliteStorePath(const std::string &AStore)
{
    if (!PostgresScheme(AStore).empty())
        return "";
    return StartsWith(AStore, SQLITE_SCHEME) ? AStore.substr(std::strlen(SQLITE_SCHEME)) : AStore;
}
