// The form fitter: size and place on the work area, refits on monitor changes only, touch
// metrics, and a queued fit that dies with its window.
#include "uResponsiveUi.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

// Fixture that stands a scripted monitor in for the real one: SetUp starts each test on a 1024x600
// work area at 96 pixels per inch, and every form given to OnMonitor reads whatever SetMonitor
// stored last.
class TResponsiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        SetMonitor(1, 96, QRect(0, 0, 1024, 600));
    }
    void SetMonitor(uint64_t AHandle, int32_t APpi, const QRect &AWorkRect)
    {
        FMonitor.Handle = AHandle;
        FMonitor.Ppi = APpi;
        FMonitor.WorkRect = AWorkRect;
    }
    // AForm is on the monitor last set, whenever it looks.
    void OnMonitor(QWidget *AForm)
    {
        // The lambda counts every monitor lookup, so a test can tell whether a fit actually ran;
        // it captures the fixture, which outlives each form.
        SetWindowMonitorSource(AForm, [this](const QWidget *) {
            ++FMonitorReads;
            return FMonitor;
        });
    }
    // Runs the fits queued so far.
    static void Settle()
    {
        // Several passes, so events posted while earlier ones are handled are also run.
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
    }
    // Where the window system puts the window (frame corner) and how big its client is.
    static QRect Bounds(const QWidget &AForm) { return QRect(AForm.pos(), AForm.size()); }

    TMonitorSignature FMonitor;
    int FMonitorReads = 0;
};

// Expected holds the frame corner and client size as Bounds reports them; ExpectedMinimum is the
// minimum after scaling and clamping.
struct TFitCase {
    const char *Name;
    QRect WorkRect;
    int32_t Ppi;
    QSize Desired;
    QSize Minimum;
    QRect Expected;
    QSize ExpectedMinimum;
};

TEST_F(TResponsiveTest, FitsAndCentresOnTheWorkArea)
{
    // At 96 ppi a 16-pixel margin keeps height 700 to 600 - 32 = 568, centred at x = (1024 - 900)
    // / 2 = 62; at 120 ppi everything scales by 1.25, so 900 becomes 1125, the margin 20 and the
    // height 800 - 40 = 760; a 20x20 area smaller than both margins leaves 1x1 at (20 - 1) / 2 =
    // 9.
    const TFitCase Cases[] = {
        {"height capped by the margins",
         {0, 0, 1024, 600},
         96,
         {900, 700},
         {240, 200},
         {62, 16, 900, 568},
         {240, 200}},
        {"minimum never above the fitted size",
         {0, 0, 1024, 600},
         96,
         {900, 700},
         {1000, 800},
         {62, 16, 900, 568},
         {900, 568}},
        {"work area away from the origin",
         {100, 50, 1024, 600},
         96,
         {400, 300},
         {240, 200},
         {412, 200, 400, 300},
         {240, 200}},
        {"zero and negative sizes are 1",
         {0, 0, 1024, 600},
         96,
         {0, -5},
         {0, -1},
         {511, 299, 1, 1},
         {1, 1}},
        {"scaled to 120 pixels per inch",
         {0, 0, 1280, 800},
         120,
         {900, 700},
         {240, 200},
         {77, 20, 1125, 760},
         {300, 250}},
        {"work area smaller than the margins",
         {0, 0, 20, 20},
         96,
         {300, 300},
         {240, 200},
         {9, 9, 1, 1},
         {1, 1}},
    };
    for (const TFitCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SetMonitor(1, Case.Ppi, Case.WorkRect);
        QWidget Form;
        OnMonitor(&Form);
        InstallResponsiveFormFit(&Form, Case.Desired.width(), Case.Desired.height(),
                                 Case.Minimum.width(), Case.Minimum.height(), false);
        Form.show();
        Settle();
        EXPECT_EQ(Bounds(Form), Case.Expected);
        EXPECT_EQ(Form.minimumSize(), Case.ExpectedMinimum);
    }
}

// Passes as long as neither call fails on a null window.
TEST_F(TResponsiveTest, NoWindowIsIgnored)
{
    InstallResponsiveFormFit(nullptr, 100, 100, 1, 1, true);
    ApplyResponsiveTouchMetrics(nullptr, 48);
}

