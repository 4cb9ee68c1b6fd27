// The warning log: what the till lives through without telling the clerk, on standard error.
#include "uLog.h"
#include "uTestSupport.h"

namespace {

TEST(LogTest, EveryWarningIsOneLineOnStandardError)
{
    TStandardErrorCapture Log;
    LogWarning("The printer did not answer.");
    LogWarning("disk I/O error\nwhile committing\r\n");
    EXPECT_EQ(Log.Text(), "Zelko EPOS warning: The printer did not answer.\n"
                          "Zelko EPOS warning: disk I/O error while committing  \n");
}

} // namespace
