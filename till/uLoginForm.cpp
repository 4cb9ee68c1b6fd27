/*
 * Runs the sign-on keypad dialog. CreateControls builds the widget tree: a scroll area, a client
 * widget, a frame holding the title, the masked entry, a panel of twelve keys, and Cancel and
 * Enter keys. FormCreate then styles those widgets and filters the events of the dialog and each
 * child. LayoutControls places everything in design pixels scaled by Dip and centres the frame in
 * the client; it runs again on every resize of the dialog or the client. Each key handler goes
 * through RunKeyHandler, and Enter accepts the dialog only when the staff store knows the code and
 * that clerk is active.
 */
#include "uLoginForm.h"

#include "uMoneyText.h"
#include "uPosDialogs.h"
#include "uResponsiveUi.h"
#include "uStaffStore.h"
#include "uStore.h"
#include "uTouchPalette.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

const QColor WINDOW_COLOR = TouchPalette::Background;
const QColor KEY_COLOR = TouchPalette::Key;

// Design sizes in unscaled pixels, always passed through Dip; a window below the frame size but
// above the minimum scrolls instead of squeezing the keypad.
constexpr int FRAME_WIDTH = 274;
constexpr int FRAME_HEIGHT = 418;
constexpr int MIN_WIDTH = 240;
constexpr int MIN_HEIGHT = 300;
constexpr int CONTENT_LEFT = 17;
constexpr int CONTENT_WIDTH = 240;
// The keypad fills the content width exactly: three keys of 76 and two gaps of 6 make 240; four
// rows of 54 and three gaps of 4 make 228.
constexpr int KEY_WIDTH = 76;
constexpr int KEY_HEIGHT = 54;
constexpr int KEY_GAP_ACROSS = 6;
constexpr int KEY_GAP_DOWN = 4;

const char LOGIN_FAILED_TEXT[] = "Login code not found or inactive.";

void ShowErrorBox(QWidget *AParent, const QString &AText)
{
    ShowTouchMessageBox(AParent, QMessageBox::Critical, "Error", AText, QMessageBox::Ok);
}

} // namespace

TLoginFramePanel::TLoginFramePanel(QWidget *AParent, const QString &AName, const QColor &AColor)
    : TPanel(AParent, AName, AColor)
{
}

void TLoginFramePanel::paintEvent(QPaintEvent *AEvent)
{
    TPanel::paintEvent(AEvent);
    QPainter Painter(this);
    Painter.setBrush(Qt::NoBrush);
    Painter.setPen(QPen(Qt::white, 1));
    // A 1-pixel pen strokes the far edge too, so this outlines every edge pixel.
    Painter.drawRect(0, 0, std::max(0, width() - 1), std::max(0, height() - 1));
}

TLoginKeyPanel::TLoginKeyPanel(QWidget *AParent, const QString &AName, const QString &ACaption)
    : TPanel(AParent, AName, KEY_COLOR), FCaption(ACaption), FCaptionColor(Qt::white)
{
}

void TLoginKeyPanel::SetCaptionColor(const QColor &AColor)
{
    FCaptionColor = AColor;
    update();
}

void TLoginKeyPanel::paintEvent(QPaintEvent *AEvent)
{
    TPanel::paintEvent(AEvent);
    QPainter Painter(this);
    Painter.setFont(font());
    Painter.setPen(FCaptionColor);
    Painter.drawText(rect(), Qt::AlignCenter, FCaption);
}

// CreateControls must come first: FormCreate styles, filters and lays out the widgets it creates.
TfrmLogin::TfrmLogin(TStore &AStore, QWidget *AParent) : QDialog(AParent), FStore(AStore)
{
    CreateControls();
    FormCreate();
}

