// The administration look: the touch minimum of action buttons at two pixel densities, aligned
// buttons, check boxes without text, combo boxes left as filled, and a dialog that shrinks to
// its minimum and scrolls.
#include "uAdminStyle.h"
#include "uResponsiveUi.h"
#include "uTestSupport.h"
#include "uTouchPalette.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

// No store is needed: each test styles bare widgets placed on a monitor whose pixel density the
// test chooses.
class TAdminStyleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        SetPpi(96);
    }
    // Only stores the density. The monitor source reads FPpi each time it is asked, so a later
    // SetPpi also affects widgets already placed.
    void SetPpi(int32_t APpi) { FPpi = APpi; }
    // AForm goes on a full-HD monitor of the pixel density last set.
    void OnTestMonitor(QWidget *AForm)
    {
        // Handle, Ppi and WorkRect are all fixed, so the styling sees the same full-HD monitor in
        // every run, with only the density varying.
        SetWindowMonitorSource(AForm, [this](const QWidget *) {
            TMonitorSignature Monitor;
            Monitor.Handle = 1;
            Monitor.Ppi = FPpi;
            Monitor.WorkRect = QRect(0, 0, 1920, 1080);
            return Monitor;
        });
    }
    // Several rounds, because handling one batch of events such as a resize can post further
    // layout and scroll bar events.
    static void Settle()
    {
        for (int Round = 0; Round < 3; ++Round)
            QApplication::processEvents();
    }

    int32_t FPpi = 96;
};

// The expected height is the larger of the set height and 48, both scaled by ppi / 96. At 144 ppi,
// 40 is raised to 72 and 52 becomes 78. At 96 ppi, 40 is raised to 48 and 52 stays. Primary
// changes only the colour.
TEST_F(TAdminStyleTest, ActionButtonsReachTheTouchMinimumOfTheirForm)
{
    const struct {
        int32_t Ppi;
        int32_t Height;
        int32_t Expected;
        bool Primary;
    } Cases[] = {
        {144, 40, 72, true},
        {96, 40, 48, false},
        {96, 52, 52, false},
        {144, 52, 78, false},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Ppi << " ppi, " << Case.Height << " high");
        SetPpi(Case.Ppi);
        // A fresh dialog each case, so the density of one case does not carry into the next.
        QDialog Form;
        OnTestMonitor(&Form);
        StyleDialog(&Form, "Look", 400, 300);
        // The button goes on DialogClient, the dialog's content area, so it belongs to a styled
        // form.
        auto *Button = new QPushButton(DialogClient(&Form));
        SetDipBounds(Button, 10, 10, 120, Case.Height);
        // Passing the caption here is what sets the text checked below.
        StyleActionButton(Button, "Save", Case.Primary);
        EXPECT_EQ(Button->height(), Case.Expected);
        EXPECT_EQ(Button->text(), "Save");
        EXPECT_EQ(Button->font().family(), "Segoe UI Semibold");
        EXPECT_EQ(Button->font().pointSize(), 11);
        EXPECT_EQ(Button->palette().color(QPalette::Button),
                  Case.Primary ? TouchPalette::Primary : TouchPalette::Button);
        EXPECT_EQ(Button->palette().color(QPalette::ButtonText), TouchPalette::Text);
    }

    // Without a form yet the minimum is 48 unscaled.
    SetPpi(144);
    QPushButton Loose;
    OnTestMonitor(&Loose);
    Loose.resize(100, 40);
    // The height is raised to 48 even though the monitor source reports 144 ppi.
    StyleActionButton(&Loose, "Loose", false);
    EXPECT_EQ(Loose.height(), 48);
}

// A button placed by a layout is not raised to the touch minimum; it keeps the 30 its strip gives
// it.
TEST_F(TAdminStyleTest, AnAlignedButtonKeepsTheHeightItsLayoutGives)
{
    QDialog Form;
    OnTestMonitor(&Form);
    StyleDialog(&Form, "Look", 400, 300);
    auto *Strip = new QWidget(DialogClient(&Form));
    Strip->setGeometry(0, 0, 300, 30);
    auto *Layout = new QHBoxLayout(Strip);
    // Zero margins let the button fill the strip's full 30 height.
    Layout->setContentsMargins(0, 0, 0, 0);
    auto *Button = new QPushButton(Strip);
    // Expanding vertically so the layout stretches the button to the strip's height.
    Button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    Layout->addWidget(Button);
    // activate() applies the layout now, without waiting for events, so the height is settled
    // before styling.
    Layout->activate();
    ASSERT_EQ(Button->height(), 30);
    StyleActionButton(Button, "Aligned", false);
    EXPECT_EQ(Button->height(), 30);
}

