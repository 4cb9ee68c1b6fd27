# The verdict and the plan of marks, without the store's databases or Qt.
zelko_fuzz_backoffice_library(zelko_fuzz_backoffice_verdict
                              SOURCES uBackOfficeVerdict.cpp uBackOfficeMarks.cpp
                              LINKS zelko_store)
zelko_fuzz_target(backoffice_response zelko_fuzz_backoffice_verdict)
