// The till screen: the one full-screen trading window, the view of a sale session
// (sale/uSaleSession.h) that keeps the sale and its rules; the screen asks the dialogs, forwards
// the answers and draws what each operation reports.
// One class, its definitions split by topic: construction and state (uMainPOS.cpp), screen
// regions and layout (uMainPOSLayout.cpp), the action grid (uMainPOSGrid.cpp), the register
// display (uMainPOSRegister.cpp), the clerk session (uMainPOSSession.cpp), the current bill
// with open bills and tables (uMainPOSBill.cpp), sale entry and function codes
// (uMainPOSSaleEntry.cpp), cash and cheque tenders and the cash drawer (uMainPOSTender.cpp),
// card tenders (uMainPOSCard.cpp), refunds (uMainPOSRefund.cpp), till-day actions
// (uMainPOSTillDay.cpp), the configuration menu's actions (uMainPOSConfig.cpp), bookings
// (uMainPOSBookings.cpp) and online orders (uMainPOSOnline.cpp).
#pragma once

#include "uAdminDialogs.h"
#include "uCaptionFit.h"
#include "uCardPaymentSettings.h"
#include "uCatalogueRecords.h"
#include "uEditorDialogs.h"
#include "uPosDialogs.h"
#include "uSaleSession.h"
#include "uSettingsRecords.h"
#include "uStartJournalRepair.h"
#include "uTillSaleDialogs.h"
#include "uTillScreenActions.h"
#include "uTillSessionRecords.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPainter;
class QMouseEvent;
class QScrollArea;
class QTableWidget;
class QTimer;
class TStore;
class TPanel;
class TPaintPanel;
class TTillServices;

// The till's regional number format, from the system's locale.
TNumberFormat TillNumberFormat();

// The card provider as the sale session tells them apart.
TCardProvider SessionCardProvider(TCardPaymentProvider AProvider);

// Cell size and origin of the 16 by 10 action grid, in pixels of the grid panel.
struct TActionGridMetrics {
    int CellWidth = 0;
    int CellHeight = 0;
    int GridLeft = 0;
    int GridTop = 0;
    int GridWidth = 0;
    int GridHeight = 0;
};

// Where a tile is drawn on the grid panel: empty for a tile outside the grid or over the register
// box; the message bar simply lies over its cells.
QRect ActionTileRect(const TPosActionButton &AButton, const TActionGridMetrics &AMetrics, int AGap);
// The tile under APoint, the last drawn where tiles overlap; left and top edges are inside.
// -1 for none.
int HitTestActionTiles(const std::vector<QRect> &ARects, const QPoint &APoint);

// Where the message bar draws its title and its value: the value keeps at most half the bar
// and the title gets what is left, both inside the bar's margins.
struct TMessageBarRects {
    QRect Title;
    QRect Value;
};
TMessageBarRects MessageBarTextRects(const QRect &AClient, int AValueTextWidth, bool AHasValue);
// The bar's texts as drawn: a text too wide for its rectangle is set smaller, down to 7 points,
// before it is cut with an ellipsis.
struct TMessageBarLayout {
    TMessageBarRects Rects;
    QFont TitleFont;
    QFont ValueFont;
};
TMessageBarLayout MessageBarLayout(const QRect &AClient, const QFont &ABarFont,
                                   const QString &ATitle, const QString &AValue);

// How one tile of the action grid is drawn.
struct TActionTileLook {
    QString Caption;
    QColor Fill;
    QColor Text;
};
// The look of AButton with APageOnShow on the grid: its stored colours, the menu tile of the
// page on show greyed, an out-of-stock product dark with the mark under its caption.
TActionTileLook ActionTileLook(const TPosActionButton &AButton, const std::string &APageOnShow,
                               bool AOutOfStock);

class TfrmMainPOS : public QWidget, private ITillScreenActions {
public:
    // Builds the whole screen; raises whatever the store's start-up raises. The screen asks
    // AServices for back-office cycles and hands them to the editors that need them; they
    // outlive it.
    TfrmMainPOS(TStore &AStore, TTillServices &AServices, QWidget *AParent = nullptr);
    ~TfrmMainPOS() override;

