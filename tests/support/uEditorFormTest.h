// The fixture of a settings screen tested offscreen on a temporary store: the screen on one
// 96-DPI monitor whose work area a test may change, the screen shown (not modally) so its controls
// can be used, and a driver for the dialogs it opens.
#pragma once

#include "uModalDriver.h"
#include "uTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

template <typename TForm> class TEditorFormTest : public TStoreTest {
protected:
    void SetUp() override
    {
        TStoreTest::SetUp();
        EnsureApplication();
    }
    void TearDown() override
    {
        FForm.reset();
        TStoreTest::TearDown();
    }

public:
    TForm &Open() { return Show(std::make_unique<TForm>(Store())); }
    // A screen built another way, shown as Open shows it.
    TForm &Show(std::unique_ptr<TForm> AForm)
    {
        FForm = std::move(AForm);
        UseTestMonitor(FForm.get(), &FWorkRect);
        FForm->setAttribute(Qt::WA_DontShowOnScreen);
        FForm->show();
        QApplication::processEvents();
        return *FForm;
    }
    template <typename T> T *Child(const char *AName)
    {
        T *Found = FForm->template findChild<T *>(AName);
        EXPECT_NE(Found, nullptr) << AName;
        return Found;
    }
    QLineEdit *Edit(const char *AName) { return Child<QLineEdit>(AName); }
    void SetText(const char *AName, const QString &AText) { Edit(AName)->setText(AText); }
    void Press(const char *AButton)
    {
        if (QPushButton *Button = Child<QPushButton>(AButton))
            ClickWidget(Button);
    }
    // Presses the button and hands back the text of the message box it shows.
    QString PressForMessage(const char *AButton)
    {
        QString Text;
        FDriver.QueueMessageBox(&Text);
        Press(AButton);
        return Text;
    }

    // Writes what a person sees to ZELKO_TEST_GRAB_DIR when that is set.
    static void SaveGrab(QWidget *AWidget, const std::string &AName)
    {
        const char *Folder = std::getenv("ZELKO_TEST_GRAB_DIR");
        if (Folder && *Folder)
            AWidget->grab().save(QString::fromStdString(std::string(Folder) + "/" + AName));
    }

    QRect FWorkRect = QRect(0, 0, 1920, 1080);
    TModalDriver FDriver;
    std::unique_ptr<TForm> FForm;
};
