// Clerks' names looked up by the back-office link.
#pragma once

#include <cstdint>
#include <string>

class TStore;

class TStaffDirectory {
public:
    explicit TStaffDirectory(TStore &AStore) : FStore(AStore) {}

    // Empty for an unknown clerk.
    std::string DisplayName(int64_t AUserId);

private:
    TStore &FStore;
};
