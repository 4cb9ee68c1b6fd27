// The sale session's side of sale entry: what each function key does and which keys the price
// query and refund mode let through, the PLU lookup, a product's options and add-ons, kitchen
// messages, age checks, who may open the managers' menus and editors, and the till's start.
#include "uSaleSession.h"

#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uSaleOutcomes.h"
#include "uSalesStore.h"
#include "uStore.h"

#include <exception>

namespace {

// Refusal bar shown in refund mode to any key that RefundModeAllows rejects, and to kitchen
// messages.
const char REFUND_MODE_ACTIVE[] = "REFUND MODE ACTIVE";
const char REFUND_MODE_KEYS[] = "USE CASH, CARD, CHEQUE OR CANCEL";

bool StartsWith(const std::string &AText, const char *APrefix)
{
    // rfind starting from position 0 can only match at the start, so this is a prefix test.
    return AText.rfind(APrefix, 0) == 0;
}

// Codes refund mode lets through to the tender and navigation keys.
bool RefundModeAllows(const std::string &ACode)
{
    // Every other code is refused in refund mode unless it starts with "QUICK_".
    static const char *const ALLOWED[] = {"CASH_OFF",   "TENDER_CASH", "CARD",     "CHEQUE",
                                          "PLU_LOOKUP", "KEY_UP",      "KEY_DOWN", "KEY_BACKSPACE"};
    for (const char *Code : ALLOWED)
        if (ACode == Code)
            return true;
    return StartsWith(ACode, "QUICK_");
}

// "KEY_0" to "KEY_9".
bool IsDigitKey(const std::string &ACode)
{
    // The size check keeps out "KEY_00", which has six characters and is handled on its own by
    // FunctionKeyOf.
    return ACode.size() == 5 && StartsWith(ACode, "KEY_") && ACode[4] >= '0' && ACode[4] <= '9';
}

bool IsCancelKey(const std::string &ACode)
{
    // Both codes cancel the active mode: the price query or refund mode.
    return ACode == "CANCEL" || ACode == "KEY_CLEAR";
}

TSaleOutcome Silent()
{
    // Done false with no message or bar, so the caller stops without telling the clerk anything.
    TSaleOutcome Outcome;
    Outcome.Done = false;
    return Outcome;
}

} // namespace

// --- function keys ---

TSaleSession::TFunctionKey TSaleSession::FunctionKeyOf(const std::string &AFunctionCode,
                                                       const std::string &ACaption)
{
    TFunctionKey Key;
    // The code is upper-cased but not trimmed, so " SIGN_ON" matches none of the named codes.
    Key.Code = UpperText(AFunctionCode);
    const std::string &Code = Key.Code;
    // Only the clock key is read trimmed: a stored code with blanks never named another key.
    if (UpperText(TrimText(AFunctionCode)) == "CLOCK_IN_OUT") {
        Key.Kind = fkClockInOut;
        return Key;
    }
    // Some kinds have two codes: RESUME, SUSPEND, NOTES and TENDER_CASH repeat the kinds of
    // OPEN_BILLS, STORE_TABLE, KITCHEN_MESSAGE and CASH_OFF.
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
    for (const auto &Named : NAMED)
        if (Code == Named.Code) {
            Key.Kind = Named.Kind;
            return Key;
        }
    // Only the "DISCOUNT:" prefix is checked here; the rest of the code is left in Key.Code.
    if (StartsWith(Code, "DISCOUNT:")) {
        Key.Kind = fkDiscount;
    } else if (Code == "KEY_00" || IsDigitKey(Code)) {
        Key.Kind = fkKeyIn;
        // Drops "KEY_": "KEY_7" gives "7" and "KEY_00" gives "00".
        Key.Digits = Code.substr(4);
    } else if (Code == "QUICK_5" || Code == "QUICK_10" || Code == "QUICK_20" ||
               Code == "QUICK_50") {
        Key.Kind = fkQuickCash;
        // Drops "QUICK_": "QUICK_20" gives 20 units. std::stoi only ever sees the four codes
        // listed, so it always reads a number.
        Key.Amount = Currency::FromUnits(std::stoi(Code.substr(6)));
    } else if (Code == "CUSTOMER" || Code == "LOYALTY" || Code == "ACCOUNT" || Code == "DEFER" ||
               Code == "VIEW_PLU") {
        // These keys keep their default kind. Their bar shows the upper-cased caption with " NOT
        // READY", for example "LOYALTY NOT READY".
        Key.Message.Bar(UpperText(ACaption + " NOT READY"), "");
    } else {
        // An unknown code keeps the default kind, and its caption is shown on the bar unchanged.
        Key.Message.Bar(ACaption, "");
    }
    return Key;
}

