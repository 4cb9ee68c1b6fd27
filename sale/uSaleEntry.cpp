/*
 * Handles each touch on the sale screen's action grid (product, add-on and function keys) and
 * turns it into writes on the sales store and draws of the bill. Press dispatches by button kind.
 * Each path first passes the staff sign-on and open-till checks. Function keys go through
 * FunctionKeyOf, then FunctionKeyInMode for the refund and price-query modes, then RunFunctionKey,
 * which handles a key itself or hands it to the supplied runner. The paths share the typed keypad
 * text, the refund and subtotal-discount modes, the price-query state and the current bill. Every
 * step returns an outcome whose Done flag the caller checks before going on, so the first refusal
 * stops the touch.
 */
#include "uSaleEntry.h"
#include "uAttendanceStore.h"
#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uNumberText.h"
#include "uSaleOutcomes.h"
#include "uSalesJournal.h"
#include "uSalesStore.h"
#include "uShownAmounts.h"
#include "uStaffStore.h"
#include "uStore.h"
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace {

// A stock multiplier this close to 1 sells one plain unit of the product.
constexpr double MULTIPLIER_TOLERANCE = 0.000001;

// Cap on a discount percent: ApplyDiscount clamps anything larger, so "DISCOUNT:150" applies 100.
constexpr double FULL_DISCOUNT_PERCENT = 100.0;

// True only for a button with no price override whose multiplier is within the tolerance of 1.
// SoldName then uses the catalog name instead of the caption, so a half-portion key with
// multiplier 0.5 keeps its own caption.
bool SellsOnePlainUnit(const TPosActionButton &AButton)
{
    return !AButton.HasPriceOverride &&
           std::fabs(AButton.StockMultiplier - 1.0) < MULTIPLIER_TOLERANCE;
}

// A stored price that is not money sells nothing; the clerk is told why.
std::string UnreadablePriceText(const TPosActionButton &AButton)
{
    // The caption and the button's PriceError are joined as they stand; the error text carries the
    // reason.
    return "The price of " + AButton.Caption + " cannot be used. " + AButton.PriceError;
}

// A finite number written in full ("12.5", "-3", "1e1"); anything else is refused.
bool ReadNumber(const std::string &AText, double &AValue)
{
    // The text is read in place, with no trimming, so leading or trailing blanks make the whole
    // read fail.
    const char *First = AText.data();
    const char *Last = First + AText.size();
    // from_chars refuses a leading '+', so it is skipped here; "+12.5" reads as 12.5.
    if (First != Last && *First == '+')
        ++First;
    // An empty text, or a lone "+", is refused before parsing.
    if (First == Last)
        return false;
    const auto [End, Error] = std::from_chars(First, Last, AValue);
    // End == Last refuses trailing text such as "12%" or "12,5", which stops at the comma.
    // isfinite refuses the "inf" and "nan" that from_chars accepts.
    return Error == std::errc() && End == Last && std::isfinite(AValue);
}

// The percent of a "DISCOUNT:" code, as written or with a decimal comma.
bool ReadDiscountPercent(const std::string &AFunctionCode, double &APercent)
{
    // Reset first, so every failed read leaves the percent at 0.
    APercent = 0.0;
    // Only the text after the first colon is read: "DISCOUNT: 10 " gives "10" once trimmed. A code
    // with no colon is refused.
    const size_t Colon = AFunctionCode.find(':');
    if (Colon == std::string::npos)
        return false;
    const std::string Text = TrimText(AFunctionCode.substr(Colon + 1));
    if (Text.empty())
        return false;
    if (ReadNumber(Text, APercent))
        return true;
    // Second try with every comma made a dot: "12,5" becomes "12.5" and reads as 12.5, while
    // "1,2,3" becomes "1.2.3" and still fails.
    std::string Dotted = Text;
    std::replace(Dotted.begin(), Dotted.end(), ',', '.');
    return ReadNumber(Dotted, APercent);
}

// Bar texts shared by the refund-mode refusals in FunctionKeyInMode and CheckKitchenMessage.
const char REFUND_MODE_ACTIVE[] = "REFUND MODE ACTIVE";

const char REFUND_MODE_KEYS[] = "USE CASH, CARD, CHEQUE OR CANCEL";

bool StartsWith(const std::string &AText, const char *APrefix)
{
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    return AText.rfind(APrefix, 0) == 0;
}

// Codes refund mode lets through to the tender and navigation keys.
bool RefundModeAllows(const std::string &ACode)
{
    // Compared exactly, so codes must already be uppercased, as FunctionKeyOf does. CANCEL is not
    // listed because FunctionKeyInMode turns it into the refund cancel before this check runs.
    static const char *const ALLOWED[] = {"CASH_OFF",   "TENDER_CASH", "CARD",     "CHEQUE",
                                          "PLU_LOOKUP", "KEY_UP",      "KEY_DOWN", "KEY_BACKSPACE"};
    for (const char *Code : ALLOWED)
        if (ACode == Code)
            return true;
    // Every code starting with "QUICK_" also passes, whether or not FunctionKeyOf knows it.
    return StartsWith(ACode, "QUICK_");
}

// "KEY_0" to "KEY_9".
bool IsDigitKey(const std::string &ACode)
{
    // The exact length of 5 leaves out "KEY_00", which FunctionKeyOf tests on its own.
    return ACode.size() == 5 && StartsWith(ACode, "KEY_") && ACode[4] >= '0' && ACode[4] <= '9';
}

bool IsCancelKey(const std::string &ACode)
{
    // Both codes end the price query or refund mode in FunctionKeyInMode.
    return ACode == "CANCEL" || ACode == "KEY_CLEAR";
}

// The bill drawn afresh, with ALineId's row selected.
TSaleDraw BillDraw(int32_t ALineId)
{
    // Asks for the whole bill to be redrawn. A line id of 0 is passed after a new bill is opened,
    // when no row is picked.
    TSaleDraw Draw;
    Draw.Bill = true;
    Draw.SelectLineId = ALineId;
    return Draw;
}

// AFirst's refusal, else the locks of an online-order, booking or card-payment bill.
TSaleOutcome WithBillLocks(TSaleTables &ATables, TSaleOutcome AFirst)
{
    // Each check runs only while the outcome so far is Done, so the first refusal wins: the
    // caller's own, then the online-bill change check, then the card-payment lock.
    if (AFirst.Done)
        AFirst = ATables.CheckOnlineBillChange();
    if (AFirst.Done)
        AFirst = ATables.CheckCardPaymentLock();
    return AFirst;
}

} // namespace

