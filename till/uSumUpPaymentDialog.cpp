/*
 * A modal dialog that sees one SumUp card payment through: it either starts a new checkout or
 * recovers an existing record, then polls the payment service on a single-shot timer until the
 * record reaches a final state, the time limit passes, or the clerk leaves it pending. FFinished
 * guards every path, so the outcome is set only once. Finish accepts the dialog and leaving
 * pending rejects it. ShowSumUpPaymentProgress builds the dialog, runs it and copies out the
 * record, outcome and redacted error text, returning true only for a verified success.
 */
#include "uSumUpPaymentDialog.h"

#include "uClock.h"
#include "uMoneyText.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uSumUpRoutines.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

namespace {

const QColor WINDOW_COLOR(0x12, 0x17, 0x1F);
const QColor HEADER_COLOR(0x1D, 0x23, 0x30);
const QColor BUTTON_COLOR(0x26, 0x2E, 0x40);

constexpr int CLIENT_WIDTH = 660;
constexpr int CLIENT_HEIGHT = 420;
constexpr int MIN_WIDTH = 360;
constexpr int MIN_HEIGHT = 280;
constexpr int FIRST_TICK_MS = 80;

// The amount is converted to major units by MinorToMajor with AMinorUnit and always printed with
// two decimals, after the trimmed, upper-cased currency code.
std::string AmountText(const std::string &ACurrency, int64_t AAmountMinor, int32_t AMinorUnit)
{
    char Amount[64];
    std::snprintf(Amount, sizeof Amount, "%.2f", MinorToMajor(AAmountMinor, AMinorUnit));
    return UpperText(TrimText(ACurrency)) + " " + Amount;
}

} // namespace

TfrmSumUpPaymentProgress::TfrmSumUpPaymentProgress(
    QWidget *TheOwner, const IClock &AClock, TSumUpCloudPaymentService *AService,
    const TSumUpCloudSettings &ASettings, bool AStartNew, int32_t ABillId, int32_t ABillNo,
    int64_t AAmountMinor, const std::string &AForeignTransactionId, const std::string &ADescription,
    const TSumUpPaymentRecord &AExistingRecord)
    : QDialog(TheOwner), FClock(AClock), FService(AService), FSettings(ASettings),
      FStartNew(AStartNew), FBillId(ABillId), FBillNo(ABillNo), FAmountMinor(AAmountMinor),
      FForeignTransactionId(TrimText(AForeignTransactionId)), FDescription(TrimText(ADescription)),
      FRecord(AExistingRecord)
{
    setObjectName("frmSumUpPaymentProgress");
    setWindowTitle("SumUp Card Payment");
    setModal(true);
    SetTouchDialogColors(this, WINDOW_COLOR, Qt::white);
    setFont(UiFont(10));

    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    auto *Scroll = new QScrollArea(this);
    Scroll->setObjectName("sbxClient");
    Scroll->setFrameShape(QFrame::NoFrame);
    Scroll->setFocusPolicy(Qt::NoFocus);
    Scroll->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Scroll);
    // The client panel is created without a parent and handed to the scroll area. Its fixed design
    // size lets the area scroll when the window shrinks towards the smaller minimum size.
    auto *Client = new TPanel(nullptr, "pnlClient", WINDOW_COLOR);
    Client->setFixedSize(Dip(CLIENT_WIDTH), Dip(CLIENT_HEIGHT));
    Scroll->setWidget(Client);

    auto *pnlHeader = new TPanel(Client, "pnlHeader", HEADER_COLOR);
    pnlHeader->setGeometry(0, 0, Dip(CLIENT_WIDTH), Dip(70));
    lblTitle = new QLabel("SumUp card payment", pnlHeader);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setGeometry(Dip(24), Dip(18), Dip(600), Dip(34));
    StyleLabel(lblTitle, 17, true);

    lblAmount = new QLabel(
        QString::fromStdString(AmountText(FSettings.Currency, FAmountMinor, FSettings.MinorUnit)),
        Client);
    lblAmount->setObjectName("lblAmount");
    lblAmount->setGeometry(Dip(24), Dip(92), Dip(612), Dip(34));
    lblAmount->setAlignment(Qt::AlignCenter);
    StyleLabel(lblAmount, 19, true);

    lblStatus = new QLabel(FStartNew ? "Preparing the SumUp reader..."
                                     : "Recovering the existing SumUp payment...",
                           Client);
    lblStatus->setObjectName("lblStatus");
    lblStatus->setGeometry(Dip(34), Dip(144), Dip(592), Dip(78));
    lblStatus->setAlignment(Qt::AlignCenter);
    lblStatus->setWordWrap(true);
    StyleLabel(lblStatus, 13, true);

    lblGuidance = new QLabel("Do not take another payment while this check is active. Leaving "
                             "keeps the payment pending so it can be checked safely.",
                             Client);
    lblGuidance->setObjectName("lblGuidance");
    lblGuidance->setGeometry(Dip(34), Dip(232), Dip(592), Dip(58));
    lblGuidance->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblGuidance->setWordWrap(true);
    StyleLabel(lblGuidance, 10, false);

    lblElapsed = new QLabel(Client);
    lblElapsed->setObjectName("lblElapsed");
    lblElapsed->setGeometry(Dip(34), Dip(298), Dip(592), Dip(24));
    lblElapsed->setAlignment(Qt::AlignCenter);
    StyleLabel(lblElapsed, 10, false);

    btnLeavePending = new QPushButton("Leave Payment Pending", Client);
    btnLeavePending->setObjectName("btnLeavePending");
    btnLeavePending->setGeometry(Dip(190), Dip(344), Dip(280), Dip(48));
    btnLeavePending->setFont(SemiboldUiFont(11));
    btnLeavePending->setFocusPolicy(Qt::NoFocus);
    btnLeavePending->setStyleSheet(QString("QPushButton { background: %1; color: white; "
                                           "border: 1px solid #3A4560; }")
                                       .arg(BUTTON_COLOR.name()));
    connect(btnLeavePending, &QPushButton::clicked, this, [this] { LeavePendingClick(); });

    // The timer is single-shot, and each later tick is started explicitly through SchedulePoll. A
    // slow service call therefore never overlaps the next tick.
    FTimer = new QTimer(this);
    FTimer->setObjectName("tmrPoll");
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { PollTick(); });

    setMinimumSize(Dip(MIN_WIDTH), Dip(MIN_HEIGHT));
    resize(Dip(CLIENT_WIDTH), Dip(CLIENT_HEIGHT));
    InstallResponsiveFormFit(this, CLIENT_WIDTH, CLIENT_HEIGHT, MIN_WIDTH, MIN_HEIGHT, true);
}

