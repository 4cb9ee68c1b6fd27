/*
 * Grid models behind the catalog list editors: simple text lists (refund reasons, order locations,
 * transfer locations), menu levels, PLUs, add-ons and option items, and option menus. Each model
 * sets its window look and columns, turns a record into a row of cell texts in RecordCells, builds
 * a default record in NewRecord, and turns a row back into a record in ReadRecord. ReadRecord
 * stops at the first fault and rejects a code already used on a row above. QueueKey decides which
 * removed records get a deletion key, and StoreRecords applies those deletions and then saves the
 * whole list inside one committed write scope. The three simple lists share one template, driven
 * by a setup record that holds texts, a pointer to the text member, and load and store functions.
 */
#include "uCatalogEditorModels.h"
#include "uCatalogStore.h"
#include "uCoreStore.h"
#include "uModifierStore.h"

#include "uCatalogLists.h"
#include "uEditorGridValues.h"
#include "uEditorPickers.h"

#include <algorithm>

namespace {

const char GROUP_UNASSIGNED[] = "Unassigned";

// True when ACode equals any code in ACodes, ignoring case, so "plu1" and "PLU1" count as
// duplicates; an empty ACodes gives false.
bool CodeAbove(const std::string &ACode, const std::vector<std::string> &ACodes)
{
    return std::any_of(ACodes.begin(), ACodes.end(), [&](const std::string &AOther) {
        return SameTextIgnoringCase(AOther, ACode);
    });
}

// Gathers one string member from each record through a pointer to member, in record order, e.g.
// every PageCode of the working list.
template <typename TRecord>
std::vector<std::string> CodesOf(const std::vector<TRecord> &ARecords, std::string TRecord::*ACode)
{
    std::vector<std::string> Result;
    for (const TRecord &Record : ARecords)
        Result.push_back(Record.*ACode);
    return Result;
}

std::string IdCell(int32_t AId)
{
    return std::to_string(AId);
}

// Builds the message for a list cell holding a token that is not a valid number; AToken is the
// text that failed, as reported by the normalizer.
std::string InvalidTokenMessage(const std::string &AWhat, const std::string &AToken, int32_t AIndex)
{
    return "Invalid " + AWhat + " number \"" + AToken + "\" on row " + RowText(AIndex) + ".";
}

// A tax cell still showing its loaded text keeps the stored rate.
bool ReadTaxRateCell(const std::string &ACell, bool AEdited, double AStandardRate, double &ATaxRate)
{
    if (!AEdited)
        return true;
    return TryParseTaxRateChoice(ACell, AStandardRate, ATaxRate);
}

// Any text other than "None" (trimmed, any case) toggles to "None", so a cell holding an odd value
// also lands on "None".
std::string ToggledTaxCell(const std::string &ACell)
{
    return SameTextIgnoringCase(TrimText(ACell), "None") ? "Standard Rate" : "None";
}

// Flips whatever ParseActiveCell reads from the cell, so text that does not parse as active
// becomes "Yes".
std::string ToggledActiveCell(const std::string &ACell)
{
    return ParseActiveCell(ACell) ? "No" : "Yes";
}

std::string ActiveCell(bool AValue)
{
    return AValue ? "Yes" : "No";
}

// The window of one editor: its size, where the grid ends and the row of buttons below it.
TGridEditorLook WindowLook(const std::string &ACaption, int32_t AWidth, int32_t AHeight,
                           int32_t AHeadingWidth, int32_t AGridHeight, int32_t AButtonTop,
                           int32_t AButtonWidth, int32_t ACloseLeft)
{
    // The heading repeats the caption and the grid is 40 pixels narrower than the window, e.g. 760
    // gives a 720-wide grid.
    TGridEditorLook Look;
    Look.Caption = ACaption;
    Look.Heading = ACaption;
    Look.Width = AWidth;
    Look.Height = AHeight;
    Look.HeadingWidth = AHeadingWidth;
    Look.GridWidth = AWidth - 40;
    Look.GridHeight = AGridHeight;
    Look.ButtonTop = AButtonTop;
    Look.ButtonWidth = AButtonWidth;
    Look.CloseLeft = ACloseLeft;
    return Look;
}

void SetActionTexts(TGridEditorLook &ALook, const std::string &ASave, const std::string &AAdd,
                    const std::string &ADelete, const std::string &AQuestion,
                    const std::string &ASaved)
{
    ALook.SaveCaption = ASave;
    ALook.AddCaption = AAdd;
    ALook.DeleteCaption = ADelete;
    ALook.DeleteQuestion = AQuestion;
    ALook.SavedMessage = ASaved;
}

// The queued deletions, then the list, in one atomic write on the core database.
template <typename TRecord>
std::function<void(const std::vector<TRecord> &, const std::vector<int32_t> &)>
CoreListStore(TStore &AStore, void (TCoreStore::*ADelete)(int32_t),
              void (TCoreStore::*ASave)(const std::vector<TRecord> &))
{
    // AStore is captured by reference, so the store must outlive the returned function. Deletions
    // run before the save so an id is removed before the list is written; Commit is reached only
    // after every delete and the save have returned.
    return [&AStore, ADelete, ASave](const std::vector<TRecord> &ARecords,
                                     const std::vector<int32_t> &ADeleted) {
        TDbWriteScope Write(AStore, TDbKind::dbCore);
        TCoreStore &Core = AStore.Core();
        for (const int32_t Id : ADeleted)
            (Core.*ADelete)(Id);
        (Core.*ASave)(ARecords);
        Write.Commit();
    };
}

template <typename TRecord>
TSimpleListSetup<TRecord> SimpleSetup(const std::string &ACaption, int32_t AHeadingWidth,
                                      const std::string &ATextHeading, const std::string &ASave,
                                      const std::string &AAdd, const std::string &ADelete)
{
    TSimpleListSetup<TRecord> Setup;
    // All three simple lists use the same 760 by 560 window, a 430-high grid, buttons at 504 and
    // the close button at 580; callers fill in the delete question and saved message.
    Setup.Look = WindowLook(ACaption, 760, 560, AHeadingWidth, 430, 504, 160, 580);
    Setup.Look.SaveCaption = ASave;
    Setup.Look.AddCaption = AAdd;
    Setup.Look.DeleteCaption = ADelete;
    Setup.TextHeading = ATextHeading;
    return Setup;
}

} // namespace

