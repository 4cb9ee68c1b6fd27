// The online-order part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer (the stored sync's answer text) with the till's online orders: the outcomes it
// reported stored and their keys accepted, and the orders it has yet to report on. When the
// store fails, AAnswer unchanged: the till sends its outcomes again and the orders follow with
// a later sync. ALogLine gets what was exchanged.
std::string WithOnlineOrders(IBackOfficeStore &AStore, const TBackOfficeTill &ATill,
                             const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                             std::string &ALogLine);
