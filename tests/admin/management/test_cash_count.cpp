// The cash count, offscreen: the reading rules in denomination order with their messages and
// focus, the running total, pre-filled fields, the keypad a touch opens, the review's columns
// and the Back, Cancel and Confirm loop, in pounds, dollars and euros.
#include "uAdminDialogs.h"
#include "uCashCount.h"
#include "uModalDriver.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <map>
#include <memory>
#include <string>

namespace {

// GBP fields, largest first.
constexpr int POUND_50 = 0;
// GBP fields run £50, £20, £10, £5, £2, £1, 50p, 20p, 10p, 5p, 2p, 1p, as indexes 0 to 11. Only
// the fields the tests touch are named. Index 1 is £20, the field focused before Enter.
constexpr int POUND_10 = 2;
constexpr int POUND_5 = 3;
constexpr int POUND_2 = 4;
constexpr int POUND_1 = 5;
constexpr int PENCE_50 = 6;
constexpr int PENCE_20 = 7;
constexpr int PENCE_1 = 11;

QLineEdit *Field(QWidget *AForm, int AIndex)
{
    // Fields are found by the object name edtAmount followed by their index in denomination order.
    return AForm->findChild<QLineEdit *>("edtAmount" + QString::number(AIndex));
}

QString TotalText(QWidget *AForm)
{
    return AForm->findChild<QLabel *>("lblTotal")->text();
}

QStringList SummaryLines(QWidget *AReview)
{
    // The review is compared line by line, so the padding in each line counts.
    return AReview->findChild<QPlainTextEdit *>("memSummary")->toPlainText().split('\n');
}

// Only the listed indexes are set; the other amounts keep TCashCount's default.
TCashCount CountOf(const std::map<int, int64_t> &AAmounts)
{
    TCashCount Result;
    for (const auto &[Index, Pence] : AAmounts)
        Result.AmountsPence[static_cast<size_t>(Index)] = Pence;
    return Result;
}

class TCashCountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FInUse = std::make_unique<TWindowInUse>(QRect(0, 0, 1920, 1080));
    }
    // The entry window shown (not modally), so its fields can be typed into.
    std::unique_ptr<TfrmCashCount> ShowCount(const TCashCount &AInitial = {},
                                             const std::string &ACurrencyCode = "GBP")
    {
        // A null parent, and the returned form is owned here. It is shown without a modal loop so
        // the test can type into its fields directly.
        auto Form = TfrmCashCount::CreateCount(nullptr, "Cash In", "Enter the cash.", AInitial,
                                               ACurrencyCode);
        Form->setAttribute(Qt::WA_DontShowOnScreen);
        Form->show();
        QApplication::processEvents();
        return Form;
    }

    TModalDriver FDriver;
    std::unique_ptr<TWindowInUse> FInUse;
};

