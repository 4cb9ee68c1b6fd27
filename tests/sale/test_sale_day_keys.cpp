// The sale session's bookings and the configuration menu on a store alone: a booked party's
// way to its bill and what an editor's save brings up to date.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uSaleArrange.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleSessionFixture.h"
#include "uSaleTestSupport.h"
#include "uScriptedDialogs.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {
using TJson = nlohmann::ordered_json;

// Fixture for the sale-day keys, built on the session fixture TAnnsSessionTest, with two helpers:
// one builds a cash count and one clocks a clerk in.
class TSaleDayKeysTest : public TAnnsSessionTest {
protected:
    // Puts the whole amount into the first slot of AmountsPence. Every other slot keeps whatever a
    // default-constructed TCashCount holds.
    static TCashCount Cash(int64_t APence)
    {
        TCashCount Count;
        Count.AmountsPence[0] = APence;
        return Count;
    }
    // The shift of a clerk just clocked in.
    int32_t ClockedInShift(int32_t ANumber, const std::string &AName)
    {
        // The clerk is added active with the STANDARD role before the toggle, so the toggle has a
        // user number to find.
        AddActiveClerk(Store(), ANumber, AName, "STANDARD");
        std::string Name;
        bool ClockedIn = false;
        // The toggle reports through ClockedIn which way it flipped the clerk. A clerk who was
        // just added is expected to come out clocked in, not out.
        EXPECT_TRUE(Store().Attendance().ToggleAttendanceByUserNumber(ANumber, Name, ClockedIn));
        EXPECT_TRUE(ClockedIn);
        // Reads the clocked-in shifts for the till group named in the stored preferences. That
        // group should hold only the clerk added here.
        const TAttendanceShiftArray Shifts = Store().Attendance().LoadClockedInUsers(
            Store().Core().LoadPreferences().TillGroupNumber);
        EXPECT_EQ(Shifts.size(), 1u);
        // EXPECT_EQ does not stop the helper when it fails. Returning 0 on an empty list keeps
        // front() from being called on an empty vector.
        return Shifts.empty() ? 0 : Shifts.front().Id;
    }
};

} // namespace

// One table row per editor kind states which parts of the sale screen a save of that editor brings
// up to date, and whether it asks for a sync.
TEST_F(TSaleDayKeysTest, AnEditorsSaveBringsUpToDateWhatItTouched)
{
    // Each flag is checked against the field of the same name in TEditorSaved. Sync is checked
    // against Outcome.RequestSync.
    struct TCase {
        TEditorKind Editor;
        bool DefaultPage;
        bool ReloadPage;
        bool ReloadBill;
        bool CardFooter;
        bool Sync;
        const char *Title;
    };
    const TCase Cases[] = {
        {ekPreferences, false, false, true, false, true, "PREFERENCES SAVED"},
        {ekClerks, false, false, false, false, false, "CLERKS UPDATED"},
        {ekRefundReasons, false, false, false, false, false, "REFUND REASONS SAVED"},
        {ekOrderLocations, false, false, false, false, false, "ORDER LOCATIONS SAVED"},
        {ekMenuLevels, true, true, false, false, false, "MENU LEVELS SAVED"},
        {ekStockIn, false, true, true, false, false, "STOCK IN COMMITTED"},
        {ekWaste, false, true, true, false, false, "WASTE COMMITTED"},
        {ekTransferStock, false, true, true, false, false, "TRANSFER COMMITTED"},
        {ekTransferLocations, false, false, false, false, false, "TRANSFER LOCATIONS SAVED"},
        {ekPlus, false, true, true, false, false, "PLUS UPDATED"},
        {ekAddOns, false, true, true, false, true, "ADDONS UPDATED"},
        {ekOptionItems, false, true, true, false, true, "OPTION ITEMS UPDATED"},
        {ekOptionMenus, false, true, true, false, true, "OPTION MENUS UPDATED"},
        {ekReceiptSettings, false, false, false, false, false, "RECEIPT SETTINGS SAVED"},
        {ekTestReceiptPrinter, false, false, false, false, false, "TEST RECEIPT PRINTED"},
        {ekCardPayments, false, false, false, true, true, "CARD PAYMENT SETTINGS SAVED"},
        {ekKitchenPrinters, false, false, false, false, false, "KITCHEN PRINTERS SAVED"},
    };
    // The row count must equal ekKitchenPrinters + 1, so every enum value up to ekKitchenPrinters
    // needs a row. Adding or dropping a row, or adding an editor kind before ekKitchenPrinters,
    // fails here first.
    ASSERT_EQ(std::size(Cases), static_cast<size_t>(ekKitchenPrinters) + 1);
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Title);
        // EditorSaved is static and works from the editor kind alone, with no session or store
        // involved.
        const TEditorSaved Saved = TSaleStaff::EditorSaved(Case.Editor);
        EXPECT_EQ(Saved.DefaultPage, Case.DefaultPage);
        EXPECT_EQ(Saved.ReloadPage, Case.ReloadPage);
        EXPECT_EQ(Saved.ReloadBill, Case.ReloadBill);
        EXPECT_EQ(Saved.CardFooter, Case.CardFooter);
        EXPECT_EQ(Saved.Outcome.RequestSync, Case.Sync);
        // None of the saves opens the drawer, and each one counts as done.
        EXPECT_FALSE(Saved.Outcome.OpenDrawer);
        EXPECT_TRUE(Saved.Outcome.Done);
        // The bar carries the row's title with an empty value, and no message box comes with it.
        ExpectBar(Saved.Outcome, Case.Title, "");
        EXPECT_EQ(Saved.Outcome.Box, "");
    }
}
