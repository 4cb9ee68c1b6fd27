// The writes of the list and catalogue editors in two forms: statement by statement (the
// store's own members) or inside the caller's atomic write, so an editor's queued deletions
// and its whole list go to each database touched in one transaction, all or nothing.
#pragma once

#include "uDbManager.h"

#include <functional>
#include <initializer_list>
#include <string>

enum class TWriteMode {
    wmCommitEach = 0,
    wmInAtomicWrite = 1,
};

// One statement: committed by itself, or left in the caller's atomic write.
void ExecWrite(TDbManager &AStore, TWriteMode AMode, TDbKind AKind, const std::string &ASql,
               const TDbParams &AParams = {});

// Runs AWrite as one write over the databases named (and any other it touches), committed
// once; a failure anywhere rolls all of it back and re-raises.
void RunAtomicWrites(TDbManager &AStore, std::initializer_list<TDbKind> AKinds,
                     const std::function<void()> &AWrite);

// The forms below run inside the caller's atomic write on the databases named.
// core
void SaveRefundReasonsInTransaction(TDbManager &AStore, const TRefundReasonArray &AReasons);
void DeleteRefundReasonInTransaction(TDbManager &AStore, int32_t AReasonId);
void SaveOrderLocationsInTransaction(TDbManager &AStore, const TOrderLocationArray &ALocations);
void DeleteOrderLocationInTransaction(TDbManager &AStore, int32_t ALocationId);
void SaveTransferLocationsInTransaction(TDbManager &AStore,
                                        const TTransferLocationArray &ALocations);
void DeleteTransferLocationInTransaction(TDbManager &AStore, int32_t ALocationId);
// catalog and modifiers
void SaveProductsInTransaction(TDbManager &AStore, const TPosProductArray &AProducts);
void DeleteProductInTransaction(TDbManager &AStore, int32_t AProductId);
void SaveModifiersInTransaction(TDbManager &AStore, const TPosModifierArray &AModifiers);
void DeleteModifierInTransaction(TDbManager &AStore, int32_t AModifierId);
void SaveOptionMenusInTransaction(TDbManager &AStore, const TPosOptionMenuArray &AMenus);
void DeleteOptionMenuInTransaction(TDbManager &AStore, int32_t AOptionMenuId);
// catalog
void SaveMenuPagesInTransaction(TDbManager &AStore, const TPosMenuPageInfoArray &APages);
void DeleteMenuPageInTransaction(TDbManager &AStore, const std::string &APageCode);

// The shared bodies: each member of the store calls these with wmCommitEach.
void WriteProducts(TDbManager &AStore, const TPosProductArray &AProducts, TWriteMode AMode);
void RemoveProduct(TDbManager &AStore, int32_t AProductId, TWriteMode AMode);
void RenameOpenPrice(TDbManager &AStore, int32_t AProductId, const std::string &AName,
                     TWriteMode AMode);
void WriteModifiers(TDbManager &AStore, const TPosModifierArray &AModifiers, TWriteMode AMode);
void RemoveModifier(TDbManager &AStore, int32_t AModifierId, TWriteMode AMode);
void WriteOptionMenus(TDbManager &AStore, const TPosOptionMenuArray &AMenus, TWriteMode AMode);
void RemoveOptionMenu(TDbManager &AStore, int32_t AOptionMenuId, TWriteMode AMode);
void RemoveCsvReference(TDbManager &AStore, TDbKind AKind, const std::string &ATableName,
                        const std::string &AColumnName, int32_t ARemovedId, TWriteMode AMode);
void WriteMenuPages(TDbManager &AStore, const TPosMenuPageInfoArray &APages, TWriteMode AMode);
void RemoveMenuPage(TDbManager &AStore, const std::string &APageCode, TWriteMode AMode);
