/*
 * Drives the till screen from tests the way a clerk would. Tiles get synthetic presses at their
 * drawn centres, and bill rows get clicks on the grid. Any modal a key opens is answered by a
 * callback queued on FDriver before that key is pressed. The fixture owns store, services and form
 * as a stack: OpenScreen builds them in that order on the temporary folder, and CloseScreen drops
 * them in reverse. Layout saved to the catalog therefore shows only after a reopen. Clerks are
 * signed on straight through the session's staff, skipping the keypad.
 */
#include "uTillTestSupport.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uMenuGrid.h"
#include "uModifierStore.h"
#include "uMoneyText.h"
#include "uSalesStore.h"
#include "uStaffStore.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTableWidget>

namespace {

// Only a press is sent, at the tile's centre in the grid's own coordinates, with the global point
// mapped from it as a real touch would carry.
void TouchActionTile(TfrmMainPOS &AForm, size_t AIndex)
{
    const QPointF Point(AForm.ActionButtonRects().at(AIndex).center());
    QWidget *Grid = AForm.findChild<QWidget *>("pnlActionGrid");
    QMouseEvent Press(QEvent::MouseButtonPress, Point, Grid->mapToGlobal(Point), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Grid, &Press);
}

// A clerk type as the store keeps it.
std::string ClerkStoredType(const std::string &AType)
{
    // Trims and upper-cases the type, and reads a blank one as STANDARD: " trainee " gives
    // TRAINEE, and "" gives STANDARD.
    const std::string Type = UpperText(TrimText(AType));
    return Type.empty() ? "STANDARD" : Type;
}

// The clerk the sign-on keypad answered with, signed on at till group 1. Whoever was on
// leaves as when the till starts: no journal line, no bill on show, so a trainee may follow
// a clerk who had a live order.
void SignOnAsAnswered(TSaleSession &ASale, const TSignOnAnswer &AAnswer, const std::string &AType)
{
    // Resetting first means the new clerk starts from the fresh-start state rather than taking
    // over the previous clerk's session.
    if (ASale.SignedOn())
        ASale.Reset();
    const TSaleOutcome Outcome = ASale.Staff().SignOn(AAnswer, 1);
    // The outcome's bar and box text is printed only to explain a refused sign-on.
    EXPECT_TRUE(ASale.SignedOn() && ASale.Clerk().UserId == AAnswer.UserId)
        << "refused: " << Outcome.BarTitle << " " << Outcome.BarValue << " " << Outcome.Box;
    // The session reads the type from the store: a clerk it does not list reads as standard.
    EXPECT_EQ(ASale.Clerk().UserType, ClerkStoredType(AType)) << AAnswer.Name;
}

} // namespace

void PutClerk(TfrmMainPOS &AForm, int32_t AUserId, const std::string &AName,
              const std::string &AType, bool AIsManager)
{
    // AUserId serves as both the user id and the clerk number, so this suits only clerks whose
    // number equals their id.
    SignOnAsAnswered(AForm.Session(), TSignOnAnswer{AUserId, AUserId, AName, AIsManager}, AType);
}

void PressTile(TfrmMainPOS &AForm, const std::string &ACaption)
{
    const TPosActionButtonArray &Buttons = AForm.ActionButtons();
    // The first tile with exactly this caption is touched; a miss records a non-fatal failure and
    // touches nothing.
    for (size_t Index = 0; Index < Buttons.size(); ++Index) {
        if (Buttons[Index].Caption != ACaption)
            continue;
        TouchActionTile(AForm, Index);
        return;
    }
    ADD_FAILURE() << "No tile captioned " << ACaption;
}

// --- TTillScreenTest ---

TTillScreenTest::TTillScreenTest(int AWidth, int AHeight) : FWidth(AWidth), FHeight(AHeight)
{
    // This is the fixed start of the test clock; Journal's file name is tied to this same day.
    FClock.Now = {2024, 3, 5, 10, 0, 0, 0, 2};
}

