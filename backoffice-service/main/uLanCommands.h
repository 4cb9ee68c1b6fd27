// The LAN exchange commands of zelko-backoffice, for an account's till group:
//   lan on --email E --group N       a new site and its first key
//   lan rotate --email E --group N   a new key; the old one stays the previous one for a day
//   lan off --email E --group N      the tills stop the exchange and drop its keys
//   lan show --email E               each group's state, never a key
#pragma once

#include "uBackOfficeStore.h"

#include <iosfwd>
#include <string>

// The till group of --group: 0 when none was given; throws std::invalid_argument, a usage
// error of one line, for a group outside 1 to 9999.
int64_t ReadLanTillGroup(const std::string &AText);
// Each prints one line and throws EPosError as the store does.
void StartLanExchange(IBackOfficeStore &AStore, const std::string &AEmailKey,
                      int64_t ATillGroupNumber, std::ostream &AOut);
void RotateLanExchangeKey(IBackOfficeStore &AStore, const std::string &AEmailKey,
                          int64_t ATillGroupNumber, std::ostream &AOut);
void StopLanExchange(IBackOfficeStore &AStore, const std::string &AEmailKey,
                     int64_t ATillGroupNumber, std::ostream &AOut);
// One JSON line per till group of the account.
void ShowLanExchanges(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut);
