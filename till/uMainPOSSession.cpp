// The clerk session: who is signed on and what that clerk may do, sign-on and sign-off, the
// compulsory clock-in with its end-of-day exception for managers, training mode, the idle
// sign-off, clock-in and clock-out at the till, the guards every till action passes, the
// message boxes and the daily journal written for the signed-on clerk.
#include "uMainPOS.h"

#include "uClock.h"
#include "uDbManager.h"
#include "uIdleInput.h"
#include "uLoginForm.h"
#include "uPosDialogs.h"
#include "uSalesJournal.h"
#include "uTillServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>

#include <memory>

namespace {

const char USER_TYPE_TRAINEE[] = "TRAINEE";
const char USER_TYPE_STANDARD[] = "STANDARD";
const char SIGN_ON_EVENT[] = "SIGN ON";
const char SIGN_OFF_EVENT[] = "SIGN OFF";
const char BOX_LINE_BREAK[] = "\r\n";

bool FindUser(TDbManager &AStore, int32_t AUserId, TPosUser &AUser)
{
    if (AUserId <= 0)
        return false;
    for (const TPosUser &User : AStore.LoadUsers()) {
        if (User.Id == AUserId) {
            AUser = User;
            return true;
        }
    }
    return false;
}

std::string MustClockInText(const std::string &AName)
{
    return AName + " must clock in before using this till." + BOX_LINE_BREAK + BOX_LINE_BREAK +
           "Use the Clock In/Out button, then sign on.";
}

std::string ClockedOutManagerText(const std::string &AName)
{
    return AName + " is clocked out and cannot use normal till functions." + BOX_LINE_BREAK +
           BOX_LINE_BREAK + "Manager > Clocked In Users and Z Read remain " +
           "available so the end of day can be completed.";
}

// A whole number as typed, blanks around it allowed; anything else reads as 0.
int32_t WholeNumberOrZero(const std::string &AText)
{
    bool Ok = false;
    const int Value = QString::fromStdString(AText).trimmed().toInt(&Ok);
    return Ok ? Value : 0;
}

} // namespace

// --- queries ---

std::string TfrmMainPOS::UserTypeForUser(int32_t AUserId)
{
    TPosUser User;
    if (!FindUser(FStore, AUserId, User))
        return USER_TYPE_STANDARD;
    return UpperText(TrimText(User.UserType));
}

bool TfrmMainPOS::UserAllowsRefunds(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowRefunds;
}

bool TfrmMainPOS::UserAllowsNoSale(int32_t AUserId)
{
    TPosUser User;
    return FindUser(FStore, AUserId, User) && User.AllowNoSale;
}

// --- guards ---

bool TfrmMainPOS::SignedOnManagerStillValid()
{
    int32_t UserId = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    if (!FStore.FindUserByNumber(FSale.Clerk().UserNumber, UserId, DisplayName, IsManager,
                                 IsActive))
        return false;
    return UserId == FSale.Clerk().UserId && IsManager && IsActive;
}

bool TfrmMainPOS::EnsureSignedOn(const std::string &AMessage)
{
    if (!FSale.SignedOn()) {
        ShowMessageBar(AMessage, "");
        SignOnAgain();
        return FSale.SignedOn() && !FSale.Clerk().RestrictedEndOfDayManager;
    }
    if (FSale.Clerk().RestrictedEndOfDayManager && !SignedOnManagerStillValid()) {
        ClearSignedOnClerk();
        ShowMessageBar("MANAGER SIGN ON REQUIRED", "");
        return false;
    }
    const TAppPreferences Preferences = CurrentPreferences();
    if (FStore.UserRequiresClockIn(FSale.Clerk().UserId) &&
        !FStore.IsUserClockedIn(FSale.Clerk().UserId, Preferences.TillGroupNumber)) {
        const std::string Name = FSale.Clerk().UserName;
        if (FSale.Clerk().IsManager && SignedOnManagerStillValid()) {
            FSale.Clerk().RestrictedEndOfDayManager = true;
            DetachTradingViewForRestrictedManager();
            ShowWarningBox(ClockedOutManagerText(Name));
            ShowMessageBar("END OF DAY ACCESS ONLY", Name);
            return false;
        }
        ClearSignedOnClerk();
        ShowWarningBox(MustClockInText(Name));
        ShowMessageBar("CLOCK IN REQUIRED", Name);
        return false;
    }
    // A restricted manager who has clocked in since gets full access again.
    FSale.Clerk().RestrictedEndOfDayManager = false;
    return true;
}

