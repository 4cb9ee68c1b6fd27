// The layout editor's sidebar commands: the new-button wizard, delete, copy and paste, the
// caption, the colours and the arrows.
#include "uLayoutEditor.h"

#include "uCatalogStore.h"
#include "uModifierStore.h"
#include "uPosDialogs.h"
#include "uStore.h"

#include <QApplication>
#include <QColor>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

// The fill for buttons whose catalogue colour is blank and for Misc Item buttons. The next three
// are the dark text, function fill and white text that the wizard pairs with it; menu buttons also
// take the white text, with a fill of their own.
const char LIGHT_BUTTON[] = "#EEF1F4";
const char DARK_TEXT[] = "#111827";
const char FUNCTION_BUTTON[] = "#484848";
const char WHITE_TEXT[] = "#FFFFFF";
// The longest Misc Item name kept, in bytes; Utf8Truncate cuts the trimmed name to this.
constexpr size_t CAPTION_BYTES = 160;

// Fills the zone, kind, span and colours of a wizard button; the position, caption and ids are
// left to the caller, and the stock multiplier starts at 1.0 for every kind.
TPosActionButton NewButton(const char *AZoneCode, TPosActionKind AKind, int32_t ARowSpan,
                           int32_t AColSpan, const std::string &AButtonColor,
                           const std::string &ATextColor)
{
    TPosActionButton Button;
    Button.ZoneCode = AZoneCode;
    Button.ActionKind = AKind;
    Button.RowSpan = ARowSpan;
    Button.ColSpan = AColSpan;
    Button.ButtonColor = AButtonColor;
    Button.TextColor = ATextColor;
    Button.StockMultiplier = 1.0;
    return Button;
}

// A colour that is blank after trimming falls back to the light fill; any other is kept trimmed,
// e.g. " #FF0000 " becomes "#FF0000".
std::string ColorOrLight(const std::string &AColor)
{
    const std::string Trimmed = TrimText(AColor);
    return Trimmed.empty() ? LIGHT_BUTTON : Trimmed;
}

