#include "uSaleSession.h"

#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uNumberText.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uStaffStore.h"
#include "uStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

const char USER_TYPE_TRAINEE[] = "TRAINEE";
const char USER_TYPE_STANDARD[] = "STANDARD";
const char SIGN_ON_EVENT[] = "SIGN ON";
const char SIGN_OFF_EVENT[] = "SIGN OFF";
const char BOX_LINE_BREAK[] = "\r\n";
// A stock multiplier this close to 1 sells one plain unit of the product.
constexpr double MULTIPLIER_TOLERANCE = 0.000001;
constexpr double FULL_DISCOUNT_PERCENT = 100.0;

bool SellsOnePlainUnit(const TPosActionButton &AButton)
{
    return !AButton.HasPriceOverride &&
           std::fabs(AButton.StockMultiplier - 1.0) < MULTIPLIER_TOLERANCE;
}

// A stored price that is not money sells nothing; the clerk is told why.
std::string UnreadablePriceText(const TPosActionButton &AButton)
{
    return "The price of " + AButton.Caption + " cannot be used. " + AButton.PriceError;
}

// A finite number written in full ("12.5", "-3", "1e1"); anything else is refused.
bool ReadNumber(const std::string &AText, double &AValue)
{
    const char *First = AText.data();
    const char *Last = First + AText.size();
    if (First != Last && *First == '+')
        ++First;
    if (First == Last)
        return false;
    const auto [End, Error] = std::from_chars(First, Last, AValue);
    return Error == std::errc() && End == Last && std::isfinite(AValue);
}

// The percent of a "DISCOUNT:" code, as written or with a decimal comma.
bool ReadDiscountPercent(const std::string &AFunctionCode, double &APercent)
{
    APercent = 0.0;
    const size_t Colon = AFunctionCode.find(':');
    if (Colon == std::string::npos)
        return false;
    const std::string Text = TrimText(AFunctionCode.substr(Colon + 1));
    if (Text.empty())
        return false;
    if (ReadNumber(Text, APercent))
        return true;
    std::string Dotted = Text;
    std::replace(Dotted.begin(), Dotted.end(), ',', '.');
    return ReadNumber(Dotted, APercent);
}

bool FindUser(TStore &AStore, int32_t AUserId, TPosUser &AUser)
{
    if (AUserId <= 0)
        return false;
    for (const TPosUser &User : AStore.Staff().LoadUsers()) {
        if (User.Id == AUserId) {
            AUser = User;
            return true;
        }
    }
    return false;
}

std::string MustClockInText(const std::string &AName)
{
    return AName + " must clock in before using this till." + BOX_LINE_BREAK + BOX_LINE_BREAK +
           "Use the Clock In/Out button, then sign on.";
}

std::string ClockedOutManagerText(const std::string &AName)
{
    return AName + " is clocked out and cannot use normal till functions." + BOX_LINE_BREAK +
           BOX_LINE_BREAK + "Manager > Clocked In Users and Z Read remain " +
           "available so the end of day can be completed.";
}

// A whole number as typed, blanks around it allowed; anything else reads as 0.
int32_t WholeNumberOrZero(const std::string &AText)
{
    int32_t Value = 0;
    return TryParseInt32(AText, Value) ? Value : 0;
}

TSaleOutcome Refused(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Done = false;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

TSaleOutcome Shown(const std::string &ATitle, const std::string &AValue)
{
    TSaleOutcome Outcome;
    Outcome.Bar(ATitle, AValue);
    return Outcome;
}

} // namespace

std::string QuantityText(double AQuantity, const std::string &ADecimalPoint)
{
    char Buffer[64];
    std::snprintf(Buffer, sizeof Buffer, "%.2f", AQuantity);
    std::string Text = Buffer;
    const size_t Point = Text.find('.');
    if (Point != std::string::npos) {
        while (Text.back() == '0')
            Text.pop_back();
        if (Text.back() == '.')
            Text.pop_back();
        else
            Text.replace(Point, 1, ADecimalPoint);
    }
    if (Text == "-0")
        Text = "0";
    return Text;
}

