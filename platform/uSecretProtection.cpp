/*
 * Keeps short secrets in stored text sealed with AES-256-GCM under one 32-byte key per user, held
 * in a private folder under the user's configuration folder. ProtectSecret loads the key, or
 * creates it once by writing a staging file and linking it into place; UnprotectSecret only reads
 * an existing key. The stored form is the header followed by base64 of nonce, ciphertext and tag,
 * and the secret's name is bound as associated data, so a value opens only under the name it was
 * sealed for. The same folder checks serve the other private configuration files, which are
 * replaced whole by renaming a staging file over them.
 */
#include "uSecretProtection.h"

#include "uPosError.h"
#include "uSystem.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char FOLDER_NAME[] = "zelko-epos";
const char KEY_FILE_NAME[] = "secret-protection.key";
// The header names the format, so a later format can sit beside this one.
const char HEADER[] = "ZPS1:";
// 32 key bytes select AES-256, and the nonce and tag take GCM's usual 12 and 16 bytes.
constexpr size_t KEY_BYTES = 32;
constexpr size_t NONCE_BYTES = 12;
constexpr size_t TAG_BYTES = 16;
const char CREATE_FAILED[] = "The key that protects stored secrets could not be created.";
const char READ_FAILED[] = "The key that protects stored secrets could not be read.";
const char SEAL_FAILED[] = "A secret could not be protected for storing.";