// Adds up the stock units every line of this product on the loaded bill takes. Each line's
// quantity times its multiplier goes through StockUnitsForQuantity, so two lines of qty 2 at
// multiplier 0.5 each pass 1.0.
double TSaleEntry::BillProductUnits(int32_t AProductId) const
{
    double Units = 0.0;
    for (const TPosBillLine &Line : FBill.Lines)
        if (Line.ProductId == AProductId)
            Units += StockUnitsForQuantity(Line.Qty * Line.StockMultiplier, 1.0);
    // A product with no lines on the bill gives 0.
    return Units;
}

// A product the catalog cannot find counts as not out of stock. AProduct is left as FindProduct
// filled it.
bool TSaleEntry::OutOfStock(int32_t AProductId, double AStockMultiplier, TPosProduct &AProduct)
{
    return FStore.Catalog().FindProduct(AProductId, AProduct) &&
           StockShort(AProduct, AStockMultiplier);
}

bool TSaleEntry::StockShort(const TPosProduct &AProduct, double AStockMultiplier) const
{
    // A product that does not deduct stock, or may go negative, is never short.
    if (!AProduct.DeductStockWhenSold || AProduct.AllowNegativeStock)
        return false;
    // A zero or negative multiplier counts as one plain unit.
    const double Multiplier = AStockMultiplier <= 0.0 ? 1.0 : AStockMultiplier;
    const double Requested = StockUnitsForQuantity(Multiplier, 1.0);
    // Short when the stock on hand, with a tiny tolerance, is below what the bill already holds
    // plus this press. With stock 3, 3 units on the bill and 1 asked: 3.0000001 < 4, so short.
    // With stock 4 it is not.
    return AProduct.CurrentStock + 0.0000001 < BillProductUnits(AProduct.Id) + Requested;
}

TSaleOutcome TSaleEntry::KeyIn(const std::string &AText)
{
    // The bar always shows the whole typed text, not just the keys added.
    FKeypad.Append(AText);
    return BarOutcome("INPUT", FKeypad.Text());
}

TSaleOutcome TSaleEntry::KeyDot()
{
    // A second dot appends an empty text, so the keypad keeps one dot but the bar is still shown
    // again.
    return KeyIn(FKeypad.Text().find('.') == std::string::npos ? "." : "");
}

TSaleOutcome TSaleEntry::ClearEntry()
{
    FKeypad.Clear();
    return BarOutcome("INPUT CLEARED", "");
}

TSaleOutcome TSaleEntry::Backspace()
{
    // With nothing typed the outcome is not Done and shows nothing. RunFunctionKey reads that as
    // the signal to correct the selected line instead.
    if (FKeypad.Empty()) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FKeypad.Backspace();
    // Removing the last character reports the entry cleared rather than an empty input.
    if (FKeypad.Empty())
        return BarOutcome("INPUT CLEARED", "");
    return BarOutcome("INPUT", FKeypad.Text());
}

TSaleOutcome TSaleEntry::Subtotal()
{
    // The next discount key goes on the whole bill. Ringing up a product, or applying that bill
    // discount, clears the mode again.
    FModes.SubtotalDiscount = true;
    return BarOutcome("SUBTOTAL", Money(FCurrentBill.BalanceDue(), FStore.CurrencyCode()));
}

TSaleOutcome TSaleEntry::UnreadablePrice(const TPosActionButton &AButton)
{
    // The refusal carries the caption on the bar and the full reason in a warning box.
    TSaleOutcome Outcome = RefusedOutcome("PRICE NOT VALID", AButton.Caption);
    Outcome.Show(sbWarning, UnreadablePriceText(AButton));
    return Outcome;
}

std::string TSaleEntry::SoldName(const TPosActionButton &AButton, const TPosProduct &AProduct)
{
    return SellsOnePlainUnit(AButton) ? AProduct.Name : AButton.Caption;
}

// Callers take the default outcome as leave to go on, and a refusal as the product gone from the
// catalog.
TSaleOutcome TSaleEntry::FindKeyProduct(const TPosActionButton &AButton, TPosProduct &AProduct)
{
    if (!FStore.Catalog().FindProduct(AButton.ProductId, AProduct))
        return RefusedOutcome("PLU NOT FOUND", AButton.Caption);
    return TSaleOutcome();
}

TSaleOutcome TSaleEntry::RingUpProduct(const TPosActionButton &AButton, const TPosProduct &AProduct,
                                       Currency AUnitPrice, const TAppPreferences &APreferences)
{
    // Any product rung up ends subtotal mode, so a later discount goes on a line, not the bill.
    FModes.SubtotalDiscount = false;
    // The stock check counts the lines the store holds now, not the ones the screen last
    // loaded, against the product as this touch read it.
    FCurrentBill.ReloadLines();
    // In refund mode no stock check is made. A short product refuses and asks for the page of keys
    // to be redrawn.
    if (!FModes.Refund && StockShort(AProduct, AButton.StockMultiplier)) {
        TSaleOutcome Outcome = RefusedOutcome("OUT OF STOCK", AProduct.Name);
        Outcome.Show(sbWarning, AProduct.Name + " is out of stock.");
        Outcome.RedrawPage = true;
        return Outcome;
    }
    // One unit is added at AUnitPrice with the button's caption and multiplier. The returned line
    // id becomes the selected row.
    const int32_t AddedLineId =
        FStore.Sales().AddProductVariantToBill(FBill.Id, AProduct, AButton.Caption, AUnitPrice,
                                               AButton.StockMultiplier, 1.0, APreferences);
    // A refund shows the item's sold name; a sale shows the caption and the unit price.
    TSaleOutcome Outcome =
        FModes.Refund ? BarOutcome("REFUND ITEM", SoldName(AButton, AProduct))
                      : BarOutcome(AButton.Caption, Money(AUnitPrice, FStore.CurrencyCode()));
    Outcome.SelectLineId = AddedLineId;
    Outcome.RedrawPage = true;
    return Outcome;
}

