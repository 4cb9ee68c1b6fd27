// The admin, manager and end-of-day menus, offscreen on a real store: every action button
// returns its action from where it stands, the closing buttons and the close box return none,
// and daily reconciliation chooses the manager menu's layout.
#include "uAdminMenus.h"
#include "uCoreStore.h"
#include "uModalDriver.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// One button as the clerk sees it: caption and bounds in 96-DPI units.
struct TButtonSpot {
    // Held as std::string so failures print readable text and comparisons need no Qt conversion.
    std::string Caption;
    QRect Bounds;
    // The defaulted == compares caption and bounds together. EXPECT_EQ on whole vectors of spots
    // relies on it.
    bool operator==(const TButtonSpot &) const = default;
};

// The googletest printing hook for this type, found by argument-dependent lookup. A failed
// comparison then lists each caption with its rect instead of raw bytes.
void PrintTo(const TButtonSpot &ASpot, std::ostream *AStream)
{
    const QRect &R = ASpot.Bounds;
    *AStream << ASpot.Caption << " (" << R.x() << ", " << R.y() << ", " << R.width() << " x "
             << R.height() << ")";
}

// The menu's buttons in creation order.
std::vector<TButtonSpot> Spots(QWidget *AMenu)
{
    std::vector<TButtonSpot> Result;
    for (QPushButton *Button : AMenu->findChildren<QPushButton *>())
        Result.push_back({Button->text().toStdString(), Button->geometry()});
    return Result;
}

class TAdminMenuTest : public TStoreTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        TStoreTest::SetUp();
        // Kept in the fixture so it lives for the whole test. The expected bounds below are for
        // this 1920x1080 rect.
        FInUse = std::make_unique<TWindowInUse>(QRect(0, 0, 1920, 1080));
    }
    // Loads the stored preferences and changes only this flag before saving, so the other
    // preferences keep their stored values.
    void SetReconciliation(bool AOn)
    {
        TAppPreferences Preferences = Store().Core().LoadPreferences();
        Preferences.DailyReconciliationEnabled = AOn;
        Store().SavePreferences(Preferences);
    }
    // The manager menu's entry procedure on this test's store.
    std::function<TManagerMenuAction()> ManagerMenu()
    {
        // Captures this, so Store() is looked up when the menu opens, not when the function is
        // made.
        return [this] { return SelectManagerAction(Store()); };
    }
    // Runs ASelect while the next menu is looked at and closed by ACloseWith.
    template <typename TAction>
    TAction Run(const std::function<TAction()> &ASelect,
                const std::function<void(QWidget *)> &ACloseWith,
                std::vector<TButtonSpot> *ASpots = nullptr, QSize *ASize = nullptr)
    {
        // Captures by reference. This is sound because the handler runs inside ASelect, before Run
        // returns, while ASpots, ASize and ACloseWith are all still alive.
        FDriver.Queue([&](QWidget *AModal) {
            // A null ASpots or ASize skips recording, for calls that only check the returned
            // action.
            if (ASpots)
                *ASpots = Spots(AModal);
            if (ASize)
                *ASize = AModal->contentsRect().size();
            ACloseWith(AModal);
        });
        // ASelect blocks in the menu's modal loop. The queued handler looks at the menu and closes
        // it, and the value returned is what the menu reports for that close.
        return ASelect();
    }
    // The caption is captured by value, so the closer keeps its own copy for whenever the menu
    // appears.
    static std::function<void(QWidget *)> Touch(const std::string &ACaption)
    {
        return
            [ACaption](QWidget *AModal) { ClickCaption(AModal, QString::fromStdString(ACaption)); };
    }
    // Calling close() on the window stands in for the clerk using the close box.
    static void CloseBox(QWidget *AModal) { AModal->close(); }

    TModalDriver FDriver;
    std::unique_ptr<TWindowInUse> FInUse;
};

// Listed in action order: the caption at index i belongs to the action numbered i + 1, which the
// first test checks.
const char *const ADMIN_CAPTIONS[] = {"Preferences",
                                      "Edit Clerks",
                                      "Refund Reasons",
                                      "Order Locations",
                                      "Menu Levels",
                                      "Stock In",
                                      "Waste",
                                      "Transfer Stock",
                                      "Transfer Locations",
                                      "Edit PLUs",
                                      "Edit Addons",
                                      "Edit Option Items",
                                      "Edit Option Menus",
                                      "Receipt Settings",
                                      "Test Receipt Printer",
                                      "Card Payments",
                                      "Kitchen Printers",
                                      "Edit Layout"};

