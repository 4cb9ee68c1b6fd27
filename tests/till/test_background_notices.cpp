// What the back-office sync has to tell the clerk shows in a box in front of the screen while
// the sync goes on: a till left alone with its printer unplugged still sends its sales and
// takes and acknowledges its online orders.
#include "uBackOfficeSyncTestSupport.h"
#include "uOnlineOrderFixture.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uTillTestSupport.h"

#include <QApplication>
#include <QMessageBox>

#include <nlohmann/json.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using TJson = nlohmann::ordered_json;

class TBackgroundNoticeTest : public TTillScreenTest {
protected:
    TBackgroundNoticeTest()
    {
        FServiceOptions.BackOfficePost = [this](const std::string &, const std::string &ABody,
                                                std::string &AResponse, std::string &) {
            std::lock_guard<std::mutex> Lock(FLock);
            FRequests.push_back(TJson::parse(ABody));
            AResponse = FAnswer;
            FAnswer = R"({"ok":true})";
            return true;
        };
    }
    void SetUp() override
    {
        FIdentity = std::make_unique<TTestTillIdentity>();
        FServiceOptions.MachineIdPath = FIdentity->Identity().MachineIdPath();
        TTillScreenTest::SetUp();
        OpenTillForOnlineOrders(*FStore);
    }
    void TearDown() override
    {
        Services().BackOffice().Stop();
        FIdentity.reset();
        TTillScreenTest::TearDown();
    }

    // The next answer brings the orders; later answers bring nothing.
    void AnswerNextWith(const TJson &AAnswer)
    {
        std::lock_guard<std::mutex> Lock(FLock);
        FAnswer = AAnswer.dump();
    }
    TJson LastRequest()
    {
        std::lock_guard<std::mutex> Lock(FLock);
        return FRequests.empty() ? TJson() : FRequests.back();
    }
    size_t Requests()
    {
        std::lock_guard<std::mutex> Lock(FLock);
        return FRequests.size();
    }
    QMessageBox *NoticeBox() { return Services().Notices().Box(); }
    // A cash sale stored as the till stores one, waiting to be sent.
    void PaidSale()
    {
        const int32_t BillId = FStore->Sales().CreateBill(5, "Sam", false);
        FStore->Sales().AddProductVariantToBill(BillId, FProductId, "Tea", Amount(2.0), 1.0, 1.0);
        FStore->Sales().AddBillTender(BillId, "TENDER_CASH", "Cash", Amount(2.0));
        FStore->FinalizeBillAsCash(BillId, 5, "Sam", "CASH", "");
    }
    static bool Carries(const TJson &ARequest, const char *AArray, const char *AKey,
                        const TJson &AValue)
    {
        if (!ARequest.is_object() || !ARequest.contains(AArray))
            return false;
        for (const TJson &Row : ARequest[AArray])
            if (Row.contains(AKey) && Row[AKey] == AValue)
                return true;
        return false;
    }

    std::unique_ptr<TTestTillIdentity> FIdentity;
    std::mutex FLock;
    std::string FAnswer = R"({"ok":true})";
    std::vector<TJson> FRequests;
    int32_t FProductId = 0;
};

TEST_F(TBackgroundNoticeTest, APrintingWarningLeftOpenHoldsNoSyncCycle)
{
    FProductId = AddProduct("TEA", "Tea", 2.0);
    // No receipt printer is attached: the order's ticket cannot print.
    AnswerNextWith({{"ok", true}, {"online_orders", {OnlineOrder("K1")}}});
    SyncBackOfficeNow(*FStore, Services().BackOffice());
    ASSERT_NE(NoticeBox(), nullptr);
    EXPECT_TRUE(NoticeBox()->isVisible());
    EXPECT_EQ(NoticeBox()->windowTitle(), "Online order printing");
    EXPECT_TRUE(NoticeBox()->text().contains("will not be printed again automatically"))
        << NoticeBox()->text().toStdString();

    // Three more cycles with the box still open: the order is acknowledged and a sale made
    // meanwhile goes up.
    PaidSale();
    for (int Cycle = 0; Cycle < 3; ++Cycle) {
        const size_t Before = Requests();
        Services().BackOffice().RequestSync();
        CollectBackOfficeCycle(Services().BackOffice());
        EXPECT_GT(Requests(), Before) << "cycle " << Cycle;
        if (Cycle == 0) {
            EXPECT_TRUE(Carries(LastRequest(), "online_order_acknowledgements", "order_key", "K1"))
                << LastRequest().dump();
            EXPECT_EQ(LastRequest()["sales"].size(), 1u) << LastRequest().dump();
            AnswerNextWith({{"ok", true}, {"accepted_online_order_keys", {"K1"}}});
        }
    }
    EXPECT_TRUE(FStore->Sales().BuildOnlineOrderAcknowledgements().empty());
    ASSERT_NE(NoticeBox(), nullptr);
    EXPECT_TRUE(NoticeBox()->isVisible());

    // A second warning while the first shows: still one box, and one line in the log.
    QMessageBox *First = NoticeBox();
    TStandardErrorCapture Errors;
    AnswerNextWith({{"ok", true}, {"online_orders", {OnlineOrder("K2")}}});
    Services().BackOffice().RequestSync();
    CollectBackOfficeCycle(Services().BackOffice());
    EXPECT_EQ(NoticeBox(), First);
    int Boxes = 0;
    for (QWidget *Widget : QApplication::topLevelWidgets())
        if (Widget->objectName() == "BackgroundNoticeBox" && Widget->isVisible())
            ++Boxes;
    EXPECT_EQ(Boxes, 1);
    const std::string Log = Errors.Text();
    const std::string Line = "Back Office sync: Online order printing: ";
    ASSERT_NE(Log.find(Line), std::string::npos) << Log;
    EXPECT_EQ(Log.find(Line, Log.find(Line) + 1), std::string::npos) << Log;

    // Closed, the next warning has a box again.
    First->close();
    ASSERT_TRUE(ProcessEventsUntil([&] { return NoticeBox() == nullptr; }, "the box to go"));
}

} // namespace
