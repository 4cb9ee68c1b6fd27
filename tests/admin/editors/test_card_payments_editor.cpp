// The card payment settings screen offscreen: what it loads, what each save stores (and what
// it leaves alone), the checks of the SumUp and Worldpay fields, messages with the keys
// redacted, pairing and reader status against the local stand-in of the card-reader service,
// touch entry, and the entry procedure the admin menu opens.
#include "uCardPaymentsEditor.h"
#include "uConfigFolder.h"
#include "uEditorDialogs.h"
#include "uEditorFormTest.h"
#include "uModalDriver.h"
#include "uPrinterSandbox.h"
#include "uResponsiveUi.h"
#include "uSecretProtection.h"
#include "uSumUpFake.h"
#include "uSumUpTransport.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>

#include <memory>
#include <string>

namespace {

const char API_KEY[] = "sup_sk_TYPEDKEY123456";
const char AFFILIATE_KEY[] = "sup_afk_AFFKEY654321";

class TCardPaymentsEditorTest : public TEditorFormTest<TfrmCardPaymentsEditor> {
protected:
    // The base setup runs first, then the fake service is given the same key that FillAccount
    // types, so pairing and status calls made with a filled account carry a key the fake knows.
    void SetUp() override
    {
        TEditorFormTest::SetUp();
        FFake.SetApiKey(API_KEY);
    }

    // Pairing and the status check reach the local stand-in.
    TSumUpTransportFactory ToFake() const
    {
        // The route is copied into the lambda, so the factory holds its own copy; each call builds
        // a fresh transport aimed at the fake service.
        const THttpsTestRoute Route = FFake.Route();
        return [Route] { return std::make_shared<TSumUpCurlTransport>(Route); };
    }
    TfrmCardPaymentsEditor &Open()
    {
        // Each call builds a new editor over the same store, so a test that changes app_settings
        // and calls Open again sees the form load the new values.
        return Show(std::make_unique<TfrmCardPaymentsEditor>(Store(), ToFake()));
    }

    QString CurrentPage()
    {
        return Child<QTabWidget>("pgProviders")->currentWidget()->objectName();
    }
    void Choose(const char *ACombo, int AIndex)
    {
        // Provider indexes as these tests use them: 0 external terminal, 1 SumUp, 2 Worldpay, 3
        // Dojo, 4 Barclaycard.
        Child<QComboBox>(ACombo)->setCurrentIndex(AIndex);
    }
    void SetSetting(const std::string &AKey, const std::string &AValue)
    {
        // INSERT OR REPLACE lets a test overwrite a key it set earlier, as the Worldpay test does
        // with the POS id.
        Store().Sql().ExecSQL(CORE, "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);",
                              {AKey, AValue});
    }
    std::string Setting(const std::string &AKey)
    {
        // "<missing>" tells an absent key apart from one stored as empty text, which the SumUp
        // test expects for an unset API key.
        return Store().Sql().QueryString(CORE, "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;",
                                         {AKey}, "<missing>");
    }
    int32_t SettingsLike(const std::string &APattern)
    {
        // Counts keys matching a LIKE pattern such as "sumup%"; 0 shows a save wrote nothing for
        // that provider, and -1 would mean the query itself failed.
        return Store().Sql().QueryInteger(
            CORE, "SELECT COUNT(*) FROM app_settings WHERE k LIKE :p1;", {APattern}, -1);
    }
    void FillAccount()
    {
        // The three fields a SumUp account needs; the reader id is left for each test to set.
        SetText("edtApiKey", API_KEY);
        SetText("edtMerchantCode", "MC123");
        SetText("edtAffiliateKey", AFFILIATE_KEY);
    }

