#include "uLanProvisioningService.h"

#include <openssl/crypto.h>

std::string WithLanProvisioning(TLanExchange &AExchange, const std::string &AAnswer,
                                std::string &ALogLine)
{
    // The till keeps no word of what it holds in its request: the object goes with every
    // answer, and a till that holds it already changes nothing.
    std::string Answer = WithLanProvisioningKeys(AAnswer, AExchange, std::time(nullptr));
    for (TLanGroupKey &Key : AExchange.Keys)
        OPENSSL_cleanse(Key.KeyBase64.data(), Key.KeyBase64.size());
    ALogLine +=
        AExchange.Available ? ", LAN keys of till group " : ", LAN exchange off for till group ";
    ALogLine += std::to_string(AExchange.TillGroupNumber) + " sent";
    return Answer;
}
