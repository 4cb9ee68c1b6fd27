// Bookings at the till: the bookings key, which checks a booked party in with the back office
// and opens its bill.
#include "uMainPOS.h"

#include "uBookingArrivals.h"
#include "uBookingDialogs.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QApplication>
#include <QCursor>

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::ordered_json;

// The hourglass for as long as the object lives, whatever ends the wait.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

void TfrmMainPOS::BookingsClick()
{
    if (!EnsureSignedOn())
        return;
    if (!ShowRefusal(FSale.Tables().CheckBookingsAllowed()))
        return;
    FServices.BackOffice().Bookings().SetIdentity(CurrentBookingIdentityKey(FServices.Identity()));
    const TJson Bookings = FServices.BackOffice().Bookings().LoadCached();
    if (Bookings.empty()) {
        ObeyOutcome(TSaleTables::NoBookingsCached());
        return;
    }
    TJson Booking;
    if (!SelectBookingArrival(FStore, Bookings, Booking))
        return;

    TBookedPartySteps Seating;
    Seating.LoadReservation = [this](int64_t ABookingId, TBookingReservation &AReservation) {
        return FServices.BackOffice().Bookings().LoadArrival(
            ABookingId, AReservation.BillId, AReservation.TableId, AReservation.TableName,
            AReservation.Key, AReservation.Imported);
    };
    Seating.ChooseTable = [this](const TPosTableSummaryArray &AFreeTables, int32_t &ATableId) {
        return SelectTablePlan(AFreeTables, FStore.CurrencyCode(), ATableId);
    };
    Seating.Reserve = [this, &Booking](TBookingReservation &AReservation, std::string &AError) {
        return FServices.BackOffice().Bookings().PrepareArrival(
            Booking, FSale.Clerk().UserId, FSale.Clerk().UserName, AReservation.TableId,
            AReservation.TableName, AReservation.BillId, AReservation.Key, AError);
    };
    const TBookedParty Party = FSale.Tables().SeatBookedParty(Booking, Seating);
    if (!ShowRefusal(Party.Outcome))
        return;
    const int64_t BookingId = Party.BookingId;
    const int32_t BillId = Party.Reservation.BillId;
    if (!Party.CheckIn) {
        OpenBillById(BillId);
        return;
    }
    const int32_t TableId = Party.Reservation.TableId;
    const std::string &TableName = Party.Reservation.TableName;
    const std::string &Key = Party.Reservation.Key;

    TJson Confirmed;
    TJson Arrival;
    TBookingArrivalSteps Steps;
    Steps.CheckIn = [&](std::string &AError, bool &ASafeToRelease) {
        return CheckInBookingOnline(FServices.Identity(), FServices.BackOffice().CheckInPost(),
                                    BookingId, BillId, TableId, TableName, Key, Confirmed, Arrival,
                                    AError, ASafeToRelease);
    };
    Steps.Release = [&](bool ASafeToRelease) {
        return FServices.BackOffice().Bookings().ReleaseRejectedArrival(BookingId, ASafeToRelease);
    };
    Steps.Import = [&](std::string &AError) {
        int32_t ImportedBillId = 0;
        return FServices.BackOffice().Bookings().ImportArrival(Confirmed, Arrival, ImportedBillId,
                                                               AError);
    };
    Steps.RecordError = [&](const std::string &AError) {
        FServices.BackOffice().Bookings().RecordArrivalError(BookingId, AError);
    };
    TSaleOutcome Arrived;
    {
        // The hourglass covers the wait for the back office, not the answers shown after it.
        TWaitCursor Wait;
        Arrived = TSaleTables::ArriveBookedParty(Steps, TableName);
    }
    if (!ShowRefusal(Arrived))
        return;
    OpenBillById(BillId);
    ObeyOutcome(Arrived);
}