    TConfigFolder FConfig;
    TSumUpFakeService FFake;
};

TEST_F(TCardPaymentsEditorTest, OpensOnTheStoredSettingsWithTheBaseCurrency)
{
    // No active provider is stored, so the form falls back to the external terminal; the stored
    // base currency drives both currency fields, and neither can be edited.
    SetSetting("currency_code", "EUR");
    SetSetting("worldpay_ips_host", "fe80::1");
    SetSetting("worldpay_ips_paypoint_id", "PP1");
    SetSetting("worldpay_ips_connection_mode", "on_premise");
    TfrmCardPaymentsEditor &Form = Open();
    EXPECT_EQ(Form.windowTitle(), "Card Payments");
    EXPECT_EQ(Child<QComboBox>("cbProvider")->currentText(), "External terminal (manual)");
    EXPECT_EQ(Child<QComboBox>("cbProvider")->count(), 5);
    EXPECT_EQ(CurrentPage(), "tabExternal");
    EXPECT_EQ(Child<QComboBox>("cbCurrency")->currentText(), "EUR");
    EXPECT_FALSE(Child<QComboBox>("cbCurrency")->isEnabled());
    EXPECT_EQ(Edit("edtWorldpayCurrency")->text(), "EUR");
    EXPECT_FALSE(Edit("edtWorldpayCurrency")->isEnabled());
    EXPECT_EQ(Edit("edtApiKey")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit("edtAffiliateKey")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit("edtReaderName")->text(), "Zelko EPOS Reader");
    EXPECT_EQ(Edit("edtPollTimeout")->text(), "120");
    // The IPv6 host is wrapped in brackets and, with no port stored, the default 7080 goes into
    // the preview.
    EXPECT_EQ(Edit("edtWorldpayEndpoint")->text(), "wss://[fe80::1]:7080/ipc-app/payment/PP1");
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(), "Status has not been checked.");
    EXPECT_FALSE(Form.Modified());

    // Each page as a person first sees it.
    for (const char *Page : {"tabExternal", "tabSumUp", "tabWorldpay", "tabDojo"}) {
        Child<QTabWidget>("pgProviders")->setCurrentWidget(Child<QWidget>(Page));
        // Lets the page switch take effect before the window is grabbed.
        QApplication::processEvents();
        SaveGrab(&Form, std::string("card-payments-") + Page + ".png");
    }

    SetSetting("active_card_provider", "BARCLAYCARD");
    Open();
    EXPECT_EQ(CurrentPage(), "tabBarclaycard");
    SetSetting("active_card_provider", "SQUARE");
    Open();
    // A stored code the combo does not list selects nothing, and saving is refused without
    // touching the stored code.
    EXPECT_EQ(Child<QComboBox>("cbProvider")->currentIndex(), -1);
    EXPECT_EQ(PressForMessage("btnSave"), "Select a supported active card provider.");
    EXPECT_EQ(Setting("active_card_provider"), "SQUARE");
}

TEST_F(TCardPaymentsEditorTest, ChangingOnlyTheProviderStoresTheProviderAlone)
{
    const struct {
        int Index;
        const char *Message;
        const char *Code;
    } Cases[] = {
        {1, "Settings saved. SumUp is active but disabled, so card payments will be refused.",
         "SUMUP"},
        {3, "Settings saved. Dojo is planned and card payments will be refused in this build.",
         "DOJO"},
        {4,
         "Settings saved. Barclaycard is planned and card payments will be refused in this "
         "build.",
         "BARCLAYCARD"},
        {0, "Settings saved. Card payments will use the manual external-terminal workflow.",
         "EXTERNAL"},
    };
    TfrmCardPaymentsEditor &Form = Open();
    // The cases run in order on one form, so each save follows the one before; the last returns to
    // the external terminal.
    for (const auto &Case : Cases) {
        Choose("cbProvider", Case.Index);
        EXPECT_EQ(PressForMessage("btnSave"), Case.Message);
        EXPECT_EQ(Setting("active_card_provider"), Case.Code);
    }
    EXPECT_TRUE(Form.Modified());
    // Only active_card_provider was written: no SumUp or Worldpay field was changed, so neither
    // set of keys is stored.
    EXPECT_EQ(SettingsLike("sumup%"), 0);
    EXPECT_EQ(SettingsLike("worldpay%"), 0);
}