TSaleOutcome TSaleEntry::AddModifierToSelectedLine(const TPosActionButton &AButton)
{
    // An add-on only ever goes on a line of the open bill, never on one of a finished bill.
    if (!FCurrentBill.SelectedLineIsOnOpenBill())
        return RefusedOutcome("SELECT AN ITEM", "BEFORE ADDING A MODIFIER");
    // The selection check comes first, so with no line picked an unreadable price is not reported.
    if (!AButton.PriceError.empty())
        return UnreadablePrice(AButton);
    const int32_t LineId = FRegister.SelectedLineId;
    // Adds one of the add-on named by the button's ProductId to the selected line.
    FStore.Sales().AddModifierToBillLine(LineId, AButton.ProductId, 1.0);
    TSaleOutcome Outcome = BarOutcome("MODIFIER ADDED", AButton.Caption);
    Outcome.SelectLineId = LineId;
    return Outcome;
}

TSaleOutcome TSaleEntry::ApplyDiscount(const std::string &AFunctionCode,
                                       const std::string &ACaption)
{
    // Needs an open bill that already has at least one line.
    if (!FCurrentBill.BillIsOpen() || !FStore.Sales().BillHasLines(FBill.Id))
        return RefusedOutcome("OPEN A BILL FIRST", "");
    double Percent = 0.0;
    // Unreadable, zero and negative percents are all refused alike.
    if (!ReadDiscountPercent(AFunctionCode, Percent) || Percent <= 0.0)
        return RefusedOutcome("INVALID DISCOUNT", "");
    Percent = std::min(Percent, FULL_DISCOUNT_PERCENT);
    std::string Caption = TrimText(ACaption);
    // With no caption, one is built from the percent, such as "12.5% Discount", written with this
    // register's decimal point.
    if (Caption.empty())
        Caption = QuantityText(Percent, FDecimalPoint) + "% Discount";
    // The capitalised form goes into the journal line, the lowercase one into the phrase naming
    // what was journalled.
    const std::string BillText = "Bill " + std::to_string(FBill.Summary.DisplayBillNo);
    const std::string LowerBillText = "bill " + std::to_string(FBill.Summary.DisplayBillNo);

    TSaleOutcome Outcome;
    // In subtotal mode the whole bill is discounted. The mode ends whether or not any line took
    // the discount, and no row is selected.
    if (FModes.SubtotalDiscount) {
        if (FStore.Sales().ApplyBillDiscount(FBill.Id, Percent, Caption)) {
            Outcome.Journal("BILL DISCOUNT | " + BillText + " | " + Caption,
                            "the bill discount on " + LowerBillText);
            Outcome.Bar("BILL DISCOUNT", Caption);
        } else {
            // The store applied nothing. This is a bar message, not a refusal, so the caller still
            // redraws.
            Outcome.Bar("NO DISCOUNT-ELIGIBLE ITEMS", "");
        }
        FModes.SubtotalDiscount = false;
        return Outcome;
    }
    // Otherwise the discount goes on the selected line, which must be on the open bill.
    if (!FCurrentBill.SelectedLineIsOnOpenBill())
        return RefusedOutcome("SELECT ITEM FIRST", "");
    const int32_t LineId = FRegister.SelectedLineId;
    if (FStore.Sales().ApplyLineDiscount(LineId, Percent, Caption)) {
        Outcome.Journal("ITEM DISCOUNT | " + BillText + " | Line " + std::to_string(LineId) +
                            " | " + Caption,
                        "the item discount on " + LowerBillText);
        Outcome.Bar("ITEM DISCOUNT", Caption);
    } else {
        Outcome.Bar("ITEM DOES NOT ALLOW DISCOUNT", "");
    }
    // The line stays selected whether or not the discount was allowed.
    Outcome.SelectLineId = LineId;
    return Outcome;
}

TSaleOutcome TSaleEntry::StartPriceQuery()
{
    // A query cannot start in refund mode, or over one already running.
    if (FModes.Refund)
        return RefusedOutcome("REFUND MODE ACTIVE", "PRESS CANCEL");
    if (FPriceQuery.Active)
        return RefusedOutcome("PRICE QUERY ACTIVE", "PRESS CANCEL");
    FPriceQuery.Reset();
    FPriceQuery.Active = true;
    // Rows stay held while the query shows its own rows; CancelPriceQuery releases them.
    FCurrentBill.HoldRows(true);
    BuildPriceQueryRows();
    return BarOutcome("PRICE QUERY", "SELECT ITEM");
}

TSaleOutcome TSaleEntry::CancelPriceQuery()
{
    // With no query running the outcome is not Done, so PressCancelPriceQuery draws nothing.
    if (!FPriceQuery.Active) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FPriceQuery.Reset();
    FCurrentBill.HoldRows(false);
    return BarOutcome("PRICE QUERY CANCELLED", "");
}

TSaleOutcome TSaleEntry::PriceQueryProduct(const TPosActionButton &AButton)
{
    // One product per query: a second product press is refused until the query is cancelled.
    if (FPriceQuery.ProductId != 0)
        return RefusedOutcome("PRICE QUERY ACTIVE", "CANCEL FIRST");
    TPosProduct Product;
    if (!FStore.Catalog().FindProduct(AButton.ProductId, Product))
        return RefusedOutcome("PRICE QUERY", "ITEM NOT FOUND");
    FPriceQuery.ProductId = Product.Id;
    FPriceQuery.ProductName = SoldName(AButton, Product);
    // The base price comes from the button, not the catalog product, so a key's own price is what
    // the query shows.
    FPriceQuery.BasePrice = AButton.ProductPrice;
    // A new product drops any add-ons priced for an earlier one.
    FPriceQuery.ModifierTotal = Currency();
    FPriceQuery.ModifierNames.clear();
    FPriceQuery.ModifierPrices.clear();
    BuildPriceQueryRows();
    return BarOutcome("PRICE QUERY", FPriceQuery.ProductName);
}

