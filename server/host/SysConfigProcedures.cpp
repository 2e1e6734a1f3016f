#include "SysConfigProcedures.h"

#include "HostServices.h"

#include "../../platform/dataset/AppError.h"
#include "../core/CoreTables.h"
#include "../core/ProcedureRegistry.h"
#include "../core/Store.h"

namespace server {

namespace {

const QString kReturnConfig = QStringLiteral("pub_return_sys_config");
const QString kSaveConfig = QStringLiteral("pub_save_sys_Config");
constexpr int kMaxKeyLength = 50;
constexpr int kMaxValueLength = 2000;

ProcResult returnConfig(const ProcCall& call)
{
    if (call.OpCode != 1)
        throw AppError(QStringLiteral("%1不支持操作%2").arg(kReturnConfig).arg(call.OpCode));
    const QVariant v = call.Db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?")
                                          .arg(QLatin1String(core::kConfigTable)),
                                      {call.Text(4)});
    return ProcResult::FromStrings({v.isNull() ? QString() : v.toString()});
}

ProcResult saveConfig(const ProcCall& call)
{
    // Settings hold the whole county's current term and switches: not for every signed-in user.
    if (!isCountyAdministrator(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局管理员才能修改系统设置!"));
    const QString key = call.Text(0).trimmed();
    const QString value = call.Text(1);
    if (key.isEmpty() || key.size() > kMaxKeyLength || value.size() > kMaxValueLength)
        throw AppError(QStringLiteral("系统设置的名称或值不正确"));
    const QString table = QLatin1String(core::kConfigTable);
    Transaction tx(call.Db);
    if (call.Db.ExecCount(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(table),
                          {value, key}) == 0)
        call.Db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(table), {key, value});
    tx.Commit();
    return ProcResult::Empty();
}

} // namespace

void addSysConfigProcedures(ProcedureRegistry& registry)
{
    if (!registry.Find(kReturnConfig))
        registry.Add(kReturnConfig, returnConfig);
    if (!registry.Find(kSaveConfig))
        registry.Add(kSaveConfig, saveConfig, ParamLayout::Free);
}

} // namespace server
