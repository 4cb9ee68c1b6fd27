// A stand-in for the card reader behind the sale session's port, for tests of the card key on
// a store alone.
#pragma once

#include "uCardReaderPort.h"

#include <cstdint>
#include <string>
#include <vector>

// A reader whose journal, settings and payment runs the test sets; an error it is asked to
// make safe comes back in angle brackets.
class TFakeReader : public ICardReaderPort {
public:
    TCardReaderMoney Money() const override { return {"GBP", 2}; }
    std::string Description() const override { return SettingsDescription; }
    bool ValidateSettings(std::string &AError) const override
    {
        AError = SettingsError;
        return SettingsError.empty();
    }
    std::string SafeError(const std::string &AError) const override { return "<" + AError + ">"; }
    bool OpenJournal(std::string &AError) override
    {
        AError = JournalError;
        return JournalError.empty();
    }
    bool LoadUnfinished(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        AskedBills.push_back(ABillId);
        ARecord = Unfinished;
        return HasUnfinished && ABillId != 0;
    }
    bool LoadLatestVerified(int32_t ABillId, TCardReaderRecord &ARecord) override
    {
        AskedBills.push_back(ABillId);
        ARecord = LatestVerified;
        return HasLatestVerified && ABillId != 0;
    }
    bool MarkTenderRecorded(const std::string &AReference, std::string &AError) override
    {
        AError = MarkerError;
        if (!MarkerError.empty())
            return false;
        Marked.push_back(AReference);
        return true;
    }
    TCardReaderRun RunPayment(const TCardReaderRequest &ARequest) override
    {
        Runs.push_back(ARequest);
        TCardReaderRun Run = RunAnswer;
        Run.Record.Payment.TransactionId = ARequest.Reference;
        return Run;
    }

    std::string SettingsDescription = "  Corner Cafe ";
    std::string SettingsError;
    std::string JournalError;
    bool HasUnfinished = false;
    TCardReaderRecord Unfinished;
    bool HasLatestVerified = false;
    TCardReaderRecord LatestVerified;
    std::string MarkerError;
    TCardReaderRun RunAnswer;
    std::vector<TCardReaderRequest> Runs;
    std::vector<std::string> Marked;
    // The bills the journal was searched for.
    std::vector<int32_t> AskedBills;
};

// A payment of the bill; its reference names the bill unless given.
inline TCardReaderRecord CardRecord(int32_t ABillId, int64_t AAmountMinor, bool AVerified,
                                    const std::string &AReference = std::string())
{
    TCardReaderRecord Record;
    Record.Payment = {ABillId, AAmountMinor, "GBP", 2,
                      AReference.empty() ? "ZLKW-" + std::to_string(ABillId) + "-AB" : AReference};
    Record.Verified = AVerified;
    return Record;
}
