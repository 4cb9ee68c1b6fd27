// The till's modal touch dialogs: the standard frame, the list pickers, the money keypad, the
// add-on picker and the on-screen keyboard. Each is created with no owner, shown modally and
// freed by the function that opens it; every output is set to 0 or empty first.
#pragma once

#include "uBillRecords.h"
#include "uCatalogueRecords.h"
#include "uMoneyText.h"
#include "uStaffRecords.h"

#include <QDialog>
#include <QFont>
#include <QLabel>
#include <QMessageBox>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QColor;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QScrollArea;

// ---------------------------------------------------------------------------------------------
// Frame and styling shared by the touch dialogs

// The program's name as window and message-box titles show it.
inline constexpr char PROGRAM_TITLE[] = "Zelko EPOS";

// Dialog frame, centred, minimum 240 x 200 and the responsive fit with touch metrics; sizes
// in DIP are those of the content inside the frame. A form whose content can outgrow the
// window holds it in a scroll area of its own.
void ConfigureResponsiveDialog(QWidget *AForm, int32_t AWidth, int32_t AHeight);
// The till's own dialog frame: a border and a caption strip showing the window title, drawn
// inside the window (which loses the window manager's frame), so it shows with or without a
// window manager. Call before the window is first shown; the content keeps off the frame
// through the window's contents margins.
void ApplyTouchDialogFrame(QWidget *ADialog);
// What the frame adds to the content's size, in DIP.
int32_t TouchDialogFrameWidthDip();
int32_t TouchDialogFrameHeightDip();
// "Segoe UI" or "Segoe UI Semibold" in points; 0 keeps the application's size.
QFont TouchDialogFont(const QString &AFamily, int APointSize);
void SetTouchDialogColors(QWidget *AWidget, const QColor &ABackground, const QColor &AText);
// The information box the touch dialogs show for a refusal.
void ShowDialogInformation(const std::string &AText);

// Message boxes in the touch dialogs' look: dark, with 48-DIP buttons and the till's frame.
void ApplyTouchMessageBoxLook(QMessageBox *ABox);
// Shows a box modally; returns the button pressed, Cancel when it closed without one.
QMessageBox::StandardButton
ShowTouchMessageBox(QWidget *AParent, QMessageBox::Icon AIcon, const QString &ATitle,
                    const QString &AText, QMessageBox::StandardButtons AButtons,
                    QMessageBox::StandardButton ADefaultButton = QMessageBox::NoButton);
// Out of stock: deducts stock when sold, allows no negative stock and has less than one unit
// left (with a tolerance of 0.0000001).
bool ModifierIsOutOfStock(const TPosModifier &AModifier);

// ---------------------------------------------------------------------------------------------
// Selection dialogs

// AItems and AValues run in parallel; true when a row was chosen and its value is not 0.
bool RunSelectionDialog(const std::string &ATitle, const std::vector<std::string> &AItems,
                        const std::vector<int32_t> &AValues, const std::string &AChooseCaption,
                        int32_t &ASelectedValue);
bool SelectClockedInUser(const TAttendanceShiftArray &AShifts, int32_t &AEntryId);
// False without a dialog when every item is out of stock.
// The prices are shown in the base currency ACurrencyCode, here and in the lists below.
bool SelectOptionItem(const std::string &AProductName, const std::string &AMenuName,
                      const TPosModifierArray &AItems, const std::string &ACurrencyCode,
                      int32_t &AModifierId);
// AReasons: the active reasons as stored now.
bool SelectRefundReason(const TRefundReasonArray &AReasons, std::string &AReasonText);
// ALocations: the active locations as stored now.
bool SelectOrderLocation(const TOrderLocationArray &ALocations, int32_t &ALocationId,
                         std::string &ALocationName);
bool SelectOpenBill(const TPosBillSummaryArray &ABills, const std::string &ACurrencyCode,
                    int32_t &ABillId);
bool SelectTablePlan(const TPosTableSummaryArray &ATables, const std::string &ACurrencyCode,
                     int32_t &ATableId);

// ---------------------------------------------------------------------------------------------
// Money keypad

// A flat panel that acts as a key: it reports a click when the mouse is released over it.
class TClickPanel : public QLabel {
public:
    using TClickHandler = std::function<void(TClickPanel *APanel)>;