// --- refund reasons, order locations, transfer locations ---

template <typename TRecord>
TSimpleListModel<TRecord>::TSimpleListModel(TSimpleListSetup<TRecord> ASetup)
    : FSetup(std::move(ASetup))
{
    // Column 0 holds the hidden id, column 1 the text and column 2 the active flag; ReadRecord
    // reads columns 1 and 2 by these positions.
    FColumns = {
        {"ID", 0, gckHidden}, {FSetup.TextHeading, 560, gckText}, {"Active", 90, gckToggle}};
}

template <typename TRecord>
TGridRowCells TSimpleListModel<TRecord>::RecordCells(const TRecord &ARecord) const
{
    // FSetup.Text is a pointer to the record's text member, set by each setup function.
    return {IdCell(ARecord.Id), ARecord.*FSetup.Text, ActiveCell(ARecord.IsActive)};
}

template <typename TRecord> TRecord TSimpleListModel<TRecord>::NewRecord()
{
    // The new record keeps its default Id, which QueueKey treats as nothing to delete.
    TRecord Record;
    Record.*FSetup.Text = FSetup.NewText;
    Record.IsActive = true;
    return Record;
}

template <typename TRecord>
bool TSimpleListModel<TRecord>::QueueKey(const TRecord &ARecord, int32_t &AKey) const
{
    // A record with Id 0 gets no deletion key and QueueKey returns false for it.
    AKey = ARecord.Id;
    return ARecord.Id != 0;
}

template <typename TRecord>
bool TSimpleListModel<TRecord>::ReadRecord(int32_t AIndex, TRecord &ARecord,
                                           const std::vector<TRecord> & /*AAbove*/,
                                           std::string &AError)
{
    // Rows above are not compared, so two rows may hold the same text; only empty or all-blank
    // text is refused.
    const std::string Text = TrimText(this->Cell(AIndex, 1));
    if (Text.empty()) {
        AError = FSetup.EmptyTextMessage;
        return false;
    }
    ARecord.*FSetup.Text = Text;
    ARecord.IsActive = ParseActiveCell(this->Cell(AIndex, 2));
    return true;
}

namespace {

TSimpleListSetup<TRefundReason> RefundReasonSetup(TStore &AStore)
{
    // A 320-wide heading, with "Reason" as the heading of the text column.
    auto Setup = SimpleSetup<TRefundReason>("Refund Reasons", 320, "Reason", "Save Reasons",
                                            "Add Reason", "Delete Reason");
    Setup.NewText = "New Refund Reason";
    Setup.EmptyTextMessage = "Each refund reason must have text.";
    Setup.Look.DeleteQuestion = "Delete this refund reason?";
    Setup.Look.SavedMessage = "Refund reasons saved.";
    Setup.Text = &TRefundReason::ReasonText;
    // LoadAll and Store capture AStore by reference, so the model must not outlive the store.
    Setup.LoadAll = [&AStore] { return AStore.Core().LoadRefundReasons(); };
    Setup.Store = CoreListStore<TRefundReason>(AStore, &TCoreStore::DeleteRefundReason,
                                               &TCoreStore::SaveRefundReasons);
    return Setup;
}

TSimpleListSetup<TOrderLocation> OrderLocationSetup(TStore &AStore)
{
    auto Setup = SimpleSetup<TOrderLocation>("Order Locations", 360, "Order Location", "Save",
                                             "Add", "Delete");
    Setup.NewText = "New Order Location";
    Setup.EmptyTextMessage = "Each order location must have a name.";
    Setup.Look.DeleteQuestion = "Delete this order location?";
    Setup.Look.SavedMessage = "Order locations saved.";
    Setup.Text = &TOrderLocation::LocationName;
    Setup.LoadAll = [&AStore] { return AStore.Core().LoadOrderLocations(); };
    Setup.Store = CoreListStore<TOrderLocation>(AStore, &TCoreStore::DeleteOrderLocation,
                                                &TCoreStore::SaveOrderLocations);
    return Setup;
}

TSimpleListSetup<TTransferLocation> TransferLocationSetup(TStore &AStore)
{
    auto Setup = SimpleSetup<TTransferLocation>(
        "Transfer Locations", 360, "Location", "Save Locations", "Add Location", "Delete Location");
    Setup.NewText = "New Location";
    Setup.EmptyTextMessage = "Each transfer location must have a name.";
    Setup.Look.DeleteQuestion = "Delete this transfer location?";
    Setup.Look.SavedMessage = "Transfer locations saved.";
    // Only the transfer location list turns this off; the other two simple lists keep the setup's
    // default.
    Setup.Look.AddSelectsFirstColumn = false;
    Setup.Text = &TTransferLocation::LocationName;
    Setup.LoadAll = [&AStore] { return AStore.Core().LoadTransferLocations(); };
    Setup.Store = CoreListStore<TTransferLocation>(AStore, &TCoreStore::DeleteTransferLocation,
                                                   &TCoreStore::SaveTransferLocations);
    return Setup;
}

} // namespace

