// The card-reader progress window against the card-reader stand-in, on a test clock: when its
// ticks fall, the countdown and the time limit, leaving a payment pending, recovery without a
// checkout id, the amount shown, keys kept out of every message, and how it looks.
#include "uConfigFolder.h"
#include "uGuiTestSupport.h"
#include "uResponsiveUi.h"
#include "uSumUpFake.h"
#include "uSumUpPaymentDialog.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char DIALOG_API_KEY[] = "sup_sk_LIVEKEY0123456789";

// Returns enabled account settings. Tests copy them and change the interval, timeout or currency
// on the copy.
TSumUpCloudSettings Account()
{
    TSumUpCloudSettings Settings;
    Settings.Enabled = true;
    Settings.ApiKey = DIALOG_API_KEY;
    Settings.MerchantCode = "MC123";
    Settings.ReaderId = "rdr_00000000000000000000000042";
    Settings.AffiliateKey = "sup_afk_AFFILIATE987654";
    return Settings;
}

class TSumUpPaymentDialogTest : public TClockedStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TClockedStoreTest::SetUp();
        FFake.SetApiKey(DIALOG_API_KEY);
        FClient = std::make_unique<TSumUpCloudClient>(
            std::make_shared<TSumUpCurlTransport>(FFake.Route()));
        FJournal = std::make_unique<TSumUpDbPaymentStore>(&Store());
        FService = std::make_unique<TSumUpCloudPaymentService>(FClient.get(), FJournal.get());
        // The starting clock value. Tests advance it in milliseconds: adding 45500 turns a
        // 120-second limit into 75 seconds remaining.
        FClock.Tick = 1000000;
    }
    void TearDown() override
    {
        // The window uses the service and the clock, so it is destroyed before the base tears
        // down.
        FWindow.reset();
        TClockedStoreTest::TearDown();
    }
    TfrmSumUpPaymentProgress &Open(const TSumUpCloudSettings &ASettings, bool AStartNew = true,
                                   const TSumUpPaymentRecord &ARecord = TSumUpPaymentRecord(),
                                   int64_t AAmountMinor = 1234)
    {
        // A new payment uses the foreign id "ZLKW-42-A", while a recovery reuses the record's id.
        // The default of 1234 minor units shows as "GBP 12.34".
        FWindow = std::make_unique<TfrmSumUpPaymentProgress>(
            nullptr, FClock, FService.get(), ASettings, AStartNew, 7, 42, AAmountMinor,
            AStartNew ? "ZLKW-42-A" : ARecord.ForeignTransactionId, "Zelko EPOS Bill 42", ARecord);
        FWindow->show();
        QApplication::processEvents();
        return *FWindow;
    }
    QTimer *Timer() { return FWindow->findChild<QTimer *>("tmrPoll"); }
    std::string Text(const char *AName)
    {
        return FWindow->findChild<QLabel *>(AName)->text().toStdString();
    }
    // The tick the timer would give, now.
    void Tick()
    {
        ASSERT_TRUE(Timer()->isActive());
        QTimerEvent Event(Timer()->timerId());
        QCoreApplication::sendEvent(Timer(), &Event);
    }
    void Grab(const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            FWindow->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }

    TConfigFolder FConfig;
    TSumUpFakeService FFake;
    std::unique_ptr<TSumUpCloudClient> FClient;
    std::unique_ptr<TSumUpDbPaymentStore> FJournal;
    std::unique_ptr<TSumUpCloudPaymentService> FService;
    std::unique_ptr<TfrmSumUpPaymentProgress> FWindow;
};

