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
    if (!ShowRefusal(FSale.CheckBookingsAllowed()))
        return;
    SetBookingIdentity(FStore, CurrentBookingIdentityKey(FServices.Identity()));
    const TJson Bookings = LoadCachedBookings(FStore);
    if (Bookings.empty()) {
        FServices.BackOffice().RequestSync();
        ShowInformationBox("No bookings are saved on this till yet. A refresh has been "
                           "requested. Open Bookings again after the next successful sync.");
        return;
    }
    TJson Booking;
    if (!SelectBookingArrival(FStore, Bookings, Booking))
        return;
    const int64_t BookingId = Booking.contains("id") && Booking["id"].is_number_integer()
                                  ? Booking["id"].get<int64_t>()
                                  : 0;

    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
    if (LoadBookingArrival(FStore, BookingId, BillId, TableId, TableName, Key, Imported)) {
        if (Imported) {
            if (ShowRefusal(FSale.CheckImportedBookingBill(BillId)))
                OpenBillById(BillId);
            return;
        }
    } else {
        TBookingSeat Seat;
        if (!ShowRefusal(FSale.PrepareBookingSeat(Booking.value("type", std::string()), Seat)))
            return;
        if (Seat.AskTable) {
            int32_t Chosen = 0;
            if (!SelectTablePlan(Seat.FreeTables, FStore.CurrencyCode(), Chosen))
                return;
            FSale.ChooseBookingTable(Seat, Chosen);
        }
        TableId = Seat.TableId;
        TableName = Seat.TableName;
        std::string Error;
        if (!PrepareBookingArrival(FStore, Booking, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                   TableId, TableName, BillId, Key, Error)) {
            ShowWarningBox(Error);
            return;
        }
    }

    TJson Confirmed;
    TJson Arrival;
    TSaleSession::TBookingArrivalSteps Steps;
    Steps.CheckIn = [&](std::string &AError, bool &ASafeToRelease) {
        return CheckInBookingOnline(FServices.Identity(), FServices.BackOffice().CheckInPost(),
                                    BookingId, BillId, TableId, TableName, Key, Confirmed, Arrival,
                                    AError, ASafeToRelease);
    };
    Steps.Release = [&](bool ASafeToRelease) {
        return ReleaseRejectedBookingArrival(FStore, BookingId, ASafeToRelease);
    };
    Steps.Import = [&](std::string &AError) {
        int32_t ImportedBillId = 0;
        return ImportBookingArrival(FStore, Confirmed, Arrival, ImportedBillId, AError);
    };
    Steps.RecordError = [&](const std::string &AError) {
        RecordBookingArrivalError(FStore, BookingId, AError);
    };
    TSaleOutcome Arrived;
    {
        // The hourglass covers the wait for the back office, not the answers shown after it.
        TWaitCursor Wait;
        Arrived = TSaleSession::ArriveBookedParty(Steps, TableName);
    }
    if (!ShowRefusal(Arrived))
        return;
    OpenBillById(BillId);
    FServices.BackOffice().RequestSync();
    ShowOutcome(Arrived);
}
