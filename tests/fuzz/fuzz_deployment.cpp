// Any bytes that parse as JSON go to the deployment as its "values" on one till. A deployment
// refused before writing must leave every database exactly as it was.
#include "uBackOfficeConfiguration.h"
#include "uDbManager.h"
#include "uFuzzCheck.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

constexpr TDbKind ALL_KINDS[] = {TDbKind::dbCore,     TDbKind::dbUsers,   TDbKind::dbSales,
                                 TDbKind::dbPrinters, TDbKind::dbCatalog, TDbKind::dbModifiers};

TDbManager &FuzzStore()
{
    static std::string Folder;
    static TDbManager *Store = nullptr;
    if (!Store) {
        const char *Base = std::getenv("ZELKO_TEST_TMPDIR");
        std::string Pattern = std::string(Base && *Base ? Base : "/tmp") + "/zelko-fuzz-XXXXXX";
        FUZZ_CHECK(mkdtemp(Pattern.data()) != nullptr);
        Folder = Pattern + "/";
        Store = new TDbManager(Folder);
        Store->InitAll();
        DbManager = Store;
        std::atexit([] {
            DbManager = nullptr;
            delete Store;
            std::error_code Ignored;
            std::filesystem::remove_all(Folder, Ignored);
        });
    }
    return *Store;
}

// Every row of every table the deployment may touch, as text.
std::string Dump(TDbManager &AStore)
{
    std::string Result;
    for (const TDbKind Kind : ALL_KINDS) {
        std::string Tables;
        {
            auto Query = AStore.OpenQuery(Kind, "SELECT group_concat(name, ',') FROM "
                                                "sqlite_master WHERE type='table';");
            Tables = Query->Eof() ? "" : Query->AsStringAt(0);
        }
        size_t Start = 0;
        while (Start < Tables.size()) {
            size_t End = Tables.find(',', Start);
            if (End == std::string::npos)
                End = Tables.size();
            const std::string Table = Tables.substr(Start, End - Start);
            Start = End + 1;
            auto Query = AStore.OpenQuery(Kind, "SELECT * FROM " + Table + ";");
            for (; !Query->Eof(); Query->Next())
                for (int I = 0; I < Query->FieldCount(); ++I)
                    Result += (Query->IsNullAt(I) ? "~" : Query->AsStringAt(I)) + "|";
        }
    }
    return Result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const nlohmann::ordered_json Values = nlohmann::ordered_json::parse(
        reinterpret_cast<const char *>(AData), reinterpret_cast<const char *>(AData) + ASize,
        nullptr, false);
    if (Values.is_discarded())
        return 0;
    TDbManager &Store = FuzzStore();
    const std::string Before = Dump(Store);
    try {
        ApplyBackOfficeConfiguration(Values);
    } catch (const std::exception &Error) {
        // A failure while writing says what was applied; a refusal writes nothing.
        if (std::string(Error.what()).find(" Not applied: ") == std::string::npos)
            FUZZ_CHECK(Dump(Store) == Before);
    }
    return 0;
}