// Key bytes that are wiped when they go out of scope.
struct TSecretKey {
    std::array<unsigned char, KEY_BYTES> Bytes{};
    // OPENSSL_cleanse is not removed by the optimiser, so the key bytes are overwritten on every
    // path out, including exceptions.
    ~TSecretKey() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

// Owns one descriptor and closes it at scope end; copying is deleted so a descriptor is never
// closed twice, and -1 means none is held.
class TFileDescriptor {
public:
    explicit TFileDescriptor(int AHandle = -1) : FHandle(AHandle) {}
    ~TFileDescriptor()
    {
        if (FHandle >= 0)
            close(FHandle);
    }
    TFileDescriptor(const TFileDescriptor &) = delete;
    TFileDescriptor &operator=(const TFileDescriptor &) = delete;
    int Get() const { return FHandle; }

private:
    int FHandle;
};

std::string HomeFolder()
{
    const std::string Home = EnvironmentVariable("HOME");
    // HOME is used only when it is absolute; otherwise the passwd entry of the effective user is
    // used, and an empty result means no home was found.
    if (!Home.empty() && Home.front() == '/')
        return Home;
    passwd Entry{};
    passwd *Found = nullptr;
    // If 16384 bytes are too few for the entry, getpwuid_r fails and the empty result follows.
    std::vector<char> Buffer(16384);
    if (getpwuid_r(geteuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 && Found &&
        Found->pw_dir && Found->pw_dir[0] == '/')
        return Found->pw_dir;
    return std::string();
}

std::string WithoutTrailingSlashes(std::string APath)
{
    // "/home/a//" becomes "/home/a", while "/" alone is kept.
    while (APath.size() > 1 && APath.back() == '/')
        APath.pop_back();
    return APath;
}

std::string ConfigFolder()
{
    // A relative XDG_CONFIG_HOME is to be ignored; it would follow the working folder.
    const std::string Configured = EnvironmentVariable("XDG_CONFIG_HOME");
    if (!Configured.empty() && Configured.front() == '/')
        return WithoutTrailingSlashes(Configured);
    const std::string Home = HomeFolder();
    return Home.empty() ? std::string() : WithoutTrailingSlashes(Home) + "/.config";
}

std::string KeyFolder()
{
    const std::string Config = ConfigFolder();
    return Config.empty() ? std::string() : Config + "/" + FOLDER_NAME;
}

// The key folder, opened without following a link; it must be the user's own. A folder that
// others may enter is closed to them.
int OpenKeyFolder(bool ACreate)
{
    const std::string Folder = KeyFolder();
    // An empty folder name leaves every caller with -1, so no key or file is read or written
    // relative to the working folder.
    if (Folder.empty())
        return -1;
    if (ACreate) {
        const std::string Config = ConfigFolder();
        if (!DirectoryExists(Config)) {
            // Parents made here are the user's private ones, as the key folder is.
            const mode_t Previous = umask(077);
            ForceDirectories(Config);
            umask(Previous);
        }
        // An existing folder is accepted here and then checked like any other by the checks below.
        if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
            return -1;
    }
    // O_NOFOLLOW refuses a symbolic link as the final component, so the folder that is checked is
    // the one that is used.
    TFileDescriptor Handle(open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (Handle.Get() < 0)
        return -1;
    struct stat Status {};
    // The folder must belong to the effective user; a folder owned by anyone else is refused
    // rather than changed.
    if (fstat(Handle.Get(), &Status) != 0 || !S_ISDIR(Status.st_mode) || Status.st_uid != geteuid())
        return -1;
    // Any group or other permission bit is removed; if that fails, the folder is refused.
    if ((Status.st_mode & 077) != 0 && fchmod(Handle.Get(), 0700) != 0)
        return -1;
    // Handle closes its own descriptor at scope end, so the caller receives a duplicate it owns.
    // The close-on-exec flag is not carried over by dup, so it is set again.
    const int Result = dup(Handle.Get());
    if (Result >= 0)
        fcntl(Result, F_SETFD, FD_CLOEXEC);
    return Result;
}

// krMissing asks for a new key; krBad means the file exists but cannot be used, and no key is made
// over it.
enum TKeyRead { krMissing, krRead, krBad };

TKeyRead ReadKeyFile(int AFolder, TSecretKey &AKey)
{
    TFileDescriptor Handle(openat(AFolder, KEY_FILE_NAME, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (Handle.Get() < 0)
        return errno == ENOENT ? krMissing : krBad;
    struct stat Status {};
    // The file must be a regular file owned by the effective user and exactly 32 bytes long.
    if (fstat(Handle.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
        Status.st_uid != geteuid() || Status.st_size != static_cast<off_t>(KEY_BYTES))
        return krBad;
    if ((Status.st_mode & 077) != 0 && fchmod(Handle.Get(), 0600) != 0)
        return krBad;
    size_t Done = 0;
    // read may return fewer bytes or be interrupted, so it is called until all 32 bytes are in; an
    // early end of file makes the key bad.
    while (Done < KEY_BYTES) {
        const ssize_t Read = read(Handle.Get(), AKey.Bytes.data() + Done, KEY_BYTES - Done);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read <= 0)
            return krBad;
        Done += static_cast<size_t>(Read);
    }
    return krRead;
}

bool WriteAll(int AHandle, const unsigned char *AData, size_t ASize)
{
    size_t Done = 0;
    while (Done < ASize) {
        const ssize_t Written = write(AHandle, AData + Done, ASize - Done);
        if (Written < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (Written <= 0)
            return false;
        Done += static_cast<size_t>(Written);
    }
    return true;
}

// Writes a new key under a name of its own and links it into place, so the key file is
// either whole or absent, and a key another process placed first is never replaced.
void CreateKeyFile(int AFolder)
{
    TSecretKey Key;
    if (RAND_bytes(Key.Bytes.data(), static_cast<int>(Key.Bytes.size())) != 1)
        throw EPosError(CREATE_FAILED);
    // The GUID gives each creator a name of its own, and O_EXCL guarantees the staging file is
    // new.
    const std::string Staging = std::string(KEY_FILE_NAME) + ".new-" + NewStableGuid();
    {
        TFileDescriptor Handle(openat(AFolder, Staging.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (Handle.Get() < 0)
            throw EPosError(CREATE_FAILED);
        // fsync runs before linking, so the key file's name never appears ahead of its content.
        if (!WriteAll(Handle.Get(), Key.Bytes.data(), Key.Bytes.size()) ||
            fsync(Handle.Get()) != 0) {
            unlinkat(AFolder, Staging.c_str(), 0);
            throw EPosError(CREATE_FAILED);
        }
    }
    // linkat fails with EEXIST when another process placed a key first; that key is kept, and the
    // later ReadKeyFile reads it.
    const bool Linked = linkat(AFolder, Staging.c_str(), AFolder, KEY_FILE_NAME, 0) == 0;
    // errno is saved before unlinkat can change it.
    const int LinkError = errno;
    unlinkat(AFolder, Staging.c_str(), 0);
    if (!Linked && LinkError != EEXIST)
        throw EPosError(CREATE_FAILED);
    // Syncs the folder so the new name lasts across a crash.
    fsync(AFolder);
}

void LoadOrCreateKey(TSecretKey &AKey)
{
    TFileDescriptor Folder(OpenKeyFolder(true));
    if (Folder.Get() < 0)
        throw EPosError(CREATE_FAILED);
    TKeyRead Read = ReadKeyFile(Folder.Get(), AKey);
    if (Read == krMissing) {
        CreateKeyFile(Folder.Get());
        // The second read loads whichever key ended up in place, this call's or another process's.
        Read = ReadKeyFile(Folder.Get(), AKey);
    }
    if (Read != krRead)
        throw EPosError(READ_FAILED);
}

bool LoadExistingKey(TSecretKey &AKey)
{
    TFileDescriptor Folder(OpenKeyFolder(false));
    // Nothing is created here; any missing or failing step gives false.
    return Folder.Get() >= 0 && ReadKeyFile(Folder.Get(), AKey) == krRead;
}

std::string AssociatedData(const std::string &AName)
{
    // The header, a zero byte and the name are authenticated along with the data, so a value
    // sealed for one name fails its tag under any other name or format.
    return std::string(HEADER) + '\0' + AName;
}

using TCipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

std::string Base64Encode(const std::vector<unsigned char> &ABytes)
{
    // EVP_EncodeBlock writes four characters per three bytes, padded, plus a terminator: 5 bytes
    // need 8 characters and 1 more. The resize then drops the terminator.
    std::string Text(4 * ((ABytes.size() + 2) / 3) + 1, '\0');
    const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(Text.data()),
                                       ABytes.data(), static_cast<int>(ABytes.size()));
    Text.resize(static_cast<size_t>(Length));
    return Text;
}

bool Base64Decode(const std::string &AText, std::vector<unsigned char> &ABytes)
{
    // Only whole four-character groups can be decoded, and an empty text is refused.
    if (AText.empty() || AText.size() % 4 != 0)
        return false;
    ABytes.assign(AText.size() / 4 * 3, 0);
    const int Length =
        EVP_DecodeBlock(ABytes.data(), reinterpret_cast<const unsigned char *>(AText.data()),
                        static_cast<int>(AText.size()));
    // EVP_DecodeBlock returns -1 for a character outside the alphabet.
    if (Length < 0)
        return false;
    // The block decoder counts the padding as bytes.
    size_t Padding = 0;
    for (size_t Index = AText.size(); Index > 0 && AText[Index - 1] == '=' && Padding < 2; --Index)
        ++Padding;
    // "QUI=" decodes as 3 bytes, and one '=' brings this to 2; the loop counts at most two padding
    // characters.
    ABytes.resize(static_cast<size_t>(Length) - Padding);
    return true;
}

} // namespace

std::string SecretKeyFilePath()
{
    const std::string Folder = KeyFolder();
    return Folder.empty() ? std::string() : Folder + "/" + KEY_FILE_NAME;
}

bool IsProtectedSecret(const std::string &AStored)
{
    // A prefix test: the header must begin the text.
    return AStored.rfind(HEADER, 0) == 0;
}

std::string ProtectSecret(const std::string &APlain, const std::string &AName)
{
    // An empty secret is stored as empty and needs no key, so none is created for it.
    if (APlain.empty())
        return std::string();
    TSecretKey Key;
    LoadOrCreateKey(Key);

    // Layout: nonce, then ciphertext as long as the plain text, then tag. A 10-byte secret gives
    // 38 bytes.
    std::vector<unsigned char> Sealed(NONCE_BYTES + APlain.size() + TAG_BYTES);
    // Every call draws a fresh random nonce, so sealing the same secret twice gives different
    // texts.
    if (RAND_bytes(Sealed.data(), static_cast<int>(NONCE_BYTES)) != 1)
        throw EPosError(SEAL_FAILED);
    const std::string Associated = AssociatedData(AName);
    TCipherContext Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int Length = 0;
    // The associated data goes in through an update with no output buffer; GCM adds no padding, so
    // Final writes nothing and the tag comes from the context.
    const bool Done =
        Context &&
        EVP_EncryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, Key.Bytes.data(),
                           Sealed.data()) == 1 &&
        EVP_EncryptUpdate(Context.get(), nullptr, &Length,
                          reinterpret_cast<const unsigned char *>(Associated.data()),
                          static_cast<int>(Associated.size())) == 1 &&
        EVP_EncryptUpdate(Context.get(), Sealed.data() + NONCE_BYTES, &Length,
                          reinterpret_cast<const unsigned char *>(APlain.data()),
                          static_cast<int>(APlain.size())) == 1 &&
        EVP_EncryptFinal_ex(Context.get(), Sealed.data() + NONCE_BYTES + Length, &Length) == 1 &&
        EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_BYTES),
                            Sealed.data() + NONCE_BYTES + APlain.size()) == 1;
    if (!Done)
        throw EPosError(SEAL_FAILED);
    // The 38 bytes of a 10-byte secret become 52 base64 characters after the header.
    return HEADER + Base64Encode(Sealed);
}

bool UnprotectSecret(const std::string &AStored, const std::string &AName, std::string &APlain)
{
    APlain.clear();
    if (AStored.empty())
        return true;
    // A value without the header is taken as plain text and returned as it is.
    if (!IsProtectedSecret(AStored)) {
        APlain = AStored;
        return true;
    }
    std::vector<unsigned char> Sealed;
    // At least 28 bytes are needed for the nonce and the tag; an empty secret is never sealed.
    if (!Base64Decode(AStored.substr(sizeof(HEADER) - 1), Sealed) ||
        Sealed.size() < NONCE_BYTES + TAG_BYTES)
        return false;
    TSecretKey Key;
    // Opening never creates a key; without the key, the value cannot be opened.
    if (!LoadExistingKey(Key))
        return false;

    const size_t TextSize = Sealed.size() - NONCE_BYTES - TAG_BYTES;
    std::string Plain(TextSize, '\0');
    const std::string Associated = AssociatedData(AName);
    TCipherContext Context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int Length = 0;
    auto *Output = reinterpret_cast<unsigned char *>(Plain.data());
    // The expected tag is set before Final, which fails when the key, the name or any stored byte
    // differs from sealing.
    const bool Opened =
        Context &&
        EVP_DecryptInit_ex(Context.get(), EVP_aes_256_gcm(), nullptr, Key.Bytes.data(),
                           Sealed.data()) == 1 &&
        EVP_DecryptUpdate(Context.get(), nullptr, &Length,
                          reinterpret_cast<const unsigned char *>(Associated.data()),
                          static_cast<int>(Associated.size())) == 1 &&
        EVP_DecryptUpdate(Context.get(), Output, &Length, Sealed.data() + NONCE_BYTES,
                          static_cast<int>(TextSize)) == 1 &&
        EVP_CIPHER_CTX_ctrl(Context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_BYTES),
                            Sealed.data() + NONCE_BYTES + TextSize) == 1 &&
        EVP_DecryptFinal_ex(Context.get(), Output + Length, &Length) == 1;
    if (!Opened) {
        // The decrypted bytes were written before the tag was checked, so they are wiped when it
        // fails.
        OPENSSL_cleanse(Plain.data(), Plain.size());
        return false;
    }
    APlain = std::move(Plain);
    return true;
}

bool ReadPrivateConfigFile(const std::string &AName, std::string &AText)
{
    AText.clear();
    // Reads from the key folder with the same ownership checks, never creating it. Unlike the key
    // file, the file is not narrowed with chmod and has no fixed size.
    TFileDescriptor Folder(OpenKeyFolder(false));
    if (Folder.Get() < 0)
        return false;
    TFileDescriptor Handle(openat(Folder.Get(), AName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat Status {};
    if (Handle.Get() < 0 || fstat(Handle.Get(), &Status) != 0 || !S_ISREG(Status.st_mode) ||
        Status.st_uid != geteuid())
        return false;
    char Buffer[4096];
    for (;;) {
        const ssize_t Read = read(Handle.Get(), Buffer, sizeof Buffer);
        if (Read < 0 && errno == EINTR)
            continue;
        // A read error clears the text already gathered, so a failure never returns partial
        // content.
        if (Read < 0) {
            AText.clear();
            return false;
        }
        if (Read == 0)
            return true;
        AText.append(Buffer, static_cast<size_t>(Read));
    }
}

void WritePrivateConfigFile(const std::string &AName, const std::string &AText,
                            const std::string &AFailure)
{
    TFileDescriptor Folder(OpenKeyFolder(true));
    if (Folder.Get() < 0)
        throw EPosError(AFailure);
    // A unique staging name with O_EXCL, as for the key, so concurrent writers never share a file.
    const std::string Staging = AName + ".new-" + NewStableGuid();
    {
        TFileDescriptor Handle(openat(Folder.Get(), Staging.c_str(),
                                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (Handle.Get() < 0)
            throw EPosError(AFailure);
        if (!WriteAll(Handle.Get(), reinterpret_cast<const unsigned char *>(AText.data()),
                      AText.size()) ||
            fsync(Handle.Get()) != 0) {
            unlinkat(Folder.Get(), Staging.c_str(), 0);
            throw EPosError(AFailure);
        }
    }
    // renameat replaces an existing file in one step, so readers see the old text or the new one,
    // never a mix; the staging file is removed if the rename fails.
    if (renameat(Folder.Get(), Staging.c_str(), Folder.Get(), AName.c_str()) != 0) {
        unlinkat(Folder.Get(), Staging.c_str(), 0);
        throw EPosError(AFailure);
    }
    // Syncs the folder so the renamed entry lasts across a crash.
    fsync(Folder.Get());
}
