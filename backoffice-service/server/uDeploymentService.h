// The configuration-deployment part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer with the till's acknowledgement, stored by the sync's transaction, answered by its
// id, and the deployment the till has yet to acknowledge. ALogLine gets what was exchanged.
std::string WithDeployment(const TDeploymentExchange &AExchange, const TBackOfficeRequest &ARequest,
                           const std::string &AAnswer, std::string &ALogLine);
