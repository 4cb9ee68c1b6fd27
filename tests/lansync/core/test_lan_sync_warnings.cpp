// The LAN sync's warning lines: a line repeated within the minute is left out, and what one
// till has written never holds back another's.
#include "uLanSyncWarning.h"
#include "uTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(LanSyncWarningsTest, ARepeatedLineIsWrittenOnceAndEachOwnerKeepsItsOwn)
{
    const std::string Refused = "could not exchange with 10.0.0.2: Connection refused";
    const std::string Other = "could not exchange with 10.0.0.3: Connection refused";
    TLanSyncWarnings Till;
    TLanSyncWarnings Peer;
    TStandardErrorCapture Errors;
    Till.Write(Refused);
    Till.Write(Refused);
    Till.Write(Other);
    Till.Write(Refused);
    Peer.Write(Refused);
    const std::string Line = "Zelko EPOS warning: LAN sync: ";
    EXPECT_EQ(Errors.Text(), Line + Refused + "\n" + Line + Other + "\n" + Line + Refused + "\n");
}

} // namespace