bool TfrmMainPOS::TillSessionIsOpen()
{
    TPosTillSession Session;
    return FStore.LoadOpenTillSession(Session);
}

bool TfrmMainPOS::EnsureTillOpenForTrading()
{
    if (!CurrentPreferences().DailyReconciliationEnabled || TillSessionIsOpen())
        return true;
    ShowMessageBar("TILL CLOSED", "MANAGER MENU > OPEN TILL");
    return false;
}

bool TfrmMainPOS::FunctionRequiresOpenTill(const std::string &AFunctionCode) const
{
    if (FSale.PriceQuery().Active)
        return false;
    const std::string Code = UpperText(TrimText(AFunctionCode));
    if (Code == "CLOCK_IN_OUT")
        return false;
    static const char *const TRADING_CODES[] = {
        "NEW_BILL", "STORE_TABLE", "SUSPEND",  "TABLE_PLAN", "KITCHEN_MESSAGE",
        "NOTES",    "ERROR_CORR",  "CANCEL",   "CASH_OFF",   "TENDER_CASH",
        "CARD",     "CHEQUE",      "SUBTOTAL", "REFUND"};
    for (const char *Trading : TRADING_CODES)
        if (Code == Trading)
            return true;
    for (const char *Prefix : {"DISCOUNT:", "QUICK_", "KEY_"})
        if (Code.rfind(Prefix, 0) == 0)
            return true;
    return false;
}

// --- sign-on and sign-off ---

void TfrmMainPOS::ClearClerkState()
{
    FSale.Clerk().Clear();
    FSale.Register().ClearSelection();
}

void TfrmMainPOS::ClearSignedOnClerk()
{
    if (!FSale.SignedOn()) {
        FSale.Clerk().RestrictedEndOfDayManager = false;
        return;
    }
    // Written first, so the line carries the outgoing clerk's name.
    AppendJournalEvent(SIGN_OFF_EVENT);
    ClearClerkState();
    UpdateHeader();
    UpdateContext();
}

