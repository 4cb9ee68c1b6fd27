/*
 * Drives modal dialogs in widget tests: steps are queued ahead as zero-delay timer callbacks that
 * fire inside the dialog's own event loop and act on whatever modal widget is active then. A
 * repeating guard timer looks at the top modal widget every 500 ms and, when the same one has
 * stayed up for the whole ceiling, records failures and dismisses it and any beneath it, so a test
 * does not hang. Every timer is parented to FContext, so destroying the driver cancels pending
 * steps; the destructor then checks that each queued step ran. The free helpers find and click
 * buttons by caption, dismiss dialogs of any kind, and read or answer touch prompts by their
 * object names.
 */
#include "uModalDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QString PlainCaption(QString ACaption)
{
    // Every '&' is removed, so "&Save" matches "Save".
    return ACaption.remove('&');
}

} // namespace

TModalDriver::TModalDriver(std::chrono::milliseconds ACeiling)
    : FContext(std::make_unique<QObject>()), FCeiling(ACeiling)
{
    // A dialog still working on a busy machine stays up long; only one left for the whole
    // ceiling is taken for forgotten.
    FGuard = new QTimer(FContext.get());
    FGuard->setInterval(500);
    // With FContext as the receiver, the connection ends when the context is destroyed.
    QObject::connect(FGuard, &QTimer::timeout, FContext.get(), [this] { WatchTopDialog(); });
    FGuard->start();
}

TModalDriver::~TModalDriver()
{
    // Steps still queued would otherwise run in a later test.
    FContext.reset();
    // Steps cancelled by the reset never ran, so they show up here as a mismatch.
    EXPECT_EQ(FStepsRun, FStepsQueued) << "A queued dialog step never met a dialog.";
}

void TModalDriver::Queue(TStep AStep)
{
    ++FStepsQueued;
    // A zero-delay single shot fires at the next turn of whichever event loop runs, which is a
    // modal dialog's own loop when the test opens one right after queuing.
    QTimer::singleShot(0, FContext.get(), [this, Step = std::move(AStep)] {
        ++FStepsRun;
        // A step finding no modal widget still counts as run, but records a failure.
        QWidget *Modal = QApplication::activeModalWidget();
        if (!Modal) {
            ADD_FAILURE() << "No dialog was open when its step ran.";
            return;
        }
        Step(Modal);
    });
}

void TModalDriver::QueueMessageBox(QString *AText)
{
    Queue([AText](QWidget *AModal) {
        auto *Box = qobject_cast<QMessageBox *>(AModal);
        // A wrong kind of dialog is reported and dismissed so the test can go on.
        if (!Box) {
            ADD_FAILURE() << "Expected a message box, found "
                          << AModal->windowTitle().toStdString();
            DismissDialog(AModal);
            return;
        }
        if (AText)
            *AText = Box->text();
        // The first button in buttons() order is clicked; a box without buttons is ended with
        // done(0).
        const QList<QAbstractButton *> Buttons = Box->buttons();
        if (Buttons.isEmpty())
            Box->done(0);
        else
            Buttons.first()->click();
    });
}

void TModalDriver::WatchTopDialog()
{
    QWidget *Modal = QApplication::activeModalWidget();
    const auto Now = std::chrono::steady_clock::now();
    // Any change of top widget, including to none, restarts the clock, so a dialog is closed
    // between the ceiling and one 500 ms interval after it.
    if (Modal != FOnTop) {
        FOnTop = Modal;
        FOnTopSince = Now;
        return;
    }
    if (Modal && Now - FOnTopSince >= FCeiling) {
        CloseLeftoverDialogs();
        // Reset so the next look starts timing whatever is on top now.
        FOnTop = nullptr;
    }
}

void TModalDriver::CloseLeftoverDialogs()
{
    // Closes from the top down, reporting each, until no modal widget remains.
    while (QWidget *Modal = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "A dialog was left open: \"" << Modal->windowTitle().toStdString()
                      << "\" (" << Modal->objectName().toStdString() << "); waited "
                      << FCeiling.count() / 1000 << " s for it to close.";
        DismissDialog(Modal);
        // If neither dismissing nor hiding ends its modality, the loop stops rather than spin on
        // the same widget.
        if (QApplication::activeModalWidget() == Modal) {
            // Not a dialog that closes on request: hide it so its loop can end.
            Modal->hide();
            if (QApplication::activeModalWidget() == Modal)
                break;
        }
    }
}

QAbstractButton *FindButton(QWidget *ARoot, const QString &ACaption)
{
    if (!ARoot)
        return nullptr;
    // findChildren searches the whole tree; the first match in its order wins.
    const QList<QAbstractButton *> Buttons = ARoot->findChildren<QAbstractButton *>();
    for (QAbstractButton *Button : Buttons)
        if (PlainCaption(Button->text()) == ACaption)
            return Button;
    return nullptr;
}

