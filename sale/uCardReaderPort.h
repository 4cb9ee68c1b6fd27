// What the sale session needs of the card reader: its settings, its payment journal and one
// payment run. The till answers it with the reader's client, journal and progress window; the
// session only decides.
#pragma once

#include "uMoneyText.h"
#include "uSaleSession.h"

#include <cstdint>
#include <string>

// One payment of the journal; Verified when the service verified it successful, the only
// payment that may settle a bill.
struct TCardReaderRecord {
    TCardReaderPayment Payment;
    bool Verified = false;
};

// How a payment run ended.
enum TCardReaderRunEnd {
    creNone,
    creVerified,
    creFailed,
    creCancelled,
    creUnknown,
    creTimedOut,
    creLeftPending,
};

// A payment to start, or the unfinished one (StartNew false, by its reference) to check again.
struct TCardReaderRequest {
    bool StartNew = false;
    int32_t BillId = 0;
    int32_t BillNo = 0;
    int64_t AmountMinor = 0;
    std::string Reference;
    std::string Description;
};

struct TCardReaderRun {
    TCardReaderRecord Record;
    TCardReaderRunEnd End = creNone;
    std::string Error;
};

class ICardReaderPort {
public:
    virtual ~ICardReaderPort() = default;

    // The settings' currency and minor unit, and the description as saved.
    virtual TCardReaderMoney Money() const = 0;
    virtual std::string Description() const = 0;
    // False with one sentence when the settings may not take payments.
    virtual bool ValidateSettings(std::string &AError) const = 0;
    // A service or store error as the clerk may see it: one line, without the account's keys.
    virtual std::string SafeError(const std::string &AError) const = 0;

    // The journal made ready for use; false with the store's words.
    virtual bool OpenJournal(std::string &AError) = 0;
    virtual bool LoadUnfinished(int32_t ABillId, TCardReaderRecord &ARecord) = 0;
    virtual bool LoadLatestVerified(int32_t ABillId, TCardReaderRecord &ARecord) = 0;
    virtual bool MarkTenderRecorded(const std::string &AReference, std::string &AError) = 0;

    // Runs the payment until its outcome is known, refused, out of time or left pending.
    virtual TCardReaderRun RunPayment(const TCardReaderRequest &ARequest) = 0;
};

// "ZLKW-", the display bill number, "-" and 32 upper-case hexadecimal digits: the till's own
// reference of one card-reader payment attempt.
std::string NewSumUpForeignReference(int32_t ADisplayBillNo);
