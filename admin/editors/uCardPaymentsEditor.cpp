/*
 * Builds the card-payments dialog, where the operator chooses which provider the Card button uses
 * and edits the stored SumUp Cloud and Worldpay IPS settings. The constructor creates every
 * control and connects its change signal, then LoadSettings fills the controls while
 * FLoadingSettings keeps those signals from marking anything changed. Edits set FSumUpDirty or
 * FWorldpayDirty, and the Worldpay connection fields also rebuild a derived endpoint that is never
 * stored. SaveClick validates before writing, saves only changed settings, and stores the active
 * provider last. PairClick and StatusClick read the SumUp fields and call a cloud client
 * synchronously, and SafeErrorText scrubs the SumUp errors they show.
 */
#include "uCardPaymentsEditor.h"

#include "uAdminStyle.h"
#include "uCoreStore.h"
#include "uEditorDialogs.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStore.h"
#include "uStoredText.h"
#include "uSumUpCloud.h"
#include "uTouchComboRows.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace {

// Text colour of the notes for providers whose selection makes the till refuse card payments.
const QColor AMBER(0xF2, 0xA1, 0x40);
// Put into the Reader Name field on every load, so each pairing starts from this name unless the
// operator changes it.
const char DEFAULT_READER_NAME[] = "Zelko EPOS Reader";
// Shown in the read-only endpoint field whenever the endpoint builder returns an empty or blank
// string.
const char ENDPOINT_INCOMPLETE[] = "Complete the fields required by the selected connection mode.";
// Upper bound, in UTF-8 characters, on the error text SafeErrorText hands back.
constexpr int32_t SAFE_ERROR_CHARACTERS = 400;
constexpr int32_t FIELD_HEIGHT = 32;
constexpr int32_t FULL_WIDTH = 980;
constexpr int32_t FULL_HEIGHT = 854;
constexpr int32_t SHORT_HEIGHT = 700;
// Captions sit this far above their field, so a field placed at y 56 gets its caption at y 34.
constexpr int32_t CAPTION_OFFSET = 22;
// The provider combo's row index is cast straight to TCardPaymentProvider in ProviderChanged and
// SaveClick, and LoadSettings uses the enum value as the row. This order therefore has to follow
// the enum's numbering, with cppBarclaycard as the last row.
const TCardPaymentProvider LISTED_PROVIDERS[] = {cppExternal, cppSumUp, cppWorldpay, cppDojo,
                                                 cppBarclaycard};

// AValue is written only on success, so a caller can preset a fallback, as UpdateWorldpayEndpoint
// does for the port. Surrounding spaces are ignored, while an empty field or text such as "12a"
// fails.
bool ParseInteger(const QLineEdit *AEdit, int32_t &AValue)
{
    bool Parsed = false;
    const int Value = AEdit->text().trimmed().toInt(&Parsed);
    if (Parsed)
        AValue = Value;
    return Parsed;
}

// Uses the text exactly as shown, with no stored fallback. It serves the pairing fields, which are
// not settings, and the endpoint preview.
std::string TrimmedText(const QLineEdit *AEdit)
{
    return TrimText(AEdit->text().toStdString());
}

// A field over a stored setting: the stored bytes while the field still shows them.
std::string TrimmedText(const QLineEdit *AEdit, const std::string &AStored)
{
    return TrimText(StoredOrShownText(AEdit->text(), AStored));
}

QString IntegerText(int32_t AValue)
{
    return QString::number(AValue);
}

