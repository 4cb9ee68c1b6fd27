// The card payment settings screen: which provider the Card button uses, the card-reader
// (SumUp) account with reader pairing and status, and the Worldpay Integrated settings. Only
// what was changed is stored; the two keys are never shown or put in a message.
#pragma once

#include "uCardPaymentSettings.h"
#include "uSumUpTransport.h"

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TStore;

class TfrmCardPaymentsEditor : public QDialog {
public:
    // Pairing and the status check reach the service through transports ASumUpTransport
    // makes.
    TfrmCardPaymentsEditor(TStore &AStore, TSumUpTransportFactory ASumUpTransport,
                           QWidget *AOwner = nullptr);
    // True once anything was stored.
    bool Modified() const { return FModified; }

    // The SumUp controls as settings, checked; false with the first fault.
    bool ReadSettings(TSumUpCloudSettings &ASettings, bool ARequireReader, bool ARequireEnabled,
                      std::string &AError);
    bool ReadWorldpaySettings(TWorldpayIpsSettings &ASettings, std::string &AError);
    // One line of at most 400 characters with the typed and stored keys redacted.
    std::string SafeErrorText(const std::string &AError) const;

private:
    void BuildSumUpPage(QWidget *APanel);
    void BuildWorldpayPage(QWidget *APanel);
    QWidget *AddPage(const QString &ACaption, const QString &AName);
    QLabel *AddNote(QWidget *AParent, const QString &AName, const QString &AText, int32_t AX,
                    int32_t AY, int32_t AWidth, int32_t AHeight, int APointSize,
                    const QColor &AColor);
    QLineEdit *AddEdit(QWidget *AParent, const QString &AName, const QString &ACaption, int32_t AX,
                       int32_t AY, int32_t AWidth, int32_t ACaptionWidth = 0);
    QComboBox *AddCombo(QWidget *AParent, const QString &AName, const QString &ACaption, int32_t AX,
                        int32_t AY, int32_t AWidth, const QStringList &AItems,
                        int32_t ACaptionWidth = 0);

    void LoadSettings();
    void ProviderChanged();
    void SumUpSettingsChanged();
    void WorldpaySettingsChanged();
    void WorldpayConnectionChanged();
    void UpdateWorldpayEndpoint();
    void SaveClick();
    void PairClick();
    void StatusClick();
    void ShowError(const std::string &AText);
    void ShowInformation(const std::string &AText);

    TStore &FStore;
    const TSumUpTransportFactory FSumUpTransport;
    TCardPaymentProvider FActiveProvider = cppExternal;
    TSumUpCloudSettings FSettings;
    TWorldpayIpsSettings FWorldpaySettings;
    std::string FBaseCurrency = "GBP";
    bool FModified = false;
    bool FLoadingSettings = false;
    bool FSumUpDirty = false;
    bool FWorldpayDirty = false;

    QComboBox *cbProvider = nullptr;
    QTabWidget *pgProviders = nullptr;
    QWidget *tabExternal = nullptr;
    QWidget *tabSumUp = nullptr;
    QWidget *tabWorldpay = nullptr;
    QWidget *tabDojo = nullptr;
    QWidget *tabBarclaycard = nullptr;
    QWidget *pnlSumUp = nullptr;
    QWidget *pnlWorldpay = nullptr;

    QCheckBox *chkEnabled = nullptr;
    QLineEdit *edtApiKey = nullptr;
    QLineEdit *edtMerchantCode = nullptr;
    QLineEdit *edtAffiliateKey = nullptr;
    QLineEdit *edtAppId = nullptr;
    QLineEdit *edtReaderId = nullptr;
    QComboBox *cbCurrency = nullptr;
    QLineEdit *edtMinorUnit = nullptr;
    QLineEdit *edtDescription = nullptr;
    QLineEdit *edtReturnUrl = nullptr;
    QLineEdit *edtPollTimeout = nullptr;
    QLineEdit *edtPollInterval = nullptr;
    QLineEdit *edtPairingCode = nullptr;
    QLineEdit *edtReaderName = nullptr;
    QLabel *lblReaderStatus = nullptr;
    QPushButton *btnPair = nullptr;
    QPushButton *btnStatus = nullptr;

    QCheckBox *chkWorldpayEnabled = nullptr;
    QComboBox *cbWorldpayConnectionMode = nullptr;
    QComboBox *cbWorldpayEnvironment = nullptr;
    QLineEdit *edtWorldpayHost = nullptr;
    QLineEdit *edtWorldpayPort = nullptr;
    QLineEdit *edtWorldpayPaypointId = nullptr;
    QLineEdit *edtWorldpayPaypointReference = nullptr;
    QLineEdit *edtWorldpayPosId = nullptr;
    QLineEdit *edtWorldpayPosReference = nullptr;
    QLineEdit *edtWorldpayEndpoint = nullptr;
    QLineEdit *edtWorldpayCurrency = nullptr;
    QLineEdit *edtWorldpayConnectTimeout = nullptr;
    QLineEdit *edtWorldpayResponseTimeout = nullptr;

    QPushButton *btnSave = nullptr;
    QPushButton *btnClose = nullptr;
};
