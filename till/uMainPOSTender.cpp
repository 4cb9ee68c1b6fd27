// Cash and cheque tenders and bill completion: the cash, quick-cash and cheque keys, recording a
// tender and settling the bill once nothing is left to pay, training bills, the cash drawer,
// No Sale and cancelling partial tenders.
#include "uMainPOS.h"

#include "uEscPosPrinter.h"
#include "uPosDialogs.h"
#include "uSalesState.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTillServices.h"

#include <QLocale>
#include <QMessageBox>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

constexpr TDbKind SALES = TDbKind::dbSales;

const char TENDER_CASH[] = "TENDER_CASH";
const char TENDER_CASH_CAPTION[] = "Cash";
const char TENDER_CHEQUE[] = "TENDER_CHEQUE";
const char TENDER_CHEQUE_CAPTION[] = "CHEQUE";
const char PAYMENT_CASH[] = "CASH";
const char PAYMENT_CHEQUE[] = "CHEQUE";
const char BILL_FINALISED[] = "BILL FINALISED";
const char RECEIPT_NOT_PRINTED[] = "RECEIPT NOT PRINTED";
const char OUT_OF_STOCK_PREFIX[] = "Out of stock: ";
const char SIGN_ON_TEXT[] = "Please sign on to use the till.";
// The store returns without a word for a bill it cannot settle.
const char NOT_SETTLED_TEXT[] =
    "The bill could not be settled because it is no longer open or has no items.";

// Balances within 0.0040 of zero count as settled.
const Currency BALANCE_TOLERANCE = Currency::FromRaw(40);
// Larger amounts than this do not fit the money type with room to add them up.
constexpr double LARGEST_KEYED_AMOUNT = 1.0e11;

Currency Absolute(Currency AValue)
{
    return AValue < Currency() ? -AValue : AValue;
}

std::set<int32_t> TenderIds(const TPosBillTenderArray &ATenders)
{
    std::set<int32_t> Ids;
    for (const TPosBillTender &Tender : ATenders)
        Ids.insert(Tender.Id);
    return Ids;
}

// The tender that is new since ABefore, or 0 when the store refused to record one.
int32_t NewTenderId(const std::set<int32_t> &ABefore, const TPosBillTenderArray &AAfter)
{
    int32_t Found = 0;
    for (const TPosBillTender &Tender : AAfter)
        if (ABefore.count(Tender.Id) == 0)
            Found = std::max(Found, Tender.Id);
    return Found;
}

} // namespace

bool ReadKeyedAmount(const std::string &AText, Currency &AAmount)
{
    std::string WithPoints = TrimText(AText);
    std::replace(WithPoints.begin(), WithPoints.end(), ',', '.');
    QLocale Locale = QLocale::system();
    Locale.setNumberOptions(QLocale::RejectGroupSeparator);
    for (const std::string &Text : {TrimText(AText), WithPoints}) {
        bool Ok = false;
        const double Value = Locale.toDouble(QString::fromStdString(Text), &Ok);
        if (Ok && std::isfinite(Value) && std::fabs(Value) <= LARGEST_KEYED_AMOUNT) {
            AAmount = Currency::FromDouble(Value);
            return true;
        }
    }
    return false;
}

// --- the tender keys ---

bool TfrmMainPOS::BillReadyForPayment(const std::string &ANoBillText)
{
    if (!HasCurrentBill()) {
        ShowInformationBox(ANoBillText);
        ShowMessageBar("OPEN A BILL FIRST", "");
        return false;
    }
    if (FSale.Bill().Lines.empty()) {
        ShowInformationBox("This bill has no items.");
        ShowMessageBar("THIS BILL HAS NO ITEMS", "");
        return false;
    }
    return true;
}

void TfrmMainPOS::CashOffCurrentBill()
{
    if (!BillReadyForPayment("Open or create a bill before cashing off."))
        return;
    if (UnresolvedSumUpTenderBlocked())
        return;
    if (FSale.Modes().Refund) {
        FinalizeRefund(PAYMENT_CASH, TENDER_CASH_CAPTION);
        return;
    }
    if (OfferPrepaidOnlineCompletion())
        return;
    const Currency Balance = FSale.BalanceDue();
    if (Balance > BALANCE_TOLERANCE) {
        Currency Amount;
        if (!InputCashTender(Balance, FStore.CurrencyCode(), Amount))
            return;
        FSale.Keypad().Clear();
        ApplyQuickTender(TENDER_CASH, TENDER_CASH_CAPTION, Amount, PAYMENT_CASH);
        UpdateContextWhileBillOpen();
        return;
    }
    if (Balance > Currency()) {
        // Four-decimal discounts leave fractions of a penny that no keyed amount can meet;
        // tendering exactly that much completes the bill instead of leaving it stuck.
        FSale.Keypad().Clear();
        ApplyQuickTender(TENDER_CASH, TENDER_CASH_CAPTION, Balance, PAYMENT_CASH);
        UpdateContextWhileBillOpen();
        return;
    }
    ShowInformationBox("Nothing to pay.");
    ShowMessageBar("NOTHING TO PAY", "");
}

