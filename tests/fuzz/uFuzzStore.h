// One store for a whole fuzz run: a new program folder in ZELKO_TEST_TMPDIR (or /tmp), started
// on first use and removed at exit.
#pragma once

#include "uFuzzCheck.h"
#include "uStore.h"
#include "uStoreSql.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

// APrepare runs once, on the new store, with its folder (ending in '/').
inline TStore &FuzzStore(const std::function<void(TStore &, const std::string &)> &APrepare)
{
    static std::string Folder;
    static TStore *Store = nullptr;
    if (!Store) {
        const char *Base = std::getenv("ZELKO_TEST_TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/zelko-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(Pattern.data()) != nullptr);
        Folder = Pattern + "/";
        Store = new TStore(Folder);
        Store->InitAll();
        APrepare(*Store, Folder);
        std::atexit([] {
            delete Store;
            std::error_code Ignored;
            std::filesystem::remove_all(Folder, Ignored);
        });
    }
    return *Store;
}