// A window's source reaches its widgets, the windows it parents and a window without a parent
// opened while it was in use, which keeps it once in use itself; other windows see the real
// monitor, and an empty source gives the real one back.
TEST_F(TResponsiveTest, ASourceGoesWithItsWindowAndTheWindowsItOwns)
{
    SetMonitor(7, 144, QRect(0, 0, 1280, 720));
    QWidget Unrelated;
    // The real monitor must differ from the scripted handle 7, or the cases below could not tell
    // the two apart.
    const TMonitorSignature Real = MonitorOfWidget(&Unrelated);
    ASSERT_NE(Real.Handle, 7u);

    QWidget Form;
    OnMonitor(&Form);
    auto *Child = new QLabel("Child", &Form);
    QDialog Parented(&Form);
    auto *DialogChild = new QPushButton("OK", &Parented);
    Form.show();
    // Opened is created only after Form is active, which makes it a window opened while Form is in
    // use.
    ASSERT_TRUE(ProcessEventsUntil([&Form] { return Form.isActiveWindow(); }, "the form active"));
    QDialog Opened;
    const struct {
        const char *Name;
        const QWidget *Widget;
        uint64_t Handle;
    } Cases[] = {
        {"the window", &Form, 7},
        {"its widget", Child, 7},
        {"a dialog it parents", &Parented, 7},
        {"that dialog's widget", DialogChild, 7},
        {"a window opened while it is in use", &Opened, 7},
        {"a window that was there before", &Unrelated, Real.Handle},
    };
    for (const auto &Case : Cases) {
        EXPECT_EQ(MonitorOfWidget(Case.Widget).Handle, Case.Handle) << Case.Name;
        // At 144 ppi the scale is 144 / 96 = 1.5, so 100 becomes 150; on the real monitor the
        // expected value stays 100.
        EXPECT_EQ(ScaleDipFor(Case.Widget, 100), Case.Handle == 7 ? 150 : 100) << Case.Name;
    }

    // Once Opened is active itself it still keeps handle 7.
    Opened.show();
    ASSERT_TRUE(
        ProcessEventsUntil([&Opened] { return Opened.isActiveWindow(); }, "the dialog active"));
    EXPECT_EQ(MonitorOfWidget(&Opened).Handle, 7u) << "kept once in use itself";

    // An empty source hands Form, its widgets and Opened back to the real monitor.
    SetWindowMonitorSource(&Form, {});
    const std::vector<const QWidget *> Released = {&Form, Child, &Opened};
    for (const QWidget *Widget : Released)
        EXPECT_EQ(MonitorOfWidget(Widget).Handle, Real.Handle);
}

// A window's own show handling comes first and sees the window as it was before the fit.
class TShowRecordingForm : public QWidget {
public:
    int Shows = 0;
    QSize SizeAtShow;

protected:
    void showEvent(QShowEvent *AEvent) override
    {
        ++Shows;
        SizeAtShow = size();
        QWidget::showEvent(AEvent);
    }
};

TEST_F(TResponsiveTest, EarlierShowHandlerRunsBeforeTheFit)
{
    // The fit must not take the place of the form's own showEvent override: that runs exactly
    // once, sees the 300x300 size set before show, and the fitted 900x568 is already in place when
    // show returns, with no events processed.
    TShowRecordingForm Form;
    OnMonitor(&Form);
    Form.resize(300, 300);
    InstallResponsiveFormFit(&Form, 900, 700, 240, 200, false);
    Form.show();
    EXPECT_EQ(Form.Shows, 1);
    EXPECT_EQ(Form.SizeAtShow, QSize(300, 300));
    EXPECT_EQ(Form.size(), QSize(900, 568));
}

// After the first fit, only a changed monitor signature moves the form again, not the user's own
// move or resize.
TEST_F(TResponsiveTest, RefitsOnlyWhenTheMonitorChanges)
{
    QWidget Form;
    OnMonitor(&Form);
    InstallResponsiveFormFit(&Form, 900, 700, 240, 200, false);
    Form.show();
    Settle();
    ASSERT_EQ(Bounds(Form), QRect(62, 16, 900, 568));

    // Moved and resized on the same monitor: left where the clerk put it.
    Form.move(5, 5);
    Form.resize(700, 500);
    Settle();
    EXPECT_EQ(Bounds(Form), QRect(5, 5, 700, 500));

    // Dragged to another monitor.
    SetMonitor(2, 96, QRect(1024, 0, 800, 600));
    // The move makes the form look up its monitor again, and that now returns monitor 2: width 900
    // is capped to 800 - 32 = 768 at x = 1024 + 16 = 1040.
    Form.move(1100, 10);
    Settle();
    EXPECT_EQ(Bounds(Form), QRect(1040, 16, 768, 568));

    // The same monitor's work area grows (a task bar went away).
    SetMonitor(2, 96, QRect(1024, 0, 1000, 700));
    // The handle is unchanged but the work area differs, so it refits: 900 now fits and is centred
    // at 1024 + (1000 - 900) / 2 = 1074, and the height is capped to 700 - 32 = 668.
    Form.move(1030, 10);
    Settle();
    EXPECT_EQ(Bounds(Form), QRect(1074, 16, 900, 668));
}

TEST_F(TResponsiveTest, DpiChangeRefitsWithAnUnchangedMonitor)
{
    QWidget Form;
    OnMonitor(&Form);
    InstallResponsiveFormFit(&Form, 900, 700, 240, 200, false);
    Form.show();
    Settle();
    Form.move(5, 5);
    Settle();
    ASSERT_EQ(Form.pos(), QPoint(5, 5));
    // The signal is emitted with the unchanged value, yet the form is still refitted from (5, 5)
    // back to the centre, so a DPI signal alone is enough to refit.
    emit Form.screen()->logicalDotsPerInchChanged(Form.screen()->logicalDotsPerInch());
    Settle();
    EXPECT_EQ(Bounds(Form), QRect(62, 16, 900, 568));
}

