// Settings, school data and the checks of the student record: "pub_return_sys_config",
// "pub_save_sys_Config", "pub_open_sys_config_school", "pub_open_xx_xx", "pub_open_sys_file",
// "pub_return_max_stu", "pub_return_check_sxm", "pub_return_sfz_count".
#include "protocol/Core.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/core/Core.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/core/SettingsKeys.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"
#include "protocol/SystemSettings.h"

namespace server {
namespace procs {

namespace {

constexpr int kClassAdjustmentNode = 32;
// The pages that write settings: the school list (its locks) and the general settings.
constexpr int kSchoolListNode = 11;
constexpr int kGeneralSettingsNode = 851;

// A school of this server's county that keeps a roll (not a kindergarten).
bool IsCountySchool(Store& db, const QString& xxdm)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ? AND JYJSXM = ? AND COALESCE(SFYEB, '') <> '是'")
                          .arg(QLatin1String(core::kSchoolTable)),
                      {xxdm, Setting(db, QLatin1String(core::kCfgCounty))})
                .isNull();
}

constexpr int kMaxKeyLength = 50;
constexpr int kMaxValueLength = 2000;

// "pub_return_sys_config"
//   executed, op 1: [value] ("" when not set);
//   opened, op 2: every setting, CONFIGNAME and CONFIGVALUE.
ProcResult ReturnConfig(const ProcCall& call)
{
    if (call.OpCode == 1)
        return ProcResult::FromStrings({Setting(call.Db, call.Text("key"))});
    if (call.OpCode == 2) {
        const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT CONFIG_KEY, CONFIG_VALUE FROM %1 ORDER BY CONFIG_KEY")
                                                          .arg(QLatin1String(core::kConfigTable)));
        return ProcResult::FromPacket(Packet(call.Db,
                                             {Field(QStringLiteral("CONFIGNAME"), ColumnType::Text, kMaxKeyLength),
                                              Field(QStringLiteral("CONFIGVALUE"), ColumnType::Text, kMaxValueLength)},
                                             {ColumnType::Text, ColumnType::Text}, rows));
    }
    UnknownOperation(call);
}

// "pub_save_sys_Config": no session values. A bureau user writes the keys of the pages his
// functions open; the administrator, who holds every function, also the keys no page writes.
ProcResult SaveConfig(const ProcCall& call)
{
    if (!protocol::KeepsCountySettings(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能修改系统设置!"));
    const QString key = call.Text("key").trimmed();
    if (!protocol::IsBureauAdmin(call.Session.UserKind)) {
        const bool lock = key == protocol::KeyOf(protocol::SystemSetting::SortNumbersLocked)
            || key == protocol::KeyOf(protocol::SystemSetting::ExamCodesLocked);
        const bool general = !lock && GeneralSettingKeys().contains(key);
        if (!(lock && rights::HoldsAnyFunction(call.Db, call.Session, {kSchoolListNode}))
            && !(general && rights::HoldsAnyFunction(call.Db, call.Session, {kGeneralSettingsNode})))
            throw AppError(QStringLiteral("您没有修改系统设置%1的权限").arg(key));
    }
    const QString value = call.Text("value");
    if (key.isEmpty() || key.size() > kMaxKeyLength || value.size() > kMaxValueLength)
        throw AppError(QStringLiteral("系统设置的名称或值不正确"));
    CheckSettingValue(call.Db, key, value);
    const QString table = QLatin1String(core::kConfigTable);
    Transaction tx(call.Db);
    const QList<QVariantList> stored =
        call.Db.Rows(QStringLiteral("SELECT CONFIG_VALUE FROM %1 WHERE CONFIG_KEY = ?").arg(table), {key});
    const QString old = stored.isEmpty() || stored[0][0].isNull() ? QString() : stored[0][0].toString();
    if (stored.isEmpty())
        call.Db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(table), {key, value});
    else
        call.Db.Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(table), {value, key});
    // Who changed a county-wide switch, and from what, is kept with it.
    if (stored.isEmpty() || old != value) {
        WriteChangeLog(call.Db, call.Session, table, key, stored.isEmpty() ? QStringLiteral("I") : QStringLiteral("U"),
                       {{QStringLiteral("CONFIG_VALUE"), stored.isEmpty() ? QVariant() : QVariant(old), value}});
        rights::WriteSystemLog(call.Db, call.Session, QString::fromUtf8(rights::kEventSettingsChanged), key);
    }
    tx.Commit();
    return ProcResult::Empty();
}

