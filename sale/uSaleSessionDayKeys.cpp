// The sale session's last rules of the till day, the bookings, the configuration menu and the
// footer: the fixed questions and count prompts of the till day, the movement a cash key
// records, the way a booked party takes to its bill, what the till brings up to date once an
// editor stored something and the card reader's footer line.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <functional>

namespace {

// A blank line between two paragraphs of a question: a CRLF pair written twice.
const char PARAGRAPH[] = "\r\n\r\n";

} // namespace

// --- the till day ---

TSaleSession::TCountPrompt TSaleSession::OpeningCountPrompt()
{
    // The title is fixed here, while the explaining text comes from OpeningFloatPrompt.
    return {"Start Of Day Till Float", OpeningFloatPrompt()};
}

// Only maCashIn and maCashOut have a movement type. Any other action gives an empty string, and
// MoveTillCash passes that on to PrepareCashMovement as it is.
std::string TSaleSession::CashMovementType(TManagerAction AAction)
{
    switch (AAction) {
    case maCashIn:
        return "CASH_IN";
    case maCashOut:
        return "CASH_OUT";
    default:
        return std::string();
    }
}

std::string TSaleSession::CancelTillOpeningQuestion()
{
    return "Use this only when the opening count was entered incorrectly. It is available only "
           "before any sale, refund, cash in or cash out. Close the till and count again?";
}

std::string TSaleSession::StandardZReadQuestion()
{
    // The first literal is wrapped in std::string so that + joins strings; two bare char arrays
    // cannot be added.
    return std::string("Run the Z read and close sales for the current period?") + PARAGRAPH +
           "The enabled cash drawer will open.";
}

std::string TSaleSession::ReconciledZReadQuestion()
{
    return std::string("Run the end of day Z read?") + PARAGRAPH +
           "The enabled cash drawer will open so it can be counted. You will then enter the "
           "complete drawer count and the float for the next day." +
           PARAGRAPH +
           "Once the Z read is confirmed, the till will be closed for trading until a manager "
           "opens it again.";
}

TSaleOutcome TSaleSession::ZReadConfirmed()
{
    // Only OpenDrawer is set. Both Z reads draw this right after the clerk confirms, so the drawer
    // opens before any summary or count is shown.
    TSaleOutcome Outcome;
    Outcome.OpenDrawer = true;
    return Outcome;
}

TSaleSession::TCountPrompt TSaleSession::DrawerCountPrompt()
{
    return {"End Of Day Drawer Count", "Count the cash currently in the drawer."};
}

TSaleSession::TCountPrompt TSaleSession::NextFloatCountPrompt()
{
    return {"Float For Next Day", "Enter the complete next-day float. This may include cash "
                                  "added from outside the drawer."};
}

TSaleOutcome TSaleSession::TillDayPrintFailed(TTillDayPrint APrint, const std::string &AError)
{
    TSaleOutcome Outcome;
    // Done is false because the stored step has already happened and nothing more should follow.
    // Each message says what was kept. A value missing from the switch gives a not-done outcome
    // with no box.
    Outcome.Done = false;
    switch (APrint) {
    case tpStandardZ:
        Outcome.Show(sbWarning, "The Z read was saved, but the print failed: " + AError);
        break;
    case tpReconciledZ:
        Outcome.Show(sbWarning, "Till closed, but the Z print failed: " + AError);
        break;
    case tpCopyReceipt:
        Outcome.Show(sbWarning, "The previous receipt could not be printed: " + AError);
        break;
    }
    return Outcome;
}

// --- bookings ---

TSaleOutcome TSaleSession::NoBookingsCached()
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    // Done is false and RequestSync is set, so the caller asks for a sync instead of showing an
    // empty list.
    Outcome.RequestSync = true;
    Outcome.Show(sbInformation, "No bookings are saved on this till yet. A refresh has been "
                                "requested. Open Bookings again after the next successful sync.");
    return Outcome;
}

int64_t TSaleSession::BookingIdOf(const nlohmann::ordered_json &ABooking)
{
    const auto Id = ABooking.find("id");
    // A missing "id", or one that is not an integer (a string "12" or 12.5, say), gives 0. That 0
    // is then looked up like any other id.
    return Id != ABooking.end() && Id->is_number_integer() ? Id->get<int64_t>() : 0;
}

