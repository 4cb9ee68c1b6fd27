# The booking cache, list texts, check-in and import on a real store, without widgets (the
# devices library for the card settings and the printer probe of the sync request's units).
add_library(zelko_fuzz_bookings STATIC
            ${CMAKE_SOURCE_DIR}/backoffice/uBookingArrivals.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBookingListTexts.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeRequest.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeConfiguration.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeStock.cpp
            ${CMAKE_SOURCE_DIR}/backoffice/uBackOfficeSettings.cpp)
target_include_directories(zelko_fuzz_bookings PUBLIC ${CMAKE_SOURCE_DIR}/backoffice)
target_link_libraries(zelko_fuzz_bookings PUBLIC zelko_fuzz_backoffice_verdict zelko_devices
                      zelko_identity)
set_target_properties(zelko_fuzz_bookings PROPERTIES AUTOMOC OFF)
target_compile_options(zelko_fuzz_bookings PRIVATE ${ZELKO_WARNINGS})
zelko_fuzz_target(booking_answers zelko_fuzz_bookings)
