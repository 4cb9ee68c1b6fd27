// The read summary window, offscreen: its lines exactly, with and without a last Z read,
// negative totals, and the close box closing it as "Close" does.
#include "uAdminDialogs.h"
#include "uModalDriver.h"
#include "uReadSummary.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QFontInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>

namespace {

class TReadSummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FInUse = std::make_unique<TWindowInUse>(QRect(0, 0, 1920, 1080));
    }
    // Shows the summary and closes it with ACloseWith; the lines it showed.
    QStringList Shown(const std::string &ATitle, const TPosReadSummary &ASummary,
                      const std::function<void(QWidget *)> &ACloseWith)
    {
        QStringList Lines;
        FDriver.Queue([&](QWidget *AModal) {
            EXPECT_EQ(AModal->windowTitle().toStdString(), ATitle);
            EXPECT_EQ(AModal->findChild<QLabel *>("lblHeading")->text().toStdString(), ATitle);
            Lines = AModal->findChild<QPlainTextEdit *>("memSummary")->toPlainText().split('\n');
            ACloseWith(AModal);
        });
        ShowReadSummaryDialog(ATitle, ASummary, "GBP");
        return Lines;
    }

    TModalDriver FDriver;
    std::unique_ptr<TWindowInUse> FInUse;
};

TPosReadSummary Summary(const std::string &ALastZReadAt)
{
    TPosReadSummary Result;
    Result.PeriodStartAt = "2024-03-04 22:15:00";
    Result.PeriodEndAt = "2024-03-05 21:40:12";
    Result.LastZReadAt = ALastZReadAt;
    Result.CashTotal = Amount(412.50);
    Result.CashRefundTotal = Amount(-12.00);
    Result.CardTotal = Amount(980.25);
    Result.CardRefundTotal = Amount(0);
    Result.TransactionCount = 57;
    Result.TotalSales = Amount(-1392.75);
    // Never shown.
    Result.OnlineTotal = Amount(99);
    Result.CurrencyCode = "USD";
    return Result;
}

TEST_F(TReadSummaryTest, TheLastZReadLineShowsOnlyWhenThereWasOne)
{
    const QStringList Expected = {"Period Start : 2024-03-04 22:15:00",
                                  "Period End   : 2024-03-05 21:40:12",
                                  "Last Z Read  : 2024-03-04 22:14:59",
                                  "",
                                  "Cash Taken After Refunds : £412.50",
                                  "Cash Refunds             : £-12.00",
                                  "Card Taken After Refunds : £980.25",
                                  "Card Refunds             : £0.00",
                                  "Transactions : 57",
                                  "Net Sales    : £-1392.75"};
    const auto Close = [](QWidget *AModal) { ClickCaption(AModal, "Close"); };
    EXPECT_EQ(Shown("X Read", Summary("2024-03-04 22:14:59"), Close), Expected);

    QStringList WithoutZRead = Expected;
    WithoutZRead.removeAt(2);
    for (const char *Blank : {"", "   "})
        EXPECT_EQ(Shown("Z Read", Summary(Blank), Close), WithoutZRead) << "\"" << Blank << "\"";
}

TEST_F(TReadSummaryTest, TheCloseBoxActsAsClose)
{
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->contentsRect().size(), QSize(520, 420));
        auto *Memo = AModal->findChild<QPlainTextEdit *>("memSummary");
        EXPECT_TRUE(Memo->isReadOnly());
        EXPECT_EQ(Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        EXPECT_TRUE(QFontInfo(Memo->font()).fixedPitch());
        EXPECT_EQ(AModal->findChild<QPushButton *>("btnClose")->geometry(),
                  QRect(340, 368, 160, 48));
        AModal->close();
    });
    auto Form = TfrmReadSummary::CreateSummary(nullptr, "Z Read", Summary(""), "GBP");
    EXPECT_EQ(Form->exec(), QDialog::Rejected);
    EXPECT_FALSE(Form->isVisible());
    // ShowReadSummaryDialog returns as soon as the box closes it.
    Shown("Z Read", Summary(""), [](QWidget *AModal) { AModal->close(); });
}

} // namespace