void TfrmMainPOS::QuickCashTender(Currency AAmount)
{
    if (FSale.Modes().Refund) {
        CashOffCurrentBill();
        return;
    }
    ApplyQuickTender(TENDER_CASH, TENDER_CASH_CAPTION, AAmount, PAYMENT_CASH);
}

void TfrmMainPOS::ChequeOffCurrentBill()
{
    if (FSale.Modes().Refund) {
        FinalizeRefund(PAYMENT_CHEQUE, TENDER_CHEQUE_CAPTION);
        return;
    }
    if (!BillReadyForPayment("Open or create a bill before taking cheque payment."))
        return;
    if (UnresolvedSumUpTenderBlocked() || OfferPrepaidOnlineCompletion())
        return;
    if (FSale.ClerkIsTrainee()) {
        CompleteTrainingBill(TENDER_CHEQUE_CAPTION);
        return;
    }
    if (!EnsureBillLocation())
        return;

    Currency Amount;
    if (!KeyedTenderAmount("CHEQUE", Amount))
        return;
    ApplyQuickTender(TENDER_CHEQUE, TENDER_CHEQUE_CAPTION, Amount, PAYMENT_CHEQUE);
    UpdateContextWhileBillOpen();
}

bool TfrmMainPOS::KeyedTenderAmount(const std::string &ATenderName, Currency &AAmount)
{
    const std::string Entry = TrimText(FSale.Keypad().Text());
    if (Entry.empty()) {
        // Nothing due takes no tender: the cash road settles the bill and reads it back.
        AAmount = std::max(FSale.BalanceDue(), Currency());
        return true;
    }
    if (!ReadKeyedAmount(Entry, AAmount)) {
        ShowMessageBar("INVALID " + ATenderName + " AMOUNT", "");
        return false;
    }
    if (AAmount <= Currency()) {
        ShowMessageBar("ENTER A " + ATenderName + " AMOUNT", "");
        return false;
    }
    FSale.Keypad().Clear();
    return true;
}

// --- recording and completing ---

