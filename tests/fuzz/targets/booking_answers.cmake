# The booking cache, list texts, check-in and import on a real store, without widgets (the
# devices library for the card settings and the printer probe of the sync request's units).
zelko_fuzz_backoffice_library(zelko_fuzz_bookings
                              SOURCES uBookingArrivals.cpp uBookingListTexts.cpp
                                      uBackOfficeRequest.cpp uBackOfficeConfiguration.cpp
                                      uBackOfficeStock.cpp uBackOfficeSettings.cpp
                              LINKS zelko_fuzz_backoffice_verdict zelko_devices zelko_identity)
zelko_fuzz_target(booking_answers zelko_fuzz_bookings)
