#include "uKioskWindow.h"

#include "uResponsiveUi.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int STOP_STEP_MS = 10;
const char STOP_TIMER_NAME[] = "tmrStopAfterModalWindows";
const char SCREEN_FIT_NAME[] = "KioskScreenFit";

// Follows the window's screen and puts the window back on its work area after every change.
class TKioskScreenFit : public QObject {
public:
    explicit TKioskScreenFit(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow)
    {
        setObjectName(SCREEN_FIT_NAME);
        AWindow->installEventFilter(this);
        WatchScreen();
        FitNow();
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        if (AWatched != FWindow)
            return false;
        switch (AEvent->type()) {
        case QEvent::Show:
            FitNow();
            break;
        case QEvent::ShowToParent:
            // The platform may place a new window after it is mapped; fit once more after.
            QueueFit();
            break;
        case QEvent::ScreenChangeInternal:
            WatchScreen();
            QueueFit();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void WatchScreen()
    {
        QScreen *Screen = FWindow ? FWindow->screen() : nullptr;
        if (Screen == FScreen)
            return;
        if (FScreen)
            disconnect(FScreen, nullptr, this, nullptr);
        FScreen = Screen;
        if (!Screen)
            return;
        connect(Screen, &QScreen::availableGeometryChanged, this, [this] { QueueFit(); });
        connect(Screen, &QScreen::geometryChanged, this, [this] { QueueFit(); });
    }

    void QueueFit()
    {
        if (FFitQueued)
            return;
        FFitQueued = true;
        QTimer::singleShot(0, this, [this] {
            FFitQueued = false;
            FitNow();
        });
    }

    void FitNow()
    {
        if (!FWindow)
            return;
        const QRect Work = MonitorOfWidget(FWindow).WorkRect;
        if (Work.isEmpty() || FWindow->geometry() == Work)
            return;
        FWindow->setGeometry(Work);
    }

    QPointer<QWidget> FWindow;
    QPointer<QScreen> FScreen;
    bool FFitQueued = false;
};

} // namespace

void InstallKioskScreenFit(QWidget *AWindow)
{
    if (!AWindow || AWindow->findChild<QObject *>(SCREEN_FIT_NAME, Qt::FindDirectChildrenOnly))
        return;
    new TKioskScreenFit(AWindow);
}

bool CancelTopModalWindow()
{
    QPointer<QWidget> Modal = QApplication::activeModalWidget();
    if (!Modal)
        return false;
    // Escape is what a person would press: a message box answers with its escape button, a
    // keypad or picker with Cancel.
    QKeyEvent Escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(Modal, &Escape);
    if (Modal && Modal->isVisible()) {
        if (auto *Dialog = qobject_cast<QDialog *>(Modal.data()))
            Dialog->reject();
        else
            Modal->close();
    }
    // A window that refuses every request must still not hold the stop up.
    if (Modal && Modal->isVisible())
        Modal->hide();
    return true;
}

void CloseAfterModalWindows(QWidget *AMainWindow)
{
    if (!AMainWindow || AMainWindow->findChild<QTimer *>(STOP_TIMER_NAME))
        return;
    // Each modal window runs its own event loop inside the one below it, and a loop ends only
    // once control is back in it: one window per step, from the top down, until none is left.
    // The steps go on until the window is gone, so a dialog that a cancelled one opens on its
    // way out is ended too.
    auto *Steps = new QTimer(AMainWindow);
    Steps->setObjectName(STOP_TIMER_NAME);
    Steps->setInterval(STOP_STEP_MS);
    QPointer<QWidget> MainWindow = AMainWindow;
    const auto Step = [MainWindow] {
        if (!CancelTopModalWindow() && MainWindow && MainWindow->isVisible())
            MainWindow->close();
    };
    QObject::connect(Steps, &QTimer::timeout, Steps, Step);
    Steps->start();
    Step();
}