TSaleOutcome TSaleEntry::PriceQueryModifier(const TPosModifier &AModifier)
{
    // An add-on reported with no query running is ignored and shows nothing.
    if (!FPriceQuery.Active) {
        TSaleOutcome Outcome;
        Outcome.Done = false;
        return Outcome;
    }
    FPriceQuery.ModifierNames.push_back(AModifier.Name);
    FPriceQuery.ModifierPrices.push_back(AModifier.PriceDelta);
    // Names, prices and the running add-on total are kept in step, one entry per add-on reported.
    FPriceQuery.ModifierTotal = FPriceQuery.ModifierTotal + AModifier.PriceDelta;
    BuildPriceQueryRows();
    return BarOutcome("PRICE QUERY", Money(FPriceQuery.Total(), FStore.CurrencyCode()));
}

void TSaleEntry::BuildPriceQueryRows()
{
    // Rows are only pushed to the bill view while a query is running.
    if (FPriceQuery.Active)
        FCurrentBill.ShowPriceQuery(FPriceQuery);
}

// Ends any price query, clears refund and subtotal modes, and drops typed input.
void TSaleEntry::Reset()
{
    FPriceQuery.Reset();
    FModes = TSaleModes();
    FKeypad.Clear();
}

bool TSaleEntry::KeyOutOfStock(const TPosActionButton &AButton)
{
    // Only product keys can show as out of stock.
    if (AButton.ActionKind != pakProduct)
        return false;
    // Asked on every paint: a store that fails here must not raise from every paint.
    try {
        TPosProduct Product;
        return OutOfStock(AButton.ProductId, AButton.StockMultiplier, Product);
    } catch (const std::exception &) {
        // A failing store shows the key as in stock rather than breaking the paint.
        return false;
    }
}

TFunctionKey TSaleEntry::FunctionKeyOf(const std::string &AFunctionCode,
                                       const std::string &ACaption)
{
    TFunctionKey Key;
    // The code is uppercased but not trimmed, so " CASH_OFF" matches no named key.
    Key.Code = UpperText(AFunctionCode);
    const std::string &Code = Key.Code;
    // Only the clock key is read trimmed: a stored code with blanks never named another key.
    if (UpperText(TrimText(AFunctionCode)) == "CLOCK_IN_OUT") {
        Key.Kind = fkClockInOut;
        return Key;
    }
    // Several codes share one kind: RESUME with OPEN_BILLS, SUSPEND with STORE_TABLE, NOTES with
    // KITCHEN_MESSAGE, TENDER_CASH with CASH_OFF.
    static const struct {
        const char *Code;
        TFunctionKeyKind Kind;
    } NAMED[] = {{"SIGN_ON", fkSignOn},
                 {"CONFIG_MENU", fkConfigMenu},
                 {"MANAGER_MENU", fkManagerMenu},
                 {"REFUND", fkRefund},
                 {"PRICE_QUERY", fkPriceQuery},
                 {"PRINT_PREVIOUS_RECEIPT", fkPrintPreviousReceipt},
                 {"AGE_CHECK", fkAgeCheck},
                 {"CANCEL_TENDER", fkCancelTender},
                 {"BOOKINGS", fkBookings},
                 {"NEW_BILL", fkNewBill},
                 {"OPEN_BILLS", fkOpenBills},
                 {"RESUME", fkOpenBills},
                 {"TABLE_PLAN", fkTablePlan},
                 {"STORE_TABLE", fkStoreTable},
                 {"SUSPEND", fkStoreTable},
                 {"KITCHEN_MESSAGE", fkKitchenMessage},
                 {"NOTES", fkKitchenMessage},
                 {"ERROR_CORR", fkErrorCorrect},
                 {"CANCEL", fkCancelBill},
                 {"CASH_OFF", fkCash},
                 {"TENDER_CASH", fkCash},
                 {"CARD", fkCard},
                 {"CHEQUE", fkCheque},
                 {"SUBTOTAL", fkSubtotal},
                 {"KEY_CLEAR", fkClearEntry},
                 {"KEY_BACKSPACE", fkBackspace},
                 {"KEY_UP", fkUp},
                 {"KEY_DOWN", fkDown},
                 {"KEY_DOT", fkDot},
                 {"HOME", fkHome},
                 {"PLU_LOOKUP", fkPluLookup},
                 {"PROGRAM_PLU", fkProgramPlu},
                 {"NO_SALE", fkNoSale}};
    // Exact match against the table; the first entry found decides the kind.
    for (const auto &Named : NAMED)
        if (Code == Named.Code) {
            Key.Kind = Named.Kind;
            return Key;
        }
    // The whole code is kept; ApplyDiscount reads the percent from it later.
    if (StartsWith(Code, "DISCOUNT:")) {
        Key.Kind = fkDiscount;
    } else if (Code == "KEY_00" || IsDigitKey(Code)) {
        Key.Kind = fkKeyIn;
        // Digits are the text after "KEY_": "KEY_7" gives "7", "KEY_00" gives "00".
        Key.Digits = Code.substr(4);
    } else if (Code == "QUICK_5" || Code == "QUICK_10" || Code == "QUICK_20" ||
               Code == "QUICK_50") {
        Key.Kind = fkQuickCash;
        // Only the four listed codes reach stoi, so it always gets digits: "QUICK_20" gives 20
        // whole units.
        Key.Amount = Currency::FromUnits(std::stoi(Code.substr(6)));
    } else if (Code == "CUSTOMER" || Code == "LOYALTY" || Code == "ACCOUNT" || Code == "DEFER" ||
               Code == "VIEW_PLU") {
        // These keys only show their caption with NOT READY, uppercased.
        Key.Message.Bar(UpperText(ACaption + " NOT READY"), "");
    } else {
        // Any other code shows its caption on the bar, as given.
        Key.Message.Bar(ACaption, "");
    }
    return Key;
}

TSaleOutcome TSaleEntry::FunctionKeyInMode(TFunctionKey &AKey) const
{
    // These kinds pass through both modes untouched; PressPriceQuery, for one, has StartPriceQuery
    // refuse in refund mode.
    switch (AKey.Kind) {
    case fkRefund:
    case fkPriceQuery:
    case fkPrintPreviousReceipt:
    case fkAgeCheck:
    case fkCancelTender:
    case fkBookings:
        return TSaleOutcome();
    default:
        break;
    }
    // While a query runs, CANCEL or KEY_CLEAR becomes the query cancel, HOME passes, and every
    // other key is refused.
    if (FPriceQuery.Active) {
        if (IsCancelKey(AKey.Code))
            AKey.Kind = fkCancelPriceQuery;
        else if (AKey.Code != "HOME")
            return RefusedOutcome("PRICE QUERY ACTIVE", "PRESS CANCEL");
        return TSaleOutcome();
    }
    // Cancel becomes the refund cancel before the allowed-list check, because CANCEL is not on
    // that list.
    if (FModes.Refund && IsCancelKey(AKey.Code)) {
        AKey.Kind = fkCancelRefund;
        return TSaleOutcome();
    }
    if (FModes.Refund && !RefundModeAllows(AKey.Code))
        return RefusedOutcome(REFUND_MODE_ACTIVE, REFUND_MODE_KEYS);
    return TSaleOutcome();
}

