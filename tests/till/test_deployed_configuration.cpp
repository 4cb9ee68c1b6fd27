// A configuration deployed from the back office shows on the till screen at once, as a local
// edit does: no restart, and not before the dialog in front of the screen has closed.
#include "uBackOfficeConfiguration.h"
#include "uBackOfficeSettings.h"
#include "uBackOfficeSyncTestSupport.h"
#include "uCatalogStore.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using TJson = nlohmann::ordered_json;

// Fixture whose back office is a stub: each sync receives whatever FAnswer holds at that moment,
// so a test deploys a configuration by setting FAnswer and syncing.
class TDeployedConfigurationTest : public TTillScreenTest {
protected:
    TDeployedConfigurationTest()
    {
        // The stub ignores the request arguments, writes FAnswer into the response and always
        // reports success.
        FServiceOptions.BackOfficePost = [this](const std::string &, const std::string &,
                                                std::string &AResponse, std::string &) {
            AResponse = FAnswer;
            return true;
        };
    }
    void SetUp() override
    {
        // The identity is made and its machine id path put into the options before the base SetUp
        // runs, so the path is already there when that SetUp starts.
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        // The first sync gets a plain ok that carries no settings, so each test starts from the
        // till's own configuration.
        FAnswer = R"({"ok":true})";
        SyncBackOfficeNow(*FStore, Services().BackOffice());
    }
    void TearDown() override
    {
        // The back office is stopped first, before the identity it was given is released and the
        // base fixture tears down.
        Services().BackOffice().Stop();
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }

    // The till's own configuration with a lemonade and its tile on the default page.
    TJson ConfigurationWithALemonade()
    {
        // Starting from the till's own configuration means the deployment changes only the group,
        // product and tile added below.
        TJson Values = TBackOfficeConfiguration(*FStore).Build();
        const std::string Page = FStore->Catalog().GetDefaultPageCode();
        Values["groups"].push_back(
            {{"id", 1}, {"dept_code", "DRINKS"}, {"dept_name", "Drinks"}, {"page_code", Page}});
        // The new product id is one more than the largest one present. For example, ids 3 and 7
        // give 8, and an empty list gives 1.
        int64_t ProductId = 0;
        for (const TJson &Product : Values["products"])
            ProductId = std::max(ProductId, Product["id"].get<int64_t>());
        ++ProductId;
        // department_id 1 points at the group with id 1 pushed just above.
        Values["products"].push_back({{"id", ProductId},
                                      {"department_id", 1},
                                      {"plu_code", "LEMON"},
                                      {"name", "Lemonade"},
                                      {"price", 1.8}});
        int64_t ButtonId = 0;
        for (const TJson &Button : Values["menu_buttons"])
            ButtonId = std::max(ButtonId, Button["id"].get<int64_t>());
        // The button id is worked out the same way as the product id. The tile sits at row 1,
        // column 1 of the LEFT zone on the default page and sells the new product.
        Values["menu_buttons"].push_back({{"id", ButtonId + 1},
                                          {"page_code", Page},
                                          {"layout_orientation", "LANDSCAPE"},
                                          {"zone_code", "LEFT"},
                                          {"row_idx", 1},
                                          {"col_idx", 1},
                                          {"row_span", 1},
                                          {"col_span", 1},
                                          {"button_kind", "PRODUCT"},
                                          {"caption", "Lemonade"},
                                          {"product_id", ProductId}});
        return Values;
    }
    void Deploy(int64_t ADeploymentId, const TJson &AValues)
    {
        // The deployment arrives as settings carrying its id and values. FAnswer is set back to a
        // plain ok after the sync, so a later sync does not deploy the same configuration again.
        FAnswer = TJson{{"ok", true},
                        {"settings", {{"deployment_id", ADeploymentId}, {"values", AValues}}}}
                      .dump();
        SyncBackOfficeNow(*FStore, Services().BackOffice());
        FAnswer = R"({"ok":true})";
        // The till must acknowledge the deployment as APPLIED; if it does not, its acknowledgement
        // message is printed.
        EXPECT_EQ(TBackOfficeSettings(*FStore).Text("backoffice_ack_status", ""), "APPLIED")
            << TBackOfficeSettings(*FStore).Text("backoffice_ack_message", "");
    }
    bool ShowsTile(const std::string &ACaption) const
    {
        const TPosActionButtonArray &Buttons = FForm->ActionButtons();
        return std::any_of(Buttons.begin(), Buttons.end(), [&](const TPosActionButton &AButton) {
            return AButton.Caption == ACaption;
        });
    }

    std::unique_ptr<TTestTillIdentity> FIdentity;
    std::string FAnswer;
};

TEST_F(TDeployedConfigurationTest, ADeployedProductButtonShowsWithoutARestart)
{
    // Checked first, so the tile seen later can only have come from the deployment.
    ASSERT_FALSE(ShowsTile("Lemonade"));
    Deploy(1, ConfigurationWithALemonade());
    // Only events are processed here, with no restart, until the tile shows.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ShowsTile("Lemonade"); }, "the deployed tile"));

    // The tile sells the deployed product.
    AddClerk(5, "Sam", "STANDARD");
    SignOn(CLERK_CODE);
    PressTile("Lemonade");
    ASSERT_TRUE(Sale().CurrentBill().HasBill());
    ASSERT_EQ(Sale().Bill().Lines.size(), 1u);
    EXPECT_EQ(Sale().Bill().Lines[0].ProductName, "Lemonade");
}

TEST_F(TDeployedConfigurationTest, TheScreenWaitsForTheDialogInFront)
{
    // The box is owned by the form, blocks the whole application and deletes itself on close.
    QMessageBox *Box = new QMessageBox(QMessageBox::Information, "Zelko EPOS", "In front",
                                       QMessageBox::Ok, FForm.get());
    Box->setAttribute(Qt::WA_DeleteOnClose);
    Box->setWindowModality(Qt::ApplicationModal);
    Box->show();
    // The box must be the active modal widget before the deployment, so the deployment lands while
    // it is in front.
    ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeModalWidget() == Box; },
                                   "the box in front"));
    Deploy(1, ConfigurationWithALemonade());
    // The screen has looked once and waits for the box to go.
    const QTimer *Waiting = FForm->findChild<QTimer *>("DeployedConfigurationTimer");
    ASSERT_NE(Waiting, nullptr);
    // An active timer with a positive interval means the screen has looked once and is polling for
    // the box to close.
    ASSERT_TRUE(ProcessEventsUntil([&] { return Waiting->isActive() && Waiting->interval() > 0; },
                                   "the screen to wait for the box"));
    EXPECT_FALSE(ShowsTile("Lemonade"));
    Box->close();
    // Once the box closes, the waiting screen picks up the deployed tile.
    EXPECT_TRUE(ProcessEventsUntil([&] { return ShowsTile("Lemonade"); }, "the deployed tile"));
}

} // namespace
