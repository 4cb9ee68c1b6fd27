#include "uResponsiveUi.h"

#include "uKineticScroll.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr int32_t DESIGN_PPI = 96;
constexpr int32_t MINIMUM_TOUCH_DIP = 48;

// Holds a window's monitor source; a child of the window, freed with it.
class TMonitorSourceHolder : public QObject {
public:
    TMonitorSourceHolder(QWidget *AWindow, TMonitorSource ASource)
        : QObject(AWindow), FSource(std::move(ASource))
    {
    }
    const TMonitorSource &Source() const { return FSource; }

private:
    TMonitorSource FSource;
};

// The window names its holder in a property, so a look-up up the parents reads one value each.
const char MONITOR_SOURCE_PROPERTY[] = "zelkoMonitorSource";
// A window without a parent keeps the window that was in use when it first looked, so later
// looks agree.
const char MONITOR_OWNER_PROPERTY[] = "zelkoMonitorOwner";
// Owners of owners are followed this far at most.
constexpr int32_t MAXIMUM_OWNER_DEPTH = 8;

TMonitorSourceHolder *HolderOf(const QWidget *AWidget)
{
    const QVariant Value = AWidget->property(MONITOR_SOURCE_PROPERTY);
    return Value.isValid() ? static_cast<TMonitorSourceHolder *>(Value.value<QObject *>())
                           : nullptr;
}

// The nearest source up the parents; a window without a parent belongs to the window in use
// when it opened, as a dialog without an owner does.
const TMonitorSourceHolder *SourceHolderFor(const QWidget *AWidget, int32_t ADepth)
{
    const QWidget *Top = nullptr;
    for (const QWidget *Widget = AWidget; Widget; Widget = Widget->parentWidget()) {
        if (const TMonitorSourceHolder *Holder = HolderOf(Widget))
            return Holder;
        Top = Widget;
    }
    if (!Top || ADepth >= MAXIMUM_OWNER_DEPTH)
        return nullptr;
    QVariant Kept = Top->property(MONITOR_OWNER_PROPERTY);
    if (!Kept.isValid()) {
        QWidget *Active = QApplication::activeWindow();
        Kept = QVariant::fromValue(QPointer<QObject>(Active == Top ? nullptr : Active));
        const_cast<QWidget *>(Top)->setProperty(MONITOR_OWNER_PROPERTY, Kept);
    }
    const auto *Owner = qobject_cast<const QWidget *>(Kept.value<QPointer<QObject>>().data());
    return Owner ? SourceHolderFor(Owner, ADepth + 1) : nullptr;
}

TMonitorSignature RealMonitorOfWidget(const QWidget *AWidget)
{
    TMonitorSignature Result;
    const QScreen *Screen = AWidget ? AWidget->screen() : nullptr;
    if (Screen) {
        Result.Handle = reinterpret_cast<uintptr_t>(Screen);
        Result.Ppi = static_cast<int32_t>(std::lround(Screen->logicalDotsPerInch()));
        Result.WorkRect = Screen->availableGeometry();
    } else if (const QScreen *Primary = QGuiApplication::primaryScreen()) {
        Result.WorkRect = Primary->availableGeometry();
    }
    return Result;
}

int32_t ScaleWithPpi(int32_t AValue, int32_t APpi)
{
    if (APpi <= 0 || APpi == DESIGN_PPI)
        return AValue;
    return static_cast<int32_t>(std::lround(static_cast<double>(AValue) * APpi / DESIGN_PPI));
}

bool SameSignature(const TMonitorSignature &ALeft, const TMonitorSignature &ARight)
{
    return ALeft.Handle == ARight.Handle && ALeft.Ppi == ARight.Ppi &&
           ALeft.WorkRect == ARight.WorkRect;
}

// A control placed by a layout is the counterpart of an aligned control: its height is the
// layout's to decide.
bool LayoutHolds(const QLayout *ALayout, const QWidget *AWidget)
{
    for (int Index = 0; Index < ALayout->count(); ++Index) {
        QLayoutItem *Item = ALayout->itemAt(Index);
        if (!Item)
            continue;
        if (Item->widget() == AWidget)
            return true;
        if (Item->layout() && LayoutHolds(Item->layout(), AWidget))
            return true;
    }
    return false;
}

bool IsAligned(const QWidget *AWidget)
{
    const QWidget *Parent = AWidget->parentWidget();
    return Parent && Parent->layout() && LayoutHolds(Parent->layout(), AWidget);
}

// Gives every row of a list one height.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
    TItemHeightDelegate(QObject *AParent, int32_t AHeight)
        : QStyledItemDelegate(AParent), FHeight(AHeight)
    {
    }
    int32_t Height() const { return FHeight; }
    void SetHeight(int32_t AHeight) { FHeight = AHeight; }
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
    {
        QSize Result = QStyledItemDelegate::sizeHint(AOption, AIndex);
        Result.setHeight(FHeight);
        return Result;
    }

