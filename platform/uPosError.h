// The one exception type of the store, the back-office link, the LAN store and the editors.
// Its message is a complete English sentence meant for the clerk.
#pragma once

#include <stdexcept>
#include <string>

class EPosError : public std::runtime_error {
public:
    explicit EPosError(const std::string &AMessage) : std::runtime_error(AMessage) {}
};
