// The sale session's dialog port as a script: each question takes the next answer, in order; a
// question the script does not expect fails the test and is cancelled. What the session draws
// is kept for the test to read.
#pragma once

#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uSaleDialogPort.h"
#include "uStaffRecords.h"
#include "uTillSessionRecords.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// Answers are queued in FAnswers by the builder methods below and taken from the front by Next,
// one per question the session asks. A question and its answer must match both in kind and in
// order. The outputs that are not questions (FinishBill, PrintReceiptCopy, PrintKitchenTicket and
// Draw) take no answer and do not appear in Asked. They only record what they are given and return
// the results set in the public fields.
class TScriptedDialogs : public ISaleDialogPort {
public:
    // Each port method asks Next for exactly one of these kinds. A script whose next answer is of
    // another kind fails the test at that question, so a test that misorders its answers fails
    // where the sequences diverge.
    enum TQuestion {
        qPrice,
        qOption,
        qAddOns,
        qQueryAddOns,
        qConfirm,
        qCount,
        qReason,
        qCash,
        qRefundReason,
        qClerk,
        qTable,
        qRead,
        qLocation,
        qNumber,
        qSignOn,
        qKitchenMessage,
        qAgeCheck,
        qOpenBill,
        qManagerAction
    };

    // Runs when the script goes out of scope at the end of the test. Answers still queued there
    // mean the session asked fewer questions than the test scripted, and that counts as a failure.
    ~TScriptedDialogs() override
    {
        EXPECT_TRUE(FAnswers.empty()) << FAnswers.size() << " answers were never asked for";
    }

    // The script, in the order the questions come; a false Given cancels the question.
    TScriptedDialogs &Price(Currency APrice) { return Push(qPrice).Money(APrice); }
    // The chosen option's item id rides in Id; ChooseOption copies it back to the caller.
    TScriptedDialogs &Option(int32_t AItemId) { return Push(qOption).Id(AItemId); }
    // Each add-on is picked once, in order; none closes the picker without a pick.
    TScriptedDialogs &AddOns(std::vector<int32_t> AModifierIds)
    {
        // Push returns the script, not the answer, so Back reaches the answer just appended to
        // fill its id list. An empty list scripts a picker that is closed without a pick.
        Push(qAddOns).Back().Ids = std::move(AModifierIds);
        return *this;
    }
    // Ids not on offer are skipped silently by the QueryAddOns override, unlike in PickAddOns.
    TScriptedDialogs &QueryAddOns(std::vector<int32_t> AModifierIds)
    {
        Push(qQueryAddOns).Back().Ids = std::move(AModifierIds);
        return *this;
    }
    // AYes becomes Given, so Confirm(false) and a cancelled confirmation are the same answer: the
    // port's Confirm returns false for both.
    TScriptedDialogs &Confirm(bool AYes) { return Push(qConfirm).Given(AYes); }
    // A count of APence in the largest denomination.
    TScriptedDialogs &Count(int64_t APence) { return Push(qCount).Id(0).Pence(APence); }
    TScriptedDialogs &Reason(const std::string &AText) { return Push(qReason).Text(AText); }
    TScriptedDialogs &Cash(Currency AAmount) { return Push(qCash).Money(AAmount); }
    TScriptedDialogs &RefundReason(const std::string &AText)
    {
        return Push(qRefundReason).Text(AText);
    }
    TScriptedDialogs &Clerk(int32_t AEntryId) { return Push(qClerk).Id(AEntryId); }
    TScriptedDialogs &Table(int32_t ATableId) { return Push(qTable).Id(ATableId); }
    // Carries nothing but its kind; ShowRead consumes it to acknowledge one read summary.
    TScriptedDialogs &Read() { return Push(qRead); }
    TScriptedDialogs &Location(int32_t ALocationId, const std::string &AName)
    {
        return Push(qLocation).Id(ALocationId).Text(AName);
    }
    TScriptedDialogs &Number(const std::string &AText) { return Push(qNumber).Text(AText); }
    TScriptedDialogs &SignOn(const TSignOnAnswer &AAnswer)
    {
        Push(qSignOn).Back().Clerk = AAnswer;
        return *this;
    }
    TScriptedDialogs &KitchenMessage(const std::string &AText)
    {
        return Push(qKitchenMessage).Text(AText);
    }
    TScriptedDialogs &AgeCheck(const TAgeCheckDetails &ADetails)
    {
        Push(qAgeCheck).Back().Age = ADetails;
        return *this;
    }
    TScriptedDialogs &OpenBill(int32_t ABillId) { return Push(qOpenBill).Id(ABillId); }
    TScriptedDialogs &ManagerAction(TManagerAction AAction)
    {
        // The action is stored as an int in Id and cast back by ChooseManagerAction.
        return Push(qManagerAction).Id(static_cast<int32_t>(AAction));
    }
    // The last question scripted is cancelled instead of answered.
    TScriptedDialogs &Cancelled() { return Given(false); }