void TfrmSumUpPaymentProgress::StyleLabel(QLabel *ALabel, int ASize, bool ABold)
{
    ALabel->setFont(UiFont(ASize, ABold));
    SetTextColor(ALabel, Qt::white);
}

void TfrmSumUpPaymentProgress::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // FormShown runs only on the first show, so showing the dialog again neither resets the start
    // time nor schedules a second poll.
    if (!FShown) {
        FShown = true;
        FormShown();
    }
}

void TfrmSumUpPaymentProgress::closeEvent(QCloseEvent *AEvent)
{
    // FormCloseQuery returns at once if the dialog has already finished, so closing after Finish
    // keeps the real outcome.
    FormCloseQuery();
    AEvent->accept();
    QDialog::closeEvent(AEvent);
}

void TfrmSumUpPaymentProgress::reject()
{
    // Escape and the window's close both leave the payment pending.
    FormCloseQuery();
    QDialog::reject();
}

void TfrmSumUpPaymentProgress::FormShown()
{
    // The clock starts when the dialog is shown, not when it is built. The first tick comes after
    // FIRST_TICK_MS, which lets the dialog paint before any service call.
    FStartedAt = static_cast<uint64_t>(FClock.TickMs());
    SchedulePoll(true);
}

void TfrmSumUpPaymentProgress::FormCloseQuery()
{
    // This only records the pending outcome. Closing the dialog is left to the caller.
    if (FFinished)
        return;
    FTimer->stop();
    FOutcome = suppLeftPending;
    FError = "The SumUp payment was left pending. Check it before taking another payment.";
    FFinished = true;
}

int64_t TfrmSumUpPaymentProgress::TimeLimitMs() const
{
    // The configured limit is clamped to 15..3600 seconds. For example, a PollTimeoutSeconds of 5,
    // or of 0, gives 15000 ms.
    return int64_t(std::clamp(FSettings.PollTimeoutSeconds, 15, 3600)) * 1000;
}