void TSaleEntry::FinishFunctionKey(const TFunctionKey &AKey)
{
    // Card and cheque keys drop the typed amount once run; cash keys and all other kinds leave the
    // keypad as it is.
    if (AKey.Kind == fkCard || AKey.Kind == fkCheque)
        FKeypad.Clear();
}

TSaleOutcome TSaleEntry::MarkRefundBillForSale()
{
    // The refund bill may have been replaced under refund mode; the new one is marked too.
    if (FModes.Refund && !FRefunds.MarkBillForRefund())
        return RefusedOutcome("OPEN A REFUND FIRST", "");
    return TSaleOutcome();
}

bool TSaleEntry::AddOptions(int32_t ABillLineId, const TPosOptionMenuArray &AMenus,
                            const TOptionChooser &AChoose, const std::function<void()> &AAdded)
{
    // True once at least one option has been added.
    bool Added = false;
    for (const TPosOptionMenu &Menu : AMenus) {
        const TPosModifierArray Items = FStore.Modifiers().LoadActiveOptionItemsForMenu(Menu.Id);
        // A menu with no active items is skipped without asking the clerk.
        if (Items.empty())
            continue;
        int32_t ItemId = 0;
        // Cancelling one menu skips the ones after it.
        if (!AChoose(Menu, Items, ItemId))
            break;
        // Each choice is written at once and AAdded redraws the bill.
        AddOneAddOn(ABillLineId, ItemId);
        AAdded();
        Added = true;
    }
    return Added;
}

TPosModifierArray TSaleEntry::AddOnsToOffer(int32_t ABillLineId, int32_t AProductId,
                                            bool AModifierMenuEnabled)
{
    // With no bill line, or with the add-on menu turned off by preference, nothing is offered.
    if (ABillLineId == 0 || !AModifierMenuEnabled)
        return TPosModifierArray();
    return FStore.Modifiers().LoadActiveModifiersForProduct(AProductId);
}

TPosModifierArray TSaleEntry::AddOnsToOffer(int32_t ABillLineId, const TPosProduct &AProduct,
                                            bool AModifierMenuEnabled)
{
    // This overload reads from the product as already loaded. The id form reads what the store
    // holds now, and is used after the options dialogs.
    if (ABillLineId == 0 || !AModifierMenuEnabled)
        return TPosModifierArray();
    return FStore.Modifiers().LoadActiveModifiersForProduct(AProduct);
}

TSaleDraw TSaleEntry::PressProduct(const TPosActionButton &AButton,
                                   const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // An unreadable price refuses even during a price query.
    if (!AButton.PriceError.empty())
        return TSaleDraw::Of(UnreadablePrice(AButton));
    if (FPriceQuery.Active)
        return PriceQueryPress(AButton, ADialogs);
    // The open-till rule depends on whether daily reconciliation is enabled.
    const TSaleOutcome TillOpen = FStaff.RequireOpenTill(APreferences.DailyReconciliationEnabled);
    if (!TillOpen.Done)
        return TSaleDraw::Of(TillOpen);
    // Read once for the press: its stock, name, options and add-ons.
    TPosProduct Product;
    const TSaleOutcome Found = FindKeyProduct(AButton, Product);
    if (!Found.Done)
        return TSaleDraw::Of(Found);
    Currency UnitPrice = AButton.ProductPrice;
    // An open-price product asks the clerk for the price; cancelling ends the touch with nothing
    // added.
    if (Product.OpenPrice) {
        Currency KeyedPrice;
        if (!ADialogs.KeyPrice(AButton.Caption, KeyedPrice))
            return TSaleDraw::Of(BarOutcome("PRICE ENTRY CANCELLED", ""));
        UnitPrice = KeyedPrice;
        // The product may have changed, or gone, while the clerk keyed its price.
        const TSaleOutcome Still = FindKeyProduct(AButton, Product);
        if (!Still.Done)
            return TSaleDraw::Of(Still);
    }

    // A new bill may be opened here. When the result asks for a redraw, the new bill is drawn with
    // no row picked before the sale goes on.
    const TSaleOutcome Ensured = FCurrentBill.EnsureBill();
    if (Ensured.Redraw != srNone) {
        FCurrentBill.ReleaseRegister();
        TSaleDraw Opened = BillDraw(0);
        Opened.Outcome = Ensured;
        ADialogs.Draw(Opened);
    }
    // Refund marking and the bill locks are checked only once a bill exists.
    const TSaleOutcome Allowed = CheckProductKeySale();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    const TSaleOutcome Rung = RingUpProduct(AButton, Product, UnitPrice, APreferences);
    if (!Rung.Done) {
        TSaleDraw Refused = TSaleDraw::Of(Rung);
        // The refusal also redraws the page of keys, so an out-of-stock key shows as such.
        Refused.ActionPage = true;
        return Refused;
    }
    // The ring-up's bar is drawn before the bill is read again.
    ADialogs.Draw(TSaleDraw::Of(Rung));
    const int32_t LineId = Rung.SelectLineId;
    const std::string ItemName = SoldName(AButton, Product);
    // The bill is read once after its commit; a claim that would change nothing is no write.
    if (!FModes.Refund && FCurrentBill.HeldBySignedOnClerk())
        FCurrentBill.ReloadBill();
    else
        FCurrentBill.OpenBill(FBill.Id);
    FCurrentBill.ReleaseRegister();
    TSaleDraw Sold = BillDraw(LineId);
    Sold.ActionPage = true;

    // With no line added there are no option menus to ask.
    const TPosOptionMenuArray Menus =
        LineId == 0 ? TPosOptionMenuArray()
                    : FStore.Modifiers().LoadActiveOptionMenusForProduct(Product);
    TAddOnPick Pick;
    Pick.AddOns = AddOnsToOffer(LineId, Product, APreferences.ModifierMenuEnabled);
    // Nothing to ask: the bill as read after the commit is the one drawn.
    if (Menus.empty() && Pick.AddOns.empty())
        return Sold;
    ADialogs.Draw(Sold);

    // Each option or add-on added is drawn at once, while the clerk still chooses.
    const auto DrawLine = [this, &ADialogs, LineId] {
        FCurrentBill.ReloadBill();
        if (FCurrentBill.HasBill())
            FCurrentBill.ReleaseRegister();
        ADialogs.Draw(BillDraw(LineId));
    };
    // Option menus are asked first, then add-ons, each addition drawn as it is made.
    if (AddOptions(
            LineId, Menus,
            [&ADialogs, &ItemName](const TPosOptionMenu &AMenu, const TPosModifierArray &AItems,
                                   int32_t &AItemId) {
                return ADialogs.ChooseOption(ItemName, AMenu, AItems, AItemId);
            },
            DrawLine))
        ADialogs.Draw(TSaleDraw::Of(BarOutcome("OPTIONS ADDED", ItemName)));

    // The options took the clerk's time: the add-ons offered are the ones stored now.
    if (!Menus.empty())
        Pick.AddOns = AddOnsToOffer(LineId, AButton.ProductId, APreferences.ModifierMenuEnabled);
    if (!Pick.AddOns.empty()) {
        Pick.ItemName = ItemName;
        Pick.BillLineId = LineId;
        // Whether the add-on window stays open follows the preference.
        Pick.Persist = APreferences.ModifierWindowPersists;
        Pick.Find = [this](int32_t AModifierId, TPosModifier &AModifier) {
            return FindAddOn(AModifierId, AModifier);
        };
        Pick.Add = [this, LineId](int32_t AModifierId) { AddOneAddOn(LineId, AModifierId); };
        Pick.Added = DrawLine;
        // The ADDONS ADDED bar shows only when the dialog reports something was added.
        if (ADialogs.PickAddOns(Pick))
            ADialogs.Draw(TSaleDraw::Of(BarOutcome("ADDONS ADDED", ItemName)));
    }
    // A last read of the bill, so the returned draw matches the store after every add-on.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    return BillDraw(LineId);
}

