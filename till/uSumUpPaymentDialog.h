// The modal window that drives one card-reader payment: it starts the payment (or goes
// straight to checking one found unfinished), polls the service until the outcome is
// verified, refused, unknowable or out of time, and lets the clerk leave it pending.
#pragma once

#include "uClock.h"
#include "uSumUpPaymentService.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;
class QTimer;

enum TSumUpPaymentPollOutcome {
    suppNone = 0,
    suppVerifiedSuccessful = 1,
    suppFailed = 2,
    suppCancelled = 3,
    suppUnknown = 4,
    suppTimedOut = 5,
    suppLeftPending = 6
};

class TfrmSumUpPaymentProgress : public QDialog {
public:
    // The waiting time is measured on AClock, which outlives the window.
    TfrmSumUpPaymentProgress(QWidget *TheOwner, const IClock &AClock,
                             TSumUpCloudPaymentService *AService,
                             const TSumUpCloudSettings &ASettings, bool AStartNew, int32_t ABillId,
                             int32_t ABillNo, int64_t AAmountMinor,
                             const std::string &AForeignTransactionId,
                             const std::string &ADescription,
                             const TSumUpPaymentRecord &AExistingRecord);

    const TSumUpPaymentRecord &PaymentRecord() const { return FRecord; }
    TSumUpPaymentPollOutcome Outcome() const { return FOutcome; }
    const std::string &ErrorText() const { return FError; }

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;
    void reject() override;

private:
    const IClock &FClock;
    void FormShown();
    void FormCloseQuery();
    void PollTick();
    void LeavePendingClick();
    void SchedulePoll(bool AInitial);
    void UpdateElapsed();
    void Finish(TSumUpPaymentPollOutcome AOutcome, const std::string &AStatus,
                const std::string &AError);
    void ApplyRecordState();
    std::string SafeText(const std::string &AValue) const;
    int64_t TimeLimitMs() const;
    void ShowStatus(const std::string &AText);
    static void StyleLabel(QLabel *ALabel, int ASize, bool ABold);

    TSumUpCloudPaymentService *FService = nullptr;
    TSumUpCloudSettings FSettings;
    bool FStartNew = false;
    bool FRequestStarted = false;
    bool FFinished = false;
    bool FShown = false;
    int32_t FBillId = 0;
    int32_t FBillNo = 0;
    int64_t FAmountMinor = 0;
    std::string FForeignTransactionId;
    std::string FDescription;
    TSumUpPaymentRecord FRecord;
    TSumUpPaymentPollOutcome FOutcome = suppNone;
    std::string FError;
    uint64_t FStartedAt = 0;
    QTimer *FTimer = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblAmount = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblGuidance = nullptr;
    QLabel *lblElapsed = nullptr;
    QPushButton *btnLeavePending = nullptr;
};

// Shows the window modally; true exactly when the payment ended verified successful. Without
// a service no window opens.
bool ShowSumUpPaymentProgress(const IClock &AClock, TSumUpCloudPaymentService *AService,
                              const TSumUpCloudSettings &ASettings, bool AStartNew, int32_t ABillId,
                              int32_t ABillNo, int64_t AAmountMinor,
                              const std::string &AForeignTransactionId,
                              const std::string &ADescription,
                              const TSumUpPaymentRecord &AExistingRecord,
                              TSumUpPaymentRecord &ARecord, TSumUpPaymentPollOutcome &AOutcome,
                              std::string &AError);