TEST_F(TSumUpPaymentDialogTest, TicksFollowTheIntervalAndTheLimitEndsTheWait)
{
    TSumUpCloudSettings Settings = Account();
    Settings.PollIntervalSeconds = 2;
    Settings.PollTimeoutSeconds = 120;
    Open(Settings);
    EXPECT_EQ(Text("lblStatus"), "Preparing the SumUp reader...");
    EXPECT_EQ(Text("lblAmount"), "GBP 12.34");
    // The first tick comes after 80 ms. From then on the configured interval is used, 2 s becoming
    // 2000 ms.
    EXPECT_EQ(Timer()->interval(), 80);
    EXPECT_EQ(Text("lblElapsed"), "Waiting for verified status  |  120 seconds remaining");
    EXPECT_EQ(FFake.Requests().size(), 0u);
    Grab("sumup-progress-preparing.png");

    Tick();
    EXPECT_EQ(FFake.CheckoutsFor("ZLKW-42-A"), 1);
    EXPECT_EQ(Timer()->interval(), 2000);
    EXPECT_EQ(Text("lblStatus").rfind("Waiting for the SumUp reader...", 0), 0u);
    Grab("sumup-progress-waiting.png");

    // After 45.5 of the 120 seconds, 74.5 remain and are shown as 75, so the countdown rounds up.
    // The two requests are the checkout's creation and one status check.
    FClock.Tick += 45500;
    Tick();
    EXPECT_EQ(FFake.Requests().size(), 2u);
    EXPECT_EQ(Text("lblElapsed"), "Waiting for verified status  |  75 seconds remaining");

    // The clock now stands 120000 ms past the start, exactly the limit. This tick ends the wait
    // without a third request and leaves the payment pending.
    FClock.Tick += 74500;
    Tick();
    EXPECT_EQ(FWindow->Outcome(), suppTimedOut);
    EXPECT_EQ(Text("lblStatus"), "The status check timed out.");
    EXPECT_EQ(FWindow->ErrorText(), "The SumUp outcome is not verified. Leave the bill open and "
                                    "use Card to check it again before taking another payment.");
    EXPECT_EQ(FFake.Requests().size(), 2u);
    EXPECT_FALSE(Timer()->isActive());
    EXPECT_EQ(FWindow->PaymentRecord().State, supsPending);
}

TEST_F(TSumUpPaymentDialogTest, TheSettingsAreClampedIntoTheirRanges)
{
    const struct {
        int32_t Interval;
        int32_t Timeout;
        int IntervalMs;
        const char *Countdown;
    } Cases[] = {
        {90, 5000, 60000, "Waiting for verified status  |  3600 seconds remaining"},
        {0, 5, 1000, "Waiting for verified status  |  15 seconds remaining"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Interval);
        TSumUpCloudSettings Settings = Account();
        Settings.PollIntervalSeconds = Case.Interval;
        Settings.PollTimeoutSeconds = Case.Timeout;
        TSumUpPaymentRecord Record;
        Record.ForeignTransactionId = "ZLKW-1-B";
        Record.CheckoutId = "co_missing";
        Open(Settings, false, Record);
        EXPECT_EQ(Text("lblStatus"), "Recovering the existing SumUp payment...");
        EXPECT_EQ(Text("lblElapsed"), Case.Countdown);
        // The journal has no such row: the check fails and is tried again later.
        Tick();
        EXPECT_EQ(Text("lblStatus").rfind("Status is temporarily unavailable. Retrying...\n", 0),
                  0u);
        EXPECT_EQ(Timer()->interval(), Case.IntervalMs);
        FWindow.reset();
    }
}

