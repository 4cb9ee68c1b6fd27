// Shared fixtures of the till screen tests: a reach into the screen's state, a clock the test
// sets, and the screen shown offscreen on a store in a temporary folder.
#pragma once

#include "uCatalogueRecords.h"
#include "uConfigFolder.h"
#include "uGuiTestSupport.h"
#include "uMainPOS.h"
#include "uMenuGrid.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uSaleTestSupport.h"
#include "uSettingsRecords.h"
#include "uStaffRecords.h"
#include "uTestSupport.h"
#include "uTillServices.h"

#include <QLabel>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Signs on, without the sign-on keypad, the clerk the store lists as AUserId, whose clerk
// number is the same (the administrator, 1), as the keypad would answer for them. Whoever was
// on leaves as when the till starts, with the bill on show.
void PutClerk(TfrmMainPOS &AForm, int32_t AUserId, const std::string &AName,
              const std::string &AType, bool AIsManager = false);
// Touches the middle of the tile with the caption, as a finger would.
void PressTile(TfrmMainPOS &AForm, const std::string &ACaption);

// The sign-on codes of the staff the till tests set up.
inline const char ADMIN_LOGIN_CODE[] = "1";
inline const char CLERK_CODE[] = "5";
inline const char TRAINEE_CODE[] = "7";
inline const char MANAGER_CODE[] = "9";

// What the receipt printer receives to open the cash drawer.
inline const std::string DRAWER_PULSE("\x1B\x70\x00\x19\xFA", 5);

inline bool Contains(const std::string &AText, const std::string &APart)
{
    return AText.find(APart) != std::string::npos;
}

// A function key of the till's grid.
inline TPosActionButton FunctionButton(const std::string &ACode, const std::string &ACaption = "")
{
    TPosActionButton Button;
    Button.ActionKind = pakFunction;
    Button.FunctionCode = ACode;
    Button.Caption = ACaption;
    return Button;
}

// A one-cell tile of APage in the grid's left zone; what it does is the caller's to set.
inline TPosActionButton LeftTile(const std::string &APage, int32_t ARow, int32_t ACol)
{
    TPosActionButton Button;
    Button.PageCode = APage;
    Button.LayoutOrientation = MENU_LAYOUT_ORIENTATION;
    Button.ZoneCode = MENU_ZONE_LEFT;
    Button.RowIndex = ARow;
    Button.ColIndex = ACol;
    Button.RowSpan = 1;
    Button.ColSpan = 1;
    Button.StockMultiplier = 1.0;
    return Button;
}

// A product's tile, drawn with the product's name and price; an add-on's with AKind
// pakModifier.
inline TPosActionButton ProductButton(int32_t AProductId, TPosActionKind AKind = pakProduct,
                                      const std::string &ACaption = "")
{
    TPosActionButton Button;
    Button.ActionKind = AKind;
    Button.ProductId = AProductId;
    Button.StockMultiplier = 1.0;
    Button.Caption = ACaption;
    return Button;
}

// The till screen shown offscreen on a store in a temporary folder, with nobody signed on, on
// a test clock that starts at 10:00 on Tuesday 5 March 2024.
class TTillScreenTest : public ::testing::Test {
protected:
    explicit TTillScreenTest(int AWidth = 1024, int AHeight = 768);
    void SetUp() override;
    void TearDown() override;

    // The screen and its store closed, as when the program ends, and opened again on the same
    // folder.
    void CloseScreen();
    void OpenScreen();