    TClickPanel(QWidget *AParent, const QString &AName, const QString &ACaption, int32_t ATag);
    int32_t Tag() const { return FTag; }
    void SetClickHandler(TClickHandler AHandler) { FOnClick = std::move(AHandler); }

protected:
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
    int32_t FTag;
    bool FPressed = false;
    TClickHandler FOnClick;
};

// A key of the keypads: #484848 with white text, or white with black text for Cancel.
TClickPanel *CreateKeypadKey(QWidget *AParent, const QString &AName, const QString &ACaption,
                             int32_t ATag, bool AIsCancel);
// The keypads' command keys; their character keys are tagged from 0 up.
constexpr int32_t KEYPAD_TAG_CLEAR = 101;
constexpr int32_t KEYPAD_TAG_BACK = 102;
constexpr int32_t KEYPAD_TAG_CANCEL = 103;
constexpr int32_t KEYPAD_TAG_ENTER = 104;
// A touch of the keypad key tagged ATag on the entry AEntry of ADialog: Clear empties the entry,
// Back takes its last character off and Cancel rejects the dialog; Enter and the character keys
// are left to the dialog.
enum TKeypadKeyResult { kkrEdited, kkrCancelled, kkrEnter, kkrCharacter };
TKeypadKeyResult KeypadKeyClick(QDialog &ADialog, int32_t ATag, std::string &AEntry);
// The keypads' question: 20-point semibold, stepping down to 11 points until it fits across,
// so a long product name does not cut it off at both ends.
void FitKeypadTitleFont(QLabel *ATitle);

class TCashTenderForm : public QDialog {
public:
    // A price entry passes a balance of 0; the entry shows the symbol of ACurrencyCode.
    TCashTenderForm(QWidget *AOwner, Currency ABalanceDue, const std::string &ATitle,
                    const std::string &ACurrencyCode);
    // 0 until Enter accepts an amount.
    Currency TenderAmount() const { return FTenderAmount; }
    int32_t ScaleDip(int32_t AValue) const;

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    TClickPanel *AddKey(const QString &AName, const QString &ACaption, int32_t ATag,
                        bool AIsCancel);
    void LayoutKeypad();
    void KeyClick(TClickPanel *AKey);
    void TypeCharacters(const std::string &ACaption);
    void EnterPressed();
    void RefreshDisplay();

    Currency FBalanceDue;
    std::string FCurrencyCode;
    Currency FTenderAmount;
    std::string FAmount;
    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    QLabel *FTitle = nullptr;
    QLabel *FEntry = nullptr;
    std::vector<TClickPanel *> FKeyButtons;
    TClickPanel *FClearButton = nullptr;
    TClickPanel *FBackButton = nullptr;
    TClickPanel *FCancelButton = nullptr;
    TClickPanel *FEnterButton = nullptr;
};

// The cash handed over, for the balance due.
bool InputCashTender(Currency ABalanceDue, const std::string &ACurrencyCode,
                     Currency &ATenderAmount);
// The price an open-price product is sold at.
bool InputOpenPrice(const std::string &AProductName, const std::string &ACurrencyCode,
                    Currency &APrice);

// ---------------------------------------------------------------------------------------------
// Add-on picker

using TModifierAddedEvent = std::function<void(int32_t ABillLineId)>;
using TModifierQueryEvent = std::function<void(const TPosModifier &AModifier)>;
// What the picker reads and writes through its caller: the add-on as stored now (false when it
// is gone) and one of it added to a bill line.
struct TModifierPickerLinks {
    std::function<bool(int32_t AModifierId, TPosModifier &AModifier)> FindModifier;
    std::function<void(int32_t ABillLineId, int32_t AModifierId)> AddToBillLine;
    // The base currency the prices are shown in.
    std::string CurrencyCode = DEFAULT_CURRENCY_CODE;
};

class TModifierPickerForm : public QDialog {
public:
    // Picking mode: each tap adds the add-on to the bill line.
    TModifierPickerForm(TModifierPickerLinks ALinks, QWidget *AOwner,
                        const std::string &AProductName, const TPosModifierArray &AModifiers,
                        int32_t ABillLineId, TModifierAddedEvent AOnModifierAdded, bool APersist);
    // Query mode: each tap only reports the add-on; the picker stays open.
    static std::unique_ptr<TModifierPickerForm>
    CreateQuery(TModifierPickerLinks ALinks, QWidget *AOwner, const std::string &AProductName,
                const TPosModifierArray &AModifiers, TModifierQueryEvent AOnModifierQuery);
    int32_t AddedCount() const { return FAddedCount; }

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void ModifierButtonClick(QPushButton *AButton);
    void LayoutButtons();