TSaleDraw TSaleEntry::PriceQueryPress(const TPosActionButton &AButton, ISaleDialogPort &ADialogs)
{
    // Refused when a product is already in the query or is not found.
    const TSaleOutcome Priced = PriceQueryProduct(AButton);
    if (!Priced.Done)
        return TSaleDraw::Of(Priced);
    // Rows are added to a draw only while the query is still running, as an add-on dialog may end
    // it.
    const auto Rows = [this](const TSaleOutcome &AOutcome) {
        TSaleDraw Draw = TSaleDraw::Of(AOutcome);
        if (FPriceQuery.Active) {
            BuildPriceQueryRows();
            Draw.PriceQueryRows = true;
        }
        return Draw;
    };
    ADialogs.Draw(Rows(Priced));

    TAddOnPick Query;
    Query.AddOns = PriceQueryAddOns();
    // With no add-ons the query rows are already drawn, so an empty draw is returned.
    if (Query.AddOns.empty())
        return TSaleDraw();
    Query.ItemName = FPriceQuery.ProductName;
    Query.Find = [this](int32_t AModifierId, TPosModifier &AModifier) {
        return FindAddOn(AModifierId, AModifier);
    };
    // Rows is captured by reference; this is sound because QueryAddOns returns before this method
    // does.
    Query.Report = [this, &ADialogs, &Rows](const TPosModifier &AModifier) {
        const TSaleOutcome Added = PriceQueryModifier(AModifier);
        if (Added.Done)
            ADialogs.Draw(Rows(Added));
    };
    ADialogs.QueryAddOns(Query);
    // Ends with the bar showing the query's total.
    return TSaleDraw::Of(PriceQueryTotal());
}

TPosModifierArray TSaleEntry::PriceQueryAddOns()
{
    return FStore.Modifiers().LoadActiveModifiersForProduct(FPriceQuery.ProductId);
}

bool TSaleEntry::FindAddOn(int32_t AModifierId, TPosModifier &AModifier)
{
    return FStore.Modifiers().FindModifier(AModifierId, AModifier);
}

void TSaleEntry::AddOneAddOn(int32_t ABillLineId, int32_t AModifierId)
{
    FStore.Sales().AddModifierToBillLine(ABillLineId, AModifierId, 1.0);
}

TSaleOutcome TSaleEntry::PriceQueryTotal() const
{
    return BarOutcome("PRICE QUERY", Money(FPriceQuery.Total(), FStore.CurrencyCode()));
}

TSaleOutcome TSaleEntry::FindPluKey(const std::string &ATyped, TPosActionButton &AButton)
{
    // The typed code is trimmed, and each product's code is trimmed and compared ignoring case.
    const std::string PluCode = TrimText(ATyped);
    if (PluCode.empty())
        return RefusedOutcome("ENTER A PLU CODE", "");
    // The first active product with that code wins.
    for (const TPosProduct &Product : FStore.Catalog().LoadActiveProducts()) {
        if (!SameTextIgnoringCase(TrimText(Product.PluCode), PluCode))
            continue;
        // The button is built from scratch with multiplier 1 and no override, so SellsOnePlainUnit
        // holds and the product's own name and price are used.
        AButton = TPosActionButton();
        AButton.ActionKind = pakProduct;
        AButton.ProductId = Product.Id;
        AButton.ProductPrice = Product.Price;
        AButton.StockMultiplier = 1.0;
        AButton.Caption = Product.Name;
        AButton.HasPriceOverride = false;
        return TSaleOutcome();
    }
    TSaleOutcome Outcome = RefusedOutcome("PLU NOT FOUND", PluCode);
    // An information box names the code that matched nothing.
    Outcome.Show(sbInformation, "No active product has PLU code \"" + PluCode + "\".");
    return Outcome;
}

TSaleOutcome TSaleEntry::CheckKitchenMessage() const
{
    // With nobody signed on the key does nothing and shows nothing.
    if (!FStaff.SignedOn())
        return Silent();
    if (FModes.Refund)
        return RefusedOutcome(REFUND_MODE_ACTIVE, REFUND_MODE_KEYS);
    return TSaleOutcome();
}