void TfrmMainPOS::SignOnAgain()
{
    if (FSale.SignedOn() && TrimText(FSale.Keypad().Text()) == "0") {
        FSale.Keypad().Clear();
        UpdateKeypadDisplay();
        if (FSale.Bill().Id != 0) {
            ShowMessageBar("ORDER STILL OPEN", "FINISH, STORE OR CANCEL BEFORE SIGNING OFF");
            return;
        }
        AppendJournalEvent(SIGN_OFF_EVENT);
        ClearClerkState();
        UpdateHeader();
        UpdateContext();
        ShowMessageBar("CLERK SIGNED OFF", "");
        return;
    }

    int32_t NewUserId = 0;
    int32_t NewUserNumber = 0;
    std::string NewName;
    bool NewIsManager = false;
    {
        const auto Login = std::make_unique<TfrmLogin>(FStore, nullptr);
        if (Login->exec() != QDialog::Accepted) {
            if (!FSale.SignedOn())
                ShowMessageBar("CLERK NOT SIGNED ON", "");
            return;
        }
        NewUserId = Login->UserId();
        NewUserNumber = Login->UserNumber();
        NewName = Login->DisplayName();
        NewIsManager = Login->IsManager();
    }

    const std::string NewType = UserTypeForUser(NewUserId);
    const TAppPreferences Preferences = CurrentPreferences();
    bool Restricted = false;
    if (FStore.UserRequiresClockIn(NewUserId) &&
        !FStore.IsUserClockedIn(NewUserId, Preferences.TillGroupNumber)) {
        if (!NewIsManager) {
            ShowWarningBox(MustClockInText(NewName));
            ShowMessageBar("CLOCK IN REQUIRED", NewName);
            return;
        }
        Restricted = true;
    }

    const bool OutgoingIsTrainee = FSale.ClerkIsTrainee();
    const bool IncomingIsTrainee = SameTextIgnoringCase(NewType, USER_TYPE_TRAINEE);
    // Also with nobody signed on (a guard signed the clerk off over a live bill): closing
    // that bill for the trainee would end a live order without payment.
    if (IncomingIsTrainee && !OutgoingIsTrainee && FSale.Bill().Id != 0 &&
        FStore.BillHasLines(FSale.Bill().Id)) {
        ShowWarningBox("Complete, cancel or store the live order before signing on a trainee.");
        ShowMessageBar("LIVE ORDER STILL OPEN", "");
        return;
    }

    if (FSale.SignedOn())
        AppendJournalEvent(SIGN_OFF_EVENT);
    if (OutgoingIsTrainee && FSale.Bill().Id != 0)
        FStore.DiscardTrainingBill(FSale.Bill().Id);
    else if (IncomingIsTrainee && FSale.Bill().Id != 0)
        FStore.CloseBillWithReason(FSale.Bill().Id, FSale.Clerk().UserId, FSale.Clerk().UserName,
                                   "Empty order closed before training sign on");
    if (OutgoingIsTrainee || IncomingIsTrainee)
        ForgetCurrentBillOnScreen(true);

    FSale.Clerk().UserId = NewUserId;
    FSale.Clerk().UserNumber = NewUserNumber;
    FSale.Clerk().UserName = NewName;
    FSale.Clerk().UserType = NewType;
    FSale.Clerk().IsManager = NewIsManager;
    FSale.Clerk().RestrictedEndOfDayManager = Restricted;
    FSale.Clerk().AllowRefunds = UserAllowsRefunds(NewUserId);
    FSale.Clerk().AllowNoSale = UserAllowsNoSale(NewUserId);

    if (FSale.Clerk().RestrictedEndOfDayManager)
        DetachTradingViewForRestrictedManager();
    else
        ClearRegisterHold();
    RefreshBillGrid();
    UpdateTotals();

    AppendJournalEvent(SIGN_ON_EVENT);
    if (FSale.Clerk().RestrictedEndOfDayManager)
        ShowMessageBar("END OF DAY ACCESS ONLY", FSale.Clerk().UserName);
    else if (IncomingIsTrainee)
        ShowMessageBar("WELCOME " + FSale.Clerk().UserName, "TRAINING MODE");
    else
        ShowMessageBar("WELCOME " + FSale.Clerk().UserName, "");
    UpdateHeader();
    UpdateContext();
}

void TfrmMainPOS::DetachTradingViewForRestrictedManager()
{
    // A refund bill cannot be taken up again once refund mode is gone: it ends here.
    if (FSale.Modes().Refund)
        CancelRefundMode(false);
    ForgetCurrentBillOnScreen();
    FSale.Modes().Refund = false;
    FSale.Modes().SubtotalDiscount = false;
    FSale.PriceQuery().Reset();
    ClearRegisterHold();
    RefreshBillGrid();
    UpdateTotals();
    UpdateKeypadDisplay();
    UpdateContext();
    // The header must not keep naming a bill that is no longer on screen.
    UpdateHeader();
}

void TfrmMainPOS::ApplyPostOrderSignOff()
{
    if (!FSale.SignedOn())
        return;
    if (CurrentPreferences().ClerkSignOffAfterOrder)
        ClearSignedOnClerk();
}

