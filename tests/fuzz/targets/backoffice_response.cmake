# The verdict and the plan of marks, without the store's databases or Qt.
add_library(zelko_fuzz_backoffice_verdict STATIC ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeVerdict.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeMarks.cpp)
target_include_directories(zelko_fuzz_backoffice_verdict PUBLIC ${CMAKE_SOURCE_DIR}/backoffice)
target_link_libraries(zelko_fuzz_backoffice_verdict PUBLIC zelko_store)
set_target_properties(zelko_fuzz_backoffice_verdict PROPERTIES AUTOMOC OFF)
target_compile_options(zelko_fuzz_backoffice_verdict PRIVATE ${ZELKO_WARNINGS})
zelko_fuzz_target(backoffice_response zelko_fuzz_backoffice_verdict)
