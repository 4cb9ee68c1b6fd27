// Scrolling by dragging the content: a drag moves a form or a list under the finger and a flick
// carries on, a drag that starts on a button does not press it, a tap still does, and an area
// kept to its bars is left alone.
#include "uGuiTestSupport.h"
#include "uKineticScroll.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// A mouse event at a point of the screen, as the window system delivers it to the widget
// holding the press.
void Send(QWidget *ATarget, QEvent::Type AType, const QPoint &AGlobal)
{
    const Qt::MouseButton Button = AType == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons Held =
        AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent Event(AType, ATarget->mapFromGlobal(AGlobal), AGlobal, Button, Held,
                      Qt::NoModifier);
    QApplication::sendEvent(ATarget, &Event);
}

// A finger put on ATarget at AFrom and moved across the screen by ABy in steps, then lifted;
// AQuick leaves no pause before the lift, as a flick does.
void Drag(QWidget *ATarget, const QPoint &AFrom, const QPoint &ABy, bool AQuick = false)
{
    const QPoint Start = ATarget->mapToGlobal(AFrom);
    Send(ATarget, QEvent::MouseButtonPress, Start);
    constexpr int STEPS = 6;
    for (int Step = 1; Step <= STEPS; ++Step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(AQuick ? 2 : 20));
        Send(ATarget, QEvent::MouseMove, Start + ABy * Step / STEPS);
    }
    if (!AQuick)
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Send(ATarget, QEvent::MouseButtonRelease, Start + ABy);
}

void Tap(QWidget *ATarget)
{
    const QPoint Point = ATarget->mapToGlobal(ATarget->rect().center());
    Send(ATarget, QEvent::MouseButtonPress, Point);
    Send(ATarget, QEvent::MouseButtonRelease, Point);
}

class TKineticScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureApplication();
        FArea = std::make_unique<QScrollArea>();
        FArea->setAttribute(Qt::WA_DontShowOnScreen);
        FArea->resize(300, 200);
        auto *Content = new QWidget;
        auto *Layout = new QVBoxLayout(Content);
        for (int Index = 0; Index < 20; ++Index) {
            auto *Button = new QPushButton(QString("Row %1").arg(Index), Content);
            Button->setMinimumHeight(48);
            Layout->addWidget(Button);
            CountClicks(Button);
        }
        FArea->setWidget(Content);
        FArea->setWidgetResizable(true);
        FArea->show();
        QApplication::processEvents();
    }
    void CountClicks(QPushButton *AButton)
    {
        QObject::connect(AButton, &QPushButton::clicked, [this] { ++FClicks; });
    }
    QPushButton *FirstButton() { return FArea->widget()->findChild<QPushButton *>(); }
    QPoint Middle(QWidget *AWidget) { return AWidget->rect().center(); }

    std::unique_ptr<QScrollArea> FArea;
    int FClicks = 0;
};

TEST_F(TKineticScrollTest, ADragMovesTheFormAndPressesNothing)
{
    EnableKineticScroll(FArea.get());
    EXPECT_TRUE(KineticScrollEnabled(FArea.get()));
    QScrollBar *Bar = FArea->verticalScrollBar();
    ASSERT_GT(Bar->maximum(), 0);
    Drag(FirstButton(), Middle(FirstButton()), QPoint(0, -90));
    // The content followed the finger, less the wobble allowed before a drag starts.
    EXPECT_GE(Bar->value(), 90 - QApplication::startDragDistance());
    EXPECT_LE(Bar->value(), 90);
    EXPECT_EQ(FClicks, 0);
    EXPECT_FALSE(FirstButton()->isDown());

    // A tap is still a tap.
    const int Before = Bar->value();
    QPushButton *Visible = qobject_cast<QPushButton *>(
        FArea->widget()->childAt(FArea->widget()->mapFrom(FArea->viewport(), QPoint(150, 100))));
    ASSERT_NE(Visible, nullptr);
    Tap(Visible);
    EXPECT_EQ(FClicks, 1);
    EXPECT_EQ(Bar->value(), Before);
}

TEST_F(TKineticScrollTest, AFlickCarriesOnAfterTheFingerLifts)
{
    EnableKineticScroll(FArea.get());
    QScrollBar *Bar = FArea->verticalScrollBar();
    Drag(FirstButton(), Middle(FirstButton()), QPoint(0, -60), true);
    const int Lifted = Bar->value();
    EXPECT_TRUE(ProcessEventsUntil([&] { return Bar->value() > Lifted; }, "the flick carries on"));
    EXPECT_EQ(FClicks, 0);
}

TEST_F(TKineticScrollTest, AListScrollsUnderTheFingerByPixels)
{
    QListWidget List;
    List.setAttribute(Qt::WA_DontShowOnScreen);
    List.resize(200, 150);
    for (int Index = 0; Index < 100; ++Index)
        List.addItem(QString("Product %1").arg(Index));
    List.show();
    QApplication::processEvents();
    EnableKineticScroll(&List);
    EXPECT_EQ(List.verticalScrollMode(), QAbstractItemView::ScrollPerPixel);
    List.setCurrentRow(3);
    Drag(List.viewport(), QPoint(100, 120), QPoint(0, -100));
    EXPECT_GE(List.verticalScrollBar()->value(), 100 - QApplication::startDragDistance());
    // The row under the finger was never chosen for good: the one chosen before is current
    // and alone selected.
    EXPECT_EQ(List.currentRow(), 3);
    ASSERT_EQ(List.selectedItems().size(), 1);
    EXPECT_EQ(List.row(List.selectedItems().front()), 3);

    // A tap still chooses the row under it.
    const QPoint Point =
        List.visualItemRect(List.item(List.indexAt(QPoint(100, 60)).row())).center();
    const int Tapped = List.indexAt(Point).row();
    Send(List.viewport(), QEvent::MouseButtonPress, List.viewport()->mapToGlobal(Point));
    Send(List.viewport(), QEvent::MouseButtonRelease, List.viewport()->mapToGlobal(Point));
    EXPECT_NE(Tapped, 3);
    EXPECT_EQ(List.currentRow(), Tapped);
}

TEST_F(TKineticScrollTest, AnAreaKeptToItsBarsIgnoresDrags)
{
    KeepScrollingByBarsOnly(FArea.get());
    EnableKineticScroll(FArea.get());
    EXPECT_FALSE(KineticScrollEnabled(FArea.get()));
    Drag(FirstButton(), Middle(FirstButton()), QPoint(0, -90));
    EXPECT_EQ(FArea->verticalScrollBar()->value(), 0);
}

} // namespace