    TModifierPickerLinks FLinks;
    int32_t FBillLineId = 0;
    TPosModifierArray FModifiers;
    int32_t FAddedCount = 0;
    TModifierAddedEvent FOnModifierAdded;
    TModifierQueryEvent FOnModifierQuery;
    bool FQueryMode = false;
    bool FPersist = false;
    QLabel *FStatus = nullptr;
    QScrollArea *FScroll = nullptr;
    std::vector<QPushButton *> FButtons;
};

// False at once for bill line 0 or no add-ons; else whether at least one add-on was added.
bool ShowModifierMenu(const TModifierPickerLinks &ALinks, const std::string &AProductName,
                      const TPosModifierArray &AModifiers, int32_t ABillLineId,
                      TModifierAddedEvent AOnModifierAdded, bool APersist);
// False at once for no add-ons; else whether at least one add-on was reported.
bool ShowModifierQueryMenu(const TModifierPickerLinks &ALinks, const std::string &AProductName,
                           const TPosModifierArray &AModifiers,
                           TModifierQueryEvent AOnModifierQuery);

// ---------------------------------------------------------------------------------------------
// On-screen keyboard

class TTextKeyboardForm : public QDialog {
public:
    TTextKeyboardForm(QWidget *AOwner, const std::string &ATitle);
    // The edit's text, trimmed.
    std::string GetTextValue() const;
    // The edit's text as typed.
    std::string TextAsTyped() const;
    void SetTextValue(const std::string &AText);
    // The heading shows the prompt; the window title stays.
    void SetPrompt(const std::string &APrompt);
    // ENTER also takes an empty text, as the toolkit's input box does.
    void AcceptEmptyText(bool AAccept) { FAcceptEmptyText = AAccept; }
    void LayoutKeyboard();

protected:
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    QPushButton *AddKey(const QString &AName, const QString &ACaption, int32_t ATag);
    void KeyClick(QPushButton *AKey);

    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    QLineEdit *FEdit = nullptr;
    QLabel *FHeader = nullptr;
    std::vector<QPushButton *> FKeyButtons;
    QPushButton *FSpaceButton = nullptr;
    QPushButton *FBackButton = nullptr;
    QPushButton *FClearButton = nullptr;
    QPushButton *FEnterButton = nullptr;
    QPushButton *FCancelButton = nullptr;
    bool FLayoutBusy = false;
    bool FAcceptEmptyText = false;
};

// AValue starts as AInitialValue and keeps it when the keyboard is cancelled.
bool InputTextKeyboard(const std::string &ATitle, const std::string &AInitialValue,
                       std::string &AValue);
// True with a text that is not empty.
bool InputKitchenMessage(std::string &AMessageText);

// ---------------------------------------------------------------------------------------------
// Touch prompts: the stand-ins for the toolkit's text-input box on a till with no keyboard.
// The title, the prompt, Cancel and the answer are the box's own: true with the answer as
// entered (which may be empty), false on Cancel.

// Digits on a keypad in the look of the money keypad.
class TNumberPromptForm : public QDialog {
public:
    static constexpr size_t MAX_DIGITS = 9;

    TNumberPromptForm(QWidget *AOwner, const std::string &ATitle, const std::string &APrompt);
    const std::string &TextValue() const { return FDigits; }

protected:
    // The digits, Backspace, Return and Escape of a keyboard work as the keys do.
    void keyPressEvent(QKeyEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void LayoutKeypad();
    void KeyClick(TClickPanel *AKey);
    void RefreshDisplay();

    std::string FDigits;
    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    QLabel *FPrompt = nullptr;
    QLabel *FEntry = nullptr;
    std::vector<TClickPanel *> FKeyButtons;
    TClickPanel *FClearButton = nullptr;
    TClickPanel *FBackButton = nullptr;
    TClickPanel *FCancelButton = nullptr;
    TClickPanel *FEnterButton = nullptr;
};

bool InputNumberPrompt(const std::string &ATitle, const std::string &APrompt, std::string &AValue);
// Text on the on-screen keyboard.
bool InputTextPrompt(const std::string &ATitle, const std::string &APrompt, std::string &AValue);