// The names, captions and click handlers of the keypad's controls; FormCreate gives them
// their look and places them.
void TfrmLogin::CreateControls()
{
    setObjectName("frmLogin");
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    FScrollArea = new QScrollArea(this);
    FScrollArea->setObjectName("sbxClient");
    Layout->addWidget(FScrollArea);
    FClient = new QWidget();
    FClient->setObjectName("pnlClient");
    FScrollArea->setWidget(FClient);

    FFrame = new TLoginFramePanel(FClient, "FFrame", WINDOW_COLOR);
    lblTitle = new QLabel("Sign On", FFrame);
    lblTitle->setObjectName("lblTitle");
    edtUserNumber = new QLineEdit(FFrame);
    edtUserNumber->setObjectName("edtUserNumber");
    pnlKeys = new TPanel(FFrame, "pnlKeys", WINDOW_COLOR);

    for (int Digit = 0; Digit <= 9; ++Digit) {
        const QString Caption = QString::number(Digit);
        auto *Key = new TLoginKeyPanel(pnlKeys, "btn" + Caption, Caption);
        Key->SetClickHandler([this, Key] { DigitClick(Key); });
        FDigitKeys[Digit] = Key;
    }
    btnClear = new TLoginKeyPanel(pnlKeys, "btnClear", "Clear");
    btnClear->SetClickHandler([this] { RunKeyHandler(&TfrmLogin::ClearClick); });
    btnBack = new TLoginKeyPanel(pnlKeys, "btnBack", "Back");
    btnBack->SetClickHandler([this] { RunKeyHandler(&TfrmLogin::BackClick); });
    btnCancel = new TLoginKeyPanel(FFrame, "btnCancel", "Cancel");
    btnCancel->SetClickHandler([this] { RunKeyHandler(&TfrmLogin::CancelClick); });
    btnEnter = new TLoginKeyPanel(FFrame, "btnEnter", "Enter");
    btnEnter->SetClickHandler([this] { RunKeyHandler(&TfrmLogin::EnterClick); });
}

void TfrmLogin::FormCreate()
{
    setWindowTitle("Sign On");
    setWindowFlag(Qt::FramelessWindowHint);
    SetTouchDialogColors(this, WINDOW_COLOR, Qt::white);
    QFont FormFont = UiFont(font().pointSize());
    setFont(FormFont);
    setMinimumSize(Dip(MIN_WIDTH), Dip(MIN_HEIGHT));
    resize(Dip(FRAME_WIDTH), Dip(FRAME_HEIGHT));
    // The fit also centres the window on its monitor's work area whenever it is shown.
    InstallResponsiveFormFit(this, FRAME_WIDTH, FRAME_HEIGHT, MIN_WIDTH, MIN_HEIGHT, true);

    // Too small a window scrolls; the client grows to the frame so the frame stays whole.
    FScrollArea->setFrameShape(QFrame::NoFrame);
    FScrollArea->setFocusPolicy(Qt::NoFocus);
    FScrollArea->setWidgetResizable(true);
    FScrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FScrollArea->horizontalScrollBar()->setTracking(true);
    FScrollArea->verticalScrollBar()->setTracking(true);
    SetTouchDialogColors(FClient, WINDOW_COLOR, Qt::white);
    FClient->setMinimumSize(Dip(FRAME_WIDTH), Dip(FRAME_HEIGHT));

    FFrame->SetColor(WINDOW_COLOR);
    FFrame->setFocusPolicy(Qt::NoFocus);

    lblTitle->setText("Sign On");
    lblTitle->setTextFormat(Qt::PlainText);
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setFont(SemiboldUiFont(20));
    SetTextColor(lblTitle, Qt::white);

    edtUserNumber->setReadOnly(true);
    edtUserNumber->clear();
    edtUserNumber->setAlignment(Qt::AlignCenter);
    // A login code is a secret: each digit shows as a dot.
    edtUserNumber->setEchoMode(QLineEdit::Password);
    // A style sheet is the one way to choose the dot; it then owns the colours as well.
    edtUserNumber->setStyleSheet("QLineEdit { background-color: #000000; color: #FFFFFF; "
                                 "border: none; lineedit-password-character: 8226; }");
    edtUserNumber->setFocusPolicy(Qt::NoFocus);
    edtUserNumber->setFrame(false);
    edtUserNumber->setContextMenuPolicy(Qt::NoContextMenu);
    SetTouchDialogColors(edtUserNumber, Qt::black, Qt::white);
    QFont EntryFont = SemiboldUiFont(22);
    EntryFont.setLetterSpacing(QFont::AbsoluteSpacing, Dip(4));
    edtUserNumber->setFont(EntryFont);

    pnlKeys->SetColor(WINDOW_COLOR);

    // Every key gets the common look first; Cancel is recoloured after the loop, because the loop
    // would otherwise paint it back to the key colour.
    for (TLoginKeyPanel *Key : AllKeys()) {
        Key->SetColor(KEY_COLOR);
        Key->SetCaptionColor(Qt::white);
        Key->setFont(SemiboldUiFont(15));
        Key->setCursor(Qt::PointingHandCursor);
    }
    btnCancel->SetColor(Qt::white);
    btnCancel->SetCaptionColor(Qt::black);

    // Only widgets that exist now are filtered. That includes FClient, whose resize events drive
    // LayoutControls, and every key-receiving control.
    installEventFilter(this);
    for (QWidget *Control : findChildren<QWidget *>())
        Control->installEventFilter(this);

    LayoutControls();
}

