/*
 * Builds and runs the read-only window of period totals. SummaryLines turns a TPosReadSummary into
 * text lines with fixed labels. The private constructor lays out a heading, a read-only text box
 * holding those lines joined by newlines, and a Close button. ShowReadSummaryDialog creates one
 * window with no owner through CreateSummary and runs it modally until it is closed.
 */
#include "uReadSummary.h"

#include "uAdminDialogs.h"
#include "uAdminStyle.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uTouchPalette.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

namespace {

QStringList SummaryLines(const TPosReadSummary &ASummary, const std::string &ACurrencyCode)
{
    QStringList Lines;
    const auto Add = [&Lines](const std::string &ALine) { Lines << QString::fromStdString(ALine); };
    Add("Period Start : " + ASummary.PeriodStartAt);
    Add("Period End   : " + ASummary.PeriodEndAt);
    // The Last Z Read line is left out when that text trims to nothing, so the block then has only
    // the two period lines.
    if (!TrimText(ASummary.LastZReadAt).empty())
        Add("Last Z Read  : " + ASummary.LastZReadAt);
    // The empty line becomes a blank row after the join, separating the dates from the money
    // lines.
    Add("");
    Add("Cash Taken After Refunds : " + Money(ASummary.CashTotal, ACurrencyCode));
    Add("Cash Refunds             : " + Money(ASummary.CashRefundTotal, ACurrencyCode));
    Add("Card Taken After Refunds : " + Money(ASummary.CardTotal, ACurrencyCode));
    Add("Card Refunds             : " + Money(ASummary.CardRefundTotal, ACurrencyCode));
    Add("Transactions : " + std::to_string(ASummary.TransactionCount));
    Add("Net Sales    : " + Money(ASummary.TotalSales, ACurrencyCode));
    return Lines;
}

} // namespace

TfrmReadSummary::TfrmReadSummary(QWidget *AOwner, const std::string &ATitle,
                                 const TPosReadSummary &ASummary, const std::string &ACurrencyCode)
    : QDialog(AOwner)
{
    setObjectName("frmReadSummary");
    const QString Title = QString::fromStdString(ATitle);
    StyleDialog(this, Title, 520, 420);
    QWidget *Client = DialogClient(this);

    AddDialogHeading(Client, "lblHeading", Title, 20, 16, 320);
    QPlainTextEdit *Summary = AddReadOnlyText(Client, "memSummary", 20, 56, 480, 300, 11, false);
    Summary->setPlainText(SummaryLines(ASummary, ACurrencyCode).join('\n'));

    auto *Close = new QPushButton(Client);
    Close->setObjectName("btnClose");
    SetDipBounds(Close, 340, 368, 160, 36);
    StyleActionButton(Close, "Close", true);
    // Close accepts the dialog, which ends exec(); ShowReadSummaryDialog does not read the result,
    // so every way of closing has the same effect.
    connect(Close, &QPushButton::clicked, this, &QDialog::accept);
}

std::unique_ptr<TfrmReadSummary> TfrmReadSummary::CreateSummary(QWidget *AOwner,
                                                                const std::string &ATitle,
                                                                const TPosReadSummary &ASummary,
                                                                const std::string &ACurrencyCode)
{
    // The constructor is private, so this factory is the only way to make the window, and the
    // caller gets sole ownership.
    return std::unique_ptr<TfrmReadSummary>(
        new TfrmReadSummary(AOwner, ATitle, ASummary, ACurrencyCode));
}

void ShowReadSummaryDialog(const std::string &ATitle, const TPosReadSummary &ASummary,
                           const std::string &ACurrencyCode)
{
    // The temporary unique_ptr deletes the window when this statement ends, right after exec()
    // returns.
    TfrmReadSummary::CreateSummary(nullptr, ATitle, ASummary, ACurrencyCode)->exec();
}