// A text question on the on-screen keyboard that starts with AInitial; true unless cancelled.
bool AskText(const std::string &ATitle, const std::string &APrompt, const std::string &AInitial,
             std::string &AAnswer)
{
    // Cleared first, so a cancel leaves no earlier answer behind.
    AAnswer.clear();
    TTextKeyboardForm Form(nullptr, ATitle);
    Form.setObjectName("TextPromptForm");
    Form.SetPrompt(APrompt);
    Form.SetTextValue(AInitial);
    // An empty answer gets through here; each caller judges it, as BuildMiscItemButton refuses an
    // empty name and BuildFunctionButton leaves it to ParseDiscountPercentage.
    Form.AcceptEmptyText(true);
    if (Form.exec() != QDialog::Accepted)
        return false;
    // Returned as typed, untrimmed; callers trim if they need to.
    AAnswer = Form.TextAsTyped();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// New buttons

void TfrmLayoutEditor::AddClick()
{
    // The wizard fills the button, and then the button goes to the first free spot in its zone
    // that fits its span. The page is untouched when the wizard is cancelled or no spot fits.
    TPosActionButton Button;
    // Any std::exception thrown by the wizard or the store is shown with its text, and the click
    // ends with no button added.
    try {
        if (!PromptForNewButton(Button))
            return;
    } catch (const std::exception &E) {
        ShowBox(QMessageBox::Critical, E.what());
        return;
    }
    int32_t Row = 0;
    int32_t Col = 0;
    // The zone and span come from the chosen builder; a one by two LEFT button needs two free
    // adjacent cells in that area.
    if (!FPage.FindFirstFreePosition(Button.ZoneCode, Button.RowSpan, Button.ColSpan, Row, Col)) {
        ShowBox(QMessageBox::Warning, "There is no free space for that button size in the " +
                                          LowerText(Button.ZoneCode) + " area.");
        return;
    }
    // The position is set only once a free spot is found; AppendButton then stamps the page and
    // selects the button.
    Button.RowIndex = Row;
    Button.ColIndex = Col;
    AppendButton(std::move(Button));
}

// The list order sets the index: 0 to 5 pick the product, Misc Item, menu, register,
// other-function and modifier builders in turn. A cancel returns false with AButton untouched.
bool TfrmLayoutEditor::PromptForNewButton(TPosActionButton &AButton)
{
    int32_t Index = -1;
    if (!SelectItemFromList("Add New Button", "Choose the type of button to add.",
                            {"PLU item button", "Misc Item (ask for price)", "Menu level button",
                             "Cash register control button", "Other function button",
                             "Modifier button"},
                            Index))
        return false;
    switch (Index) {
    case 0:
        return BuildProductButton(AButton);
    case 1:
        return BuildMiscItemButton(AButton);
    case 2:
        return BuildMenuButton(AButton);
    case 3:
        return BuildRegisterButton(AButton);
    case 4:
        return BuildOtherFunctionButton(AButton);
    case 5:
        return BuildModifierButton(AButton);
    default:
        return false;
    }
}

bool TfrmLayoutEditor::BuildProductButton(TPosActionButton &AButton)
{
    // The products are held by value for the whole call, so Products[Index] stays valid after the
    // picker closes.
    const TPosProductArray Products = FStore.Catalog().LoadActiveProducts();
    if (Products.empty()) {
        ShowBox(QMessageBox::Information, "There are no active PLU products in the database.");
        return false;
    }
    std::vector<std::string> Items;
    for (const TPosProduct &Product : Products) {
        const std::string Group = TrimText(Product.DepartmentName);
        // Each row reads department, name and price, separated by bars. A department that is blank
        // after trimming shows as "Unassigned"; otherwise the name is shown untrimmed.
        Items.push_back((Group.empty() ? std::string("Unassigned") : Product.DepartmentName) +
                        "  |  " + Product.Name + "  |  " +
                        Money(Product.Price, FStore.CurrencyCode()));
    }
    int32_t Index = -1;
    if (!SelectItemFromList("Add PLU Button", "Choose the PLU product to place on this screen.",
                            Items, Index))
        return false;
    // The picker's index matches Products one to one, because Items was built in the same order.
    const TPosProduct &Product = Products[Index];
    // Product buttons are one row by two columns in LEFT, with the product's own fill (or the
    // light one) and dark text.
    AButton = NewButton("LEFT", pakProduct, 1, 2, ColorOrLight(Product.ButtonColor), DARK_TEXT);
    AButton.Caption = Product.Name;
    AButton.ProductId = Product.Id;
    AButton.ProductPrice = Product.Price;
    return true;
}

bool TfrmLayoutEditor::BuildMiscItemButton(TPosActionButton &AButton)
{
    // The free-space check comes before the name prompt and the product creation, so a full LEFT
    // area stops the wizard before anything is written to the catalogue. AddClick then searches
    // again with the same one by two span.
    int32_t Row = 0;
    int32_t Col = 0;
    if (!FPage.FindFirstFreePosition("LEFT", 1, 2, Row, Col)) {
        ShowBox(QMessageBox::Warning,
                "There is no free space for a Misc Item button in the left area.");
        return false;
    }
    std::string Answer;
    if (!AskText("Misc Item",
                 "User-defined name shown on the button, receipts and sales records (the price "
                 "is entered on every sale):",
                 "Misc Item", Answer))
        return false;
    // Trimmed, then cut to 160 bytes; an answer of only spaces becomes empty and is refused below.
    const std::string Name = Utf8Truncate(TrimText(Answer), CAPTION_BYTES);
    if (Name.empty()) {
        ShowBox(QMessageBox::Warning, "Enter a name for the Misc Item.");
        return false;
    }
    // The PLU is created in the catalogue at once, before the page is saved. An id below 1 counts
    // as failure and is thrown on to AddClick.
    const int32_t ProductId = FStore.Catalog().CreateMiscItemProduct(Name);
    if (ProductId < 1)
        throw EPosError("The Misc Item PLU could not be created.");
    // ProductPrice is not set here, since the price is asked for on each sale.
    AButton = NewButton("LEFT", pakProduct, 1, 2, LIGHT_BUTTON, DARK_TEXT);
    AButton.Caption = Name;
    AButton.ProductId = ProductId;
    return true;
}

bool TfrmLayoutEditor::BuildMenuButton(TPosActionButton &AButton)
{
    if (FPageList.empty()) {
        ShowBox(QMessageBox::Information, "There are no menu pages available to link to.");
        return false;
    }
    std::vector<std::string> Items;
    for (const TPosMenuPageInfo &Page : FPageList)
        Items.push_back(Page.Title + " [" + Page.PageCode + "]");
    int32_t Index = -1;
    if (!SelectItemFromList("Add Menu Button",
                            "Choose the menu level that this button should open.", Items, Index))
        return false;
    // Menu buttons have a mid-grey fill and white text, open TargetPage, and start with the page
    // title as their caption.
    AButton = NewButton("LEFT", pakMenu, 1, 2, "#707070", WHITE_TEXT);
    AButton.Caption = FPageList[Index].Title;
    AButton.TargetPage = FPageList[Index].PageCode;
    return true;
}

// Shared by the register and other-function builders. It lists the choices, then makes a function
// button in the given zone with the chosen entry's span, caption and code.
bool TfrmLayoutEditor::BuildFunctionButton(const TLayoutFunctionChoiceArray &AChoices,
                                           const char *ACaption, const char *APrompt,
                                           const std::string &AZoneCode, TPosActionButton &AButton)
{
    std::vector<std::string> Items;
    for (const TLayoutFunctionChoice &Choice : AChoices)
        Items.push_back(Choice.ListText);
    int32_t Index = -1;
    if (!SelectItemFromList(ACaption, APrompt, Items, Index))
        return false;
    const TLayoutFunctionChoice &Choice = AChoices[Index];
    std::string Caption = Choice.Caption;
    std::string Code = Choice.FunctionCode;
    // A discount entry asks for its percentage. If ParseDiscountPercentage returns "15", the
    // caption becomes "15% OFF" and the code "DISCOUNT:15". A cancel or a rejected value ends the
    // wizard.
    if (Choice.IsDiscount) {
        std::string Answer;
        if (!AskText("Discount Button", "Discount percentage:", "10", Answer))
            return false;
        std::string Percent;
        if (!ParseDiscountPercentage(Answer, Percent)) {
            ShowBox(QMessageBox::Warning, "Enter a discount percentage greater than zero.");
            return false;
        }
        Caption = Percent + "% OFF";
        Code = "DISCOUNT:" + Percent;
    }
    AButton = NewButton(AZoneCode.c_str(), pakFunction, Choice.RowSpan, Choice.ColSpan,
                        FUNCTION_BUTTON, WHITE_TEXT);
    AButton.Caption = Caption;
    AButton.FunctionCode = Code;
    // Only entries flagged OpensDefaultPage get a target: the store's default page code at the
    // moment the button is made.
    if (Choice.OpensDefaultPage)
        AButton.TargetPage = FStore.Catalog().GetDefaultPageCode();
    return true;
}

bool TfrmLayoutEditor::BuildRegisterButton(TPosActionButton &AButton)
{
    // Register choices are built with the symbol of the store's currency and go to the RIGHT zone;
    // other functions go to LEFT.
    return BuildFunctionButton(RegisterButtonChoices(CurrencySymbol(FStore.CurrencyCode())),
                               "Add Register Button",
                               "Choose the cash register control button to add.", "RIGHT", AButton);
}

bool TfrmLayoutEditor::BuildOtherFunctionButton(TPosActionButton &AButton)
{
    return BuildFunctionButton(OtherFunctionButtonChoices(), "Add Function Button",
                               "Choose the function button to add.", "LEFT", AButton);
}

bool TfrmLayoutEditor::BuildModifierButton(TPosActionButton &AButton)
{
    // Follows the product pattern: active modifiers are listed by name and price change, and the
    // button takes the modifier's colour or the light fill.
    const TPosModifierArray Modifiers = FStore.Modifiers().LoadActiveModifiers();
    if (Modifiers.empty()) {
        ShowBox(QMessageBox::Information, "There are no active modifiers in the database.");
        return false;
    }
    std::vector<std::string> Items;
    for (const TPosModifier &Modifier : Modifiers)
        Items.push_back(Modifier.Name + "  |  " +
                        Money(Modifier.PriceDelta, FStore.CurrencyCode()));
    int32_t Index = -1;
    if (!SelectItemFromList("Add Modifier Button", "Choose the modifier to place on this screen.",
                            Items, Index))
        return false;
    const TPosModifier &Modifier = Modifiers[Index];
    AButton = NewButton("LEFT", pakModifier, 1, 2, ColorOrLight(Modifier.ButtonColor), DARK_TEXT);
    AButton.Caption = Modifier.Name;
    // A modifier button stores the modifier's id in ProductId and its price change in
    // ProductPrice.
    AButton.ProductId = Modifier.Id;
    AButton.ProductPrice = Modifier.PriceDelta;
    return true;
}

void TfrmLayoutEditor::AppendButton(TPosActionButton AButton)
{
    // The id is cleared and the page code and landscape orientation are stamped, whatever the
    // builder set, so every appended button belongs to this page.
    AButton.Id = 0;
    AButton.PageCode = FPageCode;
    AButton.LayoutOrientation = "LANDSCAPE";
    FPage.FButtons.push_back(std::move(AButton));
    // The new button is last in FButtons, so its index is size minus one, and it becomes the only
    // selection.
    FPage.SetSingleSelection(static_cast<int32_t>(FPage.FButtons.size()) - 1);
    // Every page change in this file ends with MarkDirty, UpdateSelectedLabel and RenderGrid, in
    // that order.
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
}

// ---------------------------------------------------------------------------------------------
// Delete, copy and paste

void TfrmLayoutEditor::DeleteClick()
{
    const int32_t Count = FPage.SelectedButtonCount();
    // With no button selected, nothing is asked and nothing is removed.
    if (Count == 0) {
        ShowBox(QMessageBox::Information, "Select a button first, then delete it.");
        return;
    }
    std::string Question;
    if (Count == 1) {
        // With one button, the question names it by its caption; with several, it gives the count.
        Question = "Delete \"" + FPage.FButtons[FPage.FSelectedButtons.front()].Caption +
                   "\" from this screen?";
    } else {
        char Buffer[96];
        // 96 bytes hold the fixed text with any int count, so snprintf never cuts the question
        // short.
        std::snprintf(Buffer, sizeof Buffer, "Delete %d selected buttons from this screen?", Count);
        Question = Buffer;
    }
    // No is the default answer, so only an explicit Yes deletes.
    if (ShowTouchMessageBox(this, QMessageBox::Question, PROGRAM_TITLE,
                            QString::fromStdString(Question), QMessageBox::Yes | QMessageBox::No,
                            QMessageBox::No) != QMessageBox::Yes)
        return;
    FPage.DeleteSelectedButtons();
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
}

void TfrmLayoutEditor::CopyClick()
{
    // Copying leaves the page unchanged, so it is not marked dirty; it also ends any paste mode
    // armed from an earlier copy.
    if (FPage.SelectedItemCount() == 0) {
        ShowBox(QMessageBox::Information,
                "Select one or more buttons or blank grid cells first, then copy them.");
        return;
    }
    FPage.CopySelectedButtons();
    FPasteMode = false;
    UpdateCommandState();
    UpdateSelectedLabel();
}

void TfrmLayoutEditor::PasteClick()
{
    if (!FPage.HasCopiedPattern()) {
        ShowBox(QMessageBox::Information,
                "Copy one or more buttons or blank grid cells first, then paste them.");
        return;
    }
    // Paste only arms paste mode here; the selection is cleared and the grid redrawn in that mode.
    FPasteMode = true;
    FPage.ClearSelection();
    UpdateSelectedLabel();
    UpdateCommandState();
    RenderGrid();
}

// Pastes the copied pattern with the given cell as its top-left. On a failed fit the warning is
// shown and paste mode stays on, so another cell can be tried.
void TfrmLayoutEditor::PasteCopiedButtonsAt(const std::string &AZoneCode, int32_t ARow,
                                            int32_t ACol)
{
    if (!FPage.HasCopiedPattern())
        return;
    if (!FPage.PasteCopiedButtonsAt(AZoneCode, ARow, ACol, FPageCode)) {
        ShowBox(QMessageBox::Warning,
                "The copied pattern will not fit from that top-left position.");
        return;
    }
    FPasteMode = false;
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
}

// ---------------------------------------------------------------------------------------------
// Caption, colours and arrows

void TfrmLayoutEditor::EditTextClick()
{
    // Exactly one selected button with a valid index is needed. The dialog edits a copy of the
    // caption, which is written back only when saved.
    if (FPage.SelectedButtonCount() != 1 || FPage.FSelectedIndex < 0) {
        ShowBox(QMessageBox::Information, "Select one button first, then edit its text.");
        return;
    }
    std::string Caption = FPage.FButtons[FPage.FSelectedIndex].Caption;
    if (!EditButtonCaption(Caption))
        return;
    FPage.FButtons[FPage.FSelectedIndex].Caption = Caption;
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
}

bool TfrmLayoutEditor::ChangeSelectedColors(bool ATextColor)
{
    if (FPage.SelectedButtonCount() == 0) {
        ShowBox(QMessageBox::Information,
                ATextColor ? "Select one or more buttons first, then change their text color."
                           : "Select one or more buttons first, then change their color.");
        return false;
    }
    // The dialog starts from the colour of the button at FSelectedIndex; the colour chosen then
    // goes to every selected button.
    const TPosActionButton &Current = FPage.FButtons[FPage.FSelectedIndex];
    const TColor Start = ATextColor ? HexToColorDef(Current.TextColor, 0xFFFFFF)
                                    : HexToColorDef(Current.ButtonColor, 0x402E26);
    // The low byte of the value is read as red, the next as green and the third as blue.
    QColor Chosen(Start & 0xFF, (Start >> 8) & 0xFF, (Start >> 16) & 0xFF);
    if (!ChooseTouchColor(ATextColor ? "Change Text Color" : "Change Button Color", Chosen))
        return false;
    // Converted once to "#RRGGBB", then written to the text or fill colour of each selected
    // button.
    const std::string Hex = ColorToHtmlHex(Chosen);
    for (const int32_t Index : FPage.FSelectedButtons)
        (ATextColor ? FPage.FButtons[Index].TextColor : FPage.FButtons[Index].ButtonColor) = Hex;
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
    return true;
}

void TfrmLayoutEditor::ChangeColorClick()
{
    ChangeSelectedColors(false);
}

void TfrmLayoutEditor::ChangeTextColorClick()
{
    ChangeSelectedColors(true);
}

void TfrmLayoutEditor::MoveArrowClick(int32_t ATag)
{
    // Without exactly one selected button the arrow does nothing and shows no message.
    if (FPage.SelectedButtonCount() != 1 || FPage.FSelectedIndex < 0)
        return;
    // ATag goes to the page unchanged; the page picks the direction and refuses the moves the
    // warning lists.
    if (!FPage.MoveSelectedByArrow(ATag)) {
        ShowBox(QMessageBox::Warning,
                "That move would overlap another button, leave the grid, or enter a fixed area.");
        return;
    }
    MarkDirty();
    UpdateSelectedLabel();
    RenderGrid();
}