TRefundReasonGridModel::TRefundReasonGridModel(TStore &AStore)
    : TSimpleListModel<TRefundReason>(RefundReasonSetup(AStore))
{
}

TOrderLocationGridModel::TOrderLocationGridModel(TStore &AStore)
    : TSimpleListModel<TOrderLocation>(OrderLocationSetup(AStore))
{
}

TTransferLocationGridModel::TTransferLocationGridModel(TStore &AStore)
    : TSimpleListModel<TTransferLocation>(TransferLocationSetup(AStore))
{
}

// The template's member definitions live in this file, so the three record types are instantiated
// here for other files to link against.
template class TSimpleListModel<TRefundReason>;
template class TSimpleListModel<TOrderLocation>;
template class TSimpleListModel<TTransferLocation>;

// --- menu levels ---

TMenuLevelGridModel::TMenuLevelGridModel(TStore &AStore) : FStore(AStore)
{
    // 820 wide gives a 780-wide grid; the close button sits at 640.
    FLook = WindowLook("Menu Levels", 820, 560, 360, 430, 504, 160, 640);
    SetActionTexts(FLook, "Save Levels", "Add Level", "Delete Level",
                   "Delete this menu level and its buttons?", "Menu levels saved.");
    // Page codes are read-only in the grid, so a page's code is set only by NewRecord.
    FColumns = {{"Page Code", 180, gckReadOnly}, {"Title", 560, gckText}};
}

std::vector<TPosMenuPageInfo> TMenuLevelGridModel::LoadRecords()
{
    return FStore.Catalog().Lists().LoadMenuPageTitles();
}

TGridRowCells TMenuLevelGridModel::RecordCells(const TPosMenuPageInfo &ARecord) const
{
    return {ARecord.PageCode, ARecord.Title};
}

std::string TMenuLevelGridModel::GeneratePageCode() const
{
    // Codes are taken from the current working list, including rows added but not yet saved.
    return GenerateListCode("LEVEL", 2, CodesOf(Items, &TPosMenuPageInfo::PageCode));
}

TPosMenuPageInfo TMenuLevelGridModel::NewRecord()
{
    // The code is generated while Items holds an extra empty entry, so the list seen is one entry
    // longer; the entry is popped before returning and Items ends as it began.
    Items.push_back({});
    TPosMenuPageInfo Page{GeneratePageCode(), "New Menu Level"};
    Items.pop_back();
    return Page;
}

std::string TMenuLevelGridModel::DeleteRefusal(int32_t /*AEntryIndex*/) const
{
    // An empty string allows the deletion; the last remaining level can never be deleted, so at
    // least one level always exists.
    return EntryCount() == 1 ? "At least one menu level is required." : "";
}

bool TMenuLevelGridModel::QueueKey(const TPosMenuPageInfo &ARecord, std::string &AKey) const
{
    // A page added since the window opened is queued too: its code may be a deleted page's.
    AKey = TrimText(ARecord.PageCode);
    // An all-blank code yields an empty key and nothing is queued.
    return !AKey.empty();
}

bool TMenuLevelGridModel::ReadRecord(int32_t AIndex, TPosMenuPageInfo &ARecord,
                                     const std::vector<TPosMenuPageInfo> &AAbove,
                                     std::string &AError)
{
    // Codes are trimmed and uppercased before checks, so " level01" is stored as "LEVEL01".
    ARecord.PageCode = UpperText(TrimText(Cell(AIndex, 0)));
    ARecord.Title = TrimText(Cell(AIndex, 1));
    // Checks run in order and only the first fault is reported; the duplicate test looks only at
    // rows above, so of two matching rows the later one is named.
    if (ARecord.PageCode.empty())
        AError = "Each menu level must have a page code.";
    else if (ARecord.Title.empty())
        AError = "Each menu level must have a title.";
    else if (CodeAbove(ARecord.PageCode, CodesOf(AAbove, &TPosMenuPageInfo::PageCode)))
        AError = "Duplicate menu level code on row " + RowText(AIndex) + ".";
    return AError.empty();
}

