// The term-data copy (882): one school's rows of the current term, table by table and page by
// page, from the record server into a local database that the school keeps without the server.
//
// The record server copies only the tables of its own copy list (a listed table's per-term
// tables by name), pages by the list's key column with the last key bound, and only the asked
// school's rows, which must lie in the caller's scope. No column that holds a password hash or
// token leaves it: the local file opens as the school's administrator without a password.
// The local database holds the copy list as a table; its ops (11, 31, 32) refuse a database
// without one, which every record server is.
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminCopy.h"

#include "protocol/AdminCopy.h"
#include "protocol/Terms.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcShared.h"
#include "server/procedures/ProcSupport.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

namespace server::procs::admin {

namespace {

namespace cp = protocol::pub_open_copy_school;

constexpr int kCopyNode = 882;
constexpr int kMaxPageSize = 1000;

struct CopyListed {
    const char* Table;
    bool Terms; // the table also has per-term tables
    const char* Description;
    bool Whole = false; // the county's reference rows, copied whole
};

// In the order they are copied: the school, its classes and students, then their records; the
// accounts and rights last, so that the local file opens with the school's function tree, and
// the county's bureau, the root of every index tree. Each
// pages by its key column, the table's own single-column key.
const QList<CopyListed>& CopyList()
{
    static const QList<CopyListed> list = {
        {"XX_XX", false, "学校基本信息"},     {"XX_NJ", true, "年级信息"},       {"XX_BJ", true, "班级信息"},
        {"XX_ZY", false, "学校专业"},         {"XX_JZG", false, "教职工"},       {"XS_JBXX", true, "学生基本信息"},
        {"XS_JBXX_ZP", false, "学生照片"},    {"XS_GRJL", false, "学习简历"},    {"XS_JL", false, "学生奖励"},
        {"XS_CF", false, "学生处分"},         {"XS_PY", false, "学期评语"},      {"XS_KQ", false, "学生考勤"},
        {"XS_RZQK", false, "任职情况"},       {"XS_KNBZ", false, "困难补助"},    {"XS_TZJK", false, "健康检查"},
        {"XS_STSZ", false, "体质健康测试"},   {"XS_CJ", false, "学生成绩"},      {"XS_YD", false, "学籍变更"},
        {"XS_BYXX", false, "毕业信息"},       {"SYS_USER", false, "用户"},       {"SYS_GROUP", false, "用户组"},
        {"SYS_GROUP_USER", false, "用户组成员"}, {"SYS_RIGHT_FUNC", false, "功能权限"},
        {"SYS_RIGHT_CLASS", false, "班级权限"},  {"SYS_GLYFUNC", false, "管理员功能", true},
        {"SYS_MB", false, "代码表清单", true},   {"JYJ_JBXX", false, "教育局", true},
    };
    return list;
}

// The code tables ("MB_" and the code), copied whole after the listed tables so that the copy
// shows texts for codes.
bool IsCodeTable(const QString& table)
{
    return table.startsWith(QLatin1String("MB_"), Qt::CaseInsensitive);
}

// The key a listed table pages by: its single key column (empty: it has none and is not copied).
QString KeyOf(const TableDef& def)
{
    return def.PrimaryKey.size() == 1 ? def.PrimaryKey.first() : QString();
}

// Where a listed table's rows of one school are: its own school column, its student's or its
// account's (the school is bound to every condition; a whole table's only needs one).
QString ScopeOf(const TableDef& def, bool whole)
{
    if (whole || IsCodeTable(def.Name))
        return QStringLiteral("? IS NOT NULL");
    if (def.Column(QStringLiteral("XXDM")))
        return QStringLiteral("t.XXDM = ?");
    if (def.Column(QStringLiteral("XH")))
        return QStringLiteral("t.XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ?)");
    if (def.Column(QStringLiteral("USER_ID")))
        return QStringLiteral("t.USER_ID IN (SELECT USER_ID FROM %1 WHERE XXDM = ?)").arg(QLatin1String(core::kUserTable));
    return QString();
}

// A column that must never leave the server: a password's hash or digest, a login token.
bool SecretColumn(const QString& column)
{
    const QString c = column.toUpper();
    return c.contains(QLatin1String("PWD")) || c.contains(QLatin1String("HASH")) || c.contains(QLatin1String("TOKEN"))
        || c.contains(QLatin1String("PASSWORD"));
}

// A listed table the schema knows with a key and a school to page by.
bool Copyable(const Store& db, const CopyListed& l)
{
    const TableDef* def = db.GetSchema().Table(QLatin1String(l.Table));
    return def && !KeyOf(*def).isEmpty() && !ScopeOf(*def, l.Whole).isEmpty();
}

const CopyListed* FindListed(const Store& db, const QString& table)
{
    for (const CopyListed& l : CopyList())
        if (table.compare(QLatin1String(l.Table), Qt::CaseInsensitive) == 0)
            return Copyable(db, l) ? &l : nullptr;
    // A code table: its description is the schema's own.
    static const CopyListed code{"", false, "代码表", true};
    const TableDef* def = db.GetSchema().Table(table);
    return def && IsCodeTable(table) && !KeyOf(*def).isEmpty() ? &code : nullptr;
}

// A table a request names: a listed one, or a per-term table of a listed one with per-term tables.
struct CopyTarget {
    const CopyListed* Listed = nullptr;
    QString Name; // as the database names it
    QString Base; // the described table (the listed one of a per-term table)
};

CopyTarget Resolve(const Store& db, const QString& asked)
{
    CopyTarget target;
    const QString name = asked.trimmed();
    if ((target.Listed = FindListed(db, name))) {
        target.Name = *target.Listed->Table ? QLatin1String(target.Listed->Table) : db.GetSchema().Table(name)->Name;
        target.Base = target.Name;
        return target;
    }
    static const QRegularExpression perTerm(QStringLiteral("^([A-Za-z_]+)_(\\d{4})([12])$"));
    const QRegularExpressionMatch m = perTerm.match(name);
    if (m.hasMatch()) {
        const CopyListed* base = FindListed(db, m.captured(1));
        if (base && base->Terms) {
            target.Listed = base;
            target.Base = QLatin1String(base->Table);
            target.Name = target.Base + QLatin1Char('_') + m.captured(2) + m.captured(3);
            return target;
        }
    }
    throw AppError(QStringLiteral("数据表不在迁移清单中：%1").arg(Shown(name)));
}

const TableDef& Described(const Store& db, const CopyTarget& target)
{
    return *db.GetSchema().Table(target.Base);
}

bool IsCopyDatabase(Store& db)
{
    return db.TableExists(QLatin1String(kCopyListTable))
        && db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(kCopyListTable))).toInt() > 0;
}

