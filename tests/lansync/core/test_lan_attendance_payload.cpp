// The attendance payload every LAN event carries and its time texts.
#include "uLanAttendancePayload.h"
#include "uTestSupport.h"

#include <cstdlib>

namespace {

// Builds an attendance shift event whose EntityId matches GoodPayload's shift_id. Only PayloadJson
// varies from call to call.
TLanSyncEvent ShiftEvent(const std::string &APayload)
{
    TLanSyncEvent Event;
    Event.EventId = "evt_0001";
    Event.OriginDeviceId = "till-b-0001";
    Event.EventGeneration = "gen-b-0001";
    Event.EventSequence = 1;
    Event.EventType = "ATTENDANCE_SHIFT_UPSERT";
    Event.EntityId = "shift-0000000000001";
    Event.OccurredAt = "2024-05-01T09:30:00Z";
    Event.PayloadJson = APayload;
    return Event;
}

// A payload that every rule accepts for this event and group 3; each refusal case changes one
// member of it. The blanks around the user name are trimmed away when it is decoded.
nlohmann::ordered_json GoodPayload()
{
    return {{"shift_id", "shift-0000000000001"},
            {"user_id", 5},
            {"user_number", 12},
            {"user_name", " Anna "},
            {"clock_in_at", "2024-05-01T09:30:00Z"},
            {"clock_out_at", "2024-05-01T17:00:00Z"},
            {"till_group_number", 3},
            {"forced_clock_out_by_user_id", 2},
            {"forced_clock_out_by_user_name", "Manager"}};
}

TEST(LanTimeTexts, StoredAndWireTimesConvertWithoutZones)
{
    struct TCase {
        std::string Stored;
        std::string Wire;
    };
    // Stored times lose surrounding blanks and fractions of a second, and gain "T" and "Z". A date
    // alone is kept as a date without a time.
    for (const TCase &Case : {TCase{"2024-05-01 09:30:00", "2024-05-01T09:30:00Z"},
                              TCase{" 2024-05-01 09:30:00.123 ", "2024-05-01T09:30:00Z"},
                              TCase{"", ""}, TCase{"  2024-05-01 ", "2024-05-01"}})
        EXPECT_EQ(Lan::DbTimeToUtcText(Case.Stored), Case.Wire) << Case.Stored;
    struct TBack {
        std::string Wire;
        std::string Stored;
    };
    // Back in stored form the fraction is dropped. A blank becomes empty, and text not in wire
    // form is returned as it came.
    for (const TBack &Case : {TBack{"2024-05-01T09:30:00Z", "2024-05-01 09:30:00"},
                              TBack{"2024-05-01T09:30:00.250Z", "2024-05-01 09:30:00"},
                              TBack{" ", ""}, TBack{"2024-05-01T09", "2024-05-01T09"}})
        EXPECT_EQ(Lan::UtcTextToDbTime(Case.Wire), Case.Stored) << Case.Wire;
}

TEST(LanTimeTexts, WireTimeShapeAndCalendar)
{
    struct TCase {
        std::string Text;
        bool AllowEmpty;
        bool Valid;
    };
    // Surrounding blanks are ignored. Up to 20 characters of anything may sit between the seconds
    // and the final Z, and 21 are refused. Calendar days (leap days included), months, hours and
    // minutes are range-checked. Year 0000, a blank in place of "T" and a missing Z are refused.
    // Empty text passes only when AllowEmpty is set.
    const std::vector<TCase> Cases = {
        {"2024-05-01T09:30:00Z", false, true},
        {" 2024-05-01T09:30:00Z ", false, true},
        {"2024-05-01T09:30:00.123456Z", false, true},
        {"2024-05-01T09:30:00+anything-goes-hereZ", false, true},
        {"2024-02-29T23:59:59Z", false, true},
        {"2024-02-30T09:30:00Z", false, false},
        {"2023-02-29T09:30:00Z", false, false},
        {"2024-13-01T09:30:00Z", false, false},
        {"2024-05-01T24:00:00Z", false, false},
        {"2024-05-01T09:60:00Z", false, false},
        {"0000-05-01T09:30:00Z", false, false},
        {"2024-05-01 09:30:00Z", false, false},
        {"2024-05-01T09:30:00", false, false},
        {"2024-05-01T09:30:0aZ", false, false},
        {"2024-05-01T09:30:00" + std::string(20, '0') + "Z", false, true},
        {"2024-05-01T09:30:00" + std::string(21, '0') + "Z", false, false},
        {"", true, true},
        {"  ", false, false},
    };
    for (const TCase &Case : Cases)
        EXPECT_EQ(Lan::IsUtcText(Case.Text, Case.AllowEmpty), Case.Valid) << Case.Text;
}

TEST(LanTimeTexts, WireTimeIsReadAsLocalTime)
{
    // TZ is saved and put back afterwards, followed by tzset, because each case changes the zone
    // the conversion reads.
    const char *Previous = std::getenv("TZ");
    const std::string Saved = Previous ? Previous : "";
    struct TCase {
        const char *Zone;
        std::string Text;
        int64_t Expected;
    };
    // 1705320000000 is 2024-01-15 12:00 UTC in milliseconds, and London in January gives the same.
    // In July, London's 1721041200000 is 3600000 ms, one hour, before the UTC reading
    // 1721044800000, so the text is read as local time. The .500 adds no milliseconds, and
    // malformed or empty text gives the fallback -7.
    for (const TCase &Case : {TCase{"UTC", "2024-01-15T12:00:00Z", 1705320000000},
                              TCase{"Europe/London", "2024-01-15T12:00:00Z", 1705320000000},
                              TCase{"Europe/London", "2024-07-15T12:00:00Z", 1721041200000},
                              TCase{"UTC", "2024-07-15T12:00:00.500Z", 1721044800000},
                              TCase{"UTC", "2024-07-15 12:00:00", -7}, TCase{"UTC", "", -7}}) {
        setenv("TZ", Case.Zone, 1);
        EXPECT_EQ(Lan::IsoUtcToUnixMs(Case.Text, -7), Case.Expected)
            << Case.Zone << " " << Case.Text;
    }
    if (Previous)
        setenv("TZ", Saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(LanTimeTexts, NowIsTheLocalClockInWireForm)
{
    TTestClock Fixed;
    // The expected text shows the first six fields as year, month, day, hour, minute and second,
    // each padded to two digits.
    Fixed.Now = {2024, 5, 1, 9, 3, 7, 0, 3};
    EXPECT_EQ(Lan::UtcNowText(Fixed), "2024-05-01T09:03:07Z");
}

TEST(LanJsonMembers, ReadByNameAndType)
{
    const nlohmann::ordered_json Object = {
        {"text", "x"},         {"number", 5},
        {"big", 4294967301LL}, {"whole", 7.0},
        {"fraction", 7.5},     {"numeric_text", "5"},
        {"flag", true},        {"huge", 18446744073709551615ULL}};
    // JsonText returns the member only when it is a string. A number, a missing name or a
    // container that is not an object gives the default.
    EXPECT_EQ(Lan::JsonText(Object, "text", "d"), "x");
    EXPECT_EQ(Lan::JsonText(Object, "number", "d"), "d");
    EXPECT_EQ(Lan::JsonText(Object, "missing", "d"), "d");
    EXPECT_EQ(Lan::JsonText(nlohmann::ordered_json::array(), "text", "d"), "d");
    struct TCase {
        const char *Name;
        int64_t Expected;
    };
    // JsonInteger takes whole numbers, including 4294967301 beyond 32 bits, and 7.0 read as 7. A
    // fraction, numeric text, a boolean, 2^64-1 (beyond int64) and a missing name all give the
    // default -1.
    for (const TCase &Case :
         {TCase{"number", 5}, TCase{"big", 4294967301LL}, TCase{"whole", 7}, TCase{"fraction", -1},
          TCase{"numeric_text", -1}, TCase{"flag", -1}, TCase{"huge", -1}, TCase{"missing", -1}})
        EXPECT_EQ(Lan::JsonInteger(Object, Case.Name, -1), Case.Expected) << Case.Name;
    EXPECT_EQ(Lan::JsonInteger(nlohmann::ordered_json(), "number", -1), -1);
}

TEST(LanAttendancePayload, DecodesAGoodShift)
{
    TAttendanceEventPayload Payload;
    // The decoder's group 3 matches the payload's till_group_number, and the user name comes back
    // trimmed.
    ASSERT_TRUE(Lan::DecodeAttendancePayload(ShiftEvent(GoodPayload().dump()), 3, Payload));
    EXPECT_EQ(Payload.ShiftId, "shift-0000000000001");
    EXPECT_EQ(Payload.UserId, 5);
    EXPECT_EQ(Payload.UserNumber, 12);
    EXPECT_EQ(Payload.UserName, "Anna");
    EXPECT_EQ(Payload.ClockInAt, "2024-05-01T09:30:00Z");
    EXPECT_EQ(Payload.ClockOutAt, "2024-05-01T17:00:00Z");
    EXPECT_EQ(Payload.TillGroupNumber, 3);
    EXPECT_EQ(Payload.ForcedByUserId, 2);
    EXPECT_EQ(Payload.ForcedByUserName, "Manager");
}

TEST(LanAttendancePayload, RefusesEveryBrokenRule)
{
    struct TCase {
        const char *Name;
        std::function<void(nlohmann::ordered_json &, TLanSyncEvent &)> Change;
        bool Accepted;
    };
    using J = nlohmann::ordered_json;
    // An empty clock-out (an open shift) and a missing forced-by id are accepted. Ids and the
    // group must be integers within 32 bits, forced-by must not be negative, and the group must
    // equal 3. Names are at most 160 bytes, not blank, with no line feed or carriage return.
    // Clock-in must be present, every time must be a real date, the shift id must match EntityId
    // and be well formed, and the event type must match.
    const std::vector<TCase> Cases = {
        {"open shift", [](J &P, TLanSyncEvent &) { P["clock_out_at"] = ""; }, true},
        {"no forced-by", [](J &P, TLanSyncEvent &) { P.erase("forced_clock_out_by_user_id"); },
         true},
        {"user id as text", [](J &P, TLanSyncEvent &) { P["user_id"] = "5"; }, false},
        {"user id beyond 32 bits", [](J &P, TLanSyncEvent &) { P["user_id"] = 4294967301LL; },
         false},
        {"group beyond 32 bits",
         [](J &P, TLanSyncEvent &) { P["till_group_number"] = 4294967299LL; }, false},
        {"forced-by beyond 32 bits",
         [](J &P, TLanSyncEvent &) { P["forced_clock_out_by_user_id"] = 4294967296LL; }, false},
        {"user number missing", [](J &P, TLanSyncEvent &) { P.erase("user_number"); }, false},
        {"negative forced-by", [](J &P, TLanSyncEvent &) { P["forced_clock_out_by_user_id"] = -1; },
         false},
        {"other group", [](J &P, TLanSyncEvent &) { P["till_group_number"] = 4; }, false},
        {"160-byte name", [](J &P, TLanSyncEvent &) { P["user_name"] = std::string(160, 'a'); },
         true},
        {"161-byte name", [](J &P, TLanSyncEvent &) { P["user_name"] = std::string(161, 'a'); },
         false},
        {"two-byte letters to 161 bytes",
         [](J &P, TLanSyncEvent &) {
             // 80 + 2 + 79 makes 161 bytes in only 160 characters, so the limit counts bytes.
             P["user_name"] = std::string(80, 'a') + "\xC3\xA9" + std::string(79, 'a');
         },
         false},
        {"blank name", [](J &P, TLanSyncEvent &) { P["user_name"] = "  "; }, false},
        {"line feed in name", [](J &P, TLanSyncEvent &) { P["user_name"] = "An\nna"; }, false},
        {"carriage return in name", [](J &P, TLanSyncEvent &) { P["user_name"] = "An\rna"; },
         false},
        {"161-byte forced-by name",
         [](J &P, TLanSyncEvent &) { P["forced_clock_out_by_user_name"] = std::string(161, 'a'); },
         false},
        {"no clock-in", [](J &P, TLanSyncEvent &) { P["clock_in_at"] = ""; }, false},
        {"clock-out 30 February",
         [](J &P, TLanSyncEvent &) { P["clock_out_at"] = "2024-02-30T09:30:00Z"; }, false},
        {"entity differs", [](J &, TLanSyncEvent &E) { E.EntityId = "shift-0000000000002"; },
         false},
        {"short shift id",
         [](J &P, TLanSyncEvent &E) { P["shift_id"] = E.EntityId = "shift-00000001"; }, false},
        {"shift id with blank",
         [](J &P, TLanSyncEvent &E) { P["shift_id"] = E.EntityId = "shift 0000000000001"; }, false},
        {"other event type", [](J &, TLanSyncEvent &E) { E.EventType = "OTHER"; }, false},
    };
    // Each case starts from a fresh good payload and event. The payload is dumped only after the
    // change, so one case may alter the event and the payload together.
    for (const TCase &Case : Cases) {
        nlohmann::ordered_json Payload = GoodPayload();
        TLanSyncEvent Event = ShiftEvent("");
        Case.Change(Payload, Event);
        Event.PayloadJson = Payload.dump();
        TAttendanceEventPayload Decoded;
        EXPECT_EQ(Lan::DecodeAttendancePayload(Event, 3, Decoded), Case.Accepted) << Case.Name;
    }
    // Text that is not a JSON object is refused, and after these refusals UserName is empty rather
    // than the value set before.
    TAttendanceEventPayload Decoded;
    Decoded.UserName = "left over";
    for (const std::string Text : {"[1]", "{", "", "\"text\"", "null"})
        EXPECT_FALSE(Lan::DecodeAttendancePayload(ShiftEvent(Text), 3, Decoded)) << Text;
    EXPECT_EQ(Decoded.UserName, "");
    nlohmann::ordered_json TextUserId = GoodPayload();
    TextUserId["user_id"] = "5";
    // A payload with a text user_id leaves UserId at -1.
    Lan::DecodeAttendancePayload(ShiftEvent(TextUserId.dump()), 3, Decoded);
    EXPECT_EQ(Decoded.UserId, -1);
}

} // namespace