// "pub_open_sys_config_school": one row XXDM, CONFIGNAME, CONFIGVALUE ("" when the school has no
// value).
ProcResult SchoolConfig(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString key = call.Text("key").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QVariant value = call.Db.Scalar(
        QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG_SCHOOL WHERE XXDM = ? AND CONFIG_KEY = ?"), {xxdm, key});
    return ProcResult::FromPacket(Packet(call.Db,
                                         {Field(QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth),
                                          Field(QStringLiteral("CONFIGNAME"), ColumnType::Text, kMaxKeyLength),
                                          Field(QStringLiteral("CONFIGVALUE"), ColumnType::Text, kMaxValueLength)},
                                         {ColumnType::Text, ColumnType::Text, ColumnType::Text},
                                         {{xxdm, key, value.isNull() ? QString() : value.toString()}}));
}

// "pub_open_xx_xx": the school's row: code, name, type, schooling system, exam code
// and the yes/no flags.
RowsQuery SchoolInfo()
{
    RowsQuery q;
    q.From = QLatin1String(core::kSchoolTable);
    q.Columns = QStringLiteral("XXDM, XXMC, XXLXM, YJNZM, QTDM, SFFSB, SFYEB, SFXQB, SFXXB, SFCZB, SFGZB, SFZCB, SFZGB, "
                               "SFMRB, SFLYB, SFRZB, SFMK, SFZHGZ, SFZXXX")
                    .split(QStringLiteral(", "));
    q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
    return q;
}

// "pub_open_sys_file": the system files LFileName, Ver.
RowsQuery SystemFiles()
{
    RowsQuery q;
    q.From = QStringLiteral("SYS_FILE");
    q.Columns = {QStringLiteral("LFileName"), QStringLiteral("Ver")};
    q.OrderBy = QStringLiteral("LFileName");
    return q;
}

// "pub_return_max_stu": a school within the caller's scope is answered, and the school a
// class adjustment may move a class into (function 32 moves classes between schools).
ProcResult MaxStudents(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const int adding = call.Int("adding");
    if (!rights::InSchoolScope(call.Db, call.Session, xxdm)
        && !(rights::HoldsAnyFunction(call.Db, call.Session, {kClassAdjustmentNode}) && IsCountySchool(call.Db, xxdm)))
        rights::RequireSchoolScope(call, xxdm);
    const StudentLimit l = CheckStudentLimit(call.Db, xxdm, call.Text("grade").trimmed(), call.Text("year").trimmed(),
                                             call.Text("term").trimmed(), call.Text("class").trimmed(), adding);
    return ProcResult::FromStrings({QString::number(l.Limit), l.Message});
}

// "pub_return_check_sxm": raises unless this server is the
// record server of that county and works in that school year and term.
ProcResult CheckCounty(const ProcCall& call)
{
    const QString sxm = call.Text("county").trimmed();
    const QString appId = call.Text("app").trimmed();
    const QString xn = call.Text("year").trimmed();
    const QString xq = call.Text("term").trimmed();
    if (appId != QLatin1String("2") || sxm.isEmpty() || sxm != Setting(call.Db, QLatin1String(core::kCfgCounty)))
        throw AppError(QStringLiteral("该服务器不是县区%1的学籍服务器").arg(Shown(sxm)));
    const QString serverXn = Setting(call.Db, QLatin1String(core::kCfgSchoolYear));
    const QString serverXq = Setting(call.Db, QLatin1String(core::kCfgTerm));
    if (xn != serverXn || xq != serverXq)
        throw AppError(QStringLiteral("该县区服务器的当前学期是%1学年%2学期，与%3学年%4学期不符")
                           .arg(serverXn, serverXq, Shown(xn), Shown(xq)));
    return ProcResult::FromStrings({QStringLiteral("1")});
}

// "pub_return_sfz_count": how many other students of the county hold the number.
ProcResult SfzCount(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    const QString sfz = call.Text("number").trimmed().toUpper();
    if (sfz.isEmpty())
        return ProcResult::FromStrings({QString(), QStringLiteral("0")});
    // This county's students only: the province's count is the sum of every county's answer.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE SFZ = ? AND JYJSXM = ?");
    QVariantList binds{sfz, Setting(call.Db, QLatin1String(core::kCfgCounty))};
    if (!xh.isEmpty()) {
        sql += QStringLiteral(" AND XH <> ?");
        binds.append(xh);
    }
    const int count = call.Db.Scalar(sql, binds).toInt();
    const QString message = count > 0 ? SfzCountText(count, sfz) : QString();
    return ProcResult::FromStrings({message, QString::number(count)});
}

ProcedureDef ReturnConfigProcedure()
{
    return Procedure(protocol::pub_return_sys_config::Proc, QLatin1String(rights::kRightLogin)).ExecReads(1, ReturnConfig).Open(2, ReturnConfig);
}

ProcedureDef SaveConfigProcedure()
{
    // The keys it takes come with it.
    RegisterGeneralSettingKeys();
    return Procedure(protocol::pub_save_sys_Config::Proc, rights::Nodes({kSchoolListNode, kGeneralSettingsNode}))
        .Exec(0, SaveConfig)
        .Logs({0}, [](const ProcCall& call) { return LogEntry{QString::fromUtf8(rights::kEventSettingsChanged), call.Text("key").trimmed()}; });
}

} // namespace