void TfrmSumUpPaymentProgress::SchedulePoll(bool AInitial)
{
    // Nothing is scheduled once a result exists, so no tick can follow Finish or leaving the
    // payment pending.
    if (FFinished)
        return;
    // The first tick waits 80 ms. Later ticks wait PollIntervalSeconds clamped to 1..60, so a
    // setting of 0 gives 1000 ms and one of 120 gives 60000 ms.
    FTimer->setInterval(AInitial ? FIRST_TICK_MS
                                 : std::clamp(FSettings.PollIntervalSeconds, 1, 60) * 1000);
    FTimer->start();
    UpdateElapsed();
}

void TfrmSumUpPaymentProgress::UpdateElapsed()
{
    // Whole elapsed seconds are taken from the limit and floored at zero. For example, with a 120
    // s limit and 45.9 s elapsed, 45 is taken off and 75 seconds are shown as remaining.
    const int64_t Elapsed = (FClock.TickMs() - int64_t(FStartedAt)) / 1000;
    const int64_t Remaining = std::max<int64_t>(0, TimeLimitMs() / 1000 - Elapsed);
    lblElapsed->setText(QString::fromStdString("Waiting for verified status  |  " +
                                               std::to_string(Remaining) + " seconds remaining"));
}

void TfrmSumUpPaymentProgress::ShowStatus(const std::string &AText)
{
    lblStatus->setText(QString::fromStdString(AText));
}

void TfrmSumUpPaymentProgress::PollTick()
{
    FTimer->stop();
    if (FFinished)
        return;
    // The time limit is checked before any service call, so a payment that keeps failing to
    // refresh still ends as timed out.
    if (FClock.TickMs() - int64_t(FStartedAt) >= TimeLimitMs()) {
        Finish(suppTimedOut, "The status check timed out.",
               "The SumUp outcome is not verified. Leave the bill open and use Card to check it "
               "again before taking another payment.");
        return;
    }
    std::string Error;
    if (FStartNew && !FRequestStarted) {
        // The flag is set before the service call, so a tick reached again through processEvents
        // cannot send a second checkout.
        FRequestStarted = true;
        ShowStatus("Sending the checkout to the SumUp reader...");
        // The status text paints and the Leave button can be handled here. If the clerk left the
        // payment pending meanwhile, FFinished is set and no checkout is sent.
        QApplication::processEvents();
        if (FFinished)
            return;
        TSumUpPaymentRecord Record;
        const bool Started =
            FService->StartPayment(FSettings, FBillId, FBillNo, FAmountMinor, FForeignTransactionId,
                                   FDescription, Record, Error);
        // The record the service filled is kept even when the start fails, so the caller gets back
        // whatever reference and state it saved.
        FRecord = Record;
        if (Started) {
            FStartNew = false;
            ApplyRecordState();
            return;
        }
        FError = SafeText(Error);
        // A failed start that still holds both a reference and a checkout id may have reached the
        // reader, so polling goes on instead of ending the payment.
        if (!TrimText(FRecord.ForeignTransactionId).empty() &&
            !TrimText(FRecord.CheckoutId).empty()) {
            ShowStatus("Checkout status is uncertain. Checking again safely...\n" + FError);
            FStartNew = false;
            SchedulePoll(false);
            return;
        }
        // A start the service proved never reached a checkout leaves its row final.
        if (FRecord.State == supsFailed || FRecord.State == supsCancelled) {
            ApplyRecordState();
            return;
        }
        Finish(suppUnknown, "The checkout outcome is unknown.", FError);
        return;
    }
    // From here on, both the recovered and the newly started record need a reference and a
    // checkout id to be refreshed.
    if (TrimText(FRecord.ForeignTransactionId).empty()) {
        Finish(suppUnknown, "The saved payment reference is missing.",
               "Do not take another payment until the SumUp dashboard has been checked.");
        return;
    }
    if (TrimText(FRecord.CheckoutId).empty()) {
        Finish(suppUnknown, "The checkout identifier is missing.",
               "The payment request outcome is unknown. Check the SumUp dashboard before taking "
               "another payment.");
        return;
    }
    ShowStatus("Checking the payment with SumUp...");
    UpdateElapsed();
    // As with the start, input is handled before the blocking refresh call. Leaving pending at
    // this point skips the call.
    QApplication::processEvents();
    if (FFinished)
        return;
    TSumUpPaymentRecord Record;
    const bool Refreshed =
        FService->RefreshPayment(FSettings, FRecord.ForeignTransactionId, Record, Error);
    // A failed refresh hands back the row as the journal left it, or none at all.
    if (Record.Id != 0)
        FRecord = Record;
    if (Refreshed) {
        ApplyRecordState();
        return;
    }
    // A failed refresh is treated as temporary: polling is rescheduled until the time limit ends
    // it.
    FError = SafeText(Error);
    ShowStatus("Status is temporarily unavailable. Retrying...\n" + FError);
    SchedulePoll(false);
}