TEST_F(TCashCountTest, EnterReadsTheFieldsInOrderAndStopsAtTheFirstBadOne)
{
    // Worked cases: "0.50" in the £1 field is 50 pence, not a multiple of 100, so it is refused
    // and focus moves there. "2.5000" in 50p is 250 pence, a multiple of 50, so the extra zeros
    // are accepted. "-0" counts as zero, not as negative. Negative and three-decimal amounts leave
    // focus where it was, while unreadable text and a multiple mismatch move it.
    const struct {
        const char *Name;
        std::map<int, std::string> Typed;
        const char *Message; // nullptr: accepted
        int Focus;           // the field focused after Enter; -1 for unmoved
        std::map<int, int64_t> Count;
    } Cases[] = {
        {"all empty", {}, nullptr, -1, {}},
        {"half of the one-pound coin",
         {{POUND_1, "0.50"}},
         "The £1 amount must be a multiple of that denomination.",
         POUND_1,
         {}},
        {"one pound in the one-pound field", {{POUND_1, "1.00"}}, nullptr, -1, {{POUND_1, 100}}},
        {"three decimals",
         {{POUND_5, "1.005"}},
         "Enter an amount with no more than two decimal places.",
         -1,
         {}},
        {"four decimals that are whole pence",
         {{PENCE_50, "2.5000"}},
         nullptr,
         -1,
         {{PENCE_50, 250}}},
        {"negative", {{POUND_2, "-5"}}, "Cash amounts cannot be negative.", -1, {}},
        {"letters before a later bad field",
         {{POUND_10, "ten"}, {PENCE_20, "0.05"}},
         "Enter a valid currency amount for £10.",
         POUND_10,
         {}},
        {"the largest bad field first",
         {{POUND_50, "-1"}, {POUND_10, "x"}},
         "Cash amounts cannot be negative.",
         -1,
         {}},
        {"more than the money type holds",
         {{POUND_50, "1000000000000000"}},
         "Enter a valid currency amount for £50.",
         POUND_50,
         {}},
        {"two decimal separators",
         {{PENCE_1, "1.0.0"}},
         "Enter a valid currency amount for 1p.",
         PENCE_1,
         {}},
        {"blanks around amounts",
         {{POUND_5, " 15 "}, {PENCE_1, "0.07"}, {POUND_50, "-0"}},
         nullptr,
         -1,
         {{POUND_5, 1500}, {PENCE_1, 7}}},
    };
    // Fields are read largest first and reading stops at the first bad one. So £50's "-1" is
    // reported before £10's "x", and £10's "ten" before 20p's "0.05".
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Form = ShowCount();
        for (const auto &[Index, Text] : Case.Typed)
            Field(Form.get(), Index)->setText(QString::fromStdString(Text));
        // Focus is put on the £20 field first, so an unmoved focus shows up as that field still
        // being focused.
        QLineEdit *Focused = Field(Form.get(), 1);
        Focused->setFocus();
        QString Message;
        // Only rejected cases expect a message box, so only they queue a handler to record its
        // text.
        if (Case.Message)
            FDriver.QueueMessageBox(&Message);
        // click() runs the Enter handler straight away. Any message box it raises is handled by
        // the driver before click() returns.
        Form->findChild<QPushButton *>("btnEnter")->click();

        if (!Case.Message) {
            EXPECT_EQ(Form->result(), QDialog::Accepted);
            EXPECT_EQ(Form->Count().AmountsPence, CountOf(Case.Count).AmountsPence);
            // The total label reads "Total", two spaces, then the amount, formatted as
            // CashPenceText formats it.
            EXPECT_EQ(TotalText(Form.get()).toStdString(),
                      "Total  " + CashPenceText(CashCountTotalPence(CountOf(Case.Count)), "GBP"));
            continue;
        }
        EXPECT_EQ(Message.toStdString(), Case.Message);
        EXPECT_TRUE(Form->isVisible());
        EXPECT_NE(Form->result(), QDialog::Accepted);
        EXPECT_EQ(Form->focusWidget(), Case.Focus < 0 ? Focused : Field(Form.get(), Case.Focus));
        // Every rejected case shows "--" as the total and leaves Count at its empty default, so no
        // partial count is kept.
        EXPECT_EQ(TotalText(Form.get()), "Total  --");
        EXPECT_EQ(Form->Count().AmountsPence, TCashCount().AmountsPence);
    }
}

TEST_F(TCashCountTest, TheRunningTotalFollowsEveryField)
{
    auto Form = ShowCount();
    EXPECT_EQ(TotalText(Form.get()), "Total  £0.00");
    // Running total: 15 + 2.50 = 17.50, updated on each setText without pressing Enter.
    Field(Form.get(), POUND_5)->setText("15");
    Field(Form.get(), PENCE_50)->setText("2.50");
    EXPECT_EQ(TotalText(Form.get()), "Total  £17.50");
    // "0.005" has three decimals, so the total cannot be formed and shows "--". Clearing the field
    // counts it as zero again.
    Field(Form.get(), PENCE_1)->setText("0.005");
    EXPECT_EQ(TotalText(Form.get()), "Total  --");
    Field(Form.get(), PENCE_1)->clear();
    EXPECT_EQ(TotalText(Form.get()), "Total  £17.50");
}

