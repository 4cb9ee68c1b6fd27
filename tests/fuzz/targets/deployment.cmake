# The deployment's readers, validators and writes, without Qt.
zelko_fuzz_backoffice_library(zelko_fuzz_deployment
                              SOURCES uBackOfficeConfigurationApply.cpp
                                      uBackOfficeConfigurationCatalog.cpp
                                      uBackOfficeConfigurationPrinters.cpp
                                      uBackOfficeConfigurationRows.cpp
                              LINKS zelko_store)
zelko_fuzz_target(deployment zelko_fuzz_deployment)
