// What the back-office link has to tell the clerk. The link has no screen: the till shows each
// notice in its message box; without a hook a notice goes to the log.
#pragma once

#include <functional>
#include <string>

enum class TBackOfficeNoticeLevel { Warning, Error };

// Puts ATitle and AText before the clerk and returns at once: the link's cycle never waits for
// the clerk to read them.
using TBackOfficeNotify = std::function<void(TBackOfficeNoticeLevel ALevel,
                                             const std::string &ATitle, const std::string &AText)>;

// Hands the notice to ANotify, or to the log when there is none.
void TellBackOfficeNotice(const TBackOfficeNotify &ANotify, TBackOfficeNoticeLevel ALevel,
                          const std::string &ATitle, const std::string &AText);
