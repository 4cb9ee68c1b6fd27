/*
 * Collects a cash count as one typed amount per denomination of the base currency, keeps a running
 * total, then shows a read-only summary to confirm. EnterCashCount drives the loop. It creates a
 * TfrmCashCount pre-filled with the last count and, once Enter has accepted, takes the fields
 * through Count. It then passes the result to ReviewCashCount, whose Back answer reopens the entry
 * with those amounts. Inside the window each text change silently re-reads every field to refresh
 * the total, and a tap on a field opens a keypad whose accepted text replaces the field's. Amounts
 * are parsed as four-decimal fixed point, then held as whole minor units.
 */
#include "uCashCount.h"

#include "uAdminDialogs.h"
#include "uAdminStyle.h"
#include "uPanels.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uTouchFieldEntry.h"
#include "uTouchPalette.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include <algorithm>
#include <cstdio>

namespace {

// Prefix of the entry window's live total, used both for the initial total and for every refresh
// so they read alike; the review writes its own "TOTAL  " line.
const char TOTAL_PREFIX[] = "Total  ";
// Dynamic property on each amount edit holding its denomination index, which the event filter
// reads back to know which field was touched.
const char EDIT_INDEX_PROPERTY[] = "denomination";
// Vertical distance in 96-DPI units between denomination rows; the dialog's design height and the
// button row both grow with it.
constexpr int32_t ROW_PITCH = 50;
// Left edge of the second column, also used for the total and the Enter button so they line up
// under it.
constexpr int32_t RIGHT_COLUMN_LEFT = 370;

// The system's decimal separator, as the clerk types it.
QChar DecimalPoint()
{
    // An empty separator from the locale falls back to a full stop; only its first character is
    // compared while parsing.
    const QString Point = QLocale().decimalPoint();
    return Point.isEmpty() ? QChar('.') : Point.front();
}

// A fixed-point amount with four decimals: an optional sign, digits and at most one decimal
// separator. Digits past the fourth decimal round half to even; an amount the money type
// cannot hold does not parse.
bool ParseCashAmount(const QString &AText, Currency &AAmount)
{
    int Position = 0;
    bool Negative = false;
    // At most one leading sign is taken; a sign anywhere later fails as a non-digit.
    if (Position < AText.size() && (AText[Position] == '-' || AText[Position] == '+')) {
        Negative = AText[Position] == '-';
        ++Position;
    }
    int64_t Raw = 0;
    // Stays -1 until the separator is seen, then counts the decimals kept so far.
    int Decimals = -1;
    bool SeenDigit = false;
    // The first digit beyond the fourth decimal decides rounding; any later non-zero digit only
    // breaks a tie at 5.
    int FirstDropped = -1;
    bool DroppedNonZero = false;
    const QChar Point = DecimalPoint();
    for (; Position < AText.size(); ++Position) {
        const QChar Character = AText[Position];
        if (Character == Point) {
            // A second separator makes the text invalid, as in "1.2.3".
            if (Decimals >= 0)
                return false;
            Decimals = 0;
            continue;
        }
        // Spaces, group separators and letters are all rejected, so callers trim first.
        if (Character < '0' || Character > '9')
            return false;
        SeenDigit = true;
        const int Digit = Character.unicode() - '0';
        // Digits past four decimals only feed the rounding decision: "0.123456" keeps 1234 in Raw,
        // with 5 as the first dropped digit and 6 making it more than half.
        if (Decimals >= 4) {
            if (FirstDropped < 0)
                FirstDropped = Digit;
            else
                DroppedNonZero = DroppedNonZero || Digit != 0;
            continue;
        }
        // Each kept digit shifts Raw one place; an overflow of the 64-bit value fails the parse
        // instead of wrapping.
        if (__builtin_mul_overflow(Raw, int64_t(10), &Raw) ||
            __builtin_add_overflow(Raw, int64_t(Digit), &Raw))
            return false;
        if (Decimals >= 0)
            ++Decimals;
    }
    // Empty text, a lone sign or a lone separator has no digit and fails.
    if (!SeenDigit)
        return false;
    // Scales to exactly four decimals: "12.5" ends the loop with Raw 125 and one decimal, and
    // three more multiplications make 125000. Text without a separator counts as zero decimals, so
    // "3" becomes 30000.
    for (int Place = std::max(Decimals, 0); Place < 4; ++Place)
        if (__builtin_mul_overflow(Raw, int64_t(10), &Raw))
            return false;
    // Half to even: "0.00005" has Raw 0, dropped 5, nothing after it and an even Raw, so it stays
    // 0. "0.00015" has Raw 1, which is odd, so it becomes 2.
    const bool RoundUp =
        FirstDropped > 5 || (FirstDropped == 5 && (DroppedNonZero || Raw % 2 != 0));
    if (RoundUp && __builtin_add_overflow(Raw, int64_t(1), &Raw))
        return false;
    // The sign is applied last to the rounded magnitude, so rounding is symmetric about zero.
    AAmount = Currency::FromRaw(Negative ? -Raw : Raw);
    return true;
}

// A pre-filled amount as "0.00" with the system's decimal separator.
QString AmountFieldText(int64_t APence)
{
    // Splits whole minor units into units and hundredths: 1505 gives "15" and "05", so "15.05"
    // with a full-stop separator. The constructor calls it only for amounts of at least 1.
    return QString::number(APence / 100) + DecimalPoint() +
           QString::number(APence % 100).rightJustified(2, '0');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Money text

std::string CashPenceText(int64_t AValue, const std::string &ACurrencyCode)
{
    // Formatted from the minor units themselves, so no count is too large to show.
    const uint64_t Magnitude =
        AValue < 0 ? 0 - static_cast<uint64_t>(AValue) : static_cast<uint64_t>(AValue);
    // Room for the sign, every digit of the largest magnitude, the point, two decimals and the
    // terminator.
    char Buffer[40];
    // The magnitude was negated in unsigned arithmetic, so even the most negative value prints;
    // -150 prints as "-1.50".
    std::snprintf(Buffer, sizeof Buffer, "%s%llu.%02llu", AValue < 0 ? "-" : "",
                  static_cast<unsigned long long>(Magnitude / 100),
                  static_cast<unsigned long long>(Magnitude % 100));
    // The symbol goes before the sign, giving the header's "£-1.50" form.
    return CurrencySymbol(ACurrencyCode) + Buffer;
}

// ---------------------------------------------------------------------------------------------
// Entry window

TfrmCashCount::TfrmCashCount(QWidget *AOwner, const std::string &ATitle,
                             const std::string &AIntroduction, const TCashCount &AInitial,
                             const std::string &ACurrencyCode)
    : QDialog(AOwner), FCurrencyCode(NormalizeCurrencyCode(ACurrencyCode))
{
    setObjectName("frmCashCount");
    // FCount bounds every loop over FEdits; the denominations come from the normalised currency
    // code, not the one passed in.
    FCount = CashDenominationCount(FCurrencyCode);
    // Rows per column, rounded up: 7 denominations give 4 rows, so the left column takes indices 0
    // to 3 and the right one 4 to 6.
    const int32_t Rows = (FCount + 1) / 2;
    const QString Title = QString::fromStdString(ATitle);
    // The design height grows with the rows: 4 rows give 4 x 50 + 236 = 436 DIP.
    StyleDialog(this, Title, 720, Rows * ROW_PITCH + 236);
    // The buttons sit 94 DIP above the design bottom, and the total sits 46 DIP above the buttons.
    const int32_t ButtonTop = Rows * ROW_PITCH + 142;
    QWidget *Client = DialogClient(this);

    QLabel *Heading = CreateLabel(Client, "lblHeading", TouchDialogFont("Segoe UI Semibold", 17),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(Title);
    SetDipBounds(Heading, 24, 16, 672, 30);

    QLabel *Introduction = CreateLabel(Client, "lblIntroduction", TouchDialogFont("Segoe UI", 10),
                                       AdminPalette::NoteText, Qt::AlignLeft | Qt::AlignTop);
    Introduction->setWordWrap(true);
    // The caller's introduction is always followed by the reminder that amounts, not quantities,
    // are wanted.
    Introduction->setText(
        QString::fromStdString(AIntroduction + " Enter total monetary amounts, not quantities."));
    SetDipBounds(Introduction, 24, 50, 672, 48);

    // The larger half of the denominations fills the left column from the top.
    for (int32_t Index = 0; Index < FCount; ++Index) {
        // With 4 rows, index 5 lands on row 1 of the right column.
        const int32_t Row = Index % Rows;
        const int32_t Left = Index < Rows ? 24 : RIGHT_COLUMN_LEFT;
        auto *Label = new QLabel(Client);
        Label->setObjectName("lblDenomination" + QString::number(Index));
        StyleLabel(Label, QString::fromStdString(CashDenominationLabel(Index, FCurrencyCode)), Left,
                   Row * ROW_PITCH + 112, 76);

        auto *Edit = new QLineEdit(Client);
        Edit->setObjectName("edtAmount" + QString::number(Index));
        SetDipBounds(Edit, Left + 82, Row * ROW_PITCH + 108, 200, 32);
        StyleEdit(Edit);
        Edit->setPlaceholderText("0.00");
        // An amount of zero or less leaves the field empty so the "0.00" hint shows.
        const int64_t Initial = AInitial.AmountsPence[static_cast<size_t>(Index)];
        if (Initial >= 1)
            Edit->setText(AmountFieldText(Initial));
        // The index property and the event filter let a tap open the keypad for this exact field.
        Edit->setProperty(EDIT_INDEX_PROPERTY, Index);
        Edit->installEventFilter(this);
        // Every change re-reads all fields to refresh the total.
        connect(Edit, &QLineEdit::textChanged, this, [this] { AmountChanged(); });
        // FEdits is indexed like the denominations; entries at FCount and beyond stay null.
        FEdits[static_cast<size_t>(Index)] = Edit;
    }

    FTotal = CreateLabel(Client, "lblTotal", TouchDialogFont("Segoe UI Semibold", 16),
                         TouchPalette::Text, Qt::AlignRight | Qt::AlignVCenter);
    // The first total is computed from AInitial itself, before any field is read.
    FTotal->setText(QString::fromStdString(
        TOTAL_PREFIX + CashPenceText(CashCountTotalPence(AInitial), FCurrencyCode)));
    SetDipBounds(FTotal, RIGHT_COLUMN_LEFT, ButtonTop - 46, 326, 34);

    auto *Enter = new QPushButton(Client);
    Enter->setObjectName("btnEnter");
    SetDipBounds(Enter, RIGHT_COLUMN_LEFT, ButtonTop, 154, 40);
    StyleActionButton(Enter, "Enter", true);
    // Enter closes the window only when every field reads correctly; otherwise a warning shows and
    // the window stays open.
    connect(Enter, &QPushButton::clicked, this, [this] { EnterClick(); });

    auto *Cancel = new QPushButton(Client);
    Cancel->setObjectName("btnCancel");
    SetDipBounds(Cancel, 542, ButtonTop, 154, 40);
    StyleActionButton(Cancel, "Cancel", false);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// The constructor is private, so windows are made only here and are owned by the caller's
// unique_ptr.
std::unique_ptr<TfrmCashCount> TfrmCashCount::CreateCount(QWidget *AOwner,
                                                          const std::string &ATitle,
                                                          const std::string &AIntroduction,
                                                          const TCashCount &AInitial,
                                                          const std::string &ACurrencyCode)
{
    return std::unique_ptr<TfrmCashCount>(
        new TfrmCashCount(AOwner, ATitle, AIntroduction, AInitial, ACurrencyCode));
}

bool TfrmCashCount::ReadCount(TCashCount &ACount, bool AShowErrors)
{
    ACount = TCashCount();
    for (int32_t Index = 0; Index < FCount; ++Index) {
        QLineEdit *Edit = FEdits[static_cast<size_t>(Index)];
        const QString Text = Edit->text().trimmed();
        // An empty field leaves its denomination at zero.
        if (Text.isEmpty())
            continue;
        const std::string Label = CashDenominationLabel(Index, FCurrencyCode);
        Currency Amount;
        if (!ParseCashAmount(Text, Amount)) {
            // Focus moves only with a message: a silent read runs on every keystroke.
            if (AShowErrors) {
                ShowWarning("Enter a valid currency amount for " + Label + ".");
                Edit->setFocus();
            }
            return false;
        }
        // Negative amounts parse but are refused here.
        if (Amount < Currency()) {
            if (AShowErrors)
                ShowWarning("Cash amounts cannot be negative.");
            return false;
        }
        // Raw carries four decimals, so whole minor units need Raw divisible by 100: "1.005" gives
        // Raw 10050 and is refused.
        if (Amount.Raw() % 100 != 0) {
            if (AShowErrors)
                ShowWarning("Enter an amount with no more than two decimal places.");
            return false;
        }
        // For example, "1.5" has Raw 15000 and becomes 150 minor units.
        const int64_t Pence = Amount.Raw() / 100;
        // The amount must be a whole number of the denomination: 1500 passes against a
        // denomination of 500 minor units, and 1200 does not.
        if (Pence % CashDenominationMinorUnits(Index, FCurrencyCode) != 0) {
            if (AShowErrors) {
                ShowWarning("The " + Label + " amount must be a multiple of that denomination.");
                Edit->setFocus();
            }
            return false;
        }
        ACount.AmountsPence[static_cast<size_t>(Index)] = Pence;
    }
    return true;
}

TCashCount TfrmCashCount::Count()
{
    TCashCount Result;
    // A bad field yields an all-zero count rather than a partial one.
    if (!ReadCount(Result, false))
        return TCashCount();
    return Result;
}

void TfrmCashCount::AmountChanged()
{
    TCashCount Read;
    // A field that does not read shows "--" in place of the total, with no message, since this
    // runs on every keystroke.
    FTotal->setText(
        ReadCount(Read, false)
            ? QString::fromStdString(TOTAL_PREFIX +
                                     CashPenceText(CashCountTotalPence(Read), FCurrencyCode))
            : QString(TOTAL_PREFIX) + "--");
}

void TfrmCashCount::EnterClick()
{
    TCashCount Read;
    // Reads with messages shown; the count read here is discarded, and EnterCashCount reads the
    // fields again through Count after exec returns.
    if (ReadCount(Read, true))
        done(QDialog::Accepted);
}

void TfrmCashCount::ShowWarning(const std::string &AText)
{
    ShowTouchMessageBox(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(AText),
                        QMessageBox::Ok);
}

bool TfrmCashCount::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Only a left-button release opens the keypad; the base filter still decides what happens to
    // the event afterwards.
    if (AEvent->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton) {
        // Only the amount edits carry the property, so other watched objects are ignored.
        const QVariant Index = AWatched->property(EDIT_INDEX_PROPERTY);
        if (Index.isValid())
            EnterWithKeypad(Index.toInt());
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmCashCount::EnterWithKeypad(int32_t AIndex)
{
    if (AIndex < 0 || AIndex >= FCount)
        return;
    QLineEdit *Edit = FEdits[static_cast<size_t>(AIndex)];
    TKeypadInput Input;
    // The extra key is the system's separator, so keypad text parses the same as typed text. Two
    // decimals and a double-zero key suit whole minor units.
    Input.ExtraKey = DecimalPoint();
    Input.MaxLength = 12;
    Input.MaxDecimals = 2;
    Input.DoubleZero = true;
    TfrmFieldKeypad Keypad(this,
                           QString::fromStdString(CashDenominationLabel(AIndex, FCurrencyCode)),
                           Edit->text().trimmed(), Input);
    // Setting the text fires textChanged, so the total refreshes as if the amount had been typed.
    if (Keypad.exec() == QDialog::Accepted)
        Edit->setText(Keypad.Text());
}

// ---------------------------------------------------------------------------------------------
// Review and the entry procedure

TCashReviewResult ReviewCashCount(const std::string &ATitle, const TCashCount &ACount,
                                  const std::string &ACurrencyCode)
{
    // A dialog on the stack with no owner; exec blocks until a button or the close box ends it.
    QDialog Form;
    Form.setObjectName("frmCashCountReview");
    const QString Title = QString::fromStdString(ATitle + " Summary");
    StyleDialog(&Form, Title, 620, 470);
    QWidget *Client = DialogClient(&Form);

    QLabel *Heading = CreateLabel(Client, "lblHeading", TouchDialogFont("Segoe UI Semibold", 17),
                                  TouchPalette::Text, Qt::AlignLeft | Qt::AlignVCenter);
    Heading->setText(Title);
    SetDipBounds(Heading, 24, 16, 572, 30);

    // Columns are padded by characters, so "£" and "€" line up like any other letter.
    const std::string CurrencyCode = NormalizeCurrencyCode(ACurrencyCode);
    const int32_t Count = CashDenominationCount(CurrencyCode);
    // The same split as the entry window: index Row goes on the left and Row + Rows on the right.
    const int32_t Rows = (Count + 1) / 2;
    // The label is padded to 7 characters and the money right-aligned in 12, so each column is 20
    // characters wide in the monospaced font.
    const auto Column = [&](int32_t AIndex) {
        return QString::fromStdString(CashDenominationLabel(AIndex, CurrencyCode))
                   .leftJustified(7) +
               " " +
               QString::fromStdString(
                   CashPenceText(ACount.AmountsPence[static_cast<size_t>(AIndex)], CurrencyCode))
                   .rightJustified(12);
    };
    QStringList Lines;
    for (int32_t Row = 0; Row < Rows; ++Row) {
        QString Line = Column(Row);
        // With an odd count, the last left row has no partner.
        if (Row + Rows < Count)
            Line += "       " + Column(Row + Rows);
        Lines << Line;
    }
    Lines << QString();
    Lines << QString::fromStdString("TOTAL  " +
                                    CashPenceText(CashCountTotalPence(ACount), CurrencyCode));

    auto *Summary = new QPlainTextEdit(Client);
    Summary->setObjectName("memSummary");
    SetDipBounds(Summary, 24, 58, 572, 302);
    Summary->setReadOnly(true);
    Summary->setFrameShape(QFrame::NoFrame);
    Summary->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Summary->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Summary->setLineWrapMode(QPlainTextEdit::NoWrap);
    Summary->setFont(MonospacedFont(12));
    SetTouchDialogColors(Summary, TouchPalette::Button, TouchPalette::Text);
    Summary->setPlainText(Lines.join('\n'));

    // Each button ends the dialog with its TCashReviewResult value as the exec result.
    const auto AddButton = [&](const QString &AName, const QString &ACaption, int32_t ALeft,
                               int32_t AWidth, bool APrimary, int AResult) {
        auto *Button = new QPushButton(Client);
        Button->setObjectName(AName);
        SetDipBounds(Button, ALeft, 390, AWidth, 40);
        StyleActionButton(Button, ACaption, APrimary);
        QObject::connect(Button, &QPushButton::clicked, &Form,
                         [&Form, AResult] { Form.done(AResult); });
    };
    AddButton("btnBack", "Back", 24, 170, false, crrBack);
    AddButton("btnCancel", "Cancel", 212, 170, false, crrCancel);
    AddButton("btnConfirm", "Confirm", 400, 196, true, crrConfirm);

    // Any other result, such as the 0 a close box gives, maps to crrCancel.
    switch (Form.exec()) {
    case crrConfirm:
        return crrConfirm;
    case crrBack:
        return crrBack;
    default:
        return crrCancel;
    }
}

bool EnterCashCount(const std::string &ATitle, const std::string &AIntroduction,
                    const std::string &ACurrencyCode, TCashCount &ACount)
{
    // Loops until the review confirms or cancels; Back goes round again with the entered amounts
    // as the new initial values.
    for (;;) {
        TCashCount Entered;
        {
            // The entry window is destroyed at the end of this block, before the review opens.
            const std::unique_ptr<TfrmCashCount> Form =
                TfrmCashCount::CreateCount(nullptr, ATitle, AIntroduction, ACount, ACurrencyCode);
            // Cancel or the close box in the entry ends the procedure with false.
            if (Form->exec() != QDialog::Accepted)
                return false;
            Entered = Form->Count();
        }
        // ACount is overwritten before the review, so the caller holds the reviewed amounts even
        // when the review cancels.
        ACount = Entered;
        const TCashReviewResult Result = ReviewCashCount(ATitle, ACount, ACurrencyCode);
        if (Result == crrConfirm)
            return true;
        if (Result != crrBack)
            return false;
    }
}