private:
    int32_t FHeight;
};

} // namespace

void SetWindowMonitorSource(QWidget *AWindow, TMonitorSource ASource)
{
    if (!AWindow)
        return;
    delete HolderOf(AWindow);
    AWindow->setProperty(MONITOR_SOURCE_PROPERTY, QVariant());
    if (!ASource)
        return;
    QObject *Holder = new TMonitorSourceHolder(AWindow, std::move(ASource));
    AWindow->setProperty(MONITOR_SOURCE_PROPERTY, QVariant::fromValue(Holder));
}

TMonitorSignature MonitorOfWidget(const QWidget *AWidget)
{
    if (const TMonitorSourceHolder *Holder = SourceHolderFor(AWidget, 0))
        return Holder->Source()(AWidget);
    return RealMonitorOfWidget(AWidget);
}

int32_t ScaleDipFor(const QWidget *AWidget, int32_t AValue)
{
    return ScaleWithPpi(AValue, MonitorOfWidget(AWidget).Ppi);
}

// ---------------------------------------------------------------------------------------------
// The fitter

TResponsiveFormFitter::TResponsiveFormFitter(QWidget *AForm, int32_t ADesiredWidthDip,
                                             int32_t ADesiredHeightDip, int32_t AMinWidthDip,
                                             int32_t AMinHeightDip, bool AApplyTouchMetrics)
    : QObject(AForm), FForm(AForm), FDesiredWidthDip(std::max(1, ADesiredWidthDip)),
      FDesiredHeightDip(std::max(1, ADesiredHeightDip)), FMinWidthDip(std::max(1, AMinWidthDip)),
      FMinHeightDip(std::max(1, AMinHeightDip)), FApplyTouchMetrics(AApplyTouchMetrics)
{
    setObjectName("ResponsiveFormFitter");
    if (AForm)
        AForm->installEventFilter(this);
    UpdateMonitorSignature();
}

TResponsiveFormFitter::~TResponsiveFormFitter()
{
    // A queued fit is bound to this object and dies with it; only our own filter and screen
    // connections go, whatever else the window has installed stays.
    if (FForm)
        FForm->removeEventFilter(this);
    disconnect(FWorkAreaConnection);
    disconnect(FScreenGeometryConnection);
    disconnect(FDpiConnection);
}

bool TResponsiveFormFitter::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched != FForm)
        return false;
    switch (AEvent->type()) {
    case QEvent::ShowToParent:
        // Sent after the window's own show event, so its show handler has run already.
        FormShow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ScreenChangeInternal:
        WindowPlacementChanged();
        break;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    case QEvent::DevicePixelRatioChange:
        DpiChanged();
        break;
#endif
    default:
        break;
    }
    return false;
}

void TResponsiveFormFitter::FormShow()
{
    UpdateMonitorSignature();
    FitNow();
    // Once more after the toolkit has finished showing and laying out the window.
    QueueFit();
}

void TResponsiveFormFitter::WindowPlacementChanged()
{
    if (!FForm)
        return;
    if (UpdateMonitorSignature())
        QueueFit();
}

void TResponsiveFormFitter::DpiChanged()
{
    if (!FForm)
        return;
    UpdateMonitorSignature();
    QueueFit();
}

void TResponsiveFormFitter::QueueFit()
{
    if (FDeferredPending || !FForm)
        return;
    FDeferredPending = true;
    // Bound to this object: a fit still queued when the fitter is freed never runs.
    QTimer::singleShot(0, this, [this] { DeferredFit(); });
}

void TResponsiveFormFitter::DeferredFit()
{
    FDeferredPending = false;
    FitNow();
    // The fit's own move must not look like a monitor change.
    UpdateMonitorSignature();
}

bool TResponsiveFormFitter::UpdateMonitorSignature()
{
    const TMonitorSignature Current = MonitorOfWidget(FForm);
    const bool Changed = FMonitorSignatureValid && !SameSignature(Current, FLastSignature);
    FLastSignature = Current;
    FMonitorSignatureValid = true;
    if (FForm)
        WatchScreen(FForm->screen());
    return Changed;
}

void TResponsiveFormFitter::WatchScreen(QScreen *AScreen)
{
    if (AScreen == FWatchedScreen)
        return;
    disconnect(FWorkAreaConnection);
    disconnect(FScreenGeometryConnection);
    disconnect(FDpiConnection);
    FWatchedScreen = AScreen;
    if (!AScreen)
        return;
    // A new work area counts as a placement change; a new density always refits.
    FWorkAreaConnection = connect(AScreen, &QScreen::availableGeometryChanged, this,
                                  [this] { WindowPlacementChanged(); });
    FScreenGeometryConnection =
        connect(AScreen, &QScreen::geometryChanged, this, [this] { WindowPlacementChanged(); });
    FDpiConnection =
        connect(AScreen, &QScreen::logicalDotsPerInchChanged, this, [this] { DpiChanged(); });
}