TEST_F(TCashCountTest, FieldsArePrefilledFromTheCountGiven)
{
    // Positive pence prefill with two decimals: 1500 becomes "15.00" and 3 becomes "0.03". Zero
    // and -50 leave their fields empty. The total is 15.03, so the -50 is not counted.
    const TCashCount Initial =
        CountOf({{POUND_5, 1500}, {POUND_1, 0}, {PENCE_50, -50}, {PENCE_1, 3}});
    auto Form = ShowCount(Initial);
    EXPECT_EQ(Field(Form.get(), POUND_5)->text(), "15.00");
    EXPECT_EQ(Field(Form.get(), PENCE_1)->text(), "0.03");
    EXPECT_EQ(Field(Form.get(), POUND_1)->text(), "");
    EXPECT_EQ(Field(Form.get(), PENCE_50)->text(), "");
    EXPECT_EQ(Field(Form.get(), POUND_1)->placeholderText(), "0.00");
    EXPECT_EQ(TotalText(Form.get()), "Total  £15.03");
    EXPECT_EQ(Form->windowTitle(), "Cash In");
    // A fixed sentence is appended to the introduction given to CreateCount.
    EXPECT_EQ(Form->findChild<QLabel *>("lblIntroduction")->text(),
              "Enter the cash. Enter total monetary amounts, not quantities.");
}

