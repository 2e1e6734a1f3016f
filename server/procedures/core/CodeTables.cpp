// Code tables: the code-table list and versions ("pub_open_sys_mb"), the registered code-table
// queries ("pub_open_execsql") and the code add / delete of the code hint window and the code
// pick dialog ("pub_open_mb_data").
#include "protocol/Admin.h"
#include "protocol/Core.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/core/Core.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/import/Import.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/UserKind.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QRegularExpression>

#include <mutex>
#include <utility>

namespace server {

void BumpCodeTableVersion(Store& db, const QString& code)
{
    db.Exec(QStringLiteral("UPDATE %1 SET Ver = Ver + 1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)),
            {code.toUpper()});
}

namespace procs {

namespace {

// The code-maintenance function: holders may change the county-wide code tables.
constexpr int kCodeMaintenanceNode = 845;

const QString kSystemRowRefused = QStringLiteral("该条记录不能删除或修改");

// "pub_open_sys_mb":
//   op 1: one row, field 0 = the table's current version; op 2: the list CODE, MBSQL, NAME,
//   CANMAN, Ver.
ProcResult ListCodeTables(const ProcCall& call)
{
    const QString list = QLatin1String(core::kCodeTableList);
    if (call.OpCode == 1) {
        const QString code = call.Text("code").trimmed().toUpper();
        if (!call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE CODE = ?").arg(list), {code}).toInt())
            throw AppError(QStringLiteral("代码表不存在：MB_%1").arg(Shown(call.Text("code").trimmed())));
        return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT Ver FROM %1 WHERE CODE = ?").arg(list), {code}));
    }
    if (call.OpCode == 2)
        return ProcResult::FromPacket(
            call.Db.QueryPacket(QStringLiteral("SELECT CODE, MBSQL, NAME, CANMAN, Ver FROM %1 ORDER BY CODE").arg(list)));
    UnknownOperation(call);
}

// "pub_open_execsql": only a text equal to a code table's
// registered query runs; those queries are the server's own, read-only SELECTs.
ProcResult ExecRegisteredQuery(const ProcCall& call)
{
    const QString text = call.Text("text");
    // A visitor from another county runs the query pages' statements and nothing else.
    if (call.Session.Delegated()) {
        RequireQueryVisitor(call);
        if (const auto packet = QueryStatementPacket(call, text)) return ProcResult::FromPacket(*packet);
        throw AppError(QStringLiteral("其他县区的用户只能执行查询语句：%1").arg(Shown(text)));
    }
    // The import wizards' empty packet of their target table, in its one fixed form.
    if (const auto packet = imports::EmptyTablePacket(call, text)) return ProcResult::FromPacket(*packet);
    if (const auto packet = QueryStatementPacket(call, text)) return ProcResult::FromPacket(*packet);
    if (const auto packet = StatementShapePacket(call, text)) return ProcResult::FromPacket(*packet);
    const QVariant registered = call.Db.Scalar(
        QStringLiteral("SELECT MBSQL FROM %1 WHERE MBSQL = ?").arg(QLatin1String(core::kCodeTableList)), {text});
    if (!registered.isValid() || registered.toString() != text)
        throw AppError(QStringLiteral("服务器只执行已登记的查询，该查询未登记：%1").arg(Shown(text)));
    static const QRegularExpression select(QStringLiteral("^\\s*SELECT\\s[^;]*$"), QRegularExpression::CaseInsensitiveOption);
    if (!select.match(text).hasMatch())
        throw AppError(QStringLiteral("已登记的查询不是只读查询，请联系管理员：%1").arg(Shown(text)));
    return ProcResult::FromPacket(call.Db.QueryPacket(text));
}

// A code table named by a request ("MB_" + code): listed in the code-table list and declared in
// the schema. SQL names come from the declaration, never from the request.
struct CodeTable {
    QString Code;
    QString Name;   // display name from the list
    QString CanMan; // "0": fixed
    const TableDef* Def = nullptr;
    const ColumnDef* CodeColumn = nullptr;
    const ColumnDef* TextColumn = nullptr;
    const ColumnDef* Py = nullptr;
    const ColumnDef* School = nullptr;    // XXDM: a table of each school
    const ColumnDef* ShortName = nullptr; // XKJC: the course short name
    const ColumnDef* SystemFlag = nullptr; // CANM: "0" marks a system row
};

CodeTable ResolveCodeTable(const ProcCall& call, const QString& requested, bool forEdit)
{
    static const QRegularExpression name(QStringLiteral("^MB_([A-Z0-9]{1,10})$"), QRegularExpression::CaseInsensitiveOption);
    const auto m = name.match(requested.trimmed());
    const auto refuse = [&]() {
        return AppError(QStringLiteral("代码表不存在或不允许在此操作：%1").arg(Shown(requested)));
    };
    if (!m.hasMatch())
        throw refuse();
    CodeTable t;
    t.Code = m.captured(1).toUpper();
    // The school list is a code table of the client, kept by the school records themselves.
    if (forEdit && t.Code == QLatin1String("XX"))
        throw AppError(QStringLiteral("学校代码表只能在学校信息中维护"));
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT NAME, CANMAN FROM %1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)), {t.Code});
    if (rows.isEmpty())
        throw refuse();
    t.Name = rows[0][0].toString();
    t.CanMan = rows[0][1].toString();
    t.Def = call.Db.GetSchema().Table(QStringLiteral("MB_") + t.Code);
    if (!t.Def)
        throw refuse();
    t.CodeColumn = t.Def->Column(t.Code + u'M');
    t.TextColumn = t.Def->Column(t.Code + QStringLiteral("SM"));
    if (!t.CodeColumn || !t.TextColumn)
        throw refuse();
    t.Py = t.Def->Column(QStringLiteral("PY"));
    t.School = t.Def->Column(QStringLiteral("XXDM"));
    t.ShortName = t.Def->Column(QStringLiteral("XKJC"));
    t.SystemFlag = t.Def->Column(QStringLiteral("CANM"));
    // A code that is only one within a parent (a scoring grade within its type) is added and
    // deleted with its parent, in the code editor: by the code alone one row is not named.
    if (forEdit)
        for (const QString& key : t.Def->PrimaryKey)
            if (key.compare(t.CodeColumn->Name, Qt::CaseInsensitive) != 0 && !(t.School && key.compare(t.School->Name, Qt::CaseInsensitive) == 0))
                throw AppError(QStringLiteral("%1的代码属于各自的上级代码，只能在码表维护中修改").arg(t.Name));
    return t;
}

void RequireCodeEditRight(const ProcCall& call, const CodeTable& t, const QString& xxdm)
{
    if (t.CanMan == QLatin1String("0"))
        throw AppError(QStringLiteral("%1代码表是系统代码表，不允许修改").arg(t.Name));
    RequireCodeMaintenance(call, t.Code, t.School != nullptr, xxdm);
}

// "WHERE <code> = ?" [AND XXDM = ?] with its values.
QString RowWhere(const CodeTable& t, const QString& code, const QString& xxdm, QVariantList& binds)
{
    QString where = QStringLiteral(" WHERE %1 = ?").arg(t.CodeColumn->Name);
    binds = {code};
    if (t.School) {
        where += QStringLiteral(" AND %1 = ?").arg(t.School->Name);
        binds.append(xxdm);
    }
    return where;
}

// Pinyin initials as the client sends them: upper case letters, digits and "?" only.
QString CleanPinyin(const QString& py, int size)
{
    QString out;
    for (const QChar c : py.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'?')
            out.append(c);
    }
    return size > 0 ? out.left(size) : out;
}

void AddCode(const ProcCall& call, const CodeTable& t, const QString& xxdm)
{
    const QString code = call.Text("code").trimmed();
    const QString text = call.Text("text").trimmed();
    if (code.size() != t.CodeColumn->Size)
        throw AppError(QStringLiteral("%1码长度必须为%2位。").arg(t.Name).arg(t.CodeColumn->Size));
    // The dialog's code edit takes digits; a pasted letter is refused here.
    if (!protocol::DigitsOnly(code))
        throw AppError(protocol::DigitsOnlyMessage(t.Name + QStringLiteral("码")));
    if (text.isEmpty())
        throw AppError(QStringLiteral("%1说明不能为空").arg(t.Name));
    if (protocol::TextTooLong(text, t.TextColumn->Size))
        throw AppError(QStringLiteral("%1说明的长度不能超过%2个字").arg(t.Name).arg(t.TextColumn->Size));

    QStringList columns{t.CodeColumn->Name, t.TextColumn->Name};
    QVariantList values{code, text};
    if (t.Py) {
        columns.append(t.Py->Name);
        values.append(CleanPinyin(call.Text("pinyin"), t.Py->Size));
    }
    if (t.School) {
        columns.append(t.School->Name);
        values.append(xxdm);
    }
    QString shortName;
    if (t.ShortName) {
        shortName = call.Text("shortName").trimmed();
        if (shortName.isEmpty())
            throw AppError(QStringLiteral("课程简称不能为空"));
        if (protocol::TextTooLong(shortName, t.ShortName->Size))
            throw AppError(QStringLiteral("课程简称的长度不能超过%1个字").arg(t.ShortName->Size));
        columns.append(t.ShortName->Name);
        values.append(shortName);
    }
    if (t.SystemFlag) {
        columns.append(t.SystemFlag->Name);
        values.append(QStringLiteral("1"));
    }
    if (t.Def->Column(QLatin1String(kAuditEnteredBy)) && t.Def->Column(QLatin1String(kAuditEnteredOn))) {
        columns += {QLatin1String(kAuditEnteredBy), QLatin1String(kAuditEnteredOn)};
        values += {call.Session.FullName, call.Db.ToDb(ColumnType::Date, QDate::currentDate())};
    }

    Transaction tx(call.Db);
    QVariantList binds;
    const QString where = RowWhere(t, code, xxdm, binds);
    namespace mb = protocol::pub_open_mb_data;
    const QString duplicate = mb::SameCodeMessage(t.Name, code);
    if (call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t.Def->Name) + where, binds).toInt() > 0)
        throw AppError(duplicate);
    // A text or short name already in the table (of the school, for a school's table).
    const auto taken = [&](const ColumnDef* column, const QString& value) {
        QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE TRIM(%2) = ?").arg(t.Def->Name, column->Name);
        QVariantList sameBinds{value};
        if (t.School) {
            sql += QStringLiteral(" AND %1 = ?").arg(t.School->Name);
            sameBinds.append(xxdm);
        }
        return call.Db.Scalar(sql, sameBinds).toInt() > 0;
    };
    if (taken(t.TextColumn, text))
        throw AppError(mb::SameTextMessage(t.Name, text));
    if (t.ShortName && taken(t.ShortName, shortName))
        throw AppError(mb::SameShortNameMessage(shortName));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks.append(QStringLiteral("?"));
    try {
        call.Db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                         .arg(t.Def->Name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                     values);
    } catch (const DbError& e) {
        if (e.IsUniqueViolation())
            throw AppError(duplicate);
        throw;
    }
    BumpCodeTableVersion(call.Db, t.Code);
    tx.Commit();
}

