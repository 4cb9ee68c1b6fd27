// The two commit forms shared by the editors' writes, and the atomic write over several
// databases that an editor's save runs in.
#include "uDbCatalogEdits.h"

#include <vector>

void ExecWrite(TDbManager &AStore, TWriteMode AMode, TDbKind AKind, const std::string &ASql,
               const TDbParams &AParams)
{
    if (AMode == TWriteMode::wmInAtomicWrite)
        AStore.ExecSQLInTransaction(AKind, ASql, AParams);
    else
        AStore.ExecSQL(AKind, ASql, AParams);
}

void RunAtomicWrites(TDbManager &AStore, std::initializer_list<TDbKind> AKinds,
                     const std::function<void()> &AWrite)
{
    std::vector<TDbKind> Begun;
    try {
        for (const TDbKind Kind : AKinds) {
            AStore.BeginAtomicWrite(Kind);
            Begun.push_back(Kind);
        }
        AWrite();
        // Each database commits once everything is written; a late failure still rolls back
        // whatever has not committed yet.
        while (!Begun.empty()) {
            AStore.CommitAtomicWrite(Begun.front());
            Begun.erase(Begun.begin());
        }
    } catch (...) {
        for (const TDbKind Kind : Begun)
            AStore.RollbackAtomicWrite(Kind);
        throw;
    }
}

void SaveProductsInTransaction(TDbManager &AStore, const TPosProductArray &AProducts)
{
    WriteProducts(AStore, AProducts, TWriteMode::wmInAtomicWrite);
}

void DeleteProductInTransaction(TDbManager &AStore, int32_t AProductId)
{
    RemoveProduct(AStore, AProductId, TWriteMode::wmInAtomicWrite);
}

void SaveModifiersInTransaction(TDbManager &AStore, const TPosModifierArray &AModifiers)
{
    WriteModifiers(AStore, AModifiers, TWriteMode::wmInAtomicWrite);
}

void DeleteModifierInTransaction(TDbManager &AStore, int32_t AModifierId)
{
    RemoveModifier(AStore, AModifierId, TWriteMode::wmInAtomicWrite);
}

void SaveOptionMenusInTransaction(TDbManager &AStore, const TPosOptionMenuArray &AMenus)
{
    WriteOptionMenus(AStore, AMenus, TWriteMode::wmInAtomicWrite);
}

void DeleteOptionMenuInTransaction(TDbManager &AStore, int32_t AOptionMenuId)
{
    RemoveOptionMenu(AStore, AOptionMenuId, TWriteMode::wmInAtomicWrite);
}

void SaveMenuPagesInTransaction(TDbManager &AStore, const TPosMenuPageInfoArray &APages)
{
    WriteMenuPages(AStore, APages, TWriteMode::wmInAtomicWrite);
}

void DeleteMenuPageInTransaction(TDbManager &AStore, const std::string &APageCode)
{
    RemoveMenuPage(AStore, APageCode, TWriteMode::wmInAtomicWrite);
}