TEST_F(TCashCountTest, EachCurrencyHasItsDenominationsInTwoColumns)
{
    const struct {
        const char *Code;
        int Fields;
        int Rows;
        const char *FirstLabel;
        const char *LastLabel;
    } Cases[] = {
        {"GBP", 12, 6, "£50", "1p"},
        {"USD", 12, 6, "$100", "1c"},
        {"EUR", 15, 8, "€500", "1c"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        auto Form = ShowCount({}, Case.Code);
        EXPECT_EQ(Form->findChildren<QLineEdit *>().size(), Case.Fields);
        // The left column takes the larger half of the denominations: GBP's 12 give 6 rows and
        // EUR's 15 give 8. The height is rows * 50 + 236, so 536 for GBP and 636 for EUR.
        EXPECT_EQ(Form->contentsRect().size(), QSize(720, Case.Rows * 50 + 236));
        // The left column takes the larger half from the top, the right one the rest.
        EXPECT_EQ(Field(Form.get(), Case.Rows - 1)->geometry(),
                  QRect(106, (Case.Rows - 1) * 50 + 108, 200, 32));
        EXPECT_EQ(Field(Form.get(), Case.Rows)->geometry(), QRect(452, 108, 200, 32));
        EXPECT_EQ(Form->findChild<QLabel *>("lblDenomination0")->text(), Case.FirstLabel);
        EXPECT_EQ(
            Form->findChild<QLabel *>("lblDenomination" + QString::number(Case.Fields - 1))->text(),
            Case.LastLabel);
        // For GBP, Enter sits at y 6 * 50 + 142 = 442, with the total label 46 above it at y 396.
        const int ButtonTop = Case.Rows * 50 + 142;
        EXPECT_EQ(Form->findChild<QPushButton *>("btnEnter")->geometry(),
                  QRect(370, ButtonTop, 154, 48));
        EXPECT_EQ(Form->findChild<QLabel *>("lblTotal")->geometry(),
                  QRect(370, ButtonTop - 46, 326, 34));
    }
}

TEST_F(TCashCountTest, TouchingAFieldOpensTheAmountKeypad)
{
    auto Form = ShowCount();
    QLineEdit *Fives = Field(Form.get(), POUND_5);
    // The keypad is modal and opens on the touch, so its handler is queued before ClickWidget. Its
    // title is the field's denomination label.
    FDriver.Queue([](QWidget *AKeypad) {
        EXPECT_EQ(AKeypad->windowTitle(), "£5");
        for (const char *Key : {"1", "5"})
            ClickCaption(AKeypad, Key);
        ClickCaption(AKeypad, "Enter");
    });
    ClickWidget(Fives);
    EXPECT_EQ(Fives->text(), "15");
    EXPECT_EQ(TotalText(Form.get()), "Total  £15.00");

    // The keypad starts from the field and takes no third decimal.
    QLineEdit *Fifties = Field(Form.get(), PENCE_50);
    Fifties->setText("2");
    FDriver.Queue([](QWidget *AKeypad) {
        // After "2", typing ".", "5", "0", "0" gives "2.50": the last "0" would be a third decimal
        // and is refused.
        for (const char *Key : {".", "5", "0", "0"})
            ClickCaption(AKeypad, Key);
        EXPECT_EQ(AKeypad->findChild<QLineEdit *>("edtValue")->text(), "2.50");
        ClickCaption(AKeypad, "Enter");
    });
    ClickWidget(Fifties);
    EXPECT_EQ(Fifties->text(), "2.50");

    // Cancel leaves the field as it was; Clear and Back edit the entry.
    FDriver.Queue([](QWidget *AKeypad) {
        ClickCaption(AKeypad, "Clear");
        ClickCaption(AKeypad, "9");
        ClickCaption(AKeypad, "Cancel");
    });
    ClickWidget(Fifties);
    EXPECT_EQ(Fifties->text(), "2.50");
    // Two Backs remove "0" and "5" from "2.50", leaving "2.". That is accepted as 2 pounds, so the
    // total is 15 + 2 = 17.00.
    FDriver.Queue([](QWidget *AKeypad) {
        ClickCaption(AKeypad, "Back");
        ClickCaption(AKeypad, "Back");
        ClickCaption(AKeypad, "Enter");
    });
    ClickWidget(Fifties);
    EXPECT_EQ(Fifties->text(), "2.");
    EXPECT_EQ(TotalText(Form.get()), "Total  £17.00");
}

TEST_F(TCashCountTest, TheReviewLinesUpItsColumnsByCharacters)
{
    const struct {
        const char *Code;
        TCashCount Count;
        QStringList Lines;
    } Cases[] = {
        {"GBP",
         CountOf({{POUND_50, 5000}, {PENCE_50, 250}, {PENCE_1, 7}}),
         {"£50           £50.00       50p            £2.50",
          "£20            £0.00       20p            £0.00",
          "£10            £0.00       10p            £0.00",
          "£5             £0.00       5p             £0.00",
          "£2             £0.00       2p             £0.00",
          "£1             £0.00       1p             £0.07", "", "TOTAL  £52.57"}},
        {"EUR",
         CountOf({{7, 123456789}}),
         {"€500           €0.00       €1             €0.00",
          "€200           €0.00       50c            €0.00",
          "€100           €0.00       20c            €0.00",
          "€50            €0.00       10c            €0.00",
          "€20            €0.00       5c             €0.00",
          "€10            €0.00       2c             €0.00",
          "€5             €0.00       1c             €0.00", "€2       €1234567.89", "",
          "TOTAL  €1234567.89"}},
    };
    // Each line holds a left cell of 20 characters, the amount right-aligned, then 7 spaces and
    // the right cell. EUR's 15 denominations put 8 in the left column, so its eighth line has only
    // €2, where 123456789 cents shows as €1234567.89.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Code);
        QStringList Lines;
        FDriver.Queue([&Lines](QWidget *AReview) {
            EXPECT_EQ(AReview->windowTitle(), "Float Summary");
            Lines = SummaryLines(AReview);
            auto *Summary = AReview->findChild<QPlainTextEdit *>("memSummary");
            EXPECT_TRUE(Summary->isReadOnly());
            // QFontInfo reports the font actually resolved, so fixed pitch is checked on what is
            // drawn. That is what makes the character columns line up.
            EXPECT_TRUE(QFontInfo(Summary->font()).fixedPitch());
            // Shown at its design size, nothing scrolls.
            auto *Scroll = AReview->findChild<QScrollArea *>("scrClient");
            EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
            EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible());
            ClickCaption(AReview, "Confirm");
        });
        // ReviewCashCount blocks in the review's modal loop until the handler presses Confirm.
        EXPECT_EQ(ReviewCashCount("Float", Case.Count, Case.Code), crrConfirm);
        EXPECT_EQ(Lines, Case.Lines);
    }
}

TEST_F(TCashCountTest, TheReviewAnswersBackCancelAndConfirm)
{
    const struct {
        const char *Button;
        TCashReviewResult Result;
    } Cases[] = {{"Back", crrBack}, {"Cancel", crrCancel}, {"Confirm", crrConfirm}};
    for (const auto &Case : Cases) {
        // Case is captured by reference; it is a loop element that lives while ReviewCashCount
        // runs.
        FDriver.Queue([&Case](QWidget *AReview) { ClickCaption(AReview, Case.Button); });
        EXPECT_EQ(ReviewCashCount("Cash Out", {}, "GBP"), Case.Result) << Case.Button;
    }
    // Closing the window without a button counts as Cancel.
    FDriver.Queue([](QWidget *AReview) { AReview->close(); });
    EXPECT_EQ(ReviewCashCount("Cash Out", {}, "GBP"), crrCancel);
}

