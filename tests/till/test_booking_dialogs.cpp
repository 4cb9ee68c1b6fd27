// The booking list as the clerk sees it: rows, statuses, details, and what closing it gives.
#include "uBackOfficeSyncTestSupport.h"
#include "uBookingArrivals.h"
#include "uBookingDialogs.h"
#include "uModalDriver.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRect>
#include <QTableWidget>
#include <QTimeZone>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

using TJson = nlohmann::ordered_json;

// Site number bound to the till's booking identity in SetUp; every sample booking carries the same
// value as its customer_id.
constexpr int64_t DIALOG_SITE = 3;

// Fixture for the booking list form. A store, a Qt application and a test till identity are set
// up, and that identity's booking key is bound to DIALOG_SITE before any test runs.
class TBookingListTest : public TStoreTest {
protected:
    void SetUp() override
    {
        // Widgets can only be built once a QApplication exists, so this runs before the store and
        // any form.
        EnsureApplication();
        TStoreTest::SetUp();
        FIdentity = std::make_unique<TTestTillIdentity>();
        // Binds the identity's booking key to DIALOG_SITE in this store, so the bookings in Sample
        // belong to this till's site.
        TBookingArrivals(Store()).SetSite(CurrentBookingIdentityKey(FIdentity->Identity()),
                                          DIALOG_SITE);
    }
    void TearDown() override
    {
        // The identity goes first, the reverse of the order SetUp made things in.
        FIdentity.reset();
        TStoreTest::TearDown();
    }
    // A preorder of two covers, each with its own items. The details text numbers them from 1, for
    // example "Person 1 - Adult".
    static TJson Covers()
    {
        return TJson::parse(R"({"covers":[
            {"cover_type":"Adult","items":[{"name":"Soup"},{"name":"Lamb"}]},
            {"cover_type":"Child","items":[{"name":"Pasta"},{"name":"Ice cream"}]}]})");
    }
    // Three bookings, each built to test something different. The first is full: contacts, a
    // deposit of 1250 pence, and a fractional quantity of 0.5. The second has an unreadable start
    // "soon", no party_size, and an arrival already ARRIVED. The third has an ISO UTC start and an
    // empty item list.
    static TJson Sample()
    {
        return TJson::parse(R"([
            {"id":1,"customer_id":3,"status":"CONFIRMED","starts_at":"2026-07-01 18:30:00",
             "type":"table","name":"Ada Lovelace","party_size":2,"reference":"R-1",
             "email":"ada@example.com","phone":"0123","address":"1 Analytical Row",
             "deposit_paid_pence":1250,"currency_code":"GBP",
             "items":[{"name":"Prosecco","quantity":2},{"name":"Cake","quantity":0.5}]},
            {"id":2,"customer_id":3,"status":"CONFIRMED","starts_at":"soon","type":"event",
             "name":"Charles Babbage","reference":"R-2","arrival":{"state":"ARRIVED"}},
            {"id":3,"customer_id":3,"status":"CONFIRMED","starts_at":"2026-07-01T20:00:00Z",
             "type":"table","name":"Grace Hopper","party_size":6,"reference":"R-3",
             "currency_code":"GBP","items":[]}])");
    }
    // The form shown at the work area's size, grabbed when ZELKO_TEST_GRAB_DIR is set.
    void Grab(QWidget &AForm, const QRect &AWork, const std::string &AName)
    {
        // FWork is a member, so the address handed to UseTestMonitor stays valid after this call
        // returns.
        FWork = AWork;
        UseTestMonitor(&AForm, &FWork);
        AForm.show();
        QApplication::processEvents();
        // Saving is optional. With the variable unset or empty, the form is still shown and laid
        // out, but no file is written.
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            AForm.grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
        AForm.hide();
    }
    // A cell without an item gives an empty string, so a missing cell fails the comparison instead
    // of dereferencing null.
    static std::string Cell(TBookingListForm &AForm, int ARow, int AColumn)
    {
        const QTableWidgetItem *Item = AForm.Grid()->item(ARow, AColumn);
        return Item ? Item->text().toStdString() : "";
    }

    std::unique_ptr<TTestTillIdentity> FIdentity;
    QRect FWork;
};

