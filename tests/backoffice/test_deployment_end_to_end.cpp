// A configuration copied from one till to another through our back-office program running as
// a child on 127.0.0.1: the front till syncs its set-up, `deploy` queues it for a fresh back
// till, and the back till applies it with its next sync and acknowledges it; a deployment the
// back till refuses comes back "FAILED" and leaves its databases as they were.
#include "uBackOfficeAnswerApplier.h"
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeHttp.h"
#include "uBackOfficeProtocol.h"
#include "uBackOfficeServiceFixture.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSync.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uCoreStore.h"
#include "uPrinterSandbox.h"
#include "uSettingsRecords.h"
#include "uTestSupport.h"
#include "uTillIdentity.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

const char DEPLOYMENT_EMAIL[] = "owner@example.com";
const char APPLIED[] = "Configuration applied by Windows till.";

// One till: its own store folder, configuration folder and machine id.
struct TTill {
    TTill(const IClock &AClock, const std::string &ACode, const std::string &AMachineId)
        : Store(std::make_unique<TStore>(Dir.Path(), AClock))
    {
        Store->InitAll();
        Identity = std::make_unique<TTestTillIdentity>(DEPLOYMENT_EMAIL, ACode, AMachineId);
    }
    TTempDir Dir;
    std::unique_ptr<TStore> Store;
    std::unique_ptr<TTestTillIdentity> Identity;
};

class TDeploymentEndToEndTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sync runs on the application's timer.
        EnsureApplication();
        const std::string Code = "code-for-" + BackOfficeEmailKey(DEPLOYMENT_EMAIL);
        FFront = std::make_unique<TTill>(FClock, Code, "4f1c2a9e0b7d4c3e8a6f5b2d1c0e9f8a");
        const std::string FrontHash = FFront->Identity->Identity().TillMachineHash();
        FBack = std::make_unique<TTill>(FClock, Code, "b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0");
        const std::string BackHash = FBack->Identity->Identity().TillMachineHash();
        ASSERT_NE(FrontHash, BackHash);
        // The account is stored before the program serves, as it holds a SQLite store alone;
        // the commands run beside it.
        FStoreText = "sqlite:" + FServiceDir.Path() + "deployments.sqlite";
        {
            const auto Opened = OpenBackOfficeStore(FStoreText);
            Opened->AddAccount(BackOfficeEmailKey(DEPLOYMENT_EMAIL), Sha256Hex(Code));
            Opened->AddTill(BackOfficeEmailKey(DEPLOYMENT_EMAIL),
                            BackOfficeMachineHashKey(FrontHash), "Front till");
            Opened->AddTill(BackOfficeEmailKey(DEPLOYMENT_EMAIL),
                            BackOfficeMachineHashKey(BackHash), "Back till");
        }
        // The service in the test program only lends its certificates to the child.
        FCertificates = std::make_unique<TTestBackOfficeService>();
        FChild.emplace(*FCertificates, FStoreText);
        ASSERT_NE(FChild->Port(), 0) << FChild->StandardError();
        FRoute = FChild->Route();
    }
    void TearDown() override
    {
        FLink.reset();
        FCurrent = nullptr;
        // Each identity puts back what the one before it set.
        FBack.reset();
        FFront.reset();
        FChild.reset();
        FCertificates.reset();
    }

    // The program runs as ATill from here on.
    void Use(TTill &ATill)
    {
        // Each till has its own link on its own store; the answers of both are recorded.
        FLink.reset();
        FCurrent = ATill.Store.get();
        FLink = std::make_unique<TBackOfficeLink>(
            *FCurrent, FPrinters, ATill.Identity->Identity(),
            [this, ToService = BackOfficeRoutePost(FRoute)](
                const std::string &APath, const std::string &ABody, std::string &AResponse,
                std::string &AError) {
                const bool Posted = ToService(APath, ABody, AResponse, AError);
                std::lock_guard<std::mutex> Guard(FLock);
                FAnswers.push_back(AResponse);
                return Posted;
            });
        ATill.Identity->Use();
    }
    // `deploy` to the back till, from the front till or from a file holding AValues.
    void Deploy(const std::optional<TJson> &AValues = std::nullopt)
    {
        std::vector<std::string> Args = {"deploy", "--email", DEPLOYMENT_EMAIL, "--till",
                                         "Back till"};
        if (AValues) {
            const std::string File = FServiceDir.Path() + "configuration.json";
            WriteFileText(File, AValues->dump());
            Args.insert(Args.end(), {"--file", File});
        } else {
            Args.insert(Args.end(), {"--from-till", "Front till"});
        }
        std::string Out;
        std::string Error;
        ASSERT_EQ(RunBackOfficeCommandOn(FStoreText, Args, Out, Error), 0) << Error;
        EXPECT_NE(Out.find("queued; the till applies it with its next sync."), std::string::npos)
            << Out;
    }
    // `deploy list`: "id|till|status|message" per deployment.
    std::vector<std::string> Listed()
    {
        std::string Out;
        std::string Error;
        EXPECT_EQ(RunBackOfficeCommandOn(
                      FStoreText, {"deploy", "list", "--email", DEPLOYMENT_EMAIL}, Out, Error),
                  0)
            << Error;
        std::vector<std::string> Lines;
        size_t Start = 0;
        for (size_t End; (End = Out.find('\n', Start)) != std::string::npos; Start = End + 1) {
            const TJson Line = TJson::parse(Out.substr(Start, End - Start));
            Lines.push_back(std::to_string(Line["deployment_id"].get<int64_t>()) + "|" +
                            Line["till_name"].get<std::string>() + "|" +
                            Line["status"].get<std::string>() + "|" +
                            Line["message"].get<std::string>());
        }
        return Lines;
    }
    // The last answer that carried a deployment.
    std::string DeployingAnswer()
    {
        std::lock_guard<std::mutex> Guard(FLock);
        for (auto Answer = FAnswers.rbegin(); Answer != FAnswers.rend(); ++Answer)
            if (Answer->find("\"settings\"") != std::string::npos)
                return *Answer;
        return std::string();
    }
    // The store in use, but for the acknowledgement's rows: once it went up and was answered
    // they stay, emptied.
    std::string DumpWithoutAcknowledgement()
    {
        std::string Kept;
        std::istringstream Lines(DumpStore(*FCurrent));
        for (std::string Line; std::getline(Lines, Line);)
            if (Line.rfind("backoffice_ack_", 0) != 0)
                Kept += Line + "\n";
        return Kept;
    }
    std::string Caption(const char *AFunctionCode)
    {
        return FCurrent->Sql().QueryString(TDbKind::dbCatalog,
                                           "SELECT caption FROM menu_layout_buttons WHERE "
                                           "function_code=:p1 LIMIT 1;",
                                           {AFunctionCode}, "<none>");
    }

    TTestClock FClock;
    TTempDir FServiceDir;
    std::string FStoreText;
    std::unique_ptr<TTestBackOfficeService> FCertificates;
    std::optional<TBackOfficeServiceChild> FChild;
    THttpsTestRoute FRoute;
    std::unique_ptr<TTill> FFront;
    std::unique_ptr<TTill> FBack;
    // The store of the till the program runs as.
    TStore *FCurrent = nullptr;
    std::mutex FLock;
    std::vector<std::string> FAnswers;
    const TPrinterConnections FPrinters = SandboxPrinters();
    std::unique_ptr<TBackOfficeLink> FLink;
};