TEST_F(TCardPaymentsEditorTest, WorldpayIsCheckedOnEverySaveButStoredOnlyWhenChanged)
{
    SetSetting("worldpay_ips_enabled", "1");
    SetSetting("worldpay_ips_host", "192.168.1.20");
    SetSetting("worldpay_ips_paypoint_id", "PP1");
    SetSetting("worldpay_ips_pos_id", "ABC12");
    SetSetting("worldpay_ips_pos_reference", "Till1");
    Open();
    Choose("cbProvider", 2);
    // The Worldpay fields are checked even though only the provider changed: the stored POS id
    // "ABC12" has five characters, so the save fails, the Worldpay page is shown and no provider
    // is stored.
    EXPECT_EQ(PressForMessage("btnSave"),
              "The Worldpay POS id must be exactly 6 letters or numbers.");
    EXPECT_EQ(CurrentPage(), "tabWorldpay");
    EXPECT_EQ(Setting("active_card_provider"), "<missing>");

    SetSetting("worldpay_ips_pos_id", "ABC123");
    Open();
    Choose("cbProvider", 2);
    EXPECT_EQ(PressForMessage("btnSave"),
              "Settings saved. Worldpay is active, but live Worldpay tendering is not implemented "
              "in this build and will be refused.");
    EXPECT_EQ(Setting("active_card_provider"), "WORLDPAY");
    // The stored fields are valid and unchanged, so only the provider is written and the currency
    // key stays absent.
    EXPECT_EQ(Setting("worldpay_ips_currency"), "<missing>");

    SetText("edtWorldpayPosId", "xyz789");
    PressForMessage("btnSave");
    // Editing one field stores the whole Worldpay set: the POS id uppercased and the currency
    // taken from the base currency, GBP here since none is stored.
    EXPECT_EQ(Setting("worldpay_ips_pos_id"), "XYZ789");
    EXPECT_EQ(Setting("worldpay_ips_currency"), "GBP");
    EXPECT_EQ(SettingsLike("sumup%"), 0);
}

TEST_F(TCardPaymentsEditorTest, APortOfLettersShowsTheDefaultPortAndCannotBeSaved)
{
    Open();
    SetText("edtWorldpayHost", "ips.local");
    SetText("edtWorldpayPaypointId", "PP1");
    SetText("edtWorldpayPort", "abc");
    // A port that is not a number leaves the preview on the default port, yet the save below still
    // refuses it.
    EXPECT_EQ(Edit("edtWorldpayEndpoint")->text(), "wss://ips.local:7080/ipc-app/payment/PP1");
    Choose("cbWorldpayConnectionMode", 1);
    EXPECT_EQ(Edit("edtWorldpayEndpoint")->text(),
              "Complete the fields required by the selected connection mode.");
    SetText("edtWorldpayPaypointReference", "CPP");
    // In connection mode 1 the preview needs a paypoint reference and uses port 443 instead of
    // 7080.
    EXPECT_NE(Edit("edtWorldpayEndpoint")->text().indexOf(":443/ipc-app/payment/CPP"), -1);
    EXPECT_EQ(PressForMessage("btnSave"), "Enter a valid Worldpay on-premises port.");
    EXPECT_EQ(SettingsLike("worldpay%"), 0);
}

TEST_F(TCardPaymentsEditorTest, ATickedCardReaderNeedsACompleteAccountToSave)
{
    TfrmCardPaymentsEditor &Form = Open();
    // The caption beside the small box ticks it, as a finger would.
    ClickWidget(Child<QLabel>("lblEnabled"));
    ASSERT_TRUE(Child<QCheckBox>("chkEnabled")->isChecked());
    Choose("cbProvider", 1);
    // A ticked reader with no API key is refused before anything is stored, and the form stays
    // unmodified.
    EXPECT_EQ(PressForMessage("btnSave"), "The SumUp API key is not set.");
    EXPECT_EQ(CurrentPage(), "tabSumUp");
    EXPECT_EQ(SettingsLike("sumup%"), 0);
    EXPECT_FALSE(Form.Modified());

    ClickWidget(Child<QLabel>("lblEnabled"));
    SetText("edtDescription", " Shop ");
    // With the box unticked, an incomplete account still saves: disabled, an empty key, and the
    // description trimmed of blanks.
    EXPECT_EQ(PressForMessage("btnSave"),
              "Settings saved. SumUp is active but disabled, so card payments will be refused.");
    EXPECT_EQ(Setting("sumup_enabled"), "0");
    EXPECT_EQ(Setting("sumup_api_key"), "");
    EXPECT_EQ(Setting("sumup_description"), "Shop");

    FillAccount();
    SetText("edtReaderId", "rdr_1");
    ClickWidget(Child<QLabel>("lblEnabled"));
    SaveGrab(&Form, "card-payments-sumup-ticked.png");
    EXPECT_EQ(PressForMessage("btnSave"), "Settings saved. Card payments will use SumUp.");
    // The stored key is protected, yet loading the settings gives back the affiliate key exactly
    // as typed.
    EXPECT_TRUE(IsProtectedSecret(Setting("sumup_api_key")));
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).AffiliateKey, AFFILIATE_KEY);
}