TSaleOutcome TSaleSession::FunctionKeyInMode(TFunctionKey &AKey) const
{
    // The kinds listed here pass in every mode. After them the price query is checked before
    // refund mode, so it wins if both are active.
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
    if (FPriceQuery.Active) {
        // While a price query is active, a cancel key becomes fkCancelPriceQuery, HOME passes, and
        // every other key is refused.
        if (IsCancelKey(AKey.Code))
            AKey.Kind = fkCancelPriceQuery;
        else if (AKey.Code != "HOME")
            return RefusedOutcome("PRICE QUERY ACTIVE", "PRESS CANCEL");
        return TSaleOutcome();
    }
    if (FModes.Refund && IsCancelKey(AKey.Code)) {
        AKey.Kind = fkCancelRefund;
        return TSaleOutcome();
    }
    // For example, "QUICK_10" passes in refund mode, while "SUBTOTAL" is refused.
    if (FModes.Refund && !RefundModeAllows(AKey.Code))
        return RefusedOutcome(REFUND_MODE_ACTIVE, REFUND_MODE_KEYS);
    return TSaleOutcome();
}

void TSaleSession::FinishFunctionKey(const TFunctionKey &AKey)
{
    // Only card and cheque keys clear the keypad once they are done.
    if (AKey.Kind == fkCard || AKey.Kind == fkCheque)
        FKeypad.Clear();
}

// --- products, options and add-ons ---

TSaleOutcome TSaleSession::MarkRefundBillForSale()
{
    // The refund bill may have been replaced under refund mode; the new one is marked too.
    if (FModes.Refund && !MarkBillForRefund())
        return RefusedOutcome("OPEN A REFUND FIRST", "");
    return TSaleOutcome();
}

bool TSaleSession::AddProductOptions(int32_t ABillLineId, int32_t AProductId,
                                     const TOptionChooser &AChoose,
                                     const std::function<void()> &AAdded)
{
    bool Added = false;
    if (ABillLineId == 0)
        return Added;
    // Each active menu of the product is offered in turn. A menu with no active items is skipped
    // without asking.
    for (const TPosOptionMenu &Menu :
         FStore.Modifiers().LoadActiveOptionMenusForProduct(AProductId)) {
        const TPosModifierArray Items = FStore.Modifiers().LoadActiveOptionItemsForMenu(Menu.Id);
        if (Items.empty())
            continue;
        int32_t ItemId = 0;
        // Cancelling one menu skips the ones after it.
        if (!AChoose(Menu, Items, ItemId))
            break;
        // One of the chosen item is added, then AAdded lets the caller redraw before the next
        // menu.
        AddOneAddOn(ABillLineId, ItemId);
        AAdded();
        Added = true;
    }
    return Added;
}

TPosModifierArray TSaleSession::AddOnsToOffer(int32_t ABillLineId, int32_t AProductId,
                                              bool AModifierMenuEnabled)
{
    if (ABillLineId == 0 || !AModifierMenuEnabled)
        return TPosModifierArray();
    return FStore.Modifiers().LoadActiveModifiersForProduct(AProductId);
}

// --- the product key ---

namespace {

// The bill drawn afresh, with ALineId's row selected.
TSaleDraw BillDraw(int32_t ALineId)
{
    // The whole bill is redrawn with that row selected; 0 is used when no row is to be selected.
    TSaleDraw Draw;
    Draw.Bill = true;
    Draw.SelectLineId = ALineId;
    return Draw;
}

} // namespace