void DeleteCode(const ProcCall& call, const CodeTable& t, const QString& xxdm)
{
    const QString code = call.Text("code").trimmed();
    Transaction tx(call.Db);
    QVariantList binds;
    const QString where = RowWhere(t, code, xxdm, binds);
    if (t.SystemFlag) {
        const QVariant flag = call.Db.Scalar(QStringLiteral("SELECT %1 FROM %2").arg(t.SystemFlag->Name, t.Def->Name) + where, binds);
        if (flag.toString() == QLatin1String("0"))
            throw AppError(kSystemRowRefused);
    }
    if (CodeInUse(call.Db, t.Code, code, t.School ? xxdm : QString()))
        throw AppError(QString::fromUtf8(kCodeInUse));
    if (call.Db.ExecCount(QStringLiteral("DELETE FROM %1").arg(t.Def->Name) + where, binds) == 0)
        throw AppError(QStringLiteral("%1码'%2'不存在，可能已被其它用户删除").arg(t.Name, Shown(code)));
    BumpCodeTableVersion(call.Db, t.Code);
    tx.Commit();
}

// "pub_open_mb_data":
//   op 1: the table's rows (a school's table: that school's rows); op 11: add a row;
//   op 12: delete the row with that code.
ProcResult CodeData(const ProcCall& call)
{
    if (call.OpCode != 1 && call.OpCode != 11 && call.OpCode != 12)
        UnknownOperation(call);
    if (call.OpCode == 1) {
        if (const auto packet = QueryListPacket(call, call.Text("table"))) return ProcResult::FromPacket(*packet);
    }
    // A visitor from another county reads the query catalogues' lists only.
    if (call.Session.Delegated())
        throw AppError(QStringLiteral("其他县区的用户只能读取查询条件的值列表：%1").arg(Shown(call.Text("table"))));
    const CodeTable t = ResolveCodeTable(call, call.Text("table"), call.OpCode != 1);
    const QString xxdm = call.Text("school").trimmed();
    if (call.OpCode == 1) {
        QStringList columns{t.CodeColumn->Name, t.TextColumn->Name};
        if (t.Py)
            columns.append(t.Py->Name);
        if (t.ShortName)
            columns.append(t.ShortName->Name);
        QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), t.Def->Name);
        QVariantList binds;
        if (t.School) {
            rights::RequireSchoolScope(call, xxdm);
            sql += QStringLiteral(" WHERE %1 = ?").arg(t.School->Name);
            binds.append(xxdm);
        }
        return ProcResult::FromPacket(call.Db.QueryPacket(sql + QStringLiteral(" ORDER BY ") + t.CodeColumn->Name, binds));
    }
    RequireCodeEditRight(call, t, xxdm);
    if (call.OpCode == 11)
        AddCode(call, t, xxdm);
    else
        DeleteCode(call, t, xxdm);
    return ProcResult::Empty();
}

} // namespace

