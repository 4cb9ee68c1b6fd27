// The LAN part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer with the "lan_sync" object of AExchange, the exchange of the till's account for the
// till group its request names; the key bytes are wiped from AExchange once written. ALogLine
// gets what was sent, never a key.
std::string WithLanProvisioning(TLanExchange &AExchange, const std::string &AAnswer,
                                std::string &ALogLine);