void TMenuLevelGridModel::StoreRecords(const std::vector<TPosMenuPageInfo> &ARecords,
                                       const std::vector<std::string> &ADeletedKeys)
{
    // Deletions by code run before the save, so a new page that reuses a deleted page's code is
    // deleted and then written back in the same commit.
    TDbWriteScope Write(FStore, TDbKind::dbCatalog);
    for (const std::string &Code : ADeletedKeys)
        FStore.Catalog().DeleteMenuPage(Code);
    FStore.Catalog().SaveMenuPages(ARecords);
    Write.Commit();
}

// --- PLUs ---

TPluGridModel::TPluGridModel(TStore &AStore) : FStore(AStore), FPickers(AStore), FValues(AStore)
{
    // 1260 wide gives a 1220-wide grid. The pc constants used below index these 19 columns, so
    // their order must match.
    FLook = WindowLook("Edit PLUs", 1260, 700, 280, 570, 646, 180, 1060);
    SetActionTexts(FLook, "Save PLUs", "Add New PLU", "Delete PLU", "Delete this PLU?",
                   "PLUs saved.");
    FColumns = {{"ID", 0, gckHidden},
                {"PLU Code", 90, gckText},
                {"Item Name", 210, gckText},
                {"Group", 115, gckPicker},
                {"Department", 95, gckPicker},
                {"Price", 75, gckText},
                {"Tax Rate", 105, gckToggle},
                {"Addons", 105, gckPicker},
                {"Option Menus", 105, gckPicker},
                {"Button Colour", 105, gckText},
                {"Current Stock", 95, gckReadOnly},
                {"Minimum Stock", 95, gckText},
                {"Deduct Stock", 105, gckToggle},
                {"Allow Negative Stock", 135, gckToggle},
                {"Allow Discount", 105, gckToggle},
                {"Available Online", 115, gckToggle},
                {"Ask Price", 80, gckToggle},
                {"Order", 70, gckDigits},
                {"Active", 75, gckToggle}};
}

std::vector<TPosProduct> TPluGridModel::LoadRecords()
{
    return FStore.Catalog().LoadAllProducts();
}

namespace {

std::string GroupCell(const TPosProduct &AProduct)
{
    // The Group column shows the record's department name, or "Unassigned" when that is empty.
    return AProduct.DepartmentName.empty() ? GROUP_UNASSIGNED : AProduct.DepartmentName;
}

std::string DepartmentCell(const TPosProduct &AProduct)
{
    // The sales department's name wins, then its code; text that is blank after trimming counts as
    // missing, falling through to "Unassigned".
    if (!TrimText(AProduct.SalesDepartmentName).empty())
        return AProduct.SalesDepartmentName;
    if (!TrimText(AProduct.SalesDepartment).empty())
        return AProduct.SalesDepartment;
    return GROUP_UNASSIGNED;
}

double NewItemTaxRate(TStore &AStore)
{
    // Preferences are reloaded on each call; with ChargeVat set and VatRate 20 the new item's rate
    // is 0.2, without it 0.0.
    const TAppPreferences Preferences = AStore.Core().LoadPreferences();
    return Preferences.ChargeVat ? Preferences.VatRate / 100.0 : 0.0;
}

} // namespace

TGridRowCells TPluGridModel::RecordCells(const TPosProduct &P) const
{
    // Cells must come in the same order as FColumns, one per column, the hidden id first.
    return {IdCell(P.Id),
            P.PluCode,
            P.Name,
            GroupCell(P),
            DepartmentCell(P),
            AmountCellText(P.Price),
            TaxRateDisplay(P.TaxRate),
            P.ModifierIds,
            P.OptionMenuIds,
            P.ButtonColor,
            StockQuantityText(P.CurrentStock),
            StockQuantityText(P.MinimumStockLevel),
            BooleanCellText(P.DeductStockWhenSold),
            BooleanCellText(P.AllowNegativeStock),
            BooleanCellText(P.AllowDiscount),
            BooleanCellText(P.AvailableOnline),
            BooleanCellText(P.OpenPrice),
            std::to_string(P.SortOrder),
            ActiveCell(P.IsActive)};
}

std::string TPluGridModel::GenerateNewPluCode() const
{
    return GenerateListCode("NEW", 3, CodesOf(Items, &TPosProduct::PluCode));
}

TPosProduct TPluGridModel::NewRecord()
{
    // The same placeholder step as menu levels: the code is generated against a working list one
    // entry longer, then the empty entry is popped.
    Items.push_back({});
    TPosProduct Product;
    Product.PluCode = GenerateNewPluCode();
    Items.pop_back();
    Product.Name = "New Item";
    Product.TaxRate = NewItemTaxRate(FStore);
    Product.AllowNegativeStock = true;
    Product.AllowDiscount = true;
    Product.ButtonColor = PRODUCT_BUTTON_COLOR;
    // A new item sorts after the existing entries, e.g. with 4 entries its order is 5.
    Product.SortOrder = EntryCount() + 1;
    Product.IsActive = true;
    return Product;
}