TSaleOutcome TSaleEntry::AddKitchenMessage(const std::string &AMessageText)
{
    // The message goes on the current bill and is journalled with its bill number.
    FStore.Sales().AddKitchenMessage(FBill.Id, AMessageText);
    const std::string Number = std::to_string(FBill.Summary.DisplayBillNo);
    TSaleOutcome Outcome = BarOutcome("KITCHEN MESSAGE ADDED", "");
    Outcome.Journal("KITCHEN MESSAGE | Bill " + Number + " | " + AMessageText,
                    "the kitchen message on bill " + Number);
    FStaff.JournalDone(Outcome);
    return Outcome;
}

TSaleOutcome TSaleEntry::SaveAgeCheck(const TAgeCheckDetails &ADetails)
{
    int64_t RecordId = 0;
    // A trainee's age check is refused and nothing is written.
    if (FStaff.ClerkIsTrainee())
        return RefusedOutcome("TRAINING AGE CHECK", "NOT RECORDED");
    try {
        RecordId =
            FStore.Sales().RecordAgeCheck(ADetails, FClerk.UserId, FBill.Id, FClerk.UserName);
    } catch (const std::exception &Error) {
        // A failed write shows an error box with the store's message and no bar.
        TSaleOutcome Outcome = Silent();
        Outcome.Show(sbError, std::string("The age check was not saved. ") + Error.what());
        return Outcome;
    }
    TSaleOutcome Saved = BarOutcome("AGE CHECK SAVED", ADetails.Outcome);
    const std::string Record = std::to_string(RecordId);
    // The row is saved by now: calling it unsaved would have the clerk record it twice.
    Saved.Journal("AGE CHECK | Record " + Record + " | " + ADetails.Outcome,
                  "the age check saved as record " + Record);
    FStaff.JournalDone(Saved);
    // A saved check asks for a sync.
    Saved.RequestSync = true;
    return Saved;
}

TSaleOutcome TSaleEntry::CheckProductKeySale()
{
    // A product key is refused by refund marking first, then by the bill locks.
    return WithBillLocks(FTables, MarkRefundBillForSale());
}

TSaleOutcome TSaleEntry::AddOnKey(const TPosActionButton &AButton)
{
    // Refund lines must match what was sold.
    const TSaleOutcome Outcome = WithBillLocks(
        FTables, FCurrentBill.RefuseInRefundMode("MODIFIERS MUST MATCH ORIGINAL SALE"));
    return Outcome.Done ? AddModifierToSelectedLine(AButton) : Outcome;
}

TSaleOutcome TSaleEntry::DiscountKey(const std::string &AFunctionCode, const std::string &ACaption)
{
    const TSaleOutcome Outcome =
        WithBillLocks(FTables, FCurrentBill.RefuseInRefundMode("DISCOUNT NOT AVAILABLE"));
    return Outcome.Done ? ApplyDiscount(AFunctionCode, ACaption) : Outcome;
}

TSaleOutcome TSaleEntry::SubtotalKey()
{
    // Subtotal is checked only for an online-bill change, not for the card-payment lock.
    const TSaleOutcome Outcome = FTables.CheckOnlineBillChange();
    return Outcome.Done ? Subtotal() : Outcome;
}

// --- one call per touch on the action grid ---

TSaleDraw TSaleEntry::Press(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                            ISaleDialogPort &ADialogs, const TKeyRunner &ARunOther)
{
    switch (AButton.ActionKind) {
    case pakMenu:
        // A menu key only checks sign-on and returns that check's draw.
        return FStaff.Check(scSignedOn, APreferences, ADialogs);
    case pakProduct: {
        const TSaleDraw Guard = FStaff.Check(scSignedOn, APreferences, ADialogs);
        if (!Guard.Outcome.Done)
            return Guard;
        // The passed sign-on check is drawn before the product press goes on.
        ADialogs.Draw(Guard);
        return PressProduct(AButton, APreferences, ADialogs);
    }
    case pakModifier:
        return PressAddOn(AButton, APreferences, ADialogs);
    case pakFunction:
        return PressFunction(AButton, APreferences, ADialogs, ARunOther);
    }
    // A button kind not handled above draws nothing.
    return TSaleDraw();
}

TSaleDraw TSaleEntry::PressAddOn(const TPosActionButton &AButton,
                                 const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    const TSaleDraw Guard = FStaff.Check(scSignedOn, APreferences, ADialogs);
    if (!Guard.Outcome.Done)
        return Guard;
    ADialogs.Draw(Guard);
    // An add-on key also needs an open till, unlike the product path, which checks the till inside
    // PressProduct.
    const TSaleDraw TillOpen = FStaff.Check(scOpenTill, APreferences, ADialogs);
    if (!TillOpen.Outcome.Done)
        return TillOpen;
    const TSaleOutcome Outcome = AddOnKey(AButton);
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    // The bill is read again with the changed line selected.
    return ReadBillDraw(Outcome, Outcome.SelectLineId);
}

TSaleDraw TSaleEntry::PressFunction(const TPosActionButton &AButton,
                                    const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                                    const TKeyRunner &ARunOther)
{
    TFunctionKey Key = FunctionKeyOf(AButton.FunctionCode, AButton.Caption);
    TSaleDraw After;
    // Context is set on every draw returned here except the sign-on and open-till refusals, which
    // go back as the staff checks gave them.
    After.Context = true;

    // Keys that work with nobody signed on.
    switch (Key.Kind) {
    case fkSignOn: {
        TSaleDraw Draw = FStaff.PressSignOn(APreferences, ADialogs);
        Draw.Context = true;
        return Draw;
    }
    case fkClockInOut: {
        TSaleDraw Draw = FStaff.PressClockInOut(ADialogs);
        Draw.Context = true;
        return Draw;
    }
    case fkConfigMenu:
    case fkManagerMenu:
        // Config and manager menus are handed straight to the runner, with no sign-on check.
        ARunOther(Key);
        return After;
    default:
        break;
    }

    const TSaleDraw Guard = FStaff.Check(scSignedOn, APreferences, ADialogs);
    if (!Guard.Outcome.Done)
        return Guard;
    ADialogs.Draw(Guard);
    // Only functions the staff rules name need an open till.
    if (FStaff.FunctionNeedsOpenTill(AButton.FunctionCode)) {
        const TSaleDraw TillOpen = FStaff.Check(scOpenTill, APreferences, ADialogs);
        if (!TillOpen.Outcome.Done)
            return TillOpen;
    }
    const TSaleOutcome InMode = FunctionKeyInMode(Key);
    if (!InMode.Done) {
        TSaleDraw Refused = TSaleDraw::Of(InMode);
        Refused.Context = true;
        return Refused;
    }
    // FinishFunctionKey runs after the key, so a card or cheque key can still use the typed
    // amount.
    TSaleDraw Draw = RunFunctionKey(Key, AButton, APreferences, ADialogs, ARunOther);
    FinishFunctionKey(Key);
    Draw.Context = true;
    return Draw;
}

