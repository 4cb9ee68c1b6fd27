#include "uCoreSettings.h"

#include "uCoreStore.h"
#include "uStore.h"
#include "uStoreSql.h"

namespace {

const char SQL_READ_SETTING[] = "SELECT v FROM app_settings WHERE k=:p1 LIMIT 1;";
const char SQL_WRITE_SETTING[] = "INSERT OR REPLACE INTO app_settings (k, v) VALUES (:p1, :p2);";

} // namespace

bool TCoreSettingsStore::Read(const std::string &AKey, std::string &AValue)
{
    auto Query = FStore.Sql().OpenQuery(TDbKind::dbCore, SQL_READ_SETTING, {AKey});
    if (Query->Eof())
        return false;
    AValue = Query->AsStringAt(0);
    return true;
}

void TCoreSettingsStore::Write(const std::string &AKey, const std::string &AValue)
{
    FStore.Sql().ExecSQL(TDbKind::dbCore, SQL_WRITE_SETTING, {AKey, AValue});
}

void TCoreSettingsStore::WriteInWrite(const std::string &AKey, const std::string &AValue)
{
    FStore.Sql().ExecSQLInTransaction(TDbKind::dbCore, SQL_WRITE_SETTING, {AKey, AValue});
}

void TCoreSettingsStore::WriteAll(const TCoreSettingValues &AValues)
{
    TDbWriteScope Write(FStore, TDbKind::dbCore);
    for (const auto &[Key, Value] : AValues)
        WriteInWrite(Key, Value);
    Write.Commit();
}

std::string TCoreSettingsStore::DeviceId()
{
    return FStore.Sql().QueryString(
        TDbKind::dbCore, "SELECT COALESCE(device_id,'') FROM device_info WHERE id=1 LIMIT 1;", {},
        std::string());
}

TCoreSettingsStore TCoreStore::Settings()
{
    return TCoreSettingsStore(FStore);
}
