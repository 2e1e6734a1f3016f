// The bureau's record ("open_sys_xianzb"), the county's schools ("open_xx_xx",
// "open_xx_xx_insertedit") and what the server refuses in the change sets of their pages.
#include "server/procedures/organisation/Organisation.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/ClassKinds.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"
#include "protocol/SchoolCodeLocks.h"
#include "protocol/SystemSettings.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/PasswordHash.h"
#include "server/procedures/Procedures.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/UserKind.h"

#include <QRegularExpression>
#include <QUuid>

#include <algorithm>

namespace server::procs {

namespace org {

const QStringList& ClassTypeFlags()
{
    static const QStringList flags = QStringLiteral("SFYEB SFXQB SFXXB SFCZB SFGZB SFZCB SFZGB SFMRB SFLYB SFRZB").split(QLatin1Char(' '));
    return flags;
}

void RequireFunction(const ProcCall& call, int node)
{
    if (!rights::HoldsAnyFunction(call.Db, call.Session, {node}))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

void RequireBureauKind(const SessionContext& s)
{
    if (!protocol::IsBureau(s.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能进行此操作"));
}

namespace {

struct FlagRule {
    const char* Flag;
    const char* Label;
    const char* Classes;  // condition on XX_BJ b of the term; empty: the kindergarten's classes
    const char* Students; // condition on XS_JBXX s in school; empty: none
};

const QList<FlagRule>& FlagRules()
{
    static const QList<FlagRule> rules{
        {"SFYEB", "幼儿班", "", ""},
        {"SFXQB", "学前班", nullptr, nullptr},
        {"SFXXB", "小学班", "b.NJM LIKE '1%'", "s.NJM LIKE '1%'"},
        {"SFCZB", "初中班", "b.NJM LIKE '2%' AND COALESCE(b.BJLXM, '') <> '04'", nullptr},
        {"SFZCB", "职初班", "b.NJM LIKE '2%' AND b.BJLXM = '04'", nullptr},
        {"SFGZB", "高中班", "b.NJM LIKE '3%' AND COALESCE(b.BJLXM, '01') IN ('01', '02', '03')", nullptr},
        {"SFZGB", "职高班", "b.NJM LIKE '3%' AND COALESCE(b.BJLXM, '01') NOT IN ('01', '02', '03')", nullptr},
        {"SFMRB", "盲生班", "b.BJLXM = '21'", nullptr},
        {"SFLYB", "聋哑班", "b.BJLXM = '22'", nullptr},
        {"SFRZB", "弱智班", "b.BJLXM = '23'", nullptr},
    };
    return rules;
}

} // namespace

void CheckFlagRemoval(Store& db, const QString& xxdm, const QString& flag)
{
    const FlagRule* rule = nullptr;
    for (const FlagRule& r : FlagRules())
        if (flag.compare(QLatin1String(r.Flag), Qt::CaseInsensitive) == 0)
            rule = &r;
    if (!rule)
        throw AppError(QStringLiteral("%1不是附设教育类型").arg(Shown(flag)));
    if (!rule->Classes)
        return;
    const QString xn = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString xq = Setting(db, QLatin1String(core::kCfgTerm));
    bool used = false;
    if (*rule->Classes == 0) {
        used = db.GetSchema().Table(QStringLiteral("YE_BJ"))
               && !db.Scalar(QStringLiteral("SELECT 1 FROM YE_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?"), {xxdm, xn, xq}).isNull();
    } else {
        used = !db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ b WHERE b.XXDM = ? AND b.XN = ? AND b.XQ = ? AND %1")
                              .arg(QLatin1String(rule->Classes)),
                          {xxdm, xn, xq})
                    .isNull();
        if (!used && rule->Students && *rule->Students)
            used = !db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX s WHERE s.XXDM = ? AND s.XSZT = '01' AND %1")
                                  .arg(QLatin1String(rule->Students)),
                              {xxdm})
                        .isNull();
    }
    if (used)
        throw AppError(QStringLiteral("该校还有%1的班级或学生，不能取消附设的%1！").arg(QString::fromUtf8(rule->Label)));
}

void DeleteSchool(Store& db, const QString& xxdm)
{
    const Schema& schema = db.GetSchema();
    const QString schools = QLatin1String(core::kSchoolTable);
    // The logs keep what happened; the school row goes last.
    const QStringList kept{QLatin1String(kChangeLogTable), QLatin1String(rights::kSystemLogTable), schools};
    QStringList pupils{QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ?")};
    if (schema.Table(QStringLiteral("YE_JBXX")))
        pupils.append(QStringLiteral("SELECT XH FROM YE_JBXX WHERE XXDM = ?"));
    const QString accounts = QStringLiteral("SELECT USER_ID FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kUserTable));
    const QString groups = QStringLiteral("SELECT GROUP_ID FROM %1 WHERE XXDM = ?").arg(QLatin1String(rights::kGroupTable));
    // Rows that name a student, an account or a group of the school but not the school itself.
    for (const TableDef& t : schema.Tables()) {
        if (kept.contains(t.Name) || t.Column(QStringLiteral("XXDM")))
            continue;
        if (t.Column(QStringLiteral("XH"))) {
            for (const QString& sub : pupils)
                db.Exec(QStringLiteral("DELETE FROM %1 WHERE XH IN (%2)").arg(t.Name, sub), {xxdm});
        }
        for (const char* column : {"GROUP_USER_ID", "USER_ID", "GROUP_ID"}) {
            if (!t.Column(QLatin1String(column)))
                continue;
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(t.Name, QLatin1String(column), accounts), {xxdm});
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)").arg(t.Name, QLatin1String(column), groups), {xxdm});
        }
    }
    for (const TableDef& t : schema.Tables()) {
        if (!kept.contains(t.Name) && t.Column(QStringLiteral("XXDM")))
            db.Exec(QStringLiteral("DELETE FROM %1 WHERE XXDM = ?").arg(t.Name), {xxdm});
    }
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE XXDM = ?").arg(schools), {xxdm});
    BumpCodeTableVersion(db, QStringLiteral("XX"));
}

} // namespace org

namespace {

using namespace org;

// The widths of XX_XX.PXH and XX_XX.QTDM.
constexpr int kSortNumberWidth = 3;
constexpr int kExamCodeWidth = 12;

// A modified row whose column the change set changes.
bool Changes(const ChangeRow& row, const QString& column)
{
    return ChangesColumn(row, column);
}

QString Schools()
{
    return QLatin1String(core::kSchoolTable);
}

// ---- open_sys_xianzb

// Op 1: the bureau's row of the caller's county.
ProcResult BureauRecord(const ProcCall& call)
{
    return ProcResult::FromPacket(
        call.Db.QueryPacket(QStringLiteral("SELECT * FROM SYS_XIANZB WHERE SXM = ?"), {call.Session.SXM}));
}

// The bureau's row changes through its page only: no new or deleted rows, its county, city flag
// and application stay.
void CheckBureauRow(Store&, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("教育局信息不能增加或删除"));
    if (TextOf(row.OldValues.value(QStringLiteral("SXM"))) != s.SXM)
        throw AppError(QStringLiteral("只能修改本局的信息"));
    for (const char* column : {"SXM", "SFDS", "APP_ID"}) {
        if (Changes(row, QLatin1String(column)))
            throw AppError(QStringLiteral("不能修改字段%1").arg(QLatin1String(column)));
    }
    if (row.NewValues.contains(QStringLiteral("YZBM")))
        if (const QString m = protocol::PostcodeFault(TextOf(row.NewValues.value(QStringLiteral("YZBM"))).trimmed()); !m.isEmpty())
            throw AppError(m);
    RequireEntryFields(row, protocol::kBureauEntryFields);
}

// ---- open_xx_xx

const QString kCodeColumns = QStringLiteral(
    "QTDM, PXH, JYJSXM, XXDM, XXMC, XXLXM, SFYEB, SFXQB, SFXXB, SFCZB, SFGZB, SFZCB, SFZGB, SFMRB, SFLYB, SFRZB, "
    "LRR, LRRQ, XGR, XGRQ, GUID_ID");
const QString kRecordColumns = QStringLiteral(
    "XXDM, QTDM, DQXZM, BXXZM, XXLXM, SZSXM, XZSM, XXSZDM, JYJSXM, XXMC, XXJC, XXDZ, YZBM, JZGBZ, BZZNXRS, LXDH, FAX, "
    "SFSSMZXX, XXRXNL, CZRXNL, PY, SFFSB, DZYJ, XXZY, YJNZM, SFXQB, SFYEB, SFCZB, SFGZB, SFZCB, SFZGB, SFXXB, SFMRB, SFLYB, "
    "SFRZB, ZSQY, XQR, BZ, BS, ISSEND, LRR, LRRQ, XGRQ, XGR, XZXM, XJFGXZ, JWZR, NBFZR, XXRYCC, SFJSZ, SFZXXX, SFSFXX, "
    "SFSYXX, SFLDRKXX, SFZHGZ, SFMK, PXH, ZDJBM, XJGLY_XM, XJGLY_LXFS, XJGLY_DZYJ, WLGLY_XM, WLGLY_LXFS, WLGLY_DZYJ");

// The bureau's school list: the school-code function, bureau accounts only.
void RequireSchoolCodeCaller(const ProcCall& call)
{
    RequireFunction(call, kSchoolCodeNode);
    RequireBureauKind(call.Session);
}

// A school of the caller's county.
QString RequireCountySchool(const ProcCall& call, const QString& xxdm)
{
    if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ? AND JYJSXM = ?").arg(Schools()), {xxdm, call.Session.SXM}).isNull())
        throw AppError(QStringLiteral("学校代码%1不存在").arg(Shown(xxdm)));
    return xxdm;
}

// Op 1: every school of the county.
ProcResult SchoolCodes(const ProcCall& call)
{
    RequireSchoolCodeCaller(call);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT %1 FROM %2 WHERE JYJSXM = ? ORDER BY XXDM").arg(kCodeColumns, Schools()), {call.Session.SXM}));
}

// Op 2: the school's own record.
ProcResult SchoolRecord(const ProcCall& call)
{
    RequireFunction(call, kSchoolNode);
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(
        call.Db.QueryPacket(QStringLiteral("SELECT %1 FROM %2 WHERE XXDM = ?").arg(kRecordColumns, Schools()), {xxdm}));
}

// Op 11: the school and everything recorded about it, by whoever keeps the county's school list
// (the page offers 删除 to every holder of its function).
ProcResult RemoveSchool(const ProcCall& call)
{
    RequireSchoolCodeCaller(call);
    const QString xxdm = RequireCountySchool(call, call.Text("school").trimmed());
    DeleteSchool(call.Db, xxdm);
    rights::WriteSystemLog(call.Db, call.Session, QString::fromUtf8(rights::kEventSchoolDeleted), xxdm);
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT XXDM FROM %1 WHERE 1 = 0").arg(Schools())));
}

// Op 21: may the attached kind of class "field" be taken away from the school? Refuses or answers nothing.
ProcResult FlagRemovalCheck(const ProcCall& call)
{
    RequireSchoolCodeCaller(call);
    CheckFlagRemoval(call.Db, RequireCountySchool(call, call.Text("school").trimmed()), call.Text("field").trimmed());
    return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT XXDM FROM %1 WHERE 1 = 0").arg(Schools())));
}

// ---- open_xx_xx_insertedit

bool IsDigits(const QString& text, int size)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return (size == 0 || text.size() == size) && digits.match(text).hasMatch();
}

QString FlagValue(const QString& value)
{
    const QString v = value.trimmed();
    if (v != Yes() && v != No() && !v.isEmpty())
        throw AppError(QStringLiteral("附设教育类型的值只能是“是”或“否”"));
    return v == Yes() ? Yes() : No();
}

// The kinds of class a school may run, as its record's flags; the save sends one value for each.
const QStringList& InsertEditFlags()
{
    static const QStringList flags =
        QStringLiteral("SFXQB SFYEB SFXXB SFCZB SFGZB SFZCB SFZGB SFMRB SFLYB SFRZB").split(QLatin1Char(' '));
    return flags;
}

// The kinds of class the save sends, against the school's type: a kind newly ticked is one its
// type offers (stored is empty for a new school, whose every tick is new), and the type has the
// kinds it asks for.
void RequireClassKinds(const QString& type, const QStringList& flags, const QStringList& stored)
{
    const auto is = [&](const QStringList& values, const char* flag) {
        return values.value(InsertEditFlags().indexOf(QLatin1String(flag))) == Yes();
    };
    const QString notOffered =
        protocol::ClassKindNotOfferedFault(type, [&](const char* flag) { return is(flags, flag) && !is(stored, flag); });
    if (!notOffered.isEmpty())
        throw AppError(notOffered);
    const QString typeFault = protocol::SchoolTypeFault(type, [&](const char* flag) { return is(flags, flag); });
    if (!typeFault.isEmpty())
        throw AppError(typeFault);
}

// A sort number or exam code is digits up to its column's width; all 3 or 6 of them only the
// locks ask for (protocol/SchoolCodeLocks.h).
void CheckSortNumber(const QString& pxh)
{
    if (!pxh.isEmpty() && (!IsDigits(pxh, 0) || pxh.size() > kSortNumberWidth))
        throw AppError(QStringLiteral("排序号只能是%1位以内的数字").arg(kSortNumberWidth));
}

void CheckNumbers(const QString& pxh, const QString& qtdm)
{
    CheckSortNumber(pxh);
    if (!qtdm.isEmpty() && (!IsDigits(qtdm, 0) || qtdm.size() > kExamCodeWidth))
        throw AppError(QStringLiteral("会考学校代码只能是%1位以内的数字").arg(kExamCodeWidth));
}

// The numbers of the county's schools that the locks hold: the county this server serves, or
// without that setting every school it stores.
QList<protocol::school::CodeRow> StoredCodeRows(Store& db)
{
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    QString sql = QStringLiteral("SELECT XXMC, PXH, QTDM, SFGZB FROM %1").arg(Schools());
    QVariantList binds;
    if (!county.isEmpty()) {
        sql += QStringLiteral(" WHERE JYJSXM = ?");
        binds << county;
    }
    QList<protocol::school::CodeRow> rows;
    for (const QVariantList& r : db.Rows(sql + QStringLiteral(" ORDER BY XXDM"), binds))
        rows.append({TextOf(r[0]).trimmed(), TextOf(r[1]).trimmed(), TextOf(r[2]).trimmed(), TextOf(r[3]).trimmed() == Yes()});
    return rows;
}

// A new school and its administrator (login and password the school code, the digest sent),
// who must change that password first.
void InsertSchool(const ProcCall& call, const QString& xxdm, const QStringList& flags)
{
    Store& db = call.Db;
    if (const QString m = protocol::school::SchoolCodeFault(xxdm); !m.isEmpty())
        throw AppError(m);
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE XXDM = ?").arg(Schools()), {xxdm}).isNull())
        throw ValueTaken(QStringLiteral("学校代码%1已存在").arg(xxdm));
    // Locked sort numbers stay whole: the new school brings its own.
    if (Flag(db, protocol::SystemSetting::SortNumbersLocked)) {
        QStringList others;
        for (const protocol::school::CodeRow& r : StoredCodeRows(db))
            others << r.SortNumber;
        if (const QString m = protocol::school::LockedInsertSortNumberFault(call.Text("PXH").trimmed(), others); !m.isEmpty())
            throw AppError(m);
    }
    const QString users = QLatin1String(core::kUserTable);
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE LOWER(USER_NM) = LOWER(?)").arg(users), {xxdm}).isNull())
        throw ValueTaken(QStringLiteral("学校代码%1已是一个用户的帐号，不能为该学校创建管理员").arg(xxdm));
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{32}$"));
    const QString pwd = call.Text("password").trimmed();
    if (!digest.match(pwd).hasMatch())
        throw AppError(QStringLiteral("管理员口令不正确"));
    const QString type = call.Text("XXLXM").trimmed();
    const QString name = call.Text("XXMC").trimmed();
    if (type.isEmpty() || name.isEmpty())
        throw AppError(QStringLiteral("学校类型和学校名称不能为空"));
    // The page offers the county's school types but one.
    if (db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_XXLX WHERE XXLXM = ?"), {type}).toInt() == 0)
        throw AppError(QStringLiteral("学校类型的值“%1”不是代码表中的值").arg(Shown(type)));
    if (type == QLatin1String(protocol::kUnofferedSchoolType))
        throw AppError(QStringLiteral("学校类型“%1”不能选择").arg(type));
    RequireClassKinds(type, flags, {});
    QStringList columns{QStringLiteral("XXDM"), QStringLiteral("XXLXM"), QStringLiteral("XXMC"), QStringLiteral("PXH"),
                        QStringLiteral("QTDM"), QStringLiteral("JYJSXM"), QStringLiteral("SZSXM"), QStringLiteral("GUID_ID"),
                        QStringLiteral("LRR"), QStringLiteral("LRRQ")};
    QVariantList values{xxdm, type, name, call.Text("PXH").trimmed(), call.Text("QTDM").trimmed(), call.Session.SXM, call.Session.SXM,
                        NewGuid(), call.Session.FullName,
                        db.ToDb(ColumnType::Date, QDate::currentDate())};
    for (int i = 0; i < InsertEditFlags().size(); ++i) {
        columns.append(InsertEditFlags()[i]);
        values.append(flags[i]);
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(Schools(), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            values);

    const QString userId = NewGuid();
    db.Exec(QStringLiteral("INSERT INTO %1 (USER_ID, USER_NM, USER_FULL_NM, USERLXM, XXDM, SXM, SFUSE, USER_PWD_HASH, SFCSMM) "
                           "VALUES (?, ?, ?, '3', ?, ?, ?, ?, ?)")
                .arg(users),
            {userId, xxdm, name.left(24) + QStringLiteral("管理员"), xxdm, call.Session.SXM, Yes(), HashPasswordDigest(pwd), Yes()});
    rights::EnsureSchoolGroups(db, xxdm);
    rights::AddGroupMember(db, rights::GroupId(db, xxdm, {QString::fromUtf8(rights::group::kBasic), QString::fromUtf8(rights::group::kStaff)}),
                           userId);
    rights::AddGroupMember(db, rights::GroupId(db, xxdm, {QString::fromUtf8(rights::group::kRights), QString::fromUtf8(rights::group::kRecordAdmins)}),
                           userId);
}

void UpdateSchool(const ProcCall& call, const QString& xxdm, const QStringList& flags)
{
    Store& db = call.Db;
    RequireCountySchool(call, xxdm);
    const QList<QVariantList> old =
        db.Rows(QStringLiteral("SELECT PXH, QTDM, %1, XXLXM FROM %2 WHERE XXDM = ?").arg(InsertEditFlags().join(QStringLiteral(", ")), Schools()),
                {xxdm});
    // The type is fixed once the school is added: its kinds of class and numbers hang on it.
    const QString type = TextOf(old[0][2 + InsertEditFlags().size()]).trimmed();
    if (call.Text("XXLXM").trimmed() != type)
        throw AppError(QStringLiteral("学校类型只能在增加学校时设置"));
    QStringList stored;
    for (int i = 0; i < InsertEditFlags().size(); ++i)
        stored.append(TextOf(old[0][2 + i]).trimmed());
    RequireClassKinds(type, flags, stored);
    const QString pxh = call.Text("PXH").trimmed();
    const QString qtdm = call.Text("QTDM").trimmed();
    if (pxh != TextOf(old[0][0]) && Flag(db, protocol::SystemSetting::SortNumbersLocked))
        throw AppError(QStringLiteral("排序号已锁定，不能修改"));
    if (qtdm != TextOf(old[0][1]) && Flag(db, protocol::SystemSetting::ExamCodesLocked))
        throw AppError(QStringLiteral("会考学校代码已锁定，不能修改"));
    QStringList sets{QStringLiteral("XXMC = ?"), QStringLiteral("PXH = ?"), QStringLiteral("QTDM = ?"), QStringLiteral("XGR = ?"),
                     QStringLiteral("XGRQ = ?")};
    QVariantList values{call.Text("XXMC").trimmed(), pxh, qtdm, call.Session.FullName,
                        db.ToDb(ColumnType::Date, QDate::currentDate())};
    for (int i = 0; i < InsertEditFlags().size(); ++i) {
        if (TextOf(old[0][2 + i]) == Yes() && flags[i] != Yes())
            CheckFlagRemoval(db, xxdm, InsertEditFlags()[i]);
        sets.append(InsertEditFlags()[i] + QStringLiteral(" = ?"));
        values.append(flags[i]);
    }
    values.append(xxdm);
    db.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE XXDM = ?").arg(Schools(), sets.join(QStringLiteral(", "))), values);
}

ProcResult SaveSchoolCode(const ProcCall& call)
{
    RequireSchoolCodeCaller(call);
    const QString xxdm = call.Text("XXDM").trimmed();
    const QString name = call.Text("XXMC").trimmed();
    if (name.isEmpty())
        throw AppError(QStringLiteral("学校名称不能为空"));
    CheckNumbers(call.Text("PXH").trimmed(), call.Text("QTDM").trimmed());
    QStringList flags;
    for (int i = 0; i < InsertEditFlags().size(); ++i)
        flags.append(FlagValue(call.Text(InsertEditFlags()[i])));
    if (call.OpCode == 1)
        InsertSchool(call, xxdm, flags);
    else
        UpdateSchool(call, xxdm, flags);
    rights::WriteSystemLog(call.Db, call.Session, QString::fromUtf8(call.OpCode == 1 ? rights::kEventSchoolAdded : rights::kEventSchoolChanged),
                           xxdm + u' ' + name);
    BumpCodeTableVersion(call.Db, QStringLiteral("XX"));
    return ProcResult::FromStrings({QStringLiteral("1")});
}

// ---- Change sets of the schools' rows

// Schools come and go through their procedures; a school keeps its own record but not what the
// bureau decides (code, type, numbers, attached classes); locked numbers stay for everyone.
// The record page's rules on the record as it would be stored, each where the row changes what it
// reads: the site against the region, the entry ages of the stages the school runs, the postcode,
// the staff establishment and its women.
void RequireRecordRules(Store& db, const ChangeRow& row)
{
    enum Column { DQXZM, XXSZDM, SFXXB, SFCZB, SFZCB, XXRXNL, CZRXNL, YJNZM, YZBM, JZGBZ, BZZNXRS };
    static const QStringList columns{QStringLiteral("DQXZM"),  QStringLiteral("XXSZDM"), QStringLiteral("SFXXB"),
                                     QStringLiteral("SFCZB"),  QStringLiteral("SFZCB"),  QStringLiteral("XXRXNL"),
                                     QStringLiteral("CZRXNL"), QStringLiteral("YJNZM"),  QStringLiteral("YZBM"),
                                     QStringLiteral("JZGBZ"),  QStringLiteral("BZZNXRS")};
    const auto touched = [&](std::initializer_list<Column> indexes) {
        return std::any_of(indexes.begin(), indexes.end(), [&](Column i) { return row.NewValues.contains(columns[i]); });
    };
    const bool site = touched({DQXZM, XXSZDM}), ages = touched({SFXXB, SFCZB, SFZCB, XXRXNL, CZRXNL, YJNZM});
    const bool staff = touched({JZGBZ, BZZNXRS});
    if (!site && !ages && !staff && !touched({YZBM}))
        return;
    // The row as it would be stored: the resolver hands the stored row as the old values.
    const auto value = [&](Column i) {
        const QString& c = columns[i];
        return TextOf(row.NewValues.contains(c) ? row.NewValues.value(c) : row.OldValues.value(c)).trimmed();
    };
    const auto sent = [&](Column i) { return touched({i}) ? value(i) : QString(); };
    const auto codeText = [&](const char* table, const QString& code) {
        return TextOf(db.Scalar(QStringLiteral("SELECT %1SM FROM MB_%1 WHERE %1M = ?").arg(QLatin1String(table)), {code}));
    };
    // A rule whose fields the row leaves as stored is not asked: the record may predate it.
    protocol::school::RecordValues r;
    r.RegionText = site ? codeText("DQXZ", value(DQXZM)) : QStringLiteral("县镇");
    r.SiteText = site ? codeText("XXSZD", value(XXSZDM)) : QString();
    r.Primary = ages && value(SFXXB) == Yes();
    r.Junior = ages && (value(SFCZB) == Yes() || value(SFZCB) == Yes());
    r.PrimaryAge = value(XXRXNL);
    r.JuniorAge = value(CZRXNL);
    r.YearSystem = value(YJNZM);
    r.Postcode = sent(YZBM);
    r.Staff = staff ? value(JZGBZ) : QString();
    r.StaffWomen = staff ? value(BZZNXRS) : QString();
    if (const protocol::school::RecordFault f = protocol::school::RecordFaultOf(r); !f.Message.isEmpty())
        throw AppError(f.Message);
}

// The record page's code edits take only their tables' codes: a value the row changes is one of
// them (a stored value stays as it is).
void RequireSchoolCodes(Store& db, const ChangeRow& row)
{
    RequireCodedColumns(db, row,
                        {{"XXLXM", "学校类型", "MB_XXLX", "XXLXM"},
                         {"DQXZM", "地区性质", "MB_DQXZ", "DQXZM"},
                         {"ZDJBM", "重点高中级别", "MB_ZDJB", "ZDJBM"},
                         {"BXXZM", "办学类别", "MB_BXXZ", "BXXZM"},
                         {"SZSXM", "所在省县", "MB_KVSX", "SXM"},
                         {"XXSZDM", "所在地性质", "MB_XXSZD", "XXSZDM"},
                         {"YJNZM", "义务教学年制", "MB_YJNZ", "YJNZM"}});
}

// The record page's ticks and choices that its type, kinds of class and region decide, each where
// the row changes it: 综合高中 and 会考免考学校, 中心学校, 重点高中级别 of its type, the region within
// the user's county (or city, where he picks the region freely) and its township from the code
// table; 寄宿制学校 and 流动人口学校 are never the page's, and 会考免考学校, which lets a school keep
// its own exam scores, is the bureau's.
void RequireRecordChoices(Store& db, const SessionContext& s, const ChangeRow& row)
{
    const auto value = [&](const char* c) {
        const QLatin1String column(c);
        return TextOf(row.NewValues.contains(column) ? row.NewValues.value(column) : row.OldValues.value(column)).trimmed();
    };
    const auto yes = [&](const char* c) { return value(c) == Yes(); };
    const auto ticked = [&](const char* c) { return Changes(row, QLatin1String(c)) && yes(c); };
    for (const auto& [column, label] : {std::pair{"SFJSZ", "寄宿制学校"}, std::pair{"SFLDRKXX", "流动人口学校"}})
        if (Changes(row, QLatin1String(column)))
            throw AppError(QStringLiteral("%1不能在学校信息中修改").arg(QString::fromUtf8(label)));
    if (Changes(row, QStringLiteral("SFMK")) && !protocol::IsBureau(s.UserKind))
        throw AppError(QStringLiteral("会考免考学校只能由教育局设置"));
    const QString type = value("XXLXM");
    const bool senior = yes("SFGZB") || yes("SFZGB");
    for (const auto& [column, label] : {std::pair{"SFZHGZ", "综合高中"}, std::pair{"SFMK", "会考免考学校"}})
        if (ticked(column) && !protocol::school::MayBeComprehensive(type, senior))
            throw AppError(QStringLiteral("本校不能设为%1").arg(QString::fromUtf8(label)));
    if (ticked("SFZXXX") && !protocol::school::MayBeCentral(type, yes("SFXXB") || yes("SFYEB")))
        throw AppError(QStringLiteral("本校不能设为中心学校"));
    if (const QString level = value("ZDJBM"); Changes(row, QStringLiteral("ZDJBM")) && !level.isEmpty()
                                              && (!protocol::school::MayHaveKeyLevel(type, senior) || !protocol::school::KeyLevelOffered(type, level)))
        throw AppError(QStringLiteral("本校不能设置重点高中级别%1").arg(Shown(level)));
    const bool select = Setting(db, QLatin1String(core::kCfgSelectRegion)) == Yes();
    if (const QString sxm = value("SZSXM"); Changes(row, QStringLiteral("SZSXM")) && !sxm.isEmpty()) {
        const bool within = select ? sxm.left(4) == s.SXM.left(4) && !sxm.endsWith(QLatin1String("00")) : sxm == s.SXM;
        if (!within)
            throw AppError(QStringLiteral("所在省县%1不在本县区%2").arg(Shown(sxm), select ? QStringLiteral("所在的地市内") : QString()));
    }
    if (const QString town = value("XZSM"); !select && Changes(row, QStringLiteral("XZSM")) && !town.isEmpty()
                                            && db.Scalar(QStringLiteral("SELECT 1 FROM MB_XZ WHERE XZSM = ? AND XZM < '997'"), {town}).isNull())
        throw AppError(QStringLiteral("所在乡镇街道的值“%1”不是代码表中的值").arg(Shown(town)));
}

void CheckSchoolRow(Store& db, const SessionContext& s, const ChangeRow& row)
{
    if (row.Kind != ukModify)
        throw AppError(QStringLiteral("学校只能在[学校代码管理]中增加或删除"));
    for (const char* column : {"XXDM", "JYJSXM"}) {
        if (Changes(row, QLatin1String(column)))
            throw AppError(QStringLiteral("不能修改字段%1").arg(QLatin1String(column)));
    }
    const bool bureau = protocol::IsBureau(s.UserKind);
    if (!bureau) {
        QStringList bureauColumns{QStringLiteral("PXH"), QStringLiteral("QTDM")};
        bureauColumns += ClassTypeFlags();
        for (const QString& column : bureauColumns) {
            if (Changes(row, column))
                throw AppError(QStringLiteral("学校用户不能修改学校代码、类型、排序号、会考代码和附设教育类型(%1)").arg(column));
        }
    }
    // Fixed once the school is added, for the bureau too: no page changes it after.
    if (Changes(row, QStringLiteral("XXLXM")))
        throw AppError(QStringLiteral("学校类型只能在增加学校时设置"));
    if (Changes(row, QStringLiteral("PXH")) && Flag(db, protocol::SystemSetting::SortNumbersLocked))
        throw AppError(QStringLiteral("排序号已锁定，不能修改"));
    if (Changes(row, QStringLiteral("QTDM")) && Flag(db, protocol::SystemSetting::ExamCodesLocked))
        throw AppError(QStringLiteral("会考学校代码已锁定，不能修改"));
    if (Changes(row, QStringLiteral("PXH")))
        CheckSortNumber(TextOf(row.NewValues.value(QStringLiteral("PXH"))));
    const QString xxdm = TextOf(row.OldValues.value(QStringLiteral("XXDM")));
    for (const QString& flag : ClassTypeFlags()) {
        if (Changes(row, flag) && TextOf(row.OldValues.value(flag)) == Yes())
            CheckFlagRemoval(db, xxdm, flag);
    }
    RequireSchoolCodes(db, row);
    RequireRecordChoices(db, s, row);
    RequireEntryFields(row, protocol::school::kSchoolEntryFields);
    RequireRecordRules(db, row);
    // The kinds of class its type offers and asks for, where the row changes a kind.
    const QStringList& kinds = InsertEditFlags();
    if (std::any_of(kinds.begin(), kinds.end(), [&](const QString& c) { return row.NewValues.contains(c); })) {
        QStringList flags, stored;
        for (const QString& c : kinds) {
            stored.append(TextOf(row.OldValues.value(c)).trimmed());
            flags.append(row.NewValues.contains(c) ? TextOf(row.NewValues.value(c)).trimmed() : stored.last());
        }
        RequireClassKinds(TextOf(row.OldValues.value(QStringLiteral("XXLXM"))).trimmed(), flags, stored);
    }
    BumpCodeTableVersion(db, QStringLiteral("XX"));
}

// Locking the sort numbers or exam codes freezes the stored list: refused while the county's
// schools break what the lock needs (as the school-code page checks), whoever sends it.
void CheckCodeLock(Store& db, const QString& key, const QString& value)
{
    const bool sortNumbers = key == protocol::KeyOf(protocol::SystemSetting::SortNumbersLocked);
    const bool examCodes = key == protocol::KeyOf(protocol::SystemSetting::ExamCodesLocked);
    if ((!sortNumbers && !examCodes) || value != Yes())
        return;
    const QList<protocol::school::CodeRow> rows = StoredCodeRows(db);
    const QString fault = sortNumbers ? protocol::school::SortNumberLockFault(rows) : protocol::school::ExamCodeLockFault(rows);
    if (!fault.isEmpty())
        throw AppError(fault);
}

} // namespace

void AddSchoolProcedures(ProcedureRegistry& registry)
{
    RegisterSettingCheck(CheckCodeLock);
    registry.Add(Procedure(protocol::open_sys_xianzb::Proc, rights::Nodes({kBureauNode}))
                     .Open(protocol::open_sys_xianzb::Record, BureauRecord));
    namespace xx = protocol::open_xx_xx;
    registry.Add(Procedure(xx::Proc, rights::Nodes({kSchoolCodeNode, kSchoolNode}))
                     .Open(xx::SchoolCodes, SchoolCodes)
                     .Open(xx::SchoolRecord, SchoolRecord)
                     .OpenWrites(xx::Remove, RemoveSchool)
                     .Open(xx::CheckFlagRemoval, FlagRemovalCheck));
    namespace edit = protocol::open_xx_xx_insertedit;
    registry.Add(Procedure(edit::Proc, rights::Nodes({kSchoolCodeNode})).Exec({edit::Insert, edit::Edit}, SaveSchoolCode));

    rights::ScopeColumns noSchool;
    noSchool.School.clear();
    rights::RegisterChangeSetTable(QLatin1String(kBureauRecord), rights::Nodes({kBureauNode}), noSchool, CheckBureauRow);
    rights::RegisterChangeSetTable(QLatin1String(core::kSchoolTable), rights::Nodes({kSchoolCodeNode, kSchoolNode}),
                                   rights::ScopeColumns(), CheckSchoolRow);
}

} // namespace server::procs