bool TPluGridModel::QueueKey(const TPosProduct &ARecord, int32_t &AKey) const
{
    AKey = ARecord.Id;
    return ARecord.Id != 0;
}

bool TPluGridModel::ToggleCell(int32_t AEntryIndex, int32_t AColumn)
{
    // Tax rate and active cells get their own texts; every other toggle column is left to the base
    // model, whose result is returned as is.
    if (AColumn == pcTaxRate)
        SetCell(AEntryIndex, AColumn, ToggledTaxCell(Cell(AEntryIndex, AColumn)));
    else if (AColumn == pcActive)
        SetCell(AEntryIndex, AColumn, ToggledActiveCell(Cell(AEntryIndex, AColumn)));
    else
        return TRecordGridModel::ToggleCell(AEntryIndex, AColumn);
    return true;
}

bool TPluGridModel::PickCell(int32_t AEntryIndex, int32_t AColumn)
{
    // Pickers write straight into the working record as well as the cell. A cancelled picker
    // returns false and leaves both unchanged.
    TPosProduct &Product = Items[AEntryIndex];
    switch (AColumn) {
    case pcGroup: {
        int32_t Id = 0;
        std::string Name;
        // The picker starts from the current DepartmentId and returns the chosen id and name.
        if (!FPickers.SelectProductGroup(Product.DepartmentId, Id, Name))
            return false;
        Product.DepartmentId = Id;
        Product.DepartmentName = Name;
        SetCell(AEntryIndex, AColumn, GroupCell(Product));
        return true;
    }
    case pcDepartment: {
        int32_t Id = 0;
        std::string Code;
        std::string Name;
        if (!FPickers.SelectSalesDepartment(Product.SalesDepartmentId, Product.SalesDepartment, Id,
                                            Code, Name))
            return false;
        Product.SalesDepartmentId = Id;
        Product.SalesDepartment = Code;
        Product.SalesDepartmentName = Name;
        SetCell(AEntryIndex, AColumn, DepartmentCell(Product));
        return true;
    }
    case pcAddons:
    case pcOptionMenus: {
        std::string Ids;
        // Both list pickers start from the cell's current text, not from the record's stored ids.
        const bool Chosen = AColumn == pcAddons
                                ? FPickers.SelectModifierIdList(Cell(AEntryIndex, AColumn), Ids)
                                : FPickers.SelectOptionMenuIdList(Cell(AEntryIndex, AColumn), Ids);
        if (!Chosen)
            return false;
        (AColumn == pcAddons ? Product.ModifierIds : Product.OptionMenuIds) = Ids;
        SetCell(AEntryIndex, AColumn, Ids);
        return true;
    }
    default:
        return false;
    }
}

bool TPluGridModel::ReadRecord(int32_t AIndex, TPosProduct &P,
                               const std::vector<TPosProduct> &AAbove, std::string &AError)
{
    // The standard rate is read once per pass, when row 0 is read, so rows must be read from index
    // 0 upward for FStandardRate to be current.
    if (AIndex == 0)
        FStandardRate = FValues.StandardTaxRateFraction();
    const std::string Row = RowText(AIndex);
    const std::string Code = TrimText(Cell(AIndex, pcCode));
    const std::string Name = TrimText(Cell(AIndex, pcName));
    // Price and tax start from the stored record, so a cell the user did not edit keeps its stored
    // value instead of being parsed back from display text.
    Currency Price = P.Price;
    double TaxRate = P.TaxRate;
    std::string ModifierIds;
    std::string OptionMenuIds;
    std::string Token;
    double MinimumStock = 0.0;
    // Checks stop at the first fault; id lists are normalized here, and Token receives the text
    // that failed.
    if (Code.empty())
        AError = "Each PLU must have a PLU code.";
    else if (Name.empty())
        AError = "Each PLU must have an item name.";
    else if (CellEdited(AIndex, pcPrice) && !TryReadAmountCell(Cell(AIndex, pcPrice), Price))
        AError = "Invalid price on row " + Row + ".";
    else if (!ReadTaxRateCell(Cell(AIndex, pcTaxRate), CellEdited(AIndex, pcTaxRate), FStandardRate,
                              TaxRate))
        AError = "Tax rate must be Standard Rate or None on row " + Row + ".";
    else if (!FValues.NormalizeModifierIdList(Cell(AIndex, pcAddons), ModifierIds, Token))
        AError = InvalidTokenMessage("modifier", Token, AIndex);
    else if (!FValues.NormalizeOptionMenuIdList(Cell(AIndex, pcOptionMenus), OptionMenuIds, Token))
        AError = InvalidTokenMessage("option menu", Token, AIndex);
    else if (!TryReadQuantityCell(Cell(AIndex, pcMinimumStock), MinimumStock))
        AError = "Invalid minimum stock on row " + Row + ".";
    if (!AError.empty())
        return false;

    // Reached only when every cell parsed; from here the record is filled even if the duplicate
    // test below then fails.
    P.PluCode = Code;
    P.Name = Name;
    P.Price = Price;
    P.TaxRate = TaxRate;
    P.ModifierIds = ModifierIds;
    P.OptionMenuIds = OptionMenuIds;
    P.ButtonColor = TrimText(Cell(AIndex, pcButtonColour));
    // A blank colour cell falls back to the default button colour.
    if (P.ButtonColor.empty())
        P.ButtonColor = PRODUCT_BUTTON_COLOR;
    // A negative minimum is stored as zero, e.g. -3 becomes 0.
    P.MinimumStockLevel = std::max(MinimumStock, 0.0);
    P.DeductStockWhenSold = ParseActiveCell(Cell(AIndex, pcDeductStock));
    P.AllowNegativeStock = ParseActiveCell(Cell(AIndex, pcAllowNegativeStock));
    P.AllowDiscount = ParseActiveCell(Cell(AIndex, pcAllowDiscount));
    P.OpenPrice = ParseActiveCell(Cell(AIndex, pcAskPrice));
    // An ask-price item is never available online, whatever its online cell says.
    P.AvailableOnline = !P.OpenPrice && ParseActiveCell(Cell(AIndex, pcAvailableOnline));
    if (P.OpenPrice) {
        // Ask-price items store a zero price and never deduct stock, overriding the price and
        // deduct-stock cells.
        P.Price = Currency();
        P.DeductStockWhenSold = false;
    }
    // An order cell that gives no value falls back to the row position plus one, e.g. row index 2
    // gives 3.
    P.SortOrder = SortOrderFromCell(Cell(AIndex, pcOrder), AIndex + 1);
    P.IsActive = ParseActiveCell(Cell(AIndex, pcActive));
    // PLU codes are kept as typed, but the comparison ignores case.
    if (CodeAbove(P.PluCode, CodesOf(AAbove, &TPosProduct::PluCode))) {
        AError = "Duplicate PLU code on row " + Row + ".";
        return false;
    }
    return true;
}

