// The sale session's last rules of the money keys' neighbours: which register row a click
// selects, the figures of the reads, the clerks still clocked in, the copy of the last receipt,
// the online print warnings and the table a booked party sits at.
#include "uSaleSession.h"

#include "uSaleOutcomes.h"

#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSalesStore.h"
#include "uStore.h"

namespace {

// The box comes before the bar.
TSaleOutcome RefusedWithInformation(const std::string &ABox, const std::string &ATitle)
{
    // Used where a bar alone is too short: no clerks clocked in, and no previous receipt.
    TSaleOutcome Outcome = RefusedOutcome(ATitle, "");
    Outcome.Show(sbInformation, ABox, true);
    return Outcome;
}

} // namespace

// --- the register ---

void TSaleSession::SelectRegisterRow(int ARow)
{
    // Clears the selection first, so a click on a held register, with no bill, or outside the rows
    // leaves nothing selected.
    FRegister.ClearSelection();
    // Rows held after a sale or a cancellation belong to a finished bill: nothing to select.
    if (FRegister.Held || !HasBill() || ARow < 0 || ARow >= static_cast<int>(FRegister.Rows.size()))
        return;
    const TRegisterRow &Selected = FRegister.Rows[static_cast<size_t>(ARow)];
    // Both ids are kept, so a modifier row selects its modifier, while an item row carries a zero
    // modifier id.
    FRegister.Select(Selected.BillLineId, Selected.ModifierLineId);
}

int TSaleSession::RegisterRowOfLine(int32_t ABillLineId) const
{
    // Line id 0 names no line, so no row is found.
    if (ABillLineId == 0)
        return -1;
    for (size_t Index = 0; Index < FRegister.Rows.size(); ++Index) {
        const TRegisterRow &Row = FRegister.Rows[Index];
        // Modifier rows share their item's line id and are skipped, so the first item row of that
        // line is returned.
        if (Row.BillLineId == ABillLineId && Row.Kind != rrModifier)
            return static_cast<int>(Index);
    }
    return -1;
}

// Returns the first row that RegisterRowSelected accepts, or -1 when none does, which includes
// every call while the register is held.
int TSaleSession::SelectedRegisterRow() const
{
    for (size_t Index = 0; Index < FRegister.Rows.size(); ++Index)
        if (RegisterRowSelected(static_cast<int>(Index)))
            return static_cast<int>(Index);
    return -1;
}

bool TSaleSession::RegisterRowSelected(int ARow) const
{
    if (FRegister.Held || ARow < 0 || ARow >= static_cast<int>(FRegister.Rows.size()))
        return false;
    const TRegisterRow &Row = FRegister.Rows[static_cast<size_t>(ARow)];
    if (Row.BillLineId == 0)
        return false;
    if (Row.ModifierLineId != 0)
        return Row.ModifierLineId == FRegister.SelectedModifierLineId;
    return Row.BillLineId == FRegister.SelectedLineId && FRegister.SelectedModifierLineId == 0;
}

void TSaleSession::RefreshBillRows()
{
    // Held rows belong to a finished bill and are left as drawn.
    if (!FRegister.Held)
        BuildBillRows();
}

TOrderLocationArray TSaleSession::OrderLocations()
{
    return FStore.Core().LoadActiveOrderLocations();
}

// --- the till day ---

TPosReadSummary TSaleSession::CurrentReadSummary()
{
    TPosReadSummary Summary;
    FStore.Sales().LoadCurrentReadSummary(Summary);
    return Summary;
}

TSaleOutcome TSaleSession::ClockedInUsers(int32_t ATillGroupNumber, TAttendanceShiftArray &AShifts)
{
    AShifts = FStore.Attendance().LoadClockedInUsers(ATillGroupNumber);
    // The store's list is handed back even when empty; only then is the clerk told, with the till
    // group number in the box.
    if (!AShifts.empty())
        return TSaleOutcome();
    return RefusedWithInformation("No users are clocked in for till group " +
                                      std::to_string(ATillGroupNumber) + ".",
                                  "NO USERS CLOCKED IN");
}

