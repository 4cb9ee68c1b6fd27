// The digit keypad the cash count, the preferences and the settings editors share: the extra
// key typed once, the length limit, the decimals an amount takes and what "00" types of itself.
#include "uGuiTestSupport.h"
#include "uModalDriver.h"
#include "uTestSupport.h"
#include "uTouchFieldEntry.h"

#include <QLineEdit>
#include <QPushButton>

#include <vector>

namespace {

class TTouchFieldEntryTest : public ::testing::Test {
protected:
    void SetUp() override { EnsureApplication(); }
};

TKeypadInput Amount()
{
    TKeypadInput Input;
    Input.ExtraKey = ".";
    Input.MaxLength = 8;
    Input.MaxDecimals = 2;
    Input.DoubleZero = true;
    return Input;
}

TKeypadInput Time()
{
    TKeypadInput Input;
    Input.ExtraKey = ":";
    Input.MaxLength = 5;
    return Input;
}

TKeypadInput FourDigits()
{
    TKeypadInput Input;
    Input.MaxLength = 4;
    return Input;
}

TEST_F(TTouchFieldEntryTest, TheKeypadKeepsItsInputRules)
{
    const struct {
        const char *Name;
        TKeypadInput Input;
        const char *Start;
        std::vector<const char *> Keys;
        const char *Result;
    } Cases[] = {
        {"a point starts an amount at 0", Amount(), "", {".", "5"}, "0.5"},
        {"one point", Amount(), "1", {".", "2", "."}, "1.2"},
        {"00 types what fits of the decimals", Amount(), "1.2", {"00"}, "1.20"},
        {"00 types two digits", Amount(), "1", {"00", "00"}, "10000"},
        {"00 stops at the length", Amount(), "123456", {"00", "00"}, "12345600"},
        {"no third decimal", Amount(), "2.50", {"7"}, "2.50"},
        {"one colon and no leading 0", Time(), "", {":", "3", ":", "0"}, ":30"},
        {"a time stops at its length", Time(), "04:3", {"0", "0"}, "04:30"},
        {"four digits", FourDigits(), "7080", {"1"}, "7080"},
        {"a longer start is cut", FourDigits(), "123456", {}, "1234"},
        {"Back and Clear", FourDigits(), "7080", {"Back", "Back", "Clear", "3", "Back", "9"}, "9"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TfrmFieldKeypad Keypad(nullptr, "Amount", Case.Start, Case.Input);
        Keypad.show();
        for (const char *Key : Case.Keys)
            ClickCaption(&Keypad, Key);
        EXPECT_EQ(Keypad.Text().toStdString(), Case.Result);
        EXPECT_EQ(Keypad.findChild<QLineEdit *>("edtValue")->text().toStdString(), Case.Result);
    }
    // Only the keys asked for are there.
    TfrmFieldKeypad Plain(nullptr, "Port", "", FourDigits());
    EXPECT_EQ(Plain.findChild<QPushButton *>("btnKeyExtra"), nullptr);
    EXPECT_EQ(Plain.findChild<QPushButton *>("btnKey00"), nullptr);
    TfrmFieldKeypad Cash(nullptr, "£5", "", Amount());
    EXPECT_EQ(Cash.findChild<QPushButton *>("btnKeyExtra")->text(), ".");
    EXPECT_EQ(Cash.findChild<QPushButton *>("btnKey00")->text(), "00");
}

} // namespace