void TPluGridModel::StoreRecords(const std::vector<TPosProduct> &ARecords,
                                 const std::vector<int32_t> &ADeletedKeys)
{
    // The files are attached to one connection: the deletions and the list commit once.
    TDbWriteScope Write(FStore, TDbKind::dbCatalog);
    // Product deletion goes through the store itself, not the catalog part, before the list is
    // saved.
    for (const int32_t Id : ADeletedKeys)
        FStore.DeleteProduct(Id);
    FStore.Catalog().SaveProducts(ARecords);
    Write.Commit();
}

// --- add-ons and option items ---

TModifierGridModel::TModifierGridModel(TStore &AStore, const std::string &AModifierType,
                                       const std::string &AItemCaption,
                                       const std::string &ACodePrefix)
    : FStore(AStore), FPickers(AStore), FValues(AStore),
      FModifierType(UpperText(TrimText(AModifierType))), FItemCaption(AItemCaption),
      FCodePrefix(UpperText(TrimText(ACodePrefix)))
{
    // Captions are built from FItemCaption, e.g. "Addon" gives "Edit Addons", "Add Addon" and
    // "Delete this addon?". 1180 wide gives a 1140-wide grid.
    const std::string Lower = LowerText(FItemCaption);
    FLook = WindowLook("Edit " + FItemCaption + "s", 1180, 700, 320, 570, 646, 180, 980);
    SetActionTexts(FLook, "Save " + FItemCaption + "s", "Add " + FItemCaption,
                   "Delete " + FItemCaption, "Delete this " + Lower + "?",
                   FItemCaption + "s saved.");
    // Column "No." is editable text filled with the record's Id, but ReadRecord never reads it, so
    // edits there are not stored.
    FColumns = {{"No.", 70, gckText},
                {FItemCaption + " Code", 130, gckText},
                {FItemCaption + " Name", 300, gckText},
                {"Price Increase", 120, gckText},
                {"Tax Rate", 130, gckToggle},
                {"Current Stock", 110, gckReadOnly},
                {"Minimum Stock", 110, gckText},
                {"Deduct Stock", 120, gckToggle},
                {"Allow Negative Stock", 150, gckToggle},
                {"Order", 80, gckDigits},
                {"Allow Discount", 120, gckToggle},
                {"Active", 90, gckToggle}};
}

std::vector<TPosModifier> TModifierGridModel::LoadRecords()
{
    // Only modifiers of this editor's type are loaded; FModifierType is trimmed and uppercased in
    // the constructor.
    return FStore.Modifiers().LoadAllModifiersByType(FModifierType);
}

TGridRowCells TModifierGridModel::RecordCells(const TPosModifier &M) const
{
    return {IdCell(M.Id),
            M.ModifierCode,
            M.Name,
            AmountCellText(M.PriceDelta),
            TaxRateDisplay(M.TaxRate),
            StockQuantityText(M.CurrentStock),
            StockQuantityText(M.MinimumStockLevel),
            BooleanCellText(M.DeductStockWhenSold),
            BooleanCellText(M.AllowNegativeStock),
            std::to_string(M.SortOrder),
            BooleanCellText(M.AllowDiscount),
            ActiveCell(M.IsActive)};
}

std::string TModifierGridModel::GenerateNewModifierCode() const
{
    // New codes use the trimmed, uppercased prefix passed to the constructor.
    return GenerateListCode(FCodePrefix, 3, CodesOf(Items, &TPosModifier::ModifierCode));
}