TSaleOutcome TSaleSession::PreviousReceipt(TPreviousReceipt &AReceipt)
{
    AReceipt = TPreviousReceipt();
    AReceipt.BillId = FStore.Sales().LatestCompletedBillId();
    // A latest bill id of 0 or an unreadable summary refuses before lines and tenders are loaded,
    // leaving AReceipt cleared.
    if (AReceipt.BillId == 0 || !FStore.Sales().LoadBillSummary(AReceipt.BillId, AReceipt.Summary))
        return RefusedWithInformation("There is no completed receipt to print.",
                                      "NO PREVIOUS RECEIPT");
    AReceipt.Lines = FStore.Sales().LoadBillLines(AReceipt.BillId);
    AReceipt.Tenders = FStore.Sales().LoadBillTenders(AReceipt.BillId);
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::PreviousReceiptPrinted(const TPreviousReceipt &AReceipt) const
{
    const TPosBillSummary &Bill = AReceipt.Summary;
    // The display number is preferred when positive: display number 0 with bill number 512 shows
    // as BILL 512.
    const std::string Number =
        std::to_string(Bill.DisplayBillNo > 0 ? Bill.DisplayBillNo : Bill.BillNo);
    TSaleOutcome Outcome = BarOutcome("COPY RECEIPT PRINTED", "BILL " + Number);
    Outcome.JournalEvent = "PRINT PREVIOUS RECEIPT | Bill " + Number;
    return Outcome;
}

// --- online orders and bookings ---

std::string TSaleSession::OnlinePrintWarnings()
{
    return FStore.Sales().ConsumeUnknownOnlinePrintWarnings();
}

TSaleOutcome TSaleSession::PrepareBookingSeat(const std::string &ABookingType, TBookingSeat &ASeat)
{
    ASeat = TBookingSeat();
    const TPosTableSummaryArray Tables = FStore.Sales().LoadRestaurantTables();
    // Any booking type but "table", case aside, or a till with no tables, needs no seat: the
    // result is Done with AskTable false.
    if (!SameTextIgnoringCase(ABookingType, "table") || Tables.empty())
        return TSaleOutcome();
    for (const TPosTableSummary &Table : Tables)
        if (Table.ActiveBillId == 0)
            ASeat.FreeTables.push_back(Table);
    if (ASeat.FreeTables.empty()) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        Outcome.Show(sbInformation,
                     "No tables are free. Settle or move an existing table bill first.");
        return Outcome;
    }
    ASeat.AskTable = true;
    return TSaleOutcome();
}

void TSaleSession::ChooseBookingTable(TBookingSeat &ASeat, int32_t ATableId) const
{
    ASeat.TableId = ATableId;
    ASeat.TableName.clear();
    // An id that is not among the free tables leaves TableName empty.
    for (const TPosTableSummary &Table : ASeat.FreeTables)
        if (Table.Id == ATableId)
            ASeat.TableName = Table.TableName;
}

TSaleOutcome TSaleSession::BookingArrival(bool ACheckedIn, bool AReleased, bool ABillLoaded,
                                          const std::string &AError, const std::string &ATableName)
{
    TSaleOutcome Outcome;
    // When not checked in, the text depends on whether the reserved bill and table were released.
    if (!ACheckedIn) {
        Outcome.Done = false;
        Outcome.Show(sbWarning,
                     (AReleased ? "The booking arrival was rejected. Its unused bill and table "
                                  "reservation have been released.\n"
                                : "Arrival is not confirmed on this till. Retry the same booking "
                                  "from Bookings; its reserved bill and key have been kept.\n") +
                         AError);
        return Outcome;
    }
    if (!ABillLoaded) {
        Outcome.Done = false;
        Outcome.Show(sbWarning, "The booking is reserved but its bill could not be loaded. Retry "
                                "the same booking after resolving this issue.\n" +
                                    AError);
        return Outcome;
    }
    Outcome.Bar("BOOKING ARRIVED",
                TrimText(ATableName).empty() ? "TABLE NOT ALLOCATED" : ATableName);
    Outcome.RequestSync = true;
    return Outcome;
}