TEST_F(TCardPaymentsEditorTest, ReadSettingsStopsAtTheFirstBadField)
{
    const struct {
        const char *Field;
        const char *Text;
        bool RequireEnabled;
        const char *Error;
    } Cases[] = {
        {"edtMinorUnit", "5", false, "The currency minor unit must be between 0 and 4."},
        {"edtMinorUnit", "two", false, "The currency minor unit must be between 0 and 4."},
        {"edtPollTimeout", "14", false, "The polling timeout must be between 15 and 3600 seconds."},
        {"edtPollInterval", "61", false, "The polling interval must be between 1 and 60 seconds."},
        {"edtPollInterval", "121", false, "The polling interval must be between 1 and 60 seconds."},
        {"edtPollInterval", "60", false, ""},
        {"edtReturnUrl", "http://shop.example", false,
         "The optional SumUp return URL must use HTTPS."},
        {"edtDescription", "  ", false, "Enter the card payment description."},
        {"edtReturnUrl", "HTTPS://shop.example", true,
         "Enable SumUp Cloud before checking the reader."},
    };
    for (const auto &Case : Cases) {
        TfrmCardPaymentsEditor &Form = Open();
        // A timeout of 45 makes an interval of 60 pass its own range check but fail against the
        // timeout; an empty Error in a case expects that message.
        SetText("edtPollTimeout", "45");
        SetText(Case.Field, Case.Text);
        TSumUpCloudSettings Settings;
        std::string Error;
        const std::string Expected =
            *Case.Error ? Case.Error : "The polling interval cannot be longer than the timeout.";
        // The second flag is false in every case; the third asks for the ticked box, and the last
        // case fails on it even though its HTTPS return URL is valid.
        EXPECT_FALSE(Form.ReadSettings(Settings, false, Case.RequireEnabled, Error))
            << Case.Field << " = " << Case.Text;
        EXPECT_EQ(Error, Expected) << Case.Field << " = " << Case.Text;
    }
    TfrmCardPaymentsEditor &Form = Open();
    FillAccount();
    TSumUpCloudSettings Settings;
    std::string Error;
    EXPECT_TRUE(Form.ReadSettings(Settings, false, false, Error)) << Error;
    EXPECT_EQ(Settings.ApiKey, API_KEY);
    // With the second flag set, an unticked form fails with its own message even though the
    // account is complete.
    EXPECT_FALSE(Form.ReadSettings(Settings, true, false, Error));
    EXPECT_EQ(Error, "SumUp Cloud payments are not enabled.");
}

TEST_F(TCardPaymentsEditorTest, MessagesNeverShowEitherKey)
{
    TfrmCardPaymentsEditor &Form = Open();
    FillAccount();
    const std::string Long = std::string(395, 'x') + API_KEY;
    const struct {
        std::string Error;
        std::string Expected;
    } Cases[] = {
        {std::string("Bad ") + API_KEY + "\r\nand " + AFFILIATE_KEY + "\n",
         "Bad [redacted]  and [redacted]"},
        {Long, std::string(395, 'x') + "[reda"},
        {" \r\n ", "The SumUp operation failed."},
        {std::string(500, 'y'), std::string(400, 'y')},
    };
    for (const auto &Case : Cases)
        EXPECT_EQ(Form.SafeErrorText(Case.Error), Case.Expected);
    // The stored key counts as well as the one typed over it.
    SaveSumUpCloudSettings(&Store(), [] {
        TSumUpCloudSettings Settings;
        Settings.ApiKey = "sup_sk_STOREDKEY";
        return Settings;
    }());
    TfrmCardPaymentsEditor &Reopened = Open();
    SetText("edtApiKey", "sup_sk_NEWKEY");
    EXPECT_EQ(Reopened.SafeErrorText("old sup_sk_STOREDKEY new sup_sk_NEWKEY"),
              "old [redacted] new [redacted]");
}