void RequireCopyDatabase(Store& db)
{
    if (!IsCopyDatabase(db))
        throw AppError(QStringLiteral("这不是学期数据备份的本地数据库"));
}

// The caller copies a school of his scope: the bureau's administrator any, a school's its own.
QString RequireCopiedSchool(const ProcCall& call)
{
    if (!protocol::IsBureauAdmin(call.Session.UserKind) && !protocol::IsSchoolAdmin(call.Session.UserKind))
        throw AppError(QString::fromUtf8(rights::kAdminOnly));
    const QString xxdm = call.Text("school").trimmed();
    if (xxdm.isEmpty() || xxdm == QLatin1String(core::kBureauSchoolCode))
        throw AppError(QStringLiteral("请选择要备份的学校"));
    rights::RequireSchoolScope(call, xxdm);
    return xxdm;
}

// The columns of the copy: the described ones the stored table has, secrets left out.
QList<AnswerColumn> CopiedColumns(Store& db, const CopyTarget& target)
{
    const TableDef& def = Described(db, target);
    QStringList stored;
    for (const QString& c : db.TableColumns(target.Name))
        stored.append(c.toUpper());
    QList<AnswerColumn> columns;
    for (const ColumnDef& c : def.Columns)
        if (stored.contains(c.Name.toUpper()) && !SecretColumn(c.Name))
            columns.append({QStringLiteral("t.") + c.Name, c.Name, c.Type, c.Size});
    return columns;
}

const ColumnDef& KeyColumn(const ProcCall& call, const CopyTarget& target)
{
    const TableDef& def = Described(call.Db, target);
    const QString key = call.Text("key").trimmed();
    if (key.compare(KeyOf(def), Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("数据表%1的关键字段不是%2").arg(target.Name, Shown(key)));
    return *def.Column(KeyOf(def));
}

bool NumericKey(const ColumnDef& key)
{
    return key.Type == ColumnType::Integer || key.Type == ColumnType::BigInt || key.Type == ColumnType::Identity;
}

// The last key as sent: a text key enclosed in single quotes (doubled inside), a number bare.
QVariant LastKey(const ProcCall& call, const ColumnDef& key)
{
    QString last = call.Text("last").trimmed();
    if (last.size() >= 2 && last.startsWith(QLatin1Char('\'')) && last.endsWith(QLatin1Char('\'')))
        last = last.mid(1, last.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    if (!NumericKey(key))
        return last;
    bool ok = false;
    const qlonglong n = last.toLongLong(&ok);
    if (!ok)
        throw AppError(QStringLiteral("上一页的关键字不是数字：%1").arg(Shown(last)));
    return n;
}

int PageSize(const ProcCall& call)
{
    return std::clamp(call.Int("size"), 1, kMaxPageSize);
}

// One row whose first column says "是" or "否".
ProcResult Answer(Store& db, bool yes)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("SFCZ"), ColumnType::Text, 2)}, {ColumnType::Text}, {{yes ? Yes() : No()}}));
}

