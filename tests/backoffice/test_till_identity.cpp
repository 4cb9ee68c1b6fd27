// The computer's name as the till's name: the environment's name trimmed, else the host name.
#include "uSystem.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <cstdlib>
#include <string>

namespace {

// Puts the variable back as it was when the test ends.
class TKeptEnvironment {
public:
    explicit TKeptEnvironment(const char *AName) : FName(AName)
    {
        const char *Value = std::getenv(AName);
        FHad = Value != nullptr;
        FValue = Value ? Value : "";
    }
    ~TKeptEnvironment()
    {
        if (FHad)
            setenv(FName.c_str(), FValue.c_str(), 1);
        else
            unsetenv(FName.c_str());
    }

private:
    std::string FName;
    std::string FValue;
    bool FHad = false;
};

TEST(TTillIdentityTest, TheMachineNameComesFromTheEnvironmentElseTheHostName)
{
    const TKeptEnvironment Kept("COMPUTERNAME");
    std::string Host = HostName();
    if (Host.empty())
        Host = "Windows till";
    const struct {
        const char *Value; // nullptr: unset
        std::string Expected;
    } Cases[] = {
        {"  FRONT-TILL  ", "FRONT-TILL"},
        {"BAR 2", "BAR 2"},
        {"   ", Host},
        {"", Host},
        {nullptr, Host},
    };
    for (const auto &Case : Cases) {
        if (Case.Value)
            setenv("COMPUTERNAME", Case.Value, 1);
        else
            unsetenv("COMPUTERNAME");
        EXPECT_EQ(ZelkoEposMachineName(), Case.Expected) << (Case.Value ? Case.Value : "unset");
    }
    EXPECT_FALSE(ZelkoEposMachineName().empty());
}

} // namespace
