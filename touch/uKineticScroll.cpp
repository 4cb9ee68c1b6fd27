#include "uKineticScroll.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QChildEvent>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

const char SCROLLER_NAME[] = "KineticScroller";
const char BARS_ONLY_PROPERTY[] = "zelkoBarsOnly";
constexpr int FLICK_FRAME_MS = 16;
// Each frame keeps this share of the flick's speed.
constexpr double FLICK_DECAY = 0.92;
// Pixels per millisecond below which a flick ends.
constexpr double FLICK_STOP_SPEED = 0.05;
// A release this long after the last move is a drag that came to rest: it carries on no more.
constexpr qint64 FLICK_REST_MS = 100;

// Drags the content of one area. It watches the viewport and everything placed on it, since a
// press goes to the control under the finger first.
class TKineticScroller : public QObject {
public:
    explicit TKineticScroller(QAbstractScrollArea *AArea) : QObject(AArea), FArea(AArea)
    {
        setObjectName(SCROLLER_NAME);
        FFlick.setInterval(FLICK_FRAME_MS);
        connect(&FFlick, &QTimer::timeout, this, [this] { FlickStep(); });
        Watch(AArea->viewport());
        // Rows and cells follow the finger pixel by pixel, not a row at a time.
        if (auto *View = qobject_cast<QAbstractItemView *>(AArea)) {
            View->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
            View->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        }
    }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override
    {
        switch (AEvent->type()) {
        case QEvent::ChildAdded:
            if (auto *Child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(AEvent)->child()))
                Watch(Child);
            return false;
        case QEvent::MouseButtonPress:
            return Press(AWatched, static_cast<QMouseEvent *>(AEvent));
        case QEvent::MouseMove:
            return Move(static_cast<QMouseEvent *>(AEvent));
        case QEvent::MouseButtonRelease:
            return Release(static_cast<QMouseEvent *>(AEvent));
        default:
            return false;
        }
    }