    // What was asked and drawn, in order.
    std::vector<std::string> Asked;
    // Filled by the Draw override; Bars reads it.
    std::vector<TSaleDraw> Drawn;
    // The settled bills finished on the devices, and whether their receipts print.
    std::vector<TBillFinish> Finished;
    // Returned as-is by FinishBill; set it false to have every finish report that the receipt did
    // not print.
    bool ReceiptPrints = true;
    // The receipt copies printed; a copy fails with CopyError when it is set.
    std::vector<TPreviousReceipt> Copied;
    // While empty, each copy succeeds and AError is left untouched.
    std::string CopyError;
    // The kitchen tickets printed on their own, and how the next one goes.
    int KitchenTickets = 0;
    // Returned by each PrintKitchenTicket call; KitchenTicketError is copied into the caller's
    // error text every time, even when empty.
    bool KitchenTicketPrints = true;
    std::string KitchenTicketError;
    // The bars drawn, "TITLE|VALUE", in order.
    std::vector<std::string> Bars() const
    {
        // For example, a draw titled "PAID" with value "0.00" gives "PAID|0.00"; draws without a
        // bar add nothing.
        std::vector<std::string> Result;
        for (const TSaleDraw &Draw : Drawn)
            if (Draw.Outcome.HasBar)
                Result.push_back(Draw.Outcome.BarTitle + "|" + Draw.Outcome.BarValue);
        return Result;
    }

