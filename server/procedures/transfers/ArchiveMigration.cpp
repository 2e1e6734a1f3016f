// A student's archive moving between two county servers once his move between them is approved:
// "pub_open_move_stu" names the tables, counts and reads his rows in key order on the sending
// server and clears them on the receiving one before they arrive again; the rows arrive as change
// sets that the receiving server admits only into those tables, only as new rows and only for a
// student whose move there is approved and not yet done. The table names, key columns and SQL
// are the server's own: a name from the call is only compared with them, and a key value is bound.
//
// Values (protocol/Transfers.h): "from" the source county, "to" the target, XH, the table, its
// key column, the last key sent, the batch size.
#include "server/procedures/transfers/Transfers.h"

#include "server/procedures/ProcSupport.h"
#include "protocol/Transfers.h"
#include "server/procedures/statuschange/StatusChange.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"

#include <QRegularExpression>

#include <mutex>
#include <optional>
#include <vector>

namespace server::procs::moves {

namespace mv = protocol::pub_open_move_stu;

namespace {

constexpr int kMaxBatch = 1000;

struct MovedTable {
    QString Name, Key, Caption;
};

// The student's basic record first, then every per-student table that change sets may write, each
// with the column its rows are read in order of.
QList<MovedTable> ReadMovedTables(Store& db)
{
    QList<MovedTable> tables{{QStringLiteral("XS_JBXX"), QStringLiteral("XH"), QStringLiteral("学生基本信息")}};
    for (const auto& [name, column] : rights::StudentRecordTables()) {
        const TableDef* t = db.GetSchema().Table(name);
        if (!t || !t->ChangeSets || column != QLatin1String("XH") || name == QLatin1String("XS_JBXX"))
            continue;
        QString key;
        if (const ColumnDef* id = t->IdentityColumn())
            key = id->Name;
        else if (t->PrimaryKey.size() == 1)
            key = t->PrimaryKey[0];
        else if (t->Column(QStringLiteral("GUID_ID")))
            key = QStringLiteral("GUID_ID");
        if (!key.isEmpty())
            tables.append({t->Name, key, t->Name});
    }
    return tables;
}

// The same, worked out once for a schema and the tables registered: every op of a move asks for
// them, and a change set's check for each of its rows.
QList<MovedTable> MovedTables(Store& db)
{
    struct Kept {
        SchemaPtr Schema;
        quint64 Generation = 0;
        QList<MovedTable> Tables;
    };
    static std::mutex mutex;
    static Kept kept;
    const SchemaPtr schema = db.SharedSchema();
    const quint64 generation = rights::StudentRecordTablesGeneration();
    {
        const std::lock_guard lock(mutex);
        if (kept.Schema == schema && kept.Generation == generation)
            return kept.Tables;
    }
    const QList<MovedTable> tables = ReadMovedTables(db);
    const std::lock_guard lock(mutex);
    kept = {schema, generation, tables};
    return tables;
}

std::optional<MovedTable> FindMovedTable(const QList<MovedTable>& tables, const QString& name)
{
    for (const MovedTable& t : tables)
        if (t.Name.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    return std::nullopt;
}

std::optional<MovedTable> FindMovedTable(Store& db, const QString& name)
{
    return FindMovedTable(MovedTables(db), name);
}

bool Kept(const ArchiveMove& move, const QString& table)
{
    return move.KeptTables.contains(table, Qt::CaseInsensitive);
}

// The table the call names: a listed one, or one of its yearly or termly sub-tables.
struct NamedTable {
    MovedTable Base;
    const TableDef* Def = nullptr; // nullptr: not on this server
};

NamedTable RequireNamedTable(Store& db, const QList<MovedTable>& tables, const QString& name, const ArchiveMove& move)
{
    static const QRegularExpression sub(QStringLiteral("^(.+)_\\d{4,5}$"));
    std::optional<MovedTable> base = FindMovedTable(tables, name);
    if (!base) {
        const QRegularExpressionMatch m = sub.match(name);
        if (m.hasMatch())
            base = FindMovedTable(tables, m.captured(1));
    }
    if (!base || Kept(move, base->Name))
        throw AppError(QStringLiteral("数据表%1不在学生档案迁移的范围内").arg(Shown(name)));
    return {*base, db.GetSchema().Table(name)};
}

NamedTable RequireNamedTable(const ProcCall& call, const ArchiveMove& move)
{
    return RequireNamedTable(call.Db, MovedTables(call.Db), call.Text("table").trimmed(), move);
}

// The table is on this server and the key column the call names is its own.
const TableDef& RequireDeclared(const NamedTable& t, const QString& name, const QString& key)
{
    if (!t.Def)
        throw AppError(QStringLiteral("服务器上不存在数据表%1").arg(Shown(name)));
    if (key.trimmed().compare(t.Base.Key, Qt::CaseInsensitive) != 0)
        throw AppError(QStringLiteral("数据表%1的关键字不正确").arg(t.Def->Name));
    return *t.Def;
}

const TableDef& RequireDeclared(const NamedTable& t, const ProcCall& call)
{
    if (!t.Def)
        throw AppError(QStringLiteral("服务器上不存在数据表%1").arg(Shown(call.Text("table"))));
    return call.OpCode >= mv::ClearTarget ? RequireDeclared(t, call.Text("table"), call.Text("key")) : *t.Def;
}

// The tables of a list op, each with the key column the caller sends for it, every name checked
// against the move's tables before anything is read or written.
struct ListedTable {
    QString Name, Key;
    NamedTable Named;
};

QList<ListedTable> RequireListedTables(const ProcCall& call, const ArchiveMove& move)
{
    const QString tables = call.Text("table").trimmed(), keys = call.Text("key").trimmed();
    const QStringList names = tables.isEmpty() ? QStringList() : tables.split(QLatin1Char(mv::kListSeparator));
    const QStringList keyList = keys.isEmpty() ? QStringList() : keys.split(QLatin1Char(mv::kListSeparator));
    if (names.size() != keyList.size())
        throw AppError(QStringLiteral("数据表与关键字的个数不一致"));
    const QList<MovedTable> moved = MovedTables(call.Db);
    QList<ListedTable> listed;
    for (qsizetype i = 0; i < names.size(); ++i)
        listed.append({names[i].trimmed(), keyList[i].trimmed(), RequireNamedTable(call.Db, moved, names[i].trimmed(), move)});
    return listed;
}

// The list ops' answer: per table whether it is here, its rows (counted or cleared) and why the
// table's step could not be taken.
ProcResult ListAnswer(Store& db, const QList<QVariantList>& rows)
{
    using T = ColumnType;
    return ProcResult::FromPacket(Packet(db,
                                         {Field(QStringLiteral("TableName"), T::Text, 50), Field(QStringLiteral("SFCZ"), T::Text, 2),
                                          Field(QStringLiteral("SL"), T::Integer), Field(QStringLiteral("ERROR"), T::Text, 300)},
                                         {T::Text, T::Text, T::Integer, T::Text}, rows));
}

std::vector<ArchiveMoveFinder>& MoveKinds()
{
    static std::vector<ArchiveMoveFinder> kinds;
    return kinds;
}

// The student's move to or from the other county (any county when it is empty) that this side
// still has to finish: an approved move between the counties, else one of the other kinds.
ArchiveMove FindArchiveMove(Store& db, const QString& xh, const QString& otherCounty, bool sending)
{
    const OpenMove move = ApprovedMove(db, xh, sending);
    if (!move.IsEmpty() && (otherCounty.isEmpty() || move.OtherCounty == otherCounty))
        return {move, false, {}, {yd::kRegisterNode, yd::kApprovalNode}};
    for (const ArchiveMoveFinder& find : MoveKinds()) {
        ArchiveMove other = find(db, xh, otherCounty, sending);
        if (!other.Move.IsEmpty())
            return other;
    }
    return {};
}

// The move the call works for on this server: the sending side's when this county is the source.
// A move whose sending side is done answers only where `done` allows it (the table list).
ArchiveMove RequireMigration(const ProcCall& call, bool source, bool done = false)
{
    const QString county = Setting(call.Db, QLatin1String(core::kCfgCounty));
    const QString from = call.Text("from").trimmed(), to = call.Text("to").trimmed();
    if ((source ? from : to) != county)
        throw AppError(source ? QStringLiteral("本服务器不是该学生档案迁移的源服务器") : QStringLiteral("本服务器不是该学生档案迁移的目标服务器"));
    const QString xh = call.Text("XH").trimmed();
    const ArchiveMove move = FindArchiveMove(call.Db, xh, source ? to : from, source);
    if (move.Move.IsEmpty() || (move.Done && !done))
        throw AppError(QStringLiteral("学生%1没有审批完成且尚未迁移的转学申请").arg(Shown(xh)));
    if (call.Session.Delegated()) {
        if (!move.Functions.contains(call.Session.DelegatedFunction))
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
        RequireMoveParty(call.Session, move.Move.OtherCounty, move.Move.OtherXxdm, MoveParty::Either);
    } else {
        if (!rights::HoldsAnyFunction(call.Db, call.Session, move.Functions))
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
        rights::RequireSchoolScope(call, move.Move.Xxdm);
    }
    return move;
}

QList<AnswerColumn> RowColumns(const TableDef& t, const QString& key)
{
    QList<AnswerColumn> columns;
    for (const ColumnDef& c : t.Columns)
        columns.append({c.Name, c.Name, c.Type, c.Size});
    if (!key.isEmpty()) {
        const ColumnDef* k = t.Column(key);
        columns.append({k->Name, QLatin1String(mv::kBatchKey), k->Type == ColumnType::Identity ? ColumnType::BigInt : k->Type, k->Size});
    }
    return columns;
}

// Whether this sending server already closed the student's move to the county: it closes only
// after his whole archive arrived, so nothing is left to move.
bool MovedAway(const ProcCall& call)
{
    const auto rows = call.Db.Rows(QStringLiteral("SELECT YXXDM, XXXDM FROM XS_YD_ZX_TMP WHERE XH = ? AND XSXM = ? AND YSXM = ? AND ZXLXM IN ('72', '73') "
                                                  "AND SPLXM = '33333333' AND SFQY = '是'"),
                                   {call.Text("XH").trimmed(), call.Text("to").trimmed(), Setting(call.Db, QLatin1String(core::kCfgCounty))});
    if (rows.isEmpty() || call.Text("from").trimmed() != Setting(call.Db, QLatin1String(core::kCfgCounty)))
        return false;
    if (call.Session.Delegated())
        RequireMoveParty(call.Session, call.Text("to").trimmed(), rows[0][1].toString(), MoveParty::Either);
    else
        rights::RequireSchoolScope(call, rows[0][0].toString());
    return true;
}

// Op 1: the tables to move; none once this side closed the move, so that a completion stopped
// before the receiving side closed resumes.
ProcResult TableList(const ProcCall& call)
{
    bool movedAway = MovedAway(call);
    ArchiveMove move;
    if (!movedAway) {
        move = RequireMigration(call, true, true);
        movedAway = move.Done;
    }
    QList<QVariantList> rows;
    int id = 0;
    for (const MovedTable& t : MovedTables(call.Db))
        if (!movedAway && !Kept(move, t.Name))
            rows.append({++id, t.Caption, t.Name, t.Name, t.Key, QStringLiteral("否"), QStringLiteral("否")});
    using T = ColumnType;
    return ProcResult::FromPacket(Packet(call.Db,
                                         {Field(QStringLiteral("ID"), T::Integer), Field(QStringLiteral("BZ"), T::Text, 50),
                                          Field(QStringLiteral("TableName"), T::Text, 50), Field(QStringLiteral("DstTableName"), T::Text, 50),
                                          Field(QStringLiteral("TableKey"), T::Text, 50), Field(QStringLiteral("SFSUB"), T::Text, 2),
                                          Field(QStringLiteral("SFSUB_XNXQ"), T::Text, 2)},
                                         {T::Integer, T::Text, T::Text, T::Text, T::Text, T::Text, T::Text}, rows));
}

// Op 11: whether the table is on this server ("是"/"否"), asked of either side.
ProcResult TableExists(const ProcCall& call)
{
    const QString county = Setting(call.Db, QLatin1String(core::kCfgCounty));
    const NamedTable t = RequireNamedTable(call, RequireMigration(call, call.Text("from").trimmed() == county));
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("SFCZ"), ColumnType::Text, 2)}, {ColumnType::Text},
                                         {{t.Def ? Yes() : QStringLiteral("否")}}));
}