// The ten digit keys in digit order, then Clear, Back, Cancel and Enter.
std::array<TLoginKeyPanel *, 14> TfrmLogin::AllKeys() const
{
    return {FDigitKeys[0], FDigitKeys[1], FDigitKeys[2], FDigitKeys[3], FDigitKeys[4],
            FDigitKeys[5], FDigitKeys[6], FDigitKeys[7], FDigitKeys[8], FDigitKeys[9],
            btnClear,      btnBack,       btnCancel,     btnEnter};
}

void TfrmLogin::LayoutControls()
{
    // Setting geometry inside a pass can raise more resize events, so a pass that is already
    // running is not re-entered; before CreateControls has built pnlKeys there is nothing to
    // place.
    if (FLayoutBusy || !pnlKeys)
        return;
    const TBusyScope Busy(FLayoutBusy);
    // When the client is larger than the frame, the margins split evenly; for example, a client
    // 300 wide with a frame of 274 at unit scale gives Left 13. When it is smaller, the frame is
    // pinned at 0 and the scroll area scrolls to it.
    const int Left = std::max(0, (FClient->width() - Dip(FRAME_WIDTH)) / 2);
    const int Top = std::max(0, (FClient->height() - Dip(FRAME_HEIGHT)) / 2);
    FFrame->setGeometry(Left, Top, Dip(FRAME_WIDTH), Dip(FRAME_HEIGHT));

    // 4 * 54 + 3 * 4 = 228 design pixels for the key rows.
    const int KeysHeight = 4 * KEY_HEIGHT + 3 * KEY_GAP_DOWN;
    lblTitle->setGeometry(Dip(CONTENT_LEFT), Dip(12), Dip(CONTENT_WIDTH), Dip(28));
    edtUserNumber->setGeometry(Dip(CONTENT_LEFT), Dip(50), Dip(CONTENT_WIDTH), Dip(52));
    pnlKeys->setGeometry(Dip(CONTENT_LEFT), Dip(114), Dip(CONTENT_WIDTH), Dip(KeysHeight));

    // Phone order, three per row: 1 2 3, 4 5 6, 7 8 9, then Clear 0 Back.
    const std::array<TLoginKeyPanel *, 12> Grid = {
        FDigitKeys[1], FDigitKeys[2], FDigitKeys[3], FDigitKeys[4], FDigitKeys[5], FDigitKeys[6],
        FDigitKeys[7], FDigitKeys[8], FDigitKeys[9], btnClear,      FDigitKeys[0], btnBack};
    for (size_t Index = 0; Index < Grid.size(); ++Index) {
        // The index gives the column and row; for example, index 10 (digit 0) is column 1, row 3,
        // placed at x 82 and y 174 before scaling.
        const int Column = static_cast<int>(Index % 3);
        const int Row = static_cast<int>(Index / 3);
        Grid[Index]->setGeometry(Dip(Column * (KEY_WIDTH + KEY_GAP_ACROSS)),
                                 Dip(Row * (KEY_HEIGHT + KEY_GAP_DOWN)), Dip(KEY_WIDTH),
                                 Dip(KEY_HEIGHT));
    }

    // The bottom row starts 8 below the keys: 114 + 228 + 8 = 350. Each half is (240 - 6) / 2 =
    // 117 wide, so Enter starts at 17 + 117 + 6 = 140 and ends at 257, the content's right edge.
    const int BottomTop = 114 + KeysHeight + 8;
    const int BottomWidth = (CONTENT_WIDTH - KEY_GAP_ACROSS) / 2;
    btnCancel->setGeometry(Dip(CONTENT_LEFT), Dip(BottomTop), Dip(BottomWidth), Dip(KEY_HEIGHT));
    btnEnter->setGeometry(Dip(CONTENT_LEFT + BottomWidth + KEY_GAP_ACROSS), Dip(BottomTop),
                          Dip(BottomWidth), Dip(KEY_HEIGHT));
}

