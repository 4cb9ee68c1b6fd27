// A till without a screen for the LAN sync tests: the real store, till identity, coordinator
// and presence under QCoreApplication, started and stopped as the program's own services do,
// driven by one command per line on standard input.
//
//   zelko-lan-till <folder> <machine-id file> <e-mail> <till group>
//
// Commands: "clerk <number> <name>", "toggle <number>", "provision <file>", "attendance",
// "counts", "peers", "node", "quit". Each answer ends with a line "done".
#include "uAttendanceStore.h"
#include "uCoreStore.h"
#include "uLanAttendanceSync.h"
#include "uLanSyncStore.h"
#include "uPeerPresence.h"
#include "uSettingsRecords.h"
#include "uStaffRecords.h"
#include "uStaffStore.h"
#include "uStore.h"
#include "uStoreSql.h"
#include "uTillIdentity.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

// Self-pipe: the signal handler writes a byte into the write end, and main watches the read end
// with a QSocketNotifier, so the stop is acted on inside the Qt event loop and not in the handler.
int GSignalPipe[2] = {-1, -1};

// The handler only calls write, which may be called from a signal handler; the byte's value is
// never read.
void OnStopSignal(int)
{
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Written = write(GSignalPipe[1], &Byte, 1);
}

void Reply(const std::string &AText)
{
    // std::endl flushes the stream, so a driver reading through a pipe gets each answer, with its
    // closing "done", as soon as it is written.
    std::cout << AText << "\ndone" << std::endl;
}

std::string Attendance(TStore &AStore)
{
    std::string Text;
    // One "row" line per entry, ordered by shift, with fields joined by '|'. An open shift shows
    // an empty clock-out through COALESCE. An empty table answers only "rows".
    auto Query = AStore.Sql().OpenQuery(
        TDbKind::dbAttendance,
        "SELECT user_number,user_name,clock_in_at,COALESCE(clock_out_at,'') AS clock_out_at,"
        "shift_id,origin_device_id FROM attendance_entries ORDER BY shift_id;");
    for (; !Query->Eof(); Query->Next())
        Text += "row " + Query->AsString("user_number") + "|" + Query->AsString("user_name") + "|" +
                Query->AsString("clock_in_at") + "|" + Query->AsString("clock_out_at") + "|" +
                Query->AsString("shift_id") + "|" + Query->AsString("origin_device_id") + "\n";
    return Text + "rows";
}

std::string Counts()
{
    // Opens its own connection to the LAN sync database at its default path, apart from the store.
    TSqlConnection Connection;
    Connection.SetDatabaseName(LanSyncDefaultDatabasePath());
    Connection.Open();
    // is_local is summed as 0 or 1, so local plus remote is the number of events. Pending counts
    // only remote events whose apply_state is PENDING. COALESCE turns the NULL sums of an empty
    // table into 0, giving "counts local=0 remote=0 pending=0".
    TSqlQuery Query(
        Connection,
        "SELECT COALESCE(SUM(is_local),0) AS local,COALESCE(SUM(1-is_local),0) AS remote,"
        "COALESCE(SUM(CASE WHEN is_local=0 AND apply_state='PENDING' THEN 1 ELSE 0 END),0)"
        " AS pending FROM lan_events;");
    Query.Open();
    return "counts local=" + Query.AsString("local") + " remote=" + Query.AsString("remote") +
           " pending=" + Query.AsString("pending");
}

std::string Peers(const TPeerPresence &APresence)
{
    int Present = 0;
    int Capable = 0;
    // Both numbers come from one snapshot, and sync counts only peers of it marked SyncCapable, so
    // sync never exceeds present.
    for (const TLanPeerPresence &Peer : APresence.Snapshot()) {
        ++Present;
        Capable += Peer.SyncCapable ? 1 : 0;
    }
    return "peers present=" + std::to_string(Present) + " sync=" + std::to_string(Capable);
}

// What a peer needs to address this till: device, site, group, instance, boot, generation.
std::string Node(const TPeerPresence &APresence)
{
    TLanSyncPeerPresenceConfig Config = APresence.SyncConfigCopy();
    std::string Text = "node " + APresence.Identity().TillMachineHash() + " " + Config.SyncSiteId +
                       " " + std::to_string(Config.TillGroupNumber) + " " + Config.InstanceId +
                       " " + Config.BootNonce + " " + Config.EventGeneration;
    // The configuration copy is wiped once the text is built.
    WipePresenceConfig(Config);
    return Text;
}

