#include "uBackOfficeRequestHandler.h"

#include "uBookingService.h"
#include "uDeploymentService.h"
#include "uLanProvisioningService.h"
#include "uOnlineOrderService.h"

#include <openssl/crypto.h>

#include <exception>

namespace {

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
    TBackOfficeTill Till;
    bool Known = false;
    try {
        Known = AStore.FindTill(BackOfficeEmailKey(Request.Email),
                                BackOfficeMachineHashKey(Request.MachineHash), Till);
    } catch (const std::exception &Error) {
        ALogLine = std::string("refused a request: the store failed: ") + Error.what();
        return RefuseBackOfficeRequest(REFUSAL_STORE);
    }
    // The code is hashed whether or not the till is known, so a refusal takes as long.
    const std::string CodeSha256 = Sha256Hex(Request.AccountCode);
    OPENSSL_cleanse(Request.AccountCode.data(), Request.AccountCode.size());
    if (!Known || !SameDigest(CodeSha256, Till.CodeSha256)) {
        ALogLine = "refused a request: the identity was not recognised";
        return RefuseBackOfficeRequest(REFUSAL_IDENTITY);
    }
    const std::string Who = "till " + std::to_string(Till.Id) + " (" + Till.Name + ")";
    if (Request.Action == "booking_check_in")
        return HandleBookingCheckIn(AStore, Till, ABody, ALogLine);
    if (Request.Action != "sync") {
        ALogLine = Who + ": refused an unsupported action";
        return RefuseBackOfficeRequest(REFUSAL_ACTION);
    }
    try {
        AStore.StoreSync(Till, Request);
    } catch (const std::exception &Error) {
        ALogLine = Who + ": sync not stored: " + Error.what();
        return RefuseBackOfficeRequest(REFUSAL_STORE);
    }
    ALogLine = Who + ": sync stored, " + std::to_string(Request.Rows.size()) + " rows";
    std::string Answer = WithDeployment(
        AStore, Till, Request,
        WithOnlineOrders(AStore, Till, Request, BuildSyncAnswer(Request), ALogLine), ALogLine);
    try {
        Answer = WithBookings(AStore, Till, Answer);
    } catch (const std::exception &Error) {
        ALogLine += std::string(", bookings not read: ") + Error.what();
    }
    return {200, WithLanProvisioning(AStore, Till, Request, Answer, ALogLine)};
}

std::string HandleBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                    std::string &ALogLine)
{
    return AnswerBackOfficeRequest(AStore, ABody, ALogLine).Body;
}
