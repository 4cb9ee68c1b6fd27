// An answer's settings deployment, its acknowledgement and the LAN provisioning hand-off.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeDeployment.h"
#include "uBackOfficeSettings.h"
#include "uCoreStore.h"
#include "uDeploymentNames.h"
#include "uGuiTestSupport.h"
#include "uLanAttendanceSync.h"
#include "uLanSyncProtocol.h"
#include "uPeerPresence.h"
#include "uPrinterSandbox.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each test runs against a fresh store, with a peer presence and a LAN attendance sync built on it
// so the coordinator's provisioning can be reached through FLanSync.
class TDeploymentAnswerTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        FPresence = std::make_unique<TPeerPresence>(Store(), FIdentity);
        // The sync gets a reference to *FPresence, so the presence must be created first and must
        // outlive it.
        FLanSync = std::make_unique<TLanAttendanceSync>(Store(), *FPresence, 0);
    }
    void TearDown() override
    {
        // The sync is released before the presence it refers to, the reverse of the order SetUp
        // built them in.
        FLanSync.reset();
        FPresence.reset();
        // FLocal is only set by UseTheCoordinator, so the variable is only removed when this test
        // redirected it.
        if (FLocal)
            unsetenv("LOCALAPPDATA");
        TStoreTest::TearDown();
    }

    // The real coordinator, its LAN database in a folder of the test's own; without a till
    // identity it starts no worker.
    void UseTheCoordinator()
    {
        EnsureApplication();
        FLocal = std::make_unique<TTempDir>();
        // The third argument 1 overwrites any LOCALAPPDATA already set, so the coordinator's
        // database lands in the temporary folder.
        setenv("LOCALAPPDATA", FLocal->Path().c_str(), 1);
    }

    std::unique_ptr<TTempDir> FLocal;
    // Its workers' server on any free port.
    const TTillIdentity FIdentity;
    std::unique_ptr<TPeerPresence> FPresence;
    std::unique_ptr<TLanAttendanceSync> FLanSync;

    // The answer, its LAN parts handed to ALan.
    TBackOfficeAnswerResult Answer(const std::string &AText, const TBackOfficeLanHooks &ALan = {})
    {
        return TBackOfficeAnswerApplier(Store(), SandboxPrinters(), ALan)
            .Apply(AText, TBackOfficeRequestFacts());
    }

    // Joins id, status and message with "|"; with nothing stored the defaults give "0||", which
    // the cases use to mean no acknowledgement was written.
    std::string Acknowledgement()
    {
        return TBackOfficeSettings(Store()).Text("backoffice_ack_deployment_id", "0") + "|" +
               TBackOfficeSettings(Store()).Text("backoffice_ack_status", "") + "|" +
               TBackOfficeSettings(Store()).Text("backoffice_ack_message", "");
    }
};

struct TSettingsCase {
    const char *Name;
    const char *Version; // the applied version before the answer
    const char *Answer;
    const char *Acknowledgement;
    const char *VersionAfter;
    bool Changed;
};

TEST_F(TDeploymentAnswerTest, DeploymentsAreAppliedOnceAndAlwaysAcknowledged)
{
    // "already applied" has deployment 7 against version 7, so nothing changes yet it is still
    // acknowledged; "refused" deploys an empty users list, which fails, so the version stays 7
    // while the failure is acknowledged under 8.
    const TSettingsCase Cases[] = {
        {"nothing", "7", R"({"ok":true})", "0||", "7", false},
        {"not an object", "7", R"({"ok":true,"settings":[1]})", "0||", "7", false},
        {"already applied", "7",
         R"({"ok":true,"settings":{"deployment_id":7,"values":{"till_name":"X"}}})",
         "7|APPLIED|Configuration applied by Windows till.", "7", false},
        {"applied", "7", R"({"ok":true,"settings":{"deployment_id":8,"values":{"till_name":"X"}}})",
         "8|APPLIED|Configuration applied by Windows till.", "8", true},
        {"refused", "7", R"({"ok":true,"settings":{"deployment_id":8,"values":{"users":[]}}})",
         "8|FAILED|The configuration must contain an active administrator.", "7", false},
        {"no values", "7", R"({"ok":true,"settings":{"deployment_id":8}})",
         "8|FAILED|The settings deployment has no values.", "7", false},
        {"id zero leaves nothing", "0", R"({"ok":true,"settings":{"deployment_id":0,"values":{}}})",
         "0||", "0", false},
    };
    for (const TSettingsCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // All cases share one store, so the version and the three acknowledgement settings are
        // reset before each answer.
        TBackOfficeSettings(Store()).Put("backoffice_settings_version", Case.Version);
        TBackOfficeSettings(Store()).Put("backoffice_ack_deployment_id", "0");
        TBackOfficeSettings(Store()).Put("backoffice_ack_status", "");
        TBackOfficeSettings(Store()).Put("backoffice_ack_message", "");
        const TBackOfficeAnswerResult Outcome = Answer(Case.Answer);
        EXPECT_TRUE(Outcome.Accepted);
        EXPECT_EQ(Outcome.Error, "");
        EXPECT_EQ(Acknowledgement(), Case.Acknowledgement);
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("backoffice_settings_version", "0"),
                  Case.VersionAfter);
        EXPECT_EQ(Outcome.Changed, Case.Changed);
        // A deployment's result goes up at once, whatever it was.
        EXPECT_EQ(Outcome.RepeatSoon,
                  std::string(Case.Answer).find("\"settings\":{") != std::string::npos);
    }
}

