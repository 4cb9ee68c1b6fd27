// Sale entry on a store alone: the locks that the keys changing a bill's lines meet in turn
// (online orders, card payments, booking arrivals, refund mode), each key touched on the grid.
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uOnlineOrderFixture.h"
#include "uSaleEntryFixture.h"
#include "uSaleOutcomeExpect.h"
#include "uSaleSession.h"
#include "uSaleTestSupport.h"
#include "uScriptedDialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace {

class TSaleEntryLocksTest : public TAnnsSessionTest {};

} // namespace

TEST_F(TSaleEntryLocksTest, TheKeysThatChangeABillsLinesMeetItsLocksInTurn)
{
    const int32_t ModifierId = AddModifier(Item("Oat milk"), 0.40);
    const TPosActionButton AddOn = AddOnButton(ModifierId, "Oat milk");
    const TPosActionButton Tea = ProductKey(AddProduct(Item("Tea")), "Tea", 2.00);
    // The till takes online orders only while open, and opens only with no bill open.
    OpenTillForOnlineOrders(Store());

    // Done, or refused with the bar's title ("" for a box alone).
    struct TKey {
        bool Done;
        const char *Title;
    };
    struct TCase {
        const char *Name;
        // Makes the bill the keys touch current, with its lock; its id.
        std::function<int32_t()> LockedBill;
        bool Refund;
        TKey Product;
        TKey AddOn;
        TKey Discount;
        TKey Subtotal;
    };
    const auto None = [this] { return OpenBill(); };
    const TKey Locked{false, "ONLINE ORDER LOCKED"};
    const TKey CardLocked{false, "SUMUP PAYMENT LOCK"};
    const TCase Cases[] = {
        {"unlocked",
         None,
         false,
         {true, ""},
         {true, "MODIFIER ADDED"},
         {true, "ITEM DISCOUNT"},
         {true, "SUBTOTAL"}},
        // A bill rung up as a sale cannot become the refund bill; refund mode lets no subtotal
        // key through to its own check.
        {"refund mode",
         None,
         true,
         {false, "OPEN A REFUND FIRST"},
         {false, "REFUND MODE ACTIVE"},
         {false, "REFUND MODE ACTIVE"},
         {false, "REFUND MODE ACTIVE"}},
        {"online order",
         [this] {
             EXPECT_TRUE(Store().Sales().ImportOnlineOrder(OnlineOrder("ORDER-1")));
             std::string Status;
             std::string Message;
             int64_t BillId = 0;
             EXPECT_TRUE(
                 Store().Sales().OnlineOrderReceiptExists("ORDER-1", Status, BillId, Message));
             Sale().CurrentBill().TakeBill(static_cast<int32_t>(BillId));
             EXPECT_TRUE(Sale().CurrentBill().ReloadBill());
             return static_cast<int32_t>(BillId);
         },
         false, Locked, Locked, Locked, Locked},
        {"pending card payment",
         [this] {
             const int32_t BillId = OpenBill();
             AddCardPayment(BillId, "PENDING");
             return BillId;
         },
         false,
         CardLocked,
         CardLocked,
         CardLocked,
         {true, "SUBTOTAL"}},
        {"pending booking arrival",
         [this] {
             const int32_t BillId = OpenBill();
             AddArrival(BillId, "PENDING");
             return BillId;
         },
         false,
         {false, ""},
         {false, ""},
         {false, ""},
         {false, ""}},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sale().Entry().SetRefundMode(false);
        Sale().Entry().EndSubtotalDiscount();
        const int32_t BillId = Case.LockedBill();
        const size_t LinesBefore = Store().Sales().LoadBillLines(BillId).size();
        Sale().Entry().SetRefundMode(Case.Refund);
        const auto Select = [this] {
            Sale().CurrentBill().SelectLine(Sale().Bill().Lines.front().Id, 0);
        };
        const auto Expect = [](const TSaleOutcome &AOutcome, const TKey &AKey) {
            EXPECT_EQ(AOutcome.Done, AKey.Done);
            EXPECT_EQ(AOutcome.BarTitle, AKey.Title);
            if (!AKey.Done && std::string(AKey.Title).empty()) {
                EXPECT_FALSE(AOutcome.Box.empty());
            }
        };
        {
            SCOPED_TRACE("product");
            TScriptedDialogs Dialogs;
            Expect(Touch(Sale(), Tea, Dialogs, TAppPreferences()).Outcome, Case.Product);
            EXPECT_EQ(Store().Sales().LoadBillLines(BillId).size(),
                      LinesBefore + (Case.Product.Done ? 1 : 0));
        }
        {
            SCOPED_TRACE("add-on");
            Select();
            TScriptedDialogs Dialogs;
            Expect(Touch(Sale(), AddOn, Dialogs, TAppPreferences()).Outcome, Case.AddOn);
            ASSERT_TRUE(Sale().CurrentBill().ReloadBill());
            EXPECT_EQ(Sale().Bill().Lines.front().Modifiers.size(), Case.AddOn.Done ? 1u : 0u);
        }
        {
            SCOPED_TRACE("discount");
            Select();
            TScriptedDialogs Dialogs;
            const TSaleDraw Last =
                Touch(Sale(), GridKey("DISCOUNT:10", "Ten off"), Dialogs, TAppPreferences());
            // An applied discount is drawn before the bill it changed.
            Expect(Last.Outcome.Done ? Dialogs.Drawn.back().Outcome : Last.Outcome, Case.Discount);
            EXPECT_EQ(Store().Sales().LoadBillLines(BillId).front().DiscountCaption,
                      Case.Discount.Done ? "Ten off" : "");
        }
        {
            SCOPED_TRACE("subtotal");
            TScriptedDialogs Dialogs;
            Expect(Touch(Sale(), GridKey("SUBTOTAL"), Dialogs, TAppPreferences()).Outcome,
                   Case.Subtotal);
            // A refused subtotal must not leave the next discount on the whole bill.
            EXPECT_EQ(Sale().Modes().SubtotalDiscount, Case.Subtotal.Done);
        }
    }
}