    bool KeyPrice(const std::string &AProductName, Currency &APrice) override
    {
        // On a cancelled or unexpected question APrice is left as the caller had it and false is
        // returned.
        const TAnswer *Answer = Next(qPrice, "price of " + AProductName);
        if (Answer)
            APrice = Answer->Amount;
        return Answer != nullptr;
    }
    bool ChooseOption(const std::string &AItemName, const TPosOptionMenu &AMenu,
                      const TPosModifierArray &, int32_t &AItemId) override
    {
        // The modifier list is ignored; only the menu and item names go into Asked.
        const TAnswer *Answer = Next(qOption, AMenu.Name + " for " + AItemName);
        if (Answer)
            AItemId = Answer->Id;
        return Answer != nullptr;
    }
    // Each scripted id is first looked up with Find, which fails the test if it is not offered,
    // and is then added through Add followed by Added, one id at a time in script order. True is
    // returned only when at least one id was picked.
    bool PickAddOns(const TAddOnPick &APick) override
    {
        const TAnswer *Answer = Next(qAddOns, "add-ons for " + APick.ItemName);
        if (!Answer)
            return false;
        // Answer points at FLast, which the next call to Next overwrites. Copying the ids keeps
        // the loop on this answer even if Add or Added leads the session to ask another question.
        const std::vector<int32_t> Ids = Answer->Ids;
        for (const int32_t Id : Ids) {
            TPosModifier AddOn;
            EXPECT_TRUE(APick.Find(Id, AddOn)) << "add-on " << Id;
            APick.Add(Id);
            APick.Added();
        }
        return !Ids.empty();
    }
    void QueryAddOns(const TAddOnPick &APick) override
    {
        // Reports only the scripted ids that Find locates; the session's own list decides what
        // exists.
        const TAnswer *Answer = Next(qQueryAddOns, "add-ons of " + APick.ItemName);
        if (!Answer)
            return;
        const std::vector<int32_t> Ids = Answer->Ids;
        for (const int32_t Id : Ids) {
            TPosModifier AddOn;
            if (APick.Find(Id, AddOn))
                APick.Report(AddOn);
        }
    }
    // The question text only labels Asked; the answer's Given alone decides yes or no.
    bool Confirm(const std::string &AQuestion) override
    {
        return Next(qConfirm, AQuestion) != nullptr;
    }
    // The title is dropped and a qConfirm answer is used, so the script cannot tell a titled
    // confirmation from a plain one.
    bool ConfirmTitled(const std::string &, const std::string &AQuestion) override
    {
        return Confirm(AQuestion);
    }
    bool CountCash(const std::string &ATitle, const std::string &, TCashCount &ACount) override
    {
        const TAnswer *Answer = Next(qCount, ATitle);
        if (Answer) {
            // The count is reset first so that every other slot is zero and only slot 0 holds the
            // scripted pence.
            ACount = TCashCount();
            ACount.AmountsPence[0] = Answer->Pence;
        }
        return Answer != nullptr;
    }
    bool KeyReason(const std::string &ATitle, const std::string &, std::string &AReason) override
    {
        const TAnswer *Answer = Next(qReason, ATitle);
        if (Answer)
            AReason = Answer->Words;
        return Answer != nullptr;
    }
    // The amount due is ignored; the scripted amount is returned whatever the bill owes.
    bool KeyCashAmount(Currency, Currency &AAmount) override
    {
        const TAnswer *Answer = Next(qCash, "cash tendered");
        if (Answer)
            AAmount = Answer->Amount;
        return Answer != nullptr;
    }
    bool ChooseRefundReason(const TRefundReasonArray &, std::string &AReason) override
    {
        const TAnswer *Answer = Next(qRefundReason, "refund reason");
        if (Answer)
            AReason = Answer->Words;
        return Answer != nullptr;
    }
    bool ChooseClockedInClerk(const TAttendanceShiftArray &, int32_t &AEntryId) override
    {
        const TAnswer *Answer = Next(qClerk, "clocked-in clerk");
        if (Answer)
            AEntryId = Answer->Id;
        return Answer != nullptr;
    }
    bool ChooseTable(const TPosTableSummaryArray &, int32_t &ATableId) override
    {
        const TAnswer *Answer = Next(qTable, "table");
        if (Answer)
            ATableId = Answer->Id;
        return Answer != nullptr;
    }
    void ShowRead(const std::string &ATitle, const TPosReadSummary &) override
    {
        // Nothing is returned to the session, but an unscripted read still fails the test through
        // Next.
        Next(qRead, ATitle);
    }
    bool ChooseLocation(const TOrderLocationArray &, int32_t &ALocationId,
                        std::string &ALocationName) override
    {
        const TAnswer *Answer = Next(qLocation, "order location");
        if (Answer) {
            ALocationId = Answer->Id;
            // The location name is taken from the answer's Words, set together with the id by
            // Location.
            ALocationName = Answer->Words;
        }
        return Answer != nullptr;
    }
    bool KeyNumber(const std::string &ATitle, const std::string &, std::string &AText) override
    {
        const TAnswer *Answer = Next(qNumber, ATitle);
        if (Answer)
            AText = Answer->Words;
        return Answer != nullptr;
    }
    bool SignOn(TSignOnAnswer &AAnswer) override
    {
        const TAnswer *Answer = Next(qSignOn, "sign on");
        if (Answer)
            AAnswer = Answer->Clerk;
        return Answer != nullptr;
    }
    bool KeyKitchenMessage(std::string &AMessageText) override
    {
        const TAnswer *Answer = Next(qKitchenMessage, "kitchen message");
        if (Answer)
            AMessageText = Answer->Words;
        return Answer != nullptr;
    }
    bool CheckAge(TAgeCheckDetails &ADetails) override
    {
        const TAnswer *Answer = Next(qAgeCheck, "age check");
        if (Answer)
            ADetails = Answer->Age;
        return Answer != nullptr;
    }
    bool FinishBill(const TBillFinish &AFinish) override
    {
        // Not scripted: each finish is kept and the fixed ReceiptPrints result returned.
        Finished.push_back(AFinish);
        return ReceiptPrints;
    }
    bool PrintReceiptCopy(const TPreviousReceipt &AReceipt, std::string &AError) override
    {
        Copied.push_back(AReceipt);
        // AError is written only on failure, and the copy is recorded whether or not it fails.
        if (!CopyError.empty())
            AError = CopyError;
        return CopyError.empty();
    }
    TManagerAction ChooseManagerAction(bool) override
    {
        const TAnswer *Answer = Next(qManagerAction, "manager action");
        // A cancelled or unexpected question gives maNone rather than a failure code.
        return Answer ? static_cast<TManagerAction>(Answer->Id) : maNone;
    }
    bool ChooseOpenBill(const TPosBillSummaryArray &, int32_t &ABillId) override
    {
        const TAnswer *Answer = Next(qOpenBill, "open bill");
        if (Answer)
            ABillId = Answer->Id;
        return Answer != nullptr;
    }
    // Shares qConfirm answers with Confirm and ConfirmTitled; the warning title is dropped.
    bool ConfirmWarning(const std::string &, const std::string &AQuestion) override
    {
        return Confirm(AQuestion);
    }
    bool PrintKitchenTicket(std::string &AError) override
    {
        // Counts every attempt, including ones made to fail through KitchenTicketPrints.
        ++KitchenTickets;
        AError = KitchenTicketError;
        return KitchenTicketPrints;
    }
    // Each draw is kept in order for Drawn and Bars.
    void Draw(const TSaleDraw &ADraw) override { Drawn.push_back(ADraw); }

private:
    // One slot for every kind of answer; only the slots its builder set carry meaning. Given
    // starts true, so an answer counts as given unless Cancelled clears it.
    struct TAnswer {
        TQuestion Question = qConfirm;
        bool Given = true;
        Currency Amount;
        int32_t Id = 0;
        int64_t Pence = 0;
        std::vector<int32_t> Ids;
        std::string Words;
        TSignOnAnswer Clerk;
        TAgeCheckDetails Age;
    };