TSaleDraw TSaleEntry::RunFunctionKey(const TFunctionKey &AKey, const TPosActionButton &AButton,
                                     const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                                     const TKeyRunner &ARunOther)
{
    // Kinds not listed, such as tender, refund, cancel and bill keys, go to the runner.
    switch (AKey.Kind) {
    case fkPriceQuery:
        return PressPriceQuery();
    case fkCancelPriceQuery:
        return PressCancelPriceQuery();
    case fkAgeCheck:
        return PressAgeCheck(ADialogs);
    case fkKitchenMessage:
        return PressKitchenMessage(ADialogs);
    case fkDiscount:
        return PressDiscount(AButton, ADialogs);
    case fkSubtotal:
        return TSaleDraw::Of(SubtotalKey());
    case fkClearEntry:
        return TSaleDraw::Of(ClearEntry());
    case fkDot:
        return TSaleDraw::Of(KeyDot());
    case fkKeyIn:
        return TSaleDraw::Of(KeyIn(AKey.Digits));
    case fkMessage:
        return TSaleDraw::Of(AKey.Message);
    case fkPluLookup:
        return PressPluLookup(APreferences, ADialogs, ARunOther);
    case fkBackspace: {
        const TSaleOutcome Outcome = Backspace();
        if (Outcome.Done)
            return TSaleDraw::Of(Outcome);
        // With nothing typed the key corrects the selected line instead.
        TFunctionKey Correct = AKey;
        // Error correction goes to the runner with the same code.
        Correct.Kind = fkErrorCorrect;
        ARunOther(Correct);
        return TSaleDraw();
    }
    default:
        ARunOther(AKey);
        return TSaleDraw();
    }
}

TSaleDraw TSaleEntry::PressPriceQuery()
{
    // Nobody signed on means nothing happens.
    if (!FStaff.SignedOn())
        return TSaleDraw();
    const TSaleOutcome Outcome = StartPriceQuery();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    if (Outcome.Done && FPriceQuery.Active) {
        BuildPriceQueryRows();
        Draw.PriceQueryRows = true;
    }
    return Draw;
}

TSaleDraw TSaleEntry::PressCancelPriceQuery()
{
    const TSaleOutcome Outcome = CancelPriceQuery();
    if (!Outcome.Done)
        return TSaleDraw();
    // Leaving the query puts the bill's own rows and totals back.
    FCurrentBill.RefreshBillRows();
    TSaleDraw Draw = TSaleDraw::Of(Outcome);
    Draw.Rows = true;
    Draw.Totals = true;
    return Draw;
}

TSaleDraw TSaleEntry::PressKitchenMessage(ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Allowed = CheckKitchenMessage();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    // The bill is ensured before the message is asked for, so the message has a bill to go on.
    const TSaleOutcome Ensured = FCurrentBill.EnsureBill();
    if (Ensured.Redraw != srNone) {
        FCurrentBill.ReleaseRegister();
        TSaleDraw Opened = BillDraw(0);
        Opened.Outcome = Ensured;
        ADialogs.Draw(Opened);
    }
    std::string MessageText;
    // A cancelled dialog adds nothing and draws nothing.
    if (!ADialogs.KeyKitchenMessage(MessageText))
        return TSaleDraw();
    return ReadBillDraw(AddKitchenMessage(MessageText), 0);
}

TSaleDraw TSaleEntry::PressDiscount(const TPosActionButton &AButton, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Outcome = DiscountKey(AButton.FunctionCode, AButton.Caption);
    if (!Outcome.Done)
        return TSaleDraw::Of(Outcome);
    // The discount's bar and journal line come before the bill is drawn again; a line the
    // journal refuses is told there and never keeps the bill from being drawn.
    ADialogs.Draw(TSaleDraw::Of(Outcome));
    // The bar and journal were drawn just above, so the reload carries an empty outcome and
    // nothing is shown twice.
    return ReadBillDraw(TSaleOutcome(), Outcome.SelectLineId);
}

TSaleDraw TSaleEntry::PressPluLookup(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                                     const TKeyRunner &ARunOther)
{
    std::string Answer;
    // The code is asked for through the reason dialog; cancelling ends the lookup.
    if (!ADialogs.KeyReason("PLU Lookup", "Enter the exact PLU code:", Answer))
        return TSaleDraw();
    TPosActionButton Button;
    const TSaleOutcome Found = FindPluKey(Answer, Button);
    if (!Found.Done)
        return TSaleDraw::Of(Found);
    // The found product is pressed as if touched on the grid, so the sign-on and till checks run
    // again.
    ADialogs.Draw(Press(Button, APreferences, ADialogs, ARunOther));
    return TSaleDraw();
}

TSaleDraw TSaleEntry::PressAgeCheck(ISaleDialogPort &ADialogs)
{
    TAgeCheckDetails Details;
    // A cancelled age dialog saves nothing.
    if (!ADialogs.CheckAge(Details))
        return TSaleDraw();
    return TSaleDraw::Of(SaveAgeCheck(Details));
}

TSaleDraw TSaleEntry::ReadBillDraw(const TSaleOutcome &AOutcome, int32_t ALineId)
{
    // The register is released only when a bill is still there after the reload.
    FCurrentBill.ReloadBill();
    if (FCurrentBill.HasBill())
        FCurrentBill.ReleaseRegister();
    TSaleDraw Draw = BillDraw(ALineId);
    Draw.Outcome = AOutcome;
    return Draw;
}
