// The till screen: the one full-screen trading window.
#pragma once

#include "uposmodel.h"

#include <QWidget>

#include <string>
#include <vector>

class QTimer;
class TPanel;
class TPaintPanel;

class TfrmMainPOS : public QWidget {
public:
    // Builds the whole screen; raises whatever the store's start-up raises.
    explicit TfrmMainPOS(QWidget *AParent = nullptr);
    ~TfrmMainPOS() override;

    // The message bar: an upper-cased title and a value shown as given.
    void ShowMessageBar(const std::string &AMessage, const std::string &AValue);
    const std::string &MessageBarText() const { return FMessageBarText; }
    const std::string &MessageBarValue() const { return FMessageBarValue; }

private:
    void ResetState();
    void BuildInterface();
    void OrderHeaderPaint(class QPainter &APainter);
    void ShowOnlinePrintWarnings();

    // clerk session
    int32_t FUserId = 0;
    int32_t FUserNumber = 0;
    std::string FUserName;
    std::string FUserType;
    bool FIsManager = false;
    bool FRestrictedEndOfDayManager = false;
    bool FAllowRefunds = false;
    bool FAllowNoSale = false;
    // current bill
    int32_t FCurrentBillId = 0;
    TPosBillSummary FCurrentBill;
    int32_t FCompletedBillDisplayNo = 0;
    TPosBillLineArray FCurrentBillLines;
    TPosBillTenderArray FCurrentBillTenders;
    TBillKitchenMessageArray FCurrentKitchenMessages;
    // button page
    std::string FCurrentPageCode;
    TPosActionButtonArray FActionButtons;
    // register and keypad
    bool FHoldRegisterView = false;
    int32_t FSelectedLineId = 0;
    int32_t FSelectedModifierLineId = 0;
    std::string FKeypadBuffer;
    std::string FMessageBarText;
    std::string FMessageBarValue;
    // price query, refund and discount modes
    bool FPriceQueryActive = false;
    int32_t FPriceQueryProductId = 0;
    std::string FPriceQueryProductName;
    Currency FPriceQueryBasePrice;
    Currency FPriceQueryModifierTotal;
    std::vector<std::string> FPriceQueryModifierNames;
    std::vector<Currency> FPriceQueryModifierPrices;
    bool FRefundModeActive = false;
    bool FSubtotalDiscountMode = false;
    // layout guards
    bool FLayoutBusy = false;
    bool FDeferredLayoutPending = false;

    TPaintPanel *pnlOrderHeader = nullptr;
};

// The one till screen of the process, or nullptr before it exists.
extern TfrmMainPOS *frmMainPOS;