TSaleSession::TSaleSession(TStore &AStore) : FStore(AStore)
{
}

// --- the clerk ---

bool TSaleSession::ClerkIsTrainee() const
{
    return SignedOn() && SameTextIgnoringCase(FClerk.UserType, USER_TYPE_TRAINEE);
}

std::string TSaleSession::UserTypeOf(int32_t AUserId)
{
    TPosUser User;
    if (!FindUser(FStore, AUserId, User))
        return USER_TYPE_STANDARD;
    return UpperText(TrimText(User.UserType));
}

bool TSaleSession::UserAllowsRefunds(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowRefunds;
}

bool TSaleSession::UserAllowsNoSale(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowNoSale;
}

bool TSaleSession::ManagerStillValid()
{
    int32_t UserId = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    if (!FStore.Staff().FindUserByNumber(FClerk.UserNumber, UserId, DisplayName, IsManager,
                                         IsActive))
        return false;
    return UserId == FClerk.UserId && IsManager && IsActive;
}

bool TSaleSession::TillSessionOpen()
{
    TPosTillSession Session;
    return FStore.Sales().LoadOpenTillSession(Session);
}

bool TSaleSession::FunctionNeedsOpenTill(const std::string &AFunctionCode) const
{
    if (FPriceQuery.Active)
        return false;
    const std::string Code = UpperText(TrimText(AFunctionCode));
    if (Code == "CLOCK_IN_OUT")
        return false;
    static const char *const TRADING_CODES[] = {
        "NEW_BILL", "STORE_TABLE", "SUSPEND",  "TABLE_PLAN", "KITCHEN_MESSAGE",
        "NOTES",    "ERROR_CORR",  "CANCEL",   "CASH_OFF",   "TENDER_CASH",
        "CARD",     "CHEQUE",      "SUBTOTAL", "REFUND"};
    for (const char *Trading : TRADING_CODES)
        if (Code == Trading)
            return true;
    for (const char *Prefix : {"DISCOUNT:", "QUICK_", "KEY_"})
        if (Code.rfind(Prefix, 0) == 0)
            return true;
    return false;
}