// Nothing of a student in this county's own schools is ever cleared: his rows are the roll's,
// not a move's half-arrived copy. The refusal's text naming him and the student coming in, or
// empty.
QString InOwnRoll(Store& db, const QString& xh, const QString& incoming)
{
    const QVariant holder = db.Scalar(QStringLiteral("SELECT s.XM FROM XS_JBXX s JOIN XX_XX x ON x.XXDM = s.XXDM WHERE s.XH = ?"), {xh});
    if (holder.isNull())
        return QString();
    return HeldNumberMessage(xh, incoming, TextOf(holder));
}

// The student's rows of the table go before they arrive again, so that a repeated migration does
// not double them; the number cleared.
int ClearStudentRows(const ProcCall& call, const NamedTable& named, const TableDef& t, const QString& xh)
{
    Store& db = call.Db;
    const auto keys = db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ?").arg(named.Base.Key, t.Name), {xh});
    for (const QVariantList& k : keys)
        WriteChangeLog(db, call.Session, t.Name, k[0].toString(), QStringLiteral("D"), {});
    db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE XH = ?").arg(t.Name), {xh});
    return int(keys.size());
}

int CountStudentRows(Store& db, const TableDef& t, const QString& xh)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE XH = ?").arg(t.Name), {xh}).toInt();
}

