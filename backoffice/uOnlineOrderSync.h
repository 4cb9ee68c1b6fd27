// Online orders in a back-office answer: what the back office has heard, the new orders, and
// their kitchen tickets, printed once each.
#pragma once

#include "uBackOfficeNotice.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class TStore;
class TPrinterConnections;

// Prints the tickets of up to 100 orders waiting for one, each claimed before it prints, so a
// stop while printing never prints it again automatically. AWarning gets one line per ticket
// that failed; empty when all printed. Within one call a printer connection that has failed
// is not tried again: a dead kitchen printer costs one wait, not one per order.
void PrintPendingOnlineOrderTickets(TStore &AStore, const TPrinterConnections &APrinters,
                                    std::string &AWarning);

// The online-order part of an accepted answer: marks the keys in
// "accepted_online_order_keys" (against ASentAcknowledgements, the acknowledgements the request
// carried), imports "online_orders" and prints their tickets, telling ANotify any printing
// warning as the "Online order printing" notice. ARepeatSoon is set when an order was imported,
// found already stored or rejected. True when an order was imported or rejected now: a change for
// the follow-up rule, which a resent order already stored is not.
bool ProcessOnlineOrderAnswer(TStore &AStore, const TPrinterConnections &APrinters,
                              const TBackOfficeNotify &ANotify,
                              const nlohmann::ordered_json &AAnswer,
                              const nlohmann::ordered_json &ASentAcknowledgements,
                              bool &ARepeatSoon);
