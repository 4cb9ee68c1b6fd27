/*
 * Edits the till's stored preferences in a touch dialog and offers a guarded reset of the local
 * sales data. The constructor lays out captioned edits and two-item combo boxes row by row, in one
 * column or, when the full design size does not fit the monitor, in two folded columns through
 * RowPlace and FieldWidth. LoadPreferences then fills them from the store. SaveClick validates the
 * fields, checks reconciliation against the till session and open bills, and merges the fields
 * into freshly loaded preferences. It then stores them, sets the Back Office till location and
 * restarts presence. A tap on an edit opens a keyboard or keypad chosen by a property, and
 * EditPreferences reports whether a save or reset succeeded.
 */
#include "uPreferencesEditor.h"

#include "uAdminDialogs.h"
#include "uAdminStyle.h"
#include "uBackOfficeSync.h"
#include "uCoreStore.h"
#include "uPanels.h"
#include "uPeerPresence.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uSalesState.h"
#include "uSalesStore.h"
#include "uStore.h"
#include "uStoredText.h"
#include "uTillIdentity.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>

namespace {

const QColor STATUS_TEXT(0xA0, 0xA6, 0xB5);
constexpr int32_t LABEL_LEFT = 24;
constexpr int32_t LABEL_WIDTH = 220;
// In the single column, controls start here; labels run LABEL_WIDTH from LABEL_LEFT, leaving a 26
// DIP gap.
constexpr int32_t CONTROL_LEFT = 270;
constexpr int32_t CONTROL_HEIGHT = 30;
constexpr int32_t NARROW_WIDTH = 160;
constexpr int32_t WIDE_WIDTH = 326;
constexpr int32_t FULL_WIDTH = 620;
// Design height of the single column; when DialogRoomFor refuses it, the folded size is used
// instead.
constexpr int32_t FULL_HEIGHT = 966;
constexpr int32_t FIRST_ROW_TOP = 76;
// Callers place rows at FIRST_ROW_TOP + n x 46: row 0 at 76 and the last row, 15, at 766.
constexpr int32_t ROW_PITCH = 46;
// Two columns: the first nine rows (the currency on a row of its own) and the other eight.
constexpr int32_t FOLDED_WIDTH = 964;
constexpr int32_t FOLDED_HEIGHT = 620;
// The second folded column starts at 24 + 480 = 504.
constexpr int32_t FOLDED_COLUMN_PITCH = 480;
// In folded columns the control sits 236 DIP to the right of its caption.
constexpr int32_t FOLDED_CONTROL_OFFSET = 236;
constexpr int32_t FOLDED_FIELD_WIDTH = 200;
// Folded rows per column: row indices 0 to 8 go left, 9 and above go right.
constexpr int32_t FOLDED_LEFT_ROWS = 9;
// Row index of the group number; when folded, the currency takes the next row.
constexpr int32_t CURRENCY_ROW = 2;
// The till location and the till name travel as at most this many bytes.
constexpr size_t NAME_BYTES = 160;
constexpr int32_t MAX_IDLE_SECONDS = 86400;
// Keypad length cap; a field's own maxLength can lower it.
constexpr int KEYPAD_MAX_LENGTH = 10;
// Must match exactly, after trimming, before the sales reset runs.
const char RESET_PHRASE[] = "RESET SALES";
const char BOX_LINE_BREAK[] = "\r\n";

// Which entry a field's touch opens: the keyboard for names, a keypad for numbers, with the
// one extra key the field's format needs.
const char FIELD_ENTRY_PROPERTY[] = "fieldEntry";
// 0 is left unused: an edit without the property reads 0, and EnterField then opens nothing.
enum TFieldEntry { feKeyboard = 1, feDigits = 2, feDecimal = 3, feTime = 4 };

QString DecimalPoint()
{
    // An empty separator falls back to a full stop.
    const QString Point = QLocale().decimalPoint();
    return Point.isEmpty() ? QString(".") : Point;
}

// "0.##": at most two decimals, no trailing zeros, no group separators.
QString VatRateText(double AValue)
{
    QLocale Locale;
    Locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Always two decimals first, then trimmed: 20 gives "20.00", then "20"; 17.5 gives "17.50",
    // then "17.5".
    QString Text = Locale.toString(AValue, 'f', 2);
    const QString Point = DecimalPoint();
    if (Text.contains(Point)) {
        while (Text.endsWith('0'))
            Text.chop(1);
        if (Text.endsWith(Point))
            Text.chop(Point.size());
    }
    // A tiny negative rounds to "-0.00", which trims to "-0" and is shown as "0".
    return Text == "-0" ? QString("0") : Text;
}

// A finite number in the regional format, or with a full stop.
bool ReadVatRate(const QString &AText, double &AValue)
{
    QLocale Locale;
    // Group separators are refused, so "1,000" fails in a locale with a comma group separator and
    // in the C fallback alike.
    Locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool Ok = false;
    double Value = Locale.toDouble(AText, &Ok);
    if (!Ok)
        Value = QLocale::c().toDouble(AText, &Ok);
    // Infinity and NaN text can parse, so only finite values are accepted.
    if (!Ok || !std::isfinite(Value))
        return false;
    AValue = Value;
    return true;
}

// The trimmed text as a whole number, or ADefault when it is not one.
int32_t WholeNumberOr(const QString &AText, int32_t ADefault)
{
    bool Ok = false;
    // Text such as "12abc" or "" fails and gives ADefault; for the sale number and idle time,
    // SaveClick's defaults fall outside the accepted range.
    const int Value = AText.trimmed().toInt(&Ok);
    return Ok ? Value : ADefault;
}

std::string FieldText(const QLineEdit *AEdit)
{
    return AEdit->text().trimmed().toStdString();
}

std::string SyncStatusText(const TBackOfficeSyncStatus &AStatus)
{
    std::string Text;
    // The first matching state sets the sentence: a sync in progress wins over a recorded success,
    // which wins over the heartbeat state. The last attempt and the error are appended when known.
    if (AStatus.InProgress)
        Text = "Back Office: synchronising now.";
    else if (!AStatus.LastSuccessAt.empty())
        Text = "Back Office: last successful sync " + AStatus.LastSuccessAt + ".";
    else if (AStatus.Active)
        Text = "Back Office: heartbeat active; no successful sync recorded yet.";
    else
        Text = "Back Office: heartbeat is not running.";
    if (!AStatus.LastAttemptAt.empty())
        Text += " Last attempt " + AStatus.LastAttemptAt + ".";
    if (!AStatus.LastError.empty())
        Text += " Error: " + AStatus.LastError;
    return Text;
}

// Reads the store's till session table directly; the reconciliation switch must not be
// turned off while the till is open for the day.
bool TillSessionIsOpen(TStore &AStore)
{
    return AStore.Sales().State().TillSessionIsOpen();
}

std::string ResetWarningText()
{
    const std::string Break = BOX_LINE_BREAK;
    return "This permanently deletes all bills, sales, receipt records, refund records, payment "
           "provider records and Z reads held on this till." +
           Break + Break +
           "HMRC requires relevant business and sales records to be retained for at least six "
           "years. Make sure the records are no longer required." +
           Break + Break +
           "This cannot be undone. It does not delete Back Office data, change products, "
           "layouts, stock levels or settings, and it does not refund payments with your "
           "payment provider. Complete any required payment-provider refunds first." +
           Break + Break + "Do you want to continue?";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The editor

TfrmPreferencesEditor::TfrmPreferencesEditor(TStore &AStore, TBackOfficeLink &ABackOffice,
                                             TPeerPresence &APresence, QWidget *AOwner)
    : QDialog(AOwner), FStore(AStore), FBackOffice(ABackOffice), FPresence(APresence)
{
    setObjectName("frmPreferencesEditor");
    // Decided before styling, since StyleDialog takes the design size; every RowPlace and
    // FieldWidth call depends on it.
    FTwoColumns = !DialogRoomFor(this, FULL_WIDTH, FULL_HEIGHT);
    StyleDialog(this, "Preferences", FTwoColumns ? FOLDED_WIDTH : FULL_WIDTH,
                FTwoColumns ? FOLDED_HEIGHT : FULL_HEIGHT);
    QWidget *Client = DialogClient(this);

    QLabel *Heading = CreateLabel(Client, "lblHeading", TouchDialogFont("Segoe UI Semibold", 16),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText("Preferences");
    SetDipBounds(Heading, 24, 18, 300, 30);

    // Tops are given in single-column units; RowPlace remaps them when folded.
    edtTillName = AddEdit("edtTillName", "Till Name", 76, WIDE_WIDTH, "Name shown in Back Office");
    edtTillLocation = AddEdit("edtTillLocation", "Till Site / Branch", 122, WIDE_WIDTH,
                              "Optional, for example Main Bar");
    edtTillGroupNumber =
        AddEdit("edtTillGroupNumber", "Till Group Number", 168, NARROW_WIDTH, "1 to 9999");
    // Four digits match the 1 to 9999 range and also cap the keypad length.
    edtTillGroupNumber->setMaxLength(4);
    cbCurrency = new QComboBox(Client);
    cbCurrency->setObjectName("cbCurrency");
    if (FTwoColumns) {
        // Beside the group number there is no room in a column: the row below is its own.
        const int32_t Top = FIRST_ROW_TOP + (CURRENCY_ROW + 1) * ROW_PITCH;
        AddCaption("lblCurrency", "Currency", LABEL_LEFT, Top, LABEL_WIDTH);
        SetDipBounds(cbCurrency, LABEL_LEFT + FOLDED_CONTROL_OFFSET, Top - 4, 86, CONTROL_HEIGHT);
    } else {
        // In the single column, the currency shares the group number's row at 168, to its right.
        AddCaption("lblCurrency", "Currency", 446, 168, 64);
        SetDipBounds(cbCurrency, 510, 164, 86, CONTROL_HEIGHT);
    }
    StyleCombo(cbCurrency);
    // The saved code is the item text, and LoadPreferences selects the item by that text.
    cbCurrency->addItems({"GBP", "USD", "EUR"});
    edtBackOfficePollTime =
        AddEdit("edtBackOfficePollTime", "Daily Back Office Poll", 214, NARROW_WIDTH, "HH:MM");
    edtClerkIdleLogout = AddEdit("edtClerkIdleLogout", "Clerk Idle Logout (seconds)", 260,
                                 NARROW_WIDTH, "0 to disable");
    cbSignOffAfterOrder = AddCombo("cbSignOffAfterOrder", "Sign Off After Order", 306, "On", "Off");
    cbModifierPersists = AddCombo("cbModifierPersists", "Addon Window Persists", 352, "On", "Off");
    cbModifierMenu = AddCombo("cbModifierMenu", "Modifier Menu", 398, "Yes", "No");
    edtVatRate = AddEdit("edtVatRate", "VAT Rate %", 444, NARROW_WIDTH, "");
    cbChargeVat = AddCombo("cbChargeVat", "Charge VAT", 490, "On", "Off");
    cbAllowNegativeStock =
        AddCombo("cbAllowNegativeStock", "Allow Negative Stock", 536, "On", "Off");
    cbLocations = AddCombo("cbLocations", "Require Order Location", 582, "On", "Off");
    edtSaleNo = AddEdit("edtSaleNo", "Current Sale No", 628, NARROW_WIDTH, "");
    cbKioskMode = AddCombo("cbKioskMode", "Kiosk Mode", 674, "On", "Off");
    cbDailyReconciliation =
        AddCombo("cbDailyReconciliation", "Daily Cash Reconciliation", 720, "On", "Off");
    cbAllowZReadWhileClockedIn =
        AddCombo("cbAllowZReadWhileClockedIn", "Allow Z Read While Clocked In", 766, "Yes", "No");
    // The longest caption needs a little more room than the others.
    if (auto *Label = Client->findChild<QLabel *>("lblAllowZReadWhileClockedIn")) {
        // Widened to 238 DIP but never into its control: folded, the control starts 236 to the
        // right, so the width is capped at 234; in the single column, 238 fits.
        const TRowPlace Place = RowPlace(766);
        SetDipBounds(Label, Place.LabelLeft, Place.Top,
                     std::min(238, Place.ControlLeft - Place.LabelLeft - 2), 20);
    }

    // Each edit gets the entry its format needs, and EnterField reads it on a tap.
    edtTillName->setProperty(FIELD_ENTRY_PROPERTY, feKeyboard);
    edtTillLocation->setProperty(FIELD_ENTRY_PROPERTY, feKeyboard);
    edtTillGroupNumber->setProperty(FIELD_ENTRY_PROPERTY, feDigits);
    edtBackOfficePollTime->setProperty(FIELD_ENTRY_PROPERTY, feTime);
    edtClerkIdleLogout->setProperty(FIELD_ENTRY_PROPERTY, feDigits);
    edtVatRate->setProperty(FIELD_ENTRY_PROPERTY, feDecimal);
    edtSaleNo->setProperty(FIELD_ENTRY_PROPERTY, feDigits);

    lblBackOfficeStatus = CreateLabel(Client, "lblBackOfficeStatus", TouchDialogFont("Segoe UI", 9),
                                      STATUS_TEXT, Qt::AlignLeft | Qt::AlignTop);
    lblBackOfficeStatus->setWordWrap(true);
    // Folded, the status goes below the nine left rows at 76 + 9 x 46 - 4 = 486; in the single
    // column it sits at 808, below the last row at 766.
    const int32_t StatusTop = FTwoColumns ? FIRST_ROW_TOP + FOLDED_LEFT_ROWS * ROW_PITCH - 4 : 808;
    SetDipBounds(lblBackOfficeStatus, 24, StatusTop, FTwoColumns ? FOLDED_WIDTH - 48 : 572, 54);

    // The buttons sit 70 DIP below the status text.
    const int32_t ButtonTop = StatusTop + 70;
    const auto AddButton = [Client, ButtonTop](const QString &AName, const QString &ACaption,
                                               int32_t ALeft, bool APrimary) {
        auto *Button = new QPushButton(Client);
        Button->setObjectName(AName);
        SetDipBounds(Button, ALeft, ButtonTop, 180, 38);
        StyleActionButton(Button, ACaption, APrimary);
        return Button;
    };
    btnSave = AddButton("btnSave", "Save Preferences", 24, true);
    btnResetSales = AddButton("btnResetSales", "Reset Sales Data", 220, false);
    btnClose = AddButton("btnClose", "Close", 416, false);
    // A failing read is shown, and the window stays open for another try.
    const auto Guarded = [this](void (TfrmPreferencesEditor::*AClick)()) {
        return [this, AClick] {
            try {
                (this->*AClick)();
            } catch (const std::exception &Error) {
                ShowBox(QMessageBox::Warning, Error.what());
            }
        };
    };
    connect(btnSave, &QPushButton::clicked, this, Guarded(&TfrmPreferencesEditor::SaveClick));
    connect(btnResetSales, &QPushButton::clicked, this,
            Guarded(&TfrmPreferencesEditor::ResetSalesClick));
    // Close discards unsaved edits; earlier saves or resets are still reported through FModified.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Fields are filled only after every control exists.
    LoadPreferences();
}

void TfrmPreferencesEditor::AddCaption(const QString &AName, const QString &ACaption, int32_t ALeft,
                                       int32_t ATop, int32_t AWidth)
{
    // Parented to the scrolling client, so it scrolls with the fields.
    auto *Label = new QLabel(DialogClient(this));
    Label->setObjectName(AName);
    StyleLabel(Label, ACaption, ALeft, ATop, AWidth);
}

QLineEdit *TfrmPreferencesEditor::AddEdit(const QString &AName, const QString &ACaption,
                                          int32_t ATop, int32_t AWidth, const QString &AHint)
{
    const TRowPlace Place = RowPlace(ATop);
    // The caption is named from the edit's name without its three-letter prefix: "edtTillName"
    // gives "lblTillName", which EnterField looks up.
    AddCaption("lbl" + AName.mid(3), ACaption, Place.LabelLeft, Place.Top, LABEL_WIDTH);
    auto *Edit = new QLineEdit(DialogClient(this));
    Edit->setObjectName(AName);
    // Placed 4 DIP above the caption's top so the 30 DIP control lines up with the 20 DIP caption.
    SetDipBounds(Edit, Place.ControlLeft, Place.Top - 4, FieldWidth(AWidth), CONTROL_HEIGHT);
    StyleEdit(Edit);
    Edit->setPlaceholderText(AHint);
    // The dialog's event filter turns a tap on this edit into keyboard or keypad entry.
    Edit->installEventFilter(this);
    return Edit;
}

QComboBox *TfrmPreferencesEditor::AddCombo(const QString &AName, const QString &ACaption,
                                           int32_t ATop, const QString &ATrueItem,
                                           const QString &AFalseItem)
{
    const TRowPlace Place = RowPlace(ATop);
    // Combo names have a two-letter prefix, so "cbKioskMode" gives "lblKioskMode".
    AddCaption("lbl" + AName.mid(2), ACaption, Place.LabelLeft, Place.Top, LABEL_WIDTH);
    auto *Combo = new QComboBox(DialogClient(this));
    Combo->setObjectName(AName);
    SetDipBounds(Combo, Place.ControlLeft, Place.Top - 4, FieldWidth(NARROW_WIDTH), CONTROL_HEIGHT);
    StyleCombo(Combo);
    // Item 0 is always the true one.
    Combo->addItems({ATrueItem, AFalseItem});
    return Combo;
}

TfrmPreferencesEditor::TRowPlace TfrmPreferencesEditor::RowPlace(int32_t ATop) const
{
    // In the single column, the given top is used as is.
    if (!FTwoColumns)
        return {LABEL_LEFT, CONTROL_LEFT, ATop};
    // From the single-column top: 766 gives (766 - 76) / 46 = 15, which becomes 16 past the
    // currency row. That is column 1 (caption 504, control 740), row 7, top 76 + 7 x 46 = 398.
    int32_t Row = (ATop - FIRST_ROW_TOP) / ROW_PITCH;
    // The currency takes the row after the group number in the first column.
    if (Row > CURRENCY_ROW)
        ++Row;
    const int32_t Column = Row / FOLDED_LEFT_ROWS;
    const int32_t Left = LABEL_LEFT + Column * FOLDED_COLUMN_PITCH;
    return {Left, Left + FOLDED_CONTROL_OFFSET,
            FIRST_ROW_TOP + (Row % FOLDED_LEFT_ROWS) * ROW_PITCH};
}

int32_t TfrmPreferencesEditor::FieldWidth(int32_t AWidth) const
{
    // Folded, wide fields shrink to 200 DIP; narrow 160 DIP fields are unchanged.
    return FTwoColumns ? std::min(AWidth, FOLDED_FIELD_WIDTH) : AWidth;
}

void TfrmPreferencesEditor::LoadPreferences()
{
    const TAppPreferences P = FStore.Core().LoadPreferences();
    std::string TillName = P.TillName;
    // A blank stored name shows the machine name; a blank location shows the Back Office
    // identity's location.
    if (TrimText(TillName).empty())
        TillName = ZelkoEposMachineName();
    std::string TillLocation = P.TillLocation;
    if (TrimText(TillLocation).empty())
        TillLocation = FBackOffice.Identity().GetTillLocation();
    edtTillName->setText(QString::fromStdString(TillName));
    edtTillLocation->setText(QString::fromStdString(TillLocation));
    edtTillGroupNumber->setText(QString::number(P.TillGroupNumber));
    edtBackOfficePollTime->setText(QString::fromStdString(P.BackOfficePollTime));
    edtClerkIdleLogout->setText(QString::number(P.ClerkIdleLogoutSeconds));
    edtVatRate->setText(VatRateText(P.VatRate));
    edtSaleNo->setText(QString::number(P.CurrentSaleNo));
    // Item 0 is the true item in every combo made by AddCombo.
    const auto SetFlag = [](QComboBox *ACombo, bool AValue) {
        ACombo->setCurrentIndex(AValue ? 0 : 1);
    };
    SetFlag(cbSignOffAfterOrder, P.ClerkSignOffAfterOrder);
    SetFlag(cbModifierPersists, P.ModifierWindowPersists);
    SetFlag(cbModifierMenu, P.ModifierMenuEnabled);
    SetFlag(cbChargeVat, P.ChargeVat);
    SetFlag(cbAllowNegativeStock, P.AllowNegativeStock);
    SetFlag(cbLocations, P.LocationsEnabled);
    SetFlag(cbKioskMode, P.KioskMode);
    SetFlag(cbDailyReconciliation, P.DailyReconciliationEnabled);
    SetFlag(cbAllowZReadWhileClockedIn, P.AllowZReadWhileClockedIn);

    // A stored code not in the list selects the first item, "GBP", rather than leaving no
    // selection.
    cbCurrency->setCurrentIndex(
        std::max(cbCurrency->findText(QString::fromStdString(P.CurrencyCode)), 0));
    // The currency combo is disabled unless the sales store allows a change of base currency.
    cbCurrency->setEnabled(FStore.Sales().CanChangeBaseCurrency());

    lblBackOfficeStatus->setText(QString::fromStdString(SyncStatusText(FBackOffice.Status())));
}

void TfrmPreferencesEditor::SaveClick()
{
    // Refuse returns void, so "return Refuse(...)" shows the warning and ends the save with
    // nothing stored.
    const auto Refuse = [this](const std::string &AText) { ShowBox(QMessageBox::Warning, AText); };

    double VatRate = 0.0;
    // Checks run in this order, and the first failure is the only one reported.
    if (!ReadVatRate(edtVatRate->text().trimmed(), VatRate))
        return Refuse("Enter a valid VAT rate.");
    if (VatRate < 0.0)
        return Refuse("VAT rate cannot be negative.");
    const int32_t SaleNo = WholeNumberOr(edtSaleNo->text(), 0);
    if (SaleNo < 1)
        return Refuse("Current Sale No must be 1 or higher.");
    const int32_t GroupNumber = WholeNumberOr(edtTillGroupNumber->text(), 0);
    if (!IsValidTillGroupNumber(GroupNumber))
        return Refuse("Till Group Number must be between 1 and 9999.");
    if (!IsValidBackOfficePollTime(edtBackOfficePollTime->text().toStdString()))
        return Refuse("Enter the daily Back Office poll time as 24-hour HH:MM.");
    const int32_t IdleSeconds = WholeNumberOr(edtClerkIdleLogout->text(), -1);
    if (IdleSeconds < 0 || IdleSeconds > MAX_IDLE_SECONDS)
        return Refuse("Clerk idle logout must be between 0 and 86400 seconds.");

    // Loaded afresh, so values that have no field on this form keep what is stored.
    TAppPreferences P = FStore.Core().LoadPreferences();
    const auto Flag = [](const QComboBox *ACombo) { return ACombo->currentIndex() == 0; };
    const bool ReconciliationOn = Flag(cbDailyReconciliation);
    // Whatever the stored setting says, the till open for the day keeps reconciliation on.
    if (!ReconciliationOn && TillSessionIsOpen(FStore))
        return Refuse("Close the current till session before disabling reconciliation.");
    // Turning reconciliation on is refused only when it was stored off and bills are open; leaving
    // it on needs no check.
    if (!P.DailyReconciliationEnabled && ReconciliationOn && FStore.Sales().HasOpenBills())
        return Refuse("Close all open orders before enabling reconciliation.");

    // The field text and the stored value both go to StoredOrShownTrimmed; the result is cut to at
    // most 160 UTF-8 bytes.
    P.TillName = Utf8Truncate(StoredOrShownTrimmed(edtTillName->text(), P.TillName), NAME_BYTES);
    P.TillLocation =
        Utf8Truncate(StoredOrShownTrimmed(edtTillLocation->text(), P.TillLocation), NAME_BYTES);
    P.TillGroupNumber = GroupNumber;
    P.ClerkIdleLogoutSeconds = IdleSeconds;
    P.VatRate = VatRate;
    P.CurrentSaleNo = SaleNo;
    // currentIndex is -1 only with no selection, and then the stored code stays.
    if (cbCurrency->currentIndex() >= 0)
        P.CurrencyCode = cbCurrency->currentText().toStdString();
    P.BackOfficePollTime = FieldText(edtBackOfficePollTime);
    P.ClerkSignOffAfterOrder = Flag(cbSignOffAfterOrder);
    P.ModifierWindowPersists = Flag(cbModifierPersists);
    P.ModifierMenuEnabled = Flag(cbModifierMenu);
    P.ChargeVat = Flag(cbChargeVat);
    P.AllowNegativeStock = Flag(cbAllowNegativeStock);
    P.LocationsEnabled = Flag(cbLocations);
    P.KioskMode = Flag(cbKioskMode);
    P.DailyReconciliationEnabled = ReconciliationOn;
    P.AllowZReadWhileClockedIn = Flag(cbAllowZReadWhileClockedIn);

    // When storing fails, nothing else is changed: the location and presence are touched only
    // after the store accepts.
    try {
        FStore.SavePreferences(P);
    } catch (const std::exception &Error) {
        return Refuse(Error.what());
    }
    try {
        // Runs only after the store has accepted the preferences.
        FBackOffice.Identity().SetTillLocation(P.TillLocation);
    } catch (const std::exception &Error) {
        return Refuse(Error.what());
    }
    // Presence is restarted only after both writes succeed.
    FPresence.Restart();
    // Tells EditPreferences that a save happened, even if the window is later closed.
    FModified = true;
    ShowBox(QMessageBox::Information, "Preferences saved.");
}

void TfrmPreferencesEditor::ResetSalesClick()
{
    // Refused before the question: open orders, an open till session, or records the Back
    // Office still waits for.
    const std::string Refusal = FStore.SalesResetRefusal();
    // A non-empty refusal from the store ends the reset before any question is asked.
    if (!Refusal.empty()) {
        ShowBox(QMessageBox::Warning, Refusal);
        return;
    }
    // No is the default button, so the destructive path needs an explicit Yes.
    if (ShowTouchMessageBox(
            this, QMessageBox::Warning, windowTitle(), QString::fromStdString(ResetWarningText()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    std::string Answer;
    if (!InputTextPrompt("Confirm Sales Reset",
                         std::string("Type ") + RESET_PHRASE +
                             " to permanently delete the local sales data:",
                         Answer))
        return;
    // Compared after trimming and case-sensitively: "reset sales" does not match.
    if (TrimText(Answer) != RESET_PHRASE) {
        ShowBox(QMessageBox::Warning, "Sales data was not reset. The confirmation did not match.");
        return;
    }
    int32_t Removed = 0;
    try {
        Removed = FStore.ResetLocalSalesData();
    } catch (const std::exception &Error) {
        ShowBox(QMessageBox::Critical,
                std::string("Sales data could not be reset: ") + Error.what());
        return;
    }
    // Updates the field so a later Save does not write back the old sale number.
    edtSaleNo->setText("1");
    FModified = true;
    ShowBox(QMessageBox::Information, "Sales reset complete. " + std::to_string(Removed) +
                                          " sale record(s) were removed. The next sale and bill "
                                          "numbers are 1.");
}

bool TfrmPreferencesEditor::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Any watched QLineEdit reacts to a left-button release; its property then decides what opens.
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton)
        if (auto *Edit = qobject_cast<QLineEdit *>(AWatched))
            EnterField(Edit);
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmPreferencesEditor::EnterField(QLineEdit *AEdit)
{
    // toInt of a missing property is 0, which opens nothing.
    const int Entry = AEdit->property(FIELD_ENTRY_PROPERTY).toInt();
    if (Entry == 0)
        return;
    // The field's own caption names what is being entered.
    const auto *Label = DialogClient(this)->findChild<QLabel *>("lbl" + AEdit->objectName().mid(3));
    // Falls back to the window title when no caption matches the edit's name.
    const QString Caption = Label ? Label->text() : windowTitle();
    if (Entry == feKeyboard) {
        std::string Value;
        // The text is replaced only when the keyboard is accepted.
        if (InputTextKeyboard(Caption.toStdString(), AEdit->text().toStdString(), Value))
            AEdit->setText(QString::fromStdString(Value));
        return;
    }
    TKeypadInput Input;
    if (Entry == feDecimal)
        Input.ExtraKey = DecimalPoint();
    else if (Entry == feTime)
        Input.ExtraKey = ":";
    // The group number's maxLength of 4 gives 4; an edit left at Qt's default maxLength of 32767
    // gets 10.
    Input.MaxLength = std::min(AEdit->maxLength(), KEYPAD_MAX_LENGTH);
    TfrmFieldKeypad Keypad(this, Caption, AEdit->text().trimmed(), Input);
    if (Keypad.exec() == QDialog::Accepted)
        AEdit->setText(Keypad.Text());
}

void TfrmPreferencesEditor::ShowBox(QMessageBox::Icon AIcon, const std::string &AText)
{
    ShowTouchMessageBox(this, AIcon, windowTitle(), QString::fromStdString(AText), QMessageBox::Ok);
}

bool EditPreferences(TStore &AStore, TBackOfficeLink &ABackOffice, TPeerPresence &APresence)
{
    // A dialog on the stack with no owner; the result says whether a save or reset succeeded while
    // it was open.
    TfrmPreferencesEditor Form(AStore, ABackOffice, APresence, nullptr);
    Form.exec();
    return Form.Modified();
}