// The student's rows in each of the tables, counted by one statement: a list op asks about some
// twenty tables, most of which hold nothing of his.
QList<int> CountStudentRows(Store& db, const QList<const TableDef*>& tables, const QString& xh)
{
    QList<int> counts;
    if (tables.isEmpty())
        return counts;
    QStringList terms;
    for (const TableDef* t : tables)
        terms.append(QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE XH = ?)").arg(t->Name));
    const QVariantList row = db.Rows(QStringLiteral("SELECT ") + terms.join(QStringLiteral(", ")), QVariantList(tables.size(), xh)).value(0);
    for (qsizetype i = 0; i < tables.size(); ++i)
        counts.append(row.value(i).toInt());
    return counts;
}

// Op 21 on the target: one table cleared.
ProcResult ClearTarget(const ProcCall& call)
{
    Store& db = call.Db;
    const ArchiveMove move = RequireMigration(call, false);
    const NamedTable named = RequireNamedTable(call, move);
    const TableDef& t = RequireDeclared(named, call);
    const QString xh = call.Text("XH").trimmed();
    if (const QString refusal = InOwnRoll(db, xh, move.Move.Xm); !refusal.isEmpty())
        throw AppError(refusal);
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("SL"), ColumnType::Integer)}, {ColumnType::Integer},
                                         {{ClearStudentRows(call, named, t, xh)}}));
}

