// The till's client of the SumUp cloud card-reader service: pairing a reader with the account,
// sending a checkout to the paired reader, reading a checkout back and reading the reader's
// status. Each operation checks the settings, sends one request through the transport, judges
// the status and reads the answer; it never throws for provider or network trouble but returns
// false with one clean sentence that holds neither the API key nor the affiliate key.
#pragma once

#include "uCardPaymentJournal.h"
#include "uCardPaymentSettings.h"
#include "uSumUpRoutines.h"
#include "uSumUpTransport.h"

#include <cstdint>
#include <memory>
#include <string>

class TStore;

// Only a successful payment that the provider verified finishes a bill.
bool SumUpStateAllowsBillFinalization(TSumUpPaymentState AState, bool AVerifiedSuccessful);

// The provider's view of one checkout.
struct TSumUpCheckout {
    std::string CheckoutId;
    std::string ClientTransactionId;
    std::string ForeignTransactionId; // the till's own reference
    std::string ProviderStatus;
    TSumUpPaymentState State = supsUnknown;
    std::string MessageText; // one clean line, at most 500 characters
};

struct TSumUpReader {
    std::string Id; // 30 characters when accepted
    std::string Name;
    std::string Status;
    std::string DeviceIdentifier;
    std::string DeviceModel;
};

struct TSumUpReaderStatus {
    std::string Status;
    std::string State;
    std::string ConnectionType;
    std::string FirmwareVersion;
    double BatteryLevel = -1; // below 0 when not reported
};

// The checks every account request runs: enabled (when asked), API key, merchant code and a
// minor unit of 0 to 4.
bool ValidateSumUpAccountAccess(const TSumUpCloudSettings &ASettings, bool ARequireEnabled,
                                std::string &AError);
// The checkout request's JSON text; throws EPosError for an amount of 0 or less or a blank
// reference.
std::string BuildSumUpCheckoutRequestJson(const TSumUpCloudSettings &ASettings,
                                          int64_t AAmountMinor,
                                          const std::string &AForeignTransactionId,
                                          const std::string &ADescription);
// The pairing request's JSON text; throws EPosError for a code that is not 8 or 9 letters and
// digits, an empty name or a name over 500 bytes.
std::string BuildSumUpCreateReaderRequestJson(const std::string &APairingCode,
                                              const std::string &AReaderName);
// Reads a checkout from an answer, "data" or not.
bool ParseCheckoutResponseObject(const TJson &AObject, const std::string &AForeignTransactionId,
                                 bool ARequireIdentifiers, TSumUpCheckout &ACheckout,
                                 std::string &AError);
// Reads a pairing answer's JSON text.
bool ParseSumUpCreateReaderResponse(const std::string &AJson, TSumUpReader &AReader,
                                    std::string &AError);

class TSumUpCloudClient {
public:
    // Every request goes through ATransport; without one, through a new TSumUpCurlTransport.
    explicit TSumUpCloudClient(std::shared_ptr<ISumUpHttpTransport> ATransport);

    // Pairs a new reader with the account; payments need not be switched on yet.
    bool CreateReader(const TSumUpCloudSettings &ASettings, const std::string &APairingCode,
                      const std::string &AReaderName, TSumUpReader &AReader, std::string &AError);
    // Pairs, puts the new reader's id into ASettings (kept whatever follows) and stores the
    // settings.
    bool PairReaderAndSaveSettings(TStore *ADb, TSumUpCloudSettings &ASettings,
                                   const std::string &APairingCode, const std::string &AReaderName,
                                   TSumUpReader &AReader, std::string &AError);
    // Sends a payment request to the paired reader; an accepted checkout is pending whatever
    // status the answer carried.
    bool CreateCheckout(const TSumUpCloudSettings &ASettings, int64_t AAmountMinor,
                        const std::string &AForeignTransactionId, const std::string &ADescription,
                        TSumUpCheckout &ACheckout, std::string &AError);
    bool GetCheckout(const TSumUpCloudSettings &ASettings, const std::string &ACheckoutId,
                     const std::string &AForeignTransactionId, TSumUpCheckout &ACheckout,
                     std::string &AError);
    bool GetReaderStatus(const TSumUpCloudSettings &ASettings, TSumUpReaderStatus &AStatus,
                         std::string &AError);
    // Of the last request: whether any byte of it may have left the till, and the status the
    // service answered with (0 when none came). A failure before sending leaves both clear.
    bool LastRequestLeftTill() const { return FLastRequestLeftTill; }
    int32_t LastStatusCode() const { return FLastStatusCode; }

private:
    bool RequestAccepted(const std::string &AMethod, const std::string &AUrl,
                         const TSumUpCloudSettings &ASettings, const std::string &ARequestBody,
                         int32_t &AStatusCode, std::string &AResponseBody, std::string &AError);
    // The accepted answer as an object, every text in it redacted.
    bool RequestJson(const std::string &AMethod, const std::string &AUrl,
                     const TSumUpCloudSettings &ASettings, const std::string &ARequestBody,
                     TJson &AJson, std::string &AError);

    std::shared_ptr<ISumUpHttpTransport> FTransport;
    bool FLastRequestLeftTill = false;
    int32_t FLastStatusCode = 0;
};