TEST_F(TAdminStyleTest, CheckBoxesShowNoTextOfTheirOwn)
{
    QDialog Form;
    OnTestMonitor(&Form);
    StyleDialog(&Form, "Look", 400, 300);
    QWidget *Client = DialogClient(&Form);
    auto *Box = new QCheckBox("Typed caption", Client);
    // StyleCheckBox clears the box's own text and sizes it to 18x24 at the given position. Any
    // caption is shown by a separate label.
    StyleCheckBox(Box, "Charge VAT", 30, 40, 200);
    EXPECT_TRUE(Box->text().isEmpty());
    EXPECT_EQ(Box->geometry(), QRect(30, 40, 18, 24));

    // The label is placed by the caller, here 26 right of the box's left edge and 2 lower, and is
    // given a height of 20.
    QLabel *Label = AddCheckBoxLabel(Client, "Charge VAT", 56, 42, 200);
    ASSERT_NE(Label, nullptr);
    EXPECT_EQ(Label->parentWidget(), Client);
    EXPECT_EQ(Label->text(), "Charge VAT");
    EXPECT_EQ(Label->geometry(), QRect(56, 42, 200, 20));
    EXPECT_EQ(Label->font().family(), "Segoe UI");
    EXPECT_EQ(Label->palette().color(QPalette::WindowText), TouchPalette::Text);
}

TEST_F(TAdminStyleTest, ComboBoxesKeepTheirListAndSelection)
{
    QDialog Form;
    OnTestMonitor(&Form);
    StyleDialog(&Form, "Look", 400, 300);
    auto *Combo = new QComboBox(DialogClient(&Form));
    // Made editable with a selection first, to show that StyleCombo turns editing off without
    // losing the items or index 2.
    Combo->setEditable(true);
    Combo->addItems({"GBP", "USD", "EUR"});
    Combo->setCurrentIndex(2);
    StyleCombo(Combo);
    EXPECT_FALSE(Combo->isEditable());
    ASSERT_EQ(Combo->count(), 3);
    EXPECT_EQ(Combo->itemText(1), "USD");
    EXPECT_EQ(Combo->currentIndex(), 2);
    EXPECT_EQ(Combo->currentText(), "EUR");
    EXPECT_EQ(Combo->palette().color(QPalette::Base), TouchPalette::Field);
}

TEST_F(TAdminStyleTest, AStyledDialogShrinksToItsMinimumAndScrolls)
{
    SetPpi(144);
    QDialog Form;
    OnTestMonitor(&Form);
    // A 620x470 design at 144 ppi scales by 1.5 to 930x705. The minimum size stays 480x360 at this
    // density.
    StyleDialog(&Form, "Preferences", 620, 470);
    EXPECT_EQ(Form.windowTitle(), "Preferences");
    EXPECT_EQ(Form.palette().color(QPalette::Window), TouchPalette::Background);
    EXPECT_EQ(Form.font().family(), "Segoe UI");
    // StyleDialog adds a child object with this name; the test finds it to confirm it is there.
    ASSERT_NE(Form.findChild<QObject *>("ResponsiveFormFitter"), nullptr);
    Form.setAttribute(Qt::WA_DontShowOnScreen);
    Form.show();
    Settle();
    // The design size inside the frame, give or take the rounding of the scaled frame.
    EXPECT_NEAR(Form.contentsRect().width(), 930, 1);
    EXPECT_NEAR(Form.contentsRect().height(), 705, 1);
    EXPECT_EQ(Form.minimumSize(), QSize(480, 360));
    // Saved so the dialog can be returned to its full size after being shrunk.
    const QSize Full = Form.size();

    // scrClient is the scroll area holding the client. At full size its vertical range is 0 and
    // its bar is hidden.
    auto *Scroll = Form.findChild<QScrollArea *>("scrClient");
    ASSERT_NE(Scroll, nullptr);
    EXPECT_EQ(Scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
    // Shrinking well below the 930x705 design size gives both scroll bars a range.
    Form.resize(Form.minimumSize());
    Settle();
    EXPECT_EQ(Form.size(), QSize(480, 360));
    EXPECT_GT(Scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(Scroll->horizontalScrollBar()->maximum(), 0);

    // Back at full size nothing scrolls and no scroll bar is left standing.
    Form.resize(Full);
    Settle();
    EXPECT_EQ(Scroll->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(Scroll->verticalScrollBar()->isVisible());
    EXPECT_FALSE(Scroll->horizontalScrollBar()->isVisible());
}

} // namespace
