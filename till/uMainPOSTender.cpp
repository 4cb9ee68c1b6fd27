// Cash and cheque tenders and bill completion.
#include "uMainPOS.h"

void TfrmMainPOS::CashOffCurrentBill() {}
void TfrmMainPOS::QuickCashTender(Currency AAmount) { (void)AAmount; }
void TfrmMainPOS::ChequeOffCurrentBill() {}
void TfrmMainPOS::ApplyQuickTender(const std::string &ATenderCode,
                                   const std::string &ATenderCaption, Currency AAmount,
                                   const std::string &APaymentMethod)
{
    (void)ATenderCode;
    (void)ATenderCaption;
    (void)AAmount;
    (void)APaymentMethod;
}
void TfrmMainPOS::CompleteTrainingBill(const std::string &APaymentCaption)
{
    (void)APaymentCaption;
}
bool TfrmMainPOS::ShouldPrintKitchenAtCompletion() const { return false; }
void TfrmMainPOS::ShowFinalizedMessage(Currency AFinalBalance, bool AReceiptPrinted)
{
    (void)AFinalBalance;
    (void)AReceiptPrinted;
}
void TfrmMainPOS::OpenCashDrawerIfEnabled() {}
void TfrmMainPOS::DoNoSale() {}
void TfrmMainPOS::CancelTenderClick() {}
void TfrmMainPOS::FinalizeRefund(const std::string &APaymentMethod,
                                 const std::string &APaymentCaption)
{
    (void)APaymentMethod;
    (void)APaymentCaption;
}