void TfrmMainPOS::IdleLogoutTick()
{
    if (!FSale.SignedOn() || FSale.Bill().Id != 0 || FSale.Modes().Refund)
        return;
    // A dialog in front of the screen stops the idle sign-off.
    if (QApplication::activeModalWidget())
        return;
    const QWidget *Active = QApplication::activeWindow();
    if (Active && Active != this)
        return;
    const int32_t Seconds = CurrentPreferences().ClerkIdleLogoutSeconds;
    if (Seconds <= 0)
        return;
    uint32_t LastInput = 0;
    if (!LastInputTick(LastInput))
        return;
    const uint32_t IdleMs = IdleMillisecondsSince(LastInput, CurrentInputTick());
    if (static_cast<uint64_t>(IdleMs) < static_cast<uint64_t>(Seconds) * 1000u)
        return;
    ClearSignedOnClerk();
    ShowMessageBar("CLERK SIGNED OFF", std::to_string(Seconds) + " SECONDS WITHOUT ACTIVITY");
}

void TfrmMainPOS::ClockInOutClick()
{
    std::string Answer;
    if (!InputNumberBox("Clock In/Out", "Clerk No.", Answer))
        return;
    const int32_t UserNumber = WholeNumberOrZero(Answer);
    if (UserNumber <= 0) {
        ShowInformationBox("Please enter a valid clerk number.");
        ShowMessageBar("INVALID CLERK NO", "");
        return;
    }
    std::string Name;
    bool ClockedIn = false;
    if (!FStore.ToggleAttendanceByUserNumber(UserNumber, Name, ClockedIn)) {
        ShowErrorBox("Clerk number not found or inactive.");
        ShowMessageBar("CLERK NOT FOUND", "");
        return;
    }
    if (ClockedIn) {
        AppendJournalEvent("CLOCK IN | " + Name);
        ShowMessageBar(UpperText(Name) + " CLOCKED IN", "");
    } else {
        AppendJournalEvent("CLOCK OUT | " + Name);
        ShowMessageBar(UpperText(Name) + " CLOCKED OUT", "");
    }
    FServices.BackOffice().RequestSync();
}

// --- message boxes ---

void TfrmMainPOS::ShowWarningBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

void TfrmMainPOS::ShowInformationBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Information, windowTitle(),
                        QString::fromStdString(AText), QMessageBox::Ok);
}

void TfrmMainPOS::ShowErrorBox(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Critical, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

bool TfrmMainPOS::ConfirmBox(const std::string &AText)
{
    return ShowTouchMessageBox(this, QMessageBox::Question, windowTitle(),
                               QString::fromStdString(AText), QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) == QMessageBox::Yes;
}

// A touch-only till has no keyboard for the toolkit's own input box.
bool TfrmMainPOS::InputTextBox(const std::string &ATitle, const std::string &APrompt,
                               std::string &AValue)
{
    return InputTextPrompt(ATitle, APrompt, AValue);
}

bool TfrmMainPOS::InputNumberBox(const std::string &ATitle, const std::string &APrompt,
                                 std::string &AValue)
{
    return InputNumberPrompt(ATitle, APrompt, AValue);
}

// --- daily sales journal ---

std::vector<std::string> TfrmMainPOS::BuildTransactionLog(const std::string &AStatusText,
                                                          Currency AFinalBalance) const
{
    TJournalBill Bill;
    Bill.Bill = FSale.Bill().Summary;
    Bill.Lines = FSale.Bill().Lines;
    Bill.Tenders = FSale.Bill().Tenders;
    Bill.KitchenMessages = FSale.Bill().KitchenMessages;
    Bill.ClerkName = FSale.Clerk().UserName;
    return BuildTransactionLogLines(Bill, AStatusText, AFinalBalance, Clock().NowLocal());
}

void TfrmMainPOS::AppendSalesLog(const std::vector<std::string> &ALines)
{
    AppendSalesLogLines(FStore.BaseDir(), ALines, Clock().NowLocal());
}

void TfrmMainPOS::AppendJournalEvent(const std::string &AEventText)
{
    // One reading of the clock names both the line's time and the day's file.
    const TDateTimeParts Now = Clock().NowLocal();
    const std::string Line = BuildJournalEventLine(AEventText, FSale.Clerk().UserName, Now);
    if (Line.empty())
        return;
    AppendSalesLogLines(FStore.BaseDir(), {Line}, Now);
}