void ClickWidget(QWidget *AWidget)
{
    if (!AWidget)
        return;
    // Press then release at the centre, sent synchronously; the release carries NoButton because
    // no button is still held.
    const QPointF Local = QRectF(AWidget->rect()).center();
    const QPointF Global = AWidget->mapToGlobal(Local);
    QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(AWidget, &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(AWidget, &Release);
}

void ClickCaption(QWidget *ARoot, const QString &ACaption)
{
    if (QAbstractButton *Button = FindButton(ARoot, ACaption)) {
        ClickWidget(Button);
        return;
    }
    // Labels must match the full text exactly, with no '&' stripped.
    const QList<QLabel *> Labels = ARoot ? ARoot->findChildren<QLabel *>() : QList<QLabel *>();
    for (QLabel *Label : Labels) {
        if (Label->text() == ACaption) {
            ClickWidget(Label);
            return;
        }
    }
    // Reached only when neither a button nor a label matched.
    ADD_FAILURE() << "Nothing captioned \"" << ACaption.toStdString() << "\" to click.";
}

void DismissDialog(QWidget *AModal)
{
    if (auto *Box = qobject_cast<QMessageBox *>(AModal)) {
        // The box's escape button when it has one, otherwise done with Cancel; a plain QDialog is
        // rejected and any other widget closed.
        if (QAbstractButton *Escape = Box->escapeButton())
            Escape->click();
        else
            Box->done(QMessageBox::Cancel);
        return;
    }
    if (auto *Dialog = qobject_cast<QDialog *>(AModal)) {
        Dialog->reject();
        return;
    }
    if (AModal)
        AModal->close();
}

TTouchPromptShown ReadTouchPrompt(QWidget *AModal)
{
    TTouchPromptShown Shown;
    if (!AModal)
        return Shown;
    Shown.Title = AModal->windowTitle();
    // The prompt kind is told by object name; each kind keeps its prompt and entry in differently
    // named children.
    if (AModal->objectName() == "NumberPromptForm") {
        Shown.Prompt = AModal->findChild<QLabel *>("lblPrompt")->text();
        Shown.Entry = AModal->findChild<QLabel *>("FEntry")->text();
    } else if (AModal->objectName() == "TextPromptForm") {
        Shown.Prompt = AModal->findChild<QLabel *>("FHeader")->text();
        Shown.Entry = AModal->findChild<QLineEdit *>("FEdit")->text();
    } else {
        ADD_FAILURE() << "Expected a touch prompt, found " << AModal->windowTitle().toStdString();
    }
    return Shown;
}

void AnswerTouchPrompt(QWidget *AModal, const char *AText)
{
    // A null text stands for cancelling the prompt.
    if (!AText) {
        ClickCaption(AModal, "Cancel");
        return;
    }
    if (AModal->objectName() == "NumberPromptForm") {
        // The keys by name: the entry shows digits too.
        const QList<QLabel *> Keys = AModal->findChildren<QLabel *>("FKeyButtons");
        for (const char *Digit = AText; *Digit; ++Digit) {
            QLabel *Key = nullptr;
            for (QLabel *Candidate : Keys)
                if (Candidate->text() == QChar(*Digit))
                    Key = Candidate;
            EXPECT_NE(Key, nullptr) << "No key for " << *Digit;
            ClickWidget(Key);
        }
        // ENTER is pressed once, after all the digits.
        ClickWidget(AModal->findChild<QLabel *>("FEnterButton"));
        return;
    }
    auto *Edit = AModal->findChild<QLineEdit *>("FEdit");
    if (!Edit) {
        ADD_FAILURE() << "Expected a touch prompt, found " << AModal->windowTitle().toStdString();
        DismissDialog(AModal);
        return;
    }
    // A text prompt gets its whole text at once, then ENTER by caption.
    Edit->setText(QString::fromUtf8(AText));
    ClickCaption(AModal, "ENTER");
}

void QueueBoxAnswer(TModalDriver &ADriver, QString &ATitle, QString &AText, const QString &ACaption,
                    const std::string &AGrab, const std::function<void()> &AThen)
{
    // ATitle and AText are captured by reference, so they must outlive the step; the modal widget
    // is taken to be a message box without a check.
    ADriver.Queue([&ATitle, &AText, ACaption, AGrab, AThen](QWidget *AModal) {
        ATitle = AModal->windowTitle();
        AText = static_cast<QMessageBox *>(AModal)->text();
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (!AGrab.empty() && Folder && *Folder)
            AModal->grab().save(QString::fromStdString(std::string(Folder) + "/" + AGrab));
        // AThen runs while the box is still open, before its button is clicked.
        if (AThen)
            AThen();
        ClickCaption(AModal, ACaption);
    });
}

void QueueListChoice(TModalDriver &ADriver, const QString &AText,
                     const std::function<void()> &AThen)
{
    ADriver.Queue([AText, AThen](QWidget *AModal) {
        auto *List = AModal->findChild<QListWidget *>("lstItems");
        // ASSERT_NE only leaves the step's lambda, not the test.
        ASSERT_NE(List, nullptr);
        // Every matching row is selected in turn, so the last row whose text starts with AText
        // ends up current.
        for (int Row = 0; Row < List->count(); ++Row)
            if (List->item(Row)->text().startsWith(AText))
                List->setCurrentRow(Row);
        ASSERT_NE(List->currentItem(), nullptr);
        EXPECT_TRUE(List->currentItem()->text().startsWith(AText));
        if (AThen)
            AThen();
        auto *Choose = AModal->findChild<QPushButton *>("btnChoose");
        ASSERT_NE(Choose, nullptr);
        ClickWidget(Choose);
    });
}
