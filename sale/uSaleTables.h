// Tables and orders: the open bills and the table plan, error correction and cancelling a bill,
// order locations, online orders (reprints, prepaid completion) and booked parties.
#pragma once

#include "uAgeCheck.h"
#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleSessionPart.h"
#include "uSaleSettlement.h"
#include "uSaleStaff.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

// A bill on its way to a table: the table (0 until chosen), the free tables to choose from,
// and the customer's name (empty until given).
struct TTableStoring {
    int32_t TableId = 0;
    std::string TableName;
    TPosTableSummaryArray FreeTables;
    std::string CustomerName;
};

// The deliberate reprint of an online order's failed kitchen ticket.
struct TOnlineReprint {
    std::string Reference;
    std::string Question;
    std::string OrderKey;
};

// What the payment keys do with a bill already paid online or by its booking deposit:
// nothing when not Handled; else the refusal to show, or the question whose Yes completes it.
struct TPrepaidOffer {
    bool Handled = false;
    TSaleOutcome Refusal;
    std::string Question;
};

// Completing a prepaid bill: how it is paid and the balance the verified tender covers.
struct TPrepaidCompletion {
    std::string PaymentMethod;
    std::string PaymentCaption;
    Currency Balance;
};

// Where a booked party arriving now sits: the table chosen (0 for none), from the free tables
// when the booking is for a table and the till has tables.
struct TBookingSeat {
    bool AskTable = false;
    TPosTableSummaryArray FreeTables;
    int32_t TableId = 0;
    std::string TableName;
};

// The back office's part of a booked party's arrival, which the screen supplies.
struct TBookingArrivalSteps {
    // The back office checks the party in; false with AError when it did not, and
    // ASafeToRelease when it marked the refusal safe.
    std::function<bool(std::string &AError, bool &ASafeToRelease)> CheckIn;
    // The reserved bill and table let go after a refusal; true when released.
    std::function<bool(bool ASafeToRelease)> Release;
    // The confirmed booking's items on the reserved bill; false with AError.
    std::function<bool(std::string &AError)> Import;
    // The failure noted on the reservation.
    std::function<void(const std::string &AError)> RecordError;
};

// A booked party's reservation on this till: its bill, table and arrival key.
struct TBookingReservation {
    int32_t BillId = 0;
    int32_t TableId = 0;
    std::string TableName;
    std::string Key;
    bool Imported = false;
};

// The reads and writes of seating a booked party, which the screen supplies.
struct TBookedPartySteps {
    // The booking's reservation on this till; false when it has none.
    std::function<bool(int64_t ABookingId, TBookingReservation &AReservation)> LoadReservation;
    // The free table the clerk chose; false when none was chosen.
    std::function<bool(const TPosTableSummaryArray &AFreeTables, int32_t &ATableId)> ChooseTable;
    // An empty bill and an arrival key reserved for the party at AReservation's table (0
    // for none); false with AError.
    std::function<bool(TBookingReservation &AReservation, std::string &AError)> Reserve;
};

// Where a booked party goes: refused with what Outcome shows (nothing when no table was
// chosen); else its reservation, which is checked in (CheckIn) or, imported already, whose
// bill only opens.
struct TBookedParty {
    TSaleOutcome Outcome;
    int64_t BookingId = 0;
    TBookingReservation Reservation;
    bool CheckIn = false;
};

// The bookings key's work outside the sale, which the screen supplies: the bookings the back
// office left on the till, the list the arrived party is picked from, the party's reservation
// here and its check-in.
struct TBookingsDesk {
    // The bookings cached on the till; empty when there are none.
    std::function<nlohmann::ordered_json()> CachedBookings;
    // The booking whose party arrived; false when none was chosen.
    std::function<bool(const nlohmann::ordered_json &ABookings, nlohmann::ordered_json &ABooking)>
        ChooseBooking;
    // The booking's reservation on this till; false when it has none.
    std::function<bool(int64_t ABookingId, TBookingReservation &AReservation)> LoadReservation;
    // An empty bill and an arrival key reserved for the booking's party at AReservation's table
    // (0 for none); false with AError.
    std::function<bool(const nlohmann::ordered_json &ABooking, TBookingReservation &AReservation,
                       std::string &AError)>
        Reserve;
    // The back office's check-in of the party reserved.
    std::function<TBookingArrivalSteps(const TBookedParty &AParty)> Arrival;
};

