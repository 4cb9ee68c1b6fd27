// Clerks' names looked up by the back-office link.
#pragma once

#include <cstdint>
#include <string>

class TDbManager;

class TStaffDirectory {
public:
    explicit TStaffDirectory(TDbManager &AStore) : FStore(AStore) {}

    // Empty for an unknown clerk.
    std::string DisplayName(int64_t AUserId);

private:
    TDbManager &FStore;
};