// Op 21: whether the table is there to copy; a per-term table is made by op 31 in the local copy.
ProcResult Exists(const ProcCall& call)
{
    const CopyTarget target = Resolve(call.Db, call.Text("table"));
    if (IsCopyDatabase(call.Db))
        return Answer(call.Db, true);
    RequireCopiedSchool(call);
    return Answer(call.Db, call.Db.TableExists(target.Name));
}

ProcResult Pages(const ProcCall& call)
{
    RequireCopiedSchool(call);
    const CopyTarget target = Resolve(call.Db, call.Text("table"));
    if (!call.Db.TableExists(target.Name))
        throw AppError(QStringLiteral("远程数据库表不存在：%1").arg(target.Name));
    const ColumnDef& key = KeyColumn(call, target);
    QList<AnswerColumn> columns = CopiedColumns(call.Db, target);
    if (call.OpCode == cp::Layout)
        return ProcResult::FromPacket(SelectPacket(call.Db, columns, QStringLiteral("FROM %1 t WHERE 1 = 0").arg(target.Name), {}));
    columns.append({QStringLiteral("t.") + key.Name, QStringLiteral("_KEY"), key.Type, key.Size});
    QString where = ScopeOf(Described(call.Db, target), target.Listed->Whole);
    QVariantList binds{call.Text("school").trimmed()};
    if (call.OpCode == cp::NextPage) {
        where += QStringLiteral(" AND t.%1 > ?").arg(key.Name);
        binds.append(LastKey(call, key));
    }
    return ProcResult::FromPacket(SelectPacket(
        call.Db, columns,
        QStringLiteral("FROM %1 t WHERE %2 ORDER BY t.%3 LIMIT %4").arg(target.Name, where, key.Name).arg(PageSize(call)), binds));
}

ProcResult Schools(const ProcCall& call)
{
    if (!protocol::IsBureauAdmin(call.Session.UserKind) && !protocol::IsSchoolAdmin(call.Session.UserKind))
        throw AppError(QString::fromUtf8(rights::kAdminOnly));
    return ProcResult::FromPacket(ScopeSchoolsPacket(call, call.Text("school").trimmed()));
}

// ---- The local copy

// Op 11 starts a copy: the local file keeps the term copied and the county it came from, which
// it shows as its own when opened.
ProcResult LocalCopyList(const ProcCall& call)
{
    RequireCopyDatabase(call.Db);
    const QString xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    // Without a term the copy could not show its classes: a copy list asked without one is refused.
    if (!protocol::IsSchoolYear(xn) || !protocol::IsTerm(xq))
        throw AppError(QStringLiteral("请给出要迁移数据的学年和学期"));
    Transaction tx(call.Db);
    const QList<std::pair<const char*, QString>> settings{{core::kCfgSchoolYear, xn}, {core::kCfgTerm, xq}, {core::kCfgCounty, call.Session.SXM}};
    for (const auto& [key, value] : settings) {
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)), {QLatin1String(key)});
        call.Db.Exec(QStringLiteral("INSERT INTO %1 (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)").arg(QLatin1String(core::kConfigTable)),
                     {QLatin1String(key), value});
    }
    tx.Commit();
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT ID, TableName, BZ, SFOK, CON_INDEX, TableKey, SFSUB FROM %1 ORDER BY ID").arg(QLatin1String(kCopyListTable))));
}

// Op 31: the local table made (a per-term one from its listed table's description) and emptied,
// so that a table whose copy was interrupted is copied again whole, each row once.
ProcResult Prepare(const ProcCall& call)
{
    RequireCopyDatabase(call.Db);
    const CopyTarget target = Resolve(call.Db, call.Text("table"));
    Transaction tx(call.Db);
    if (!call.Db.TableExists(target.Name)) {
        Schema one;
        TableDef& def = one.AddTable(target.Name);
        def = Described(call.Db, target);
        def.Name = target.Name;
        def.Indexes.clear();
        def.ExpressionIndexes.clear();
        def.PrefixIndexes.clear();
        def.UniqueKeys.clear();
        CreateSchema(call.Db, one);
    }
    call.Db.Exec(QStringLiteral("DELETE FROM %1").arg(target.Name));
    tx.Commit();
    return Answer(call.Db, true);
}

