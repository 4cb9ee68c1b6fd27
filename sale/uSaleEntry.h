// Sale entry: the keypad, product and add-on keys with their options, discounts, the price
// query, what each function key does in each mode, kitchen messages and age checks.
#pragma once

#include "uAgeCheck.h"
#include "uCatalogueRecords.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryRecords.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleRefunds.h"
#include "uSaleSessionPart.h"
#include "uSaleTables.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class ICardReaderPort;

// What the screen runs for a key the session hands back once its guards let it through: a key
// of another concept (tenders, refunds, tables, the till day), a menu or editor, or a move on
// the register or the action grid.
using TKeyRunner = std::function<void(const TFunctionKey &AKey)>;

class TSaleEntry : public TSaleSessionPart, public ISaleEntryState {
public:
    TSaleEntry(TStore &AStore, const TNumberFormat &ANumberFormat, TSaleCurrentBill &ACurrentBill,
               TSaleStaff &AStaff, TSaleTables &ATables, TSaleRefunds &ARefunds)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FTables(ATables), FRefunds(ARefunds), FBill(ACurrentBill.Bill()), FClerk(AStaff.Clerk()),
          FRegister(ACurrentBill.Register())
    {
    }

    // The keypad entry, the price query and the modes; only this object changes them, the
    // others through the few calls below.
    const TKeypadEntry &Keypad() const override { return FKeypad; }
    const TPriceQuery &PriceQuery() const override { return FPriceQuery; }
    const TSaleModes &Modes() const override { return FModes; }
    void ClearKeypad() override { FKeypad.Clear(); }
    void SetRefundMode(bool ARefund) override { FModes.Refund = ARefund; }
    void EndSubtotalDiscount() override { FModes.SubtotalDiscount = false; }
    void EndPriceQuery() override { FPriceQuery.Reset(); }
    // No entry, no price query and no mode, as the till starts.
    void Reset();

    // A touch on the action grid, through the clerk's guards: a menu tile (Done when the
    // screen is to show its page), a product or add-on key, or a function key. The keys of
    // sale entry run here, asking through ADialogs; any other goes to ARunOther.
    TSaleDraw Press(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                    ISaleDialogPort &ADialogs, const TKeyRunner &ARunOther);
    // Digits and "00" as typed.
    TSaleOutcome KeyIn(const std::string &AText);
    TSaleOutcome ClearEntry();
    // The next discount key applies to the whole bill.
    TSaleOutcome Subtotal();
    TSaleOutcome StartPriceQuery();
    // Leaves the price query; Done is false when none was running.
    TSaleOutcome CancelPriceQuery();
    // A product key is marked out of stock; a store that cannot say leaves it unmarked.
    bool KeyOutOfStock(const TPosActionButton &AButton);
    // The key's function code read; ACaption is what a key nothing stands behind shows.
    static TFunctionKey FunctionKeyOf(const std::string &AFunctionCode,
                                      const std::string &ACaption);

private:
    // A product key once the clerk is signed on: priced in a price query, else rung up on the
    // current bill (opened when needed) at its price or at one keyed, then its options and
    // add-ons asked for.
    TSaleDraw PressProduct(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                           ISaleDialogPort &ADialogs);
    // The product's stock units already on the bill as last read.
    double BillProductUnits(int32_t AProductId) const;
    // One more unit at AStockMultiplier would sell stock the product does not have. AProduct
    // is the product as read; false for an unknown product.
    bool OutOfStock(int32_t AProductId, double AStockMultiplier, TPosProduct &AProduct);
    // The decimal point, once per entry.
    TSaleOutcome KeyDot();
    // Drops the last character typed; with nothing typed Done is false and the key removes
    // the selected line instead.
    TSaleOutcome Backspace();
    // A product or add-on key whose stored price is not money: the bar and the warning.
    static TSaleOutcome UnreadablePrice(const TPosActionButton &AButton);
    // The name a product key rings up: the product's own for one plain unit, else the key's.
    static std::string SoldName(const TPosActionButton &AButton, const TPosProduct &AProduct);
    // The key's product as stored; refused with "PLU NOT FOUND" when there is none.
    TSaleOutcome FindKeyProduct(const TPosActionButton &AButton, TPosProduct &AProduct);
    // Rings one unit of the key's product, AProduct as the touch read it, up on the current
    // bill at AUnitPrice, once every guard has let it through. Refused when the stock is
    // short (outside refund mode); else SelectLineId is the line added (0 when the store added
    // none).
    TSaleOutcome RingUpProduct(const TPosActionButton &AButton, const TPosProduct &AProduct,
                               Currency AUnitPrice, const TAppPreferences &APreferences);
    // The add-on key: one of the add-on on the selected line of the open bill.
    TSaleOutcome AddModifierToSelectedLine(const TPosActionButton &AButton);
    // A "DISCOUNT:<percent>" key on the selected line, or on the whole bill after SUBTOTAL.
    TSaleOutcome ApplyDiscount(const std::string &AFunctionCode, const std::string &ACaption);
    // The product asked about; Done is false when the query cannot take it.
    TSaleOutcome PriceQueryProduct(const TPosActionButton &AButton);
    // An add-on asked about with the product; Done is false outside a price query.
    TSaleOutcome PriceQueryModifier(const TPosModifier &AModifier);
    // The key under the price query or refund mode, once the clerk is signed on: refused with
    // the mode's bar when the mode does not let it through; a cancel key becomes the mode's.
    TSaleOutcome FunctionKeyInMode(TFunctionKey &AKey) const;
    // After the key ran: the card and cheque keys leave no keypad entry behind.
    void FinishFunctionKey(const TFunctionKey &AKey);
    // A product key in refund mode: the bill it goes on must be (or become) the refund bill.
    TSaleOutcome MarkRefundBillForSale();
    // The product's add-ons, offered after it was rung up on ABillLineId while the add-on
    // menu is enabled; empty when none is to be offered.
    TPosModifierArray AddOnsToOffer(int32_t ABillLineId, int32_t AProductId,
                                    bool AModifierMenuEnabled);
    TPosModifierArray AddOnsToOffer(int32_t ABillLineId, const TPosProduct &AProduct,
                                    bool AModifierMenuEnabled);
    // The add-ons of the product the price query asks about.
    TPosModifierArray PriceQueryAddOns();
    // The add-on pickers' reads and writes: an add-on as stored, and one more of it on a line.
    bool FindAddOn(int32_t AModifierId, TPosModifier &AModifier);
    void AddOneAddOn(int32_t ABillLineId, int32_t AModifierId);
    // The price query's total on the bar.
    TSaleOutcome PriceQueryTotal() const;
    // The PLU typed into the lookup box: the key of the active product with that exact code
    // (trimmed, any case), or the refusal saying there is none.
    TSaleOutcome FindPluKey(const std::string &ATyped, TPosActionButton &AButton);
    // The kitchen-message key before its box: refused silently with nobody signed on.
    TSaleOutcome CheckKitchenMessage() const;
    // The message goes on the current bill and in the journal.
    TSaleOutcome AddKitchenMessage(const std::string &AMessageText);
    // The age check given: refused when a trainee's (not recorded) or when the store did not
    // save it; else saved and journalled, and the outcome its bar.
    TSaleOutcome SaveAgeCheck(const TAgeCheckDetails &ADetails);
    // The keys that change the bill's lines, with the guards that lock an online-order, booking
    // or card-payment bill: a product key's once its bill is current, the add-on, discount and
    // subtotal keys'.
    TSaleOutcome CheckProductKeySale();
    TSaleOutcome AddOnKey(const TPosActionButton &AButton);
    TSaleOutcome DiscountKey(const std::string &AFunctionCode, const std::string &ACaption);
    TSaleOutcome SubtotalKey();