    // Appends a default answer of AQuestion. Money, Id, Pence, Text and Given then write to this
    // newest answer through Back, which is why the builder calls chain.
    TScriptedDialogs &Push(TQuestion AQuestion)
    {
        FAnswers.push_back(TAnswer());
        FAnswers.back().Question = AQuestion;
        return *this;
    }
    TAnswer &Back() { return FAnswers.back(); }
    TScriptedDialogs &Money(Currency AAmount)
    {
        Back().Amount = AAmount;
        return *this;
    }
    TScriptedDialogs &Id(int32_t AId)
    {
        Back().Id = AId;
        return *this;
    }
    TScriptedDialogs &Pence(int64_t APence)
    {
        Back().Pence = APence;
        return *this;
    }
    TScriptedDialogs &Text(const std::string &AText)
    {
        Back().Words = AText;
        return *this;
    }
    // Cancelled calls this on the last answer pushed, so it must follow the builder call it
    // cancels.
    TScriptedDialogs &Given(bool AGiven)
    {
        Back().Given = AGiven;
        return *this;
    }

    // The next answer when it is for AQuestion and given; null for a cancelled question, and a
    // failure for one the script did not expect.
    const TAnswer *Next(TQuestion AQuestion, const std::string &AWhat)
    {
        // Every question is logged before checking, so Asked also shows the question that broke
        // the script.
        Asked.push_back(AWhat);
        // A mismatched question is not consumed: the front answer stays, so one unexpected
        // question does not shift every later answer.
        if (FAnswers.empty() || FAnswers.front().Question != AQuestion) {
            ADD_FAILURE() << "unexpected question: " << AWhat;
            return nullptr;
        }
        // The answer is copied out before pop_front so the pointer returned stays valid. It stays
        // valid until the next question replaces FLast.
        FLast = FAnswers.front();
        FAnswers.pop_front();
        return FLast.Given ? &FLast : nullptr;
    }

    // Front is the next answer to give; builders append at the back.
    std::deque<TAnswer> FAnswers;
    // Holds the answer most recently taken; the pointer Next returns points here.
    TAnswer FLast;
};
