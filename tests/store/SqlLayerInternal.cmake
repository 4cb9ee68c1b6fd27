# Fails unless the store's SQL layer is out of reach of the product's libraries: with the
# include folders the program itself is compiled with, the store's public headers compile
# without bringing in the SQL layer's types, and its SQL layer's header is not found. Run as
#   cmake -DCOMPILER=<c++> -DINCLUDES=<folders joined by |> -DSTORE_DIR=<store folder>
#         -DWORK_DIR=<folder> -P SqlLayerInternal.cmake

string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
set(FLAGS -std=c++20 -fsyntax-only)
foreach(FOLDER IN LISTS INCLUDES)
    list(APPEND FLAGS -I${FOLDER})
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
function(zelko_probe OUT NAME TEXT)
    set(SOURCE ${WORK_DIR}/probe_${NAME}.cpp)
    file(WRITE ${SOURCE} "${TEXT}\nint main() { return 0; }\n")
    execute_process(COMMAND ${COMPILER} ${FLAGS} ${SOURCE} RESULT_VARIABLE RESULT
                    OUTPUT_QUIET ERROR_VARIABLE ERRORS)
    set(${OUT} ${RESULT} PARENT_SCOPE)
    set(${OUT}_ERRORS "${ERRORS}" PARENT_SCOPE)
endfunction()

zelko_probe(PUBLIC_RESULT public "#include \"uStore.h\"")
if(NOT PUBLIC_RESULT EQUAL 0)
    message(FATAL_ERROR "The store's public header does not compile:\n${PUBLIC_RESULT_ERRORS}")
endif()

# Every public header of the store at once, then a value of the SQL layer's own: it must not
# be complete, so no unit outside store/ sees the layer through the store.
file(GLOB HEADERS RELATIVE ${STORE_DIR} ${STORE_DIR}/*.h)
set(TEXT "")
foreach(HEADER IN LISTS HEADERS)
    string(APPEND TEXT "#include \"${HEADER}\"\n")
endforeach()
zelko_probe(HEADERS_RESULT headers "${TEXT}#include \"uStore.h\"\nstatic TSqlValue Probe;")
if(HEADERS_RESULT EQUAL 0)
    message(FATAL_ERROR "A public header of the store brings in the SQL layer's types.")
endif()
if(NOT HEADERS_RESULT_ERRORS MATCHES "TSqlValue")
    message(FATAL_ERROR "The probe failed for another reason:\n${HEADERS_RESULT_ERRORS}")
endif()

zelko_probe(INTERNAL_RESULT internal "#include \"uStoreSql.h\"")
if(INTERNAL_RESULT EQUAL 0)
    message(FATAL_ERROR "The store's SQL layer is reachable from outside store/.")
endif()
if(NOT INTERNAL_RESULT_ERRORS MATCHES "uStoreSql.h")
    message(FATAL_ERROR "The probe failed for another reason:\n${INTERNAL_RESULT_ERRORS}")
endif()