TPosModifier TModifierGridModel::NewRecord()
{
    // The same placeholder step as the other editors, followed by the editor's own type and
    // defaults.
    Items.push_back({});
    TPosModifier Modifier;
    Modifier.ModifierCode = GenerateNewModifierCode();
    Items.pop_back();
    Modifier.ModifierType = FModifierType;
    Modifier.Name = "New " + FItemCaption;
    Modifier.TaxRate = NewItemTaxRate(FStore);
    Modifier.AllowNegativeStock = true;
    Modifier.AllowDiscount = true;
    Modifier.SortOrder = EntryCount() + 1;
    Modifier.IsActive = true;
    return Modifier;
}

bool TModifierGridModel::QueueKey(const TPosModifier &ARecord, int32_t &AKey) const
{
    AKey = ARecord.Id;
    return ARecord.Id != 0;
}

bool TModifierGridModel::ToggleCell(int32_t AEntryIndex, int32_t AColumn)
{
    if (AColumn == mcTaxRate)
        SetCell(AEntryIndex, AColumn, ToggledTaxCell(Cell(AEntryIndex, AColumn)));
    else if (AColumn == mcActive)
        SetCell(AEntryIndex, AColumn, ToggledActiveCell(Cell(AEntryIndex, AColumn)));
    else
        return TRecordGridModel::ToggleCell(AEntryIndex, AColumn);
    return true;
}

bool TModifierGridModel::ReadRecord(int32_t AIndex, TPosModifier &M,
                                    const std::vector<TPosModifier> &AAbove, std::string &AError)
{
    // Once per pass, at row 0, the standard rate and the other kind's codes are refreshed from the
    // store.
    if (AIndex == 0) {
        FStandardRate = FValues.StandardTaxRateFraction();
        // The store keeps one code per modifier of either kind.
        const std::string OtherType = FModifierType == MODIFIER_TYPE_OPTION_ITEM
                                          ? MODIFIER_TYPE_ADDON
                                          : MODIFIER_TYPE_OPTION_ITEM;
        FOtherKindCodes.clear();
        for (const TPosModifier &Other : FStore.Modifiers().LoadAllModifiersByType(OtherType))
            FOtherKindCodes.push_back(TrimText(Other.ModifierCode));
    }
    const std::string Row = RowText(AIndex);
    const std::string Lower = LowerText(FItemCaption);
    const std::string Code = TrimText(Cell(AIndex, mcCode));
    const std::string Name = TrimText(Cell(AIndex, mcName));
    // Price and tax start from the stored record, so unedited cells keep their stored values.
    Currency Price = M.PriceDelta;
    double TaxRate = M.TaxRate;
    double MinimumStock = 0.0;
    if (Code.empty())
        AError = "Each " + Lower + " must have a code.";
    else if (Name.empty())
        AError = "Each " + Lower + " must have a name.";
    else if (CellEdited(AIndex, mcPriceIncrease) &&
             !TryReadAmountCell(Cell(AIndex, mcPriceIncrease), Price))
        AError = "Invalid price increase on row " + Row + ".";
    else if (Price < Currency())
        AError = FItemCaption + " price increases cannot be negative.";
    else if (!ReadTaxRateCell(Cell(AIndex, mcTaxRate), CellEdited(AIndex, mcTaxRate), FStandardRate,
                              TaxRate))
        AError = "Tax rate must be Standard Rate or None on row " + Row + ".";
    else if (!TryReadQuantityCell(Cell(AIndex, mcMinimumStock), MinimumStock))
        AError = "Invalid minimum stock on row " + Row + ".";
    if (!AError.empty())
        return false;

    // Reached only when every cell parsed; the record is filled before the duplicate test below.
    M.SortOrder = SortOrderFromCell(Cell(AIndex, mcOrder), AIndex + 1);
    M.ModifierCode = Code;
    M.Name = Name;
    M.PriceDelta = Price;
    M.TaxRate = TaxRate;
    M.MinimumStockLevel = std::max(MinimumStock, 0.0);
    M.DeductStockWhenSold = ParseActiveCell(Cell(AIndex, mcDeductStock));
    M.AllowNegativeStock = ParseActiveCell(Cell(AIndex, mcAllowNegativeStock));
    M.AllowDiscount = ParseActiveCell(Cell(AIndex, mcAllowDiscount));
    M.IsActive = ParseActiveCell(Cell(AIndex, mcActive));
    // A code clashes with rows above or with any modifier of the other kind, ignoring case in
    // both.
    if (CodeAbove(Code, CodesOf(AAbove, &TPosModifier::ModifierCode)) ||
        CodeAbove(Code, FOtherKindCodes)) {
        AError = "Duplicate modifier code on row " + Row + ".";
        return false;
    }
    return true;
}

