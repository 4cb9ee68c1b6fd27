// The main window of a till that may run with no window manager: it covers its screen's work
// area itself, and a stop request ends the modal windows in front of it first.
#pragma once

class QWidget;

// Keeps AWindow on the whole work area of its screen: now, when it is shown, and whenever the
// screen, its size or its work area changes. Without a window manager nobody else maximises
// it. The window owns what this installs.
void InstallKioskScreenFit(QWidget *AWindow);

// Ends the modal window on top as if it were cancelled (Escape, then reject or close); false
// when no modal window is open.
bool CancelTopModalWindow();

// Ends every open modal window as if cancelled, also any that the cancelled ones open on their
// way out, then closes AMainWindow so the normal stop runs.
void CloseAfterModalWindows(QWidget *AMainWindow);