TSaleSession::TBookedParty TSaleSession::SeatBookedParty(const nlohmann::ordered_json &ABooking,
                                                         const TBookedPartySteps &ASteps)
{
    // The party takes one of two paths. A reservation already stored either opens its imported
    // bill or checks in again. Otherwise a new seat is prepared, a table is chosen if needed, and
    // the seat is reserved. CheckIn is set only when one of these paths succeeds.
    TBookedParty Party;
    Party.BookingId = BookingIdOf(ABooking);
    TBookingReservation &Reservation = Party.Reservation;
    if (ASteps.LoadReservation(Party.BookingId, Reservation)) {
        // An imported bill is opened as it is; a reservation not yet imported is checked in
        // again at the table it kept.
        if (Reservation.Imported)
            Party.Outcome = CheckImportedBookingBill(Reservation.BillId);
        else
            Party.CheckIn = true;
        return Party;
    }
    // Cleared so the new reservation starts from its defaults, whatever LoadReservation wrote
    // before it returned false.
    Reservation = TBookingReservation();
    TBookingSeat Seat;
    // A booking with no "type" key passes an empty string to PrepareBookingSeat.
    Party.Outcome = PrepareBookingSeat(ABooking.value("type", std::string()), Seat);
    if (!Party.Outcome.Done)
        return Party;
    if (Seat.AskTable) {
        int32_t Chosen = 0;
        // The clerk cancelling the table choice stops the seating with Done false and no message.
        if (!ASteps.ChooseTable(Seat.FreeTables, Chosen)) {
            Party.Outcome.Done = false;
            return Party;
        }
        ChooseBookingTable(Seat, Chosen);
    }
    // The table is copied after ChooseBookingTable, so a chosen table takes the place of the one
    // PrepareBookingSeat proposed.
    Reservation.TableId = Seat.TableId;
    Reservation.TableName = Seat.TableName;
    std::string Error;
    // A refused reservation shows the store's error text as a warning, and CheckIn stays unset.
    if (!ASteps.Reserve(Reservation, Error)) {
        Party.Outcome.Done = false;
        Party.Outcome.Show(sbWarning, Error);
        return Party;
    }
    Party.CheckIn = true;
    return Party;
}

// --- the configuration menu ---

TSaleSession::TEditorSaved TSaleSession::EditorSaved(TEditorKind AEditor)
{
    // Each editor kind sets a bar title and the parts the till must bring up to date: the page,
    // the bill, a sync request, the default page or the card footer. Kinds that change nothing
    // else only set the bar.
    TEditorSaved Saved;
    // The bar's second line is always left empty.
    const auto Bar = [&Saved](const char *ATitle) { Saved.Outcome.Bar(ATitle, ""); };
    // The catalogue changed under the grid and the bill.
    const auto Catalogue = [&Saved] {
        Saved.ReloadPage = true;
        Saved.ReloadBill = true;
    };
    switch (AEditor) {
    case ekPreferences:
        // Preferences can change how the bill is shown and what is synced, so the bill is reloaded
        // and a sync is requested.
        Saved.ReloadBill = true;
        Saved.Outcome.RequestSync = true;
        Bar("PREFERENCES SAVED");
        break;
    case ekClerks:
        Bar("CLERKS UPDATED");
        break;
    case ekRefundReasons:
        Bar("REFUND REASONS SAVED");
        break;
    case ekOrderLocations:
        Bar("ORDER LOCATIONS SAVED");
        break;
    case ekMenuLevels:
        // The page on show may be gone: the menu starts again at its default page.
        Saved.DefaultPage = true;
        Saved.ReloadPage = true;
        Bar("MENU LEVELS SAVED");
        break;
    case ekStockIn:
        Catalogue();
        Bar("STOCK IN COMMITTED");
        break;
    case ekWaste:
        Catalogue();
        Bar("WASTE COMMITTED");
        break;
    case ekTransferStock:
        Catalogue();
        Bar("TRANSFER COMMITTED");
        break;
    case ekTransferLocations:
        Bar("TRANSFER LOCATIONS SAVED");
        break;
    case ekPlus:
        Catalogue();
        Bar("PLUS UPDATED");
        break;
    case ekAddOns:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("ADDONS UPDATED");
        break;
    case ekOptionItems:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("OPTION ITEMS UPDATED");
        break;
    case ekOptionMenus:
        Catalogue();
        Saved.Outcome.RequestSync = true;
        Bar("OPTION MENUS UPDATED");
        break;
    case ekReceiptSettings:
        Bar("RECEIPT SETTINGS SAVED");
        break;
    case ekTestReceiptPrinter:
        Bar("TEST RECEIPT PRINTED");
        break;
    case ekCardPayments:
        // The caller redraws the footer, through CardProviderFooter, from the new settings.
        Saved.CardFooter = true;
        Saved.Outcome.RequestSync = true;
        Bar("CARD PAYMENT SETTINGS SAVED");
        break;
    case ekKitchenPrinters:
        Bar("KITCHEN PRINTERS SAVED");
        break;
    }
    return Saved;
}

