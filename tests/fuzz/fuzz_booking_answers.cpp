// Bookings from the back office: any bytes that parse as JSON go in as a sync answer's booking
// list (cache, list texts) and as the answer to a check-in of a reserved arrival (check-in,
// import). A refused list leaves the cache as it was; an import is whole or absent.
#include "uBookingArrivals.h"
#include "uBookingListTexts.h"
#include "uFuzzStore.h"
#include "uFuzzTillIdentity.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace {

using TJson = nlohmann::ordered_json;

constexpr TDbKind SALES = TDbKind::dbSales;
constexpr int64_t SITE = 7;

std::string GAnswer;

// The store has a product and the run a till identity.
TStore &BookingStore()
{
    return FuzzStore([](TStore &AStore, const std::string &AFolder) {
        UseFuzzTillIdentity(AFolder);
        AStore.Sql().ExecSQL(
            TDbKind::dbCatalog,
            "INSERT INTO products (plu_code, name, price) VALUES ('P1','Soup',1);");
    });
}

// Check-ins are answered with the input.
bool AnswerWithInput(const std::string &, const std::string &, std::string &AResponse,
                     std::string &)
{
    AResponse = GAnswer;
    return true;
}

int32_t Count(TStore &AStore, const std::string &ASql, const TDbParams &AParams = {})
{
    return AStore.Sql().QueryInteger(SALES, ASql, AParams, -1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const std::string Bytes(reinterpret_cast<const char *>(AData), ASize);
    const TJson Input = TJson::parse(Bytes, nullptr, false);
    TStore &Store = BookingStore();
    for (const char *Table : {"bills", "bill_lines", "bill_tenders"})
        Store.Sql().ExecSQL(SALES, std::string("DELETE FROM ") + Table + ";");
    // The reserved bill is bill 1 each time, so a seed can confirm it.
    Store.Sql().ExecSQL(SALES, "DELETE FROM sqlite_sequence WHERE name='bills';");
    TBookingArrivals(Store).EnsureSchema();
    Store.Sql().ExecSQL(SALES, "DELETE FROM booking_arrivals;");
    const TTillIdentity Identity = FuzzTillIdentity(Store.BaseDir());
    TBookingArrivals(Store).SetSite(CurrentBookingIdentityKey(Identity), SITE);

    // As the booking list of a sync answer: stored whole or not at all.
    const TJson Kept = TJson::array({{{"id", 1}, {"customer_id", SITE}}});
    TBookingArrivals(Store).StoreCache(&Kept);
    if (!Input.is_discarded()) {
        TBookingArrivals(Store).ApplySyncAnswer(TJson{{"booking_site_customer_id", SITE},
                                                      {"booking_sync_available", true},
                                                      {"bookings", Input}});
        const int32_t Cached = Count(Store, "SELECT COUNT(*) FROM booking_cache;");
        // Replaced whole or not at all.
        FUZZ_CHECK(!Input.is_array() || Cached == 1 ||
                   Cached == static_cast<int32_t>(Input.size()));
        for (const auto &Booking : TBookingArrivals(Store).LoadCached()) {
            BookingRowTexts(TBookingArrivals(Store), Booking);
            BookingDetailLines(Booking);
        }
    }

    // As the answer to the check-in of a reserved arrival.
    const TJson Reserved = {{"id", 1},
                            {"customer_id", SITE},
                            {"status", "CONFIRMED"},
                            {"currency_code", "GBP"},
                            {"items", TJson::array()}};
    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    FUZZ_CHECK(
        TBookingArrivals(Store).PrepareArrival(Reserved, 7, "Ann", 0, "", BillId, Key, Error));
    GAnswer = Bytes;
    TJson Booking;
    TJson Arrival;
    bool Safe = false;
    if (!CheckInBookingOnline(Identity, AnswerWithInput, 1, BillId, 0, "", Key, Booking, Arrival,
                              Error, Safe)) {
        FUZZ_CHECK(!Error.empty() && Booking.is_null() && Arrival.is_null());
        if (TBookingArrivals(Store).ReleaseRejectedArrival(1, Safe))
            FUZZ_CHECK(Count(Store, "SELECT COUNT(*) FROM booking_arrivals;") == 0);
        return 0;
    }
    int32_t Imported = 0;
    const bool Done = TBookingArrivals(Store).ImportArrival(Booking, Arrival, Imported, Error);
    const int32_t Lines = Count(Store, "SELECT COUNT(*) FROM bill_lines;");
    const int32_t Tenders = Count(Store, "SELECT COUNT(*) FROM bill_tenders;");
    if (Done) {
        FUZZ_CHECK(Imported == BillId && Lines == static_cast<int32_t>(Booking["items"].size()) &&
                   Tenders <= 1);
    } else {
        FUZZ_CHECK(!Error.empty() && Lines == 0 && Tenders == 0);
    }
    return 0;
}