void TResponsiveFormFitter::FitNow()
{
    if (FBusy || !FForm)
        return;
    const TBusyScope Busy(FBusy);

    const TMonitorSignature Monitor = MonitorOfWidget(FForm);
    const int32_t Ppi = Monitor.Ppi;
    const QRect Work = Monitor.WorkRect;
    const int32_t Margin = std::max(4, ScaleWithPpi(16, Ppi));
    const int32_t AvailableWidth = std::max(1, Work.width() - 2 * Margin);
    const int32_t AvailableHeight = std::max(1, Work.height() - 2 * Margin);
    const int32_t NewWidth = std::min(ScaleWithPpi(FDesiredWidthDip, Ppi), AvailableWidth);
    const int32_t NewHeight = std::min(ScaleWithPpi(FDesiredHeightDip, Ppi), AvailableHeight);
    FForm->setMinimumSize(std::min(NewWidth, ScaleWithPpi(FMinWidthDip, Ppi)),
                          std::min(NewHeight, ScaleWithPpi(FMinHeightDip, Ppi)));
    const int32_t Left = Work.left() + (Work.width() - NewWidth) / 2;
    const int32_t Top = Work.top() + (Work.height() - NewHeight) / 2;
    // As the window system counts a window's bounds: the position is the frame's corner,
    // the size the client area's.
    FForm->resize(NewWidth, NewHeight);
    FForm->move(Left, Top);
    if (FApplyTouchMetrics)
        ApplyResponsiveTouchMetrics(FForm, MINIMUM_TOUCH_DIP);
}

// ---------------------------------------------------------------------------------------------
// Installing and touch metrics

void InstallResponsiveFormFit(QWidget *AForm, int32_t ADesiredWidthDip, int32_t ADesiredHeightDip,
                              int32_t AMinWidthDip, int32_t AMinHeightDip, bool AApplyTouchMetrics)
{
    if (!AForm)
        return;
    new TResponsiveFormFitter(AForm, ADesiredWidthDip, ADesiredHeightDip, AMinWidthDip,
                              AMinHeightDip, AApplyTouchMetrics);
}

void ApplyResponsiveTouchMetrics(QWidget *AForm, int32_t AMinimumTouchDip)
{
    if (!AForm)
        return;
    ApplyTouchMetricsToControl(AForm, std::max(1, ScaleDipFor(AForm, AMinimumTouchDip)));
}

void ApplyTouchMetricsToControl(QWidget *AControl, int32_t AMinimumPixels)
{
    if (!AControl)
        return;
    const QList<QWidget *> Children = AControl->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *Child : Children) {
        if (auto *Button = qobject_cast<QPushButton *>(Child)) {
            if (!IsAligned(Button) && Button->height() < AMinimumPixels)
                Button->resize(Button->width(), AMinimumPixels);
        } else if (auto *List = qobject_cast<QListView *>(Child)) {
            SetListItemHeight(List, std::max(ListItemHeight(List), AMinimumPixels));
        } else if (auto *Grid = qobject_cast<QTableView *>(Child)) {
            QHeaderView *Rows = Grid->verticalHeader();
            const int RowCount = Grid->model() ? Grid->model()->rowCount() : 0;
            // A new default size resizes every row, so the taller rows are put back after.
            std::vector<int> Heights;
            for (int Row = 0; Row < RowCount; ++Row)
                Heights.push_back(Grid->rowHeight(Row));
            Rows->setMinimumSectionSize(std::min(Rows->minimumSectionSize(), AMinimumPixels));
            Rows->setDefaultSectionSize(std::max(Rows->defaultSectionSize(), AMinimumPixels));
            for (int Row = 0; Row < RowCount; ++Row)
                Grid->setRowHeight(Row, std::max(Heights[Row], AMinimumPixels));
        }
        // A list, grid, text or form that outgrows its window scrolls under the finger too.
        if (auto *Area = qobject_cast<QAbstractScrollArea *>(Child))
            EnableKineticScroll(Area);
        ApplyTouchMetricsToControl(Child, AMinimumPixels);
    }
}

int32_t ListItemHeight(const QListView *AList)
{
    if (!AList)
        return 0;
    if (const auto *Delegate = dynamic_cast<const TItemHeightDelegate *>(AList->itemDelegate()))
        return Delegate->Height();
    if (AList->model() && AList->model()->rowCount() > 0)
        return AList->sizeHintForRow(0);
    return AList->fontMetrics().height();
}

void SetListItemHeight(QListView *AList, int32_t AHeight)
{
    if (!AList)
        return;
    AHeight = std::max(1, AHeight);
    if (auto *Delegate = dynamic_cast<TItemHeightDelegate *>(AList->itemDelegate())) {
        if (Delegate->Height() == AHeight)
            return;
        Delegate->SetHeight(AHeight);
        AList->doItemsLayout();
        return;
    }
    AList->setItemDelegate(new TItemHeightDelegate(AList, AHeight));
    AList->setUniformItemSizes(true);
}