    // The message bar: an upper-cased title and a value shown as given.
    void ShowMessageBar(const std::string &AMessage, const std::string &AValue);
    void ShowPressedItem(const std::string &ACaption, Currency APrice);
    const std::string &MessageBarText() const { return FMessageBarText; }
    const std::string &MessageBarValue() const { return FMessageBarValue; }
    // Refreshes the card reader line of the footer; also run when the card settings close.
    void UpdateCardProviderFooter();
    // The sale the screen shows: its clerk, bill, keypad entry, register rows and modes.
    TSaleSession &Session() { return FSale; }
    const TSaleSession &Session() const { return FSale; }
    // The tiles of the page on show and where each is drawn on the grid panel
    // ("pnlActionGrid"), index for index.
    const std::string &CurrentPageCode() const { return FCurrentPageCode; }
    const TPosActionButtonArray &ActionButtons() const { return FActionButtons; }
    const std::vector<QRect> &ActionButtonRects() const { return FActionButtonRects; }

protected:
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    TTillServices &FServices;

    // construction and state
    void ResetState();
    // While one is alive, every reader of the preferences shares one read, so one touch or one
    // layout pass reads them once; the next one reads them afresh.
    class TPreferencesHold {
    public:
        explicit TPreferencesHold(TfrmMainPOS &AForm);
        ~TPreferencesHold();
        TPreferencesHold(const TPreferencesHold &) = delete;
        TPreferencesHold &operator=(const TPreferencesHold &) = delete;

    private:
        TfrmMainPOS &FForm;
    };
    // The preferences as stored now, or as read once under a hold.
    TAppPreferences CurrentPreferences();
    // what the session's dialogs ask of the screen
    QWidget &DialogParent() override { return *this; }
    // Runs an event handler; a failure is shown in a message box and the loop goes on.
    void RunGuarded(const std::function<void()> &AAction) override;
    // What an operation reports drawn, in the order TSaleDraw names.
    void DrawSale(const TSaleDraw &ADraw) override;
    // The warnings about online tickets a stop cut short, in a box of their own.
    void ShowOnlinePrintWarnings(const std::string &AWarnings);

    // screen regions and layout
    void BuildInterface();
    void BuildTopBar();
    void BuildTradeTools();
    void BuildFooter();
    void BuildActionArea();
    void BuildRightSide();
    TPanel *CreateTouchButton(QWidget *AParent, const QString &AName, const QString &ACaption,
                              const QColor &AFillColor, const QColor &ATextColor, int AFontSize,
                              int ATag, std::function<void()> AOnClick, bool AWordWrap);
    void StyleTouchButton(TPanel *AButton, const QColor &AFillColor, const QColor &ATextColor,
                          int AFontSize);
    void SetTouchButtonDisplay(TPanel *AButton, const QString &ACaption, bool AWordWrap,
                               int AFontSize);
    static QString ButtonCaptionFromSender(const QWidget *ASender);
    void OrderHeaderPaint(QPainter &APainter);
    void LayoutChrome();
    void LayoutTopBar();
    void LayoutTradeTools();
    void LayoutRegisterTotals();
    void UpdateRegisterColumnWidths();
    bool ShouldShowVat();
    void QueueLayoutAfterAlign();
    void DeferredLayoutAfterAlign();
    void FormResize();

    // action grid
    int ActionGapPixels() const;
    int ActionHorizontalPadPixels() const;
    int ActionVerticalPadPixels() const;
    int ActionMinimumCellPixels() const;
    void UpdateActionViewport();
    bool CalculateActionGridMetrics(TActionGridMetrics &AMetrics) const;
    void LayoutActionTiles();
    void LayoutRightFixedPanels();
    static void DrawCenteredButtonText(QPainter &APainter, const QString &ACaption,
                                       const QRect &ARect, bool ABreakWords = false);
    int HitTestActionButton(int AX, int AY) const;
    void ActionGridPaint(QPainter &APainter);
    void ActionGridMouseDown(QMouseEvent *AEvent);
    void ActionButtonPressed(int AIndex);
    void SetCurrentPage(const std::string &APageCode);
    void RenderActionPage();
    // The tiles on show painted again, their stock marks worked out afresh; the page itself
    // is not read again.
    void RedrawActionPage();

