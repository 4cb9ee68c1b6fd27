# The deployment's readers, validators and writes, without Qt.
add_library(zelko_fuzz_deployment STATIC
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeConfigurationApply.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeConfigurationCatalog.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeConfigurationPrinters.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeConfigurationRows.cpp)
target_include_directories(zelko_fuzz_deployment PUBLIC ${CMAKE_SOURCE_DIR}/backoffice)
target_link_libraries(zelko_fuzz_deployment PUBLIC zelko_store)
set_target_properties(zelko_fuzz_deployment PROPERTIES AUTOMOC OFF)
target_compile_options(zelko_fuzz_deployment PRIVATE ${ZELKO_WARNINGS})
zelko_fuzz_target(deployment zelko_fuzz_deployment)