bool TfrmLogin::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Returning false lets the client handle its own resize as well.
    if (AEvent->type() == QEvent::Resize && AWatched == FClient) {
        LayoutControls();
        return false;
    }
    if (AEvent->type() != QEvent::KeyPress)
        return QDialog::eventFilter(AWatched, AEvent);
    // Digits come only from the on-screen keys; Return and Escape are the only keys that act.
    const int Key = static_cast<QKeyEvent *>(AEvent)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter)
        RunKeyHandler(&TfrmLogin::EnterClick);
    else if (Key == Qt::Key_Escape)
        RunKeyHandler(&TfrmLogin::CancelClick);
    // Every key press is consumed, so typed digits, Tab and editing keys never reach the read-only
    // entry or any other control.
    return true;
}

void TfrmLogin::resizeEvent(QResizeEvent *AEvent)
{
    QDialog::resizeEvent(AEvent);
    LayoutControls();
}

// Only std::exception is caught; any other exception leaves the handler uncaught.
void TfrmLogin::RunKeyHandler(void (TfrmLogin::*AHandler)())
{
    try {
        (this->*AHandler)();
    } catch (const std::exception &Error) {
        ShowErrorBox(this, QString::fromStdString(Error.what()));
    }
}

void TfrmLogin::DigitClick(const TLoginKeyPanel *AKey)
{
    const QString &Caption = AKey->Caption();
    // Only a single-digit caption is appended, and each digit key is built with one.
    if (Caption.size() != 1 || Caption[0] < QChar('0') || Caption[0] > QChar('9'))
        return;
    const QString Entry = edtUserNumber->text();
    // At MAX_LOGIN_CODE_LENGTH (8) further presses are ignored, so the ninth digit is dropped.
    if (Entry.size() >= MAX_LOGIN_CODE_LENGTH)
        return;
    edtUserNumber->setText(Entry + Caption);
}

void TfrmLogin::BackClick()
{
    QString Entry = edtUserNumber->text();
    if (Entry.isEmpty())
        return;
    Entry.chop(1);
    edtUserNumber->setText(Entry);
}

void TfrmLogin::ClearClick()
{
    edtUserNumber->clear();
}

void TfrmLogin::CancelClick()
{
    reject();
}

// The identity fields are written only on success, so after Cancel they keep their defaults of 0,
// empty and false.
void TfrmLogin::EnterClick()
{
    int32_t UserId = 0;
    int32_t UserNumber = 0;
    std::string DisplayName;
    bool IsManager = false;
    bool IsActive = false;
    const std::string LoginCode = TrimText(edtUserNumber->text().toStdString());
    // A code that is found but inactive fails the same way as an unknown code, with the same
    // message.
    if (FStore.Staff().FindUserByLoginCode(LoginCode, UserId, UserNumber, DisplayName, IsManager,
                                           IsActive) &&
        IsActive) {
        FUserId = UserId;
        FUserNumber = UserNumber;
        FDisplayName = DisplayName;
        FIsManager = IsManager;
        accept();
        return;
    }
    ShowErrorBox(this, LOGIN_FAILED_TEXT);
    // Clearing after a failure makes the next attempt start from an empty entry.
    edtUserNumber->clear();
}