TSaleOutcome TSaleSession::SignOffWithKeypad()
{
    TSaleOutcome Outcome;
    if (!SignedOn() || TrimText(FKeypad.Text()) != "0") {
        Outcome.Done = false;
        return Outcome;
    }
    FKeypad.Clear();
    if (FBill.Id != 0) {
        Outcome.Bar("ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
        return Outcome;
    }
    AppendJournalEvent(SIGN_OFF_EVENT);
    FClerk.Clear();
    FRegister.ClearSelection();
    Outcome.ClerkChanged = true;
    Outcome.Bar("CLERK SIGNED OFF", "");
    return Outcome;
}

TSaleOutcome TSaleSession::SignOn(const TSignOnAnswer &AAnswer, int32_t ATillGroupNumber)
{
    const std::string NewType = UserTypeOf(AAnswer.UserId);
    bool Restricted = false;
    if (FStore.Staff().UserRequiresClockIn(AAnswer.UserId) &&
        !FStore.Attendance().IsUserClockedIn(AAnswer.UserId, ATillGroupNumber)) {
        if (!AAnswer.IsManager) {
            TSaleOutcome Outcome = Refused("CLOCK IN REQUIRED", AAnswer.Name);
            Outcome.Show(sbWarning, MustClockInText(AAnswer.Name), true);
            return Outcome;
        }
        Restricted = true;
    }

    const bool OutgoingIsTrainee = ClerkIsTrainee();
    const bool IncomingIsTrainee = SameTextIgnoringCase(NewType, USER_TYPE_TRAINEE);
    // Also with nobody signed on (a guard signed the clerk off over a live bill): closing
    // that bill for the trainee would end a live order without payment.
    if (IncomingIsTrainee && !OutgoingIsTrainee && FBill.Id != 0 &&
        FStore.Sales().BillHasLines(FBill.Id)) {
        TSaleOutcome Outcome = Refused("LIVE ORDER STILL OPEN", "");
        Outcome.Show(sbWarning,
                     "Complete, cancel or store the live order before signing on a trainee.", true);
        return Outcome;
    }

    if (SignedOn())
        AppendJournalEvent(SIGN_OFF_EVENT);
    if (OutgoingIsTrainee && FBill.Id != 0)
        FStore.Sales().DiscardTrainingBill(FBill.Id);
    else if (IncomingIsTrainee && FBill.Id != 0)
        FStore.Sales().CloseBillWithReason(FBill.Id, FClerk.UserId, FClerk.UserName,
                                           "Empty order closed before training sign on");
    if (OutgoingIsTrainee || IncomingIsTrainee)
        ForgetBill(true);

    FClerk.UserId = AAnswer.UserId;
    FClerk.UserNumber = AAnswer.UserNumber;
    FClerk.UserName = AAnswer.Name;
    FClerk.UserType = NewType;
    FClerk.IsManager = AAnswer.IsManager;
    FClerk.RestrictedEndOfDayManager = Restricted;
    FClerk.AllowRefunds = UserAllowsRefunds(AAnswer.UserId);
    FClerk.AllowNoSale = UserAllowsNoSale(AAnswer.UserId);

    TSaleOutcome Outcome;
    Outcome.ClerkChanged = true;
    Outcome.DetachTradingView = Restricted;
    // Written once the screen is redrawn for the new clerk.
    Outcome.JournalEvent = SIGN_ON_EVENT;
    if (Restricted)
        Outcome.Bar("END OF DAY ACCESS ONLY", FClerk.UserName);
    else if (IncomingIsTrainee)
        Outcome.Bar("WELCOME " + FClerk.UserName, "TRAINING MODE");
    else
        Outcome.Bar("WELCOME " + FClerk.UserName, "");
    return Outcome;
}

TSaleOutcome TSaleSession::SignOff()
{
    TSaleOutcome Outcome;
    if (!SignedOn()) {
        FClerk.RestrictedEndOfDayManager = false;
        Outcome.Done = false;
        return Outcome;
    }
    // Written first, so the line carries the outgoing clerk's name.
    AppendJournalEvent(SIGN_OFF_EVENT);
    FClerk.Clear();
    FRegister.ClearSelection();
    Outcome.ClerkChanged = true;
    return Outcome;
}

TSaleOutcome TSaleSession::CheckSignedOnClerk(int32_t ATillGroupNumber)
{
    if (FClerk.RestrictedEndOfDayManager && !ManagerStillValid()) {
        TSaleOutcome Outcome = SignOff();
        Outcome.Done = false;
        Outcome.Bar("MANAGER SIGN ON REQUIRED", "");
        return Outcome;
    }
    if (FStore.Staff().UserRequiresClockIn(FClerk.UserId) &&
        !FStore.Attendance().IsUserClockedIn(FClerk.UserId, ATillGroupNumber)) {
        const std::string Name = FClerk.UserName;
        if (FClerk.IsManager && ManagerStillValid()) {
            FClerk.RestrictedEndOfDayManager = true;
            TSaleOutcome Outcome = Refused("END OF DAY ACCESS ONLY", Name);
            Outcome.DetachTradingView = true;
            Outcome.Show(sbWarning, ClockedOutManagerText(Name), true);
            return Outcome;
        }
        TSaleOutcome Outcome = SignOff();
        Outcome.Done = false;
        Outcome.Bar("CLOCK IN REQUIRED", Name);
        Outcome.Show(sbWarning, MustClockInText(Name), true);
        return Outcome;
    }
    // A restricted manager who has clocked in since gets full access again.
    FClerk.RestrictedEndOfDayManager = false;
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::ToggleAttendance(const std::string &AClerkNumberText)
{
    const int32_t UserNumber = WholeNumberOrZero(AClerkNumberText);
    if (UserNumber <= 0) {
        TSaleOutcome Outcome = Refused("INVALID CLERK NO", "");
        Outcome.Show(sbInformation, "Please enter a valid clerk number.", true);
        return Outcome;
    }
    std::string Name;
    bool ClockedIn = false;
    if (!FStore.Attendance().ToggleAttendanceByUserNumber(UserNumber, Name, ClockedIn)) {
        TSaleOutcome Outcome = Refused("CLERK NOT FOUND", "");
        Outcome.Show(sbError, "Clerk number not found or inactive.", true);
        return Outcome;
    }
    TSaleOutcome Outcome;
    Outcome.JournalEvent = (ClockedIn ? "CLOCK IN | " : "CLOCK OUT | ") + Name;
    Outcome.Bar(UpperText(Name) + (ClockedIn ? " CLOCKED IN" : " CLOCKED OUT"), "");
    Outcome.RequestSync = true;
    return Outcome;
}

// --- the daily sales journal ---

std::vector<std::string> TSaleSession::TransactionLog(const std::string &AStatusText,
                                                      Currency AFinalBalance) const
{
    TJournalBill Bill;
    Bill.Bill = FBill.Summary;
    Bill.Lines = FBill.Lines;
    Bill.Tenders = FBill.Tenders;
    Bill.KitchenMessages = FBill.KitchenMessages;
    Bill.ClerkName = FClerk.UserName;
    Bill.CurrencyCode = FStore.CurrencyCode();
    return BuildTransactionLogLines(Bill, AStatusText, AFinalBalance, FStore.Clock().NowLocal());
}

std::vector<std::string> TSaleSession::RefundLog(const std::string &APaymentMethod,
                                                 const std::string &ARefundReason) const
{
    TJournalBill Bill;
    Bill.Bill = FBill.Summary;
    Bill.Lines = FBill.Lines;
    Bill.ClerkName = FClerk.UserName;
    Bill.CurrencyCode = FStore.CurrencyCode();
    return BuildRefundLogLines(Bill, APaymentMethod, ARefundReason, FStore.Clock().NowLocal());
}

void TSaleSession::AppendSalesLog(const std::vector<std::string> &ALines)
{
    AppendSalesLogLines(FStore.BaseDir(), ALines, FStore.Clock().NowLocal());
}

void TSaleSession::AppendJournalEvent(const std::string &AEventText)
{
    // One reading of the clock names both the line's time and the day's file.
    const TDateTimeParts Now = FStore.Clock().NowLocal();
    const std::string Line = BuildJournalEventLine(AEventText, FClerk.UserName, Now);
    if (Line.empty())
        return;
    AppendSalesLogLines(FStore.BaseDir(), {Line}, Now);
}

// --- the current bill ---

bool TSaleSession::HasBill() const
{
    return FBill.Id != 0 && FBill.Summary.Id != 0;
}

bool TSaleSession::BillIsOpen() const
{
    return HasBill() && SameTextIgnoringCase(TrimText(FBill.Summary.Status), "OPEN");
}

bool TSaleSession::SelectedLineIsOnOpenBill() const
{
    if (FRegister.SelectedLineId == 0 || !BillIsOpen())
        return false;
    for (const TPosBillLine &Line : FBill.Lines)
        if (Line.Id == FRegister.SelectedLineId)
            return true;
    return false;
}

void TSaleSession::ForgetBill(bool AKeepKeypadEntry)
{
    FBill.Id = 0;
    FBill.Summary = TPosBillSummary();
    FBill.Lines.clear();
    FBill.Tenders.clear();
    FBill.KitchenMessages.clear();
    FRegister.ClearSelection();
    if (!AKeepKeypadEntry)
        FKeypad.Clear();
}

bool TSaleSession::ReloadBill()
{
    FBill.Summary = TPosBillSummary();
    FBill.Lines.clear();
    FBill.Tenders.clear();
    FBill.KitchenMessages.clear();
    FRegister.ClearSelection();
    if (FBill.Id == 0 || !FStore.Sales().LoadBillSummary(FBill.Id, FBill.Summary))
        return false;
    FBill.Lines = FStore.Sales().LoadBillLines(FBill.Id);
    FBill.Tenders = FStore.Sales().LoadBillTenders(FBill.Id);
    FBill.KitchenMessages = FStore.Sales().LoadBillKitchenMessages(FBill.Id);
    return true;
}

bool TSaleSession::CurrentBillStillOpen()
{
    if (FBill.Id == 0)
        return false;
    TPosBillSummary Bill;
    if (!FStore.Sales().LoadBillSummary(FBill.Id, Bill) ||
        !SameTextIgnoringCase(Bill.Status, "OPEN"))
        return false;
    FBill.Summary = Bill;
    return true;
}

int32_t TSaleSession::EmptyOpenBillId()
{
    if (FBill.Id == 0)
        return 0;
    TPosBillSummary Bill;
    if (FStore.Sales().LoadBillSummary(FBill.Id, Bill) &&
        SameTextIgnoringCase(Bill.Status, "OPEN") && !FStore.Sales().BillHasLines(Bill.Id))
        return Bill.Id;
    return 0;
}

int32_t TSaleSession::CreateBill()
{
    return FStore.Sales().CreateBill(FClerk.UserId, FClerk.UserName, ClerkIsTrainee());
}

void TSaleSession::TakeBill(int32_t ABillId)
{
    if (SignedOn())
        FStore.Sales().ClaimBillForClerk(ABillId, FClerk.UserId, FClerk.UserName);
    FBill.Id = ABillId;
}

TSaleOutcome TSaleSession::RequireOpenBill() const
{
    if (!BillIsOpen())
        return Refused("OPEN A BILL FIRST", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::RefuseInRefundMode(const std::string &AValue) const
{
    if (FModes.Refund)
        return Refused("REFUND MODE ACTIVE", AValue);
    return TSaleOutcome();
}

Currency TSaleSession::BalanceDue() const
{
    return FBill.Summary.Id != 0 ? FBill.Summary.BalanceDue : Currency();
}

double TSaleSession::BillProductUnits(int32_t AProductId) const
{
    double Units = 0.0;
    for (const TPosBillLine &Line : FBill.Lines)
        if (Line.ProductId == AProductId)
            Units += StockUnitsForQuantity(Line.Qty * Line.StockMultiplier, 1.0);
    return Units;
}

bool TSaleSession::OutOfStock(int32_t AProductId, double AStockMultiplier, TPosProduct &AProduct)
{
    if (!FStore.Catalog().FindProduct(AProductId, AProduct))
        return false;
    if (!AProduct.DeductStockWhenSold || AProduct.AllowNegativeStock)
        return false;
    const double Multiplier = AStockMultiplier <= 0.0 ? 1.0 : AStockMultiplier;
    const double Requested = StockUnitsForQuantity(Multiplier, 1.0);
    return AProduct.CurrentStock + 0.0000001 < BillProductUnits(AProductId) + Requested;
}

// --- the keypad ---

TSaleOutcome TSaleSession::KeyIn(const std::string &AText)
{
    FKeypad.Append(AText);
    return Shown("INPUT", FKeypad.Text());
}

TSaleOutcome TSaleSession::KeyDot()
{
    return KeyIn(FKeypad.Text().find('.') == std::string::npos ? "." : "");
}

TSaleOutcome TSaleSession::ClearEntry()
{
    FKeypad.Clear();
    return Shown("INPUT CLEARED", "");
}

TSaleOutcome TSaleSession::Backspace()
{
    if (FKeypad.Empty()) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FKeypad.Backspace();
    if (FKeypad.Empty())
        return Shown("INPUT CLEARED", "");
    return Shown("INPUT", FKeypad.Text());
}

TSaleOutcome TSaleSession::Subtotal()
{
    FModes.SubtotalDiscount = true;
    return Shown("SUBTOTAL", Money(BalanceDue(), FStore.CurrencyCode()));
}

// --- the sale of a product or an add-on ---

TSaleOutcome TSaleSession::UnreadablePrice(const TPosActionButton &AButton)
{
    TSaleOutcome Outcome = Refused("PRICE NOT VALID", AButton.Caption);
    Outcome.Show(sbWarning, UnreadablePriceText(AButton));
    return Outcome;
}

std::string TSaleSession::SoldName(const TPosActionButton &AButton, const TPosProduct &AProduct)
{
    return SellsOnePlainUnit(AButton) ? AProduct.Name : AButton.Caption;
}

TSaleOutcome TSaleSession::FindKeyProduct(const TPosActionButton &AButton, TPosProduct &AProduct)
{
    if (!FStore.Catalog().FindProduct(AButton.ProductId, AProduct))
        return Refused("PLU NOT FOUND", AButton.Caption);
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::RingUpProduct(const TPosActionButton &AButton,
                                         const TPosProduct &AProduct, Currency AUnitPrice)
{
    FModes.SubtotalDiscount = false;
    // The stock check counts what the store holds now, not what the screen last loaded.
    FBill.Lines = FStore.Sales().LoadBillLines(FBill.Id);
    if (!FModes.Refund) {
        TPosProduct StockProduct;
        if (OutOfStock(AButton.ProductId, AButton.StockMultiplier, StockProduct)) {
            TSaleOutcome Outcome = Refused("OUT OF STOCK", StockProduct.Name);
            Outcome.Show(sbWarning, StockProduct.Name + " is out of stock.");
            Outcome.RedrawPage = true;
            return Outcome;
        }
    }
    const int32_t AddedLineId = FStore.Sales().AddProductVariantToBill(
        FBill.Id, AButton.ProductId, AButton.Caption, AUnitPrice, AButton.StockMultiplier, 1.0);
    TSaleOutcome Outcome = FModes.Refund
                               ? Shown("REFUND ITEM", SoldName(AButton, AProduct))
                               : Shown(AButton.Caption, Money(AUnitPrice, FStore.CurrencyCode()));
    Outcome.SelectLineId = AddedLineId;
    Outcome.RedrawPage = true;
    return Outcome;
}

TSaleOutcome TSaleSession::AddModifierToSelectedLine(const TPosActionButton &AButton)
{
    // An add-on only ever goes on a line of the open bill, never on one of a finished bill.
    if (!SelectedLineIsOnOpenBill())
        return Refused("SELECT AN ITEM", "BEFORE ADDING A MODIFIER");
    if (!AButton.PriceError.empty())
        return UnreadablePrice(AButton);
    const int32_t LineId = FRegister.SelectedLineId;
    FStore.Sales().AddModifierToBillLine(LineId, AButton.ProductId, 1.0);
    TSaleOutcome Outcome = Shown("MODIFIER ADDED", AButton.Caption);
    Outcome.SelectLineId = LineId;
    return Outcome;
}

TSaleOutcome TSaleSession::RemoveSelectedLine()
{
    if (!SelectedLineIsOnOpenBill())
        return Refused("SELECT AN ITEM FIRST", "");
    if (FRegister.SelectedModifierLineId != 0) {
        FStore.Sales().RemoveBillLineModifier(FRegister.SelectedModifierLineId);
        return Shown("MODIFIER REMOVED", "");
    }
    FStore.Sales().RemoveBillLine(FRegister.SelectedLineId);
    return Shown("ITEM REMOVED", "");
}

TSaleOutcome TSaleSession::ApplyDiscount(const std::string &AFunctionCode,
                                         const std::string &ACaption)
{
    if (!BillIsOpen() || !FStore.Sales().BillHasLines(FBill.Id))
        return Refused("OPEN A BILL FIRST", "");
    double Percent = 0.0;
    if (!ReadDiscountPercent(AFunctionCode, Percent) || Percent <= 0.0)
        return Refused("INVALID DISCOUNT", "");
    Percent = std::min(Percent, FULL_DISCOUNT_PERCENT);
    std::string Caption = TrimText(ACaption);
    if (Caption.empty())
        Caption = QuantityText(Percent, FDecimalPoint) + "% Discount";
    const std::string BillText = "Bill " + std::to_string(FBill.Summary.DisplayBillNo);

    TSaleOutcome Outcome;
    if (FModes.SubtotalDiscount) {
        if (FStore.Sales().ApplyBillDiscount(FBill.Id, Percent, Caption)) {
            Outcome.JournalEvent = "BILL DISCOUNT | " + BillText + " | " + Caption;
            Outcome.Bar("BILL DISCOUNT", Caption);
        } else {
            Outcome.Bar("NO DISCOUNT-ELIGIBLE ITEMS", "");
        }
        FModes.SubtotalDiscount = false;
        return Outcome;
    }
    if (!SelectedLineIsOnOpenBill())
        return Refused("SELECT ITEM FIRST", "");
    const int32_t LineId = FRegister.SelectedLineId;
    if (FStore.Sales().ApplyLineDiscount(LineId, Percent, Caption)) {
        Outcome.JournalEvent =
            "ITEM DISCOUNT | " + BillText + " | Line " + std::to_string(LineId) + " | " + Caption;
        Outcome.Bar("ITEM DISCOUNT", Caption);
    } else {
        Outcome.Bar("ITEM DOES NOT ALLOW DISCOUNT", "");
    }
    Outcome.SelectLineId = LineId;
    return Outcome;
}

// --- the price query ---

TSaleOutcome TSaleSession::StartPriceQuery()
{
    if (FModes.Refund)
        return Refused("REFUND MODE ACTIVE", "PRESS CANCEL");
    if (FPriceQuery.Active)
        return Refused("PRICE QUERY ACTIVE", "PRESS CANCEL");
    FPriceQuery.Reset();
    FPriceQuery.Active = true;
    FRegister.Held = true;
    BuildPriceQueryRows();
    return Shown("PRICE QUERY", "SELECT ITEM");
}

TSaleOutcome TSaleSession::CancelPriceQuery()
{
    if (!FPriceQuery.Active) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FPriceQuery.Reset();
    FRegister.Held = false;
    return Shown("PRICE QUERY CANCELLED", "");
}

TSaleOutcome TSaleSession::PriceQueryProduct(const TPosActionButton &AButton)
{
    if (FPriceQuery.ProductId != 0)
        return Refused("PRICE QUERY ACTIVE", "CANCEL FIRST");
    TPosProduct Product;
    if (!FStore.Catalog().FindProduct(AButton.ProductId, Product))
        return Refused("PRICE QUERY", "ITEM NOT FOUND");
    FPriceQuery.ProductId = Product.Id;
    FPriceQuery.ProductName = SoldName(AButton, Product);
    FPriceQuery.BasePrice = AButton.ProductPrice;
    FPriceQuery.ModifierTotal = Currency();
    FPriceQuery.ModifierNames.clear();
    FPriceQuery.ModifierPrices.clear();
    BuildPriceQueryRows();
    return Shown("PRICE QUERY", FPriceQuery.ProductName);
}

TSaleOutcome TSaleSession::PriceQueryModifier(const TPosModifier &AModifier)
{
    if (!FPriceQuery.Active) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FPriceQuery.ModifierNames.push_back(AModifier.Name);
    FPriceQuery.ModifierPrices.push_back(AModifier.PriceDelta);
    FPriceQuery.ModifierTotal = FPriceQuery.ModifierTotal + AModifier.PriceDelta;
    BuildPriceQueryRows();
    return Shown("PRICE QUERY", Money(FPriceQuery.Total(), FStore.CurrencyCode()));
}

void TSaleSession::BuildPriceQueryRows()
{
    if (!FPriceQuery.Active)
        return;
    TRegisterRowArray &Rows = FRegister.Rows;
    Rows.clear();
    const auto Add = [&Rows](const std::string &ACol0, const std::string &ACol1,
                             const std::string &ACol2) {
        Rows.push_back(TRegisterRow{ACol0, ACol1, ACol2, 0, 0, rrInformation});
    };
    if (FPriceQuery.ProductId == 0) {
        Add("", "Price Query", "Select item");
        return;
    }
    Add("1", FPriceQuery.ProductName, Money(FPriceQuery.BasePrice, FStore.CurrencyCode()));
    const size_t Count =
        std::min(FPriceQuery.ModifierNames.size(), FPriceQuery.ModifierPrices.size());
    for (size_t Index = 0; Index < Count; ++Index)
        Add("", "  + " + FPriceQuery.ModifierNames[Index],
            Money(FPriceQuery.ModifierPrices[Index], FStore.CurrencyCode()));
    Add("", "Price Query Total", Money(FPriceQuery.Total(), FStore.CurrencyCode()));
}
