// The online-order part of a sync answer.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// AAnswer (the stored sync's answer text) with the till's online orders as the sync's
// transaction left them: the outcomes it reported stored and their keys accepted, and the
// orders it has yet to report on. ALogLine gets what was exchanged.
std::string WithOnlineOrders(const TOnlineOrderExchange &AExchange,
                             const TBackOfficeRequest &ARequest, const std::string &AAnswer,
                             std::string &ALogLine);
