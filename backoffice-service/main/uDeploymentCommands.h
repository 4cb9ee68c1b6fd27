// The deployment commands of zelko-backoffice:
//   deploy --email E (--machine-hash H | --till NAME) (--from-till NAME | --file F)
//   deploy list --email E
#pragma once

#include "uBackOfficeStore.h"

#include <iosfwd>
#include <string>

// Queues for the till the configuration AFromTill sent last or, without it, the one read from
// AValuesText; prints one line. Throws EPosError.
void AddDeployment(IBackOfficeStore &AStore, const std::string &AEmailKey, const std::string &ATill,
                   const std::string &AFromTill, const std::string &AValuesText,
                   std::ostream &AOut);
// One JSON line per deployment of the account with what its till last said of it.
void ListDeployments(IBackOfficeStore &AStore, const std::string &AEmailKey, std::ostream &AOut);
