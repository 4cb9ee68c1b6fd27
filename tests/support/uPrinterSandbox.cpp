/*
 * Builds printer connections on throwaway device trees: one empty tree shared by the whole
 * program, and a sandbox whose dev/ttyS0 is a link to a pseudo-terminal that the tree lists as its
 * console, so whatever a print sends there can be read back from the master side.
 */
#include "uPrinterSandbox.h"

#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

TPrinterConnections SandboxPrinters(const TPrinterTimeouts &ATimeouts)
{
    // Made on first use and removed when the program ends.
    static const TTempDir Root;
    return TPrinterConnections(Root.Path(), ATimeouts);
}

TConsoleSandbox::TConsoleSandbox(TListing AListing)
{
    // O_NONBLOCK on the master lets Received stop at the first empty read instead of blocking.
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    char Name[128];
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0 ||
        ptsname_r(FMaster, Name, sizeof Name) != 0)
        throw std::runtime_error("No pseudo-terminal could be opened.");
    // Opening the slave here keeps the terminal alive, and fstat gives the device numbers that the
    // console list records.
    FSlave = open(Name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat Status {};
    if (FSlave < 0 || fstat(FSlave, &Status) != 0)
        throw std::runtime_error("The pseudo-terminal's slave could not be opened.");
    namespace fs = std::filesystem;
    fs::create_directories(Root() + "dev");
    fs::create_symlink(Name, ConsoleNode());
    if (AListing == TListing::tlConsoles) {
        fs::create_directories(Root() + "proc");
        // The second entry carries the pseudo-terminal's own major:minor numbers, so the tree's
        // console matches the node that dev/ttyS0 links to.
        WriteFileText(Root() + "proc/consoles", "tty0                 -WU (E  p  )    4:1\n"
                                                "ttyS0                -W- (EC  p a)    " +
                                                    std::to_string(major(Status.st_rdev)) + ":" +
                                                    std::to_string(minor(Status.st_rdev)) + "\n");
    } else {
        fs::create_directories(Root() + "sys/class/tty/console");
        WriteFileText(Root() + "sys/class/tty/console/active", "tty0 ttyS0\n");
    }
}

TConsoleSandbox::~TConsoleSandbox()
{
    close(FSlave);
    close(FMaster);
}

std::string TConsoleSandbox::Received()
{
    std::string Result;
    char Buffer[4096];
    ssize_t Count = 0;
    while ((Count = read(FMaster, Buffer, sizeof Buffer)) > 0)
        Result.append(Buffer, static_cast<size_t>(Count));
    return Result;
}
