// The two commit forms shared by the editors' writes, and the atomic write over several
// databases that an editor's save runs in.
#include "uDbCatalogEdits.h"
#include "uStoreSql.h"

void ExecWrite(TStore &AStore, TWriteMode AMode, TDbKind AKind, const std::string &ASql,
               const TDbParams &AParams)
{
    if (AMode == TWriteMode::wmInAtomicWrite)
        AStore.Sql().ExecSQLInTransaction(AKind, ASql, AParams);
    else
        AStore.Sql().ExecSQL(AKind, ASql, AParams);
}

void RunAtomicWrites(TStore &AStore, std::initializer_list<TDbKind> AKinds,
                     const std::function<void()> &AWrite)
{
    // The files are attached to one connection: a single write over them commits once, so a
    // crash leaves every file as it was or every file saved.
    TDbWriteScope Write(AStore, AKinds.size() > 0 ? *AKinds.begin() : TDbKind::dbCore);
    AWrite();
    Write.Commit();
}

void SaveProductsInTransaction(TStore &AStore, const TPosProductArray &AProducts)
{
    WriteProducts(AStore, AProducts, TWriteMode::wmInAtomicWrite);
}

void DeleteProductInTransaction(TStore &AStore, int32_t AProductId)
{
    RemoveProduct(AStore, AProductId, TWriteMode::wmInAtomicWrite);
}

void SaveModifiersInTransaction(TStore &AStore, const TPosModifierArray &AModifiers)
{
    WriteModifiers(AStore, AModifiers, TWriteMode::wmInAtomicWrite);
}

void DeleteModifierInTransaction(TStore &AStore, int32_t AModifierId)
{
    RemoveModifier(AStore, AModifierId, TWriteMode::wmInAtomicWrite);
}

void SaveOptionMenusInTransaction(TStore &AStore, const TPosOptionMenuArray &AMenus)
{
    WriteOptionMenus(AStore, AMenus, TWriteMode::wmInAtomicWrite);
}

void DeleteOptionMenuInTransaction(TStore &AStore, int32_t AOptionMenuId)
{
    RemoveOptionMenu(AStore, AOptionMenuId, TWriteMode::wmInAtomicWrite);
}

void SaveMenuPagesInTransaction(TStore &AStore, const TPosMenuPageInfoArray &APages)
{
    WriteMenuPages(AStore, APages, TWriteMode::wmInAtomicWrite);
}

void DeleteMenuPageInTransaction(TStore &AStore, const std::string &APageCode)
{
    RemoveMenuPage(AStore, APageCode, TWriteMode::wmInAtomicWrite);
}
