# Fails when product code outside store/ holds SQL or reaches the SQL layer itself. Run as
#   cmake -DSOURCE_DIR=<repository> -P SqlOutsideStore.cmake
# The LAN sync keeps a database of its own (lansync/uLanSyncStore*), which may hold its SQL.

# SQL keyword sequences as statements are written here (upper-case keywords), and the SQL
# layer's calls; captions such as "Update" or "Select Group" match none of them.
set(SQL_PATTERNS
    "\"SELECT ([a-z_*1(]|DISTINCT|COUNT|COALESCE|MAX|MIN|SUM|CAST|NULLIF|IFNULL|CASE)"
    "SELECT .* FROM "
    "INSERT (OR [A-Z]+ )?INTO "
    "UPDATE [a-z_]+ SET "
    "DELETE FROM "
    "(CREATE|DROP|ALTER) (TABLE|INDEX|UNIQUE INDEX|TRIGGER|VIEW) "
    "PRAGMA "
    "\"(BEGIN|COMMIT|ROLLBACK|ATTACH|DETACH)[ ;\"]"
    "(->|\\.|[^A-Za-z_])(OpenQuery|ExecSQL|ExecSQLInTransaction|ExecDirect|ExecDirectInTransaction|ExecSalesTransactionSQL)\\("
    "(->|\\.)(QueryInteger|QueryString|QueryCurrency|QuerySalesTransactionInt64|GetConn|GetTx|SqlFor)\\("
    "[^A-Za-z_](TSqlQuery|TSqlConnection|TSqlTransaction)[^A-Za-z_]"
    "sqlite3_")

set(FOLDERS admin backoffice devices identity lansync main money office sale till touch)

include(${CMAKE_CURRENT_LIST_DIR}/SourceScan.cmake)
zelko_scan_sources(FOUND FOLDERS SQL_PATTERNS "^lansync/(core/)?uLanSyncStore[A-Za-z]*\\.(cpp|h)$")

if(FOUND)
    string(REPLACE ";" "\n" FOUND "${FOUND}")
    message(FATAL_ERROR "SQL outside store/; move it behind a store operation:\n${FOUND}")
endif()
