# Run by ctest when it starts: one entry per suite of a test program, read from the built
# program itself. Set by the caller: PROGRAM, LABEL, WORKING_DIR and SUITES_FILE.
if(NOT EXISTS "${PROGRAM}")
    add_test("${LABEL}.NOT_BUILT" "${PROGRAM}")
    return()
endif()

set(LONGEST_SUITES main.StartFaultsTest store.TCrashTest main.TKioskProcessTest
                   sale.TSaleJournalKillTest sale.TSaleStartKillTest till.TCardTenderTest
                   till.TRefundModeTest
                   backoffice.TBookingEndToEndTest)
# Two hundred bodies that must each keep the service's body rate: run beside the rest of the
# suite, a loaded machine reads them slower than they are sent and the service rightly cuts
# them, so they run alone. So do the bodies that must be refused before any is cut.
set(ALONE_SUITES backoffice_service.Engines/TTricklingBodiesTest
                 backoffice_service.Engines/TBodiesThatStopTest
                 backoffice_service.Engines/TBodiesLetGoTest)

if(NOT EXISTS "${SUITES_FILE}" OR "${PROGRAM}" IS_NEWER_THAN "${SUITES_FILE}"
   OR "${CMAKE_CURRENT_LIST_FILE}" IS_NEWER_THAN "${SUITES_FILE}")
    execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
                    WORKING_DIRECTORY "${WORKING_DIR}"
                    OUTPUT_VARIABLE LISTING
                    ERROR_VARIABLE LISTING_ERRORS
                    RESULT_VARIABLE RESULT
                    TIMEOUT 300)
    if(NOT RESULT EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} could not list its tests (${RESULT}):\n"
                            "${LISTING}${LISTING_ERRORS}")
    endif()
    # A suite starts its line and ends in '.', its tests are indented below it; what follows
    # '#' names the parameter or type. Brackets and ';' would upset the list split.
    string(REGEX REPLACE "[][;]" " " LISTING "${LISTING}")
    string(REGEX MATCHALL "\n[^ \n][^\n]*" SUITE_LINES "\n${LISTING}")
    set(CONTENT "")
    foreach(LINE IN LISTS SUITE_LINES)
        string(REGEX REPLACE "#.*$" "" LINE "${LINE}")
        string(STRIP "${LINE}" LINE)
        if(NOT LINE MATCHES "^(.+)\\.$")
            continue()
        endif()
        set(SUITE "${CMAKE_MATCH_1}")
        if(SUITE MATCHES "^DISABLED_")
            continue()
        endif()
        set(NAME "${LABEL}.${SUITE}")
        # A clean build has no timings yet, so the longest suites are named to start first
        # and no core sits idle at the end while one of them runs alone.
        set(COST 0)
        list(FIND LONGEST_SUITES "${NAME}" LONGEST)
        if(LONGEST GREATER -1)
            set(COST 1000)
        endif()
        set(SERIAL OFF)
        list(FIND ALONE_SUITES "${NAME}" ALONE)
        if(ALONE GREATER -1)
            set(SERIAL ON)
        endif()
        # Far above the slowest suite on a busy 2-core machine: only a hang meets it.
        string(APPEND CONTENT
               "add_test([==[${NAME}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${SUITE}.*]==])\n"
               "set_tests_properties([==[${NAME}]==] PROPERTIES LABELS [==[${LABEL}]==] "
               "TIMEOUT 3600 COST ${COST} RUN_SERIAL ${SERIAL} "
               "WORKING_DIRECTORY [==[${WORKING_DIR}]==])\n")
    endforeach()
    file(WRITE "${SUITES_FILE}" "${CONTENT}")
endif()
include("${SUITES_FILE}")
