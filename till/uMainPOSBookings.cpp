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
    // Override cursors stack in Qt, so each construction is balanced by exactly one restore in the
    // destructor.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    // Copying is deleted so that no copy can restore the cursor a second time.
    TWaitCursor(const TWaitCursor &) = delete;
    TWaitCursor &operator=(const TWaitCursor &) = delete;
};

} // namespace

void TfrmMainPOS::BookingsClick()
{
    // What the check-in confirmed, kept for the import of the arrived booking.
    TJson Confirmed;
    // Confirmed and Arrival live on this method's stack and are captured by reference, so the
    // steps built below are valid only while PressBookings runs.
    TJson Arrival;
    TBookingsDesk Desk;
    // The identity is set again on every call, before the cached bookings are read.
    Desk.CachedBookings = [this] {
        FServices.BackOffice().Bookings().SetIdentity(
            CurrentBookingIdentityKey(FServices.Identity()));
        return FServices.BackOffice().Bookings().LoadCached();
    };
    Desk.ChooseBooking = [this](const TJson &ABookings, TJson &ABooking) {
        return SelectBookingArrival(FStore, ABookings, ABooking);
    };
    // Fills the reservation's bill, table, key and imported fields from what the back office holds
    // for the booking.
    Desk.LoadReservation = [this](int64_t ABookingId, TBookingReservation &AReservation) {
        return FServices.BackOffice().Bookings().LoadArrival(
            ABookingId, AReservation.BillId, AReservation.TableId, AReservation.TableName,
            AReservation.Key, AReservation.Imported);
    };
    Desk.Reserve = [this](const TJson &ABooking, TBookingReservation &AReservation,
                          std::string &AError) {
        // The reservation is made in the name of the clerk signed on at the moment the step runs.
        return FServices.BackOffice().Bookings().PrepareArrival(
            ABooking, FSale.Clerk().UserId, FSale.Clerk().UserName, AReservation.TableId,
            AReservation.TableName, AReservation.BillId, AReservation.Key, AError);
    };
    Desk.Arrival = [this, &Confirmed, &Arrival](const TBookedParty &AParty) {
        // The booking id and reservation are copied so the steps keep them after the party passed
        // in is gone.
        const int64_t BookingId = AParty.BookingId;
        const TBookingReservation Reservation = AParty.Reservation;
        // The hourglass covers each wait for the back office, not the answers shown after.
        TBookingArrivalSteps Steps;
        // CheckIn fills Confirmed and Arrival, which Import then reads, so Import only has a
        // confirmed arrival to work from after CheckIn has run.
        Steps.CheckIn = [this, &Confirmed, &Arrival, BookingId, Reservation](std::string &AError,
                                                                             bool &ASafeToRelease) {
            const TWaitCursor Wait;
            return CheckInBookingOnline(FServices.Identity(), FServices.BackOffice().CheckInPost(),
                                        BookingId, Reservation.BillId, Reservation.TableId,
                                        Reservation.TableName, Reservation.Key, Confirmed, Arrival,
                                        AError, ASafeToRelease);
        };
        Steps.Release = [this, BookingId](bool ASafeToRelease) {
            const TWaitCursor Wait;
            return FServices.BackOffice().Bookings().ReleaseRejectedArrival(BookingId,
                                                                            ASafeToRelease);
        };
        Steps.Import = [this, &Confirmed, &Arrival](std::string &AError) {
            const TWaitCursor Wait;
            // The bill id written by the import is not used afterwards.
            int32_t ImportedBillId = 0;
            return FServices.BackOffice().Bookings().ImportArrival(Confirmed, Arrival,
                                                                   ImportedBillId, AError);
        };
        Steps.RecordError = [this, BookingId](const std::string &AError) {
            const TWaitCursor Wait;
            FServices.BackOffice().Bookings().RecordArrivalError(BookingId, AError);
        };
        return Steps;
    };
    // The session decides which of these steps to call; the screen draws what it returns.
    DrawSale(FSale.Tables().PressBookings(Desk, FDialogs));
}
