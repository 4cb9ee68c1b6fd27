/*
 * Builds the till screen and holds its shared state. The constructor styles the window,
 * initialises the store, starts the sale session with the locale's number format, builds the
 * regions, shows the default page and bill, then starts the clock, idle-logout and deployment
 * timers. Timer and resize work runs through RunGuarded, so a std::exception becomes an error box.
 * DrawSale turns a session's report into redraws, and TPreferencesHold lets nested holds share one
 * preferences read.
 */
#include "uMainPOS.h"

#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uStore.h"
#include "uTillServices.h"
#include "uTouchPalette.h"

#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>

namespace {
const QColor BACKGROUND_COLOR = TouchPalette::Background;
const char JOURNAL_OWED_TITLE[] = "Sales journal not written";
} // namespace

// Only the decimal point and group separator are taken from the system locale, each converted to a
// std::string.
TNumberFormat TillNumberFormat()
{
    const QLocale Locale = QLocale::system();
    TNumberFormat Format;
    Format.DecimalPoint = QString(Locale.decimalPoint()).toStdString();
    Format.GroupSeparator = QString(Locale.groupSeparator()).toStdString();
    return Format;
}

TfrmMainPOS::TfrmMainPOS(TStore &AStore, TTillServices &AServices, QWidget *AParent)
    : QWidget(AParent), FServices(AServices), FStore(AStore),
      FEditors(AStore, AServices.Printers(), AServices.SumUpTransport()), FSale(AStore)
{
    setObjectName("frmMainPOS");
    setWindowTitle(PROGRAM_TITLE);
    setWindowFlag(Qt::FramelessWindowHint);
    setWindowState(Qt::WindowMaximized);
    setAutoFillBackground(true);
    QPalette Palette = palette();
    Palette.setColor(QPalette::Window, BACKGROUND_COLOR);
    Palette.setColor(QPalette::WindowText, Qt::white);
    setPalette(Palette);
    QFont FormFont = font();
    FormFont.setFamily("Segoe UI");
    setFont(FormFont);

    FStore.InitAll();
    // The session's warnings about online tickets are kept and shown last, once the screen has
    // been built.
    const std::string OnlinePrintWarnings = FSale.Start(TillNumberFormat());
    ResetState();
    FCurrentPageCode = FStore.Catalog().GetDefaultPageCode();
    BuildInterface();
    SetCurrentPage(FCurrentPageCode);
    RefreshCurrentBill();

    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName("ClockTimer");
    ClockTimer->setInterval(1000);
    // Ticks every second; the same interval drives the idle-logout check below.
    connect(ClockTimer, &QTimer::timeout, this, [this] { RunGuarded([this] { UpdateClock(); }); });
    ClockTimer->start();
    // The idle-input watcher is installed before the logout timer starts asking it.
    FServices.IdleInput().Install();
    IdleLogoutTimer = new QTimer(this);
    IdleLogoutTimer->setObjectName("IdleLogoutTimer");
    IdleLogoutTimer->setInterval(1000);
    connect(IdleLogoutTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { IdleLogoutTick(); }); });
    IdleLogoutTimer->start();
    DeployedConfigurationTimer = new QTimer(this);
    DeployedConfigurationTimer->setObjectName("DeployedConfigurationTimer");
    // Single-shot, so each start runs ShowDeployedConfiguration once.
    DeployedConfigurationTimer->setSingleShot(true);
    connect(DeployedConfigurationTimer, &QTimer::timeout, this,
            [this] { RunGuarded([this] { ShowDeployedConfiguration(); }); });
    // The program frees the services before the screen, a test may free them after it: the
    // hook holds the screen only while it lives.
    FServices.SetConfigurationApplied([Screen = QPointer<TfrmMainPOS>(this)] {
        // The QPointer reads null once the screen is destroyed, so a late call does nothing.
        if (Screen)
            Screen->ShowDeployedConfigurationSoon();
    });

    // Draws the clock now instead of one second later at the first tick.
    UpdateClock();
    ShowMessageBar("CLERK NOT SIGNED ON", "");
    // Shown, not run: a journal that still owes lines must not hold up the screen.
    FJournalRepair = std::make_unique<TStartJournalRepair>(
        FSale.Settlement(), *this, [this](const std::string &AWhy) {
            FServices.Notices().Show(TBackOfficeNoticeLevel::Error, JOURNAL_OWED_TITLE, AWhy,
                                     "Till start");
        });
    ShowOnlinePrintWarnings(OnlinePrintWarnings);
}

TfrmMainPOS::~TfrmMainPOS()
{
    FDestroying = true;
}

void TfrmMainPOS::ResetState()
{
    FLayoutBusy = false;
    FDeferredLayoutPending = false;
    FMessageBarText = "CLERK NOT SIGNED ON";
    FMessageBarValue.clear();
}

void TfrmMainPOS::resizeEvent(QResizeEvent *AEvent)
{
    QWidget::resizeEvent(AEvent);
    // The regions follow the window whatever the layout guards say.
    AlignControls(this);
    // A failure inside FormResize is shown rather than escaping the resize event.
    RunGuarded([this] { FormResize(); });
}

void TfrmMainPOS::RunGuarded(const std::function<void()> &AAction)
{
    try {
        AAction();
    } catch (const std::exception &Error) {
        ShowErrorBox(Error.what());
    }
}

// Exactly one of ShowClerkOutcome and ObeyOutcome runs. A price query redraws the rows, totals and
// context line even when the other flags already did.
void TfrmMainPOS::DrawSale(const TSaleDraw &ADraw)
{
    if (ADraw.Bill)
        ShowCurrentBill();
    if (ADraw.Rows)
        ApplyRegisterRowsToGrid();
    if (ADraw.Totals)
        UpdateTotals();
    if (ADraw.Clerk)
        ShowClerkOutcome(ADraw.Outcome);
    else
        ObeyOutcome(ADraw.Outcome);
    if (ADraw.PriceQueryRows) {
        ApplyRegisterRowsToGrid();
        UpdateTotals();
        UpdateContext();
    }
    if (ADraw.ActionPage)
        RedrawActionPage();
    if (ADraw.Header)
        UpdateHeader();
    if (ADraw.Context)
        UpdateContext();
    if (ADraw.SelectLineId != 0)
        SelectRegisterRowForBillLine(ADraw.SelectLineId);
}

TfrmMainPOS::TPreferencesHold::TPreferencesHold(TfrmMainPOS &AForm) : FForm(AForm)
{
    ++FForm.FPreferencesHolds;
}

TfrmMainPOS::TPreferencesHold::~TPreferencesHold()
{
    // Only the outermost hold drops the shared read; with two nested holds, the inner one brings
    // the count to 1 and keeps the read, and the outer one brings it to 0 and clears it.
    if (--FForm.FPreferencesHolds == 0)
        FForm.FHeldPreferences.reset();
}

TAppPreferences TfrmMainPOS::CurrentPreferences()
{
    // With no hold, each call reads the store afresh. Under a hold, the first call reads and later
    // calls return copies of that read.
    if (FPreferencesHolds == 0)
        return FStore.Core().LoadPreferences();
    if (!FHeldPreferences)
        FHeldPreferences = FStore.Core().LoadPreferences();
    return *FHeldPreferences;
}