// Op 22 on the target: every listed table asked for and, where it is here, cleared as op 21
// clears it; a table whose key or student op 21 refuses is answered with the refusal, uncleared.
// The registry runs it in one transaction, so a failure clears nothing.
ProcResult ClearTargetTables(const ProcCall& call)
{
    Store& db = call.Db;
    const ArchiveMove move = RequireMigration(call, false);
    const QList<ListedTable> listed = RequireListedTables(call, move);
    const QString xh = call.Text("XH").trimmed();
    const QString inRoll = listed.isEmpty() ? QString() : InOwnRoll(db, xh, move.Move.Xm);
    QList<QVariantList> rows;
    QList<const TableDef*> cleared;
    QList<qsizetype> clearedAt; // each cleared table's place in the list and the answer
    for (const ListedTable& t : listed) {
        if (!t.Named.Def) {
            rows.append({t.Name, QStringLiteral("否"), 0, QString()});
            continue;
        }
        QString refusal;
        try {
            RequireDeclared(t.Named, t.Name, t.Key);
        } catch (const AppError& e) {
            refusal = e.message();
        }
        if (refusal.isEmpty())
            refusal = inRoll;
        if (refusal.isEmpty()) {
            cleared.append(t.Named.Def);
            clearedAt.append(rows.size());
        }
        rows.append({t.Name, Yes(), 0, refusal});
    }
    // Only the tables that hold rows of his are read for their keys and cleared.
    const QList<int> counts = CountStudentRows(db, cleared, xh);
    for (qsizetype i = 0; i < cleared.size(); ++i)
        if (counts[i] > 0)
            rows[clearedAt[i]][2] = ClearStudentRows(call, listed[clearedAt[i]].Named, *cleared[i], xh);
    return ListAnswer(db, rows);
}