void TModifierGridModel::StoreRecords(const std::vector<TPosModifier> &ARecords,
                                      const std::vector<int32_t> &ADeletedKeys)
{
    // The files are attached to one connection: the deletions and the list commit once.
    TDbWriteScope Write(FStore, TDbKind::dbCatalog);
    // Modifier deletion goes through the store itself before the modifier list is saved.
    for (const int32_t Id : ADeletedKeys)
        FStore.DeleteModifier(Id);
    FStore.Modifiers().SaveModifiers(ARecords);
    Write.Commit();
}

// --- option menus ---

TOptionMenuGridModel::TOptionMenuGridModel(TStore &AStore)
    : FStore(AStore), FPickers(AStore), FValues(AStore)
{
    // 980 wide gives a 940-wide grid; the close button sits at 780.
    FLook = WindowLook("Edit Option Menus", 980, 680, 400, 540, 616, 180, 780);
    SetActionTexts(FLook, "Save Option Menus", "Add Option Menu", "Delete Option Menu",
                   "Delete this option menu?", "Option menus saved.");
    // ReadRecord and PickCell reach these columns by position: 1 code, 2 name, 3 option items, 4
    // order, 5 active.
    FColumns = {{"ID", 0, gckHidden},        {"Menu Code", 160, gckText},
                {"Menu Name", 300, gckText}, {"Option Items", 280, gckPicker},
                {"Order", 90, gckDigits},    {"Active", 90, gckToggle}};
}

std::vector<TPosOptionMenu> TOptionMenuGridModel::LoadRecords()
{
    return FStore.Modifiers().LoadAllOptionMenus();
}

TGridRowCells TOptionMenuGridModel::RecordCells(const TPosOptionMenu &M) const
{
    return {IdCell(M.Id),
            M.MenuCode,
            M.Name,
            M.OptionItemIds,
            std::to_string(M.SortOrder),
            BooleanCellText(M.IsActive)};
}

std::string TOptionMenuGridModel::GenerateNewMenuCode() const
{
    // New menu codes use the "OM" prefix against the codes in the working list.
    return GenerateListCode("OM", 3, CodesOf(Items, &TPosOptionMenu::MenuCode));
}

TPosOptionMenu TOptionMenuGridModel::NewRecord()
{
    // The same placeholder step as the other editors.
    Items.push_back({});
    TPosOptionMenu Menu;
    Menu.MenuCode = GenerateNewMenuCode();
    Items.pop_back();
    Menu.Name = "New Option Menu";
    Menu.SortOrder = EntryCount() + 1;
    Menu.IsActive = true;
    return Menu;
}

bool TOptionMenuGridModel::QueueKey(const TPosOptionMenu &ARecord, int32_t &AKey) const
{
    AKey = ARecord.Id;
    return ARecord.Id != 0;
}

bool TOptionMenuGridModel::PickCell(int32_t AEntryIndex, int32_t AColumn)
{
    std::string Ids;
    // Only column 3 opens a picker, seeded with the cell's current text; a cancelled picker
    // returns false and leaves the cell unchanged.
    if (AColumn != 3 || !FPickers.SelectOptionItemIdList(Cell(AEntryIndex, AColumn), Ids))
        return false;
    // The working list takes the list only when saving.
    SetCell(AEntryIndex, AColumn, Ids);
    return true;
}

bool TOptionMenuGridModel::ReadRecord(int32_t AIndex, TPosOptionMenu &M,
                                      const std::vector<TPosOptionMenu> &AAbove,
                                      std::string &AError)
{
    // Menu codes are trimmed and uppercased, and item ids are normalized, with Token receiving any
    // text that failed.
    const std::string Code = UpperText(TrimText(Cell(AIndex, 1)));
    const std::string Name = TrimText(Cell(AIndex, 2));
    std::string ItemIds;
    std::string Token;
    if (Code.empty())
        AError = "Each option menu must have a code.";
    else if (Name.empty())
        AError = "Each option menu must have a name.";
    else if (!FValues.NormalizeOptionItemIdList(Cell(AIndex, 3), ItemIds, Token))
        AError = InvalidTokenMessage("option item", Token, AIndex);
    if (!AError.empty())
        return false;
    M.MenuCode = Code;
    M.Name = Name;
    M.OptionItemIds = ItemIds;
    // A blank order cell falls back to the row position plus one.
    M.SortOrder = SortOrderFromCell(Cell(AIndex, 4), AIndex + 1);
    M.IsActive = ParseActiveCell(Cell(AIndex, 5));
    // The record is filled before this test; codes clash ignoring case.
    if (CodeAbove(Code, CodesOf(AAbove, &TPosOptionMenu::MenuCode))) {
        AError = "Duplicate option menu code on row " + RowText(AIndex) + ".";
        return false;
    }
    return true;
}

void TOptionMenuGridModel::StoreRecords(const std::vector<TPosOptionMenu> &ARecords,
                                        const std::vector<int32_t> &ADeletedKeys)
{
    // The files are attached to one connection: the deletions and the list commit once.
    TDbWriteScope Write(FStore, TDbKind::dbCatalog);
    // Option menu deletion goes through the store itself before the menu list is saved.
    for (const int32_t Id : ADeletedKeys)
        FStore.DeleteOptionMenu(Id);
    FStore.Modifiers().SaveOptionMenus(ARecords);
    Write.Commit();
}