void Handle(TStore &AStore, const std::string &ALine, TLanAttendanceSync &ALanSync,
            TPeerPresence &APresence)
{
    std::istringstream Words(ALine);
    std::string Command;
    // The first word picks the command. An empty line leaves Command empty and is answered
    // "unknown ".
    Words >> Command;
    try {
        if (Command == "clerk") {
            TPosUser Clerk;
            Words >> Clerk.UserNumber;
            // The rest of the line, after leading spaces, becomes the display name, so names may
            // contain spaces.
            std::getline(Words >> std::ws, Clerk.DisplayName);
            Clerk.UserType = "STANDARD";
            Clerk.IsActive = true;
            AStore.Staff().CreateUser(Clerk);
            Reply("clerk");
        } else if (Command == "toggle") {
            int32_t Number = 0;
            Words >> Number;
            std::string Name;
            bool In = false;
            const bool Done = AStore.Attendance().ToggleAttendanceByUserNumber(Number, Name, In);
            Reply(!Done ? "toggle refused" : In ? "toggle in" : "toggle out");
        } else if (Command == "provision") {
            std::string Path;
            Words >> Path;
            std::ifstream File(Path);
            // Parsing without exceptions: a missing file or bad JSON gives a discarded value,
            // which is passed to ApplyProvisioning rather than raising here.
            const nlohmann::json Data = nlohmann::json::parse(File, nullptr, false);
            std::string Error;
            const bool Stored = ALanSync.ApplyProvisioning(
                Data, AStore.Core().LoadPreferences().TillGroupNumber, Error);
            Reply(std::string("provision ") + (Stored ? "stored" : "unchanged") + " " + Error);
        } else if (Command == "attendance") {
            Reply(Attendance(AStore));
        } else if (Command == "counts") {
            Reply(Counts());
        } else if (Command == "peers") {
            Reply(Peers(APresence));
        } else if (Command == "node") {
            Reply(Node(APresence));
        } else if (Command == "quit") {
            // quit is the one command with no "done" reply; the program's end is shown by
            // "stopped" once the services have stopped.
            QCoreApplication::quit();
        } else {
            Reply("unknown " + Command);
        }
    } catch (const std::exception &Error) {
        // Any std::exception from a command becomes a one-line "error" answer, and later lines are
        // still handled.
        Reply(std::string("error ") + Error.what());
    }
}

} // namespace

int main(int AArgc, char **AArgv)
{
    if (AArgc != 5) {
        std::cerr << "usage: zelko-lan-till <folder> <machine-id file> <e-mail> <till group>\n";
        return 2;
    }
    if (pipe(GSignalPipe) != 0)
        return 1;
    // The pipe is created before the handlers are installed, because the handler writes to it.
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
    QCoreApplication Application(AArgc, AArgv);
    const TTillIdentity Till(AArgv[2]);
    auto Store = std::make_unique<TStore>(AArgv[1]);
    // Presence first: the coordinator hands it the sync configuration.
    auto Presence = std::make_unique<TPeerPresence>(*Store, Till);
    auto LanSync = std::make_unique<TLanAttendanceSync>(*Store, *Presence);
    // The data folder is locked and the databases initialised only after all three objects exist,
    // and before any preferences are read.
    Store->LockDataDir();
    Store->InitAll();
    TTillSyncIdentity Identity;
    if (!Till.GetTillSyncIdentity(Identity))
        Till.SetTillSyncAccount(AArgv[3], "code-0001");
    TAppPreferences Preferences = Store->Core().LoadPreferences();
    // std::stoi throws on a non-number, ending the program before any service starts. Group "2"
    // gives the name "Till 2".
    Preferences.TillGroupNumber = std::stoi(AArgv[4]);
    Preferences.TillName = std::string("Till ") + AArgv[4];
    Store->SavePreferences(Preferences);

    try {
        // A failed sync start is only reported, and presence still starts, so the till keeps
        // running without sync.
        LanSync->Start();
    } catch (const std::exception &Error) {
        std::cerr << "LAN attendance sync did not start: " << Error.what() << std::endl;
    }
    Presence->Start();

    QSocketNotifier Stop(GSignalPipe[0], QSocketNotifier::Read);
    QObject::connect(&Stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    QSocketNotifier Input(STDIN_FILENO, QSocketNotifier::Read);
    std::string Pending;
    QObject::connect(&Input, &QSocketNotifier::activated,
                     [&Input, &Pending, &Store, &LanSync, &Presence] {
                         char Buffer[4096];
                         // Zero means end of input and a negative value an error. In both cases
                         // the notifier is disabled so it stops firing, and the loop quits.
                         const ssize_t Read = read(STDIN_FILENO, Buffer, sizeof(Buffer));
                         if (Read <= 0) {
                             Input.setEnabled(false);
                             QCoreApplication::quit();
                             return;
                         }
                         // A read may split or join lines, so bytes gather in Pending and only
                         // complete lines are handled. Reading "cou" and then "nts\nnode\n"
                         // handles "counts", then "node".
                         Pending.append(Buffer, static_cast<size_t>(Read));
                         for (size_t End = Pending.find('\n'); End != std::string::npos;
                              End = Pending.find('\n')) {
                             const std::string Line = Pending.substr(0, End);
                             Pending.erase(0, End + 1);
                             Handle(*Store, Line, *LanSync, *Presence);
                         }
                     });
    std::cout << "ready" << std::endl;
    const int Result = QCoreApplication::exec();

    // The services stop in the reverse order of their start. The objects are then destroyed in the
    // reverse order of construction, with the store last because the other two were built on it.
    Presence->Stop();
    LanSync->Stop();
    LanSync.reset();
    Presence.reset();
    Store.reset();
    std::cout << "stopped" << std::endl;
    return Result;
}