TEST_F(TCardPaymentsEditorTest, PairingStoresTheNewReaderAndShowsIt)
{
    TfrmCardPaymentsEditor &Form = Open();
    FillAccount();
    // The pairing code, reader name and affiliate key are checked in that order, and none of these
    // refusals reaches the fake service.
    EXPECT_EQ(PressForMessage("btnPair"), "Enter the pairing code shown by the SumUp reader.");
    SetText("edtPairingCode", "abcd1234");
    SetText("edtReaderName", " ");
    EXPECT_EQ(PressForMessage("btnPair"), "Enter a name for the SumUp reader.");
    SetText("edtReaderName", "Front Till");
    SetText("edtAffiliateKey", "");
    EXPECT_EQ(PressForMessage("btnPair"), "Enter the SumUp affiliate key.");
    SetText("edtAffiliateKey", AFFILIATE_KEY);
    EXPECT_TRUE(FFake.Requests().empty());

    EXPECT_EQ(PressForMessage("btnPair"), "SumUp reader paired and settings saved.");
    EXPECT_EQ(Edit("edtReaderId")->text().toStdString(), FFake.LastReaderId());
    EXPECT_EQ(Edit("edtPairingCode")->text(), "");
    // After pairing, the new reader id fills its field, the pairing code is cleared, and the
    // status line shows the name with the fake's state and mode.
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(), "Paired: Front Till  |  paired  |  solo");
    EXPECT_TRUE(Child<QPushButton>("btnPair")->isEnabled());
    EXPECT_TRUE(Form.Modified());
    EXPECT_EQ(LoadSumUpCloudSettings(&Store()).ReaderId, FFake.LastReaderId());
    EXPECT_EQ(FFake.Requests().back().Body, R"({"pairing_code":"abcd1234","name":"Front Till"})");
    // Pairing stored the settings: a save now stores the provider alone.
    Store().Sql().ExecDirect(CORE, "DELETE FROM app_settings WHERE k = 'sumup_integration_mode';");
    PressForMessage("btnSave");
    EXPECT_EQ(Setting("sumup_integration_mode"), "<missing>");
}

TEST_F(TCardPaymentsEditorTest, APairingTheServiceRefusesIsShownWithoutTheKey)
{
    Open();
    FillAccount();
    SetText("edtApiKey", "sup_sk_WRONGKEY99");
    SetText("edtPairingCode", "ABCD1234");
    TFakeAnswer Refusal;
    Refusal.Status = 401;
    Refusal.Body = R"({"message":"Key sup_sk_WRONGKEY99 is not valid","errors":[{"code":"E1"}]})";
    FFake.QueueAnswer(Refusal);
    // The refusal shows the HTTP status, the service's message with the typed key redacted, and
    // the first error code in brackets.
    EXPECT_EQ(PressForMessage("btnPair"), "SumUp HTTP 401: Key [redacted] is not valid (E1)");
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(), "Pairing failed.");
    EXPECT_EQ(Setting("sumup_reader_id"), "<missing>");
}

TEST_F(TCardPaymentsEditorTest, ReaderStatusNeedsATickedCompleteAccount)
{
    Open();
    FillAccount();
    SetText("edtReaderId", "rdr_1");
    // A complete account with a reader id is not enough: the box must be ticked.
    EXPECT_EQ(PressForMessage("btnStatus"), "Enable SumUp Cloud before checking the reader.");
    Child<QCheckBox>("chkEnabled")->setChecked(true);
    ClickWidget(Child<QPushButton>("btnStatus"));
    // The battery level is formatted in the current locale with one decimal, so the expected text
    // uses the locale too.
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(),
              "Status: ONLINE  |  State: IDLE  |  Connection: wifi  |  Firmware: 3.3.12.0  |  "
              "Battery " +
                  QLocale().toString(87.5, 'f', 1));
    // The status request path is built from the merchant code and the reader id.
    EXPECT_EQ(FFake.Requests().back().Target, "/v0.1/merchants/MC123/readers/rdr_1/status");

    FFake.SetReaderStatusBody(R"({"status":"OFFLINE","state":"","battery_level":-1})");
    ClickWidget(Child<QPushButton>("btnStatus"));
    // Missing fields show as empty, and a battery level of -1 drops the battery part altogether.
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(),
              "Status: OFFLINE  |  State:   |  Connection:   |  Firmware: ");

    FFake.SetReaderStatusBody(R"({"connection_type":"wifi"})");
    // A body with no status field counts as a failed check, and the button stays usable for
    // another try.
    EXPECT_EQ(PressForMessage("btnStatus"), "SumUp did not return reader status.");
    EXPECT_EQ(Child<QLabel>("lblReaderStatus")->text(), "Reader status check failed.");
    EXPECT_TRUE(Child<QPushButton>("btnStatus")->isEnabled());
    // Nothing of a status check is stored.
    EXPECT_EQ(SettingsLike("sumup%"), 0);
}