void TTillScreenTest::SetUp()
{
    EnsureApplication();
    OpenScreen();
}

void TTillScreenTest::TearDown()
{
    CloseScreen();
}

void TTillScreenTest::OpenScreen()
{
    // Services are built on the store and the form on both, which is why CloseScreen resets them
    // in reverse order.
    FStore = std::make_unique<TStore>(FDir.Path(), FClock, FStoreConnections);
    FServices = std::make_unique<TTillServices>(*FStore, FPrinters, FServiceOptions);
    FForm = std::make_unique<TfrmMainPOS>(*FStore, *FServices);
    // The form is shown but never put on a display, so geometry and layout still work;
    // processEvents lets the show settle before the test acts.
    FForm->setAttribute(Qt::WA_DontShowOnScreen);
    FForm->setWindowState(Qt::WindowNoState);
    FForm->resize(FWidth, FHeight);
    FForm->show();
    QApplication::processEvents();
}

void TTillScreenTest::CloseScreen()
{
    FForm.reset();
    FServices.reset();
    FStore.reset();
}

void TTillScreenTest::PutClerk(int32_t AUserId, const std::string &AName, const std::string &AType,
                               bool AIsManager)
{
    const std::string Type = ClerkStoredType(AType);
    // Takes the first listed user with this name and stored type; a later match replaces it only
    // if its id is AUserId. So with several matches, the AUserId one wins.
    const auto Listed = [&] {
        TPosUser Found;
        for (const TPosUser &User : FStore->Staff().LoadUsers())
            if (User.DisplayName == AName && User.UserType == Type &&
                (Found.Id == 0 || User.Id == AUserId))
                Found = User;
        return Found;
    };
    TPosUser Clerk = Listed();
    // When no user is listed, the clerk is created and read back, so that the id and number come
    // from what the store assigned.
    if (Clerk.Id == 0) {
        Clerk.DisplayName = AName;
        Clerk.UserType = Type;
        Clerk.IsActive = true;
        FStore->Staff().CreateUser(Clerk);
        Clerk = Listed();
    }
    // The sign-on uses the stored id and clerk number, not AUserId, so the answer matches the
    // record the session will read.
    SignOnAsAnswered(Sale(), TSignOnAnswer{Clerk.Id, Clerk.UserNumber, AName, AIsManager}, Type);
}

void TTillScreenTest::TapRow(int32_t ALineId, int32_t AModifierLineId)
{
    // The index of the matching register row is used directly as the grid row.
    const TRegisterRowArray &Rows = Sale().Register().Rows;
    QTableWidget *Grid = FForm->findChild<QTableWidget *>("grdBill");
    for (size_t Row = 0; Row < Rows.size(); ++Row) {
        const TRegisterRow &Item = Rows[Row];
        // Discount rows can carry the same line ids, so they are skipped to land on the item or
        // add-on itself.
        if (Item.BillLineId == ALineId && Item.ModifierLineId == AModifierLineId &&
            Item.Kind != rrDiscount) {
            Grid->setCurrentCell(static_cast<int>(Row), 0);
            // setCurrentCell does not emit cellClicked, so the signal is raised by hand to run the
            // screen's tap handler.
            emit Grid->cellClicked(static_cast<int>(Row), 0);
            return;
        }
    }
    ADD_FAILURE() << "No register row for line " << ALineId;
}

void TTillScreenTest::PressTile(const std::string &ACaption)
{
    ::PressTile(*FForm, ACaption);
}

void TTillScreenTest::PressFunctionTile(std::initializer_list<const char *> ACodes)
{
    const TPosActionButtonArray &Buttons = FForm->ActionButtons();
    // Tiles are the outer loop, so the first tile matching any of the codes is touched; a miss
    // names only the first code.
    for (size_t Index = 0; Index < Buttons.size(); ++Index)
        for (const char *Code : ACodes)
            if (Buttons[Index].FunctionCode == Code) {
                TouchActionTile(*FForm, Index);
                return;
            }
    ADD_FAILURE() << "No tile for " << *ACodes.begin();
}

