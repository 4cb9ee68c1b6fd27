// One request body of a till, read, checked and answered: what the HTTPS front hands its
// store workers once the whole body has arrived.
#pragma once

#include "uBackOfficeStore.h"

#include <string>

// Reads the body, checks the identity, stores a sync and gives the answer with its status.
// ALogLine gets one line naming the till (never e-mail, code, hash, key or body).
TBackOfficeAnswer AnswerBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                          std::string &ALogLine);
// The answer's body alone.
std::string HandleBackOfficeRequest(IBackOfficeStore &AStore, const std::string &ABody,
                                    std::string &ALogLine);
