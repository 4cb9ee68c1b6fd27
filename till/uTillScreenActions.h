// What the sale session's dialogs on the till ask of the screen they sit on: a window to be
// modal on, a guard for events run inside a dialog's own loop, the drawer and the drawing.
#pragma once

#include "uSaleDialogPort.h"

#include <functional>

class QWidget;

class ITillScreenActions {
public:
    virtual ~ITillScreenActions() = default;

    // The window a question box is modal on; its title is the till's.
    virtual QWidget &DialogParent() = 0;
    // Runs an event handler; a failure is shown in a message box and the loop goes on.
    virtual void RunGuarded(const std::function<void()> &AAction) = 0;
    // Opens the cash drawer when the session allows it; a refusal or a failure is shown.
    virtual void OpenCashDrawerIfEnabled() = 0;
    // Draws what an operation reports, in the order TSaleDraw names.
    virtual void DrawSale(const TSaleDraw &ADraw) = 0;
};
