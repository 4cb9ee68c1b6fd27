// Touch entry for the settings editors' edit boxes: a tap on a box opens a keyboard with both
// letter cases, digits and the symbols of addresses and keys, or a digit keypad, over the
// box's text; Enter puts the result back (an empty result included), Cancel leaves it. The
// digit keypad is also what the cash count and the preferences open on their number fields.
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

// What a digit keypad takes beside the digits.
struct TKeypadInput {
    QString ExtraKey;        // the one key left of the 0, typed at most once ("" for none)
    int MaxLength = 32767;   // characters in all
    int MaxDecimals = -1;    // digits after ExtraKey, a decimal point here; negative for any
    bool DoubleZero = false; // a "00" key right of the 0
};

// Digits, the optional extra keys, Clear, Back, Cancel and Enter over the entry so far.
class TfrmFieldKeypad : public QDialog {
public:
    TfrmFieldKeypad(QWidget *AOwner, const QString &ACaption, const QString &AText,
                    const TKeypadInput &AInput);
    QString Text() const;

private:
    QPushButton *AddKey(const QString &AName, const QString &ACaption, int32_t ALeft, int32_t ATop,
                        int32_t AWidth, bool APrimary = false);
    void TypeKey(const QString &AKey);

    TKeypadInput FInput;
    QLineEdit *edtValue = nullptr;
};

// The keyboard for text; a digits field gets the keypad instead.
class TfrmFieldKeyboard : public QDialog {
public:
    TfrmFieldKeyboard(QWidget *AOwner, const QString &ACaption, const QString &AText,
                      TTouchEntryKind AKind, int AMaxLength);
    QString Text() const;

private:
    QPushButton *AddKey(const QString &AName, const QString &ACaption, int32_t ALeft, int32_t ATop,
                        int32_t AWidth, bool APrimary);
    void BuildKeyboard();
    void TypeText(const QString &AText);
    void ShiftClick();

    QLineEdit *edtValue = nullptr;
    QPushButton *btnShift = nullptr;
    std::vector<QPushButton *> FLetterKeys;
    bool FShifted = false;
};

// A tap on AEdit opens the keyboard (or keypad) captioned ACaption; the edit keeps its
// ordinary keyboard input as well.
void OfferTouchEntry(QLineEdit *AEdit, const QString &ACaption, TTouchEntryKind AKind);
