// The admin, manager and end-of-day menus: a grid of touch buttons, one per action. Touching
// an action closes the menu with that action; the menus open nothing and store nothing.
#pragma once

#include "uAdminDialogs.h"

#include <QDialog>

#include <memory>

class QObject;
class QPushButton;
class TStore;

class TfrmAdminMenu : public QDialog {
public:
    explicit TfrmAdminMenu(QWidget *AOwner);
    // amaNone until an action button was touched.
    TAdminMenuAction Choice() const { return FChoice; }

private:
    // The sender's tag is the action's ordinal.
    void ChoiceButtonClick(QObject *ASender);

    TAdminMenuAction FChoice = amaNone;
};

class TfrmManagerMenu : public QDialog {
public:
    // The full menu with daily reconciliation on, else the reduced one (reads the preferences).
    TfrmManagerMenu(TStore &AStore, QWidget *AOwner);
    // For a manager signed on without being clocked in: the clocked-in users and the Z read.
    static std::unique_ptr<TfrmManagerMenu> CreateEndOfDay(QWidget *AOwner);
    // mmaNone until an action button was touched.
    TManagerMenuAction Choice() const { return FChoice; }

private:
    struct TEndOfDay {};
    TfrmManagerMenu(QWidget *AOwner, TEndOfDay);
    void ChoiceButtonClick(QObject *ASender);
    QPushButton *AddChoiceButton(TManagerMenuAction AAction, int32_t ALeft, int32_t ATop,
                                 int32_t AWidth, bool APrimary);

    TManagerMenuAction FChoice = mmaNone;
};
