// The writes of the list and catalogue editors in two forms: statement by statement (the
// store's own members) or inside the caller's atomic write, so an editor's queued deletions
// and its whole list go to each database touched in one transaction, all or nothing.
#pragma once

#include "uCatalogueRecords.h"
#include "uStore.h"

#include <functional>
#include <initializer_list>
#include <string>

enum class TWriteMode {
    wmCommitEach = 0,
    wmInAtomicWrite = 1,
};

// One statement: committed by itself, or left in the caller's atomic write.
void ExecWrite(TStore &AStore, TWriteMode AMode, TDbKind AKind, const std::string &ASql,
               const TDbParams &AParams = {});

// Runs AWrite as one write over the databases named (and any other it touches), committed
// once; a failure anywhere rolls all of it back and re-raises.
void RunAtomicWrites(TStore &AStore, std::initializer_list<TDbKind> AKinds,
                     const std::function<void()> &AWrite);

// The forms below run inside the caller's atomic write on the databases named.
// core
void SaveRefundReasonsInTransaction(TStore &AStore, const TRefundReasonArray &AReasons);
void DeleteRefundReasonInTransaction(TStore &AStore, int32_t AReasonId);
void SaveOrderLocationsInTransaction(TStore &AStore, const TOrderLocationArray &ALocations);
void DeleteOrderLocationInTransaction(TStore &AStore, int32_t ALocationId);
void SaveTransferLocationsInTransaction(TStore &AStore, const TTransferLocationArray &ALocations);
void DeleteTransferLocationInTransaction(TStore &AStore, int32_t ALocationId);
// catalog and modifiers
void SaveProductsInTransaction(TStore &AStore, const TPosProductArray &AProducts);
void DeleteProductInTransaction(TStore &AStore, int32_t AProductId);
void SaveModifiersInTransaction(TStore &AStore, const TPosModifierArray &AModifiers);
void DeleteModifierInTransaction(TStore &AStore, int32_t AModifierId);
void SaveOptionMenusInTransaction(TStore &AStore, const TPosOptionMenuArray &AMenus);
void DeleteOptionMenuInTransaction(TStore &AStore, int32_t AOptionMenuId);
// catalog
void SaveMenuPagesInTransaction(TStore &AStore, const TPosMenuPageInfoArray &APages);
void DeleteMenuPageInTransaction(TStore &AStore, const std::string &APageCode);

// The shared bodies: each member of the store calls these with wmCommitEach.
void WriteProducts(TStore &AStore, const TPosProductArray &AProducts, TWriteMode AMode);
void RemoveProduct(TStore &AStore, int32_t AProductId, TWriteMode AMode);
void RenameOpenPrice(TStore &AStore, int32_t AProductId, const std::string &AName,
                     TWriteMode AMode);
void WriteModifiers(TStore &AStore, const TPosModifierArray &AModifiers, TWriteMode AMode);
void RemoveModifier(TStore &AStore, int32_t AModifierId, TWriteMode AMode);
void WriteOptionMenus(TStore &AStore, const TPosOptionMenuArray &AMenus, TWriteMode AMode);
void RemoveOptionMenu(TStore &AStore, int32_t AOptionMenuId, TWriteMode AMode);
void RemoveCsvReference(TStore &AStore, TDbKind AKind, const std::string &ATableName,
                        const std::string &AColumnName, int32_t ARemovedId, TWriteMode AMode);
void WriteMenuPages(TStore &AStore, const TPosMenuPageInfoArray &APages, TWriteMode AMode);
void RemoveMenuPage(TStore &AStore, const std::string &APageCode, TWriteMode AMode);
