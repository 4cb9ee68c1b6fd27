# Fails when code reaches the store through a process-wide object instead of the store it was
# given, or when the touch widgets name the store at all. Run as
#   cmake -DSOURCE_DIR=<repository> -P StorePassedDown.cmake

# The old global and its create and free procedures, as whole words: TDbManager and
# uDbManager.h do not match.
set(GLOBAL_PATTERN "(^|[^A-Za-z0-9_])(DbManager|CreateDbManager|FreeDbManager)([^A-Za-z0-9_]|$)")
set(GLOBAL_FOLDERS admin backoffice backoffice-service bench devices identity lansync main platform
                   store tests till touch)
# The touch widgets read and write through values and callbacks their callers give them.
set(TOUCH_PATTERN "(^|[^A-Za-z0-9_])(TDbManager|uDbManager\\.h)([^A-Za-z0-9_]|$)")

include(${CMAKE_CURRENT_LIST_DIR}/SourceScan.cmake)
zelko_scan_sources(GLOBAL_USES GLOBAL_FOLDERS GLOBAL_PATTERN "")
set(TOUCH_FOLDERS touch)
zelko_scan_sources(TOUCH_USES TOUCH_FOLDERS TOUCH_PATTERN "")
set(FOUND ${GLOBAL_USES} ${TOUCH_USES})

if(FOUND)
    string(REPLACE ";" "\n" FOUND "${FOUND}")
    message(FATAL_ERROR "The store is passed down, never reached through a global, and the touch "
                        "widgets do not name it:\n${FOUND}")
endif()
