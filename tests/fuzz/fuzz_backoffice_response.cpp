// The back office's answer to a sync request: the verdict and the typed reads of an accepted
// answer must never crash, whatever the bytes.
#include "uBackOfficeVerdict.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    const std::string Text(reinterpret_cast<const char *>(Data), Size);
    nlohmann::ordered_json Document;
    std::string Error;
    if (!JudgeBackOfficeResponse(Text, Document, Error))
        return 0;
    if (!Document.is_object())
        __builtin_trap(); // only an object is ever accepted
    const nlohmann::ordered_json *Cursors = nullptr;
    const auto Found = Document.find("accepted_stock_cursors");
    if (Found != Document.end() && Found->is_object())
        Cursors = &*Found;
    try {
        for (const char *Key : {"stock_in", "waste", "transfer"})
            JsonInt64(Cursors, Key, 0);
        JsonBoolean(&Document, "archive_poll_completed", false);
        JsonInt64(&Document, "archive_through_sale_id", 0);
        JsonString(&Document, "message", "");
    } catch (const std::exception &) {
        // A wrong type is a refusal the caller records, not a crash.
    }
    return 0;
}