void TTillScreenTest::AddFunctionTiles(
    std::initializer_list<std::pair<const char *, const char *>> ATiles,
    std::initializer_list<int32_t> AProductIds)
{
    const std::string Page = FStore->Catalog().GetDefaultPageCode();
    TPosActionButtonArray Buttons = FStore->Catalog().LoadButtonsForPage(Page);
    // Function tiles fill row 2 from column 1 and product tiles fill row 3 from column 1. For
    // example, two function tiles and one product land at (2,1), (2,2) and (3,1).
    int32_t Col = 0;
    for (const auto &[Caption, Code] : ATiles) {
        TPosActionButton Button = LeftTile(Page, 2, ++Col);
        Button.ActionKind = pakFunction;
        Button.Caption = Caption;
        Button.FunctionCode = Code;
        Buttons.push_back(Button);
    }
    Col = 0;
    for (const int32_t ProductId : AProductIds) {
        TPosActionButton Button = LeftTile(Page, 3, ++Col);
        Button.ActionKind = pakProduct;
        Button.ProductId = ProductId;
        Buttons.push_back(Button);
    }
    // The saved layout reaches the grid only when the form is rebuilt, which is why the screen is
    // closed and reopened; this also leaves nobody signed on.
    FStore->Catalog().SaveButtonsLayout(Page, Buttons);
    CloseScreen();
    OpenScreen();
}

void TTillScreenTest::AddTiles(const TPosActionButtonArray &ATiles)
{
    const std::string Page = FStore->Catalog().GetDefaultPageCode();
    TPosActionButtonArray Buttons = FStore->Catalog().LoadButtonsForPage(Page);
    int32_t Cell = 0;
    for (TPosActionButton Button : ATiles) {
        Button.PageCode = Page;
        Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
        Button.ZoneCode = MENU_ZONE_LEFT;
        // Cells run nine to a row from row 1: cell 0 is (1,1), cell 8 is (1,9) and cell 9 is
        // (2,1).
        Button.RowIndex = 1 + Cell / 9;
        Button.ColIndex = 1 + Cell % 9;
        Button.RowSpan = 1;
        Button.ColSpan = 1;
        Buttons.push_back(Button);
        ++Cell;
    }
    FStore->Catalog().SaveButtonsLayout(Page, Buttons);
    CloseScreen();
    OpenScreen();
}

void TTillScreenTest::OpenBillFromList(const QString &ARowText, const std::function<void()> &AThen)
{
    // The choice is queued before the key is pressed, so the driver has an answer ready when the
    // list opens.
    QueueListChoice(FDriver, ARowText, AThen);
    PressFunctionTile({"OPEN_BILLS", "RESUME"});
}

std::string TTillScreenTest::OpenBillRow(int32_t ABillId)
{
    TPosBillSummary Bill;
    EXPECT_TRUE(FStore->Sales().LoadBillSummary(ABillId, Bill)) << ABillId;
    // The row text uses the bill's display number, not its id. The trailing space stops "Bill 1 "
    // from matching the start of "Bill 10 ".
    return "Bill " + std::to_string(Bill.DisplayBillNo) + " ";
}

void TTillScreenTest::PressBookings()
{
    ClickWidget(FForm->findChild<QWidget *>("btnBookings"));
}

void TTillScreenTest::QueueCashKeypad(const std::string &AKeys, const std::function<void()> &AThen)
{
    // AThen runs after the digits but before Enter, so anything Enter opens already has its answer
    // queued.
    FDriver.Queue([AKeys, AThen](QWidget *AModal) {
        for (char Key : AKeys)
            ClickCaption(AModal, QString(QChar(Key)));
        if (AThen)
            AThen();
        ClickCaption(AModal, "Enter");
    });
}