TEST_F(TCardPaymentsEditorTest, FieldsTakeTextAndDigitsByTouch)
{
    TfrmCardPaymentsEditor &Form = Open();
    // The queued lambda drives the modal keyboard that the next click on a field opens.
    FDriver.Queue([](QWidget *AKeyboard) {
        for (const char *Key : {"Shift", "M", "C", "Shift", "x", "/", "1"})
            ClickCaption(AKeyboard, Key);
        SaveGrab(AKeyboard, "card-payments-keyboard.png");
        ClickCaption(AKeyboard, "Enter");
    });
    ClickWidget(Edit("edtMerchantCode"));
    // The first Shift stays on for both capitals until the second Shift turns it off, so the
    // letters come out as "MCx".
    EXPECT_EQ(Edit("edtMerchantCode")->text(), "MCx/1");

    FDriver.Queue([](QWidget *AKeypad) {
        // The port field opens a numeric keypad that starts with the default port 7080 even though
        // no port was typed.
        EXPECT_EQ(AKeypad->findChild<QLineEdit *>("edtValue")->text(), "7080");
        ClickCaption(AKeypad, "Clear");
        for (const char *Key : {"8", "4", "4", "3"})
            ClickCaption(AKeypad, Key);
        SaveGrab(AKeypad, "card-payments-keypad.png");
        ClickCaption(AKeypad, "Enter");
    });
    ClickWidget(Edit("edtWorldpayPort"));
    EXPECT_EQ(Edit("edtWorldpayPort")->text(), "8443");

    // The API key is masked on the keyboard too; Cancel leaves the field as it was.
    SetText("edtApiKey", "secret");
    FDriver.Queue([](QWidget *AKeyboard) {
        EXPECT_EQ(AKeyboard->findChild<QLineEdit *>("edtValue")->echoMode(), QLineEdit::Password);
        ClickCaption(AKeyboard, "Clear");
        ClickCaption(AKeyboard, "Cancel");
    });
    ClickWidget(Edit("edtApiKey"));
    EXPECT_EQ(Edit("edtApiKey")->text(), "secret");

    EXPECT_EQ(PressForMessage("btnSave"),
              "Settings saved. Card payments will use the manual external-terminal workflow.");
    EXPECT_EQ(Setting("sumup_merchant_code"), "MCx/1");
    // The external terminal stays the active provider, yet the changed SumUp and Worldpay fields
    // are stored as well.
    EXPECT_EQ(Setting("worldpay_ips_port"), "8443");
    EXPECT_TRUE(Form.Modified());
}

TEST_F(TCardPaymentsEditorTest, TheEntryProcedureTellsWhetherAnythingWasStored)
{
    FDriver.Queue([](QWidget *AModal) { ClickCaption(AModal, "Close"); });
    // Closing without a save returns false.
    EXPECT_FALSE(TEditorDialogs(Store(), SandboxPrinters(), ToFake()).EditCardPayments());

    QString Saved;
    FDriver.Queue([this, &Saved](QWidget *AModal) {
        EXPECT_EQ(AModal->objectName(), "frmCardPaymentsEditor");
        AModal->findChild<QComboBox *>("cbProvider")->setCurrentIndex(1);
        // Captures the text of the message box that the save raises.
        FDriver.QueueMessageBox(&Saved);
        ClickCaption(AModal, "Save Settings");
        ClickCaption(AModal, "Close");
    });
    // The procedure returns true because a save happened inside the modal before it was closed.
    EXPECT_TRUE(TEditorDialogs(Store(), SandboxPrinters(), ToFake()).EditCardPayments());
    EXPECT_EQ(Saved, "Settings saved. SumUp is active but disabled, so card payments will be "
                     "refused.");
    EXPECT_EQ(Setting("active_card_provider"), "SUMUP");
}

} // namespace