    // register display
    void ApplyRegisterRowsToGrid();
    // Row heights by kind; setting the grid's default row height resets every row.
    void ApplyRegisterRowHeights();
    void BillGridDrawCell(QPainter &APainter, int ACol, int ARow, const QRect &ARect);
    // A completed or cancelled bill stays on the register: its rows held and drawn.
    void ShowHeldRegister();
    void UpdateHeader();
    void UpdateContext();
    void UpdateKeypadDisplay();
    // The header and context lines as the session's view of the bill has them.
    void DrawHeader(const TBillView &AView);
    void DrawContext(const TBillView &AView);
    void UpdateClock();

    // clerk session
    // Shows a clerk change: the trading view the session detached, the header and context
    // redrawn, then the outcome itself.
    void ShowClerkOutcome(const TSaleOutcome &AOutcome);
    // Draws the screen once the session has detached the trading view.
    void ShowTradingViewDetached();
    void IdleLogoutTick();

    // What a sale operation reports: its journal line, its message bar and its warning box.
    void ShowOutcome(const TSaleOutcome &AOutcome);
    // Shows a refusal; true when the operation went on.
    bool ShowRefusal(const TSaleOutcome &AOutcome);
    void ShowOutcomeBox(const TSaleOutcome &AOutcome);

    // message boxes, each modal on the till screen
    void ShowWarningBox(const std::string &AText);
    void ShowInformationBox(const std::string &AText);
    void ShowErrorBox(const std::string &AText);

    // current bill, open bills and tables
    bool HasCurrentBill() const;
    void EnsureCurrentBill();
    void OpenNewBill();
    // Reads the current bill again and draws it.
    void RefreshCurrentBill();
    // Draws the bill the session just read (releasing the register when it has one), then
    // the outcome.
    void ShowReadBill(const TSaleOutcome &AOutcome);
    // Draws the current bill as the session holds it.
    void ShowCurrentBill();
    // Draws the register rows as they are, then the totals, header, context line and bar of
    // the session's view of the bill.
    void DrawCurrentBill();
    void RefreshBillGrid();
    void UpdateTotals();
    void DrawTotals(const TBillView &AView);
    void BillGridClick();
    void SelectRegisterRowForBillLine(int32_t ABillLineId);
    void RemoveSelectedLine();
    void CancelCurrentBill();
    void ShowOpenBills();
    void ShowTablePlan();
    void StoreCurrentBillAtTable();
    bool EnsureBillLocation();

    // cash and cheque tenders and the cash drawer
    // The cash, quick-cash and cheque keys.
    void PressTenderKey(const TFunctionKey &AKey);
    void OpenCashDrawerIfEnabled() override;
    void DoNoSale();
    void CancelTenderClick();

    // refunds at the till: a bill of its own, rung up in refund mode and settled as a refund
    void StartRefundMode();
    // Leaves refund mode and cancels the refund bill while it is still open.
    void CancelRefundMode();

    // sale entry and function codes
    // Every grid touch ends here: one call into the sale session, which hands back the keys of
    // other concepts to RunOtherKey.
    void HandleActionButton(const TPosActionButton &AButton);
    void RunOtherKey(const TFunctionKey &AKey);
    void MoveRegisterSelection(int ADelta);
    void ShowDefaultPage();
    void ProgramPlu();
    // The manager and configuration menus: the guards, then the menu; the chosen action goes
    // to its Run...Action, where the till-day actions and the editors land.
    void ShowManagerMenu();
    void ShowConfigMenu();
    void RunAdminAction(TAdminMenuAction AAction);