TEST_F(TAdminMenuTest, EveryAdminButtonReturnsItsActionFromItsPlace)
{
    std::vector<TButtonSpot> Expected;
    // Two columns 300 wide at x 44 and 394, rows 60 apart from y 88, each 52 high. For example,
    // index 5 "Stock In" is odd, so x is 394, and its row is 5 / 2 = 2, so y is 88 + 120 = 208.
    for (int Index = 0; Index < 18; ++Index)
        Expected.push_back({ADMIN_CAPTIONS[Index],
                            QRect(Index % 2 == 0 ? 44 : 394, 88 + (Index / 2) * 60, 300, 52)});
    // The close button is raised to the touch minimum.
    Expected.push_back({"Close", QRect(284, 696, 190, 48)});

    // Opens the menu afresh for each caption and presses that one button.
    for (int Index = 0; Index < 18; ++Index) {
        SCOPED_TRACE(ADMIN_CAPTIONS[Index]);
        std::vector<TButtonSpot> Shown;
        QSize Size;
        const TAdminMenuAction Action =
            Run<TAdminMenuAction>(SelectAdminAction, Touch(ADMIN_CAPTIONS[Index]), &Shown, &Size);
        // The cast relies on the action values following the caption order from 1.
        EXPECT_EQ(Action, static_cast<TAdminMenuAction>(Index + 1));
        EXPECT_EQ(AdminMenuActionCaption(Action), ADMIN_CAPTIONS[Index]);
        // Layout and size are checked only on the first pass, since every pass opens the same
        // menu.
        if (Index == 0) {
            EXPECT_EQ(Shown, Expected);
            EXPECT_EQ(Size, QSize(760, 780));
        }
    }
    // amaNone, the answer when nothing was chosen, has an empty caption.
    EXPECT_EQ(AdminMenuActionCaption(amaNone), "");
}

TEST_F(TAdminMenuTest, AdminMenuLooksTheWayTheTillShowsIt)
{
    // The checks run inside the handler because the menu only exists while SelectAdminAction is
    // blocked in it.
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "Admin Menu");
        auto *Heading = AModal->findChild<QLabel *>("lblHeading");
        ASSERT_NE(Heading, nullptr);
        EXPECT_EQ(Heading->text(), "Admin Menu");
        // The heading spans the menu's full 760 width.
        EXPECT_EQ(Heading->height(), 72);
        EXPECT_EQ(Heading->width(), 760);
        // Only "Preferences" is primary.
        const QColor Primary = FindButton(AModal, "Preferences")->palette().color(QPalette::Button);
        EXPECT_NE(FindButton(AModal, "Edit Clerks")->palette().color(QPalette::Button), Primary);
        EXPECT_NE(FindButton(AModal, "Close")->palette().color(QPalette::Button), Primary);
        // Looks the button up by object name rather than caption, so its object name is checked
        // too.
        ASSERT_NE(AModal->findChild<QPushButton *>("btnTestReceiptPrinter"), nullptr);
        // Dismissing without a choice is why the call below must answer amaNone.
        DismissDialog(AModal);
    });
    EXPECT_EQ(SelectAdminAction(), amaNone);
}

TEST_F(TAdminMenuTest, ClosingAnyMenuWithoutAChoiceReturnsNone)
{
    EXPECT_EQ(Run<TAdminMenuAction>(SelectAdminAction, Touch("Close")), amaNone);
    EXPECT_EQ(Run<TAdminMenuAction>(SelectAdminAction, CloseBox), amaNone);

    // The manager menu's closing button is "Close Menu" with reconciliation on and "Close" with it
    // off, so each layout is closed both ways.
    SetReconciliation(true);
    EXPECT_EQ(Run<TManagerMenuAction>(ManagerMenu(), Touch("Close Menu")), mmaNone);
    EXPECT_EQ(Run<TManagerMenuAction>(ManagerMenu(), CloseBox), mmaNone);
    SetReconciliation(false);
    EXPECT_EQ(Run<TManagerMenuAction>(ManagerMenu(), Touch("Close")), mmaNone);
    EXPECT_EQ(Run<TManagerMenuAction>(ManagerMenu(), CloseBox), mmaNone);

    // The end-of-day menu is a separate entry procedure, closed both ways as well.
    EXPECT_EQ(Run<TManagerMenuAction>(SelectEndOfDayManagerAction, Touch("Close")), mmaNone);
    EXPECT_EQ(Run<TManagerMenuAction>(SelectEndOfDayManagerAction, CloseBox), mmaNone);
}

