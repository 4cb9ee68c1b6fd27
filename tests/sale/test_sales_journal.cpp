// The daily journal's bill block and event line, byte for byte, and its daily files.
#include "uSaleSettlement.h"
#include "uSalesJournal.h"
#include "uSystem.h"
#include "uTestSupport.h"

#include <sys/stat.h>

namespace {

// Every test date falls in December 2026, so the day alone picks the journal file the tests read,
// as in sales/2026-12-DD.txt.
TDateTimeParts At(int ADay, int AHour, int AMinute, int ASecond)
{
    TDateTimeParts Parts;
    Parts.Year = 2026;
    Parts.Month = 12;
    Parts.Day = ADay;
    Parts.Hour = AHour;
    Parts.Minute = AMinute;
    Parts.Second = ASecond;
    return Parts;
}

// The text goes through std::stod and then Currency::FromDouble, so non-numeric text throws from
// std::stod. Amounts such as "14.5833" keep their four decimals up to that conversion.
Currency AmountFrom(const char *AText)
{
    return Currency::FromDouble(std::stod(AText));
}

// The fixed bill compared against the golden file: bill 12 at table T4 for clerk Sam. Its subtotal
// of 14.5833 plus tax of 2.9167 makes the total of 17.50, and 20.00 is paid in cash. Changing any
// field here changes the expected bytes.
TJournalBill SampleBill()
{
    TJournalBill Sample;
    Sample.ClerkName = "Sam";
    Sample.CurrencyCode = "GBP";
    Sample.Bill.DisplayBillNo = 12;
    Sample.Bill.TableName = "T4";
    Sample.Bill.Subtotal = AmountFrom("14.5833");
    Sample.Bill.Tax = AmountFrom("2.9167");
    Sample.Bill.Total = AmountFrom("17.50");
    Sample.Bill.PaidAmount = AmountFrom("20.00");

    TPosBillLine Burger;
    // A fractional quantity of 1.5 shows how a non-whole quantity is written in the block.
    Burger.Qty = 1.5;
    Burger.ProductName = "Burger";
    Burger.BaseLineTotal = AmountFrom("12.00");
    TPosBillLineModifier Cheese;
    Cheese.ModifierName = "Cheese";
    Cheese.LineTotal = AmountFrom("1.00");
    Burger.Modifiers.push_back(Cheese);
    Burger.DiscountAmount = AmountFrom("1.00");
    Burger.DiscountCaption = "10% OFF";
    TPosBillLine Cola;
    Cola.Qty = 2;
    Cola.ProductName = "Cola";
    Cola.BaseLineTotal = AmountFrom("5.50");
    Sample.Lines = {Burger, Cola};

    TBillKitchenMessage Message;
    Message.MessageText = "No onions";
    Sample.KitchenMessages = {Message};
    TPosBillTender Cash;
    Cash.TenderCaption = "Cash";
    Cash.Amount = AmountFrom("20.00");
    Sample.Tenders = {Cash};
    return Sample;
}

TEST(SalesJournalTest, BillBlockAndEventLineMatchTheGoldenFile)
{
    TTempDir Dir;
    const TDateTimeParts Now = At(12, 14, 5, 9);
    // The -2.50 passed in equals the 17.50 total less the 20.00 paid.
    AppendSalesLogLines(
        Dir.Path(),
        BuildTransactionLogLines(SampleBill(), "BILL FINALISED", AmountFrom("-2.50"), Now), Now);
    // An event with an empty clerk name is appended after the bill's block in the same day's file.
    AppendSalesLogLines(Dir.Path(), {BuildJournalEventLine("NO SALE", "", Now)}, Now);

    // The golden file holds the exact bytes: UTF-8 pound signs, CR LF, 64 hyphens.
    const std::string Expected =
        ReadFileText(std::string(ZELKO_TEST_SOURCE_DIR) + "/till/golden/journal-day.txt");
    // Without this guard, a missing golden file would read as empty text and the comparison would
    // report a confusing mismatch.
    ASSERT_FALSE(Expected.empty());
    // Dir.Path() is joined straight onto "sales/", so it must end with a separator.
    EXPECT_EQ(ReadFileText(Dir.Path() + "sales/2026-12-12.txt"), Expected);
}

TEST(SalesJournalTest, HeaderAndBalanceVariants)
{
    TJournalBill Plain;
    Plain.ClerkName = "Jo";
    Plain.Bill.DisplayBillNo = 3;
    Plain.Bill.CustomerName = "Ann";
    Plain.Bill.LocationName = "Bar";
    Plain.Bill.DiscountAmount = AmountFrom("0.50");
    Plain.Bill.DiscountCaption = "STAFF";
    TPosBillLine Mint;
    Mint.Qty = 1;
    Mint.ProductName = "Mint";
    Mint.BaseLineTotal = AmountFrom("0.50");
    Plain.Lines = {Mint};
    // A balance of 4.00 with nothing paid. The header names the customer and the order location,
    // and there is no table.
    const auto Lines = BuildTransactionLogLines(Plain, "BILL CLOSED | Walkout", AmountFrom("4.00"),
                                                At(1, 9, 0, 0));
    EXPECT_EQ(
        Lines.front(),
        "2026-12-01 09:00:00  |  BILL 3  |  CUSTOMER Ann  |  ORDER LOCATION Bar  |  CLERK Jo");
    // The block's last six lines are tax, total, balance, the status caption, the 64-hyphen
    // separator and a final empty line.
    const std::vector<std::string> Tail(Lines.end() - 6, Lines.end());
    // "\xC2\xA3" is the UTF-8 pound sign. The literal is split because a hex escape would
    // otherwise swallow the hex digits that follow it.
    const std::vector<std::string> ExpectedTail = {"TAX |  | \xC2\xA3"
                                                   "0.00",
                                                   "BILL TOTAL |  | \xC2\xA3"
                                                   "0.00",
                                                   "BALANCE DUE |  | \xC2\xA3"
                                                   "4.00",
                                                   "BILL CLOSED | Walkout",
                                                   std::string(64, '-'),
                                                   ""};
    EXPECT_EQ(Tail, ExpectedTail) << "no PAID row when nothing was paid";
    // The bill-level discount appears as its own row with a negative pound amount.
    EXPECT_NE(std::find(Lines.begin(), Lines.end(),
                        "BILL DISCOUNT | STAFF | -\xC2\xA3"
                        "0.50"),
              Lines.end());
}

TEST(SalesJournalTest, BlankEventsWriteNothingAndEachDayHasItsFile)
{
    TTempDir Dir;
    // An event whose text is only spaces builds an empty line.
    EXPECT_EQ(BuildJournalEventLine("   ", "Sam", At(1, 0, 0, 0)), "");
    // Appending no lines does not even create the sales folder.
    AppendSalesLogLines(Dir.Path(), {}, At(1, 0, 0, 0));
    EXPECT_FALSE(PathExists(Dir.Path() + "sales"));

    // The file is chosen from the date of the time passed in. A line at 23:59 on the 1st and one
    // at 00:01 on the 2nd land in different files, and each line ends with CR LF.
    AppendSalesLogLines(Dir.Path(), {BuildJournalEventLine("SIGN ON", "Sam", At(1, 23, 59, 0))},
                        At(1, 23, 59, 0));
    AppendSalesLogLines(Dir.Path(), {BuildJournalEventLine("SIGN OFF", "Sam", At(2, 0, 1, 0))},
                        At(2, 0, 1, 0));
    EXPECT_EQ(ReadFileText(Dir.Path() + "sales/2026-12-01.txt"),
              "2026-12-01 23:59:00  |  JOURNAL  |  SIGN ON  |  CLERK Sam\r\n");
    EXPECT_EQ(ReadFileText(Dir.Path() + "sales/2026-12-02.txt"),
              "2026-12-02 00:01:00  |  JOURNAL  |  SIGN OFF  |  CLERK Sam\r\n");
}

// The journal names every sale: only the till's user reads it, whatever the umask; a file
// already there keeps its mode.
TEST(SalesJournalTest, ANewJournalIsForTheTillsUserAlone)
{
    TTempDir Dir;
    // A umask of 022 would leave group and others able to read. The expected modes of 0700 and
    // 0600 show that the append sets these modes itself. Only EXPECTs follow, so the umask is
    // always restored at the end.
    const mode_t OldMask = umask(022);
    // Masking with 07777 keeps the permission and special bits. A failed stat gives 0, so a
    // missing path fails the comparisons below.
    const auto ModeOf = [](const std::string &APath) {
        struct stat Status {};
        return stat(APath.c_str(), &Status) == 0 ? (Status.st_mode & 07777) : 0u;
    };
    // The "till/" folder does not exist yet, so the append creates both it and sales/ beneath it.
    AppendSalesLogLines(Dir.Path() + "till/", {"NO SALE"}, At(1, 0, 0, 0));
    EXPECT_EQ(ModeOf(Dir.Path() + "till/sales/"), 0700u);
    EXPECT_EQ(ModeOf(Dir.Path() + "till/sales/2026-12-01.txt"), 0600u);

    // After a manual chmod to 0640, a second append leaves that mode in place.
    chmod((Dir.Path() + "till/sales/2026-12-01.txt").c_str(), 0640);
    AppendSalesLogLines(Dir.Path() + "till/", {"NO SALE"}, At(1, 0, 0, 1));
    EXPECT_EQ(ModeOf(Dir.Path() + "till/sales/2026-12-01.txt"), 0640u);
    umask(OldMask);
}

TEST(SalesJournalTest, UnwritableFolderRaises)
{
    TTempDir Dir;
    // A plain file named "sales" stops the folder from being made, so the append throws EPosError.
    WriteFileText(Dir.Path() + "sales", "a file in the way");
    EXPECT_THROW(AppendSalesLogLines(Dir.Path(), {"x"}, At(1, 0, 0, 0)), EPosError);
    // Nor does a start take a journal it cannot list for one that lacks a settlement's block.
    TSettlementNote Note;
    Note.BillId = 1;
    // The same blocked folder makes the search throw instead of answering that there is no block.
    EXPECT_THROW(FindInJournalSinceNote(Dir.Path(), Note, 1, "", At(1, 0, 0, 0)), EPosError);
}

// A start looks for a settlement's block only among the lines the journal gained after the
// note, on the noted day and any later one: an earlier day's bill of the same number, an event
// naming the bill and a closed bill's block are not it.
TEST(SalesJournalTest, TheBlockOfANotedSettlementIsLookedForOnlySinceTheNote)
{
    TTempDir Dir;
    const std::string Data = Dir.Path() + "data/";
    // The settlement note is written in this data folder.
    ASSERT_TRUE(ForcePrivateDirectories(Data));
    TJournalBill Bill = SampleBill();
    AppendSalesLogLines(Dir.Path(),
                        BuildTransactionLogLines(Bill, BILL_FINALISED, {}, At(1, 9, 0, 0)),
                        At(1, 9, 0, 0));

    // The note is taken after bill 12's block is already in the day-1 file. It records bill 40,
    // the order, the day and the journal length at that moment.
    NoteSettlementUnderway(Data, Dir.Path(), 40, sjAfterCommit, At(1, 23, 59, 0));
    const TSettlementNote Note = ReadSettlementNote(Data);
    EXPECT_EQ(Note.BillId, 40);
    EXPECT_EQ(Note.Order, sjAfterCommit);
    EXPECT_EQ(Note.JournalDate, "2026-12-01");
    // Searches as at 00:00:01 of ADay with no correction text, and reports only whether a block
    // was found.
    const auto Holds = [&](const TSettlementNote &ANote, int ADay, int32_t ADisplayBillNo) {
        return FindInJournalSinceNote(Dir.Path(), ANote, ADisplayBillNo, "", At(ADay, 0, 0, 1))
            .Block;
    };
    EXPECT_FALSE(Holds(Note, 1, 12));
    TSettlementNote WholeDay = Note;
    // A length of 0 opens the noted day's whole file: bill 12's earlier block is found, while bill
    // 1 has none.
    WholeDay.JournalLength = 0;
    EXPECT_FALSE(Holds(WholeDay, 1, 1));
    EXPECT_TRUE(Holds(WholeDay, 1, 12));

    // After the note come three lines that must not count: an event naming BILL 12, a block for
    // bill 112 whose number contains 12, and a closed bill 12.
    AppendSalesLogLines(Dir.Path(),
                        {BuildJournalEventLine("ITEM DISCOUNT | Bill 12  |  BILL 12  |  x", "Sam",
                                               At(1, 23, 59, 1))},
                        At(1, 23, 59, 1));
    Bill.Bill.DisplayBillNo = 112;
    AppendSalesLogLines(Dir.Path(),
                        BuildTransactionLogLines(Bill, BILL_FINALISED, {}, At(1, 23, 59, 2)),
                        At(1, 23, 59, 2));
    Bill.Bill.DisplayBillNo = 12;
    AppendSalesLogLines(
        Dir.Path(),
        BuildTransactionLogLines(Bill, "BILL CLOSED | Walked out", {}, At(1, 23, 59, 3)),
        At(1, 23, 59, 3));
    EXPECT_FALSE(Holds(Note, 1, 12));

    // Past midnight the block went to the next day's file.
    AppendSalesLogLines(Dir.Path(),
                        BuildTransactionLogLines(Bill, SUMUP_FINALISED, {}, At(2, 0, 0, 0)),
                        At(2, 0, 0, 0));
    // The block written just after midnight is in the day-2 file. It is found from day 2, and also
    // from day 3, because every later day is searched.
    EXPECT_TRUE(Holds(Note, 2, 12));
    EXPECT_TRUE(Holds(Note, 3, 12));

    // An older till's note names the bill alone: today's whole file is looked at.
    WriteFileText(Data + ".zelko-epos.settling", "40 AFTER\n");
    // The older "40 AFTER" form gives the bill id with an empty journal date, so today's whole
    // file is searched.
    const TSettlementNote Older = ReadSettlementNote(Data);
    EXPECT_EQ(Older.BillId, 40);
    EXPECT_EQ(Older.JournalDate, "");
    EXPECT_TRUE(Holds(Older, 2, 12));
    ClearSettlementUnderway(Data);
    // Once the note is cleared, SettlementUnderway reports 0.
    EXPECT_EQ(SettlementUnderway(Data), 0);
}

// A note the journal does not match cannot hide a block: the whole of every day between its
// day and today is searched, and the mismatch is logged in one line.
TEST(SalesJournalTest, ANoteTheJournalDoesNotMatchHasItsWholeDaysSearched)
{
    TTempDir Dir;
    const TJournalBill Bill = SampleBill();
    AppendSalesLogLines(Dir.Path(),
                        BuildTransactionLogLines(Bill, BILL_FINALISED, {}, At(10, 9, 0, 0)),
                        At(10, 9, 0, 0));
    // An empty Logged string means nothing at all may reach standard error.
    struct TCase {
        const char *Name;
        const char *Date;
        uint64_t Length;
        const char *Logged;
    };
    // 1u << 20 is 1048576 bytes, far longer than the day-10 file. Day 20 lies after today, the
    // 10th. Day 8 has no file, so a length of 900 cannot match, while a length of 0 does.
    const TCase Cases[] = {
        {"a length past its file", "2026-12-10", 1u << 20, "which holds "},
        {"a day after today", "2026-12-20", 0, "a day after today (2026-12-10)"},
        {"a day with no file", "2026-12-08", 900, "which is not there"},
        {"a matching note of an empty day", "2026-12-08", 0, ""},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TSettlementNote Note;
        Note.BillId = 40;
        Note.JournalDate = Case.Date;
        Note.JournalLength = Case.Length;
        TStandardErrorCapture Errors;
        // In every case the whole of day 10 is still searched, so bill 12's 09:00 block is found.
        EXPECT_TRUE(FindInJournalSinceNote(Dir.Path(), Note, 12, "", At(10, 10, 0, 0)).Block);
        const std::string Logged = Errors.Text();
        if (*Case.Logged) {
            EXPECT_NE(Logged.find(Case.Logged), std::string::npos) << Logged;
            EXPECT_NE(Logged.find("is searched."), std::string::npos) << Logged;
            // Exactly one newline means the mismatch is reported in a single line.
            EXPECT_EQ(std::count(Logged.begin(), Logged.end(), '\n'), 1) << Logged;
        } else {
            EXPECT_EQ(Logged, "");
        }
    }
}

// The start takes only its own lines: an event line as the till writes it, never a person's
// text inside a block, nor a line a break in that text would have made.
TEST(SalesJournalTest, OnlyTheTillsOwnEventLineCounts)
{
    TTempDir Dir;
    const std::string Correction =
        "BILL NOT SETTLED AT START | Bill 12 | Not settled before the till stopped";
    TJournalBill Bill = SampleBill();
    Bill.Lines[0].ProductName = Correction;
    // The customer name carries CR LF breaks that wrap a forged JOURNAL event line with the
    // correction text.
    Bill.Bill.CustomerName =
        "x\r\n2026-12-10 09:00:00  |  JOURNAL  |  " + Correction + "  |  CLERK Sam\r\n";
    AppendSalesLogLines(Dir.Path(),
                        BuildTransactionLogLines(Bill, BILL_FINALISED, {}, At(10, 9, 0, 0)),
                        At(10, 9, 0, 0));
    // No line in the file begins with the forged timestamp and JOURNAL, so the breaks in the name
    // did not start a new line.
    EXPECT_EQ(ReadFileText(Dir.Path() + "sales/2026-12-10.txt")
                  .find("\n2026-12-10 09:00:00  |  "
                        "JOURNAL"),
              std::string::npos);
    TSettlementNote Note;
    Note.BillId = 40;
    Note.JournalDate = "2026-12-10";
    const auto Find = [&] {
        return FindInJournalSinceNote(Dir.Path(), Note, 12, Correction, At(10, 10, 0, 0));
    };
    EXPECT_TRUE(Find().Block);
    // The correction text inside the product name and the customer name does not count as the
    // event.
    EXPECT_FALSE(Find().Event);
    // The till's own event line, with an empty clerk, is the one that makes Event true.
    AppendSalesLogLines(Dir.Path(), {BuildJournalEventLine(Correction, "", At(10, 9, 30, 0))},
                        At(10, 9, 30, 0));
    EXPECT_TRUE(Find().Event);
}

} // namespace