TEST_F(TBookingListTest, RowsShowTimesStatusesAndTables)
{
    // The first booking is reserved locally at T4 and its bill marked PAID. The list then shows
    // PAID, taken from the local bill, instead of the booking's CONFIRMED.
    TJson Bookings = Sample();
    // The first booking has a local reservation whose bill was settled at table T4.
    Store().Sql().ExecSQL(TDbKind::dbSales,
                          "INSERT INTO restaurant_tables (table_name) VALUES ('T4');");
    int32_t BillId = 0;
    std::string Key;
    std::string Error;
    // A copy with its items emptied is what gets reserved. Bookings[0] keeps its items, so the
    // details pane can still list them.
    TJson Reserved = Bookings[0];
    Reserved["items"] = TJson::array();
    // Reserves a local bill at table T4 for the booking and hands back that bill's id and its
    // arrival key.
    ASSERT_TRUE(
        TBookingArrivals(Store()).PrepareArrival(Reserved, 7, "Ann", 1, "T4", BillId, Key, Error))
        << Error;
    Store().Sql().ExecSQL(TDbKind::dbSales, "UPDATE bills SET status='PAID' WHERE id=:p1;",
                          {BillId});

    TBookingListForm Form(Store(), nullptr, Bookings);
    EXPECT_EQ(Form.windowTitle(), "Bookings and preparation");
    ASSERT_EQ(Form.Grid()->rowCount(), 3);
    // A plain "date time" start is read as UTC and shown in local time. Formatting with the C
    // locale keeps the month abbreviation independent of the machine's language.
    const QString Local = QLocale::c().toString(
        QDateTime(QDate(2026, 7, 1), QTime(18, 30), Qt::UTC).toLocalTime(), "dd MMM yyyy hh:mm");
    EXPECT_EQ(Cell(Form, 0, 0), Local.toStdString());
    EXPECT_EQ(Cell(Form, 0, 3), "2");
    EXPECT_EQ(Cell(Form, 0, 4), "PAID");
    EXPECT_EQ(Cell(Form, 0, 5), "T4");
    // Row 1 shows how gaps are filled. An unreadable start is shown as it came. A missing
    // party_size shows 0. The arrival state wins over the status. A booking with no local
    // reservation reads "Not allocated".
    EXPECT_EQ(Cell(Form, 1, 0), "soon");
    EXPECT_EQ(Cell(Form, 1, 3), "0");
    EXPECT_EQ(Cell(Form, 1, 4), "ARRIVED");
    EXPECT_EQ(Cell(Form, 1, 5), "Not allocated");
    EXPECT_EQ(Cell(Form, 2, 4), "CONFIRMED");
    // The details follow the selected first row. The deposit of 1250 pence shows as 12.50 GBP, and
    // item quantities keep their fraction, as in 0.5 x Cake.
    EXPECT_EQ(Form.Details()->toPlainText().toStdString(),
              "Booking R-1 | Ada Lovelace\nada@example.com | 0123\n1 Analytical Row\n"
              "Deposit paid: 12.50 GBP\nPreparation items:\n2 x Prosecco\n0.5 x Cake");
    EXPECT_TRUE(Form.ArrivedButton()->isEnabled());
    // The same form is grabbed at a large work area and at a small one.
    Grab(Form, QRect(0, 0, 1920, 1080), "booking_list_1920.png");
    Grab(Form, QRect(0, 0, 1024, 768), "booking_list_1024.png");
}

TEST_F(TBookingListTest, DetailsListEachPersonsPreorder)
{
    TJson Bookings = Sample();
    // Only the third booking gets a preorder, so the details below appear only once its row is
    // selected.
    Bookings[2]["preorder"] = Covers();
    TBookingListForm Form(Store(), nullptr, Bookings);
    Form.Grid()->setCurrentCell(2, 0);
    // Missing email, phone and address leave an empty " | " line and a blank line. An empty item
    // list prints "No items ordered in advance." and the covers are listed after it.
    EXPECT_EQ(Form.Details()->toPlainText().toStdString(),
              "Booking R-3 | Grace Hopper\n | \n\nDeposit paid: 0.00 GBP\nPreparation items:\n"
              "No items ordered in advance.\nPerson 1 - Adult\n  Soup\n  Lamb\n"
              "Person 2 - Child\n  Pasta\n  Ice cream");
    Grab(Form, QRect(0, 0, 1920, 1080), "booking_covers_1920.png");
    Grab(Form, QRect(0, 0, 1024, 768), "booking_covers_1024.png");
}

TEST_F(TBookingListTest, AnEmptyListOffersNothing)
{
    const TJson Empty = TJson::array();
    TBookingListForm Form(Store(), nullptr, Empty);
    // An empty list still shows one row, while Arrived stays disabled and the details pane is
    // empty.
    EXPECT_EQ(Form.Grid()->rowCount(), 1);
    EXPECT_FALSE(Form.ArrivedButton()->isEnabled());
    EXPECT_EQ(Form.Details()->toPlainText(), "");
    Grab(Form, QRect(0, 0, 1920, 1080), "booking_empty_1920.png");
    Grab(Form, QRect(0, 0, 1024, 768), "booking_empty_1024.png");

    // The driver acts on the next modal dialog. Pressing Close makes SelectBookingArrival return
    // false and leaves Chosen null.
    TModalDriver Driver;
    Driver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    TJson Chosen;
    EXPECT_FALSE(SelectBookingArrival(Store(), Empty, Chosen));
    EXPECT_TRUE(Chosen.is_null());
}

// Close and Escape both return false even with a row selected. Only Arrived returns the selected
// booking: row 1, whose id is 2.
TEST_F(TBookingListTest, OnlyTheArrivedButtonChoosesTheSelectedBooking)
{
    const TJson Bookings = Sample();
    TModalDriver Driver;
    // Selects the second row, the booking whose id is 2.
    const auto Select = [](QWidget *AModal) {
        static_cast<TBookingListForm *>(AModal)->Grid()->setCurrentCell(1, 0);
    };
    Driver.Queue([&](QWidget *AModal) {
        Select(AModal);
        ClickCaption(AModal, "Close");
    });
    TJson Chosen;
    EXPECT_FALSE(SelectBookingArrival(Store(), Bookings, Chosen));
    Driver.Queue([&](QWidget *AModal) {
        Select(AModal);
        // Escape is sent straight to the modal as a key press, the way a keyboard would send it.
        QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(AModal, &Escape);
    });
    EXPECT_FALSE(SelectBookingArrival(Store(), Bookings, Chosen));
    EXPECT_TRUE(Chosen.is_null());
    Driver.Queue([&](QWidget *AModal) {
        Select(AModal);
        ClickCaption(AModal, "Arrived / open bill");
    });
    ASSERT_TRUE(SelectBookingArrival(Store(), Bookings, Chosen));
    EXPECT_EQ(Chosen["id"], 2);
}

} // namespace
