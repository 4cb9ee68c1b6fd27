// The age check form: date of birth, the age it gives, the ID seen and the clerk's decision.
// Light default colours, unlike the dark touch dialogs, so it reads as a paper form.
#pragma once

#include "uAgeCheck.h"
#include "uClock.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class TAgeCheckForm : public QDialog {
public:
    // Ages are counted to today on AClock, which outlives the form.
    explicit TAgeCheckForm(const IClock &AClock, QWidget *AOwner = nullptr);

    const TAgeCheckDetails &Details() const { return FDetails; }

    // The date of birth or "ID seen?" changed.
    void EntryChanged();
    // Tag 0: the date keyboard; tag 1: the ID number keyboard.
    void KeyboardClick(int ATag);
    // Tag 0: service refused; tag 1: service approved.
    void DecisionClick(int ATag);

private:
    void CreateAgeCheck();
    QPushButton *AddButton(const QString &AText, int ALeft, int ATop, int AWidth,
                           std::function<void()> AOnClick);
    QLabel *AddLabel(const QString &AText, int ATop);
    void ShowWarning(const std::string &AText);

    QScrollArea *FScroll = nullptr;
    QWidget *FContent = nullptr;
    QLineEdit *FDob = nullptr;
    QLineEdit *FIdNumber = nullptr;
    QComboBox *FIdSeen = nullptr;
    QComboBox *FIdType = nullptr;
    QLabel *FAge = nullptr;
    QPushButton *FIdKeyboard = nullptr;
    TAgeCheckDetails FDetails;
    const IClock &FClock;
};

// True with the filled record when the clerk chose a decision that passed the rules.
bool InputAgeCheck(const IClock &AClock, TAgeCheckDetails &ADetails);