void TfrmMainPOS::ApplyQuickTender(const std::string &ATenderCode,
                                   const std::string &ATenderCaption, Currency AAmount,
                                   const std::string &APaymentMethod)
{
    if (FSale.Modes().Refund) {
        ShowMessageBar("REFUND MODE", "USE CASH OR CARD");
        return;
    }
    if (!HasCurrentBill()) {
        ShowMessageBar("OPEN A BILL FIRST", "");
        return;
    }
    if (FSale.Bill().Lines.empty()) {
        ShowMessageBar("THIS BILL HAS NO ITEMS", "");
        return;
    }
    if (UnresolvedSumUpTenderBlocked() || OfferPrepaidOnlineCompletion())
        return;
    if (FSale.ClerkIsTrainee()) {
        CompleteTrainingBill(ATenderCaption);
        return;
    }
    if (!EnsureBillLocation())
        return;

    const int32_t BillId = FSale.Bill().Id;
    // The store records silently or not at all; the new row is what failure must take back.
    const std::set<int32_t> TendersBefore = TenderIds(FStore.Sales().LoadBillTenders(BillId));
    FStore.Sales().AddBillTender(BillId, ATenderCode, ATenderCaption, AAmount);
    FSale.Keypad().Clear();
    RefreshCurrentBill();
    if (!HasCurrentBill())
        return;
    const int32_t TenderId = NewTenderId(TendersBefore, FSale.Bill().Tenders);
    const Currency FinalBalance = FSale.BalanceDue();
    const bool IsCash = SameTextIgnoringCase(APaymentMethod, PAYMENT_CASH);

    if (FinalBalance > Currency()) {
        if (IsCash)
            OpenCashDrawerIfEnabled();
        ShowMessageBar("BALANCE DUE", Money(FinalBalance, FStore.CurrencyCode()));
        return;
    }

    // Puts the bill back as it was before this tender and says why it was not settled.
    const auto KeepBillOpen = [&](const std::string &ATitle, const std::string &AReason) {
        if (TenderId > 0)
            TSalesState(FStore).DeleteBillTender(TenderId, BillId);
        RefreshCurrentBill();
        RenderActionPage();
        ShowMessageBar(ATitle, AReason);
        ShowWarningBox(AReason);
    };

    const std::string PaymentLabel = LowerText(ATenderCaption);
    const int32_t DisplayBillNo = FSale.Bill().Summary.DisplayBillNo;
    const std::vector<std::string> JournalLines =
        FSale.TransactionLog(BILL_FINALISED, FinalBalance);
    const std::string PaymentNotes = "Paid bill #" + std::to_string(DisplayBillNo) + " by " +
                                     FSale.Clerk().UserName + " (" + PaymentLabel + ")";
    try {
        FSale.AppendSalesLog(JournalLines);
    } catch (const std::exception &Error) {
        // No sale without its journal block: the tender goes, so the same key tries again.
        KeepBillOpen("JOURNAL NOT WRITTEN", "The sales journal could not be written, so the "
                                            "bill was not settled: " +
                                                SingleLineText(Error.what()));
        return;
    }
    CaptureFinalRegisterSnapshot(BILL_FINALISED, FinalBalance);

    const std::string Failure = SettleBill(
        BillId,
        [&] {
            FStore.FinalizeBillAsCash(BillId, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                      APaymentMethod, PaymentNotes);
        },
        "PAID", NOT_SETTLED_TEXT);
    if (!Failure.empty()) {
        const bool OutOfStock = Failure.rfind(OUT_OF_STOCK_PREFIX, 0) == 0;
        KeepBillOpen(OutOfStock ? "OUT OF STOCK" : "BILL NOT SETTLED", Failure);
        // The block above already says the bill was finalised; the journal must correct it.
        FSale.AppendJournalEvent("BILL NOT SETTLED | Bill " + std::to_string(DisplayBillNo) +
                                 " | " + Failure);
        return;
    }
    FServices.BackOffice().RequestSync();

    // The drawer, the receipt and the kitchen ticket wait for a dead printer once between them.
    const TPrinterFailureScope PrinterFailures;
    if (IsCash)
        OpenCashDrawerIfEnabled();
    RememberCompletedBillHeader();
    FSale.Bill().Summary.UserName = FSale.Clerk().UserName;
    std::string PrintError;
    const bool ReceiptPrinted = PrintBillReceiptEscPos(
        FStore, FServices.Printers(), FSale.Bill().Summary, FSale.Bill().Lines,
        FSale.Bill().Tenders, FinalBalance, false, PrintError);
    if (ShouldPrintKitchenAtCompletion()) {
        std::string KitchenError;
        PrintKitchenReceiptEscPos(FStore, FServices.Printers(), FSale.Bill().Summary,
                                  FSale.Bill().Lines, FSale.Bill().KitchenMessages, KitchenError);
    }

    ForgetCurrentBillOnScreen(true);
    UpdateHeader();
    UpdateContext();
    // Out-of-stock marks follow the stock just sold.
    RenderActionPage();
    ShowFinalizedMessage(FinalBalance, ReceiptPrinted);
    ApplyPostOrderSignOff();
}

std::string TfrmMainPOS::SettleBill(int32_t ABillId, const std::function<void()> &ASettle,
                                    const std::string &AStatus, const std::string &ANotSettledText)
{
    // The store settles silently or not at all: the bill read back says which.
    try {
        ASettle();
        TPosBillSummary Settled;
        if (!FStore.Sales().LoadBillSummary(ABillId, Settled) ||
            !SameTextIgnoringCase(TrimText(Settled.Status), AStatus))
            return ANotSettledText;
    } catch (const std::exception &Error) {
        const std::string Failure = SingleLineText(Error.what());
        return Failure.empty() ? ANotSettledText : Failure;
    }
    return "";
}

void TfrmMainPOS::UpdateContextWhileBillOpen()
{
    // A completed bill leaves its change on the context line for the clerk to read.
    if (HasCurrentBill())
        UpdateContext();
}

bool TfrmMainPOS::ShouldPrintKitchenAtCompletion() const
{
    return FSale.Bill().Id >= 1 && !FStore.Sales().IsOnlineOrderBill(FSale.Bill().Id);
}

