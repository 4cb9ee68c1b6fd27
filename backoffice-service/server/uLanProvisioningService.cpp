#include "uLanProvisioningService.h"

#include <openssl/crypto.h>

#include <exception>

std::string WithLanProvisioning(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                                const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                                std::string &ALogLine)
{
    if (ARequest.TillGroupNumber < 1)
        return AAnswer;
    TLanExchange Exchange;
    try {
        if (!AStore.LanExchangeOfTill(ATill.Id, ARequest.TillGroupNumber, Exchange))
            return AAnswer;
    } catch (const std::exception &Error) {
        ALogLine += std::string(", LAN exchange not read: ") + Error.what();
        return AAnswer;
    }
    // The till keeps no word of what it holds in its request: the object goes with every
    // answer, and a till that holds it already changes nothing.
    std::string Answer = WithLanProvisioningKeys(AAnswer, Exchange, std::time(nullptr));
    for (TLanGroupKey &Key : Exchange.Keys)
        OPENSSL_cleanse(Key.KeyBase64.data(), Key.KeyBase64.size());
    ALogLine +=
        Exchange.Available ? ", LAN keys of till group " : ", LAN exchange off for till group ";
    ALogLine += std::to_string(Exchange.TillGroupNumber) + " sent";
    return Answer;
}
