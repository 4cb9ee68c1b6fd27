// Files written whole: a new file or a replaced one appears only complete, and a write that
// fails part way (the kernel refusing bytes past a size limit, as a full disk refuses them)
// leaves the older file of that name as it was and nothing else beside it.
#include "uPosError.h"
#include "uTestSupport.h"
#include "uWholeFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Writes past ALimit bytes of any file fail with EFBIG while the object lives.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t ALimit)
    {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FSavedSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit Limit = FSaved;
        Limit.rlim_cur = ALimit;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FSavedSignal);
    }
    TFileSizeLimit(const TFileSizeLimit &) = delete;
    TFileSizeLimit &operator=(const TFileSizeLimit &) = delete;

private:
    rlimit FSaved{};
    void (*FSavedSignal)(int) = SIG_DFL;
};

mode_t FileModeOf(const std::string &APath)
{
    struct stat Status {};
    EXPECT_EQ(stat(APath.c_str(), &Status), 0) << APath;
    return Status.st_mode & 07777;
}

std::string RaisedText(const std::string &APath, const std::string &ABytes)
{
    try {
        WriteFileWhole(APath, ABytes);
    } catch (const EPosError &Error) {
        return Error.what();
    }
    return "";
}

TEST(WholeFileTest, ANewFileOrAReplacedOneIsCompleteAndAlone)
{
    TTempDir Dir;
    const std::string Path = Dir.Path() + "report.pdf";
    WriteFileWhole(Path, "first");
    EXPECT_EQ(ReadFileText(Path), "first");

    // A replaced file keeps its permission bits; nothing is left beside it.
    ASSERT_EQ(chmod(Path.c_str(), 0640), 0);
    WriteFileWhole(Path, std::string(100000, 'x'));
    EXPECT_EQ(ReadFileText(Path), std::string(100000, 'x'));
    EXPECT_EQ(FileModeOf(Path), 0640u);
    WriteFileWhole(Path, "");
    EXPECT_EQ(ReadFileText(Path), "");
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"report.pdf"});
}

TEST(WholeFileTest, TheLongestNameAFolderTakesIsWrittenAndReplaced)
{
    // The temporary name beside it must still fit in one name's 255 bytes.
    TTempDir Dir;
    const std::string Name(255, 'r');
    const std::string Path = Dir.Path() + Name;
    WriteFileWhole(Path, "first");
    WriteFileWhole(Path, "second");
    EXPECT_EQ(ReadFileText(Path), "second");
    EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{Name});
}

TEST(WholeFileTest, AWriteThatFailsPartWayLeavesTheOlderFileAsItWas)
{
    const std::string Older = "%PDF-1.4 the older report\n";
    const std::string Newer(64 * 1024, 'n');
    // The limit falls before the first byte, mid-way, and on the last byte of the new file.
    for (const rlim_t Limit : {rlim_t(0), rlim_t(4096), rlim_t(Newer.size() - 1)}) {
        SCOPED_TRACE(Limit);
        TTempDir Dir;
        const std::string Path = Dir.Path() + "sales.pdf";
        const std::string Fresh = Dir.Path() + "fresh.pdf";
        WriteFileText(Path, Older);
        std::string Replacing;
        std::string Creating;
        {
            TFileSizeLimit Full(Limit);
            Replacing = RaisedText(Path, Newer);
            Creating = RaisedText(Fresh, Newer);
        }
        for (const auto &[Text, Name] : {std::pair{Replacing, Path}, std::pair{Creating, Fresh}})
            EXPECT_EQ(Text, "The file \"" + Name + "\" could not be written: File too large.");
        EXPECT_EQ(ReadFileText(Path), Older);
        EXPECT_EQ(FolderEntries(Dir.Path()), std::vector<std::string>{"sales.pdf"});
    }
}

TEST(WholeFileTest, AFileThatCannotBeCreatedSaysWhy)
{
    TTempDir Dir;
    const std::string Path = Dir.Path() + "missing/report.pdf";
    EXPECT_EQ(RaisedText(Path, "x"),
              "The file \"" + Path + "\" could not be created: No such file or directory.");
}

} // namespace
