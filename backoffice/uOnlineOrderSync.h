// Online orders in a back-office answer: what the back office has heard, the new orders, and
// their kitchen tickets, printed once each.
#pragma once

#include "uBackOfficeNotice.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>

class TStore;
class TPrinterConnections;

// The online orders of the answers, kept in the store the object is built with; their kitchen
// tickets print through the printers, and a printing warning goes to the notice hook. The
// store and the printers outlive the object.
class TOnlineOrderSync {
public:
    TOnlineOrderSync(TStore &AStore, const TPrinterConnections &APrinters,
                     TBackOfficeNotify ANotify = {});

    // Prints the tickets of up to 100 orders waiting for one, each claimed before it prints,
    // so a stop while printing never prints it again automatically. AWarning gets one line per
    // ticket that failed; empty when all printed. Within one call a printer connection that
    // has failed is not tried again: a dead kitchen printer costs one wait, not one per order.
    void PrintPendingTickets(std::string &AWarning) const;

    // The online-order part of an accepted answer: marks the keys in
    // "accepted_online_order_keys" (against ASentAcknowledgements, the acknowledgements the
    // request carried), imports "online_orders" and prints their tickets, telling the notice
    // hook any printing warning as the "Online order printing" notice. ARepeatSoon is set when
    // an order was imported, found already stored or rejected. True when an order was
    // imported or rejected now: a change for the follow-up rule, which a resent order already
    // stored is not.
    bool ProcessAnswer(const nlohmann::ordered_json &AAnswer,
                       const nlohmann::ordered_json &ASentAcknowledgements,
                       bool &ARepeatSoon) const;

private:
    TStore &FStore;
    const TPrinterConnections &FPrinters;
    const TBackOfficeNotify FNotify;
};