    // The sale on show, through the screen's own session.
    TSaleSession &Sale() { return FForm->Session(); }
    // Signs on, without the sign-on keypad, the store's clerk of that name and type (AUserId
    // among several), added to the store when it lists none; AIsManager is what the keypad
    // says of them. Whoever was on leaves as when the till starts, with the bill on show.
    void PutClerk(int32_t AUserId, const std::string &AName, const std::string &AType,
                  bool AIsManager = false);
    // Taps the register row of the line (or of its add-on) as a clerk would.
    void TapRow(int32_t ALineId, int32_t AModifierLineId);
    // Touches the middle of the tile with the caption, as a finger would.
    void PressTile(const std::string &ACaption);
    // Touches the tile of the page on show whose function code is one of the codes.
    void PressFunctionTile(std::initializer_list<const char *> ACodes);
    // Adds function tiles (caption, code) and product tiles to the first page beside the
    // template's keys, in the left zone's second and third rows, then opens the screen again
    // to show them: nobody is signed on after.
    void AddFunctionTiles(std::initializer_list<std::pair<const char *, const char *>> ATiles,
                          std::initializer_list<int32_t> AProductIds = {});
    // The open-bills key with the list row that starts with ARowText chosen; AThen queues what
    // the choice opens next.
    void OpenBillFromList(const QString &ARowText, const std::function<void()> &AThen = {});
    // The row text the open-bills list starts with for an ordinary bill.
    std::string OpenBillRow(int32_t ABillId);
    // The bookings key of the trade tools.
    void PressBookings();

    // Tiles beside the default page's own keys, in the rows the template leaves free. The
    // screen opens again to show them, so they go in before anyone signs on.
    void AddTiles(const TPosActionButtonArray &ATiles);
    // Keys the amount on the cash keypad and presses Enter; AThen queues what Enter opens.
    void QueueCashKeypad(const std::string &AKeys, const std::function<void()> &AThen = {});
    // The cash key, with AKeys tapped on the cash keypad it opens.
    void PayCash(const std::string &AKeys, const std::function<void()> &AThen = {});
    // The services the screen was opened with; none of them runs until the test starts it.
    TTillServices &Services() { return *FServices; }
    std::string Bar() const { return FForm->MessageBarText(); }
    std::string BarValue() const { return FForm->MessageBarValue(); }
    QLabel *Label(const char *AName) const { return FForm->findChild<QLabel *>(AName); }
    std::string Context() const { return Label("lblContext")->text().toStdString(); }
    // The sales journal of the day the test clock starts on.
    std::string Journal() const;

    void SetPreferences(const std::function<void(TAppPreferences &)> &AChange);
    // The receipt printer at 127.0.0.1:APort.
    void UseNetworkReceiptPrinter(uint16_t APort, bool ACashDrawer);
    // A new bill of one product at APrice, paid in cash by tapping AKeys on the cash keypad.
    void SellForCash(int32_t AProductId, const std::string &AName, Currency APrice,
                     std::initializer_list<const char *> AKeys);
    // An active clerk whose login code is the number; AChange adjusts it before it is saved.
    int32_t AddClerk(int32_t ANumber, const std::string &AName, const std::string &AType,
                     const std::function<void(TPosUser &)> &AChange = {});
    int32_t AddProduct(const std::string &APlu, const std::string &AName, double APrice,
                       const std::function<void(TPosProduct &)> &AChange = {});
    int32_t AddModifier(const std::string &AType, const std::string &ACode,
                        const std::string &AName, double APrice);

    // Taps the code on the sign-on keypad; AThen queues whatever the sign-on opens next.
    void QueueSignOn(const std::string &ACode, const std::function<void()> &AThen = {});
    // Signs on through the keypad.
    void SignOn(const std::string &ACode);

    TTestClock FClock;
    // Keys, the till identity and its location stay in the test's own folder.
    TConfigFolder FConfig;
    TTempDir FDir;
    TModalDriver FDriver;
    std::unique_ptr<TStore> FStore;
    // What the store's connections and the screen's services are made with, each time it opens;
    // a fixture may change them before SetUp, or between CloseScreen and OpenScreen.
    TSqlConnectionOptions FStoreConnections;
    TPrinterConnections FPrinters = SandboxPrinters();
    TTillServiceOptions FServiceOptions;
    std::unique_ptr<TTillServices> FServices;
    std::unique_ptr<TfrmMainPOS> FForm;

private:
    int FWidth;
    int FHeight;
};