StudentLimit CheckStudentLimit(Store& db, const QString& xxdm, const QString& njm, const QString& xn, const QString& xq,
                               const QString& bjbh, int adding)
{
    bool vocational = false;
    if (njm.startsWith(u'3')) {
        const QVariant type =
            db.Scalar(QStringLiteral("SELECT BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, xn, xq});
        const QString t = type.toString();
        vocational = type.isValid() && t != QLatin1String("01") && t != QLatin1String("02") && t != QLatin1String("03");
    }
    const QVariant limitValue = db.Scalar(QStringLiteral("SELECT %1 FROM XS_JBXX_CONFIG_ZS WHERE XXDM = ? AND NJM = ? AND XN = ?")
                                              .arg(vocational ? QStringLiteral("MAXZG") : QStringLiteral("MaxStu")),
                                          {xxdm, njm, xn});
    StudentLimit l;
    l.Limit = limitValue.isNull() ? -1 : limitValue.toInt();
    if (l.Limit < 0) {
        l.Limit = -1;
        return l;
    }
    if (l.Limit == 0) {
        l.Message = QStringLiteral("教育局已禁止该年级录入或转入学生");
        return l;
    }
    // Pupils in school in the grade (for senior grades: in classes of the same kind).
    QString sql = QStringLiteral("SELECT COUNT(*) FROM XS_JBXX S WHERE S.XXDM = ? AND S.NJM = ? AND S.XSZT = '01'");
    QVariantList binds{xxdm, njm};
    if (njm.startsWith(u'3')) {
        sql += QStringLiteral(" AND %1 (SELECT 1 FROM XX_BJ B WHERE B.XXDM = S.XXDM AND B.BJBH = S.BJBH AND B.XN = ? AND B.XQ = ?"
                              " AND B.BJLXM NOT IN ('01', '02', '03'))")
                   .arg(vocational ? QStringLiteral("EXISTS") : QStringLiteral("NOT EXISTS"));
        binds += {xn, xq};
    }
    const int current = db.Scalar(sql, binds).toInt();
    if (current + adding > l.Limit)
        l.Message = QStringLiteral("该年级现有%1名学生，再增加%2名将超过教育局设定的最大学生数(%3名)").arg(current).arg(adding).arg(l.Limit);
    return l;
}

void AddConfigProcedures(ProcedureRegistry& registry)
{
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(ReturnConfigProcedure());
    registry.Add(SaveConfigProcedure());
    registry.Add(Procedure(protocol::pub_open_sys_config_school::Proc, login).Open(kEveryOp, SchoolConfig));
    registry.Add(Procedure(protocol::pub_open_xx_xx::Proc, login)
                     .Open(0, Rows(SchoolInfo())));
    registry.Add(Procedure(protocol::pub_open_sys_file::Proc, login).Open(kEveryOp, Rows(SystemFiles())));
    registry.Add(Procedure(protocol::pub_return_max_stu::Proc, login).ExecReads(0, MaxStudents));
    // Both are asked by clients of other counties: the county check before reading its schools,
    // and the count of holders of an identity-card number, which every county answers for
    // itself so that a client can sum the province.
    registry.Add(Procedure(protocol::pub_return_check_sxm::Proc, login).ExecReads(0, CheckCounty).FromOtherCounty());
    registry.Add(Procedure(protocol::pub_return_sfz_count::Proc, login).ExecReads(0, SfzCount).FromOtherCounty());
}

} // namespace procs

void RegisterSettingsProcedures(ProcedureRegistry& registry)
{
    if (!registry.Find(QLatin1String(protocol::pub_return_sys_config::Proc.Name)))
        registry.Add(procs::ReturnConfigProcedure());
    if (!registry.Find(QLatin1String(protocol::pub_save_sys_Config::Proc.Name)))
        registry.Add(procs::SaveConfigProcedure());
}

} // namespace server