    // One more unit at AStockMultiplier would sell stock AProduct, as already read, does not
    // have.
    bool StockShort(const TPosProduct &AProduct, double AStockMultiplier) const;
    // A product key during the price query: its price, then its add-ons asked about.
    TSaleDraw PriceQueryPress(const TPosActionButton &AButton, ISaleDialogPort &ADialogs);
    // The register rows of the price query.
    void BuildPriceQueryRows();
    // The menus' options asked in turn, each chosen added to the line.
    bool AddOptions(int32_t ABillLineId, const TPosOptionMenuArray &AMenus,
                    const TOptionChooser &AChoose, const std::function<void()> &AAdded);
    TSaleDraw PressFunction(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                            ISaleDialogPort &ADialogs, const TKeyRunner &ARunOther);
    // A function key once the guards and the mode let it through; what the screen draws after.
    TSaleDraw RunFunctionKey(const TFunctionKey &AKey, const TPosActionButton &AButton,
                             const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                             const TKeyRunner &ARunOther);
    TSaleDraw PressAddOn(const TPosActionButton &AButton, const TAppPreferences &APreferences,
                         ISaleDialogPort &ADialogs);
    TSaleDraw PressPriceQuery();
    TSaleDraw PressCancelPriceQuery();
    TSaleDraw PressKitchenMessage(ISaleDialogPort &ADialogs);
    TSaleDraw PressDiscount(const TPosActionButton &AButton, ISaleDialogPort &ADialogs);
    TSaleDraw PressPluLookup(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs,
                             const TKeyRunner &ARunOther);
    TSaleDraw PressAgeCheck(ISaleDialogPort &ADialogs);
    // The current bill read again and drawn, its register released, ALineId's row selected.
    TSaleDraw ReadBillDraw(const TSaleOutcome &AOutcome, int32_t ALineId);

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleTables &FTables;
    TSaleRefunds &FRefunds;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    const TClerkSession &FClerk;
    const TRegisterView &FRegister;
    // Its own state.
    TKeypadEntry FKeypad;
    TPriceQuery FPriceQuery;
    TSaleModes FModes;
};
