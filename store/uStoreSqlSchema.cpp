// Helpers shared by the schema steps: existence checks and additive column upgrades.
#include "uStoreSql.h"

bool TStoreSql::TableExists(TDbKind AKind, const std::string &ATableName)
{
    // Inside an operation's read or write the schema the connection holds is the file's.
    if (const std::optional<bool> Known = GetConn(AKind).KnownTable(SchemaName(AKind), ATableName))
        return *Known;
    return QueryInteger(AKind,
                        "SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name=:p1;",
                        {ATableName}, 0) > 0;
}

void TStoreSql::EnsureColumn(TDbKind AKind, const std::string &ATableName,
                             const std::string &AColumnName, const std::string &AColumnDefinition)
{
    if (ColumnExists(AKind, ATableName, AColumnName))
        return;
    ExecDirect(AKind, "ALTER TABLE " + ATableName + " ADD COLUMN " + AColumnName + " " +
                          AColumnDefinition + ";");
}
