// Small reads and writes of the sales database that screens and the back-office sync make
// beside the store's own operations.
#pragma once

#include <cstdint>

class TStore;

class TSalesState {
public:
    explicit TSalesState(TStore &AStore) : FStore(AStore) {}

    // A till session is "OPEN".
    bool TillSessionIsOpen();
    // The highest row of the online order receipts, 0 when none; receipts are only ever added.
    int32_t LastOnlineOrderReceipt();

private:
    TStore &FStore;
};
