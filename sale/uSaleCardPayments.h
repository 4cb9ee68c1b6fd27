// Card payments: the card key's way by the active provider and the card reader's payment from
// its journal to the settled bill.
#pragma once

#include "uAgeCheck.h"
#include "uMoneyText.h"
#include "uSaleDialogPort.h"
#include "uSaleEntryState.h"
#include "uSaleRecords.h"
#include "uSaleSessionPart.h"
#include "uSaleTenders.h"
#include "uSettingsRecords.h"
#include "uTillState.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ICardReaderPort;
struct TCardReaderRecord;
struct TCardReaderRun;

// The card reader's money as its settings name it: the currency and its minor unit (0 to 4
// decimals).
struct TCardReaderMoney {
    std::string CurrencyCode;
    int32_t MinorUnit = 2;
};

// A card-reader payment the service verified, as its journal keeps it.
struct TCardReaderPayment {
    int32_t BillId = 0;
    int64_t AmountMinor = 0;
    std::string CurrencyCode;
    int32_t MinorUnit = 0;
    std::string TransactionId;
};

// The card provider as the card key tells them apart.
enum TCardProvider {
    cpExternalTerminal,
    cpCardReader,
    // One with an integrated connector this till does not have.
    cpIntegrated,
    // One whose connector is still to come.
    cpPlanned,
    cpUnsupported,
};

enum TCardKeyWay {
    // The refund is settled by card.
    ckRefund,
    // The card tender is only recorded; the payment is taken on a separate terminal.
    ckExternalTerminal,
    ckCardReader,
    // Refusal says why.
    ckRefused,
};

struct TCardKeyRoute {
    TCardKeyWay Way = ckRefused;
    TSaleOutcome Refusal;
};

// Where the card reader's payment left the bill.
struct TCardReaderResult {
    enum TNext {
        // Outcome is shown; its RedrawPage asks for the action page.
        crShow,
        // The bill is settled and still in the session for its receipt.
        crSettled,
        // Nothing is due and no verified payment settles the bill: the external terminal's
        // card key takes it.
        crExternalTerminal,
    };
    TNext Next = crShow;
    TSaleOutcome Outcome;
    // The bill is read again and drawn once Outcome is shown.
    bool ReadBillAfter = false;
    // crSettled: the balance the bill was settled at.
    Currency FinalBalance;
    // crSettled: why the journal did not take the bill's block, which its kept note owes;
    // empty when it did.
    std::string JournalOwed;
};

// The card key as the screen reads the till's settings: the active provider (or why it could
// not be read) and the card reader on its saved settings, opened only when the key needs it.
struct TCardKey {
    TCardProvider Provider = cpUnsupported;
    std::string ProviderName;
    // The active provider could not be read: nothing is sent.
    bool ProviderUnreadable = false;
    std::string ProviderError;
    // The card reader; null, with AError, when its settings cannot be read.
    std::function<std::unique_ptr<ICardReaderPort>(std::string &AError)> OpenReader;
};

class TSaleCardPayments : public TSaleSessionPart {
public:
    TSaleCardPayments(TStore &AStore, const TNumberFormat &ANumberFormat,
                      TSaleCurrentBill &ACurrentBill, TSaleStaff &AStaff,
                      TSaleSettlement &ASettlement, TSaleRefunds &ARefunds, TSaleTables &ATables,
                      TSaleTenders &ATenders)
        : TSaleSessionPart(AStore, ANumberFormat), FCurrentBill(ACurrentBill), FStaff(AStaff),
          FSettlement(ASettlement), FRefunds(ARefunds), FTables(ATables), FTenders(ATenders),
          FBill(ACurrentBill.Bill()), FClerk(AStaff.Clerk())
    {
    }
    // Sale entry's keypad and modes, built after the card payments.
    void Attach(ISaleEntryState &AEntry) { FEntry = &AEntry; }

    // The card key: a refund settled by card, the external terminal's card tender, or the card
    // reader's payment from its checks to the settled bill, its receipt and the sign-off after
    // it.
    TSaleDraw PressCard(const TCardKey &AKey, const TAppPreferences &APreferences,
                        ISaleDialogPort &ADialogs);

