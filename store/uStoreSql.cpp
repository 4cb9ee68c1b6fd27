// The generic SQL calls and their transaction rules: one shared transaction per database.
#include "uStoreSql.h"

#include <cctype>

// Turns a zero-based parameter index into its placeholder name, so index 0 gives "p1" and index 4
// gives "p5", matching the :p1 to :p5 of the bills UPDATE in settlement.
std::string ParamName(int AIndex0)
{
    // Built by appending: GCC 12 warns falsely about a literal plus a temporary here.
    std::string Name("p");
    Name += std::to_string(AIndex0 + 1);
    return Name;
}

// Converts a parameter by its kind; a null parameter, and any kind the switch does not return for,
// falls through to SQL NULL.
TSqlValue SqlValue(const TDbParam &AParam)
{
    switch (AParam.Kind()) {
    case TDbParam::TKind::dkInteger:
        return TSqlValue::Integer(AParam.Integer());
    case TDbParam::TKind::dkReal:
        return TSqlValue::Real(AParam.Real());
    case TDbParam::TKind::dkText:
        return TSqlValue::Text(AParam.Text());
    case TDbParam::TKind::dkNull:
        break;
    }
    return TSqlValue::Null();
}

// Binds strictly by list position, so a statement must number its placeholders from :p1 in the
// order its values are passed.
void BindParamsByName(TSqlQuery &AQuery, const TDbParams &AParams)
{
    for (size_t Index = 0; Index < AParams.size(); ++Index)
        AQuery.BindValue(ParamName(static_cast<int>(Index)), SqlValue(AParams[Index]));
}

namespace {

// A failed write undoes whatever is active, whoever started it.
void RollbackQuietly(TSqlTransaction &ATransaction)
{
    // Errors from the rollback itself are swallowed so that the caller's rethrow carries the
    // original failure, not the rollback's.
    try {
        if (ATransaction.Active())
            ATransaction.Rollback();
    } catch (...) {
    }
}

bool IsWordCharacter(char ACharacter)
{
    // The cast keeps bytes above 127 valid for isalnum; underscore counts so that a name like
    // sale_no reads as one word.
    return std::isalnum(static_cast<unsigned char>(ACharacter)) || ACharacter == '_';
}

// The next word from APosition on (blanks skipped), upper-cased; APosition ends after it.
std::string NextWord(const std::string &ASql, size_t &APosition)
{
    // From position 0 in "  create table", this skips two blanks, takes "create" and leaves
    // APosition at 8; if a symbol follows the blanks, the word is empty and APosition stops at
    // that symbol.
    while (APosition < ASql.size() && std::isspace(static_cast<unsigned char>(ASql[APosition])))
        ++APosition;
    const size_t Start = APosition;
    while (APosition < ASql.size() && IsWordCharacter(ASql[APosition]))
        ++APosition;
    std::string Word = ASql.substr(Start, APosition - Start);
    for (char &Character : Word)
        Character = static_cast<char>(std::toupper(static_cast<unsigned char>(Character)));
    return Word;
}

// Puts the schema before the object a CREATE, ALTER or PRAGMA names when the text gives
// none, so the statement lands in the file its kind names. Anything else is left as it is.
std::string QualifyObjectName(const std::string &ASql, const std::string &ASchema)
{
    size_t Position = 0;
    const std::string First = NextWord(ASql, Position);
    if (First == "PRAGMA") {
        size_t After = Position;
        NextWord(ASql, After);
        while (After < ASql.size() && std::isspace(static_cast<unsigned char>(ASql[After])))
            ++After;
        if (After < ASql.size() && ASql[After] == '.')
            return ASql;
        while (Position < ASql.size() && std::isspace(static_cast<unsigned char>(ASql[Position])))
            ++Position;
        return ASql.substr(0, Position) + ASchema + "." + ASql.substr(Position);
    }
    // DROP finds its object in whichever file holds it, a temporary one included.
    if (First != "CREATE" && First != "ALTER")
        return ASql;
    size_t NamePosition = Position;
    std::string Word = NextWord(ASql, NamePosition);
    // Temporary objects keep their own schema, and UNIQUE is skipped so that CREATE UNIQUE INDEX
    // is handled like CREATE INDEX.
    if (Word == "TEMP" || Word == "TEMPORARY")
        return ASql;
    if (Word == "UNIQUE")
        Word = NextWord(ASql, NamePosition);
    if (Word != "TABLE" && Word != "INDEX" && Word != "TRIGGER" && Word != "VIEW")
        return ASql;
    // "IF NOT EXISTS" or "IF EXISTS" come before the name.
    size_t Probe = NamePosition;
    // For "IF NOT EXISTS", NamePosition moves past NOT and then past EXISTS; for "IF EXISTS", NOT
    // is not found, so it stays after IF and then moves past EXISTS.
    if (NextWord(ASql, Probe) == "IF") {
        NamePosition = Probe;
        if (NextWord(ASql, Probe) == "NOT")
            NamePosition = Probe;
        Probe = NamePosition;
        NextWord(ASql, Probe);
        NamePosition = Probe;
    }
    while (NamePosition < ASql.size() &&
           std::isspace(static_cast<unsigned char>(ASql[NamePosition])))
        ++NamePosition;
    size_t NameEnd = NamePosition;
    while (NameEnd < ASql.size() && IsWordCharacter(ASql[NameEnd]))
        ++NameEnd;
    size_t AfterName = NameEnd;
    while (AfterName < ASql.size() && std::isspace(static_cast<unsigned char>(ASql[AfterName])))
        ++AfterName;
    // An empty name means the text there starts with a quote or bracket, and a following dot means
    // a schema is already given; both leave the statement unchanged. Otherwise, with schema s,
    // "CREATE TABLE IF NOT EXISTS bills(" becomes "CREATE TABLE IF NOT EXISTS s.bills(".
    if (NameEnd == NamePosition || (AfterName < ASql.size() && ASql[AfterName] == '.'))
        return ASql;
    return ASql.substr(0, NamePosition) + ASchema + "." + ASql.substr(NamePosition);
}

// The schema catalogue a statement reads is the kind's own, not the core file's.
std::string QualifyCatalogue(const std::string &ASql, const std::string &ASchema)
{
    static const std::string CATALOGUES[] = {"sqlite_master", "sqlite_schema"};
    std::string Result = ASql;
    for (const std::string &Catalogue : CATALOGUES) {
        size_t Position = 0;
        while ((Position = Result.find(Catalogue, Position)) != std::string::npos) {
            // Only a whole word counts, and not one already after a dot, so "s.sqlite_master" and
            // "my_sqlite_master" are both left alone.
            const bool Whole = (Position == 0 || (!IsWordCharacter(Result[Position - 1]) &&
                                                  Result[Position - 1] != '.')) &&
                               (Position + Catalogue.size() >= Result.size() ||
                                !IsWordCharacter(Result[Position + Catalogue.size()]));
            if (Whole) {
                Result.insert(Position, ASchema + ".");
                // Skipping the inserted prefix and then the catalogue name keeps the same
                // occurrence from being found and prefixed again.
                Position += ASchema.size() + 1;
            }
            Position += Catalogue.size();
        }
    }
    return Result;
}

} // namespace

