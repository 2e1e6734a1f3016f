// The code-table editors' procedures (845): the tables of the generic editor and their rows
// ("open_mb_code"), the scoring types and grades ("open_mb_jf") with their deletions. The rows
// themselves are saved as change sets of the editable code tables (server/procedures/core/).
#include "server/procedures/admin/Admin.h"

#include "protocol/Admin.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/core/Core.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace admin {

namespace {

namespace mc = protocol::open_mb_code;
namespace jf = protocol::open_mb_jf;

QString CodeList()
{
    return QLatin1String(core::kCodeTableList);
}

// The editable tables that have an editor of their own; the generic editor lists the others.
bool HasOwnEditor(const QString& code)
{
    static const QStringList own{QStringLiteral("RXFS"), QStringLiteral("XZ"),   QStringLiteral("HKSZD"),
                                 QStringLiteral("BYQX"), QStringLiteral("JFLX"), QStringLiteral("JFDJ")};
    return own.contains(code);
}

// The generic editor's tables: listed as maintainable, county-wide (no school column), marked per
// row as system or not, and saved under the code tables' guard.
QStringList GenericTables(Store& db)
{
    QStringList codes;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT CODE FROM %1 WHERE CANMAN <> '0' ORDER BY CODE").arg(CodeList()))) {
        const QString code = TextOf(r.value(0));
        const TableDef* t = db.GetSchema().Table(QStringLiteral("MB_") + code);
        if (HasOwnEditor(code) || !t || t->Column(QStringLiteral("XXDM")) || !t->Column(QStringLiteral("CANM"))
            || !IsEditableCodeTable(code))
            continue;
        codes.append(code);
    }
    return codes;
}

QString Marks(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

ProcResult CodeTables(const ProcCall& call)
{
    const QStringList codes = GenericTables(call.Db);
    QVariantList binds;
    for (const QString& c : codes)
        binds.append(c);
    if (codes.isEmpty())
        binds.append(QString());
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {{QStringLiteral("ROW_NUMBER() OVER (ORDER BY CODE)"), QStringLiteral("ID"), ColumnType::Integer},
                                                {QStringLiteral("NAME"), QStringLiteral("NAME"), ColumnType::Text, 40},
                                                {QStringLiteral("MBSQL"), QStringLiteral("MBSQL"), ColumnType::Text, 400},
                                                {QStringLiteral("CODE"), QStringLiteral("CODE"), ColumnType::Text, 10}},
                                               QStringLiteral("FROM %1 WHERE CODE IN (%2) ORDER BY CODE").arg(CodeList(), Marks(binds.size())),
                                               binds));
}

// The text only finds a listed table; what runs is the server's own registered query.
ProcResult CodeRows(const ProcCall& call)
{
    const QString text = call.Text("text");
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT CODE, MBSQL FROM %1 WHERE MBSQL = ?").arg(CodeList()), {text});
    if (rows.isEmpty() || TextOf(rows[0][1]) != text || !GenericTables(call.Db).contains(TextOf(rows[0][0])))
        throw AppError(QStringLiteral("代码表不存在或不允许在此操作：%1").arg(Shown(text)));
    return ProcResult::FromPacket(call.Db.QueryPacket(TextOf(rows[0][1])));
}

// The stage mask also as the editors' three ticks (named here: an alias's case is the engine's).
ProcResult StageCodes(const QString& code, const ProcCall& call)
{
    const TableDef& t = *call.Db.GetSchema().Table(QStringLiteral("MB_") + code);
    const auto column = [&](const QString& name) {
        const ColumnDef* c = t.Column(name);
        return AnswerColumn{name, name, c->Type, c->Size};
    };
    return ProcResult::FromPacket(SelectPacket(call.Db,
                                               {column(code + u'M'), column(code + QStringLiteral("SM")), column(QStringLiteral("PY")),
                                                column(QStringLiteral("CANM")), column(QStringLiteral("XD")),
                                                {QStringLiteral("SUBSTR(XD, 1, 1)"), QStringLiteral("XXSY"), ColumnType::Text, 1},
                                                {QStringLiteral("SUBSTR(XD, 2, 1)"), QStringLiteral("CZSY"), ColumnType::Text, 1},
                                                {QStringLiteral("SUBSTR(XD, 3, 1)"), QStringLiteral("GZSY"), ColumnType::Text, 1}},
                                               QStringLiteral("FROM MB_%1 ORDER BY %1M").arg(code), {}));
}

// The deletions are opened as the lists are: an empty answer.
ProcResult Done()
{
    return ProcResult::FromPacket(TPacketWriter({Field(QStringLiteral("RESULT"), ColumnType::Text, 10)}).Packet());
}

// Deletes one row of a code table unless it is a system row; the table's version moves on.
void RemoveCodeRow(Store& db, const QString& code, const QString& where, const QVariantList& binds)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT CANM FROM MB_%1 WHERE %2").arg(code, where), binds);
    if (rows.isEmpty())
        throw AppError(QStringLiteral("该记录不存在，可能已被其它用户删除"));
    if (TextOf(rows[0][0]) == QLatin1String("0"))
        throw AppError(QStringLiteral("该条记录不能删除或修改"));
    db.Exec(QStringLiteral("DELETE FROM MB_%1 WHERE %2").arg(code, where), binds);
    BumpCodeTableVersion(db, code);
}

