#include "uTillServices.h"

#include "uLog.h"

#include <utility>

TTillServices::TTillServices(TTillServiceOptions AOptions)
    : FLanSync(FPresence, AOptions.LanSyncServerPort),
      FBackOffice(std::move(AOptions.BackOfficePost), std::move(AOptions.CheckInPost))
{
}

void TTillServices::Start()
{
    StartLanAttendanceSync();
    StartBackOfficeSync();
    StartPresence();
}

void TTillServices::Stop()
{
    StopPresence();
    StopBackOfficeSync();
    StopLanAttendanceSync();
}

void TTillServices::StartLanAttendanceSync()
{
    try {
        FLanSync.Start();
    } catch (...) {
        LogWarning("the LAN attendance sync did not start: " + CurrentExceptionText());
    }
}