TSaleOutcome TSaleSession::LayoutSaved(const std::string &APageTitle)
{
    // The page title that was edited becomes the bar's second line.
    return BarOutcome("LAYOUT SAVED", APageTitle);
}

// --- the footer ---

std::string TSaleSession::CardProviderFooter(TCardProvider AProvider,
                                             const std::string &AProviderCode)
{
    // Every footer starts with this prefix, including the unsupported case after the switch.
    const std::string Line = "CARD READER: ";
    switch (AProvider) {
    case cpExternalTerminal:
        return Line + "EXTERNAL TERMINAL";
    case cpCardReader:
        // A working reader shows only its provider code, for example "CARD READER: " followed by
        // the code.
        return Line + AProviderCode;
    case cpIntegrated:
        return Line + AProviderCode + " (CONNECTOR UNAVAILABLE)";
    case cpPlanned:
        return Line + AProviderCode + " (PLANNED)";
    case cpUnsupported:
        // cpUnsupported, and any value not listed, falls through to the line after the switch.
        break;
    }
    return Line + "UNSUPPORTED PROVIDER";
}

std::string TSaleSession::CardProviderUnreadableFooter()
{
    return "CARD READER: SETTINGS UNAVAILABLE";
}

// --- the till day's manager actions, one call each ---

namespace {

// The step that writes: a store refusal is a warning box and nothing after it is drawn.
TSaleDraw TillDayStep(const std::function<TSaleOutcome()> &AStep, bool AHeader)
{
    // The step's outcome is kept and Header is set only when the step returns. An exception
    // becomes a warning box with the exception's text and no header redraw.
    TSaleDraw Draw;
    try {
        Draw.Outcome = AStep();
    } catch (const std::exception &Error) {
        TSaleOutcome Refused;
        Refused.Show(sbWarning, Error.what());
        return TSaleDraw::Of(Refused);
    }
    Draw.Header = AHeader;
    return Draw;
}

} // namespace

TSaleDraw TSaleSession::OpenTillDay(ISaleDialogPort &ADialogs)
{
    // The order is: check that the till is closed, count the float, then open. A cancelled count
    // returns an empty draw and nothing is stored.
    const TSaleOutcome Closed = CheckTillClosedForOpening();
    if (!Closed.Done)
        return TSaleDraw::Of(Closed);
    const TCountPrompt Prompt = OpeningCountPrompt();
    TCashCount Count;
    if (!ADialogs.CountCash(Prompt.Title, Prompt.Text, Count))
        return TSaleDraw();
    // Header is true because opening the till changes the till day that the header shows.
    return TillDayStep([this, &Count] { return OpenTill(Count); }, true);
}

TSaleDraw TSaleSession::MoveTillCash(TManagerAction AAction, ISaleDialogPort &ADialogs)
{
    const std::string MovementType = CashMovementType(AAction);
    TCashMovementPrompts Prompts;
    // Besides the ok, PrepareCashMovement fills in the titles and texts for the count and reason
    // dialogs that follow.
    const TSaleOutcome Prepared = PrepareCashMovement(MovementType, Prompts);
    if (!Prepared.Done)
        return TSaleDraw::Of(Prepared);
    TCashCount Count;
    if (!ADialogs.CountCash(Prompts.CountTitle, Prompts.CountText, Count))
        return TSaleDraw();
    std::string Reason;
    if (!ADialogs.KeyReason(Prompts.ReasonTitle, Prompts.ReasonText, Reason))
        return TSaleDraw();
    // The lambda runs inside TillDayStep before this call returns, so holding MovementType, Count
    // and Reason by reference stays within their scope. Header is false: a cash movement leaves
    // the till day as it was.
    return TillDayStep([&] { return RecordCashMovement(MovementType, Count, Reason); }, false);
}

TSaleDraw TSaleSession::CancelTillOpeningDay(ISaleDialogPort &ADialogs)
{
    // Cancelling an opening needs an open till. The clerk must then confirm before
    // CancelTillOpening runs.
    const TSaleOutcome Open = CheckTillOpenForClosing();
    if (!Open.Done)
        return TSaleDraw::Of(Open);
    if (!ADialogs.Confirm(CancelTillOpeningQuestion()))
        return TSaleDraw();
    return TillDayStep([this] { return CancelTillOpening(); }, true);
}

