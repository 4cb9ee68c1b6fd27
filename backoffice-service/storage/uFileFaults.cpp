/*
 * Reads a whole file as this process's user and turns the errno of a failed read into one sentence
 * naming the cause. For a permission failure, the sentence names the effective user, found with
 * getpwuid_r, or gives its numeric id when that lookup fails. ReadWholeFile overwrites its stack
 * buffer before returning, and overwrites the partial text on failure, so no read bytes stay in
 * memory.
 */
#include "uFileFaults.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

std::string EffectiveUserText()
{
    const uid_t User = geteuid();
    passwd Entry{};
    passwd *Found = nullptr;
    // 16384 bytes for getpwuid_r's strings; when they do not fit, the call fails and the numeric
    // id is used instead.
    std::vector<char> Buffer(16384);
    if (getpwuid_r(User, &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found)
        return std::string("the user ") + Found->pw_name;
    return "the user with id " + std::to_string(User);
}

int ReadWholeFile(const std::string &APath, std::string &AText)
{
    const int File = open(APath.c_str(), O_RDONLY | O_CLOEXEC);
    if (File < 0)
        return errno;
    // The file may be a private key: nothing of it stays behind in this buffer.
    char Buffer[4096];
    int Error = 0;
    for (;;) {
        const ssize_t Count = read(File, Buffer, sizeof Buffer);
        if (Count > 0) {
            AText.append(Buffer, static_cast<size_t>(Count));
            continue;
        }
        if (Count < 0 && errno == EINTR)
            continue;
        // A count of 0 is end of file and leaves Error at 0; a negative count other than EINTR
        // keeps its errno.
        Error = Count < 0 ? errno : 0;
        break;
    }
    OPENSSL_cleanse(Buffer, sizeof Buffer);
    close(File);
    if (Error != 0) {
        OPENSSL_cleanse(AText.data(), AText.size());
        AText.clear();
    }
    return Error;
}

std::string FileReadFailure(const std::string &ASubject, int AError)
{
    if (AError == ENOENT || AError == ENOTDIR)
        return ASubject + " does not exist.";
    if (AError == EACCES || AError == EPERM)
        return ASubject + " is not readable by " + EffectiveUserText() + ".";
    if (AError == EISDIR)
        return ASubject + " is a folder, not a file.";
    return ASubject + " cannot be read: " + std::strerror(AError) + ".";
}
