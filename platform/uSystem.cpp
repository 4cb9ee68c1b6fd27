/*
 * Wraps small operating-system and standard-library calls so callers get plain values: folder
 * paths ending in '/', a random GUID as text, the host name, environment values, error texts and
 * yes/no answers about files and folders. Every filesystem check passes an error_code, so a
 * missing or unreadable path gives false instead of an exception; only NewStableGuid throws.
 */
#include "uSystem.h"

#include "uPosError.h"

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

std::string ExecutableDir()
{
    std::error_code Error;
    // /proc/self/exe is the kernel's link to the running binary; when it cannot be read, the
    // working folder is taken as the executable's folder.
    std::filesystem::path Exe = std::filesystem::read_symlink("/proc/self/exe", Error);
    if (Error)
        Exe = std::filesystem::current_path() / "ZelkoEPOS";
    std::string Dir = Exe.parent_path().string();
    // A parent that is the root already ends in '/', so the slash is added only when it is
    // missing.
    if (Dir.empty() || Dir.back() != '/')
        Dir += '/';
    return Dir;
}

std::string WithTrailingSlash(const std::string &AFolder)
{
    return AFolder.empty() || AFolder.back() == '/' ? AFolder : AFolder + '/';
}

std::string NewStableGuid()
{
    std::array<unsigned char, 16> Bytes{};
    // RAND_bytes returns 1 only on success; any other result means the generator had no randomness
    // to give.
    if (RAND_bytes(Bytes.data(), static_cast<int>(Bytes.size())) != 1)
        throw EPosError("A stable identifier could not be created.");
    // Version 4, variant 1, as the system GUID generators make them.
    Bytes[6] = static_cast<unsigned char>((Bytes[6] & 0x0F) | 0x40);
    Bytes[8] = static_cast<unsigned char>((Bytes[8] & 0x3F) | 0x80);
    char Text[37];
    // Sixteen bytes print as 32 hex digits plus four hyphens, 36 characters; the 37th byte of Text
    // holds the terminator that snprintf writes.
    std::snprintf(Text, sizeof(Text),
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", Bytes[0],
                  Bytes[1], Bytes[2], Bytes[3], Bytes[4], Bytes[5], Bytes[6], Bytes[7], Bytes[8],
                  Bytes[9], Bytes[10], Bytes[11], Bytes[12], Bytes[13], Bytes[14], Bytes[15]);
    return std::string(Text, 36);
}

std::string EnvironmentVariable(const std::string &AName)
{
    const char *Value = std::getenv(AName.c_str());
    return Value ? std::string(Value) : std::string();
}

std::string HostName()
{
    char Name[256] = {};
    // One byte is held back from gethostname, so a truncated name still ends in the zeroed
    // terminator.
    if (gethostname(Name, sizeof Name - 1) != 0)
        return std::string();
    return Name;
}

std::string SystemErrorMessage(int AErrorCode)
{
    char Buffer[256];
    return strerror_r(AErrorCode, Buffer, sizeof Buffer);
}

bool PathExists(const std::string &APath)
{
    std::error_code Error;
    return std::filesystem::exists(APath, Error);
}

bool FileExists(const std::string &APath)
{
    std::error_code Error;
    return std::filesystem::is_regular_file(APath, Error);
}

bool DirectoryExists(const std::string &APath)
{
    std::error_code Error;
    return std::filesystem::is_directory(APath, Error);
}

bool ForceDirectories(const std::string &APath)
{
    std::error_code Error;
    if (std::filesystem::is_directory(APath, Error))
        return true;
    std::filesystem::create_directories(APath, Error);
    return !Error && std::filesystem::is_directory(APath, Error);
}

bool ForcePrivateDirectories(const std::string &APath)
{
    std::error_code Error;
    // Empty text is refused, and a folder that is already there is accepted unchanged.
    if (APath.empty() || std::filesystem::is_directory(APath, Error))
        return !APath.empty();
    std::filesystem::path Partial;
    // Walks the path one component at a time and makes only the missing folders; the root and the
    // empty component left by a trailing '/' are skipped.
    for (const std::filesystem::path &Part : std::filesystem::path(APath)) {
        Partial /= Part;
        if (Part.empty() || std::filesystem::is_directory(Partial, Error))
            continue;
        // EEXIST is tolerated, so a folder made meanwhile by another process does not fail the
        // call; the final check still requires the whole path to end as a folder.
        if (mkdir(Partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return std::filesystem::is_directory(APath, Error);
}