TEST_F(TSumUpPaymentDialogTest, EndingsOfTheWindow)
{
    // A failed payment, a start the service refused, and a recovery without a checkout id.
    FFake.SetCheckoutStatuses({"FAILED"});
    Open(Account());
    // The first tick creates the checkout, and the second reads the FAILED status.
    Tick();
    Tick();
    EXPECT_EQ(FWindow->Outcome(), suppFailed);
    EXPECT_EQ(Text("lblStatus"), "SumUp reports that the payment failed.");
    EXPECT_EQ(FWindow->PaymentRecord().State, supsFailed);
    FWindow.reset();

    TFakeAnswer Refused;
    Refused.Status = 422;
    // The refusal's body quotes the key. The error text must show "[redacted]" in its place.
    Refused.Body = std::string(R"({"message":"key )") + DIALOG_API_KEY + R"( refused"})";
    FFake.QueueAnswer(Refused);
    TSumUpPaymentRecord Record;
    FWindow = std::make_unique<TfrmSumUpPaymentProgress>(nullptr, FClock, FService.get(), Account(),
                                                         true, 8, 43, 500, "ZLKW-43-C", "", Record);
    FWindow->show();
    Tick();
    EXPECT_EQ(FWindow->Outcome(), suppFailed);
    EXPECT_EQ(FWindow->PaymentRecord().State, supsFailed);
    EXPECT_EQ(FWindow->ErrorText().find(DIALOG_API_KEY), std::string::npos);
    EXPECT_NE(FWindow->ErrorText().find("[redacted]"), std::string::npos);
    FWindow.reset();

    TSumUpPaymentRecord Stored;
    bool Created = false;
    std::string Error;
    // Stores a pending payment that has no checkout id. Recovering it must end as unknown without
    // sending anything: the three requests are the earlier run's two plus the refused start.
    ASSERT_TRUE(FJournal->BeginPayment(9, 44, 700, "GBP", 2, "ZLKW-44-D", Stored, Created, Error));
    Open(Account(), false, Stored, 700);
    Tick();
    EXPECT_EQ(FWindow->Outcome(), suppUnknown);
    EXPECT_EQ(Text("lblStatus"), "The checkout identifier is missing.");
    EXPECT_EQ(FFake.Requests().size(), 3u);
}

TEST_F(TSumUpPaymentDialogTest, LeavingKeepsThePaymentPending)
{
    Open(Account());
    Tick();
    // Leaving stops the timer and keeps the journal row for bill 7 unfinished.
    FWindow->findChild<QPushButton *>("btnLeavePending")->click();
    EXPECT_EQ(FWindow->Outcome(), suppLeftPending);
    EXPECT_EQ(FWindow->ErrorText(),
              "The SumUp payment was left pending. Check it before taking another payment.");
    EXPECT_FALSE(Timer()->isActive());
    TSumUpPaymentRecord Record;
    ASSERT_TRUE(FJournal->LoadUnfinishedForBill(7, Record));
    EXPECT_EQ(Record.State, supsPending);
}

TEST_F(TSumUpPaymentDialogTest, AmountsFollowTheMinorUnit)
{
    TSumUpCloudSettings Settings = Account();
    // With a minor unit of 0, 1234 is shown as 1234.00. The padded lower-case currency is shown as
    // "GBP".
    Settings.MinorUnit = 0;
    Settings.Currency = " gbp ";
    Open(Settings);
    EXPECT_EQ(Text("lblAmount"), "GBP 1234.00");
}

TEST_F(TSumUpPaymentDialogTest, OnASmallScreenTheWindowScrolls)
{
    // On a 400x300 screen the window must stay within the screen, and its client scroll area must
    // have range to scroll.
    const TWindowInUse InUse(QRect(0, 0, 400, 300));
    Open(Account());
    QApplication::processEvents();
    Grab("sumup-progress-small.png");
    EXPECT_LE(FWindow->width(), 400);
    EXPECT_LE(FWindow->height(), 300);
    auto *Scroll = FWindow->findChild<QScrollArea *>("sbxClient");
    EXPECT_GT(Scroll->verticalScrollBar()->maximum() + Scroll->horizontalScrollBar()->maximum(), 0);
}

TEST(TSumUpPaymentDialogShow, WithoutAServiceNoWindowOpens)
{
    TSumUpPaymentRecord Record;
    TSumUpPaymentPollOutcome Outcome = suppNone;
    std::string Error;
    // Without a service no window opens: the call returns false, the outcome is set to unknown,
    // and an error text is given.
    EXPECT_FALSE(ShowSumUpPaymentProgress(SystemClock(), nullptr, Account(), true, 1, 1, 100, "R",
                                          "", TSumUpPaymentRecord(), Record, Outcome, Error));
    EXPECT_EQ(Outcome, suppUnknown);
    EXPECT_EQ(Error, "The SumUp payment service is unavailable.");
}

} // namespace
