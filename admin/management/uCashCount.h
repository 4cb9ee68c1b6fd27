// The cash count: the money in the drawer as one total per denomination of the base currency
// (15.00 against the 5 note, not 3 notes), then a read-only review to confirm. Nothing is
// stored here; the caller stores a confirmed count.
#pragma once

#include "uMoneyText.h"

#include <QDialog>

#include <array>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;

// An amount in minor units as money: the currency's symbol and two decimals ("£-1.50").
std::string CashPenceText(int64_t AValue, const std::string &ACurrencyCode);

// The review's answers: "Back" reopens the entry with the amounts kept.
enum TCashReviewResult { crrCancel = 0, crrConfirm = 1, crrBack = 2 };
// crrCancel also for a review closed with its close box.
TCashReviewResult ReviewCashCount(const std::string &ATitle, const TCashCount &ACount,
                                  const std::string &ACurrencyCode);

class TfrmCashCount : public QDialog {
public:
    // The fields are pre-filled from AInitial; an amount below 1 shows as an empty field. The
    // denominations are those of the base currency ACurrencyCode.
    static std::unique_ptr<TfrmCashCount> CreateCount(QWidget *AOwner, const std::string &ATitle,
                                                      const std::string &AIntroduction,
                                                      const TCashCount &AInitial,
                                                      const std::string &ACurrencyCode);
    // Reads every field, largest denomination first, and stops at the first bad one; with
    // AShowErrors a warning names the fault (and focuses the field where that helps).
    bool ReadCount(TCashCount &ACount, bool AShowErrors);
    // The fields as a count; all zeros while any field is bad.
    TCashCount Count();

protected:
    // Touching a field opens the amount keypad, so no keyboard is needed.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    TfrmCashCount(QWidget *AOwner, const std::string &ATitle, const std::string &AIntroduction,
                  const TCashCount &AInitial, const std::string &ACurrencyCode);
    void AmountChanged();
    void EnterClick();
    void EnterWithKeypad(int32_t AIndex);
    void ShowWarning(const std::string &AText);

    std::string FCurrencyCode;
    int32_t FCount = 0;
    std::array<QLineEdit *, MAX_CASH_DENOMINATION_COUNT> FEdits{};
    QLabel *FTotal = nullptr;
};
