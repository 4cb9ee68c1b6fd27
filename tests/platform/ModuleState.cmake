# Fails when the libraries hold mutable state at namespace scope or in a static that is not on
# the list below. By the tree's naming, such a variable is called G<Name>; a static of any name
# counts. The listed ones are process-wide on purpose, seams for tests, or not yet moved into
# the object that owns them. Run as
#   cmake -DSOURCE_DIR=<repository> -P ModuleState.cmake

cmake_policy(SET CMP0057 NEW)

set(FOLDERS admin backoffice backoffice-service devices identity lansync main money office platform
            store till touch)
# A G-named variable defined at the start of a line, or a static variable inside a function or
# class that is neither const nor constexpr.
set(PATTERNS
    "^(thread_local |static )?[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&]G[A-Z][a-z][A-Za-z0-9_]*( *=| *{|<open>|<semicolon>)"
    "^[ \t]+static (thread_local )?[A-Za-z_][A-Za-z0-9_:<>, ]*[ *&][A-Za-z_][A-Za-z0-9_]*( *=[^(]*| *{[^(]*)?<semicolon>[ \t]*$"
)
set(NOT_STATE "^[ \t]*static (const|constexpr|inline) ")

# unit:name of what stays.
set(ALLOWED
    # The signal handler can reach nothing else.
    "main/uProgram.cpp:GSignalPipe"
    # Nor can Qt's message handler, which holds Qt's start-up messages.
    "main/uProgram.cpp:Held"
    # One device or network printer takes one writer at a time, whichever object writes.
    "devices/uPrinterConnections.cpp:GConnectionsMutex"
    "devices/uPrinterConnections.cpp:GConnectionEnded"
    "devices/uPrinterConnections.cpp:GConnectionsInUse"
    # A thread's own failure scope.
    "devices/uPrinterConnections.cpp:GFailureScopeDepth"
    "devices/uPrinterConnections.cpp:GRecentFailures"
    # The HTTP library's one start-up per process.
    "platform/uHttpsClient.cpp:GCurlStarted"
    # A thread's own cause of its last failed back-office post, beside the post's reason.
    "platform/uBackOfficeHttp.cpp:GLastCause")

include(${CMAKE_CURRENT_LIST_DIR}/../store/SourceScan.cmake)
zelko_scan_sources(FOUND FOLDERS PATTERNS "")

set(UNLISTED "")
foreach(ENTRY IN LISTS FOUND)
    # "  <unit>:<line>: <text>"
    string(REGEX MATCH "^  ([^:]+):[0-9]+: (.*)$" PARTS "${ENTRY}")
    set(UNIT "${CMAKE_MATCH_1}")
    set(TEXT "${CMAKE_MATCH_2}")
    if(TEXT MATCHES "${NOT_STATE}")
        continue()
    endif()
    string(REGEX MATCH "([A-Za-z_][A-Za-z0-9_]*)( *=.*| *{.*|<open>.*)?;[ \t]*$" NAME_PART "${TEXT}")
    set(NAME "${CMAKE_MATCH_1}")
    if(NOT "${UNIT}:${NAME}" IN_LIST ALLOWED)
        list(APPEND UNLISTED "${ENTRY}")
    endif()
endforeach()

if(UNLISTED)
    string(REPLACE ";" "\n" UNLISTED "${UNLISTED}")
    message(FATAL_ERROR "Mutable state belongs to the object that owns it, passed down; this "
                        "is module-level state that is not on the list:\n${UNLISTED}")
endif()
