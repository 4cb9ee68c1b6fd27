// The main window on a till with no window manager: it covers its screen's work area, and a
// stop request ends the open dialogs as if cancelled before the window closes.
#include "uKioskWindow.h"
#include "uModalDriver.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>

#include <optional>
#include <string>
#include <vector>

namespace {

class TKioskWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FDriver.emplace();
    }
    void TearDown() override { FDriver.reset(); }
    std::optional<TModalDriver> FDriver;
};

TEST_F(TKioskWindowTest, WindowCoversTheWorkAreaWhateverItWasGiven)
{
    for (const QRect &WorkArea : {QRect(0, 0, 1366, 768), QRect(0, 24, 1920, 1056)}) {
        // Borderless, as the till screen is.
        QWidget Window(nullptr, Qt::FramelessWindowHint);
        SetWindowMonitorSource(&Window, [WorkArea](const QWidget *) {
            return TMonitorSignature{1, 96, WorkArea};
        });
        Window.resize(640, 480);
        InstallKioskScreenFit(&Window);
        EXPECT_EQ(Window.geometry(), WorkArea);
        // A size set before the window shows does not survive the show.
        Window.resize(300, 200);
        Window.show();
        EXPECT_TRUE(ProcessEventsUntil([&] { return Window.geometry() == WorkArea; },
                                       "the window to cover the work area"))
            << Window.geometry().width() << "x" << Window.geometry().height();
    }
}

// A dialog that neither Escape nor Cancel closes.
class TStubbornDialog : public QDialog {
public:
    void reject() override {}

protected:
    void keyPressEvent(QKeyEvent *AEvent) override { AEvent->accept(); }
};

TEST_F(TKioskWindowTest, StopCancelsEveryDialogFromTheTopThenClosesTheWindow)
{
    QWidget Main;
    Main.show();
    std::vector<std::string> Order;
    QMessageBox::StandardButton Answer = QMessageBox::Yes;
    // A question over a keypad; the stop comes while both are open.
    FDriver->Queue([&](QWidget *) {
        FDriver->Queue([&](QWidget *) { CloseAfterModalWindows(&Main); });
        Answer = ShowTouchMessageBox(nullptr, QMessageBox::Question, "Zelko EPOS", "Sure?",
                                     QMessageBox::Yes | QMessageBox::No);
        Order.push_back("question answered");
    });
    std::string Value = "stale";
    EXPECT_FALSE(InputNumberPrompt("Clock In/Out", "Clerk No.", Value));
    Order.push_back("keypad cancelled");
    // What a cancelled dialog opens on its way out is ended too, even one that refuses.
    ShowDialogInformation("Cancelled.");
    Order.push_back("notice ended");
    TStubbornDialog Stubborn;
    Stubborn.exec();
    Order.push_back("stubborn dialog ended");

    EXPECT_TRUE(ProcessEventsUntil([&] { return !Main.isVisible(); }, "the window to close"));
    EXPECT_EQ(Answer, QMessageBox::No);
    EXPECT_EQ(Value, "");
    EXPECT_EQ(Order, (std::vector<std::string>{"question answered", "keypad cancelled",
                                               "notice ended", "stubborn dialog ended"}));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(TKioskWindowTest, StopWithNoDialogOpenClosesTheWindowAtOnce)
{
    QWidget Main;
    Main.show();
    EXPECT_FALSE(CancelTopModalWindow());
    CloseAfterModalWindows(&Main);
    EXPECT_FALSE(Main.isVisible());
}

} // namespace
