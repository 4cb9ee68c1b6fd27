/*
 * Answers one till request body. The body is read, its account code reduced to a SHA-256 digest
 * and wiped. For any action but sync, the till is found by e-mail and machine hash and its stored
 * digest compared; only booking check-in is handled there. A sync is checked and stored by the
 * store in one call, which also gathers what the answer adds. That answer is the base sync answer
 * with online orders, deployment, bookings and LAN provisioning laid over it in turn. Every path
 * sets ALogLine.
 */
#include "uBackOfficeRequestHandler.h"

#include "uBookingService.h"
#include "uDeploymentService.h"
#include "uLanProvisioningService.h"
#include "uOnlineOrderService.h"

#include <openssl/crypto.h>

#include <exception>

namespace {

// How long the comparison takes does not depend on where the digests first differ; unequal lengths
// give false at once.
bool SameDigest(const std::string &ALeft, const std::string &ARight)
{
    return ALeft.size() == ARight.size() &&
           CRYPTO_memcmp(ALeft.data(), ARight.data(), ALeft.size()) == 0;
}

} // namespace

TBackOfficeAnswer AnswerBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                          std::string &ALogLine)
{
    TBackOfficeRequest Request;
    std::string Message;
    if (!ReadBackOfficeRequest(ABody, Request, Message)) {
        ALogLine = "refused a request: " + Message;
        return RefuseBackOfficeRequest(Message);
    }
    // The code is hashed whether or not the till is known, so a refusal takes as long.
    const std::string CodeSha256 = Sha256Hex(Request.AccountCode);
    // From here on only the digest is used, so the plain code is wiped at once.
    OPENSSL_cleanse(Request.AccountCode.data(), Request.AccountCode.size());
    bool Accepted = false;
    // Accepted keeps the last comparison, so a store failure after the identity passed is logged
    // under the till's name.
    const auto Accepts = [&CodeSha256, &Accepted](const TBackOfficeTill &ATill) {
        Accepted = SameDigest(CodeSha256, ATill.CodeSha256);
        return Accepted;
    };
    // The machine hash tells the shop which till to look at; the code is never logged.
    const std::string Unrecognised = "refused a request: the identity was not recognised "
                                     "(machine hash \"" +
                                     LoggableMachineHash(Request.MachineHash) + "\")";
    const auto WhoIs = [](const TBackOfficeTill &ATill) {
        return "till " + std::to_string(ATill.Id) + " (" + ATill.Name + ")";
    };
    TBackOfficeTill Till;
    if (Request.Action != "sync") {
        bool Known = false;
        try {
            Known = AStore.FindTill(BackOfficeEmailKey(Request.Email),
                                    BackOfficeMachineHashKey(Request.MachineHash), Till);
        } catch (const std::exception &Error) {
            ALogLine = std::string("refused a request: the store failed: ") + Error.what();
            return RefuseBackOfficeRequest(REFUSAL_STORE);
        }
        // An unknown till and a wrong code get the same refusal and log line.
        if (!Known || !Accepts(Till)) {
            ALogLine = Unrecognised;
            return RefuseBackOfficeRequest(REFUSAL_IDENTITY);
        }
        if (Request.Action == "booking_check_in")
            return HandleBookingCheckIn(AStore, Till, ABody, ALogLine);
        ALogLine = WhoIs(Till) + ": refused an unsupported action";
        return RefuseBackOfficeRequest(REFUSAL_ACTION);
    }
    // The identity, the rows and all the answer needs from the store: one transaction.
    TSyncExchange Exchange;
    try {
        // StoreSync calls Accepts itself and fills Till; false means no till passed it.
        if (!AStore.StoreSync(Request, Accepts, Till, Exchange)) {
            ALogLine = Unrecognised;
            return RefuseBackOfficeRequest(REFUSAL_IDENTITY);
        }
    } catch (const std::exception &Error) {
        ALogLine = Accepted ? WhoIs(Till) + ": sync not stored: " + Error.what()
                            : std::string("refused a request: the store failed: ") + Error.what();
        return RefuseBackOfficeRequest(REFUSAL_STORE);
    }
    ALogLine = WhoIs(Till) + ": sync stored, " + std::to_string(Request.Rows.size()) + " rows";
    // Built from the inside out: online orders go onto the base answer, then deployment, then
    // bookings, and each may add to ALogLine.
    std::string Answer =
        WithBookings(Exchange.BookingSite, Exchange.Bookings,
                     WithDeployment(Exchange.Deployment, Request,
                                    WithOnlineOrders(Exchange.OnlineOrders, Request,
                                                     BuildSyncAnswer(Request), ALogLine),
                                    ALogLine));
    if (Exchange.HasLanExchange)
        Answer = WithLanProvisioning(Exchange.LanExchange, Answer, ALogLine);
    return {200, Answer};
}

std::string HandleBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                    std::string &ALogLine)
{
    // The status is dropped.
    return AnswerBackOfficeRequest(AStore, ABody, ALogLine).Body;
}
