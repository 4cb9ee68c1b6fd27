// The till's long-lived services, owned in the order they lean on each other: the printer
// connections, peer presence, the LAN attendance sync that configures it, and the back-office
// link that prints and probes through the connections and hands the LAN parts of its answers
// to the LAN sync. The program builds one and hands it to the main screen; a test builds its
// own, with its own device tree, transports and port, and has nothing to put back.
#pragma once

#include "uBackOfficeSync.h"
#include "uBackgroundNoticeBox.h"
#include "uEscPosPrinter.h"
#include "uIdleInput.h"
#include "uLanAttendanceSync.h"
#include "uPeerPresence.h"
#include "uSumUpTransport.h"
#include "uTillIdentity.h"

#include <cstdint>

struct TTillServiceOptions {
    // Empty posts go through the real transport.
    TBackOfficePost BackOfficePost;
    TBackOfficePost CheckInPost;
    // The port the LAN sync's server listens on; 0 for any free port.
    int32_t LanSyncServerPort = LAN_SYNC_PORT;
    // The file read as this computer's machine id; a test gives its own.
    std::string MachineIdPath = SYSTEM_MACHINE_ID_PATH;
    // Makes the card reader's transport; empty for the real one over libcurl.
    TSumUpTransportFactory SumUpTransport;
};

class TTillServices {
public:
    // AStore is the program's, which outlives the services.
    TTillServices(TStore &AStore, const TPrinterConnections &APrinters,
                  TTillServiceOptions AOptions = {});
    // Each service stops as it goes: the back-office link, the LAN sync, then presence.
    ~TTillServices() = default;
    TTillServices(const TTillServices &) = delete;
    TTillServices &operator=(const TTillServices &) = delete;

    // The program starts the LAN attendance sync, the back-office link and presence in this
    // order, and stops them in reverse. The till trades without the LAN sync: a failed start
    // is logged and the till goes on.
    void StartLanAttendanceSync();
    void StartBackOfficeSync() { FBackOffice.Start(); }
    void StartPresence() { FPresence.Start(); }
    void StopPresence() { FPresence.Stop(); }
    void StopBackOfficeSync() { FBackOffice.Stop(); }
    void StopLanAttendanceSync() { FLanSync.Stop(); }

    // Run on the screen's thread once a deployment from the back office has changed the
    // configuration, after the LAN services restarted; the till screen shows it through this.
    // An empty function runs nothing.
    void SetConfigurationApplied(std::function<void()> AHandler)
    {
        FConfigurationApplied = std::move(AHandler);
    }

    const TPrinterConnections &Printers() const { return FPrinters; }
    // The receipt and kitchen printers and the cash drawer, through the connections.
    const TEscPosPrinter &Printing() const { return FPrinting; }
    // This computer's identity, which the presence, the LAN sync and the back-office link
    // speak for.
    const TTillIdentity &Identity() const { return FIdentity; }
    TPeerPresence &Presence() { return FPresence; }
    TLanAttendanceSync &LanSync() { return FLanSync; }
    TBackOfficeLink &BackOffice() { return FBackOffice; }
    // The last input anywhere in the program, for the idle sign-off; the main screen installs
    // its filter once the application object exists.
    TIdleInput &IdleInput() { return FIdleInput; }
    // Makes the transport of each card-reader client the till screen and its editors build.
    const TSumUpTransportFactory &SumUpTransport() const { return FSumUpTransport; }
    // The box the back-office link's and the start's notices show in, while one shows.
    const TBackgroundNoticeBox &Notices() const { return FNotices; }
    TBackgroundNoticeBox &Notices() { return FNotices; }

private:
    // The "lan_sync" provisioning goes to the coordinator; a deployment restarts the
    // coordinator and presence, so a changed till group or name reaches them.
    TBackOfficeLanHooks LanHooks();

    const TPrinterConnections FPrinters;
    const TEscPosPrinter FPrinting;
    const TTillIdentity FIdentity;
    const TSumUpTransportFactory FSumUpTransport;
    TIdleInput FIdleInput;
    TPeerPresence FPresence;
    TLanAttendanceSync FLanSync;
    // Before the link, which tells it its notices, so it goes after the link has stopped.
    TBackgroundNoticeBox FNotices;
    TBackOfficeLink FBackOffice;
    std::function<void()> FConfigurationApplied;
};
