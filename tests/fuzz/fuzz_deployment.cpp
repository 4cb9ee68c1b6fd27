// Any bytes that parse as JSON go to the deployment as its "values" on one till. A deployment
// refused before writing must leave every database exactly as it was.
#include "uBackOfficeConfiguration.h"
#include "uFuzzCheck.h"
#include "uFuzzStore.h"
#include "uStore.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <string>

namespace {

constexpr TDbKind ALL_KINDS[] = {TDbKind::dbCore,     TDbKind::dbUsers,   TDbKind::dbSales,
                                 TDbKind::dbPrinters, TDbKind::dbCatalog, TDbKind::dbModifiers};

// Every row of every table the deployment may touch, as text.
std::string Dump(TStore &AStore)
{
    std::string Result;
    for (const TDbKind Kind : ALL_KINDS) {
        std::string Tables;
        {
            auto Query = AStore.Sql().OpenQuery(Kind, "SELECT group_concat(name, ',') FROM "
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
            auto Query = AStore.Sql().OpenQuery(Kind, "SELECT * FROM " + Table + ";");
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
    TStore &Store = FuzzStore([](TStore &, const std::string &) {});
    const std::string Before = Dump(Store);
    try {
        TBackOfficeConfiguration(Store).Apply(Values);
    } catch (const std::exception &Error) {
        // A failure while writing says what was applied; a refusal writes nothing.
        if (std::string(Error.what()).find(" Not applied: ") == std::string::npos)
            FUZZ_CHECK(Dump(Store) == Before);
    }
    return 0;
}
