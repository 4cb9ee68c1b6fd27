// Drives modal dialogs from a test the way a person would. A step queued before the call that
// opens a dialog runs inside that dialog's event loop, on QApplication::activeModalWidget().
// A dialog left on top for the whole wait ceiling is closed by the guard, and the test fails
// instead of hanging.
#pragma once

#include "uGuiTestSupport.h"

#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QAbstractButton;
class QObject;
class QTimer;
class QWidget;

class TModalDriver {
public:
    using TStep = std::function<void(QWidget *AModal)>;

    // While an event loop runs, the guard closes a dialog that has stayed on top for ACeiling.
    explicit TModalDriver(std::chrono::milliseconds ACeiling = TEST_WAIT_CEILING);
    // Fails the test for every queued step that never met a dialog.
    ~TModalDriver();
    TModalDriver(const TModalDriver &) = delete;
    TModalDriver &operator=(const TModalDriver &) = delete;

    // Runs AStep on the modal widget on top when the event loop next turns. A step that opens
    // another dialog queues that dialog's step first.
    void Queue(TStep AStep);
    // Answers the next message box with its first button and hands back its text.
    void QueueMessageBox(QString *AText);

private:
    void WatchTopDialog();
    void CloseLeftoverDialogs();

    std::unique_ptr<QObject> FContext;
    QTimer *FGuard = nullptr;
    std::chrono::milliseconds FCeiling;
    QPointer<QWidget> FOnTop;
    std::chrono::steady_clock::time_point FOnTopSince;
    int FStepsQueued = 0;
    int FStepsRun = 0;
};

// Picks the first row of the next selection dialog that starts with AText and presses Choose;
// AThen queues whatever the choice opens next.
void QueueListChoice(TModalDriver &ADriver, const QString &AText,
                     const std::function<void()> &AThen = {});

// Answers the next message box with ACaption, keeping its title and text (and a picture of it
// named AGrab when ZELKO_TEST_GRAB_DIR names a folder); AThen queues what the answer opens next.
// The two texts must outlive the step.
void QueueBoxAnswer(TModalDriver &ADriver, QString &ATitle, QString &AText, const QString &ACaption,
                    const std::string &AGrab = std::string(),
                    const std::function<void()> &AThen = {});

// The button under ARoot whose caption (without '&') is ACaption; nullptr when none.
QAbstractButton *FindButton(QWidget *ARoot, const QString &ACaption);
// A left click in the middle of the widget, pressed and released as a mouse would.
void ClickWidget(QWidget *AWidget);
// Clicks the button or caption-bearing panel under ARoot; fails the test when there is none.
void ClickCaption(QWidget *ARoot, const QString &ACaption);
// Closes a dialog with its "reject" answer (a message box: its escape button).
void DismissDialog(QWidget *AModal);

// What a touch prompt (the keypad or keyboard that stands in for the text-input box) shows.
struct TTouchPromptShown {
    QString Title;
    QString Prompt;
    QString Entry;
};
TTouchPromptShown ReadTouchPrompt(QWidget *AModal);
// Answers a touch prompt with AText and Enter, or with Cancel for nullptr. The keypad's digit
// keys are tapped; the keyboard's edit takes the text as a keyboard would type it.
void AnswerTouchPrompt(QWidget *AModal, const char *AText);