ProcResult Copied(const ProcCall& call)
{
    RequireCopyDatabase(call.Db);
    const CopyTarget target = Resolve(call.Db, call.Text("table"));
    call.Db.Exec(QStringLiteral("UPDATE %1 SET SFOK = ? WHERE UPPER(TableName) = UPPER(?)").arg(QLatin1String(kCopyListTable)),
                 {Yes(), target.Name});
    return Answer(call.Db, true);
}

ProcResult CopySchool(const ProcCall& call)
{
    switch (call.OpCode) {
    case cp::Schools:
        return Schools(call);
    case cp::CopyList:
        return LocalCopyList(call);
    case cp::Exists:
        return Exists(call);
    case cp::Prepare:
        return Prepare(call);
    case cp::Copied:
        return Copied(call);
    default:
        return Pages(call);
    }
}

} // namespace

void AddCopyTables(Schema& schema)
{
    schema.AddTable(QLatin1String(kCopyListTable))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("TableName"), 50, NotNull)
        .Text(QStringLiteral("TableKey"), 30, NotNull)
        .Text(QStringLiteral("SFSUB"), 2, NotNull, No())
        .Text(QStringLiteral("SFOK"), 2, NotNull, No())
        .Integer(QStringLiteral("CON_INDEX"), 0, 0)
        .Text(QStringLiteral("BZ"), 100);
}

void AddCopyProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(cp::Proc, rights::Nodes({kCopyNode}))
                     .Open({cp::Schools, cp::Exists, cp::Layout, cp::FirstPage, cp::NextPage}, CopySchool)
                     .OpenWrites({cp::CopyList, cp::Prepare, cp::Copied}, CopySchool)
                     .Logs({cp::CopyList, cp::Prepare, cp::Copied}, QString::fromUtf8(rights::kEventSchoolDataCopied)));
}

void FillCopyList(Store& db)
{
    Transaction tx(db);
    db.Exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(kCopyListTable)));
    int index = 0;
    const auto list = [&](const TableDef& def, bool terms, const QString& description) {
        db.Exec(QStringLiteral("INSERT INTO %1 (TableName, TableKey, SFSUB, SFOK, CON_INDEX, BZ) VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(QLatin1String(kCopyListTable)),
                {def.Name, KeyOf(def), terms ? Yes() : No(), No(), ++index, description});
    };
    for (const CopyListed& l : CopyList())
        if (Copyable(db, l))
            list(*db.GetSchema().Table(QLatin1String(l.Table)), l.Terms, QString::fromUtf8(l.Description));
    for (const TableDef& def : db.GetSchema().Tables())
        if (IsCodeTable(def.Name) && !KeyOf(def).isEmpty())
            list(def, false, QStringLiteral("代码表%1").arg(def.Name.mid(3)));
    tx.Commit();
}

// The stand-alone program of the copy: the client in the local database mode on its own folder.
const char* const kLocalProgram = R"sh(#!/bin/sh
# Opens this term-data copy without the record server.
here="$(cd "$(dirname "$0")" && pwd)"
exec "${TEQA_CLIENT:-teqa-client}" --local "$here"
)sh";

void WriteCopyTemplate(const QString& filesRoot, SchemaPtr schema)
{
    QTemporaryDir work;
    const QString dbFile = work.filePath(QStringLiteral("vidavad_3p.db"));
    {
        std::unique_ptr<Store> db = Store::Open(dbFile, schema);
        CreateSchema(*db, *schema);
        FillCopyList(*db);
        db->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile file(dbFile);
    if (!work.isValid() || !file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("无法生成学期数据备份模板"));
    const QDir root(filesRoot);
    const QString archive = root.filePath(QStringLiteral("Docs/psql.zip"));
    const QString partial = archive + QStringLiteral(".part");
    QFile::remove(partial);
    if (!root.mkpath(QStringLiteral("Docs"))
        || !WriteZip(partial, {{QStringLiteral("data/vidavad_3p.db"), file.readAll()}, {QStringLiteral("TeqaClientLocal"), QByteArray(kLocalProgram)}})) {
        QFile::remove(partial);
        throw AppError(QStringLiteral("无法写入学期数据备份模板：%1").arg(archive));
    }
    QFile::remove(archive);
    if (!QFile::rename(partial, archive))
        throw AppError(QStringLiteral("无法写入学期数据备份模板：%1").arg(archive));
}

} // namespace server::procs::admin
