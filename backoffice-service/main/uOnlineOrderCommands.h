// The online-order commands of zelko-backoffice:
//   order add --email E (--machine-hash H | --till NAME) [--file ORDER.json]  (else stdin)
//   order list --email E
#pragma once

#include "uBackOfficeStore.h"

#include <iosfwd>
#include <string>

// Queues the order read from AOrderText for the till; prints one line. Throws EPosError.
void AddOnlineOrder(IBackOfficeStore &AStore, const std::string &AEmailKey,
                    const std::string &ATill, const std::string &AOrderText, std::ostream &AOut);
// One JSON line per queued order of the account with the latest outcome its till reported.
void ListOnlineOrders(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut);
