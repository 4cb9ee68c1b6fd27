// Fits every window but the till screen to the work area of its monitor and raises its touch
// targets to a finger's size. Sizes given here are device-independent pixels (96 per inch).
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <cstdint>
#include <functional>

class QEvent;
class QListView;
class QScreen;
class QWidget;

// What the fitter knows of a window's monitor. Handle 0 means the window has no monitor; the
// work area is then the screen's.
struct TMonitorSignature {
    uint64_t Handle = 0;
    int32_t Ppi = 0;
    QRect WorkRect;
};

using TMonitorSource = std::function<TMonitorSignature(const QWidget *AForm)>;

// Sets a layout pass's busy flag and clears it however the pass ends.
class TBusyScope {
public:
    explicit TBusyScope(bool &AFlag) : FFlag(AFlag) { FFlag = true; }
    ~TBusyScope() { FFlag = false; }
    TBusyScope(const TBusyScope &) = delete;
    TBusyScope &operator=(const TBusyScope &) = delete;

private:
    bool &FFlag;
};

// Puts AWindow, its widgets and the windows it parents on the monitor ASource tells instead
// of the real one, so a test can give a window a work area of its choosing; an empty source
// goes back to the real monitor. The source goes with the window. A window without a parent
// goes with the window that was active when it first looked for its monitor.
void SetWindowMonitorSource(QWidget *AWindow, TMonitorSource ASource);
// The monitor of the nearest source up the widget's parents (and owners), else the real one.
TMonitorSignature MonitorOfWidget(const QWidget *AWidget);
// A DIP value in the pixels of the widget's monitor.
int32_t ScaleDipFor(const QWidget *AWidget, int32_t AValue);

class TResponsiveFormFitter : public QObject {
public:
    // Owned by AForm and freed with it. Sizes below 1 are taken as 1.
    TResponsiveFormFitter(QWidget *AForm, int32_t ADesiredWidthDip, int32_t ADesiredHeightDip,
                          int32_t AMinWidthDip, int32_t AMinHeightDip, bool AApplyTouchMetrics);
    ~TResponsiveFormFitter() override;

protected:
    // Stands in for the window's show handler and message procedure: it sees the events
    // after the window's own handlers and never consumes them.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void FormShow();
    // A move, resize or screen change: refits only when the monitor signature changed.
    void WindowPlacementChanged();
    // A new pixel density always refits.
    void DpiChanged();
    void QueueFit();
    void DeferredFit();
    bool UpdateMonitorSignature();
    void WatchScreen(QScreen *AScreen);
    void FitNow();

    QPointer<QWidget> FForm;
    int32_t FDesiredWidthDip = 1;
    int32_t FDesiredHeightDip = 1;
    int32_t FMinWidthDip = 1;
    int32_t FMinHeightDip = 1;
    bool FApplyTouchMetrics = false;
    bool FBusy = false;
    bool FDeferredPending = false;
    bool FMonitorSignatureValid = false;
    TMonitorSignature FLastSignature;
    QPointer<QScreen> FWatchedScreen;
    QMetaObject::Connection FWorkAreaConnection;
    QMetaObject::Connection FScreenGeometryConnection;
    QMetaObject::Connection FDpiConnection;
};

// Attaches a fitter to AForm (nothing for no form); the form owns it.
void InstallResponsiveFormFit(QWidget *AForm, int32_t ADesiredWidthDip, int32_t ADesiredHeightDip,
                              int32_t AMinWidthDip, int32_t AMinHeightDip, bool AApplyTouchMetrics);
// Raises the push buttons, list items and grid rows of a whole window (never shrinks) and lets
// its scrolling areas scroll by dragging.
void ApplyResponsiveTouchMetrics(QWidget *AForm, int32_t AMinimumTouchDip);
// The walk under one container, in device pixels.
void ApplyTouchMetricsToControl(QWidget *AControl, int32_t AMinimumPixels);

// A list box's one row height: every row of the list is drawn this high.
int32_t ListItemHeight(const QListView *AList);
void SetListItemHeight(QListView *AList, int32_t AHeight);