    // till-day actions (uMainPOSTillDay.cpp): the manager menu's choice run by the session,
    // then what it leaves to open, print and draw
    // What the manager menu's action left to the screen: the reports, the prints, the draw.
    void FinishManagerAction(const TManagerActionRun &ARun);
    // A print failure is only reported: the read is stored and the till closed by then.
    void PrintStandardZ(const TPosReadSummary &ASummary);
    void PrintReconciliationZ(const TPosReconciliationSummary &ASummary);
    void PrintPreviousReceipt();
    // The store step of a till-day action: a refusal ends the action in a warning box, with
    // nothing after the failing call done.
    void RunTillDayStep(const std::function<void()> &AStep);
    // What an outcome sets off, in the till's order: its journal line, the drawer, the
    // back-office sync; then it is shown.
    void ObeyOutcome(const TSaleOutcome &AOutcome);
    // Brings up to date what the editor's save touched, then says so.
    void ShowEditorSaved(TEditorKind AEditor);
    // The layout editor on the page on show; managers only.
    void OpenLayoutEditor();
    // Reads the signed-on clerk again after the clerks were edited; a clerk no longer active
    // is signed off. True when the clerk is still active.
    bool RefreshSignedOnClerk();
    // A deployment from the back office was applied: once no dialog is open, the screen
    // starts again at the default page and reloads its bill and captions.
    void ShowDeployedConfigurationSoon();
    void ShowDeployedConfiguration();
    // card tenders (uMainPOSCard.cpp): the card key with the active provider and the card
    // reader on its settings
    void CardOffCurrentBill();
    // An information box: AFunctionName followed by " is not available on this till yet.".
    void ShowFunctionNotAvailable(const std::string &AFunctionName);

    // call points of the units that come later
    // The age-check button: the grid's AGE_CHECK key.
    // A trade tool's key, run as the grid's key of the same function code.
    void PressToolKey(const char *AFunctionCode, const char *ACaption);
    void BookingsClick();

    // online orders at the till
    // True when the bill is prepaid online: the caller then takes no payment.
    bool OfferPrepaidOnlineCompletion();

    TStore &FStore;
    // the catalogue, staff, settings and layout editors
    const TEditorDialogs FEditors;
    // the clerk, the current bill, the keypad entry, the register rows and the modes
    TSaleSession FSale;
    // the touch dialogs the session asks its questions through
    TTillSaleDialogs FDialogs{FStore, FSale, FServices, *this};
    // the journal's repair after a stop, read off the screen's thread; after the session, so
    // its reading ends first
    std::unique_ptr<TStartJournalRepair> FJournalRepair;
    // button page
    std::string FCurrentPageCode;
    TPosActionButtonArray FActionButtons;
    std::vector<QRect> FActionButtonRects;
    // message bar
    std::string FMessageBarText;
    std::string FMessageBarValue;
    // preferences shared under a hold
    int FPreferencesHolds = 0;
    std::optional<TAppPreferences> FHeldPreferences;
    // layout guards
    bool FLayoutBusy = false;
    bool FDeferredLayoutPending = false;
    bool FDestroying = false;

    // timers
    QTimer *ClockTimer = nullptr;
    QTimer *IdleLogoutTimer = nullptr;
    QTimer *DeployedConfigurationTimer = nullptr;

    // top bar
    TPanel *pnlTopBar = nullptr;
    TPanel *pnlTopLeft = nullptr;
    TPanel *pnlTopBrand = nullptr;
    QLabel *imgTopIcon = nullptr;
    QLabel *lblTopBrand = nullptr;
    QLabel *lblTopEpos = nullptr;
    QLabel *lblDateTime = nullptr;
    QLabel *lblRegister = nullptr;
    QLabel *lblClerk = nullptr;
    // trade tools
    TPanel *pnlTradeTools = nullptr;
    TPanel *btnAgeCheck = nullptr;
    TPanel *btnCancelTender = nullptr;
    TPanel *btnBookings = nullptr;
    // footer
    TPanel *pnlFooter = nullptr;
    QLabel *lblFooterLeft = nullptr;
    QLabel *lblFooterCenter = nullptr;
    QLabel *lblFooterRight = nullptr;
    QLabel *lblFooterTime = nullptr;
    // workspace and action grid
    TPanel *pnlWorkspace = nullptr;
    TPanel *pnlActionShell = nullptr;
    QScrollArea *scrActionViewport = nullptr;
    TPaintPanel *pnlActionGrid = nullptr;
    // message bar and register box
    TPaintPanel *pnlOrderHeader = nullptr;
    TPanel *pnlSaleList = nullptr;
    TPanel *pnlSaleFooter = nullptr;
    TPanel *pnlTotals = nullptr; // the same panel as pnlSaleFooter
    QLabel *lblDisplayTotal = nullptr;
    QTableWidget *grdBill = nullptr;
    QLabel *lblContext = nullptr;
    QLabel *lblSubTotal = nullptr;
    QLabel *lblTax = nullptr;
    QLabel *lblTotal = nullptr;
};