TSaleDraw TSaleSession::PressProduct(const TPosActionButton &AButton,
                                     const TAppPreferences &APreferences, ISaleDialogPort &ADialogs)
{
    // The order is: price errors, price query, open till, product lookup, open price, ensure a
    // bill, sale check, ring up, options, add-ons. Each refusal returns at once.
    if (!AButton.PriceError.empty())
        return TSaleDraw::Of(UnreadablePrice(AButton));
    // In price query mode the key prices the product without selling it, so no open till is
    // required.
    if (FPriceQuery.Active)
        return PriceQueryPress(AButton, ADialogs);
    const TSaleOutcome TillOpen = RequireOpenTill(APreferences.DailyReconciliationEnabled);
    if (!TillOpen.Done)
        return TSaleDraw::Of(TillOpen);
    TPosProduct Product;
    const TSaleOutcome Found = FindKeyProduct(AButton, Product);
    if (!Found.Done)
        return TSaleDraw::Of(Found);
    Currency UnitPrice = AButton.ProductPrice;
    // An open-price product sells at the keyed price instead of the button's price. Cancelling the
    // price dialog rings nothing up.
    if (Product.OpenPrice) {
        Currency KeyedPrice;
        if (!ADialogs.KeyPrice(AButton.Caption, KeyedPrice))
            return TSaleDraw::Of(BarOutcome("PRICE ENTRY CANCELLED", ""));
        UnitPrice = KeyedPrice;
    }

    const TSaleOutcome Ensured = EnsureBill();
    // Any redraw other than srNone means EnsureBill changed the bill. That bill is drawn at once,
    // with no row selected, before the sale is checked.
    if (Ensured.Redraw != srNone) {
        ReleaseRegister();
        TSaleDraw Opened = BillDraw(0);
        Opened.Outcome = Ensured;
        ADialogs.Draw(Opened);
    }
    const TSaleOutcome Allowed = CheckProductKeySale();
    if (!Allowed.Done)
        return TSaleDraw::Of(Allowed);
    const TSaleOutcome Rung = RingUpProduct(AButton, Product, UnitPrice);
    // A refused ring-up still redraws the action page along with its message.
    if (!Rung.Done) {
        TSaleDraw Refused = TSaleDraw::Of(Rung);
        Refused.ActionPage = true;
        return Refused;
    }
    ADialogs.Draw(TSaleDraw::Of(Rung));
    // The new line's id comes from the ring-up's outcome. Every later draw selects that line, and
    // the options and add-ons attach to it.
    const int32_t LineId = Rung.SelectLineId;
    const std::string ItemName = SoldName(AButton, Product);
    // The bill is opened again by its id so the new line is read back from the store.
    OpenBill(FBill.Id);
    ReleaseRegister();
    TSaleDraw Sold = BillDraw(LineId);
    Sold.ActionPage = true;
    ADialogs.Draw(Sold);

    // Each option or add-on added is drawn at once, while the clerk still chooses.
    const auto DrawLine = [this, &ADialogs, LineId] {
        ReloadBill();
        if (HasBill())
            ReleaseRegister();
        ADialogs.Draw(BillDraw(LineId));
    };
    if (AddProductOptions(
            LineId, AButton.ProductId,
            [&ADialogs, &ItemName](const TPosOptionMenu &AMenu, const TPosModifierArray &AItems,
                                   int32_t &AItemId) {
                return ADialogs.ChooseOption(ItemName, AMenu, AItems, AItemId);
            },
            DrawLine))
        ADialogs.Draw(TSaleDraw::Of(BarOutcome("OPTIONS ADDED", ItemName)));

    TAddOnPick Pick;
    Pick.AddOns = AddOnsToOffer(LineId, AButton.ProductId, APreferences.ModifierMenuEnabled);
    if (!Pick.AddOns.empty()) {
        Pick.ItemName = ItemName;
        Pick.BillLineId = LineId;
        // Persist comes straight from the preference; the picker decides what it does with it.
        Pick.Persist = APreferences.ModifierWindowPersists;
        Pick.Find = [this](int32_t AModifierId, TPosModifier &AModifier) {
            return FindAddOn(AModifierId, AModifier);
        };
        Pick.Add = [this, LineId](int32_t AModifierId) { AddOneAddOn(LineId, AModifierId); };
        Pick.Added = DrawLine;
        if (ADialogs.PickAddOns(Pick))
            ADialogs.Draw(TSaleDraw::Of(BarOutcome("ADDONS ADDED", ItemName)));
    }
    // The bill is read once more after all options and add-ons, and the last draw selects the sold
    // line.
    ReloadBill();
    if (HasBill())
        ReleaseRegister();
    return BillDraw(LineId);
}