// Names this till does not take (a newer service's) fail nothing: the rest is applied, and the
// acknowledgement names them, so the back office knows they changed nothing.
TEST_F(TDeploymentAnswerTest, WhatTheTillDoesNotTakeIsNamedInTheAcknowledgement)
{
    TBackOfficeSettings(Store()).Put("backoffice_settings_version", "7");
    const TBackOfficeAnswerResult Outcome = Answer(R"({"ok":true,"settings":{"deployment_id":8,
        "values":{"preferences":{"till_name":"Bar","tip_jar_enabled":true},
                  "kiosk_mode":true,"loyalty_cards":[]}}})");
    EXPECT_TRUE(Outcome.Changed);
    // The untaken names come in sorted order, and one nested under preferences is written with its
    // dotted path.
    EXPECT_EQ(Acknowledgement(), "8|APPLIED|Configuration applied by Windows till. Not applied: "
                                 "kiosk_mode, loyalty_cards, preferences.tip_jar_enabled.");
    const TAppPreferences Preferences = Store().Core().LoadPreferences();
    EXPECT_EQ(Preferences.TillName, "Bar");
    // Read only from "preferences" when it is there, as the acknowledgement says.
    EXPECT_FALSE(Preferences.KioskMode);

    // Every name of the till's own configuration, which the back office may deploy back, is
    // one it takes.
    EXPECT_EQ(DeploymentNamesNotTaken(TBackOfficeConfiguration(Store()).Build()),
              std::vector<std::string>());
}

TEST_F(TDeploymentAnswerTest, OnlyTheNamedAcknowledgementIsClearedAndBeforeTheNextDeployment)
{
    // An acknowledgement for deployment 9 is seeded, so an answer acknowledging 8 must leave it in
    // place.
    TBackOfficeDeployment(Store(), {}).RecordSettingsResult(9, "APPLIED", SETTINGS_APPLIED_MESSAGE);
    Answer(R"({"ok":true,"acknowledged_deployment_id":8})");
    EXPECT_EQ(Acknowledgement(), "9|APPLIED|Configuration applied by Windows till.");

    // Acknowledging 9 clears the stored one before deployment 10 is applied; an empty values
    // object is applied and counts as a change.
    const TBackOfficeAnswerResult Outcome = Answer(R"({"ok":true,"acknowledged_deployment_id":9,
        "settings":{"deployment_id":10,"values":{}}})");
    EXPECT_TRUE(Outcome.Changed);
    EXPECT_EQ(Acknowledgement(), "10|APPLIED|Configuration applied by Windows till.");
}

TEST_F(TDeploymentAnswerTest, TheLanProvisioningErrorIsKeptAndTheCycleStillSucceeds)
{
    using TProvisioning = decltype(TBackOfficeLanHooks::Provisioning);
    struct TCase {
        const char *Name;
        TProvisioning Handler;
        const char *Stored;
    };
    // Written by the "refused" handler only; the answer names no till group, yet the handler is
    // expected to receive 1.
    int32_t SeenGroup = 0;
    const TCase Cases[] = {
        {"the coordinator", {}, "Unsupported LAN attendance provisioning version."},
        {"refused",
         [&](const nlohmann::json &, int32_t AGroup, std::string &AError) {
             SeenGroup = AGroup;
             // The surrounding spaces are trimmed before storing, as the expected text shows.
             AError = "  The till group does not match. ";
             return false;
         },
         "The till group does not match."},
        {"stored", [](const nlohmann::json &, int32_t, std::string &) { return true; }, ""},
        {"throws",
         [](const nlohmann::json &, int32_t, std::string &) -> bool {
             // A thrown exception's message is stored as the error, while the answer is still
             // accepted with no error.
             throw std::runtime_error("keys unreadable");
         },
         "keys unreadable"},
    };
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Only the coordinator case redirects LOCALAPPDATA; FLocal then stays set for the
        // remaining cases until TearDown.
        if (!Case.Handler)
            UseTheCoordinator();
        // The coordinator is what the till's services connect.
        TBackOfficeLanHooks Lan;
        Lan.Provisioning = Case.Handler;
        // An empty handler is replaced by one that forwards to the fixture's LAN sync.
        if (!Lan.Provisioning)
            Lan.Provisioning = [this](const nlohmann::json &AData, int32_t ATillGroup,
                                      std::string &AError) {
                return FLanSync->ApplyProvisioning(AData, ATillGroup, AError);
            };
        const TBackOfficeAnswerResult Outcome =
            Answer(R"({"ok":true,"lan_sync":{"available":true,"protocol_version":2}})", Lan);
        EXPECT_TRUE(Outcome.Accepted);
        EXPECT_EQ(Outcome.Error, "");
        EXPECT_EQ(TBackOfficeSettings(Store()).Text("lan_attendance_last_error", "<none>"),
                  Case.Stored);
    }
    EXPECT_EQ(SeenGroup, 1);
}

} // namespace
