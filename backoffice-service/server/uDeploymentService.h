// The configuration-deployment part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer with the till's acknowledgement stored and its id answered, and the deployment the
// till has yet to acknowledge. When the store fails, AAnswer unchanged: the till sends its
// acknowledgement again and the deployment follows with a later sync. ALogLine gets what was
// exchanged.
std::string WithDeployment(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                           const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                           std::string &ALogLine);
