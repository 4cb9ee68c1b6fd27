/*
 * Passes a notice to the hook when one is set; otherwise logs title and text as a warning.
 */
#include "uBackOfficeNotice.h"

#include "uLog.h"

void TellBackOfficeNotice(const TBackOfficeNotify &ANotify, TBackOfficeNoticeLevel ALevel,
                          const std::string &ATitle, const std::string &AText)
{
    if (ANotify)
        ANotify(ALevel, ATitle, AText);
    else
        LogWarning("Back Office: " + ATitle + ": " + AText);
}
