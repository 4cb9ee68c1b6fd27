#include "uBackOfficeStore.h"

#include "uMoneyText.h"
#include "uPosError.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>
#include <vector>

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

bool IsBlank(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

bool IsNameCharacter(char AChar)
{
    return std::isalnum(static_cast<unsigned char>(AChar)) || AChar == '_';
}

// Whether a parameter of a connection text, "NAME=" (blanks allowed before "="), begins at
// AStart.
bool ParameterAt(const std::string &AText, size_t AStart)
{
    size_t End = AStart;
    while (End < AText.size() && IsNameCharacter(AText[End]))
        ++End;
    if (End == AStart)
        return false;
    while (End < AText.size() && (AText[End] == ' ' || AText[End] == '\t'))
        ++End;
    return End < AText.size() && AText[End] == '=';
}

// The end of a password value beginning at AStart: a quoted one's closing quote; else where the
// next parameter begins (after blanks, or in a URI's query after "&"), or the text's end, so a
// value holding "&" or a blank is covered whole.
size_t PasswordValueEnd(const std::string &AText, size_t AStart, bool AInQuery)
{
    if (AStart < AText.size() && (AText[AStart] == '\'' || AText[AStart] == '"')) {
        for (size_t Index = AStart + 1; Index < AText.size(); ++Index) {
            if (AText[Index] == '\\')
                ++Index;
            else if (AText[Index] == AText[AStart])
                return Index + 1;
        }
        return AText.size();
    }
    for (size_t Index = AStart; Index < AText.size(); ++Index) {
        if (AInQuery && AText[Index] == '&' && ParameterAt(AText, Index + 1))
            return Index;
        if (!IsBlank(AText[Index]))
            continue;
        size_t Next = Index;
        while (Next < AText.size() && IsBlank(AText[Next]))
            ++Next;
        if (Next == AText.size() || ParameterAt(AText, Next))
            return Index;
    }
    return AText.size();
}

// The value of every key holding "password" (password=, PGPASSWORD=, a URI's ?password=).
void AddPasswordValues(const std::string &AText, std::vector<std::pair<size_t, size_t>> &AParts)
{
    const std::string Lower = LowerText(AText);
    const std::string Key = "password";
    for (size_t Found = Lower.find(Key); Found != std::string::npos;
         Found = Lower.find(Key, Found + Key.size())) {
        const size_t Equals = Lower.find_first_not_of(" \t", Found + Key.size());
        if (Equals == std::string::npos || Lower[Equals] != '=')
            continue;
        size_t NameStart = Found;
        while (NameStart > 0 && IsNameCharacter(AText[NameStart - 1]))
            --NameStart;
        const bool InQuery =
            NameStart > 0 && (AText[NameStart - 1] == '?' || AText[NameStart - 1] == '&');
        const size_t Value = std::min(Lower.find_first_not_of(" \t", Equals + 1), AText.size());
        AParts.emplace_back(Value, PasswordValueEnd(AText, Value, InQuery));
    }
}

// A URI's password in the piece [AStart, AEnd) of AText: between the user's name and the last
// "@", after the scheme however mistyped ("postgresql:/", "postgresql: //", "postgresql//",
// "--store=postgresql://"), or with no scheme before "USER:PASSWORD@".
void AddUriPassword(const std::string &AText, size_t AStart, size_t AEnd,
                    std::vector<std::pair<size_t, size_t>> &AParts)
{
    const size_t At = AText.rfind('@', AEnd - 1);
    if (At == std::string::npos || At < AStart || At >= AEnd)
        return;
    size_t Index = AStart;
    while (Index < At && IsBlank(AText[Index]))
        ++Index;
    // An option written with its value: --store=...
    if (AText.compare(Index, 2, "--") == 0) {
        const size_t Equals = AText.find('=', Index);
        if (Equals != std::string::npos && Equals < At)
            Index = Equals + 1;
    }
    size_t SchemeColon = std::string::npos;
    size_t Scheme = Index;
    while (Scheme < At && (std::isalnum(static_cast<unsigned char>(AText[Scheme])) ||
                           AText[Scheme] == '+' || AText[Scheme] == '-' || AText[Scheme] == '.'))
        ++Scheme;
    if (Scheme > Index && Scheme < At && (AText[Scheme] == ':' || AText[Scheme] == '/')) {
        if (AText[Scheme] == ':')
            SchemeColon = Scheme++;
        while (Scheme < At && IsBlank(AText[Scheme]))
            ++Scheme;
        Index = Scheme;
    }
    bool Slashes = false;
    while (Index < At && AText[Index] == '/') {
        ++Index;
        Slashes = true;
    }
    const size_t Colon = AText.find(':', Index);
    if (Colon < At) {
        AParts.emplace_back(Colon + 1, At);
        return;
    }
    // "USER:PASSWORD@HOST" with no scheme: the colon taken for a scheme's was the user's.
    const std::string User = AText.substr(Index, At - Index);
    if (SchemeColon != std::string::npos && !Slashes &&
        User.find_first_of("= \t\n\r") == std::string::npos)
        AParts.emplace_back(SchemeColon + 1, At);
}

// The parts of AText that may be a secret, each as [start, end).
std::vector<std::pair<size_t, size_t>> SecretParts(const std::string &AText)
{
    std::vector<std::pair<size_t, size_t>> Parts;
    AddPasswordValues(AText, Parts);
    // A SQLite file's name is a file's name, whatever it holds.
    if (StartsWith(AText, SQLITE_SCHEME))
        return Parts;
    // The whole text, so a password holding a double quote is seen whole; then each piece
    // between double quotes on its own, as libpq quotes what it repeats of a text.
    AddUriPassword(AText, 0, AText.size(), Parts);
    if (AText.find('"') == std::string::npos)
        return Parts;
    size_t Start = 0;
    for (size_t Index = 0; Index <= AText.size(); ++Index)
        if (Index == AText.size() || AText[Index] == '"') {
            if (Index > Start)
                AddUriPassword(AText, Start, Index, Parts);
            Start = Index + 1;
        }
    return Parts;
}

} // namespace

std::string RedactedStoreText(const std::string &AText)
{
    std::vector<std::pair<size_t, size_t>> Parts = SecretParts(AText);
    std::sort(Parts.begin(), Parts.end());
    std::string Text;
    size_t Shown = 0;
    for (const auto &[Start, End] : Parts) {
        if (End <= Shown)
            continue;
        if (Start >= Shown) {
            Text += AText.substr(Shown, Start - Shown);
            Text += "[redacted]";
        }
        Shown = End;
    }
    return Text + AText.substr(std::min(Shown, AText.size()));
}

bool MayBeginStoreText(const std::string &AText)
{
    const std::string Lower = LowerText(AText);
    return BeginsWithScheme(AText) || StartsWith(Lower, "postgres") ||
           Lower.find("password") != std::string::npos || RedactedStoreText(AText) != AText;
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
        if (RedactedStoreText(ConnInfo) != ConnInfo)
            throw EPosError("Give the PostgreSQL password in ~/.pgpass, not in --store.");
        return OpenPostgresBackOfficeStore(ConnInfo);
    }
    return OpenSqliteBackOfficeStore(SqliteStorePath(AStore), AUse);
}

std::string SqliteStorePath(const std::string &AStore)
{
    if (!PostgresScheme(AStore).empty())
        return "";
    return StartsWith(AStore, SQLITE_SCHEME) ? AStore.substr(std::strlen(SQLITE_SCHEME)) : AStore;
}