TEST_F(TCashCountTest, EnterCashCountLoopsUntilTheReviewIsConfirmedOrCancelled)
{
    // All empty and confirmed: a zero count, reviewed as zero.
    TCashCount Count = CountOf({{POUND_5, 500}});
    QStringList Review;
    // Each handler queues the next dialog's handler before pressing the button that opens it,
    // because that press blocks inside the new modal loop.
    FDriver.Queue([&](QWidget *AEntry) {
        EXPECT_EQ(AEntry->windowTitle(), "Start Of Day Till Float");
        // The count starts with 500 pence in £5, which prefills that field. Clearing it leaves
        // every field empty, accepted as a zero count.
        Field(AEntry, POUND_5)->clear();
        FDriver.Queue([&](QWidget *AReview) {
            Review = SummaryLines(AReview);
            ClickCaption(AReview, "Confirm");
        });
        ClickCaption(AEntry, "Enter");
    });
    EXPECT_TRUE(EnterCashCount("Start Of Day Till Float", "Count the float.", "GBP", Count));
    EXPECT_EQ(Count.AmountsPence, TCashCount().AmountsPence);
    EXPECT_EQ(Review.last(), "TOTAL  £0.00");

    // Back reopens the entry with the values just typed; Cancel there returns false and
    // leaves the count entered in that round.
    Count = TCashCount();
    QString Reopened;
    FDriver.Queue([&](QWidget *AEntry) {
        Field(AEntry, POUND_5)->setText("15");
        FDriver.Queue([&](QWidget *AReview) {
            // The third dialog is the entry reopened by Back. It reads "15.00" because it is
            // prefilled from the 1500 pence entered, not from the typed text.
            FDriver.Queue([&](QWidget *AAgain) {
                Reopened = Field(AAgain, POUND_5)->text();
                // The fourth dialog is the second review, which is cancelled.
                FDriver.Queue([](QWidget *ALast) { ClickCaption(ALast, "Cancel"); });
                ClickCaption(AAgain, "Enter");
            });
            ClickCaption(AReview, "Back");
        });
        ClickCaption(AEntry, "Enter");
    });
    EXPECT_FALSE(EnterCashCount("Cash In", "Enter the cash.", "GBP", Count));
    EXPECT_EQ(Reopened, "15.00");
    EXPECT_EQ(Count.AmountsPence, CountOf({{POUND_5, 1500}}).AmountsPence);

    // Cancel in the entry keeps the count the round began with.
    FDriver.Queue([](QWidget *AEntry) {
        Field(AEntry, POUND_5)->setText("20");
        // "20" is typed and then discarded by Cancel, so the count keeps the 1500 from the
        // previous round.
        ClickCaption(AEntry, "Cancel");
    });
    EXPECT_FALSE(EnterCashCount("Cash In", "Enter the cash.", "GBP", Count));
    EXPECT_EQ(Count.AmountsPence, CountOf({{POUND_5, 1500}}).AmountsPence);
}

TEST_F(TCashCountTest, HugeCountsStillShowAsMoney)
{
    EXPECT_EQ(CashPenceText(0, "GBP"), "£0.00");
    // A negative amount keeps the currency symbol first, then the sign.
    EXPECT_EQ(CashPenceText(-150, "GBP"), "£-1.50");
    // INT64_MAX pence, 9223372036854775807, prints in full as pounds and pence. INT64_MIN, which
    // has no positive int64 counterpart, prints in full as well.
    EXPECT_EQ(CashPenceText(INT64_MAX, "GBP"), "£92233720368547758.07");
    EXPECT_EQ(CashPenceText(INT64_MIN, "GBP"), "£-92233720368547758.08");
    EXPECT_EQ(CashPenceText(1500, "USD"), "$15.00");
}

} // namespace
