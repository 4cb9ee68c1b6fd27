// A LAN sync store in a temporary folder with its own key file and a test clock, events made
// to order, and the file's rows read over a second connection.
#pragma once

#include "uConfigFolder.h"
#include "uLanSyncStore.h"
#include "uTestSupport.h"

#include <memory>
#include <string>
#include <vector>

// An attendance payload object whose shift id is AShiftId.
inline std::string ShiftPayload(const std::string &AShiftId = "shift-0000000000001",
                                const std::string &AUserName = "Anna")
{
    return "{\"shift_id\":\"" + AShiftId + "\",\"user_id\":5,\"user_number\":12,\"user_name\":\"" +
           AUserName +
           "\",\"clock_in_at\":\"2024-05-01T09:30:00Z\",\"clock_out_at\":\"\","
           "\"till_group_number\":3,\"forced_clock_out_by_user_id\":0,"
           "\"forced_clock_out_by_user_name\":\"\"}";
}

// Event ASequence of a remote stream, its id derived from stream and sequence.
inline TLanSyncEvent RemoteEvent(const std::string &AOrigin, const std::string &AGeneration,
                                 int64_t ASequence, const std::string &APayload = ShiftPayload())
{
    TLanSyncEvent Event;
    Event.EventId = "evt-" + AOrigin + "-" + AGeneration + "-" + std::to_string(ASequence);
    Event.OriginDeviceId = AOrigin;
    Event.EventGeneration = AGeneration;
    Event.EventSequence = ASequence;
    Event.EventType = "ATTENDANCE_SHIFT_UPSERT";
    Event.EntityId = "shift-0000000000001";
    Event.OccurredAt = "2024-05-01T09:30:00Z";
    Event.PayloadJson = APayload;
    return Event;
}

// Every row of a query on a database file, columns joined by "|".
inline std::vector<std::string> FileRows(const std::string &APath, const std::string &ASql)
{
    TSqlConnection Connection;
    Connection.SetDatabaseName(APath);
    Connection.Open();
    std::vector<std::string> Rows;
    TSqlQuery Query(Connection, ASql);
    Query.Open();
    for (; !Query.Eof(); Query.Next()) {
        std::string Row;
        for (int Index = 0; Index < Query.FieldCount(); ++Index)
            Row += (Index ? "|" : "") +
                   (Query.IsNullAt(Index) ? std::string("NULL") : Query.AsStringAt(Index));
        Rows.push_back(Row);
    }
    return Rows;
}

class TLanStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FClock.Now = {2024, 5, 1, 9, 30, 0, 0, 3};
        Reopen();
    }
    // Frees the store and opens the file again, as a restart would.
    void Reopen()
    {
        FStore.reset();
        FStore = std::make_unique<TLanSyncStore>(FPath, FClock);
    }
    TLanSyncStore &Store() { return *FStore; }
    std::vector<std::string> Rows(const std::string &ASql) { return FileRows(FPath, ASql); }
    // Moves the test clock on by whole seconds.
    void AdvanceSeconds(int ASeconds)
    {
        std::tm Parts{};
        Parts.tm_year = FClock.Now.Year - 1900;
        Parts.tm_mon = FClock.Now.Month - 1;
        Parts.tm_mday = FClock.Now.Day;
        Parts.tm_hour = FClock.Now.Hour;
        Parts.tm_min = FClock.Now.Minute;
        Parts.tm_sec = FClock.Now.Second + ASeconds;
        const std::time_t Seconds = timegm(&Parts);
        gmtime_r(&Seconds, &Parts);
        FClock.Now = {Parts.tm_year + 1900,
                      Parts.tm_mon + 1,
                      Parts.tm_mday,
                      Parts.tm_hour,
                      Parts.tm_min,
                      Parts.tm_sec,
                      0,
                      Parts.tm_wday};
    }

    TTempDir FDir;
    TConfigFolder FConfig;
    TTestClock FClock;
    std::string FPath = FDir.Path() + "lan-sync.db";
    std::unique_ptr<TLanSyncStore> FStore;
};