    // The card reader's payment of the current bill, just read: an unfinished payment in the
    // journal is finalised when verified or checked again, never charged twice; a bill with
    // nothing due is finalised by its latest verified payment; else a new payment of the keyed
    // amount (or the balance) runs. ATenderSaved runs (asking for a sync) once a verified payment's
    // tender and recovery marker are saved and the bill read again, before its balance is looked
    // at.
    TCardReaderResult
    TakeCardReaderPayment(ICardReaderPort &AReader,
                          const std::function<void(const TSaleOutcome &)> &ATenderSaved);
    // The footer's card-reader line for the active provider, which AProviderCode names
    // ("SUMUP", "WORLDPAY", ...), and the line while the provider cannot be read.
    static std::string CardProviderFooter(TCardProvider AProvider,
                                          const std::string &AProviderCode);
    static std::string CardProviderUnreadableFooter();

private:
    // The card key's way with AProvider active; AProviderName names it when it cannot take the
    // key. The external terminal is refused while a card-reader payment is unresolved.
    TCardKeyRoute CardKeyRoute(TCardProvider AProvider, const std::string &AProviderName);
    // The external terminal's card key: a bill ready for payment, a prepaid bill's offer, then
    // the card tender keyed (or the balance due).
    TSaleDraw PressExternalCard(const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);
    TSaleDraw PressCardReader(const TCardKey &AKey, const TAppPreferences &APreferences,
                              ISaleDialogPort &ADialogs);
    // What the card reader's payment left: drawn, settled and printed, or the external
    // terminal's way.
    TSaleDraw DrawCardReaderResult(const TCardReaderResult &AResult,
                                   const TAppPreferences &APreferences, ISaleDialogPort &ADialogs);

    // A card provider whose connector this till does not have: nothing is sent or recorded.
    TSaleOutcome CardProviderUnavailable(const std::string &AProviderName, bool AUnsupported) const;
    // The card reader's checks of the bill: one, open, with items.
    TSaleOutcome CheckCardReaderBill() const;
    // The stock of the bill before the card reader is asked for money.
    TSaleOutcome CheckCardReaderStock();
    // The card reader's verified tender of AAmount recorded, with the bill read again: refused
    // while some is still due (the keypad entry goes) or when more was paid than due.
    TSaleOutcome CardReaderBalance(Currency AAmount, Currency &AFinalBalance);
    // Settles the bill the card reader paid in full and reads it back; ACleanError makes a
    // store failure fit for the clerk. Its journal block follows (JournalCardReaderSale).
    TSaleOutcome
    SettleCardReaderBill(const std::string &ATransactionId,
                         const std::function<std::string(const std::string &)> &ACleanError);
    // The journal block of a bill the card reader paid, once it reads back as paid; empty, or
    // why the journal did not take it (its note is kept, so it is written later, once).
    std::string JournalCardReaderSale(Currency AFinalBalance);
    // The paid bill's block owed (AWhy), or the clerk lines after it refused (AMissed): the
    // clerk is told the customer has paid, all in one box.
    static TSaleOutcome NotJournalledAfterPayment(const std::string &AWhy,
                                                  const TJournalLinesMissed &AMissed);
    // The verified payment pays what is due on the bill, within the tolerance.
    bool CardReaderPaymentPaysBill(const TCardReaderPayment &APayment) const;
    // The card reader's charge in minor units: the keypad entry, or the whole balance due when
    // nothing is typed; refused for a currency other than the bill's, an entry that is no
    // amount, nothing to charge, or more than is due.
    TSaleOutcome CardReaderAmount(const TCardReaderMoney &AMoney, int64_t &AAmountMinor) const;
    // A verified payment's checks before its tender is recorded: the bill on show, an amount,
    // and the currency and minor unit of AMoney.
    TSaleOutcome CheckCardReaderPayment(const TCardReaderPayment &APayment,
                                        const TCardReaderMoney &AMoney) const;
    // The verified payment's tender on the bill, recorded once whatever the retries; AAmount is
    // what it paid. ACleanError makes a store failure fit for the clerk.
    TSaleOutcome
    RecordCardReaderTender(const TCardReaderPayment &APayment, Currency &AAmount,
                           const std::function<std::string(const std::string &)> &ACleanError);
    // A payment on its way, or one found again, takes the keypad entry with it.
    void PaymentUnderway();
    // The bill the card reader settled leaves the session, with the keypad entry and the
    // whole-bill discount mode.
    void ForgetCardReaderBill();
    // Records the verified payment's tender once and settles the bill when nothing is left to
    // pay; the bill stays open, and is read again, at the first step that fails.
    TCardReaderResult
    FinalizeVerified(ICardReaderPort &AReader, const TCardReaderRecord &ARecord,
                     const std::function<void(const TSaleOutcome &)> &ATenderSaved);
    // A run the service verified is finalised; any other leaves the bill open, read again.
    TCardReaderResult RunEnded(ICardReaderPort &AReader, const TCardReaderRun &ARun,
                               bool ARecovered,
                               const std::function<void(const TSaleOutcome &)> &ATenderSaved);

    TSaleCurrentBill &FCurrentBill;
    TSaleStaff &FStaff;
    TSaleSettlement &FSettlement;
    TSaleRefunds &FRefunds;
    TSaleTables &FTables;
    TSaleTenders &FTenders;
    // What the objects that own them hold, to read.
    const TCurrentBill &FBill;
    const TClerkSession &FClerk;
    ISaleEntryState *FEntry = nullptr;
};
