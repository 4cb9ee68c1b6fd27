/*
 * Handles the till's side of the SumUp cloud API: it builds the pairing and checkout request
 * bodies, sends them and reads the answers. Each client operation checks the settings and then
 * calls RequestJson. RequestJson calls RequestAccepted, which runs the transport once and
 * separates an accepted answer from a failure. RequestJson then parses the body as one JSON object
 * and redacts the API and affiliate keys from every string. RequestAccepted also records whether
 * the request may have left the till and which status came back; CreateCheckout clears both first.
 * Provider and network trouble come back as false with a one-line message, not as exceptions.
 */
#include "uSumUpCloud.h"

#include "uPosError.h"
#include "uStore.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Passed to the transport with every request, in milliseconds, so each call waits at most 15
// seconds.
constexpr int32_t REQUEST_TIMEOUT_MS = 15000;
// A reader id is accepted only when it is exactly this many UTF-8 characters long.
constexpr size_t READER_ID_CHARACTERS = 30;

std::vector<std::string> Secrets(const TSumUpCloudSettings &ASettings)
{
    return {ASettings.ApiKey, ASettings.AffiliateKey};
}

// An indent of -1 gives compact one-line output, and the false argument leaves non-ASCII text as
// UTF-8 instead of escaping it.
std::string JsonDump(const TJson &AValue)
{
    // Text that is not UTF-8 is sent with replacement characters rather than refused.
    return AValue.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

// Counts UTF-8 code points: every byte that is not a continuation byte (10xxxxxx) starts a
// character, so "é", which takes two bytes, counts as one.
size_t CharacterCount(const std::string &AText)
{
    size_t Count = 0;
    for (const char Character : AText)
        if ((static_cast<unsigned char>(Character) & 0xC0) != 0x80)
            ++Count;
    return Count;
}

// The base of every account URL; the pairing call posts below it and ReaderUrl adds the paired
// reader's id.
std::string MerchantUrl(const TSumUpCloudSettings &ASettings)
{
    return std::string(SUMUP_API_BASE) + "v0.1/merchants/" +
           EncodePathSegment(ASettings.MerchantCode);
}

std::string ReaderUrl(const TSumUpCloudSettings &ASettings)
{
    return MerchantUrl(ASettings) + "/readers/" + EncodePathSegment(ASettings.ReaderId);
}

// Reads the answer through JsonObjectOrSelf, as the checkout reader does, then checks id, name and
// status in that order, so AError names only the first missing one. AError must arrive empty,
// because any text already in it counts as a failure. On failure AReader is reset, so a half-read
// reader never reaches the caller. The device fields are optional and never cause a failure.
bool ReadCreateReaderObject(const TJson &AObject, TSumUpReader &AReader, std::string &AError)
{
    const TJson *Data = JsonObjectOrSelf(&AObject);
    AReader.Id = TrimText(JsonText(Data, "id", ""));
    AReader.Name = TrimText(JsonText(Data, "name", ""));
    AReader.Status = TrimText(JsonText(Data, "status", ""));
    // The device fields are read only when "device" is an object; any other type is ignored.
    const auto Device = Data->find("device");
    if (Device != Data->end() && Device->is_object()) {
        AReader.DeviceIdentifier = TrimText(JsonText(&*Device, "identifier", ""));
        AReader.DeviceModel = TrimText(JsonText(&*Device, "model", ""));
    }
    // For example, a 29- or 31-character id fails here before the name and status are looked at.
    if (CharacterCount(AReader.Id) != READER_ID_CHARACTERS)
        AError = "SumUp did not return a valid reader id.";
    else if (AReader.Name.empty())
        AError = "SumUp did not return the reader name.";
    else if (AReader.Status.empty())
        AError = "SumUp did not return the reader pairing status.";
    if (AError.empty())
        return true;
    AReader = TSumUpReader();
    return false;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Payment state

bool SumUpStateAllowsBillFinalization(TSumUpPaymentState AState, bool AVerifiedSuccessful)
{
    return AState == supsSuccessful && AVerifiedSuccessful;
}

// ---------------------------------------------------------------------------------------------
// Requests and answers

bool ValidateSumUpAccountAccess(const TSumUpCloudSettings &ASettings, bool ARequireEnabled,
                                std::string &AError)
{
    // The checks run in order and the first failure wins. CreateReader passes false for
    // ARequireEnabled, so pairing can happen before payments are switched on.
    AError.clear();
    if (ARequireEnabled && !ASettings.Enabled)
        AError = "SumUp Cloud payments are not enabled.";
    else if (TrimText(ASettings.ApiKey).empty())
        AError = "The SumUp API key is not set.";
    else if (TrimText(ASettings.MerchantCode).empty())
        AError = "The SumUp merchant code is not set.";
    else if (ASettings.MinorUnit < 0 || ASettings.MinorUnit > 4)
        AError = "The SumUp currency minor unit must be between 0 and 4.";
    return AError.empty();
}

std::string BuildSumUpCheckoutRequestJson(const TSumUpCloudSettings &ASettings,
                                          int64_t AAmountMinor,
                                          const std::string &AForeignTransactionId,
                                          const std::string &ADescription)
{
    // These throw. CreateCheckout makes the same checks itself and returns false first, so only a
    // direct caller of this builder meets the exceptions.
    if (AAmountMinor <= 0)
        throw EPosError("The SumUp payment amount must be greater than zero.");
    const std::string Reference = TrimText(AForeignTransactionId);
    if (Reference.empty())
        throw EPosError("The SumUp foreign transaction id is missing.");
    // The description falls back from the argument to the settings' description and then to
    // DEFAULT_SUMUP_DESCRIPTION, each trimmed, so text that is only whitespace counts as empty.
    std::string Description = TrimText(ADescription);
    if (Description.empty())
        Description = TrimText(ASettings.Description);
    if (Description.empty())
        Description = DEFAULT_SUMUP_DESCRIPTION;

    TJson Request = TJson::object();
    // The amount is sent as an integer in minor units, with the minor-unit count beside it. For
    // example, 12.50 in a two-digit currency is sent as value 1250 with minor_unit 2.
    Request["total_amount"] = {{"value", AAmountMinor},
                               {"currency", NormalizeCurrency(ASettings.Currency)},
                               {"minor_unit", ASettings.MinorUnit}};
    Request["description"] = Description;
    // A blank return URL is left out entirely rather than sent as an empty string.
    const std::string ReturnUrl = TrimText(ASettings.ReturnUrl);
    if (!ReturnUrl.empty())
        Request["return_url"] = ReturnUrl;
    // The affiliate block is always sent. It carries the till's own reference as
    // foreign_transaction_id, which ties the checkout to the journal row kept under that
    // reference.
    Request["affiliate"] = {{"app_id", TrimText(ASettings.AppId)},
                            {"key", TrimText(ASettings.AffiliateKey)},
                            {"foreign_transaction_id", Reference}};
    return JsonDump(Request);
}

std::string BuildSumUpCreateReaderRequestJson(const std::string &APairingCode,
                                              const std::string &AReaderName)
{
    const std::string Code = TrimText(APairingCode);
    // The length is counted in bytes after trimming, so a 7- or 10-character code fails on length
    // alone, whatever its characters.
    if ((Code.size() != 8 && Code.size() != 9) || !IsAlphaNumeric(Code))
        throw EPosError("The SumUp pairing code must contain 8 or 9 letters and numbers.");
    const std::string Name = TrimText(AReaderName);
    if (Name.empty())
        throw EPosError("A name is required for the SumUp reader.");
    if (Name.size() > 500)
        throw EPosError("The SumUp reader name must be 500 characters or fewer.");
    TJson Request = TJson::object();
    Request["pairing_code"] = Code;
    Request["name"] = Name;
    return JsonDump(Request);
}

bool ParseCheckoutResponseObject(const TJson &AObject, const std::string &AForeignTransactionId,
                                 bool ARequireIdentifiers, TSumUpCheckout &ACheckout,
                                 std::string &AError)
{
    // The output is reset first, so a failed read never carries fields over from an earlier call.
    ACheckout = TSumUpCheckout();
    AError.clear();
    const TJson *Data = JsonObjectOrSelf(&AObject);
    // checkout_id is preferred; id is used only when checkout_id is missing or blank.
    ACheckout.CheckoutId = TrimText(JsonText(Data, "checkout_id", ""));
    if (ACheckout.CheckoutId.empty())
        ACheckout.CheckoutId = TrimText(JsonText(Data, "id", ""));
    ACheckout.ClientTransactionId = TrimText(JsonText(Data, "client_transaction_id", ""));
    ACheckout.ProviderStatus = TrimText(JsonText(Data, "status", ""));
    // The payment state is always derived from the provider's status text, never sent separately.
    ACheckout.State = ClassifySumUpPaymentState(ACheckout.ProviderStatus);
    ACheckout.MessageText = CleanSingleLine(JsonText(Data, "message", ""), 500);
    ACheckout.ForeignTransactionId = TrimText(AForeignTransactionId);
    // ARequireIdentifiers is true when a checkout is created and false when one is read back. On
    // failure ACheckout keeps whatever was read; the caller decides whether to clear it.
    if (ARequireIdentifiers && ACheckout.CheckoutId.empty())
        AError = "SumUp did not return a checkout id.";
    else if (ARequireIdentifiers && ACheckout.ClientTransactionId.empty())
        AError = "SumUp did not return a client transaction id.";
    return AError.empty();
}

bool ParseSumUpCreateReaderResponse(const std::string &AJson, TSumUpReader &AReader,
                                    std::string &AError)
{
    AReader = TSumUpReader();
    TJson Object;
    // A body that is not one JSON object fails with ParseJsonObject's message.
    if (!ParseJsonObject(AJson, Object, AError))
        return false;
    return ReadCreateReaderObject(Object, AReader, AError);
}

// ---------------------------------------------------------------------------------------------
// Client

TSumUpCloudClient::TSumUpCloudClient(std::shared_ptr<ISumUpHttpTransport> ATransport)
    : FTransport(ATransport ? std::move(ATransport) : std::make_shared<TSumUpCurlTransport>())
{
}

// Runs the transport once and sorts the result three ways. With no answer, it returns false with
// the redacted transport text. With a 2xx status, it returns true and moves the body out. With any
// other status, it returns false with "SumUp HTTP <status>: " followed by the provider's reason,
// redacted. Either way it updates the last-request flags the header exposes.
bool TSumUpCloudClient::RequestAccepted(const std::string &AMethod, const std::string &AUrl,
                                        const TSumUpCloudSettings &ASettings,
                                        const std::string &ARequestBody, int32_t &AStatusCode,
                                        std::string &AResponseBody, std::string &AError)
{
    AStatusCode = 0;
    AResponseBody.clear();
    AError.clear();
    // The redaction list is built once per call and used on every text that can leave this method.
    const std::vector<std::string> Keys = Secrets(ASettings);
    std::string Body;
    std::string TransportError;
    bool Sent = false;
    const bool Answered =
        FTransport->Execute(AMethod, AUrl, ASettings.ApiKey, ARequestBody, REQUEST_TIMEOUT_MS,
                            AStatusCode, Body, TransportError, Sent);
    // An answer proves the request arrived, whatever the transport said.
    FLastRequestLeftTill = Sent || Answered;
    // A status is kept only when an answer came, so 0 always means no answer.
    FLastStatusCode = Answered ? AStatusCode : 0;
    if (!Answered) {
        // Reported as 0, whatever the transport left in it, to match LastStatusCode.
        AStatusCode = 0;
        AError = CleanSingleLine(RedactSecrets(TransportError, Keys), 500);
        if (AError.empty())
            AError = "The secure SumUp request failed.";
        return false;
    }
    // Only 200 to 299 count as accepted; 3xx, 4xx and 5xx all go down the error path.
    if (AStatusCode >= 200 && AStatusCode <= 299) {
        AResponseBody = std::move(Body);
        return true;
    }
    // Every provider text is redacted before it is cut, so no piece of a key survives a cut.
    TJson Object;
    std::string ParseError;
    std::string Reason;
    // A JSON error body has its strings redacted before it is dumped; a body that is not JSON is
    // redacted as raw text. Either way the first 300 characters become the fallback reason.
    if (ParseJsonObject(Body, Object, ParseError)) {
        RedactJsonStrings(Object, Keys);
        Reason = ProviderErrorMessage(&Object, CleanSingleLine(JsonDump(Object), 300));
    } else {
        Reason = ProviderErrorMessage(nullptr, CleanSingleLine(RedactSecrets(Body, Keys), 300));
    }
    // 32 bytes hold the prefix for any int32 status, sign included, with room to spare.
    char Status[32];
    std::snprintf(Status, sizeof Status, "SumUp HTTP %d: ", AStatusCode);
    // The joined text is redacted once more as a whole.
    AError = RedactSecrets(Status + Reason, Keys);
    return false;
}

bool TSumUpCloudClient::RequestJson(const std::string &AMethod, const std::string &AUrl,
                                    const TSumUpCloudSettings &ASettings,
                                    const std::string &ARequestBody, TJson &AJson,
                                    std::string &AError)
{
    AJson = TJson();
    int32_t Status = 0;
    std::string Body;
    if (!RequestAccepted(AMethod, AUrl, ASettings, ARequestBody, Status, Body, AError))
        return false;
    // A parse error may quote the body, so it is redacted as well.
    if (!ParseJsonObject(Body, AJson, AError)) {
        AError = RedactSecrets(AError, Secrets(ASettings));
        return false;
    }
    // A successful answer has its keys scrubbed too, so callers only ever see redacted answers.
    RedactJsonStrings(AJson, Secrets(ASettings));
    return true;
}

bool TSumUpCloudClient::CreateReader(const TSumUpCloudSettings &ASettings,
                                     const std::string &APairingCode,
                                     const std::string &AReaderName, TSumUpReader &AReader,
                                     std::string &AError)
{
    AReader = TSumUpReader();
    AError.clear();
    if (!ValidateSumUpAccountAccess(ASettings, false, AError))
        return false;
    std::string Request;
    // A bad pairing code or name makes the builder throw; its message becomes AError, so this
    // method still only returns false.
    try {
        Request = BuildSumUpCreateReaderRequestJson(APairingCode, AReaderName);
    } catch (const std::exception &Error) {
        AError = Error.what();
        return false;
    }
    TJson Answer;
    // Pairing posts to the merchant's readers collection, not to ReaderUrl, because no reader id
    // exists yet.
    if (!RequestJson("POST", MerchantUrl(ASettings) + "/readers", ASettings, Request, Answer,
                     AError))
        return false;
    return ReadCreateReaderObject(Answer, AReader, AError);
}

bool TSumUpCloudClient::PairReaderAndSaveSettings(TStore *ADb, TSumUpCloudSettings &ASettings,
                                                  const std::string &APairingCode,
                                                  const std::string &AReaderName,
                                                  TSumUpReader &AReader, std::string &AError)
{
    AReader = TSumUpReader();
    AError.clear();
    if (!ADb) {
        AError = "The settings database is unavailable.";
        return false;
    }
    if (!CreateReader(ASettings, APairingCode, AReaderName, AReader, AError))
        return false;
    ASettings.ReaderId = AReader.Id;
    // Once a save fails, the reader is already paired with SumUp. The message therefore carries
    // the reader's id so it can be recorded by hand, followed by the database text, redacted and
    // cut to 300 characters.
    try {
        SaveSumUpCloudSettings(ADb, ASettings);
    } catch (const std::exception &Error) {
        AError = "SumUp created reader " + AReader.Id +
                 ", but the till could not save its id. Record this reader id and do not pair "
                 "it again: " +
                 CleanSingleLine(RedactSecrets(Error.what(), Secrets(ASettings)), 300);
        return false;
    }
    return true;
}

bool TSumUpCloudClient::CreateCheckout(const TSumUpCloudSettings &ASettings, int64_t AAmountMinor,
                                       const std::string &AForeignTransactionId,
                                       const std::string &ADescription, TSumUpCheckout &ACheckout,
                                       std::string &AError)
{
    ACheckout = TSumUpCheckout();
    AError.clear();
    // Cleared before any check, so a request refused locally reports that nothing left the till
    // and no status came back.
    FLastRequestLeftTill = false;
    FLastStatusCode = 0;
    if (!ValidateSumUpCloudSettings(ASettings, AError))
        return false;
    // Checked here as well, so these cases return false instead of letting
    // BuildSumUpCheckoutRequestJson throw.
    if (AAmountMinor <= 0) {
        AError = "The SumUp payment amount must be greater than zero.";
        return false;
    }
    if (TrimText(AForeignTransactionId).empty()) {
        AError = "The SumUp foreign transaction id is missing.";
        return false;
    }
    const std::string Request =
        BuildSumUpCheckoutRequestJson(ASettings, AAmountMinor, AForeignTransactionId, ADescription);
    TJson Answer;
    if (!RequestJson("POST", ReaderUrl(ASettings) + "/checkout", ASettings, Request, Answer,
                     AError))
        return false;
    // The answer to a new checkout must wrap its details in a "data" object; a read of a checkout
    // accepts either form.
    const auto Data = Answer.find("data");
    if (Data == Answer.end() || !Data->is_object()) {
        AError = "SumUp did not return checkout details in the response data.";
        return false;
    }
    // The identifiers are required here, and on failure the partly read checkout is cleared.
    if (!ParseCheckoutResponseObject(Answer, AForeignTransactionId, true, ACheckout, AError)) {
        ACheckout = TSumUpCheckout();
        return false;
    }
    // Only a later read of the checkout reports an outcome.
    ACheckout.State = supsPending;
    return true;
}

bool TSumUpCloudClient::GetCheckout(const TSumUpCloudSettings &ASettings,
                                    const std::string &ACheckoutId,
                                    const std::string &AForeignTransactionId,
                                    TSumUpCheckout &ACheckout, std::string &AError)
{
    ACheckout = TSumUpCheckout();
    AError.clear();
    if (!ValidateSumUpCloudSettings(ASettings, AError))
        return false;
    // The trimmed id goes into the path as an encoded segment and also fills in below when the
    // answer lacks one.
    const std::string CheckoutId = TrimText(ACheckoutId);
    if (CheckoutId.empty()) {
        AError = "The SumUp checkout id is missing.";
        return false;
    }
    TJson Answer;
    if (!RequestJson("GET", ReaderUrl(ASettings) + "/checkout/" + EncodePathSegment(CheckoutId),
                     ASettings, "", Answer, AError))
        return false;
    // Missing identifiers do not fail a read: ARequireIdentifiers is false, so this call clears
    // AError and succeeds, and the requested id fills the gap.
    ParseCheckoutResponseObject(Answer, AForeignTransactionId, false, ACheckout, AError);
    if (ACheckout.CheckoutId.empty())
        ACheckout.CheckoutId = CheckoutId;
    return true;
}

bool TSumUpCloudClient::GetReaderStatus(const TSumUpCloudSettings &ASettings,
                                        TSumUpReaderStatus &AStatus, std::string &AError)
{
    AStatus = TSumUpReaderStatus();
    AError.clear();
    if (!ValidateSumUpCloudSettings(ASettings, AError))
        return false;
    TJson Answer;
    if (!RequestJson("GET", ReaderUrl(ASettings) + "/status", ASettings, "", Answer, AError))
        return false;
    const TJson *Data = JsonObjectOrSelf(&Answer);
    AStatus.Status = TrimText(JsonText(Data, "status", ""));
    AStatus.State = TrimText(JsonText(Data, "state", ""));
    AStatus.ConnectionType = TrimText(JsonText(Data, "connection_type", ""));
    AStatus.FirmwareVersion = TrimText(JsonText(Data, "firmware_version", ""));
    // -1 is passed as the fallback, so a missing battery level reads as "not reported", matching
    // the struct's default.
    AStatus.BatteryLevel = JsonFloat(Data, "battery_level", -1);
    // An answer fails only when both status and state are blank; either one alone is enough.
    if (AStatus.Status.empty() && AStatus.State.empty()) {
        AStatus = TSumUpReaderStatus();
        AError = "SumUp did not return reader status.";
        return false;
    }
    return true;
}