void RequireCodeMaintenance(const ProcCall& call, const QString& code, bool schoolTable, const QString& xxdm)
{
    QList<int> functions{kCodeMaintenanceNode};
    if (schoolTable) {
        rights::RequireSchoolScope(call, xxdm);
        if (rights::IsAdministrator(call.Session))
            return;
        // The course set-up pages keep the school's courses.
        if (code.compare(QLatin1String("XK"), Qt::CaseInsensitive) == 0)
            functions << 1299 << 1301;
    }
    if (!rights::HoldsAnyFunction(call.Db, call.Session, functions))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

bool CodeInUse(Store& db, const QString& code, const QString& value, const QString& xxdm)
{
    const QString upper = code.trimmed().toUpper();
    const QString own = QStringLiteral("MB_") + upper;
    const QString column = upper + u'M';
    const TableDef* self = db.GetSchema().Table(own);
    if (!self || value.trimmed().isEmpty())
        return false;
    // Records name a township or community by its text.
    QStringList nameColumns;
    QString name;
    if (upper == QLatin1String("XZ") || upper == QLatin1String("HKSZD")) {
        const QString text = upper + QStringLiteral("SM");
        nameColumns = {text, QStringLiteral("JT") + text};
        name = db.Scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?").arg(text, own, column), {value}).toString().trimmed();
    }
    const bool bySchool = self->Column(QStringLiteral("XXDM")) && !xxdm.isEmpty();
    const auto holds = [&](const TableDef& t, const QString& c, const QString& v, bool school) {
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(t.Name, c);
        QVariantList binds{v};
        if (school) {
            sql += QStringLiteral(" AND XXDM = ?");
            binds << xxdm;
        }
        return !db.Scalar(sql, binds).isNull();
    };
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    for (const TableDef& t : db.GetSchema().Tables()) {
        if (t.Name.compare(own, Qt::CaseInsensitive) == 0)
            continue;
        const bool school = bySchool && t.Column(QStringLiteral("XXDM"));
        const bool codeTable = t.Name.startsWith(QLatin1String("MB_"), Qt::CaseInsensitive);
        for (const ColumnDef& c : t.Columns) {
            if (c.Name.startsWith(column, Qt::CaseInsensitive) && digits.match(c.Name.mid(column.size())).hasMatch()
                && holds(t, c.Name, value.trimmed(), school))
                return true;
            if (!name.isEmpty() && !codeTable && nameColumns.contains(c.Name, Qt::CaseInsensitive) && holds(t, c.Name, name, false))
                return true;
        }
    }
    return false;
}

void AddCodeProcedures(ProcedureRegistry& registry)
{
    const QString login = QLatin1String(rights::kRightLogin);
    registry.Add(Procedure(protocol::pub_open_sys_mb::Proc, login).Open({1, 2}, ListCodeTables));
    // Both answer a query of another county's administrator (checked inside).
    registry.Add(Procedure(protocol::pub_open_execsql::Proc, login).Open(kEveryOp, ExecRegisteredQuery).FromOtherCounty());
    namespace md = protocol::pub_open_mb_data;
    const auto code = [](const char* event) {
        return [event](const ProcCall& call) { return LogEntry{QString::fromUtf8(event), call.Text("table") + u'/' + call.Text("code")}; };
    };
    registry.Add(Procedure(md::Proc, login)
                     .Open(md::Rows, CodeData)
                     .Exec({md::Add, md::Delete}, CodeData)
                     .Logs({md::Add}, code(rights::kEventCodeAdded))
                     .Logs({md::Delete}, code(rights::kEventCodeDeleted))
                     .FromOtherCounty());
}

void RegisterCodeTableChangeSets()
{
    // The code editors save these tables.
    for (const char* code : {"RXFS", "XZ", "HKSZD"})
        RegisterEditableCodeTable(QLatin1String(code));
}

} // namespace procs

