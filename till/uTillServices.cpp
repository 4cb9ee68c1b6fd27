/*
 * The till's services are built in member order, each taking those built before it. The
 * back-office link's LAN hooks are wired to the LAN sync and presence, and the LAN sync's start is
 * guarded so a failure only logs.
 */
#include "uTillServices.h"

#include "uLog.h"
#include "uStore.h"

#include <memory>
#include <utility>

// An empty SumUp transport option falls back to a factory that makes a new libcurl transport on
// each call. FPrinting and the back-office link are given the member FPrinters, not the argument.
TTillServices::TTillServices(TStore &AStore, const TPrinterConnections &APrinters,
                             TTillServiceOptions AOptions)
    : FPrinters(APrinters), FPrinting(AStore, FPrinters),
      FIdentity(std::move(AOptions.MachineIdPath)),
      FSumUpTransport(AOptions.SumUpTransport
                          ? std::move(AOptions.SumUpTransport)
                          : [] { return std::make_shared<TSumUpCurlTransport>(); }),
      FIdleInput(AStore.Clock()), FPresence(AStore, FIdentity),
      FLanSync(AStore, FPresence, AOptions.LanSyncServerPort),
      FBackOffice(AStore, FPrinters, FIdentity, std::move(AOptions.BackOfficePost),
                  std::move(AOptions.CheckInPost), LanHooks(), FNotices.Notify())
{
}

TBackOfficeLanHooks TTillServices::LanHooks()
{
    TBackOfficeLanHooks Hooks;
    Hooks.Provisioning = [this](const nlohmann::json &AData, int32_t ATillGroup,
                                std::string &AError) {
        return FLanSync.ApplyProvisioning(AData, ATillGroup, AError);
    };
    // The screen's handler runs after both restarts, and only when one has been set.
    Hooks.ConfigurationChanged = [this] {
        FLanSync.Restart();
        FPresence.Restart();
        if (FConfigurationApplied)
            FConfigurationApplied();
    };
    return Hooks;
}

void TTillServices::StartLanAttendanceSync()
{
    // Every exception type is caught, not only standard ones, so a failed start never stops the
    // till.
    try {
        FLanSync.Start();
    } catch (...) {
        LogWarning("the LAN attendance sync did not start: " + CurrentExceptionText());
    }
}
