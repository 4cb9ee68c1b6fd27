// The LAN part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer with the "lan_sync" object of the exchange of the till's account for the till group
// its request names, when there is one. When the store fails, AAnswer unchanged: the object
// comes with a later sync. ALogLine gets what was sent, never a key.
std::string WithLanProvisioning(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                                const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                                std::string &ALogLine);