std::string QualifySqlForSchema(const std::string &ASql, const std::string &ASchema)
{
    // The object name is qualified first, then every catalogue reference in the result.
    return QualifyCatalogue(QualifyObjectName(ASql, ASchema), ASchema);
}

std::string TStoreSql::SqlFor(TDbKind AKind, const std::string &ASql) const
{
    const std::string Schema = SchemaName(AKind);
    // Only statements for a kind whose schema is not main are rewritten.
    if (Schema == "main")
        return ASql;
    return QualifySqlForSchema(ASql, Schema);
}

// Non-text values pass through AsFloat and Currency::FromDouble.
Currency FieldCurrency(const TSqlQuery &AQuery, const std::string &AName)
{
    // A number kept as text ('NaN', 'abc') is read as text, so it is refused rather than
    // silently taken as 0.
    return AQuery.IsText(AName) ? Currency::FromText(AQuery.AsString(AName))
                                : Currency::FromDouble(AQuery.AsFloat(AName));
}

Currency FieldCurrencyAt(const TSqlQuery &AQuery, int AIndex)
{
    // The same rule by column index, for reads that address columns by position.
    return AQuery.IsTextAt(AIndex) ? Currency::FromText(AQuery.AsStringAt(AIndex))
                                   : Currency::FromDouble(AQuery.AsFloatAt(AIndex));
}

void ExpectColumns([[maybe_unused]] const TSqlQuery &AQuery,
                   [[maybe_unused]] std::initializer_list<const char *> ANames)
{
#ifndef NDEBUG
    // Checks run only when NDEBUG is not defined; otherwise nothing is checked, which is why both
    // parameters are marked maybe_unused. Names must match in order, ignoring case, and the counts
    // must agree, so naming "id" and "total" for a read that also returns notes throws.
    int Index = 0;
    for (const char *Name : ANames) {
        if (Index >= AQuery.FieldCount() || !SameTextIgnoringCase(AQuery.FieldName(Index), Name))
            throw EPosError("Column " + std::to_string(Index) + " of a read is not \"" + Name +
                            "\".");
        ++Index;
    }
    if (Index != AQuery.FieldCount())
        throw EPosError("A read has more columns than it names.");
#endif
}

std::unique_ptr<TSqlQuery> TStoreSql::OpenQuery(TDbKind AKind, const std::string &ASql,
                                                const TDbParams &AParams)
{
    // A read outside a write runs on its own: its lock ends with its last row, so nothing
    // keeps a file from a backup or another reader between operations.
    auto Query = std::make_unique<TSqlQuery>(GetConn(AKind), SqlFor(AKind, ASql));
    // The caller owns the returned query, already open on its first row; its SQL is qualified for
    // the kind before binding.
    BindParamsByName(*Query, AParams);
    Query->Open();
    return Query;
}