private:
    void Watch(QWidget *AWidget)
    {
        if (!AWidget)
            return;
        AWidget->removeEventFilter(this);
        AWidget->installEventFilter(this);
        for (QWidget *Child : AWidget->findChildren<QWidget *>())
            if (!Child->isWindow()) {
                Child->removeEventFilter(this);
                Child->installEventFilter(this);
            }
    }

    bool Press(QObject *AWatched, QMouseEvent *AEvent)
    {
        if (AEvent->button() != Qt::LeftButton)
            return false;
        // The same press passed on to the parent of a control that left it.
        if (FPressed && AEvent->timestamp() == FPressStamp && AEvent->globalPosition() == FStart)
            return FEatRelease;
        // A touch on moving content stops it and does nothing else.
        const bool WasFlicking = FFlick.isActive();
        FFlick.stop();
        FPressed = true;
        FDragging = false;
        FEatRelease = WasFlicking;
        FStart = FLast = AEvent->globalPosition();
        FVelocity = QPointF();
        FClock.start();
        FPressStamp = AEvent->timestamp();
        FTarget = qobject_cast<QWidget *>(AWatched);
        // A list makes the pressed row current as the press arrives; should the press become
        // a drag, the row chosen before it is put back.
        if (auto *View = qobject_cast<QAbstractItemView *>(FArea.data());
            View && View->selectionModel()) {
            FCurrentBefore = View->currentIndex();
            FSelectionBefore = View->selectionModel()->selection();
        }
        return WasFlicking;
    }

    bool Move(QMouseEvent *AEvent)
    {
        if (!FPressed || !(AEvent->buttons() & Qt::LeftButton))
            return false;
        const QPointF Position = AEvent->globalPosition();
        if (!FDragging) {
            const QPointF Travel = Position - FStart;
            if (Travel.manhattanLength() < QApplication::startDragDistance() || !CanScroll(Travel))
                return false;
            FDragging = true;
            // The control under the finger is let go of without its click.
            if (auto *Button = qobject_cast<QAbstractButton *>(FTarget.data()))
                Button->setDown(false);
            RestoreSelection();
            FLast = FStart;
        }
        const QPointF Delta = Position - FLast;
        if (!Delta.isNull()) {
            const qint64 Elapsed = std::max<qint64>(1, FClock.restart());
            FVelocity = 0.8 * (Delta / static_cast<double>(Elapsed)) + 0.2 * FVelocity;
            ScrollBy(Delta);
            FLast = Position;
        }
        return true;
    }

    bool Release(QMouseEvent *AEvent)
    {
        if (AEvent->button() != Qt::LeftButton)
            return false;
        const bool Eat = FDragging || FEatRelease;
        if (FDragging && FClock.elapsed() < FLICK_REST_MS &&
            std::hypot(FVelocity.x(), FVelocity.y()) > FLICK_STOP_SPEED)
            FFlick.start();
        FPressed = FDragging = FEatRelease = false;
        FTarget = nullptr;
        return Eat;
    }

    // Scrolling never chooses a row: the one current before the press is current again.
    void RestoreSelection()
    {
        auto *View = qobject_cast<QAbstractItemView *>(FArea.data());
        if (!View || !View->selectionModel())
            return;
        QItemSelectionModel *Selection = View->selectionModel();
        if (View->currentIndex() != QModelIndex(FCurrentBefore))
            Selection->setCurrentIndex(FCurrentBefore, QItemSelectionModel::NoUpdate);
        if (Selection->selection() != FSelectionBefore)
            Selection->select(FSelectionBefore, QItemSelectionModel::ClearAndSelect);
    }

    void FlickStep()
    {
        FVelocity *= FLICK_DECAY;
        if (!FArea || std::hypot(FVelocity.x(), FVelocity.y()) < FLICK_STOP_SPEED ||
            !ScrollBy(FVelocity * FLICK_FRAME_MS))
            FFlick.stop();
    }

    bool CanScroll(const QPointF &ATravel) const
    {
        const QScrollBar *Bar = std::abs(ATravel.y()) >= std::abs(ATravel.x())
                                    ? FArea->verticalScrollBar()
                                    : FArea->horizontalScrollBar();
        return Bar && Bar->maximum() > Bar->minimum();
    }

    // The content follows the finger; false once it can go no further.
    bool ScrollBy(const QPointF &ADelta)
    {
        if (!FArea)
            return false;
        // A text window's vertical bar counts lines.
        const auto *Text = qobject_cast<const QPlainTextEdit *>(FArea.data());
        const double LineHeight = Text ? std::max(1, Text->fontMetrics().lineSpacing()) : 1.0;
        FRemainder += QPointF(ADelta.x(), ADelta.y() / LineHeight);
        const int Across = static_cast<int>(FRemainder.x());
        const int Down = static_cast<int>(FRemainder.y());
        FRemainder -= QPointF(Across, Down);
        QScrollBar *Horizontal = FArea->horizontalScrollBar();
        QScrollBar *Vertical = FArea->verticalScrollBar();
        const int OldX = Horizontal->value();
        const int OldY = Vertical->value();
        Horizontal->setValue(OldX - Across);
        Vertical->setValue(OldY - Down);
        return (Across == 0 && Down == 0) || Horizontal->value() != OldX ||
               Vertical->value() != OldY;
    }

    QPointer<QAbstractScrollArea> FArea;
    QPointer<QWidget> FTarget;
    QPersistentModelIndex FCurrentBefore;
    QItemSelection FSelectionBefore;
    QTimer FFlick;
    QElapsedTimer FClock;
    QPointF FStart;
    QPointF FLast;
    QPointF FVelocity;
    QPointF FRemainder;
    quint64 FPressStamp = 0;
    bool FPressed = false;
    bool FDragging = false;
    bool FEatRelease = false;
};

} // namespace

void EnableKineticScroll(QAbstractScrollArea *AArea)
{
    if (!AArea || AArea->property(BARS_ONLY_PROPERTY).toBool() || KineticScrollEnabled(AArea))
        return;
    new TKineticScroller(AArea);
}

void KeepScrollingByBarsOnly(QAbstractScrollArea *AArea)
{
    if (AArea)
        AArea->setProperty(BARS_ONLY_PROPERTY, true);
}

bool KineticScrollEnabled(const QAbstractScrollArea *AArea)
{
    return AArea &&
           AArea->findChild<QObject *>(SCROLLER_NAME, Qt::FindDirectChildrenOnly) != nullptr;
}
