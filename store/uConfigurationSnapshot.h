// The till's configuration as the back office reads it: each section's rows as JSON objects,
// keys in column order, values typed by the column's declared type (integers, numbers, null,
// else text; an expression keeps the kind of the value it gives).
#pragma once

#include <nlohmann/json.hpp>

class TStore;

enum class TSnapshotSection {
    ssUsers,
    ssRefundReasons,
    ssOrderLocations,
    ssTransferLocations,
    ssGroups,
    ssSalesDepartments,
    ssProducts,
    ssAddons,
    ssModifiers,
    ssOptionItems,
    ssOptionMenus,
    ssMenuPages,
    ssMenuButtons,
    ssModifierPages,
    ssModifierButtons,
    ssReceiptPrinters,
    ssReceiptPrinterLines,
    ssKitchenPrinters,
    ssRestaurantTables,
};

class TConfigurationSnapshot {
public:
    explicit TConfigurationSnapshot(TStore &AStore) : FStore(AStore) {}

    // Every row of the section in one read, which has ended when this returns.
    nlohmann::ordered_json Rows(TSnapshotSection ASection);

private:
    TStore &FStore;
};