void TfrmSumUpPaymentProgress::ApplyRecordState()
{
    // Success is decided by the service's CanFinalizeBill before the state is looked at. Any state
    // other than failed or cancelled keeps polling.
    if (FService->CanFinalizeBill(FRecord)) {
        Finish(suppVerifiedSuccessful, "Payment verified successfully.", "");
    } else if (FRecord.State == supsFailed) {
        Finish(suppFailed, "SumUp reports that the payment failed.", FRecord.MessageText);
    } else if (FRecord.State == supsCancelled) {
        Finish(suppCancelled, "SumUp reports that the payment was cancelled.", FRecord.MessageText);
    } else {
        ShowStatus("Waiting for the SumUp reader...\n" + SafeText(FRecord.MessageText));
        SchedulePoll(false);
    }
}

void TfrmSumUpPaymentProgress::Finish(TSumUpPaymentPollOutcome AOutcome, const std::string &AStatus,
                                      const std::string &AError)
{
    if (FFinished)
        return;
    FTimer->stop();
    FOutcome = AOutcome;
    // A blank error is stored as empty rather than as SafeText's fallback message. The dialog is
    // accepted for every final outcome, including failure and timeout, so only Outcome tells
    // success.
    FError = TrimText(AError).empty() ? std::string() : SafeText(AError);
    ShowStatus(AStatus);
    FFinished = true;
    done(QDialog::Accepted);
}

void TfrmSumUpPaymentProgress::LeavePendingClick()
{
    if (FFinished)
        return;
    // The pending outcome is set before done is called directly, so no close path can overwrite
    // it.
    FormCloseQuery();
    done(QDialog::Rejected);
}

std::string TfrmSumUpPaymentProgress::SafeText(const std::string &AValue) const
{
    // The API key and affiliate key are redacted first, then the text is cleaned to a single line
    // with 500 passed as its limit. An empty result gets a fixed message instead.
    std::string Text =
        CleanSingleLine(RedactSecrets(AValue, {FSettings.ApiKey, FSettings.AffiliateKey}), 500);
    if (Text.empty())
        Text = "SumUp did not return a status message.";
    return Text;
}

bool ShowSumUpPaymentProgress(const IClock &AClock, TSumUpCloudPaymentService *AService,
                              const TSumUpCloudSettings &ASettings, bool AStartNew, int32_t ABillId,
                              int32_t ABillNo, int64_t AAmountMinor,
                              const std::string &AForeignTransactionId,
                              const std::string &ADescription,
                              const TSumUpPaymentRecord &AExistingRecord,
                              TSumUpPaymentRecord &ARecord, TSumUpPaymentPollOutcome &AOutcome,
                              std::string &AError)
{
    // The outputs are set before the service check, so a missing service returns false with the
    // record unchanged and the outcome unknown.
    ARecord = AExistingRecord;
    AOutcome = suppUnknown;
    AError.clear();
    if (!AService) {
        AError = "The SumUp payment service is unavailable.";
        return false;
    }
    // The dialog has no parent and runs its own modal loop in exec. Its results are read before it
    // is deleted.
    auto *Window = new TfrmSumUpPaymentProgress(
        nullptr, AClock, AService, ASettings, AStartNew, ABillId, ABillNo, AAmountMinor,
        AForeignTransactionId, ADescription, AExistingRecord);
    Window->exec();
    ARecord = Window->PaymentRecord();
    AOutcome = Window->Outcome();
    AError = Window->ErrorText();
    delete Window;
    return AOutcome == suppVerifiedSuccessful;
}
