#include "uWholeFile.h"

#include "uPosError.h"
#include "uSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Room for the suffix inside the usual 255-byte limit of one name.
constexpr size_t LONGEST_KEPT_NAME = 200;
constexpr int NAME_TRIES = 100;
constexpr size_t RANDOM_NAME_BYTES = 8;

std::string FolderOf(const std::string &APath)
{
    const size_t Slash = APath.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : APath.substr(0, Slash);
}

// Random bytes in hex, so no writer in this process or another needs to count with us; false
// with errno set when the kernel gives none.
bool RandomHex(std::string &AText)
{
    unsigned char Bytes[RANDOM_NAME_BYTES];
    size_t Filled = 0;
    while (Filled < sizeof(Bytes)) {
        const ssize_t Count = getrandom(Bytes + Filled, sizeof(Bytes) - Filled, 0);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count < 0)
            return false;
        Filled += static_cast<size_t>(Count);
    }
    constexpr char DIGITS[] = "0123456789abcdef";
    AText.clear();
    for (const unsigned char Byte : Bytes) {
        AText += DIGITS[Byte >> 4];
        AText += DIGITS[Byte & 0x0f];
    }
    return true;
}

// A hidden name beside the target; O_EXCL makes it ours, so a name left by a crash or taken
// by another writer only moves us on to the next random part.
std::string TemporaryPath(const std::string &APath, const std::string &AUnique)
{
    const size_t Slash = APath.rfind('/');
    const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
    return APath.substr(0, NameStart) + "." + APath.substr(NameStart, LONGEST_KEPT_NAME) + "." +
           std::to_string(getpid()) + "-" + AUnique + ".tmp";
}

[[noreturn]] void RaiseFor(const std::string &APath, const char *AWhat, int AError)
{
    throw EPosError("The file \"" + APath + "\" could not be " + AWhat + ": " +
                    SystemErrorMessage(AError) + ".");
}

bool WriteAll(int AHandle, const std::string &ABytes)
{
    size_t Written = 0;
    while (Written < ABytes.size()) {
        const ssize_t Count = write(AHandle, ABytes.data() + Written, ABytes.size() - Written);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count == 0)
            errno = ENOSPC;
        if (Count <= 0)
            return false;
        Written += static_cast<size_t>(Count);
    }
    return true;
}

bool SyncFolder(const std::string &AFolder)
{
    const int Handle = open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Handle < 0)
        return false;
    const bool Synced = fsync(Handle) == 0;
    const int Error = errno;
    close(Handle);
    errno = Error;
    return Synced;
}

} // namespace

void WriteFileWhole(const std::string &APath, const std::string &ABytes)
{
    std::string Temporary;
    std::string Unique;
    int Handle = -1;
    for (int Try = 0; Try < NAME_TRIES && Handle < 0; ++Try) {
        if (!RandomHex(Unique))
            break;
        Temporary = TemporaryPath(APath, Unique);
        Handle =
            open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (Handle < 0 && errno != EEXIST)
            break;
    }
    if (Handle < 0)
        RaiseFor(APath, "created", errno);

    const auto Fail = [&](int AError) {
        if (Handle >= 0)
            close(Handle);
        unlink(Temporary.c_str());
        RaiseFor(APath, "written", AError);
    };
    // A replaced file keeps who may read it.
    struct stat Older {};
    if (stat(APath.c_str(), &Older) == 0 && S_ISREG(Older.st_mode) &&
        fchmod(Handle, Older.st_mode & 07777) != 0)
        Fail(errno);
    if (!WriteAll(Handle, ABytes) || fsync(Handle) != 0)
        Fail(errno);
    const int Closed = close(Handle);
    Handle = -1;
    if (Closed != 0)
        Fail(errno);
    if (rename(Temporary.c_str(), APath.c_str()) != 0)
        Fail(errno);
    // The new name itself must survive a power cut.
    if (!SyncFolder(FolderOf(APath)))
        RaiseFor(APath, "written", errno);
}
