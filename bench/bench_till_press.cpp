// One product press on the till screen, from the touch on the tile to the register rows
// rebuilt, must not slow down as history grows. The press runs on an empty store and on a
// store holding a busy site's year (a million settled bills), in alternating rounds of the
// same run, and the summary prints the median of each and their ratio.
#include "uBenchTillPress.h"

#include <filesystem>

int main(int argc, char **argv)
{
    const std::unique_ptr<QApplication> Application = StartScreenBenchmark(argc, argv);
    if (!Application)
        return 1;

    const std::filesystem::path Folder = BenchStore::StoresFolder();
    TTillBench Empty{"empty", BenchStore::OpenEmptyStore(Folder / "work-till-empty"), {}, {}, {},
                     {}};
    TTillBench Year{
        "year", BenchStore::OpenYearStore(Folder / "year-cache", Folder / "work-till-year"),
        {},     {},
        {},     {}};
    try {
        PrepareTill(Empty);
        PrepareTill(Year);
    } catch (const std::exception &Error) {
        std::fprintf(stderr, "%s\n", Error.what());
        return 1;
    }

    RunProductPressRounds(Empty, Year, "empty median (us)", "one year median (us)");
    return 0;
}