namespace {

// The editors' own words for a code of the wrong length; other tables say it with their name.
QString CodeLengthRefusal(Store& db, const QString& code, int size)
{
    static const QHash<QString, const char*> named{{QStringLiteral("XZ"), "乡镇码"},   {QStringLiteral("HKSZD"), "村居代码"},
                                                   {QStringLiteral("RXFS"), "入学方式"}, {QStringLiteral("BYQX"), "毕业去向"},
                                                   {QStringLiteral("JFLX"), "计分类型码"}, {QStringLiteral("JFDJ"), "计分等级码"}};
    if (const auto it = named.constFind(code); it != named.constEnd())
        return QStringLiteral("%1的长度必须为%2位").arg(QString::fromUtf8(it.value())).arg(size);
    const QString name =
        db.Scalar(QStringLiteral("SELECT NAME FROM %1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)), {code}).toString();
    return QStringLiteral("%1代码长度应为%2位!").arg(name).arg(size);
}

// What the editors check before a row is posted, checked again here: a client may skip them.
// stored: the code the changed row has now ("" for a new row), which stands apart from its own
// description however the row is recoded.
// markKept: the row is a stored one whose system mark the change leaves as it is.
void CheckEditedCode(Store& db, const QString& code, const RowValues& values, const QString& stored, bool markKept)
{
    const auto text = [&](const QString& column) { return values.value(column).toString().trimmed(); };
    if (!markKept && values.contains(QStringLiteral("CANM")) && text(QStringLiteral("CANM")) == QLatin1String("0"))
        throw AppError(procs::kSystemRowRefused);
    const TableDef* def = db.GetSchema().Table(QStringLiteral("MB_") + code);
    const ColumnDef* column = def ? def->Column(code + u'M') : nullptr;
    if (!column)
        return;
    const QString value = text(column->Name);
    if (column->Size > 0 && value.size() != column->Size)
        throw AppError(CodeLengthRefusal(db, code, column->Size));
    if (protocol::open_mb_code::DigitCodes(code) && !protocol::DigitsOnly(value))
        throw AppError(protocol::DigitsOnlyMessage(def->Name == QLatin1String("MB_HKSZD") ? QStringLiteral("村居码") : QStringLiteral("代码")));
    // A description twice in one list leaves the two codes apart for nobody who picks them: the
    // list is the community's township's, the grade's scoring type's, a school's own, or the
    // whole table.
    const ColumnDef* described = def->Column(code + QStringLiteral("SM"));
    if (described && values.contains(described->Name)) {
        const QString description = text(described->Name);
        QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? AND %3 <> ?").arg(def->Name, described->Name, column->Name);
        QVariantList binds{description, value};
        if (!stored.isEmpty()) {
            sql += QStringLiteral(" AND %1 <> ?").arg(column->Name);
            binds << stored;
        }
        for (const char* within : {"XZM", "JFLXM", "XXDM"})
            if (QLatin1String(within) != column->Name && def->Column(QLatin1String(within))) {
                sql += QStringLiteral(" AND %1 = ?").arg(QLatin1String(within));
                binds << text(QLatin1String(within));
            }
        if (!description.isEmpty() && !db.Scalar(sql, binds).isNull()) {
            QString caption = protocol::open_mb_code::DescriptionCaption(code);
            if (caption.isEmpty())
                caption = db.Scalar(QStringLiteral("SELECT NAME FROM %1 WHERE CODE = ?").arg(QLatin1String(core::kCodeTableList)), {code}).toString();
            throw AppError(QStringLiteral("存在相同的%1(%2)!").arg(caption, description));
        }
    }
    if (code == QLatin1String("XZ") && value >= QLatin1String("990"))
        throw AppError(QStringLiteral("%1是系统保留乡镇码，不能使用").arg(value));
    if (code == QLatin1String("JFDJ")) {
        for (const char* points : {"FS", "FS2"})
            if (const QString m = protocol::open_mb_jf::PointsFault(text(QLatin1String(points))); !m.isEmpty())
                throw AppError(m);
    }
    if (code == QLatin1String("HKSZD")) {
        const QString town = text(QStringLiteral("XZM"));
        if (value.left(3) != town || db.Scalar(QStringLiteral("SELECT 1 FROM MB_XZ WHERE XZM = ?"), {town}).isNull())
            throw AppError(QStringLiteral("村居码的前三位必须和乡镇码一致"));
    }
}

// A changed or deleted code row as it is stored, whatever the change set says of it: a system row
// keeps its code and mark and is not deleted (the tables of SystemRowsDescribed take its other
// columns, the rest keep it whole), and a code records use is neither deleted nor given another code.
void CheckStoredCode(Store& db, const QString& code, const ChangeRow& row)
{
    const TableDef* def = db.GetSchema().Table(QStringLiteral("MB_") + code);
    const ColumnDef* column = def ? def->Column(code + u'M') : nullptr;
    if (!column)
        return;
    const QString value = row.OldValues.value(column->Name).toString().trimmed();
    if (value.isEmpty())
        throw AppError(QStringLiteral("修改或删除的代码没有原代码值"));
    QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                      .arg(def->Column(QStringLiteral("CANM")) ? QStringLiteral("CANM") : QStringLiteral("'1'"), def->Name, column->Name);
    QVariantList binds{value};
    const bool school = def->Column(QStringLiteral("XXDM")) && row.OldValues.contains(QStringLiteral("XXDM"));
    const QString xxdm = school ? row.OldValues.value(QStringLiteral("XXDM")).toString().trimmed() : QString();
    if (school) {
        sql += QStringLiteral(" AND XXDM = ?");
        binds << xxdm;
    }
    const bool recoded = row.Kind == ukModify && row.NewValues.contains(column->Name)
                         && row.NewValues.value(column->Name).toString().trimmed() != value;
    const bool described = row.Kind == ukModify && !recoded && protocol::open_mb_code::SystemRowsDescribed(code)
                           && !procs::ChangesColumn(row, QStringLiteral("CANM"));
    for (const QVariantList& r : db.Rows(sql, binds)) {
        if (r.value(0).toString().trimmed() == QLatin1String("0") && !described)
            throw AppError(procs::kSystemRowRefused);
    }
    if ((row.Kind == ukDelete || recoded) && procs::CodeInUse(db, code, value, xxdm))
        throw AppError(QString::fromUtf8(procs::kCodeInUse));
}

} // namespace

namespace {

std::mutex g_editableMutex;
QSet<QString> g_editable;

} // namespace

bool procs::IsEditableCodeTable(const QString& code)
{
    const std::lock_guard lock(g_editableMutex);
    return g_editable.contains(code.toUpper());
}

void RegisterEditableCodeTable(const QString& code)
{
    {
        const std::lock_guard lock(g_editableMutex);
        g_editable.insert(code.toUpper());
    }
    // A system row stays as it is, the editors' row checks hold, and a saved change set moves the
    // table's version on once, in its own transaction, so other clients reload it.
    rights::ScopeColumns scope;
    scope.School.clear();
    rights::RegisterChangeSetTable(QStringLiteral("MB_") + code, rights::Nodes({procs::kCodeMaintenanceNode}), scope,
                                   [code](Store& db, const SessionContext&, const ChangeRow& row) {
                                       if (row.Kind != ukInsert)
                                           CheckStoredCode(db, code, row);
                                       if (row.Kind != ukDelete)
                                           CheckEditedCode(db, code, row.NewValues,
                                                           row.Kind == ukModify ? row.OldValues.value(code + u'M').toString().trimmed() : QString(),
                                                           row.Kind == ukModify && !procs::ChangesColumn(row, QStringLiteral("CANM")));
                                       if (!row.Memo || !std::exchange(row.Memo->State<bool>(QStringLiteral("codeVersion")), true))
                                           BumpCodeTableVersion(db, code);
                                   });
}

} // namespace server
