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

set(FOLDERS admin backoffice devices identity lansync main till touch)

set(FOUND "")
foreach(FOLDER IN LISTS FOLDERS)
    file(GLOB_RECURSE UNITS RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${FOLDER}/*.cpp"
         "${SOURCE_DIR}/${FOLDER}/*.h")
    foreach(UNIT IN LISTS UNITS)
        if(UNIT MATCHES "^lansync/(core/)?uLanSyncStore[A-Za-z]*\\.(cpp|h)$")
            continue()
        endif()
        # One list element per line: ';' and brackets would split or join elements.
        file(READ "${SOURCE_DIR}/${UNIT}" CONTENT)
        string(REPLACE ";" "<semicolon>" CONTENT "${CONTENT}")
        string(REPLACE "[" "<open>" CONTENT "${CONTENT}")
        string(REPLACE "]" "<close>" CONTENT "${CONTENT}")
        string(REPLACE "\n" ";" LINES "${CONTENT}")
        set(HITS "")
        set(NUMBER 0)
        foreach(LINE IN LISTS LINES)
            math(EXPR NUMBER "${NUMBER} + 1")
            foreach(PATTERN IN LISTS SQL_PATTERNS)
                if(LINE MATCHES "${PATTERN}")
                    string(STRIP "${LINE}" TEXT)
                    string(REPLACE "<semicolon>" "\;" TEXT "${TEXT}")
                    list(APPEND HITS "  ${UNIT}:${NUMBER}: ${TEXT}")
                    break()
                endif()
            endforeach()
        endforeach()
        list(APPEND FOUND ${HITS})
    endforeach()
endforeach()

if(FOUND)
    string(REPLACE ";" "\n" FOUND "${FOUND}")
    message(FATAL_ERROR "SQL outside store/; move it behind a store operation:\n${FOUND}")
endif()