ProcResult ScoringCodes(const ProcCall& call)
{
    const QString type = call.Text("type").trimmed();
    switch (call.OpCode) {
    case jf::Types:
        return ProcResult::FromPacket(call.Db.QueryPacket(QStringLiteral("SELECT JFLXM, JFLXSM, PY, CANM FROM MB_JFLX ORDER BY JFLXM")));
    case jf::Grades:
        return ProcResult::FromPacket(call.Db.QueryPacket(
            QStringLiteral("SELECT JFLXM, JFDJM, JFDJSM, PY, CANM, BS, FS, FS2 FROM MB_JFDJ WHERE JFLXM = ? ORDER BY JFDJM"), {type}));
    case jf::RemoveType:
        if (CodeInUse(call.Db, QStringLiteral("JFLX"), type))
            throw AppError(QString::fromUtf8(kCodeInUse));
        RemoveCodeRow(call.Db, QStringLiteral("JFLX"), QStringLiteral("JFLXM = ?"), {type});
        return Done();
    case jf::RemoveGrade: {
        const QString grade = call.Text("grade").trimmed();
        if (CodeInUse(call.Db, QStringLiteral("JFDJ"), grade))
            throw AppError(QString::fromUtf8(kCodeInUse));
        RemoveCodeRow(call.Db, QStringLiteral("JFDJ"), QStringLiteral("JFLXM = ? AND JFDJM = ?"), {type, grade});
        return Done();
    }
    default:
        UnknownOperation(call);
    }
}

} // namespace

void AddCodeEditorProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({kCodeTablesNode});
    registry.Add(Procedure(mc::Proc, right)
                     .Open(mc::Tables, CodeTables)
                     .Open(mc::Rows, CodeRows)
                     .Open(mc::Destinations, [](const ProcCall& call) { return StageCodes(QStringLiteral("BYQX"), call); })
                     .Open(mc::EntryModes, [](const ProcCall& call) { return StageCodes(QStringLiteral("RXFS"), call); }));
    registry.Add(Procedure(jf::Proc, right)
                     .Open({jf::Types, jf::Grades}, ScoringCodes)
                     .OpenWrites({jf::RemoveType, jf::RemoveGrade}, ScoringCodes)
                     .Logs({jf::RemoveType},
                           [](const ProcCall& call) { return LogEntry{QString::fromUtf8(rights::kEventScoringTypeDeleted), call.Text("type")}; })
                     .Logs({jf::RemoveGrade}, [](const ProcCall& call) {
                         return LogEntry{QString::fromUtf8(rights::kEventScoringGradeDeleted), call.Text("type") + u'/' + call.Text("grade")};
                     }));
    // The generic editor's tables beside those their own areas register.
    for (const char* code : kGenericCodeTables)
        RegisterEditableCodeTable(QLatin1String(code));
}

void AddCodeEditorTables(Schema& schema)
{
    // The grades' scores: a grade's points, and on the five-point scale.
    if (TableDef* grades = schema.MutableTable(QStringLiteral("MB_JFDJ")))
        grades->Float(QStringLiteral("FS")).Float(QStringLiteral("FS2"));
    for (const char* code : kGenericCodeTables) {
        if (TableDef* t = schema.MutableTable(QStringLiteral("MB_") + QLatin1String(code)))
            t->Text(QStringLiteral("CANM"), 1, NotNull, QStringLiteral("1")).AllowChangeSets();
    }
}

void SeedCodeEditorDemo(Store& db)
{
    // The generic editor's tables: maintainable, each with its first code a system row.
    for (const char* code : kGenericCodeTables) {
        const QString c = QLatin1String(code);
        if (!db.GetSchema().Table(QStringLiteral("MB_") + c))
            continue;
        // The editor reads the system mark with the rows.
        db.Exec(QStringLiteral("UPDATE %1 SET CANMAN = '1', MBSQL = ? WHERE CODE = ?").arg(CodeList()),
                {QStringLiteral("SELECT %1M, %1SM, PY, CANM FROM MB_%1 ORDER BY %1M").arg(c), c});
        db.Exec(QStringLiteral("UPDATE MB_%1 SET CANM = '0' WHERE %1M = (SELECT MIN(%1M) FROM MB_%1)").arg(c));
    }
    // The four-level grades' points and five-point scores.
    struct Score {
        const char* Grade;
        double Points;
        double Five;
    };
    for (const Score& g : {Score{"01", 95, 5}, Score{"02", 85, 4}, Score{"03", 70, 3}, Score{"04", 50, 2}})
        db.Exec(QStringLiteral("UPDATE MB_JFDJ SET FS = ?, FS2 = ? WHERE JFLXM = '02' AND JFDJM = ?"), {g.Points, g.Five, QLatin1String(g.Grade)});
}

} // namespace admin

} // namespace server::procs