// The prepaid completion offered for a bill just opened, which the tenders run; true when
// the bill had an offer to handle.
using TPrepaidOfferer = std::function<bool(
    const TPrepaidOffer &AOffer, const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)>;

class TSaleTables : public TSaleSessionPart {
public:
    TSaleTables(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill,
                TSaleStaff &AStaff, TSaleSettlement &ASettlement)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FSettlement(ASettlement), FBill(ACurrentBill.Bill()), FClerk(AStaff.Clerk())
    {
    }
    // Sale entry's keypad and modes, and the tenders' prepaid completion: both are built after
    // the tables, which they use.
    void Attach(ISaleEntryState &AEntry, TPrepaidOfferer AOfferPrepaid);

    // The bill's order location asked for when it needs one; false when none was given.
    bool EnsureLocation(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

    // The open-bills key: the bill chosen from the open bills opened; then a failed online
    // kitchen ticket offered a deliberate reprint, or else a bill paid already offered its
    // completion.
    TSaleDraw PressOpenBills(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The table-plan key: the table chosen opens its bill; a free table takes the current bill
    // (a new one when none is open), once it has its order location.
    TSaleDraw PressTablePlan(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The bookings key: outside training, refund and price-query modes, the arrived party chosen
    // from the cached bookings is seated, checked in with the back office and its bill opened.
    TSaleDraw PressBookings(const TBookingsDesk &ADesk, ISaleDialogPort &ADialogs);
    // A bill paid online, or a booking bill its deposit covers, completed without a payment
    // when the clerk agrees; false when the bill is not one, and the key takes the payment.
    bool OfferPrepaidCompletion(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

    // The guards of a bill's lines and discounts: a booking arrival still awaiting its
    // confirmation, an imported online order outside refund mode. Done when they may change.
    TSaleOutcome CheckOnlineBillChange();
    // A card-reader payment in hand locks the bill outside refund mode.
    TSaleOutcome CheckCardPaymentLock();
    // No other tender while a card-reader payment is unresolved.
    TSaleOutcome CheckUnresolvedCardPayment();
    // The error-correction key: the open bill's guards, then the selected line (or add-on)
    // removed, its bar drawn, and the bill read again and drawn afresh.
    TSaleDraw PressErrorCorrect(ISaleDialogPort &ADialogs);
    // The cancel key: its checks, its question, the bill cancelled and forgotten, the register
    // held on what was cancelled (or emptied for a trainee's bill).
    TSaleDraw PressCancelBill(ISaleDialogPort &ADialogs);
    // The store-table key: its guards, a free table chosen when the bill has none, the
    // customer's name keyed when the bill has none, the bill parked there and drawn gone, then
    // the clerk signed off when the till is set to.
    TSaleDraw PressStoreTable(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    // The current bill's order location, the bill read again.
    TSaleOutcome SetBillLocation(int32_t ALocationId, const std::string &ALocationName);
    // A bill paid online, or a booking bill its deposit covers, takes no payment at the keys.
    TPrepaidOffer PrepaidOffer();
    // The guards of completing the prepaid bill before its location is settled; refused
    // silently when it is not one.
    TSaleOutcome PreparePrepaidCompletion(TPrepaidCompletion &ACompletion);
    // Refused when the verified tender does not cover the bill.
    TSaleOutcome CheckPrepaidCover(TPrepaidCompletion &ACompletion);
    // Journals and settles the prepaid bill, read back paid; a refusal leaves it open with
    // the reason (and a journal correction once its block was written). The bill stays in the
    // session, marked as paid, until forgotten.
    TSaleOutcome SettlePrepaidBill(const TPrepaidCompletion &ACompletion);
    // The warnings about online tickets a stop cut short, once each; empty for none.
    std::string OnlinePrintWarnings();

private:
    // The cancel key before its question: refused without a bill or when the bill is locked.
    TSaleOutcome CheckCancelBill();
    // The cancel key after Yes: a trainee's bill is discarded (Redraw srRegister: nothing of it
    // stays), any other closed with its journal block. The bill stays in the session for the
    // screen to hold its rows; forget it after.
    TSaleOutcome CancelBill();
    // Seats the current bill at the free table chosen; when another bill took the table
    // meanwhile, that one is opened instead. Redraw is srRegister when the bill was read.
    TSaleOutcome SeatBillAtTable(int32_t ATableId);
    // The current bill needs an order location before it is seated or paid.
    bool NeedsLocation(bool ALocationsEnabled) const;
    // The current bill's failed online kitchen ticket: false when there is none to offer.
    bool OnlineReprintOffer(TOnlineReprint &AReprint);
    // The order locations a bill may be given.
    TOrderLocationArray OrderLocations();
    // A booked party's table: a table booking on a till with tables chooses from the free
    // ones (AskTable), refused when none are free; any other sits at no table.
    TSaleOutcome PrepareBookingSeat(const std::string &ABookingType, TBookingSeat &ASeat);
    void ChooseBookingTable(TBookingSeat &ASeat, int32_t ATableId) const;
    // A booked party whose bill was imported already: refused with a box once the bill was
    // completed; else open it.
    TSaleOutcome CheckImportedBookingBill(int32_t ABillId);
    // A booking reserved already keeps its bill and table; else the party is seated (at a table
    // chosen from the free ones for a table booking) and a bill reserved for it.
    TBookedParty SeatBookedParty(const nlohmann::ordered_json &ABooking,
                                 const TBookedPartySteps &ASteps);
    // An imported online order is cancelled through the back office only.
    TSaleOutcome CheckOnlineBillCancel();
    // A booking bill that may still be opened: open or stored.
    bool BookingBillOpen(int32_t ABillId);
    // The open bills to choose from; refused for a trainee or when there are none.
    TSaleOutcome ListOpenBills(TPosBillSummaryArray &ABills);
    // The bill chosen from the open bills, current and read; the bar names it.
    TSaleOutcome ReopenBill(int32_t ABillId);
    // The tables of the table plan; refused for a trainee or when there are none.
    TSaleOutcome ListTables(TPosTableSummaryArray &ATables);
    // The open bill of the table chosen, current and read; Done is false when it has none.
    TSaleOutcome OpenTableBill(int32_t ATableId);
    // After Yes: the reprint is claimed; refused when the print state changed meanwhile.
    TSaleOutcome BeginOnlineReprint(TOnlineReprint &AReprint);
    // The reprint's result, written back with the clerk's name: its bar and its box.
    TSaleOutcome FinishOnlineReprint(const TOnlineReprint &AReprint, bool APrinted,
                                     std::string AError);
    // The bookings key works outside training, refund and price-query modes only.
    TSaleOutcome CheckBookingsAllowed() const;
    // The failed online kitchen ticket of the bill just opened offered a deliberate reprint;
    // false when there is none to offer.
    bool OfferOnlineReprint(ISaleDialogPort &ADialogs);
    // What a bill just made current draws: the register released, the bill and the outcome.
    TSaleDraw OpenedDraw(const TSaleOutcome &AOutcome);
    // The store-table key's guards; Done with the bill's table and customer, or the free
    // tables to choose from when it has no table yet.
    TSaleOutcome PrepareTableStoring(TTableStoring &AStoring);
    void ChooseStoringTable(TTableStoring &AStoring, int32_t ATableId);
    // Parks the bill at its table under the customer's name (as typed, when asked): the bill
    // leaves the session.
    TSaleOutcome StoreBillAtTable(const TTableStoring &AStoring);

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleSettlement &FSettlement;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    const TClerkSession &FClerk;
    ISaleEntryState *FEntry = nullptr;
    TPrepaidOfferer FOfferPrepaid;
};
