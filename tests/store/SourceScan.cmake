# The line scan the source checks share.

# Sets OUT to "  <unit>:<line>: <text>" for each line, of the .cpp and .h units below the folders
# listed in FOLDERS_VAR (relative to SOURCE_DIR), that matches a pattern listed in PATTERNS_VAR.
# Units whose relative path matches SKIP (when not empty) are left out.
function(zelko_scan_sources OUT FOLDERS_VAR PATTERNS_VAR SKIP)
    set(FOUND "")
    foreach(FOLDER IN LISTS ${FOLDERS_VAR})
        file(GLOB_RECURSE UNITS RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${FOLDER}/*.cpp"
             "${SOURCE_DIR}/${FOLDER}/*.h")
        foreach(UNIT IN LISTS UNITS)
            if(SKIP AND UNIT MATCHES "${SKIP}")
                continue()
            endif()
            # One list element per line: ';' and brackets would split or join elements.
            file(READ "${SOURCE_DIR}/${UNIT}" CONTENT)
            string(REPLACE ";" "<semicolon>" CONTENT "${CONTENT}")
            string(REPLACE "[" "<open>" CONTENT "${CONTENT}")
            string(REPLACE "]" "<close>" CONTENT "${CONTENT}")
            string(REPLACE "\n" ";" LINES "${CONTENT}")
            set(NUMBER 0)
            foreach(LINE IN LISTS LINES)
                math(EXPR NUMBER "${NUMBER} + 1")
                foreach(PATTERN IN LISTS ${PATTERNS_VAR})
                    if(LINE MATCHES "${PATTERN}")
                        string(STRIP "${LINE}" TEXT)
                        string(REPLACE "<semicolon>" "\;" TEXT "${TEXT}")
                        list(APPEND FOUND "  ${UNIT}:${NUMBER}: ${TEXT}")
                        break()
                    endif()
                endforeach()
            endforeach()
        endforeach()
    endforeach()
    set(${OUT} "${FOUND}" PARENT_SCOPE)
endfunction()
