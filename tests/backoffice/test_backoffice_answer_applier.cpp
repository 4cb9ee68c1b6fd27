// Reading the back office's answer: the verdict, the stock cursors and the archive poll.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeVerdict.h"
#include "uPrinterSandbox.h"
#include "uTestSupport.h"

#include <sqlite3.h>

#include <string>

namespace {

using TJson = nlohmann::ordered_json;

// Tests how an answer from the back office is judged and then applied to the till's stored sync
// state. JudgeBackOfficeResponse and the JsonInt64, JsonBoolean and JsonString readers are driven
// directly with table cases. The fixture runs TBackOfficeAnswerApplier.Apply on an answer, checked
// against the facts of the request it answers (FSent), then reads the stored cursors and archive
// settings back through TBackOfficeSettings. The clock is pinned so recorded success times compare
// as plain text. The last tests call RecordFailure and RecordSuccess directly, and one counts
// SQLite commits to show a success time and its error text land together.
struct TVerdictCase {
    const char *Answer;
    bool Accepted;
    const char *Error; // the start of the error text
};

TEST(BackOfficeVerdict, OnlyAnObjectWithOkTrueIsAccepted)
{
    // Each answer is judged on its own. An "ok" that is absent or null counts as a refusal, while
    // an "ok" of the wrong type makes the answer unprocessable. A "message" field replaces the
    // generic refusal text even when it is empty, as the ok:false with message "" case shows.
    const TVerdictCase Cases[] = {
        {"", false, "The Back Office returned an empty response."},
        {" \r\n", false, "The Back Office returned an empty response."},
        {"[]", false, "The Back Office response was not a JSON object."},
        {"{", false, "The Back Office response could not be processed: "},
        {R"({"ok":false})", false, "The Back Office rejected the sync request."},
        {R"({"message":"Account suspended."})", false, "Account suspended."},
        {R"({"ok":false,"message":"Unknown till."})", false, "Unknown till."},
        {R"({"ok":false,"message":""})", false, ""},
        {R"({"ok":"yes"})", false, "The Back Office response could not be processed: "},
        {R"({"ok":null})", false, "The Back Office rejected the sync request."},
        {R"({"ok":true})", true, ""},
        {"<html><body><h1>500 Internal Server Error</h1></body></html>", false,
         "The Back Office response could not be processed: "},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Answer);
        TJson Document;
        std::string Error;
        EXPECT_EQ(JudgeBackOfficeResponse(Case.Answer, Document, Error), Case.Accepted);
        // rfind from position 0 can only match at the start, so this checks the expected text is a
        // prefix, which allows the parser's own detail after the colon. An empty prefix would
        // match anything, hence the exact check that follows.
        EXPECT_EQ(Error.rfind(Case.Error, 0), 0u) << Error;
        if (*Case.Error == '\0') {
            EXPECT_EQ(Error, "");
        }
    }
}

TEST(BackOfficeVerdict, TypedReadsTakeTheDefaultForMissingOrNullAndRaiseForAWrongType)
{
    const TJson Answer = TJson::parse(R"({"n":5,"b":true,"s":"x","z":null,"t":"7","f":1.5})");
    EXPECT_EQ(JsonInt64(&Answer, "n", 0), 5);
    EXPECT_EQ(JsonInt64(&Answer, "z", 3), 3);
    EXPECT_EQ(JsonInt64(&Answer, "missing", 4), 4);
    // A null document pointer is treated like a missing key and gives back the default.
    EXPECT_EQ(JsonInt64(nullptr, "n", 6), 6);
    EXPECT_TRUE(JsonBoolean(&Answer, "b", false));
    EXPECT_EQ(JsonString(&Answer, "s", ""), "x");
    // "t" holds a number written as text and "f" a fraction; neither is taken as a whole number,
    // so both raise instead of converting.
    EXPECT_THROW(JsonInt64(&Answer, "t", 0), std::exception);
    EXPECT_THROW(JsonInt64(&Answer, "f", 0), std::exception);
    EXPECT_THROW(JsonBoolean(&Answer, "n", false), std::exception);
    EXPECT_THROW(JsonString(&Answer, "n", ""), std::exception);
}

class TBackOfficeResponseTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        TClockedStoreTest::SetUp();
        // Pinned so that RecordSuccess writes a known timestamp, which the tests compare as text.
        FClock.Now = TDateTimeParts{2026, 3, 14, 12, 0, 0, 0, 0};
        // Every stock kind starts with 40 lines sent, which is the ceiling an accepted cursor is
        // held to.
        FSent.HighestStockLine[0] = 40;
        FSent.HighestStockLine[1] = 40;
        FSent.HighestStockLine[2] = 40;
    }

    void Process(const std::string &AAnswer)
    {
        // A new applier is built for each call. The results are copied into fields so a test can
        // check them after several answers in a row.
        const TBackOfficeAnswerResult Result =
            TBackOfficeAnswerApplier(Store(), SandboxPrinters(), {}).Apply(AAnswer, FSent);
        FRepeatSoon = Result.RepeatSoon;
        FAccepted = Result.Accepted;
        FError = Result.Error;
        FChanged = Result.Changed;
    }

    std::string Cursors()
    {
        // Joins the three stored cursors in stock-in, waste, transfer order, with "0" for any not
        // yet stored; for example "30,20,0".
        return TBackOfficeSettings(Store()).Text("backoffice_stock_in_cursor", "0") + "," +
               TBackOfficeSettings(Store()).Text("backoffice_waste_cursor", "0") + "," +
               TBackOfficeSettings(Store()).Text("backoffice_transfer_cursor", "0");
    }

    // The request facts that Apply checks the answer against. From the traces below,
    // HighestStockLine index 0 is stock-in and index 2 is transfer.
    TBackOfficeRequestFacts FSent;
    bool FRepeatSoon = false;
    bool FAccepted = false;
    bool FChanged = false;
    std::string FError;
};

TEST_F(TBackOfficeResponseTest, CursorsOnlyRiseAndNeverPastTheLinesSent)
{
    // Waste starts at 20, so the answer's 10 shows that a cursor never moves back.
    TBackOfficeSettings(Store()).Put("backoffice_waste_cursor", "20");
    FSent.HighestStockLine[2] = 0; // no transfer line went up
    // Trace: stock_in 30 is within the 40 sent and is stored. Waste 10 is below the stored 20 and
    // is ignored. Transfer 9 is past the 0 lines sent and is held at 0. This gives 30,20,0.
    Process(R"({"ok":true,"accepted_stock_cursors":{"stock_in":30,"waste":10,"transfer":9}})");
    EXPECT_TRUE(FAccepted);
    EXPECT_TRUE(FChanged);
    EXPECT_EQ(Cursors(), "30,20,0");

    // 90 is past the 40 stock-in lines sent, so the cursor stops at 40. Kinds missing from the
    // answer keep their stored values.
    Process(R"({"ok":true,"accepted_stock_cursors":{"stock_in":90}})");
    EXPECT_EQ(Cursors(), "40,20,0");

    // This equals the stored cursor, so Changed stays false. An accepted answer with nothing to
    // apply is not an error either.
    Process(R"({"ok":true,"accepted_stock_cursors":{"stock_in":40}})");
    EXPECT_FALSE(FChanged);
    Process(R"({"ok":true})");
    EXPECT_TRUE(FAccepted);
    EXPECT_FALSE(FChanged);
    EXPECT_EQ(FError, "");
}

TEST_F(TBackOfficeResponseTest, ARefusedAnswerMovesNothing)
{
    // Even with a cursor and a completed poll in the body, ok:false applies none of them.
    Process(
        R"({"ok":false,"accepted_stock_cursors":{"stock_in":30},"archive_poll_completed":true})");
    EXPECT_FALSE(FAccepted);
    EXPECT_FALSE(FChanged);
    EXPECT_EQ(Cursors(), "0,0,0");
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_last_completed_at", ""), "");
}

TEST_F(TBackOfficeResponseTest, AWrongTypedCursorAfterAcceptanceIsReportedAndStopsTheRest)
{
    // The poll is marked pending so the test can show it is still pending after the error.
    TBackOfficeSettings(Store()).Put("backoffice_archive_pending", "1");
    // Cursors are read in the order stock_in, waste, transfer. Stock_in 12 is written before
    // "many" raises, so the answer is still accepted but carries the error, and the archive poll
    // is never reached.
    Process(R"({"ok":true,"accepted_stock_cursors":{"stock_in":12,"waste":"many"},)"
            R"("archive_poll_completed":true})");
    EXPECT_TRUE(FAccepted);
    EXPECT_EQ(FError, "The Back Office response could not be processed: The value of "
                      "\"waste\" is not a whole number.");
    // The stock-in cursor came first and stands; the poll was never reached.
    EXPECT_EQ(Cursors(), "12,0,0");
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_pending", ""), "1");
}