TSaleDraw TSaleSession::XRead(bool ADailyReconciliation, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Allowed = CheckXRead();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    // The summary is read once. The same one is shown and then passed to XReadDone.
    const TPosReadSummary Summary = CurrentReadSummary();
    ADialogs.ShowRead("X Read", Summary);
    const std::string Drawer = XReadDrawerText(ADailyReconciliation);
    // An empty drawer text means no information box is shown.
    if (!Drawer.empty()) {
        TSaleOutcome Shown;
        Shown.Show(sbInformation, Drawer);
        ADialogs.Draw(TSaleDraw::Of(Shown));
    }
    return TSaleDraw::Of(XReadDone(Summary));
}

TSaleSession::TZRead TSaleSession::StandardZRead(const TAppPreferences &APreferences,
                                                 ISaleDialogPort &ADialogs)
{
    TZRead Read;
    const TSaleOutcome Allowed = CheckStandardZRead(APreferences);
    if (!Allowed.Done) {
        Read.Draw = TSaleDraw::Of(Allowed);
        return Read;
    }
    // A declined question returns Read as it was constructed.
    if (!ADialogs.Confirm(StandardZReadQuestion()))
        return Read;
    ADialogs.Draw(TSaleDraw::Of(ZReadConfirmed()));
    // The summary is taken only after the drawer has been opened.
    Read.Summary = CurrentReadSummary();
    // The summary only informs: the read is stored once it is closed.
    ADialogs.ShowRead("Z Read", Read.Summary);
    Read.Draw = TSaleDraw::Of(SaveZRead(Read.Summary));
    Read.Print = true;
    return Read;
}

TSaleSession::TReconciledZRead TSaleSession::ReconciledZRead(const TAppPreferences &APreferences,
                                                             ISaleDialogPort &ADialogs)
{
    // The clerk confirms, the drawer opens, the drawer and next float are counted, and the clerk
    // confirms a second question built from both counts. Cancelling at any step returns Read
    // untouched.
    TReconciledZRead Read;
    const TSaleOutcome Allowed = CheckReconciledZRead(APreferences);
    if (!Allowed.Done) {
        Read.Draw = TSaleDraw::Of(Allowed);
        return Read;
    }
    if (!ADialogs.Confirm(ReconciledZReadQuestion()))
        return Read;
    ADialogs.Draw(TSaleDraw::Of(ZReadConfirmed()));
    const TCountPrompt DrawerPrompt = DrawerCountPrompt();
    TCashCount Drawer;
    if (!ADialogs.CountCash(DrawerPrompt.Title, DrawerPrompt.Text, Drawer))
        return Read;
    const TCountPrompt FloatPrompt = NextFloatCountPrompt();
    TCashCount Float;
    if (!ADialogs.CountCash(FloatPrompt.Title, FloatPrompt.Text, Float))
        return Read;
    std::string Question;
    // ReconciledZQuestion returning false ends the read in the same way as the clerk declining.
    if (!ReconciledZQuestion(Drawer, Float, Question) || !ADialogs.Confirm(Question))
        return Read;
    // Print is set inside the step, after CloseTill returns. If CloseTill throws, Print, the bill
    // reload and the register release are all skipped.
    Read.Draw = TillDayStep(
        [&] {
            TSaleOutcome Closed = CloseTill(Drawer, Float, Read.Summary);
            Read.Print = true;
            // The bill on show is read again once the till is closed.
            ReloadBill();
            if (HasBill())
                ReleaseRegister();
            return Closed;
        },
        true);
    // The bill is redrawn exactly when the header is: after a successful close, but not after a
    // refusal.
    Read.Draw.Bill = Read.Draw.Header;
    return Read;
}

TSaleDraw TSaleSession::ForceClockOffs(int32_t ATillGroupNumber, ISaleDialogPort &ADialogs)
{
    // The loop ends only when the list cannot be loaded or the clerk cancels the choice. The list
    // is loaded again each round, so a clerk just clocked off drops out of it.
    for (;;) {
        TAttendanceShiftArray Shifts;
        const TSaleOutcome Listed = ClockedInUsers(ATillGroupNumber, Shifts);
        if (!Listed.Done)
            return TSaleDraw::Of(Listed);
        int32_t EntryId = 0;
        if (!ADialogs.ChooseClockedInClerk(Shifts, EntryId))
            return TSaleDraw();
        std::string UserName;
        std::string Question;
        // If no question can be built, or the clerk declines, the list is offered again instead of
        // ending the loop.
        if (!ForceClockOffQuestion(Shifts, EntryId, UserName, Question) ||
            !ADialogs.Confirm(Question))
            continue;
        // A shift closed meanwhile is passed over without a word.
        ADialogs.Draw(TSaleDraw::Of(ForceClockOff(EntryId, UserName)));
    }
}
