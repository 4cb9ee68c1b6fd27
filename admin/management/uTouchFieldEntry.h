// Touch entry for the settings editors' edit boxes: a tap on a box opens a keyboard with both
// letter cases, digits and the symbols of addresses and keys, or a digit keypad, over the
// box's text; Enter puts the result back (an empty result included), Cancel leaves it.
#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QLineEdit;
class QPushButton;

enum TTouchEntryKind {
    tekText = 0,
    tekSecret = 1, // as text, shown as "*" for every character
    tekDigits = 2
};

class TfrmFieldKeyboard : public QDialog {
public:
    TfrmFieldKeyboard(QWidget *AOwner, const QString &ACaption, const QString &AText,
                      TTouchEntryKind AKind, int AMaxLength);
    QString Text() const;

private:
    QPushButton *AddKey(const QString &AName, const QString &ACaption, int32_t ALeft, int32_t ATop,
                        int32_t AWidth, bool APrimary);
    void BuildKeyboard();
    void BuildKeypad();
    void TypeText(const QString &AText);
    void ShiftClick();

    TTouchEntryKind FKind;
    QLineEdit *edtValue = nullptr;
    QPushButton *btnShift = nullptr;
    std::vector<QPushButton *> FLetterKeys;
    bool FShifted = false;
};

// A tap on AEdit opens the keyboard (or keypad) captioned ACaption; the edit keeps its
// ordinary keyboard input as well.
void OfferTouchEntry(QLineEdit *AEdit, const QString &ACaption, TTouchEntryKind AKind);