void TTillScreenTest::PayCash(const std::string &AKeys, const std::function<void()> &AThen)
{
    QueueCashKeypad(AKeys, AThen);
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
}

std::string TTillScreenTest::Journal() const
{
    // The file name is fixed to the day the constructor sets on the test clock.
    return ReadFileText(FDir.Path() + "sales/2024-03-05.txt");
}

void TTillScreenTest::UseNetworkReceiptPrinter(uint16_t APort, bool ACashDrawer)
{
    ::UseNetworkReceiptPrinter(*FStore, APort, ACashDrawer);
}

void TTillScreenTest::SellForCash(int32_t AProductId, const std::string &AName, Currency APrice,
                                  std::initializer_list<const char *> AKeys)
{
    const int32_t BillId = Sale().CurrentBill().CreateBill();
    FStore->Sales().AddProductVariantToBill(BillId, AProductId, AName, APrice, 1.0, 1.0);
    OpenBillFromList(QString::fromStdString(OpenBillRow(BillId)));
    const std::vector<const char *> Keys(AKeys);
    // The captions are tapped as given; any Enter key must be among AKeys.
    FDriver.Queue([Keys](QWidget *AKeypad) {
        for (const char *Key : Keys)
            ClickCaption(AKeypad, Key);
    });
    PressFunctionTile({"TENDER_CASH", "CASH_OFF"});
}

void TTillScreenTest::SetPreferences(const std::function<void(TAppPreferences &)> &AChange)
{
    TAppPreferences Preferences = FStore->Core().LoadPreferences();
    AChange(Preferences);
    FStore->SavePreferences(Preferences);
}

int32_t TTillScreenTest::AddClerk(int32_t ANumber, const std::string &AName,
                                  const std::string &AType,
                                  const std::function<void(TPosUser &)> &AChange)
{
    return AddActiveClerk(*FStore, ANumber, AName, AType, AChange);
}

int32_t TTillScreenTest::AddProduct(const std::string &APlu, const std::string &AName,
                                    double APrice,
                                    const std::function<void(TPosProduct &)> &AChange)
{
    TPosProduct Product;
    Product.PluCode = APlu;
    Product.Name = AName;
    Product.Price = Amount(APrice);
    Product.IsActive = true;
    if (AChange)
        AChange(Product);
    FStore->Catalog().SaveProducts({Product});
    // The new product's id is read back by its PLU code.
    return FStore->Sql().QueryInteger(TDbKind::dbCatalog,
                                      "SELECT id FROM products WHERE plu_code=:p1;", {APlu}, 0);
}

int32_t TTillScreenTest::AddModifier(const std::string &AType, const std::string &ACode,
                                     const std::string &AName, double APrice)
{
    TPosModifier Modifier;
    Modifier.ModifierType = AType;
    Modifier.ModifierCode = ACode;
    Modifier.Name = AName;
    Modifier.PriceDelta = Amount(APrice);
    Modifier.IsActive = true;
    FStore->Modifiers().SaveModifiers({Modifier});
    return FStore->Sql().QueryInteger(
        TDbKind::dbModifiers, "SELECT id FROM modifiers WHERE modifier_code=:p1;", {ACode}, 0);
}

void TTillScreenTest::QueueSignOn(const std::string &ACode, const std::function<void()> &AThen)
{
    FDriver.Queue([ACode, AThen](QWidget *AModal) {
        // An ASSERT inside the lambda returns only from the lambda, so on a wrong modal the taps
        // are skipped and the failure is recorded.
        ASSERT_EQ(AModal->objectName(), "frmLogin");
        for (char Digit : ACode)
            ClickWidget(AModal->findChild<QWidget *>(QString("btn") + QChar(Digit)));
        if (AThen)
            AThen();
        ClickWidget(AModal->findChild<QWidget *>("btnEnter"));
    });
}

void TTillScreenTest::SignOn(const std::string &ACode)
{
    QueueSignOn(ACode);
    PressFunctionTile({"SIGN_ON"});
}