void TfrmMainPOS::ShowFinalizedMessage(Currency AFinalBalance, bool AReceiptPrinted)
{
    const std::string Suffix = AReceiptPrinted ? "" : RECEIPT_NOT_PRINTED;
    FSale.Bill().CompletedChange =
        AFinalBalance < Currency() ? Absolute(AFinalBalance) : Currency();
    UpdateContext();
    if (AFinalBalance < Currency()) {
        ShowMessageBar(
            "CHANGE DUE",
            TrimText(Money(FSale.Bill().CompletedChange, FStore.CurrencyCode()) + " " + Suffix));
        return;
    }
    ShowMessageBar(BILL_FINALISED, Suffix);
}

// --- training bills ---

void TfrmMainPOS::CompleteTrainingBill(const std::string &APaymentCaption)
{
    if (!HasCurrentBill() || FSale.Bill().Lines.empty()) {
        ShowMessageBar("THIS BILL HAS NO ITEMS", "");
        return;
    }
    FStore.Sales().DiscardTrainingBill(FSale.Bill().Id);
    ForgetCurrentBillOnScreen();
    FSale.Modes().SubtotalDiscount = false;
    // Nothing of the discarded bill stays in the register or the totals.
    RefreshBillGrid();
    UpdateTotals();
    UpdateHeader();
    UpdateContext();
    RenderActionPage();
    ShowMessageBar("TRAINING " + UpperText(APaymentCaption), "NOT RECORDED");
    ApplyPostOrderSignOff();
}

// --- cash drawer and No Sale ---

void TfrmMainPOS::OpenCashDrawerIfEnabled()
{
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("DRAWER DISABLED", "TRAINING MODE");
        return;
    }
    std::string Error;
    if (OpenCashDrawerEscPos(FStore, FServices.Printers(), Error))
        return;
    ShowMessageBar("CASH DRAWER ERROR", Error);
    ShowWarningBox("The cash drawer could not be opened.\n" + Error);
}

void TfrmMainPOS::DoNoSale()
{
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return;
    if (!FSale.Clerk().AllowNoSale) {
        ShowMessageBar("NO SALE NOT ALLOWED", "");
        ShowWarningBox("This clerk is not allowed to use No Sale.");
        return;
    }
    if (FSale.ClerkIsTrainee()) {
        ShowMessageBar("TRAINING NO SALE", "DRAWER NOT OPENED");
        return;
    }
    FSale.AppendJournalEvent("NO SALE");
    OpenCashDrawerIfEnabled();
    ShowMessageBar("NO SALE", "");
}

// --- cancelling partial tenders ---

void TfrmMainPOS::CancelTenderClick()
{
    if (!EnsureSignedOn(SIGN_ON_TEXT))
        return;
    if (FSale.Modes().Refund || FSale.PriceQuery().Active) {
        ShowMessageBar("FINISH OR CANCEL THE CURRENT MODE FIRST", "");
        return;
    }
    RefreshCurrentBill();
    const Currency Paid = FSale.Bill().Summary.PaidAmount;
    if (!HasCurrentBill() || Paid <= BALANCE_TOLERANCE ||
        FSale.Bill().Summary.BalanceDue <= BALANCE_TOLERANCE) {
        ShowMessageBar("NO PARTIAL TENDER TO CANCEL", "");
        return;
    }
    if (UnresolvedSumUpTenderBlocked())
        return;
    const std::string Question =
        "Cancel the recorded cash/cheque tender of " + Money(Paid, FStore.CurrencyCode()) +
        " and start payment again? Return any cash or cheque already received. "
        "The bill items will stay in place.";
    if (ShowTouchMessageBox(this, QMessageBox::Question, "Cancel partial tender?",
                            QString::fromStdString(Question), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    std::string Error;
    if (!FStore.Sales().CancelPartialTenders(FSale.Bill().Id, FSale.Clerk().UserId,
                                             FSale.Clerk().UserName, Error)) {
        ShowWarningBox(Error);
        return;
    }
    FSale.Keypad().Clear();
    FSale.Modes().SubtotalDiscount = false;
    FSale.AppendJournalEvent("PARTIAL TENDER CANCELLED | Bill " +
                             std::to_string(FSale.Bill().Summary.DisplayBillNo) + " | " +
                             Money(Paid, FStore.CurrencyCode()));
    RefreshCurrentBill();
    ShowMessageBar("TENDER CANCELLED", "PAYMENT CAN START AGAIN");
}