// The battery level as "0.##": at most two decimals, none when they are zero.
QString BatteryText(double ALevel)
{
    // Traces: 87.5 formats as "87.50" and ends as "87.5", and 100 formats as "100.00" and ends as
    // "100".
    QString Text = QLocale().toString(ALevel, 'f', 2);
    const QString Point = QLocale().decimalPoint();
    // Zeros are stripped only when a decimal point is present, so the zeros of a whole number such
    // as 100 are never removed.
    if (Text.contains(Point)) {
        while (Text.endsWith('0'))
            Text.chop(1);
        if (Text.endsWith(Point))
            Text.chop(Point.size());
    }
    return Text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Building the screen

TfrmCardPaymentsEditor::TfrmCardPaymentsEditor(TStore &AStore,
                                               TSumUpTransportFactory ASumUpTransport,
                                               QWidget *AOwner)
    : QDialog(AOwner), FStore(AStore), FSumUpTransport(std::move(ASumUpTransport))
{
    setObjectName("frmCardPaymentsEditor");
    // On a screen too short for the full page the provider and the two commands share the
    // heading's row, and the pages come up under the introduction.
    const bool Roomy = DialogRoomFor(this, FULL_WIDTH, FULL_HEIGHT);
    // A short screen gets a 700-high dialog instead of 854, and the positions below switch with
    // Roomy to fit it.
    StyleDialog(this, "Card Payments", FULL_WIDTH, Roomy ? FULL_HEIGHT : SHORT_HEIGHT);
    QWidget *Client = DialogClient(this);

    QLabel *Heading = CreateLabel(Client, "lblHeading", TouchDialogFont("Segoe UI Semibold", 16),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText("Card Payments");
    // On a short screen the heading is narrowed to 200 so the provider combo at x 240 fits beside
    // it on the same row.
    SetDipBounds(Heading, 24, Roomy ? 18 : 22, Roomy ? 500 : 200, 30);
    // When the screen is short the introduction drops to y 72, below the shared heading row.
    AddNote(Client, "lblIntroduction",
            "Choose where the Card button sends payments. Each provider keeps its own settings "
            "when another provider is selected. Planned integrations refuse payment safely until "
            "their certified connector is available.",
            24, Roomy ? 52 : 72, Roomy ? 880 : 932, Roomy ? 42 : 36, 10, TouchPalette::Text);

    QStringList Providers;
    for (const TCardPaymentProvider Provider : LISTED_PROVIDERS)
        Providers << QString::fromStdString(CardPaymentProviderDisplayName(Provider));
    // The final 300 is the caption width. On a short screen the combo sits at y 30, so its caption
    // lands at y 8 inside the heading row.
    cbProvider = AddCombo(Client, "cbProvider", "Active card provider", Roomy ? 24 : 240,
                          Roomy ? 124 : 30, Roomy ? 410 : 300, Providers, 300);

    // On a short screen the tabs start at y 110 and are 700 - 118 = 582 high, which keeps them
    // inside the short dialog.
    pgProviders = AddTabs(Client, "pgProviders", 24, Roomy ? 170 : 110, 932,
                          Roomy ? 600 : SHORT_HEIGHT - 118);

    // The External page holds only a note, because the manual workflow has no settings to edit.
    tabExternal = AddPage("External", "tabExternal");
    AddNote(tabExternal, "lblExternalNote",
            "External terminal (manual) keeps the established workflow. The operator takes "
            "payment on a separate card terminal, then confirms it on this till.",
            18, 24, 860, 100, 11, TouchPalette::Text);
    // The SumUp and Worldpay pages stay empty until the loop below puts a panel on each and the
    // Build methods fill it.
    tabSumUp = AddPage("SumUp", "tabSumUp");
    tabWorldpay = AddPage("Worldpay", "tabWorldpay");
    tabDojo = AddPage("Dojo", "tabDojo");
    AddNote(tabDojo, "lblDojoNote",
            "Dojo integration is planned but is not available in this build. If Dojo is selected "
            "as the active provider, the till will refuse card payments and keep the bill open.",
            18, 24, 860, 100, 11, AMBER);
    tabBarclaycard = AddPage("Barclaycard", "tabBarclaycard");
    AddNote(tabBarclaycard, "lblBarclaycardNote",
            "Barclaycard integration is planned but is not available in this build. If "
            "Barclaycard is selected as the active provider, the till will refuse card payments "
            "and keep the bill open.",
            18, 24, 860, 100, 11, AMBER);

    // The two settings pages hold their controls on a panel inset like the notes.
    for (QWidget *Page : {tabSumUp, tabWorldpay}) {
        auto *Layout = new QVBoxLayout(Page);
        // Insets of 18 at the sides match the x of the notes on the other pages, and the top and
        // bottom shrink on short screens.
        Layout->setContentsMargins(ScaleDipFor(this, 18), ScaleDipFor(this, Roomy ? 16 : 8),
                                   ScaleDipFor(this, 18), ScaleDipFor(this, Roomy ? 8 : 4));
        auto *Panel = new QWidget(Page);
        Panel->setObjectName(Page == tabSumUp ? "pnlSumUp" : "pnlWorldpay");
        SetTouchDialogColors(Panel, TouchPalette::Background, TouchPalette::Text);
        Panel->setAutoFillBackground(true);
        Layout->addWidget(Panel);
        (Page == tabSumUp ? pnlSumUp : pnlWorldpay) = Panel;
    }
    // This must follow the loop, which is where pnlSumUp and pnlWorldpay are assigned.
    BuildSumUpPage(pnlSumUp);
    BuildWorldpayPage(pnlWorldpay);

    btnSave = new QPushButton(Client);
    btnSave->setObjectName("btnSave");
    // On a short screen both commands move into the heading row at y 14, on the right of the
    // provider combo.
    SetDipBounds(btnSave, Roomy ? 24 : 556, Roomy ? 786 : 14, Roomy ? 220 : 190, 44);
    StyleActionButton(btnSave, "Save Settings", true);
    connect(btnSave, &QPushButton::clicked, this, [this] { SaveClick(); });
    btnClose = new QPushButton(Client);
    btnClose->setObjectName("btnClose");
    SetDipBounds(btnClose, Roomy ? 736 : 766, Roomy ? 786 : 14, Roomy ? 220 : 190, 44);
    StyleActionButton(btnClose, "Close", false);
    // Close only rejects the dialog, so edits that Save has not written are dropped.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // The combo is connected before LoadSettings runs, so ProviderChanged checks FLoadingSettings
    // and the load sets FActiveProvider itself.
    connect(cbProvider, &QComboBox::currentIndexChanged, this, [this] { ProviderChanged(); });
    // The load runs last, after every control exists and every signal is connected, which is why
    // the change handlers rely on the loading guard.
    LoadSettings();
}

QWidget *TfrmCardPaymentsEditor::AddPage(const QString &ACaption, const QString &AName)
{
    // pgProviders must already exist, because each page is created as a tab of it.
    return AddTabPage(pgProviders, AName, ACaption);
}

QLabel *TfrmCardPaymentsEditor::AddNote(QWidget *AParent, const QString &AName,
                                        const QString &AText, int32_t AX, int32_t AY,
                                        int32_t AWidth, int32_t AHeight, int APointSize,
                                        const QColor &AColor)
{
    QLabel *Note = CreateLabel(AParent, AName, TouchDialogFont("Segoe UI", APointSize), AColor,
                               Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps a note from being interpreted as rich-text markup.
    Note->setTextFormat(Qt::PlainText);
    Note->setWordWrap(true);
    Note->setText(AText);
    SetDipBounds(Note, AX, AY, AWidth, AHeight);
    return Note;
}

QLineEdit *TfrmCardPaymentsEditor::AddEdit(QWidget *AParent, const QString &AName,
                                           const QString &ACaption, int32_t AX, int32_t AY,
                                           int32_t AWidth, int32_t ACaptionWidth)
{
    auto *Caption = new QLabel(AParent);
    // The caption's name is built from AName without its first three characters, so "edtApiKey"
    // gets "lblApiKey". A zero ACaptionWidth makes the caption as wide as the field.
    Caption->setObjectName("lbl" + AName.mid(3));
    StyleLabel(Caption, ACaption, AX, AY - CAPTION_OFFSET, ACaptionWidth ? ACaptionWidth : AWidth);
    auto *Edit = new QLineEdit(AParent);
    Edit->setObjectName(AName);
    SetDipBounds(Edit, AX, AY, AWidth, FIELD_HEIGHT);
    StyleEdit(Edit);
    return Edit;
}

QComboBox *TfrmCardPaymentsEditor::AddCombo(QWidget *AParent, const QString &AName,
                                            const QString &ACaption, int32_t AX, int32_t AY,
                                            int32_t AWidth, const QStringList &AItems,
                                            int32_t ACaptionWidth)
{
    auto *Caption = new QLabel(AParent);
    // Combo names drop only two characters, so "cbProvider" gives "lblProvider".
    Caption->setObjectName("lbl" + AName.mid(2));
    StyleLabel(Caption, ACaption, AX, AY - CAPTION_OFFSET, ACaptionWidth ? ACaptionWidth : AWidth);
    auto *Combo = new QComboBox(AParent);
    Combo->setObjectName(AName);
    SetDipBounds(Combo, AX, AY, AWidth, FIELD_HEIGHT);
    UseTouchComboRows(Combo);
    StyleCombo(Combo);
    Combo->addItems(AItems);
    return Combo;
}

void TfrmCardPaymentsEditor::BuildSumUpPage(QWidget *APanel)
{
    // Coordinates here are relative to the SumUp panel, not the dialog.
    chkEnabled = AddCaptionedCheckBox(APanel, "chkEnabled", "Enable SumUp Cloud", 0, 0, 260);
    edtApiKey = AddEdit(APanel, "edtApiKey", "API Key (hidden)", 0, 56, 410);
    // Both keys are echoed as password dots and capped at 512 characters.
    edtApiKey->setEchoMode(QLineEdit::Password);
    edtApiKey->setMaxLength(512);
    cbCurrency =
        AddCombo(APanel, "cbCurrency", "Currency", 450, 56, 120, {"GBP", "USD", "EUR"}, 100);
    // The currency is shown but cannot be changed. LoadSettings selects the base currency, and
    // ReadSettings stores FBaseCurrency whatever the combo shows.
    cbCurrency->setEnabled(false);
    edtMinorUnit = AddEdit(APanel, "edtMinorUnit", "Minor Unit", 590, 56, 100, 100);
    edtMerchantCode = AddEdit(APanel, "edtMerchantCode", "Merchant Code", 0, 122, 410);
    edtDescription = AddEdit(APanel, "edtDescription", "Payment Description", 450, 122, 430);
    edtAffiliateKey = AddEdit(APanel, "edtAffiliateKey", "Affiliate Key (hidden)", 0, 188, 410);
    edtAffiliateKey->setEchoMode(QLineEdit::Password);
    edtAffiliateKey->setMaxLength(512);
    edtReturnUrl = AddEdit(APanel, "edtReturnUrl", "Optional HTTPS Return URL", 450, 188, 430);
    edtAppId = AddEdit(APanel, "edtAppId", "Affiliate App ID", 0, 254, 410);
    edtPollTimeout =
        AddEdit(APanel, "edtPollTimeout", "Polling Timeout (seconds)", 450, 254, 180, 200);
    edtPollInterval =
        AddEdit(APanel, "edtPollInterval", "Polling Interval (seconds)", 650, 254, 180, 210);
    edtReaderId = AddEdit(APanel, "edtReaderId", "Reader ID", 0, 320, 880);

    QLabel *Pairing =
        CreateLabel(APanel, "lblPairHeading", TouchDialogFont("Segoe UI Semibold", 13),
                    TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Pairing->setText("Pair a SumUp reader");
    SetDipBounds(Pairing, 0, 364, 500, 26);
    edtPairingCode = AddEdit(APanel, "edtPairingCode", "Pairing Code", 0, 414, 250);
    edtPairingCode->setMaxLength(32);
    edtReaderName = AddEdit(APanel, "edtReaderName", "Reader Name", 270, 414, 300);
    edtReaderName->setMaxLength(64);
    btnPair = new QPushButton(APanel);
    btnPair->setObjectName("btnPair");
    SetDipBounds(btnPair, 590, 404, 290, 44);
    StyleActionButton(btnPair, "Pair and Save", true);

    auto *StatusCaption = new QLabel(APanel);
    StatusCaption->setObjectName("lblReaderStatusCaption");
    StyleLabel(StatusCaption, "Reader Status", 0, 458, 180);
    lblReaderStatus = AddNote(APanel, "lblReaderStatus", "Status has not been checked.", 0, 480,
                              570, 38, 10, TouchPalette::Text);
    btnStatus = new QPushButton(APanel);
    btnStatus->setObjectName("btnStatus");
    SetDipBounds(btnStatus, 590, 470, 290, 44);
    StyleActionButton(btnStatus, "Check Reader Status", false);

    // Each row gives a field its on-screen entry caption and kind, and the loop below also wires
    // the setting fields to SumUpSettingsChanged.
    const struct {
        QLineEdit *Edit;
        const char *Caption;
        TTouchEntryKind Kind;
    } Entries[] = {
        {edtApiKey, "API Key", tekSecret},
        {edtMinorUnit, "Minor Unit", tekDigits},
        {edtMerchantCode, "Merchant Code", tekText},
        {edtDescription, "Payment Description", tekText},
        {edtAffiliateKey, "Affiliate Key", tekSecret},
        {edtReturnUrl, "Optional HTTPS Return URL", tekText},
        {edtAppId, "Affiliate App ID", tekText},
        {edtPollTimeout, "Polling Timeout (seconds)", tekDigits},
        {edtPollInterval, "Polling Interval (seconds)", tekDigits},
        {edtReaderId, "Reader ID", tekText},
        {edtPairingCode, "Pairing Code", tekText},
        {edtReaderName, "Reader Name", tekText},
    };
    for (const auto &Entry : Entries) {
        OfferTouchEntry(Entry.Edit, Entry.Caption, Entry.Kind);
        // The pairing fields are not settings: changing them stores nothing.
        if (Entry.Edit != edtPairingCode && Entry.Edit != edtReaderName)
            connect(Entry.Edit, &QLineEdit::textChanged, this, [this] { SumUpSettingsChanged(); });
    }
    // The checkbox and the currency combo also mark SumUp as changed. The combo is disabled, so
    // only code changes it, and during a load the guard ignores that.
    connect(chkEnabled, &QCheckBox::toggled, this, [this] { SumUpSettingsChanged(); });
    connect(cbCurrency, &QComboBox::currentIndexChanged, this, [this] { SumUpSettingsChanged(); });
    connect(btnPair, &QPushButton::clicked, this, [this] { PairClick(); });
    connect(btnStatus, &QPushButton::clicked, this, [this] { StatusClick(); });
}

void TfrmCardPaymentsEditor::BuildWorldpayPage(QWidget *APanel)
{
    // Coordinates on this page are relative to the Worldpay panel.
    chkWorldpayEnabled = AddCaptionedCheckBox(APanel, "chkWorldpayEnabled",
                                              "Enable Worldpay IPS configuration", 0, 0, 340);
    cbWorldpayConnectionMode = AddCombo(APanel, "cbWorldpayConnectionMode", "Connection Mode", 0,
                                        64, 410, {"On-premises IPS", "Worldpay Cloud IPS"});
    cbWorldpayEnvironment = AddCombo(APanel, "cbWorldpayEnvironment", "Cloud Environment", 450, 64,
                                     240, {"MUAT (test)", "Production"});
    edtWorldpayHost = AddEdit(APanel, "edtWorldpayHost", "On-premises Host / IP", 0, 132, 410);
    edtWorldpayPort = AddEdit(APanel, "edtWorldpayPort", "Port", 450, 132, 160);
    edtWorldpayPaypointId =
        AddEdit(APanel, "edtWorldpayPaypointId", "On-premises Paypoint ID", 0, 200, 410);
    edtWorldpayPaypointId->setMaxLength(100);
    edtWorldpayPaypointReference =
        AddEdit(APanel, "edtWorldpayPaypointReference", "Cloud Paypoint Reference", 450, 200, 410);
    edtWorldpayPaypointReference->setMaxLength(20);
    edtWorldpayPosId =
        AddEdit(APanel, "edtWorldpayPosId", "POS ID (exactly 6 letters/numbers)", 0, 268, 410);
    edtWorldpayPosId->setMaxLength(6);
    edtWorldpayPosReference = AddEdit(APanel, "edtWorldpayPosReference",
                                      "POS Reference (up to 15 letters/numbers)", 450, 268, 410);
    edtWorldpayPosReference->setMaxLength(15);
    edtWorldpayCurrency = AddEdit(APanel, "edtWorldpayCurrency", "Currency", 0, 336, 140);
    edtWorldpayCurrency->setMaxLength(3);
    // The currency is display-only, filled from the base currency on load, and
    // ReadWorldpaySettings never reads it back.
    edtWorldpayCurrency->setReadOnly(true);
    edtWorldpayCurrency->setEnabled(false);
    SetTextColor(edtWorldpayCurrency, TouchPalette::MutedText);
    edtWorldpayConnectTimeout =
        AddEdit(APanel, "edtWorldpayConnectTimeout", "Connection Timeout (seconds)", 170, 336, 220);
    edtWorldpayResponseTimeout =
        AddEdit(APanel, "edtWorldpayResponseTimeout", "Response Timeout (seconds)", 420, 336, 220);
    // The endpoint field is rebuilt by UpdateWorldpayEndpoint and is never read when saving.
    edtWorldpayEndpoint = AddEdit(APanel, "edtWorldpayEndpoint",
                                  "Derived secure WebSocket endpoint (not stored)", 0, 404, 880);
    edtWorldpayEndpoint->setReadOnly(true);
    // Dimmed: it follows the fields above and takes no typing.
    SetTextColor(edtWorldpayEndpoint, TouchPalette::MutedText);
    AddNote(APanel, "lblWorldpayNote",
            "Worldpay settings are stored separately from the SumUp settings. Until a certified "
            "Worldpay payment connector is available, choosing Worldpay refuses the payment and "
            "keeps the bill open.",
            0, 450, 880, 60, 10, AMBER);

    // Connection is true for the fields that feed the endpoint. Those go to
    // WorldpayConnectionChanged, which also rebuilds the preview, while the POS and timeout fields
    // only mark Worldpay as changed.
    const struct {
        QLineEdit *Edit;
        const char *Caption;
        TTouchEntryKind Kind;
        bool Connection;
    } Entries[] = {
        {edtWorldpayHost, "On-premises Host / IP", tekText, true},
        {edtWorldpayPort, "Port", tekDigits, true},
        {edtWorldpayPaypointId, "On-premises Paypoint ID", tekText, true},
        {edtWorldpayPaypointReference, "Cloud Paypoint Reference", tekText, true},
        {edtWorldpayPosId, "POS ID", tekText, false},
        {edtWorldpayPosReference, "POS Reference", tekText, false},
        {edtWorldpayConnectTimeout, "Connection Timeout (seconds)", tekDigits, false},
        {edtWorldpayResponseTimeout, "Response Timeout (seconds)", tekDigits, false},
    };
    for (const auto &Entry : Entries) {
        OfferTouchEntry(Entry.Edit, Entry.Caption, Entry.Kind);
        if (Entry.Connection)
            connect(Entry.Edit, &QLineEdit::textChanged, this,
                    [this] { WorldpayConnectionChanged(); });
        else
            connect(Entry.Edit, &QLineEdit::textChanged, this,
                    [this] { WorldpaySettingsChanged(); });
    }
    connect(chkWorldpayEnabled, &QCheckBox::toggled, this, [this] { WorldpaySettingsChanged(); });
    // The connection mode and environment both shape the endpoint, so they use the connection
    // handler as well.
    for (QComboBox *Combo : {cbWorldpayConnectionMode, cbWorldpayEnvironment})
        connect(Combo, &QComboBox::currentIndexChanged, this,
                [this] { WorldpayConnectionChanged(); });
}

// ---------------------------------------------------------------------------------------------
// Loading and change events

void TfrmCardPaymentsEditor::LoadSettings()
{
    // Set before anything is filled, so each setText, setChecked and setCurrentIndex below leaves
    // the dirty flags and FActiveProvider alone.
    FLoadingSettings = true;
    // Finish runs on both the normal and the failing path. It clears the guard and both dirty
    // flags, then builds the endpoint that the suppressed connection handler skipped.
    const auto Finish = [this] {
        FLoadingSettings = false;
        FSumUpDirty = false;
        FWorldpayDirty = false;
        UpdateWorldpayEndpoint();
    };
    try {
        // The preference currency replaces the stored currency of both providers, at 398 and 409,
        // and again on every read.
        FBaseCurrency = FStore.Core().LoadPreferences().CurrencyCode;
        const QString Currency = QString::fromStdString(FBaseCurrency);

        FActiveProvider = LoadActiveCardPaymentProvider(&FStore);
        // cppUnsupported becomes -1, an empty selection that SaveClick refuses until a provider is
        // chosen. Any other value is used directly as the row.
        cbProvider->setCurrentIndex(FActiveProvider == cppUnsupported ? -1 : FActiveProvider);

        FSettings = LoadSumUpCloudSettings(&FStore);
        chkEnabled->setChecked(FSettings.Enabled);
        edtApiKey->setText(QString::fromStdString(FSettings.ApiKey));
        edtMerchantCode->setText(QString::fromStdString(FSettings.MerchantCode));
        edtAffiliateKey->setText(QString::fromStdString(FSettings.AffiliateKey));
        edtAppId->setText(QString::fromStdString(FSettings.AppId));
        edtReaderId->setText(QString::fromStdString(FSettings.ReaderId));
        FSettings.Currency = FBaseCurrency;
        // A currency missing from the three entries gives findText -1, so row 0 is shown, while
        // the value kept is still FBaseCurrency.
        cbCurrency->setCurrentIndex(std::max(cbCurrency->findText(Currency), 0));
        edtMinorUnit->setText(IntegerText(FSettings.MinorUnit));
        edtPollTimeout->setText(IntegerText(FSettings.PollTimeoutSeconds));
        edtPollInterval->setText(IntegerText(FSettings.PollIntervalSeconds));
        edtDescription->setText(QString::fromStdString(FSettings.Description));
        edtReturnUrl->setText(QString::fromStdString(FSettings.ReturnUrl));
        // The pairing fields are reset on every load. They are not settings and never mark SumUp
        // as changed.
        edtPairingCode->clear();
        edtReaderName->setText(DEFAULT_READER_NAME);

        FWorldpaySettings = LoadWorldpayIpsSettings(&FStore);
        FWorldpaySettings.Currency = FBaseCurrency;
        chkWorldpayEnabled->setChecked(FWorldpaySettings.Enabled);
        // Only "CLOUD", in any letter case, selects the cloud row, and any other stored mode shows
        // on-premises. The environment likewise falls back to MUAT unless it is "PRODUCTION".
        cbWorldpayConnectionMode->setCurrentIndex(
            SameTextIgnoringCase(FWorldpaySettings.ConnectionMode, "CLOUD") ? 1 : 0);
        cbWorldpayEnvironment->setCurrentIndex(
            SameTextIgnoringCase(FWorldpaySettings.Environment, "PRODUCTION") ? 1 : 0);
        edtWorldpayHost->setText(QString::fromStdString(FWorldpaySettings.Host));
        edtWorldpayPort->setText(IntegerText(FWorldpaySettings.Port));
        edtWorldpayPaypointId->setText(QString::fromStdString(FWorldpaySettings.PaypointId));
        edtWorldpayPaypointReference->setText(
            QString::fromStdString(FWorldpaySettings.PaypointReference));
        edtWorldpayPosId->setText(QString::fromStdString(FWorldpaySettings.PosId));
        edtWorldpayPosReference->setText(QString::fromStdString(FWorldpaySettings.PosReference));
        edtWorldpayCurrency->setText(QString::fromStdString(FWorldpaySettings.Currency));
        edtWorldpayConnectTimeout->setText(IntegerText(FWorldpaySettings.ConnectTimeoutSeconds));
        edtWorldpayResponseTimeout->setText(IntegerText(FWorldpaySettings.ResponseTimeoutSeconds));

        // The page that opens is the active provider's page, and the External page covers
        // cppExternal and cppUnsupported.
        QWidget *Page = tabExternal;
        if (FActiveProvider == cppSumUp)
            Page = tabSumUp;
        else if (FActiveProvider == cppWorldpay)
            Page = tabWorldpay;
        else if (FActiveProvider == cppDojo)
            Page = tabDojo;
        else if (FActiveProvider == cppBarclaycard)
            Page = tabBarclaycard;
        pgProviders->setCurrentWidget(Page);
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TfrmCardPaymentsEditor::ProviderChanged()
{
    // Loading sets FActiveProvider itself, and the combo's signal during the load is ignored here.
    if (FLoadingSettings)
        return;
    const int Index = cbProvider->currentIndex();
    // Rows 0 to cppBarclaycard map one to one onto the enum, and -1 (no selection) becomes
    // cppUnsupported. The choice is only remembered here and is written by SaveClick.
    FActiveProvider = Index >= 0 && Index <= cppBarclaycard
                          ? static_cast<TCardPaymentProvider>(Index)
                          : cppUnsupported;
}

void TfrmCardPaymentsEditor::SumUpSettingsChanged()
{
    // Changes made while loading are the stored values themselves, so they must not count as
    // edits.
    if (!FLoadingSettings)
        FSumUpDirty = true;
}

void TfrmCardPaymentsEditor::WorldpaySettingsChanged()
{
    if (!FLoadingSettings)
        FWorldpayDirty = true;
}

void TfrmCardPaymentsEditor::WorldpayConnectionChanged()
{
    // During a load Finish rebuilds the endpoint once the loading is done.
    if (FLoadingSettings)
        return;
    WorldpaySettingsChanged();
    UpdateWorldpayEndpoint();
}

void TfrmCardPaymentsEditor::UpdateWorldpayEndpoint()
{
    // Works on a copy, so the preview never changes FWorldpaySettings or the dirty flags.
    TWorldpayIpsSettings Settings = FWorldpaySettings;
    Settings.ConnectionMode =
        cbWorldpayConnectionMode->currentIndex() == 1 ? "CLOUD" : "ON_PREMISE";
    Settings.Environment = cbWorldpayEnvironment->currentIndex() == 1 ? "PRODUCTION" : "MUAT";
    // Plain trimmed text is used here, not the stored fallback that ReadWorldpaySettings applies.
    Settings.Host = TrimmedText(edtWorldpayHost);
    // This preset stays when the port field is empty or not a number, because ParseInteger leaves
    // the value alone when it fails.
    Settings.Port = 7080;
    ParseInteger(edtWorldpayPort, Settings.Port);
    Settings.PaypointId = TrimmedText(edtWorldpayPaypointId);
    Settings.PaypointReference = TrimmedText(edtWorldpayPaypointReference);
    const std::string Endpoint = BuildWorldpayIpsEndpoint(Settings);
    // A result that is empty or only whitespace is replaced by the message asking for the mode's
    // required fields.
    edtWorldpayEndpoint->setText(TrimText(Endpoint).empty() ? QString(ENDPOINT_INCOMPLETE)
                                                            : QString::fromStdString(Endpoint));
}

// ---------------------------------------------------------------------------------------------
// Reading the controls

bool TfrmCardPaymentsEditor::ReadSettings(TSumUpCloudSettings &ASettings, bool ARequireReader,
                                          bool ARequireEnabled, std::string &AError)
{
    AError.clear();
    // Starts from the stored settings so the fields not read below keep their stored values. The
    // text fields take the stored bytes while the control still shows them.
    ASettings = FSettings;
    ASettings.Enabled = chkEnabled->isChecked();
    ASettings.ApiKey = TrimmedText(edtApiKey, FSettings.ApiKey);
    ASettings.MerchantCode = TrimmedText(edtMerchantCode, FSettings.MerchantCode);
    ASettings.AffiliateKey = TrimmedText(edtAffiliateKey, FSettings.AffiliateKey);
    ASettings.AppId = TrimmedText(edtAppId, FSettings.AppId);
    ASettings.ReaderId = TrimmedText(edtReaderId, FSettings.ReaderId);
    ASettings.Description = TrimmedText(edtDescription, FSettings.Description);
    ASettings.ReturnUrl = TrimmedText(edtReturnUrl, FSettings.ReturnUrl);
    ASettings.Currency = FBaseCurrency;

    // The checks run in order and only the first failure is reported. For example, a timeout of 30
    // and an interval of 45 pass both range checks and then fail the interval-longer-than-timeout
    // rule.
    int32_t MinorUnit = -1;
    int32_t Timeout = 0;
    int32_t Interval = 0;
    if (!ParseInteger(edtMinorUnit, MinorUnit) || MinorUnit < 0 || MinorUnit > 4)
        AError = "The currency minor unit must be between 0 and 4.";
    else if (!ParseInteger(edtPollTimeout, Timeout) || Timeout < 15 || Timeout > 3600)
        AError = "The polling timeout must be between 15 and 3600 seconds.";
    else if (!ParseInteger(edtPollInterval, Interval) || Interval < 1 || Interval > 60)
        AError = "The polling interval must be between 1 and 60 seconds.";
    else if (Interval > Timeout)
        AError = "The polling interval cannot be longer than the timeout.";
    else if (!ASettings.ReturnUrl.empty() &&
             !SameTextIgnoringCase(ASettings.ReturnUrl.substr(0, 8), "https://"))
        AError = "The optional SumUp return URL must use HTTPS.";
    else if (ASettings.Description.empty())
        AError = "Enter the card payment description.";
    else if (ARequireEnabled && !ASettings.Enabled)
        AError = "Enable SumUp Cloud before checking the reader.";
    // On failure ASettings already holds the new text fields, but the numbers below have not been
    // copied into it.
    if (!AError.empty())
        return false;
    ASettings.MinorUnit = MinorUnit;
    ASettings.PollTimeoutSeconds = Timeout;
    ASettings.PollIntervalSeconds = Interval;
    // The reader-level validation runs only when ARequireReader is set, and it may fill AError.
    return !ARequireReader || ValidateSumUpCloudSettings(ASettings, AError);
}

bool TfrmCardPaymentsEditor::ReadWorldpaySettings(TWorldpayIpsSettings &ASettings,
                                                  std::string &AError)
{
    AError.clear();
    // Starts from the stored Worldpay settings, and the text fields fall back to stored bytes the
    // same way as for SumUp.
    ASettings = FWorldpaySettings;
    ASettings.Enabled = chkWorldpayEnabled->isChecked();
    ASettings.ConnectionMode =
        cbWorldpayConnectionMode->currentIndex() == 1 ? "CLOUD" : "ON_PREMISE";
    ASettings.Environment = cbWorldpayEnvironment->currentIndex() == 1 ? "PRODUCTION" : "MUAT";
    ASettings.Host = TrimmedText(edtWorldpayHost, FWorldpaySettings.Host);
    ASettings.PaypointId = TrimmedText(edtWorldpayPaypointId, FWorldpaySettings.PaypointId);
    ASettings.PaypointReference =
        TrimmedText(edtWorldpayPaypointReference, FWorldpaySettings.PaypointReference);
    ASettings.PosReference = TrimmedText(edtWorldpayPosReference, FWorldpaySettings.PosReference);
    // The POS ID is stored in upper case, so "ab12cd" is saved as "AB12CD".
    ASettings.PosId = UpperText(TrimmedText(edtWorldpayPosId, FWorldpaySettings.PosId));
    ASettings.Currency = FBaseCurrency;
    // The port and both timeouts are parsed straight into ASettings and checked here only for
    // being numbers. The first field that fails decides the message.
    if (!ParseInteger(edtWorldpayPort, ASettings.Port))
        AError = "Enter a valid Worldpay on-premises port.";
    else if (!ParseInteger(edtWorldpayConnectTimeout, ASettings.ConnectTimeoutSeconds))
        AError = "Enter a valid Worldpay connection timeout.";
    else if (!ParseInteger(edtWorldpayResponseTimeout, ASettings.ResponseTimeoutSeconds))
        AError = "Enter a valid Worldpay response timeout.";
    if (!AError.empty())
        return false;
    // Disabled settings skip ValidateWorldpayIpsSettings, so an incomplete configuration can still
    // be saved while it is disabled.
    return !ASettings.Enabled || ValidateWorldpayIpsSettings(ASettings, AError);
}

std::string TfrmCardPaymentsEditor::SafeErrorText(const std::string &AError) const
{
    // Both keys, as typed and as stored; the longest first so none leaves a piece.
    std::vector<std::string> Secrets;
    // Both keys are collected twice, as currently typed and as stored. Keys that are blank after
    // trimming are left out.
    for (const std::string &Secret :
         {edtApiKey->text().toStdString(), FSettings.ApiKey, edtAffiliateKey->text().toStdString(),
          FSettings.AffiliateKey})
        if (!TrimText(Secret).empty())
            Secrets.push_back(Secret);
    // Secrets are redacted first, then the text is made into one line and cut to
    // SAFE_ERROR_CHARACTERS characters.
    const std::string Text =
        Utf8FirstCharacters(SingleLineText(RedactSecrets(AError, Secrets)), SAFE_ERROR_CHARACTERS);
    // An error that ends up empty is replaced by a generic message, so the box never shows blank
    // text.
    return Text.empty() ? std::string("The SumUp operation failed.") : Text;
}

// ---------------------------------------------------------------------------------------------
// Actions

void TfrmCardPaymentsEditor::ShowError(const std::string &AText)
{
    // Every message box is titled with the dialog's own title.
    ShowTouchMessageBox(this, QMessageBox::Critical, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

void TfrmCardPaymentsEditor::ShowInformation(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Information, windowTitle(),
                        QString::fromStdString(AText), QMessageBox::Ok);
}

void TfrmCardPaymentsEditor::SaveClick()
{
    const int Index = cbProvider->currentIndex();
    // Rejects -1, the empty selection left by an unsupported stored provider, as well as any row
    // past the listed providers.
    if (Index < 0 || Index > cppBarclaycard) {
        ShowError("Select a supported active card provider.");
        return;
    }
    const auto Provider = static_cast<TCardPaymentProvider>(Index);
    std::string Error;
    TSumUpCloudSettings Settings;
    // SumUp is read only when changed. Passing the checkbox state as ARequireReader means an
    // enabled setup must pass full validation, while a disabled one needs only the field checks.
    if (FSumUpDirty && !ReadSettings(Settings, chkEnabled->isChecked(), false, Error)) {
        ShowError(SafeErrorText(Error));
        pgProviders->setCurrentWidget(tabSumUp);
        return;
    }
    TWorldpayIpsSettings Worldpay;
    // Worldpay is checked when it changed or when it is the provider being activated, so
    // activating it validates even unchanged settings. It is written below only when it changed.
    if ((FWorldpayDirty || Provider == cppWorldpay) && !ReadWorldpaySettings(Worldpay, Error)) {
        ShowError(Error);
        pgProviders->setCurrentWidget(tabWorldpay);
        return;
    }
    // Every check has passed before anything is written. A store failure after the first save can
    // still leave earlier writes in place.
    try {
        if (FSumUpDirty) {
            SaveSumUpCloudSettings(&FStore, Settings);
            // The new values become the fallback for later reads and for SafeErrorText's list of
            // stored keys.
            FSettings = Settings;
            FSumUpDirty = false;
        }
        if (FWorldpayDirty) {
            SaveWorldpayIpsSettings(&FStore, Worldpay);
            FWorldpaySettings = Worldpay;
            FWorldpayDirty = false;
            // Rebuilt from the saved values, which now back the fallback text.
            UpdateWorldpayEndpoint();
        }
        // The provider is written after the settings it depends on.
        SaveActiveCardPaymentProvider(&FStore, Provider);
        FActiveProvider = Provider;
        FModified = true;
        switch (Provider) {
        case cppExternal:
            ShowInformation(
                "Settings saved. Card payments will use the manual external-terminal workflow.");
            break;
        case cppSumUp:
            // The wording follows the checkbox, whether or not SumUp changed in this save.
            ShowInformation(chkEnabled->isChecked()
                                ? "Settings saved. Card payments will use SumUp."
                                : "Settings saved. SumUp is active but disabled, so card payments "
                                  "will be refused.");
            break;
        case cppWorldpay:
            ShowInformation("Settings saved. Worldpay is active, but live Worldpay tendering is "
                            "not implemented in this build and will be refused.");
            break;
        case cppDojo:
            ShowInformation(
                "Settings saved. Dojo is planned and card payments will be refused in this build.");
            break;
        case cppBarclaycard:
            ShowInformation("Settings saved. Barclaycard is planned and card payments will be "
                            "refused in this build.");
            break;
        default:
            ShowInformation("Card payment settings saved.");
            break;
        }
    } catch (const std::exception &Failure) {
        ShowError(SafeErrorText(Failure.what()));
    }
}

void TfrmCardPaymentsEditor::PairClick()
{
    TSumUpCloudSettings Settings;
    std::string Error;
    // Pairing reads without requiring a reader, since the reader is what pairing creates.
    if (!ReadSettings(Settings, false, false, Error)) {
        ShowError(SafeErrorText(Error));
        return;
    }
    const std::string Code = TrimmedText(edtPairingCode);
    const std::string Name = TrimmedText(edtReaderName);
    // The checks run in order and only the first missing item is reported. These messages hold no
    // user input, so they are shown without scrubbing.
    if (Settings.ApiKey.empty())
        Error = "Enter the SumUp API key.";
    else if (Settings.MerchantCode.empty())
        Error = "Enter the SumUp merchant code.";
    else if (Settings.AffiliateKey.empty())
        Error = "Enter the SumUp affiliate key.";
    else if (Settings.AppId.empty())
        Error = "Enter the SumUp affiliate app id.";
    else if (Code.empty())
        Error = "Enter the pairing code shown by the SumUp reader.";
    else if (Name.empty())
        Error = "Enter a name for the SumUp reader.";
    if (!Error.empty()) {
        ShowError(Error);
        return;
    }

    // The button is disabled so the operator cannot start a second pairing while this one runs.
    btnPair->setEnabled(false);
    lblReaderStatus->setText("Pairing reader...");
    // Painted now: the request holds the main thread until the service answers.
    btnPair->repaint();
    lblReaderStatus->repaint();
    TSumUpReader Reader;
    bool Paired = false;
    {
        // A fresh client and transport are made for this one call and released at the end of the
        // block.
        TSumUpCloudClient Client(FSumUpTransport());
        // This call saves the settings itself. Settings.ReaderId is read back below to fill the
        // Reader ID field.
        Paired = Client.PairReaderAndSaveSettings(&FStore, Settings, Code, Name, Reader, Error);
    }
    // The button comes back on both outcomes, before the result is checked.
    btnPair->setEnabled(true);
    if (!Paired) {
        lblReaderStatus->setText("Pairing failed.");
        ShowError(SafeErrorText(Error));
        return;
    }
    FSettings = Settings;
    edtReaderId->setText(QString::fromStdString(Settings.ReaderId));
    edtPairingCode->clear();
    lblReaderStatus->setText(QString::fromStdString("Paired: " + Reader.Name + "  |  " +
                                                    Reader.Status + "  |  " + Reader.DeviceModel));
    // The pairing has stored the settings, so SumUp no longer counts as changed. The active
    // provider is not touched here.
    FSumUpDirty = false;
    FModified = true;
    ShowInformation("SumUp reader paired and settings saved.");
}

void TfrmCardPaymentsEditor::StatusClick()
{
    TSumUpCloudSettings Settings;
    std::string Error;
    // Checking status requires both a configured reader and SumUp being enabled, so either gap is
    // reported before any request is made.
    if (!ReadSettings(Settings, true, true, Error)) {
        ShowError(SafeErrorText(Error));
        return;
    }
    btnStatus->setEnabled(false);
    lblReaderStatus->setText("Checking reader status...");
    btnStatus->repaint();
    lblReaderStatus->repaint();
    TSumUpReaderStatus Status;
    bool Read = false;
    {
        TSumUpCloudClient Client(FSumUpTransport());
        // Like pairing, the request runs on the main thread through a client that lives only
        // inside this block.
        Read = Client.GetReaderStatus(Settings, Status, Error);
    }
    btnStatus->setEnabled(true);
    if (!Read) {
        lblReaderStatus->setText("Reader status check failed.");
        ShowError(SafeErrorText(Error));
        return;
    }
    QString Text = QString::fromStdString(
        "Status: " + Status.Status + "  |  State: " + Status.State +
        "  |  Connection: " + Status.ConnectionType + "  |  Firmware: " + Status.FirmwareVersion);
    // A negative level is left off the line. For example, 87.5 adds "Battery 87.5" and 100 adds
    // "Battery 100".
    if (Status.BatteryLevel >= 0)
        Text += "  |  Battery " + BatteryText(Status.BatteryLevel);
    lblReaderStatus->setText(Text);
}
