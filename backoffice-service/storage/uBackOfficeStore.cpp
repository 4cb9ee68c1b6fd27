#include "uBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <algorithm>
#include <cctype>
#include <cstring>

std::unique_ptr<IBackOfficeStore> OpenSqliteBackOfficeStore(const std::string &APath,
                                                            TBackOfficeStoreUse AUse);
std::unique_ptr<IBackOfficeStore> OpenPostgresBackOfficeStore(const std::string &AConnInfo);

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

// The end of a "password" value beginning at AStart: a quoted one's closing quote, or the blank
// or "&" after it.
size_t PasswordValueEnd(const std::string &AText, size_t AStart)
{
    if (AStart >= AText.size() || AText[AStart] != '\'')
        return std::min(AText.find_first_of(" \t\n&", AStart), AText.size());
    for (size_t Index = AStart + 1; Index < AText.size(); ++Index) {
        if (AText[Index] == '\\')
            ++Index;
        else if (AText[Index] == '\'')
            return Index + 1;
    }
    return AText.size();
}

// AStore as a message may show it: "[redacted]" for a URI's password (between the user's name
// and the last "@") and for the value of every "password" key, as libpq or a URI's query takes
// them.
std::string RedactedStoreText(const std::string &AStore)
{
    const std::string Redacted = "[redacted]";
    std::string Text = AStore;
    if (BeginsWithScheme(Text) && !StartsWith(Text, SQLITE_SCHEME)) {
        size_t Start = Text.find(':') + 1;
        if (Text.compare(Start, 2, "//") == 0)
            Start += 2;
        const size_t At = Text.rfind('@');
        const size_t Colon = Text.find(':', Start);
        if (At != std::string::npos && At > Start && Colon < At)
            Text.replace(Colon + 1, At - Colon - 1, Redacted);
    }
    const std::string Key = "password";
    for (size_t Found = LowerText(Text).find(Key); Found != std::string::npos;
         Found = LowerText(Text).find(Key, Found + Key.size())) {
        const size_t Equals = Text.find_first_not_of(" \t", Found + Key.size());
        if (Equals == std::string::npos || Text[Equals] != '=')
            continue;
        const size_t Value = std::min(Text.find_first_not_of(" \t", Equals + 1), Text.size());
        Text.replace(Value, PasswordValueEnd(Text, Value) - Value, Redacted);
    }
    return Text;
}

} // namespace

std::string BackOfficeStoreTextFault(const std::string &AStore)
{
    if (TrimText(AStore).empty())
        return "--store is empty: give sqlite:PATH or postgresql:CONNINFO.";
    // With nothing after its scheme, libpq would make the store in the database named after
    // the user.
    if (const std::string Scheme = PostgresScheme(AStore); !Scheme.empty())
        return TrimText(AStore.substr(Scheme.size())).empty()
                   ? "--store " + Scheme + " has no connection text."
                   : "";
    if (AStore == SQLITE_SCHEME)
        return "--store sqlite: has no file name.";
    // The text is shown only with its secrets taken out: a refusal may go to the system's log.
    const std::string Shown = RedactedStoreText(AStore);
    if (BeginsWithScheme(AStore) && !StartsWith(AStore, SQLITE_SCHEME))
        return "--store " + Shown +
               " is not sqlite:PATH or postgresql:CONNINFO (a file name with a colon goes "
               "after sqlite:).";
    // A SQLite file's name is shown in what the commands print.
    if (Shown != AStore)
        return "--store " + Shown +
               " is a file name holding a password: a PostgreSQL store begins with postgresql:, "
               "and its password goes in ~/.pgpass.";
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
        // A password on the command line is visible to every user of the computer; it
        // belongs in ~/.pgpass or PGPASSFILE.
        const std::string Lower = LowerText(ConnInfo);
        const size_t Slashes = Lower.find("://");
        const size_t At = Lower.find('@');
        const bool UriPassword =
            Slashes != std::string::npos && At != std::string::npos && At > Slashes &&
            Lower.substr(Slashes + 3, At - Slashes - 3).find(':') != std::string::npos;
        if (Lower.find("password") != std::string::npos || UriPassword)
            throw EPosError("Give the PostgreSQL password in ~/.pgpass, not in --store.");
        return OpenPostgresBackOfficeStore(ConnInfo);
    }
    const std::string Path =
        StartsWith(AStore, SQLITE_SCHEME) ? AStore.substr(std::strlen(SQLITE_SCHEME)) : AStore;
    return OpenSqliteBackOfficeStore(Path, AUse);
}