template <typename TAction> void TStoreSql::RunWrite(TDbKind AKind, const TAction &AAction)
{
    TSqlTransaction &Transaction = GetTx(AKind);
    // The same transaction object decides both cases: an active one is joined and left for its
    // owner to commit.
    if (Transaction.Active()) {
        // Inside an operation's write: the statement is part of it and commits with it.
        try {
            AAction();
        } catch (...) {
            RollbackQuietly(Transaction);
            throw;
        }
        return;
    }
    // With no write open, the statement gets its own transaction, committed at once, so a lone
    // ExecSQL is still all or nothing; a failure rolls back and rethrows.
    Transaction.StartTransaction();
    try {
        AAction();
        Transaction.Commit();
    } catch (...) {
        RollbackQuietly(Transaction);
        throw;
    }
}

TReadRows TStoreSql::ReadAll(TDbKind AKind, const std::string &ASql, const TDbParams &AParams)
{
    TReadRows Rows;
    // Every row is copied out before returning, and the query is destroyed when the loop ends, so
    // its read lock is held no longer than the read.
    for (auto Query = OpenQuery(AKind, ASql, AParams); !Query->Eof(); Query->Next())
        Rows.emplace_back(*Query);
    return Rows;
}

void TStoreSql::ExecSQL(TDbKind AKind, const std::string &ASql, const TDbParams &AParams)
{
    // Goes through RunWrite: the statement joins an open write or commits on its own.
    RunWrite(AKind, [&] {
        TSqlQuery Query(GetConn(AKind), SqlFor(AKind, ASql));
        BindParamsByName(Query, AParams);
        Query.ExecSQL();
    });
}

void TStoreSql::ExecDirect(TDbKind AKind, const std::string &ASql)
{
    // Runs the text unbound, so it takes no parameters; it is still qualified and wrapped like
    // ExecSQL.
    RunWrite(AKind, [&] { GetConn(AKind).ExecuteDirect(SqlFor(AKind, ASql)); });
}

void TStoreSql::RequireActive(TDbKind AKind, const char *AMessage)
{
    if (!GetTx(AKind).Active())
        throw EPosError(AMessage);
}

void TStoreSql::ExecSQLInTransaction(TDbKind AKind, const std::string &ASql,
                                     const TDbParams &AParams)
{
    // Unlike ExecSQL, this refuses to run outside an open write and does no rollback of its own on
    // failure: the exception goes to whoever owns the transaction.
    RequireActive(AKind, "A database write transaction is required.");
    TSqlQuery Query(GetConn(AKind), SqlFor(AKind, ASql));
    BindParamsByName(Query, AParams);
    Query.ExecSQL();
}

void TStoreSql::ExecDirectInTransaction(TDbKind AKind, const std::string &ASql)
{
    RequireActive(AKind, "A database write transaction is required.");
    GetConn(AKind).ExecuteDirect(SqlFor(AKind, ASql));
}

int32_t TStoreSql::QueryInteger(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                                int32_t ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    // Only the first column of the first row is read; no row gives ADefault.
    return Query->Eof() ? ADefault : Query->AsIntegerAt(0);
}

Currency TStoreSql::QueryCurrency(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                                  Currency ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    // Column 0 is read through FieldCurrency, so a text value there goes through
    // Currency::FromText rather than a float read.
    return Query->Eof() ? ADefault : FieldCurrency(*Query, Query->FieldName(0));
}

std::string TStoreSql::QueryString(TDbKind AKind, const std::string &ASql, const TDbParams &AParams,
                                   const std::string &ADefault)
{
    auto Query = OpenQuery(AKind, ASql, AParams);
    return Query->Eof() ? ADefault : Query->AsStringAt(0);
}

bool TStoreSql::ColumnExists(TDbKind AKind, const std::string &ATableName,
                             const std::string &AColumnName)
{
    auto Query = OpenQuery(AKind, "PRAGMA table_info(" + ATableName + ");");
    for (; !Query->Eof(); Query->Next())
        if (SameTextIgnoringCase(Query->AsString("name"), AColumnName))
            return true;
    return false;
}

void TStoreSql::ExecSalesTransactionSQL(const std::string &ASql, const TDbParams &AParams)
{
    // The same as ExecSQLInTransaction, fixed to the sales database and with its own message.
    RequireActive(TDbKind::dbSales, "The sales transaction is not active.");
    TSqlQuery Query(GetConn(TDbKind::dbSales), SqlFor(TDbKind::dbSales, ASql));
    BindParamsByName(Query, AParams);
    Query.ExecSQL();
}

int64_t TStoreSql::QuerySalesTransactionInt64(const std::string &ASql, const TDbParams &AParams,
                                              int64_t ADefault)
{
    // Runs on the sales connection inside its open transaction, so it sees rows that write has not
    // yet committed; no row gives ADefault.
    RequireActive(TDbKind::dbSales, "The sales transaction is not active.");
    TSqlQuery Query(GetConn(TDbKind::dbSales), SqlFor(TDbKind::dbSales, ASql));
    BindParamsByName(Query, AParams);
    Query.Open();
    return Query.Eof() ? ADefault : Query.AsInt64At(0);
}
