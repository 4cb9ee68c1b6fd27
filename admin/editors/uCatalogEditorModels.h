// The working copies of the list and catalogue editors, one model per editor on the common
// grid-editor body: refund reasons, order and transfer locations, menu levels, PLUs, add-ons
// and option items, and option menus. No widgets; the picker cells open the pickers.
#pragma once

#include "uCatalogueRecords.h"
#include "uEditorGridValues.h"
#include "uEditorPickers.h"
#include "uGridEditorModel.h"

#include <functional>
#include <memory>
#include <string>

// Only referenced by the models, so a declaration is enough here.
class TStore;

// Refund reasons, order locations and transfer locations: a text and an active flag.
template <typename TRecord> struct TSimpleListSetup {
    // Passed back unchanged by Look().
    TGridEditorLook Look;
    std::string TextHeading;
    std::string NewText;
    std::string EmptyTextMessage;
    // Selects which string member of TRecord holds a row's text, so one template serves record
    // types whose text field has different names.
    std::string TRecord::*Text = nullptr;
    // Called by LoadRecords each time the base asks for the rows; if it is empty, the call throws
    // std::bad_function_call.
    std::function<std::vector<TRecord>()> LoadAll;
    // Receives the rows to keep and the keys of deleted rows, in the same form StoreRecords gets
    // them.
    std::function<void(const std::vector<TRecord> &, const std::vector<int32_t> &)> Store;
};

// Model for the three text-and-flag lists, keyed by int32_t. Loading and storing are not done
// here: LoadRecords and StoreRecords only call the callbacks in the setup, so each list's store
// access lives in its setup.
template <typename TRecord> class TSimpleListModel : public TRecordGridModel<TRecord, int32_t> {
public:
    // The setup is held by value in FSetup for the model's whole life.
    explicit TSimpleListModel(TSimpleListSetup<TRecord> ASetup);
    const TGridEditorLook &Look() const override { return FSetup.Look; }
    const std::vector<TGridColumn> &Columns() const override { return FColumns; }

protected:
    std::vector<TRecord> LoadRecords() override { return FSetup.LoadAll(); }
    TGridRowCells RecordCells(const TRecord &ARecord) const override;
    TRecord NewRecord() override;
    bool QueueKey(const TRecord &ARecord, int32_t &AKey) const override;
    bool ReadRecord(int32_t AIndex, TRecord &ARecord, const std::vector<TRecord> &AAbove,
                    std::string &AError) override;
    void StoreRecords(const std::vector<TRecord> &ARecords,
                      const std::vector<int32_t> &ADeletedKeys) override
    {
        // Forwarded unchanged, so whatever the callback throws reaches the caller of StoreRecords.
        FSetup.Store(ARecords, ADeletedKeys);
    }

private:
    TSimpleListSetup<TRecord> FSetup;
    // Returned by reference from Columns(), so it must stay unchanged while a caller holds that
    // reference.
    std::vector<TGridColumn> FColumns;
};

// The three lists of the core database, each over the store it is built with.
class TRefundReasonGridModel : public TSimpleListModel<TRefundReason> {
public:
    // Keeps nothing of its own beyond the base; the store goes only into the setup it builds.
    explicit TRefundReasonGridModel(TStore &AStore);
};

class TOrderLocationGridModel : public TSimpleListModel<TOrderLocation> {
public:
    explicit TOrderLocationGridModel(TStore &AStore);
};

class TTransferLocationGridModel : public TSimpleListModel<TTransferLocation> {
public:
    explicit TTransferLocationGridModel(TStore &AStore);
};

// Menu levels: pages known by their codes; the first row is the default page.
class TMenuLevelGridModel : public TRecordGridModel<TPosMenuPageInfo, std::string> {
public:
    // Holds AStore by reference in FStore, so the model must not outlive the store.
    explicit TMenuLevelGridModel(TStore &AStore);
    const TGridEditorLook &Look() const override { return FLook; }
    const std::vector<TGridColumn> &Columns() const override { return FColumns; }
    std::string DeleteRefusal(int32_t AEntryIndex) const override;
    // Public and const, so callers can ask for a code without changing the model's rows.
    std::string GeneratePageCode() const;

protected:
    std::vector<TPosMenuPageInfo> LoadRecords() override;
    TGridRowCells RecordCells(const TPosMenuPageInfo &ARecord) const override;
    TPosMenuPageInfo NewRecord() override;
    // Keyed by std::string page code, unlike the other models here, which use int32_t.
    bool QueueKey(const TPosMenuPageInfo &ARecord, std::string &AKey) const override;
    bool ReadRecord(int32_t AIndex, TPosMenuPageInfo &ARecord,
                    const std::vector<TPosMenuPageInfo> &AAbove, std::string &AError) override;
    void StoreRecords(const std::vector<TPosMenuPageInfo> &ARecords,
                      const std::vector<std::string> &ADeletedKeys) override;

private:
    // A reference, so the store must outlive the model.
    TStore &FStore;
    TGridEditorLook FLook;
    std::vector<TGridColumn> FColumns;
};