TSaleDraw TSaleSession::PriceQueryPress(const TPosActionButton &AButton, ISaleDialogPort &ADialogs)
{
    const TSaleOutcome Priced = PriceQueryProduct(AButton);
    if (!Priced.Done)
        return TSaleDraw::Of(Priced);
    // Price query rows are rebuilt and drawn only while the query is still active.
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
    // With no add-ons, the priced product has already been drawn, so an empty draw ends the press.
    if (Query.AddOns.empty())
        return TSaleDraw();
    Query.ItemName = FPriceQuery.ProductName;
    Query.Find = [this](int32_t AModifierId, TPosModifier &AModifier) {
        return FindAddOn(AModifierId, AModifier);
    };
    // Each add-on reported is priced into the query, and the rows are redrawn only if
    // PriceQueryModifier accepts it.
    Query.Report = [this, &ADialogs, &Rows](const TPosModifier &AModifier) {
        const TSaleOutcome Added = PriceQueryModifier(AModifier);
        if (Added.Done)
            ADialogs.Draw(Rows(Added));
    };
    ADialogs.QueryAddOns(Query);
    // The total is shown after the add-on query closes, including any add-ons reported.
    return TSaleDraw::Of(PriceQueryTotal());
}

TPosModifierArray TSaleSession::PriceQueryAddOns()
{
    return FStore.Modifiers().LoadActiveModifiersForProduct(FPriceQuery.ProductId);
}

bool TSaleSession::FindAddOn(int32_t AModifierId, TPosModifier &AModifier)
{
    return FStore.Modifiers().FindModifier(AModifierId, AModifier);
}

void TSaleSession::AddOneAddOn(int32_t ABillLineId, int32_t AModifierId)
{
    FStore.Sales().AddModifierToBillLine(ABillLineId, AModifierId, 1.0);
}

TSaleOutcome TSaleSession::PriceQueryTotal() const
{
    return BarOutcome("PRICE QUERY", Money(FPriceQuery.Total(), FStore.CurrencyCode()));
}

TSaleOutcome TSaleSession::FindPluKey(const std::string &ATyped, TPosActionButton &AButton)
{
    // The typed code is trimmed and compared without case against each active product's trimmed
    // PLU. The first match wins.
    const std::string PluCode = TrimText(ATyped);
    if (PluCode.empty())
        return RefusedOutcome("ENTER A PLU CODE", "");
    for (const TPosProduct &Product : FStore.Catalog().LoadActiveProducts()) {
        if (!SameTextIgnoringCase(TrimText(Product.PluCode), PluCode))
            continue;
        // The button is built fresh for the match, so nothing from the caller's button carries
        // over. A multiplier of 1.0 and no price override mean the product's own price is used.
        AButton = TPosActionButton();
        AButton.ActionKind = pakProduct;
        AButton.ProductId = Product.Id;
        AButton.ProductPrice = Product.Price;
        AButton.StockMultiplier = 1.0;
        AButton.Caption = Product.Name;
        AButton.HasPriceOverride = false;
        return TSaleOutcome();
    }
    // A miss sets both the bar, showing the code, and an information box.
    TSaleOutcome Outcome = RefusedOutcome("PLU NOT FOUND", PluCode);
    Outcome.Show(sbInformation, "No active product has PLU code \"" + PluCode + "\".");
    return Outcome;
}

// --- the managers' keys, menus and editors ---