TEST_F(TResponsiveTest, QueuedFitDiesWithItsWindow)
{
    {
        QWidget Form;
        OnMonitor(&Form);
        InstallResponsiveFormFit(&Form, 900, 700, 240, 200, false);
        Form.show();
        // Taken after show, so the rise shows that show leaves one more fit queued that reads the
        // monitor.
        const int ReadsBefore = FMonitorReads;
        Settle();
        ASSERT_GT(FMonitorReads, ReadsBefore) << "showing the window queues one more fit";
    }
    auto *Form = new QWidget;
    OnMonitor(Form);
    InstallResponsiveFormFit(Form, 900, 700, 240, 200, false);
    Form->show();
    // Deleting the form before the events run must drop its queued fit; the read count staying
    // flat shows that the fit never ran.
    delete Form;
    const int ReadsAfterDelete = FMonitorReads;
    Settle();
    EXPECT_EQ(FMonitorReads, ReadsAfterDelete);
}

// At a 48-pixel target, free-standing buttons and default grid and list rows are raised to 48;
// anything already taller keeps its height, a label is left alone, and a button placed by a layout
// is not touched.
TEST_F(TResponsiveTest, TouchMetricsRaiseTargetsAndShrinkNothing)
{
    QWidget Form;
    OnMonitor(&Form);
    Form.resize(600, 600);
    auto *FreeButton = new QPushButton("Free", &Form);
    FreeButton->setGeometry(10, 10, 100, 30);
    auto *TallButton = new QPushButton("Tall", &Form);
    TallButton->setGeometry(10, 50, 100, 60);
    auto *Label = new QLabel("Label", &Form);
    Label->setGeometry(10, 120, 100, 20);

    auto *Nested = new QWidget(&Form);
    Nested->setGeometry(200, 10, 300, 300);
    auto *NestedButton = new QPushButton("Nested", Nested);
    NestedButton->setGeometry(0, 0, 100, 24);

    // A button placed by a layout keeps the height the layout gave it.
    auto *Docked = new QWidget(&Form);
    Docked->setGeometry(0, 400, 600, 100);
    auto *DockedLayout = new QVBoxLayout(Docked);
    auto *DockedButton = new QPushButton("Docked", Docked);
    DockedLayout->addStretch(1);
    DockedLayout->addWidget(DockedButton);

    auto *Grid = new QTableWidget(3, 2, Nested);
    // Lowers the header's minimum so that 24-pixel rows can be set below 48 in the first place.
    Grid->verticalHeader()->setMinimumSectionSize(10);
    Grid->verticalHeader()->setDefaultSectionSize(24);
    for (int Row = 0; Row < 3; ++Row)
        Grid->setRowHeight(Row, 24);
    // Row 2 set to 60 checks that a taller row is not shrunk to the target.
    Grid->setRowHeight(2, 60);

    auto *List = new QListWidget(&Form);
    List->addItems({"One", "Two"});
    SetListItemHeight(List, 20);

    Form.show();
    // Lets the layout place DockedButton, so its measured height is the one the layout gave.
    QApplication::processEvents();
    const int DockedHeight = DockedButton->height();
    ASSERT_LT(DockedHeight, 48);

    ApplyResponsiveTouchMetrics(&Form, 48);
    EXPECT_EQ(FreeButton->height(), 48);
    EXPECT_EQ(TallButton->height(), 60);
    EXPECT_EQ(Label->height(), 20);
    EXPECT_EQ(NestedButton->height(), 48);
    EXPECT_EQ(DockedButton->height(), DockedHeight);
    EXPECT_EQ(Grid->verticalHeader()->defaultSectionSize(), 48);
    EXPECT_EQ(Grid->rowHeight(0), 48);
    EXPECT_EQ(Grid->rowHeight(1), 48);
    EXPECT_EQ(Grid->rowHeight(2), 60);
    EXPECT_EQ(ListItemHeight(List), 48);
    // Checks the drawn row as well as the stored height.
    EXPECT_EQ(List->visualItemRect(List->item(1)).height(), 48);
}

TEST_F(TResponsiveTest, FitterAppliesTouchMetricsInTheMonitorsPixels)
{
    SetMonitor(1, 120, QRect(0, 0, 1280, 800));
    QWidget Form;
    OnMonitor(&Form);
    auto *Button = new QPushButton("OK", &Form);
    Button->setGeometry(10, 10, 100, 30);
    // Passing true makes the fitter apply touch metrics itself, with the 48-pixel target scaled
    // for the monitor: 48 * 120 / 96 = 60.
    InstallResponsiveFormFit(&Form, 400, 300, 240, 200, true);
    Form.show();
    EXPECT_EQ(Button->height(), 60);
}

} // namespace
