// The tests' dialog guard: a dialog that is still working stays up however long a busy machine
// makes it, and only one left on top for the whole ceiling is closed, failing the test with
// its title.
#include "uModalDriver.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <gtest/gtest-spi.h>

#include <chrono>
#include <string>

namespace {

class TModalDriverGuardTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }

    // Runs a dialog titled "Stuck" under a guard of ACeiling; AClosesAfterMs > 0 closes it by
    // itself. AFailures takes what the guard reported.
    static void RunDialog(std::chrono::milliseconds ACeiling, int AClosesAfterMs,
                          ::testing::TestPartResultArray &AFailures)
    {
        const ::testing::ScopedFakeTestPartResultReporter Reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &AFailures);
        TModalDriver Driver(ACeiling);
        QDialog Dialog;
        Dialog.setWindowTitle("Stuck");
        Dialog.setObjectName("dlgStuck");
        if (AClosesAfterMs > 0)
            QTimer::singleShot(AClosesAfterMs, &Dialog, &QDialog::accept);
        Dialog.exec();
    }
};

TEST_F(TModalDriverGuardTest, ADialogStillWorkingOverSeveralLooksIsLeftAlone)
{
    // Up for several of the guard's looks, well inside its ceiling.
    ::testing::TestPartResultArray Failures;
    RunDialog(TEST_WAIT_CEILING, 1600, Failures);
    EXPECT_EQ(Failures.size(), 0);
}

TEST_F(TModalDriverGuardTest, ADialogLeftOnTopIsClosedAtTheCeilingNamingIt)
{
    ::testing::TestPartResultArray Failures;
    RunDialog(std::chrono::seconds(1), 0, Failures);
    ASSERT_EQ(Failures.size(), 1);
    const std::string Message = Failures.GetTestPartResult(0).message();
    EXPECT_NE(Message.find("A dialog was left open: \"Stuck\" (dlgStuck); waited 1 s for it "
                           "to close."),
              std::string::npos)
        << Message;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