TSaleOutcome TSaleSession::CheckProgramPlu() const
{
    if (!FClerk.IsManager)
        return RefusedOutcome("MANAGER ACCESS REQUIRED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckManagerMenu(bool AGuardPassed) const
{
    // A clocked-out manager may still finish the day.
    if (!AGuardPassed && !FClerk.RestrictedEndOfDayManager)
        return Silent();
    if (!FClerk.IsManager)
        return RefusedOutcome("MANAGER ACCESS REQUIRED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckConfigMenu() const
{
    if (!FClerk.IsManager)
        return RefusedOutcome("ADMIN ACCESS REQUIRED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::CheckLayoutEditor() const
{
    // The layout editor needs both a signed-on clerk and manager rights; either missing gives the
    // same refusal.
    if (!SignedOn() || !FClerk.IsManager)
        return RefusedOutcome("MANAGER SIGN ON REQUIRED", "");
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::ReloadEditedClerk()
{
    TSaleOutcome Outcome;
    if (!ReloadClerk())
        Outcome = RefusedOutcome("CLERK NOT SIGNED ON", "");
    // ClerkChanged is set even when the reload fails, so the caller always redraws the clerk's
    // details.
    Outcome.ClerkChanged = true;
    return Outcome;
}

// --- kitchen messages and age checks ---

TSaleOutcome TSaleSession::CheckKitchenMessage() const
{
    // With no clerk signed on, the key does nothing and shows no message.
    if (!SignedOn())
        return Silent();
    if (FModes.Refund)
        return RefusedOutcome(REFUND_MODE_ACTIVE, REFUND_MODE_KEYS);
    return TSaleOutcome();
}

TSaleOutcome TSaleSession::AddKitchenMessage(const std::string &AMessageText)
{
    // The message is stored on the bill before it is journalled. The journal line reads, for
    // example, "KITCHEN MESSAGE | Bill 12 | " followed by the message text.
    FStore.Sales().AddKitchenMessage(FBill.Id, AMessageText);
    AppendJournalEvent("KITCHEN MESSAGE | Bill " + std::to_string(FBill.Summary.DisplayBillNo) +
                       " | " + AMessageText);
    return BarOutcome("KITCHEN MESSAGE ADDED", "");
}

TSaleOutcome TSaleSession::SaveAgeCheck(const TAgeCheckDetails &ADetails, int64_t &ARecordId)
{
    // Reset first, so every path that stores nothing leaves the id at 0.
    ARecordId = 0;
    // A trainee's check is refused with a bar and is never stored.
    if (ClerkIsTrainee())
        return RefusedOutcome("TRAINING AGE CHECK", "NOT RECORDED");
    try {
        ARecordId =
            FStore.Sales().RecordAgeCheck(ADetails, FClerk.UserId, FBill.Id, FClerk.UserName);
    } catch (const std::exception &Error) {
        // A store failure stops quietly, with an error box carrying the exception's text.
        TSaleOutcome Outcome = Silent();
        Outcome.Show(sbError, std::string("The age check was not saved. ") + Error.what());
        return Outcome;
    }
    TSaleOutcome Saved = BarOutcome("AGE CHECK SAVED", ADetails.Outcome);
    // A sync is requested so the stored check is sent on.
    Saved.RequestSync = true;
    return Saved;
}

TSaleOutcome TSaleSession::JournalAgeCheck(int64_t ARecordId, const TAgeCheckDetails &ADetails)
{
    // Done keeps its default even when the journal write fails: the error box only reports it.
    TSaleOutcome Outcome;
    // The row is saved by now: calling it unsaved would have the clerk record it twice.
    try {
        AppendJournalEvent("AGE CHECK | Record " + std::to_string(ARecordId) + " | " +
                           ADetails.Outcome);
    } catch (const std::exception &Error) {
        Outcome.Show(sbError, std::string("The age check was saved, but the sales journal was not "
                                          "written. ") +
                                  Error.what());
    }
    return Outcome;
}

// --- the clerk taking up the till, and the till's start ---

void TSaleSession::DetachTradingView()
{
    // A refund bill cannot be taken up again once refund mode is gone: it ends here.
    if (FModes.Refund)
        CancelRefund();
    // After the refund is cancelled, the bill, both modes and the price query are dropped, and the
    // register is released last.
    ForgetBill();
    FModes.Refund = false;
    FModes.SubtotalDiscount = false;
    FPriceQuery.Reset();
    ReleaseRegister();
}

bool TSaleSession::TakeUpTill(const TSaleOutcome &ASignOn)
{
    // Returns true only when the sign-on asked for the trading view to be detached. Otherwise the
    // register is released and false is returned.
    if (ASignOn.DetachTradingView) {
        DetachTradingView();
        return true;
    }
    ReleaseRegister();
    return false;
}

void TSaleSession::Start()
{
    // Stale training bills are discarded before the reset; unsettled refunds are then cancelled
    // before the unsettled sale is corrected.
    FStore.Sales().DiscardStaleTrainingBills();
    Reset();
    CancelUnsettledRefunds();
    CorrectUnsettledSale();
}

bool TSaleSession::ShowsVat(const TAppPreferences &APreferences)
{
    // A rate at or below 0.0001 counts as no VAT, even when charging VAT is switched on.
    return APreferences.ChargeVat && APreferences.VatRate > 0.0001;
}
