# Fails unless the store's SQL layer is out of reach of the product's libraries: with the
# include folders the program itself is compiled with, the store's public header compiles and
# its SQL layer's header is not found. Run as
#   cmake -DCOMPILER=<c++> -DINCLUDES=<folders joined by |> -DWORK_DIR=<folder> -P SqlLayerInternal.cmake

string(REPLACE "|" ";" INCLUDES "${INCLUDES}")
set(FLAGS -std=c++20 -fsyntax-only)
foreach(FOLDER IN LISTS INCLUDES)
    list(APPEND FLAGS -I${FOLDER})
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})
function(zelko_probe OUT HEADER)
    set(SOURCE ${WORK_DIR}/probe_${HEADER}.cpp)
    file(WRITE ${SOURCE} "#include \"${HEADER}\"\nint main() { return 0; }\n")
    execute_process(COMMAND ${COMPILER} ${FLAGS} ${SOURCE} RESULT_VARIABLE RESULT
                    OUTPUT_QUIET ERROR_VARIABLE ERRORS)
    set(${OUT} ${RESULT} PARENT_SCOPE)
    set(${OUT}_ERRORS "${ERRORS}" PARENT_SCOPE)
endfunction()

zelko_probe(PUBLIC_RESULT uStore.h)
if(NOT PUBLIC_RESULT EQUAL 0)
    message(FATAL_ERROR "The store's public header does not compile:\n${PUBLIC_RESULT_ERRORS}")
endif()
zelko_probe(INTERNAL_RESULT uStoreSql.h)
if(INTERNAL_RESULT EQUAL 0)
    message(FATAL_ERROR "The store's SQL layer is reachable from outside store/.")
endif()
if(NOT INTERNAL_RESULT_ERRORS MATCHES "uStoreSql.h")
    message(FATAL_ERROR "The probe failed for another reason:\n${INTERNAL_RESULT_ERRORS}")
endif()
