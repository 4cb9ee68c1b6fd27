# Fails when code reaches the store through a process-wide object instead of the store it was
# given, or when the touch widgets name the store at all. Run as
#   cmake -DSOURCE_DIR=<repository> -P StorePassedDown.cmake

# The old global and its create and free procedures, as whole words: TStore and uStore.h do
# not match.
set(GLOBAL_PATTERN "(^|[^A-Za-z0-9_])(DbManager|CreateDbManager|FreeDbManager)([^A-Za-z0-9_]|$)")
set(GLOBAL_FOLDERS admin backoffice backoffice-service bench devices identity lansync main office
                   platform sale store tests till touch)
# The touch widgets read and write through values and callbacks their callers give them.
set(TOUCH_PATTERN
    "(^|[^A-Za-z0-9_])(T(Core|Staff|Sales|Printer|Catalog|Modifier|Attendance)?Store|u(Core|Staff|Sales|Printer|Catalog|Modifier|Attendance)?Store\\.h)([^A-Za-z0-9_]|$)")
# The store's name before it was split by database file.
set(OLD_NAME_PATTERN "(^|[^A-Za-z0-9_])(TDbManager[A-Za-z0-9_]*|uDbManager\\.(h|cpp))([^A-Za-z0-9_]|$)")

include(${CMAKE_CURRENT_LIST_DIR}/SourceScan.cmake)
zelko_scan_sources(GLOBAL_USES GLOBAL_FOLDERS GLOBAL_PATTERN "")
set(TOUCH_FOLDERS touch)
zelko_scan_sources(TOUCH_USES TOUCH_FOLDERS TOUCH_PATTERN "")
zelko_scan_sources(OLD_NAME_USES GLOBAL_FOLDERS OLD_NAME_PATTERN "")
set(FOUND ${GLOBAL_USES} ${TOUCH_USES} ${OLD_NAME_USES})

if(FOUND)
    string(REPLACE ";" "\n" FOUND "${FOUND}")
    message(FATAL_ERROR "The store is passed down, never reached through a global, is called TStore, "
                        "and the touch widgets do not name it:\n${FOUND}")
endif()
