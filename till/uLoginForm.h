// The sign-on keypad: a clerk taps a login code and the till learns who signed on.
#pragma once

#include "uPanels.h"

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QScrollArea;
class TStore;

// The panel that holds the whole keypad; it draws a white outline round its edge.
class TLoginFramePanel : public TPanel {
    Q_OBJECT

public:
    TLoginFramePanel(QWidget *AParent, const QString &AName, const QColor &AColor);

protected:
    void paintEvent(QPaintEvent *AEvent) override;
};

// One key of the keypad: an opaque panel with a centred caption that acts on a click.
class TLoginKeyPanel : public TPanel {
    Q_OBJECT

public:
    TLoginKeyPanel(QWidget *AParent, const QString &AName, const QString &ACaption);
    const QString &Caption() const { return FCaption; }
    void SetCaptionColor(const QColor &AColor);

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QString FCaption;
    QColor FCaptionColor;
};

// Modal: Accepted when an active clerk's code was entered (the identity is then in UserId,
// UserNumber, DisplayName and IsManager), Rejected on Cancel or Escape. The caller creates
// it with no owner, runs exec() and frees it.
class TfrmLogin : public QDialog {
    Q_OBJECT

public:
    static constexpr int MAX_LOGIN_CODE_LENGTH = 8;

    explicit TfrmLogin(TStore &AStore, QWidget *AParent = nullptr);

    int32_t UserId() const { return FUserId; }
    int32_t UserNumber() const { return FUserNumber; }
    const std::string &DisplayName() const { return FDisplayName; }
    bool IsManager() const { return FIsManager; }

protected:
    // Previews every key press of the window before its controls see it.
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;

private:
    void CreateControls();
    void FormCreate();
    void LayoutControls();
    void DigitClick(const TLoginKeyPanel *AKey);
    void BackClick();
    void ClearClick();
    void CancelClick();
    void EnterClick();
    // Runs a key's handler; a store failure is shown and the window stays open.
    void RunKeyHandler(void (TfrmLogin::*AHandler)());
    std::array<TLoginKeyPanel *, 14> AllKeys() const;

    TStore &FStore;
    QScrollArea *FScrollArea = nullptr;
    QWidget *FClient = nullptr;
    TLoginFramePanel *FFrame = nullptr;
    QLabel *lblTitle = nullptr;
    QLineEdit *edtUserNumber = nullptr;
    TPanel *pnlKeys = nullptr;
    std::array<TLoginKeyPanel *, 10> FDigitKeys{};
    TLoginKeyPanel *btnClear = nullptr;
    TLoginKeyPanel *btnBack = nullptr;
    TLoginKeyPanel *btnCancel = nullptr;
    TLoginKeyPanel *btnEnter = nullptr;

    int32_t FUserId = 0;
    int32_t FUserNumber = 0;
    std::string FDisplayName;
    bool FIsManager = false;
    bool FLayoutBusy = false;
};