TEST_F(TAdminMenuTest, DailyReconciliationChoosesTheManagerMenu)
{
    const struct {
        bool Reconciliation;
        QSize Size;
        std::vector<TButtonSpot> Buttons;
    } Cases[] = {
        {true,
         {620, 470},
         {{"Open Till", {24, 88, 278, 50}},
          {"Cash In", {318, 88, 278, 50}},
          {"Cash Out", {24, 150, 278, 50}},
          {"Close Till", {318, 150, 278, 50}},
          {"Refund", {24, 212, 278, 50}},
          {"X Read", {318, 212, 278, 50}},
          {"Z Read", {24, 274, 278, 50}},
          {"Reports", {318, 274, 278, 50}},
          {"Clocked In Users", {24, 336, 278, 50}},
          {"Close Menu", {318, 336, 278, 50}}}},
        {false,
         {420, 390},
         {{"Refund", {24, 88, 180, 50}},
          {"X Read", {216, 88, 180, 50}},
          {"Z Read", {24, 150, 180, 50}},
          {"Reports", {216, 150, 180, 50}},
          {"Clocked In Users", {24, 212, 180, 50}},
          {"Close", {216, 212, 180, 50}}}},
    };
    // Full layout: columns 278 wide at x 24 and 318, rows 62 apart from y 88. Reduced layout:
    // columns 180 wide at x 24 and 216, with the same rows.
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Reconciliation ? "full" : "reduced");
        SetReconciliation(Case.Reconciliation);
        // Index + 1 < size skips the last button, which closes the menu instead of choosing an
        // action. The full layout's 10 buttons give 9 actions, the reduced layout's 6 give 5.
        for (size_t Index = 0; Index + 1 < Case.Buttons.size(); ++Index) {
            const std::string &Caption = Case.Buttons[Index].Caption;
            std::vector<TButtonSpot> Shown;
            QSize Size;
            const TManagerMenuAction Action =
                Run<TManagerMenuAction>(ManagerMenu(), Touch(Caption), &Shown, &Size);
            // The action is checked through its caption, so caption and action must match for
            // every button.
            EXPECT_EQ(ManagerMenuActionCaption(Action), Caption);
            // The layout is compared on every pass, not only the first.
            EXPECT_EQ(Shown, Case.Buttons);
            EXPECT_EQ(Size, Case.Size);
        }
    }
    // The first action is the primary one in either layout.
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "Manager Menu");
        EXPECT_EQ(AModal->findChild<QLabel *>("lblHeading")->text(), "Manager Menu");
        // The loop last set reconciliation off, so this is the reduced layout, where "Refund" is
        // the first action.
        EXPECT_NE(FindButton(AModal, "Refund")->palette().color(QPalette::Button),
                  FindButton(AModal, "X Read")->palette().color(QPalette::Button));
        DismissDialog(AModal);
    });
    // The returned action is not needed. The checks ran in the handler queued above.
    SelectManagerAction(Store());
}

TEST_F(TAdminMenuTest, TheEndOfDayMenuOffersTheTwoActionsOfAClockedOutManager)
{
    SetReconciliation(true);
    // Each of the two actions is chosen in its own opening of the menu.
    for (const char *Caption : {"Clocked In Users", "Z Read"}) {
        std::vector<TButtonSpot> Shown;
        const TManagerMenuAction Action =
            Run<TManagerMenuAction>(SelectEndOfDayManagerAction, Touch(Caption), &Shown);
        EXPECT_EQ(ManagerMenuActionCaption(Action), Caption);
        // The Close button is centred under the two actions: (430 - 180) / 2 = 125 across the
        // 430-wide contents.
        EXPECT_EQ(Shown, (std::vector<TButtonSpot>{{"Clocked In Users", {24, 132, 180, 50}},
                                                   {"Z Read", {226, 132, 180, 50}},
                                                   {"Close", {125, 202, 180, 50}}}));
    }
    FDriver.Queue([](QWidget *AModal) {
        EXPECT_EQ(AModal->windowTitle(), "End Of Day Manager Access");
        EXPECT_EQ(AModal->contentsRect().size(), QSize(430, 300));
        EXPECT_EQ(AModal->findChild<QLabel *>("lblHeading")->text(), "End Of Day Access Only");
        EXPECT_EQ(AModal->findChild<QLabel *>("lblExplanation")->text(),
                  "This manager is clocked out. Only clocked-in user management and the final "
                  "Z read are available.");
        DismissDialog(AModal);
    });
    // Dismissing without a choice gives mmaNone here too.
    EXPECT_EQ(SelectEndOfDayManagerAction(), mmaNone);
}

} // namespace