TEST_F(TBackOfficeResponseTest, APendingPollRepeatsUntilTheBackOfficeCompletesIt)
{
    // With no archive poll pending, an accepted answer does not ask for an early repeat.
    Process(R"({"ok":true})");
    EXPECT_FALSE(FRepeatSoon);

    TBackOfficeSettings(Store()).Put("backoffice_archive_pending", "1");
    // The archive target is sale 120. Of the queued sales, 100 and 120 fall within it and 121
    // falls after it.
    TBackOfficeSettings(Store()).Put("backoffice_archive_target_sale_id", "120");
    TBackOfficeSettings(Store()).Put("backoffice_last_sale_id", "200");
    for (const int64_t Id : {100, 120, 121})
        Store().Sql().ExecSQL(TDbKind::dbSales,
                              "INSERT INTO backoffice_upload_queue (sale_id) VALUES (:p1)", {Id});
    // The back office has not finished the poll, so the till is asked to repeat soon and nothing
    // is changed.
    Process(R"({"ok":true,"archive_poll_completed":false})");
    EXPECT_TRUE(FRepeatSoon);
    EXPECT_FALSE(FChanged);

    // Completion through sale 120 removes the queued rows 100 and 120, keeps 121, and clears the
    // pending flag.
    Process(R"({"ok":true,"archive_poll_completed":true,"archive_through_sale_id":120})");
    EXPECT_FALSE(FRepeatSoon);
    EXPECT_TRUE(FChanged);
    EXPECT_EQ(QueryRows(Store(), TDbKind::dbSales, "SELECT sale_id FROM backoffice_upload_queue"),
              std::vector<std::string>{"121"});
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_archive_pending", ""), "0");
}

TEST_F(TBackOfficeResponseTest, FailuresAreStoredTrimmedAndCutAtAWholeCharacter)
{
    // Text that is only whitespace trims to nothing and is replaced by the generic refusal
    // message.
    TBackOfficeSettings(Store()).RecordFailure("  ");
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_error", ""),
              "The Back Office did not accept the sync request.");
    // 999 bytes, then a two-byte character that would end past the limit.
    TBackOfficeSettings(Store()).RecordFailure(" " + std::string(999, 'x') + "\xC3\xA9" +
                                               std::string(2000, 'y'));
    // The leading space is trimmed first. The limit falls inside the two-byte character, so the
    // whole character is dropped rather than split, together with everything after it.
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_error", ""),
              std::string(999, 'x'));
    TBackOfficeSettings(Store()).RecordSuccess();
    // The default "x" would show if the key were missing; an empty string proves the error was
    // cleared to "".
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_error", "x"), "");
    EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_success_at", ""),
              "2026-03-14 12:00:00");
}

// The success time and the error it clears (or the reason an answer half applied keeps) go in
// one commit, so a crash between them cannot show a success beside the last failure.
TEST_F(TBackOfficeResponseTest, ASuccessIsRecordedWithItsErrorTextInOneCommit)
{
    // Kept is the reason passed to RecordSuccess. Stored is what must remain as the last error
    // after trimming, and it is empty when nothing was kept.
    const struct {
        const char *Kept;
        const char *Stored;
    } Cases[] = {{"", ""}, {"  The cursor was not a number. ", "The cursor was not a number."}};
    // The hook is placed on the core database connection, where these settings are stored.
    sqlite3 *Connection = Store().Sql().GetConn(TDbKind::dbCore).Handle();
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Kept);
        // A failure is recorded first, so the success has to replace a real error within the same
        // commit.
        TBackOfficeSettings(Store()).RecordFailure("The back-office service did not respond.");
        int Commits = 0;
        // Counts every commit made on this connection while RecordSuccess runs. Returning 0 lets
        // each commit go ahead.
        sqlite3_commit_hook(
            Connection,
            [](void *ACommits) {
                ++*static_cast<int *>(ACommits);
                return 0;
            },
            &Commits);
        TBackOfficeSettings(Store()).RecordSuccess(Case.Kept);
        // The hook is removed before Commits goes out of scope, because the callback holds its
        // address.
        sqlite3_commit_hook(Connection, nullptr, nullptr);
        EXPECT_EQ(Commits, 1);
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_error", "x"), Case.Stored);
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_last_success_at", ""),
                  "2026-03-14 12:00:00");
    }
}

} // namespace