// Op 35 on the source: every listed table asked for and, where it is here, the student's rows
// counted as op 31 counts them.
ProcResult CountSourceTables(const ProcCall& call)
{
    Store& db = call.Db;
    const QList<ListedTable> listed = RequireListedTables(call, RequireMigration(call, true));
    const QString xh = call.Text("XH").trimmed();
    QList<QVariantList> rows;
    QList<const TableDef*> counted;
    QList<qsizetype> countedAt;
    for (const ListedTable& t : listed) {
        if (!t.Named.Def) {
            rows.append({t.Name, QStringLiteral("否"), 0, QString()});
            continue;
        }
        try {
            counted.append(&RequireDeclared(t.Named, t.Name, t.Key));
            countedAt.append(rows.size());
            rows.append({t.Name, Yes(), 0, QString()});
        } catch (const AppError& e) {
            rows.append({t.Name, Yes(), 0, e.message()});
        }
    }
    const QList<int> counts = CountStudentRows(db, counted, xh);
    for (qsizetype i = 0; i < counted.size(); ++i)
        rows[countedAt[i]][2] = counts[i];
    return ListAnswer(db, rows);
}

// Ops 31 (count), 32 (the columns, no rows), 33 (the first batch) and 34 (the batch after the key).
ProcResult ReadSource(const ProcCall& call)
{
    Store& db = call.Db;
    const NamedTable named = RequireNamedTable(call, RequireMigration(call, true));
    const TableDef& t = RequireDeclared(named, call);
    const QString xh = call.Text("XH").trimmed();
    if (call.OpCode == mv::Count)
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("SL"), ColumnType::Integer)}, {ColumnType::Integer},
                                             {{CountStudentRows(db, t, xh)}}));
    if (call.OpCode == mv::Columns)
        return ProcResult::FromPacket(SelectPacket(db, RowColumns(t, QString()), QStringLiteral("FROM %1 WHERE 1 = 0").arg(t.Name), {}));
    const QString key = t.Column(named.Base.Key)->Name;
    const int batch = qBound(10, call.Text("batch").trimmed().toInt(), kMaxBatch);
    QString where = QStringLiteral("XH = ?");
    QVariantList binds{xh};
    if (call.OpCode == mv::NextBatch) {
        // The last key as the client quoted it: the quotes go, the value is bound.
        QString last = call.Text("lastkey").trimmed();
        if (last.size() >= 2 && last.startsWith(QLatin1Char('\'')) && last.endsWith(QLatin1Char('\'')))
            last = last.mid(1, last.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        const ColumnType type = t.Column(key)->Type;
        QVariant value = last;
        if (type == ColumnType::Identity || type == ColumnType::Integer || type == ColumnType::BigInt) {
            bool ok = false;
            value = last.toLongLong(&ok);
            if (!ok)
                throw AppError(QStringLiteral("关键字的值不正确：%1").arg(Shown(last)));
        }
        where += QStringLiteral(" AND %1 > ?").arg(key);
        binds.append(value);
    }
    return ProcResult::FromPacket(SelectPacket(db, RowColumns(t, key),
                                               QStringLiteral("FROM %1 WHERE %2 ORDER BY %3 LIMIT %4").arg(t.Name, where, key).arg(batch), binds));
}