// Products.
class TPluGridModel : public TRecordGridModel<TPosProduct, int32_t> {
public:
    // Values run from 0 (pcId) to 18 (pcActive) in declaration order; inserting a column shifts
    // every later index, including any value passed as AColumn to ToggleCell or PickCell.
    enum TColumn {
        pcId = 0,
        pcCode,
        pcName,
        pcGroup,
        pcDepartment,
        pcPrice,
        pcTaxRate,
        pcAddons,
        pcOptionMenus,
        pcButtonColour,
        pcCurrentStock,
        pcMinimumStock,
        pcDeductStock,
        pcAllowNegativeStock,
        pcAllowDiscount,
        pcAvailableOnline,
        pcAskPrice,
        pcOrder,
        pcActive
    };
    explicit TPluGridModel(TStore &AStore);
    const TGridEditorLook &Look() const override { return FLook; }
    const std::vector<TGridColumn> &Columns() const override { return FColumns; }
    // Const, so it reads the current rows without changing them.
    std::string GenerateNewPluCode() const;

protected:
    std::vector<TPosProduct> LoadRecords() override;
    TGridRowCells RecordCells(const TPosProduct &ARecord) const override;
    TPosProduct NewRecord() override;
    bool QueueKey(const TPosProduct &ARecord, int32_t &AKey) const override;
    bool ReadRecord(int32_t AIndex, TPosProduct &ARecord, const std::vector<TPosProduct> &AAbove,
                    std::string &AError) override;
    void StoreRecords(const std::vector<TPosProduct> &ARecords,
                      const std::vector<int32_t> &ADeletedKeys) override;
    // Overridden only by this model and the modifier model in this header.
    bool ToggleCell(int32_t AEntryIndex, int32_t AColumn) override;
    // Overridden only by this model and the option menu model in this header.
    bool PickCell(int32_t AEntryIndex, int32_t AColumn) override;

private:
    TStore &FStore;
    const TEditorPickers FPickers;
    const TEditorGridValues FValues;
    TGridEditorLook FLook;
    std::vector<TGridColumn> FColumns;
    // Starts at 0.2 for each new model.
    double FStandardRate = 0.2;
};

// Add-ons or option items, by the kind given.
class TModifierGridModel : public TRecordGridModel<TPosModifier, int32_t> {
public:
    // Runs from 0 (mcId) to 11 (mcActive); unlike the PLU columns, the order column comes before
    // allow-discount here, so the two enums cannot be used in place of each other.
    enum TColumn {
        mcId = 0,
        mcCode,
        mcName,
        mcPriceIncrease,
        mcTaxRate,
        mcCurrentStock,
        mcMinimumStock,
        mcDeductStock,
        mcAllowNegativeStock,
        mcOrder,
        mcAllowDiscount,
        mcActive
    };
    // One class serves add-ons and option items; the three strings are copied into the std::string
    // fields below and set the kind, the caption word and the code prefix.
    TModifierGridModel(TStore &AStore, const std::string &AModifierType,
                       const std::string &AItemCaption, const std::string &ACodePrefix);
    const TGridEditorLook &Look() const override { return FLook; }
    const std::vector<TGridColumn> &Columns() const override { return FColumns; }
    std::string GenerateNewModifierCode() const;

protected:
    std::vector<TPosModifier> LoadRecords() override;
    TGridRowCells RecordCells(const TPosModifier &ARecord) const override;
    TPosModifier NewRecord() override;
    bool QueueKey(const TPosModifier &ARecord, int32_t &AKey) const override;
    bool ReadRecord(int32_t AIndex, TPosModifier &ARecord, const std::vector<TPosModifier> &AAbove,
                    std::string &AError) override;
    void StoreRecords(const std::vector<TPosModifier> &ARecords,
                      const std::vector<int32_t> &ADeletedKeys) override;
    bool ToggleCell(int32_t AEntryIndex, int32_t AColumn) override;

private:
    TStore &FStore;
    const TEditorPickers FPickers;
    const TEditorGridValues FValues;
    // Copied at construction; the model's kind does not change afterwards.
    std::string FModifierType;
    std::string FItemCaption;
    std::string FCodePrefix;
    TGridEditorLook FLook;
    std::vector<TGridColumn> FColumns;
    double FStandardRate = 0.2;
    std::vector<std::string> FOtherKindCodes;
};

// Option menus.
class TOptionMenuGridModel : public TRecordGridModel<TPosOptionMenu, int32_t> {
public:
    // Like the PLU model, it keeps a store reference, pickers and grid values.
    explicit TOptionMenuGridModel(TStore &AStore);
    const TGridEditorLook &Look() const override { return FLook; }
    const std::vector<TGridColumn> &Columns() const override { return FColumns; }
    std::string GenerateNewMenuCode() const;

protected:
    std::vector<TPosOptionMenu> LoadRecords() override;
    TGridRowCells RecordCells(const TPosOptionMenu &ARecord) const override;
    TPosOptionMenu NewRecord() override;
    bool QueueKey(const TPosOptionMenu &ARecord, int32_t &AKey) const override;
    bool ReadRecord(int32_t AIndex, TPosOptionMenu &ARecord,
                    const std::vector<TPosOptionMenu> &AAbove, std::string &AError) override;
    void StoreRecords(const std::vector<TPosOptionMenu> &ARecords,
                      const std::vector<int32_t> &ADeletedKeys) override;
    // Overrides PickCell but not ToggleCell.
    bool PickCell(int32_t AEntryIndex, int32_t AColumn) override;

private:
    TStore &FStore;
    const TEditorPickers FPickers;
    const TEditorGridValues FValues;
    TGridEditorLook FLook;
    std::vector<TGridColumn> FColumns;
};