TEST_F(TDeploymentEndToEndTest, AnotherTillsConfigurationIsAppliedOnceAndAcknowledged)
{
    Use(*FFront);
    TStore &Front = *FFront->Store;
    Front.Sql().ExecSQL(TDbKind::dbCatalog,
                        "INSERT INTO product_departments (id, dept_code, dept_name, "
                        "page_code, sort_order) VALUES (3, 'D3', 'Drinks', 'MAIN', 2)");
    Front.Sql().ExecSQL(TDbKind::dbCatalog,
                        "INSERT INTO products (id, department_id, plu_code, name, "
                        "price) VALUES (7, 3, 'P7', 'Cola', 2.5)");
    Front.Sql().ExecSQL(TDbKind::dbSales,
                        "INSERT INTO restaurant_tables (table_name) VALUES ('T1'), ('T2');");
    TAppPreferences Preferences = Front.Core().LoadPreferences();
    Preferences.VatRate = 5.0;
    Front.SavePreferences(Preferences);
    SyncBackOfficeNow(*FCurrent, *FLink);
    const TJson FrontSnapshot = TBackOfficeConfiguration(*FCurrent).Build();

    Use(*FBack);
    ASSERT_NE(TBackOfficeConfiguration(*FCurrent).Build(), FrontSnapshot);
    Deploy();
    SyncBackOfficeNow(*FCurrent, *FLink);
    EXPECT_EQ(Listed(), std::vector<std::string>{std::string("1|Back till|APPLIED|") + APPLIED});
    EXPECT_EQ(TBackOfficeSettings(*FCurrent).Text("backoffice_settings_version", ""), "1");
    // Acknowledged and answered: nothing is left to send.
    EXPECT_EQ(TBackOfficeSettings(*FCurrent).Text("backoffice_ack_deployment_id", ""), "0");
    const TJson BackSnapshot = TBackOfficeConfiguration(*FCurrent).Build();
    for (const auto &[Section, Value] : FrontSnapshot.items())
        EXPECT_EQ(BackSnapshot.value(Section, TJson()), Value) << Section;
    EXPECT_EQ(BackSnapshot.size(), FrontSnapshot.size());

    // The same deployment heard again, after a change made on this till, changes nothing.
    const std::string Answer = DeployingAnswer();
    ASSERT_NE(Answer, "");
    FCurrent->Sql().ExecSQL(TDbKind::dbCatalog, "UPDATE products SET name='Cola Zero' WHERE id=7;");
    FLink->Stop();
    const std::string Before = DumpStore(*FCurrent);
    const TBackOfficeAnswerResult Result =
        TBackOfficeAnswerApplier(*FCurrent, SandboxPrinters(), {})
            .Apply(Answer, TBackOfficeRequestFacts());
    EXPECT_TRUE(Result.Accepted);
    EXPECT_EQ(Result.Error, "");
    EXPECT_FALSE(Result.Changed);
    // Its acknowledgement goes up again and is cleared once answered.
    EXPECT_EQ(TBackOfficeSettings(*FCurrent).Text("backoffice_ack_deployment_id", ""), "1");
    SyncBackOfficeNow(*FCurrent, *FLink);
    EXPECT_EQ(DumpStore(*FCurrent), Before);
    EXPECT_EQ(Listed(), std::vector<std::string>{std::string("1|Back till|APPLIED|") + APPLIED});
}

TEST_F(TDeploymentEndToEndTest, ARefusedDeploymentComesBackFailedAndChangesNothing)
{
    Use(*FFront);
    SyncBackOfficeNow(*FCurrent, *FLink);
    const struct {
        const char *Name;
        std::optional<TJson> Values; // none: the front till's configuration
        const char *Message;
    } Cases[] = {
        {"a table under an open bill", std::nullopt,
         "restaurant_tables removes a table used by an open or stored bill."},
        {"a colliding layout", TJson::parse(COLLIDING_LAYOUT_DEPLOYMENT), COLLIDING_LAYOUT_REFUSAL},
    };
    Use(*FBack);
    // The back till has a table of its own, with a bill open at it.
    FCurrent->Sql().ExecSQL(TDbKind::dbSales,
                            "INSERT INTO restaurant_tables (id, table_name) VALUES (9, 'T9');");
    FCurrent->Sql().ExecSQL(TDbKind::dbSales,
                            "INSERT INTO bills (bill_no, user_id, status, table_id) "
                            "VALUES (1, 1, 'OPEN', 9);");
    SyncBackOfficeNow(*FCurrent, *FLink);
    std::vector<std::string> Expected;
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Before = DumpWithoutAcknowledgement();
        Deploy(Case.Values);
        SyncBackOfficeNow(*FCurrent, *FLink);
        Expected.push_back(std::to_string(Expected.size() + 1) + "|Back till|FAILED|" +
                           Case.Message);
        EXPECT_EQ(Listed(), Expected);
        EXPECT_EQ(DumpWithoutAcknowledgement(), Before);
    }
}

TEST_F(TDeploymentEndToEndTest, EurosOnATillWithoutTradingDataRenameTheQuickCashButtons)
{
    Use(*FBack);
    ASSERT_EQ(Caption("QUICK_5"), "£5");
    Deploy(TJson{{"currency_code", "EUR"}});
    SyncBackOfficeNow(*FCurrent, *FLink);
    EXPECT_EQ(Listed(), std::vector<std::string>{std::string("1|Back till|APPLIED|") + APPLIED});
    EXPECT_EQ(FCurrent->Core().LoadPreferences().CurrencyCode, "EUR");
    for (const char *Code : {"QUICK_5", "QUICK_10", "QUICK_20", "QUICK_50"})
        EXPECT_EQ(Caption(Code), std::string("€") + (Code + 6)) << Code;
}

} // namespace