// The change sets of a migration: new rows of a moved table for a student whose move here is
// approved and not done, from the other county of the move or from the receiving school.
bool AdmitMigrationRow(Store& db, const SessionContext& s, const TableDef& table, const ChangeRow& row)
{
    // Only new rows are admitted, and a caller of this county is otherwise left to the table's
    // own checks: his changes of stored rows pass by without a look at the tables.
    if (row.Kind != ukInsert && !s.Delegated())
        return false;
    if (!FindMovedTable(db, table.Name))
        return false;
    const QString xh = row.NewValues.value(QStringLiteral("XH")).toString().trimmed();
    const ArchiveMove move = row.Kind == ukInsert && !xh.isEmpty() ? FindArchiveMove(db, xh, s.Delegated() ? s.SXM : QString(), false)
                                                                    : ArchiveMove();
    if (move.Move.IsEmpty() || move.Done || Kept(move, table.Name)) {
        if (s.Delegated())
            throw AppError(QStringLiteral("学生%1没有审批完成且尚未迁移的转入申请，不能接收其档案").arg(Shown(xh)));
        return false;
    }
    if (s.Delegated())
        RequireMoveParty(s, move.Move.OtherCounty, move.Move.OtherXxdm, MoveParty::Either);
    else if (!rights::HoldsAnyFunction(db, s, move.Functions))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
    else if (!rights::InSchoolScope(db, s, move.Move.Xxdm))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    for (const char* flag : {"BS", "ISSEND"})
        if (table.Column(QLatin1String(flag)) && row.NewValues.value(QLatin1String(flag)).toString() != QLatin1String("1"))
            throw AppError(QStringLiteral("迁移的记录必须是新记录"));
    // Never into another student's record: his basic record comes while no one here holds the
    // number, the rest only beside his own.
    const bool basic = table.Name.compare(QLatin1String("XS_JBXX"), Qt::CaseInsensitive) == 0;
    if (const QString refusal =
            HeldNumberRefusal(db, xh, basic ? row.NewValues.value(QStringLiteral("XM")).toString().trimmed() : move.Move.Xm, basic);
        !refusal.isEmpty())
        throw AppError(refusal);
    return true;
}

} // namespace

QString HeldNumberMessage(const QString& xh, const QString& incoming, const QString& holder)
{
    return QStringLiteral("学号%1已是本县区学生%2的学号，转入的学生%3不能使用该学号，也不能并入或覆盖%2的档案")
        .arg(Shown(xh), holder.trimmed(), incoming.trimmed().isEmpty() ? QStringLiteral("(未填姓名)") : Shown(incoming.trimmed()));
}

QString HeldNumberRefusal(Store& db, const QString& xh, const QString& incoming, bool anyHolder)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT s.XM, (SELECT COUNT(*) FROM XX_XX x WHERE x.XXDM = s.XXDM) FROM XS_JBXX s WHERE s.XH = ?"), {xh.trimmed()});
    if (rows.isEmpty())
        return QString();
    const QString holder = TextOf(rows[0].value(0)).trimmed();
    // His own record arrived: of a school not this county's, or (a school of a code this county
    // runs too) of his name.
    if (!anyHolder && (rows[0].value(1).toInt() == 0 || holder == incoming.trimmed()))
        return QString();
    return HeldNumberMessage(xh, incoming, holder);
}

void AddArchiveMoveKind(ArchiveMoveFinder finder)
{
    MoveKinds().push_back(std::move(finder));
}

// The admission of graduates into another county's school moves their archives too: its school
// users enter them under "网上招生".
constexpr int kAdmissionNode = 37;

void AddArchiveMigration(ProcedureRegistry& registry)
{
    registry.Add(Procedure(mv::Proc, rights::Nodes({yd::kRegisterNode, yd::kApprovalNode, kAdmissionNode}))
                     .Open(mv::Tables, TableList)
                     .Open(mv::TableExists, TableExists)
                     .OpenWrites(mv::ClearTarget, ClearTarget)
                     .OpenWrites(mv::ClearTargetTables, ClearTargetTables)
                     .Open({mv::Count, mv::Columns, mv::FirstBatch, mv::NextBatch}, ReadSource)
                     .Open(mv::CountSourceTables, CountSourceTables)
                     .FromOtherCounty({mv::Tables, mv::TableExists, mv::ClearTarget, mv::ClearTargetTables, mv::Count, mv::Columns,
                                       mv::FirstBatch, mv::NextBatch, mv::CountSourceTables},
                                      {yd::kRegisterNode, yd::kApprovalNode, kAdmissionNode}));
    rights::SetMigrationAdmission(AdmitMigrationRow);
}

} // namespace server::procs::moves
