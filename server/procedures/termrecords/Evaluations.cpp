// Quality-evaluation results of a term ("open_xs_sz", change set "XS_SZ"): a student's results
// (op 1), a class's results of one item (op 2), the grade's items (op 3), the class's students
// (op 4), and the two whole deletes of the page, a student's results of the term (op 5) and a
// class's results of one item (op 6). The deletes act on the server's current term only, each
// within the caller's school and class, in one transaction with its change log.
#include "server/procedures/termrecords/TermRecords.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"

#include "protocol/TermRecords.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

namespace sz = protocol::open_xs_sz;

// The function "学生素质评价登记".
constexpr int kNode = 27;
QString Right() { return rights::Nodes({kNode}); }
const QString kTable = QLatin1String(records::kEvaluations);

// The student's school and class, within the caller's scope.
void RequireStudent(const ProcCall& call, const QString& xh)
{
    const QList<QVariantList> student = call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    if (student.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    rights::RequireSchoolScope(call, student[0][0].toString());
    rights::RequireClassScope(call.Db, call.Session, Right(), student[0][1].toString());
}

// The class of the call, in the school of the call, within the caller's scope.
void RequireClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed(), bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    if (bjbh.isEmpty() || !call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).isValid())
        throw AppError(QStringLiteral("请先选择班级"));
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
}

QString Columns(Store& db)
{
    QStringList names;
    for (const ColumnDef& c : db.GetSchema().Table(kTable)->Columns)
        names.append(c.Name);
    return names.join(QStringLiteral(", "));
}

ProcResult OfStudent(const ProcCall& call)
{
    const QString xh = call.Text("node").trimmed();
    RequireStudent(call, xh);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT %1 FROM %2 WHERE XH = ? AND XN = ? AND XQ = ? ORDER BY PJSZID, ID").arg(Columns(call.Db), kTable),
        {xh, call.Text("year").trimmed(), call.Text("term").trimmed()}));
}

// The class's results of the item: rows of the class's present students.
RowsQuery OfItem()
{
    RowsQuery q = TermRecords(kTable, false);
    q.Class = {QStringLiteral("s.BJBH"), QStringLiteral("class")};
    q.Filters.append({QStringLiteral("r.PJNR"), QStringLiteral("item")});
    return q;
}

RowsQuery Items()
{
    RowsQuery q;
    q.From = QLatin1String(records::kEvaluationItems) + QStringLiteral(" i");
    q.Declared = {QStringLiteral("i.ID"), QStringLiteral("i.NJM"), QStringLiteral("i.PJNR"), QStringLiteral("i.PJFLM"),
                  QStringLiteral("i.JFLXM")};
    // The page shows and stores the class by its name; a code the table lacks shows as it is.
    q.Typed = {{records::EvaluationCategoryText(QStringLiteral("i")), QStringLiteral("PJFLSM"), ColumnType::Text, 20}};
    q.Filters = {{QStringLiteral("i.NJM"), QStringLiteral("grade")}};
    q.OrderBy = QStringLiteral("i.ID, i.PJNR");
    return q;
}

RowsQuery Students()
{
    RowsQuery q;
    q.From = QStringLiteral("XS_JBXX s");
    q.Declared = {QStringLiteral("s.XXDM"), QStringLiteral("s.BJBH"), QStringLiteral("s.BNBH"), QStringLiteral("s.XH"),
                  QStringLiteral("s.XM")};
    q.School = {QStringLiteral("s.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("s.BJBH"), QStringLiteral("class")};
    q.OrderBy = QStringLiteral("s.BNBH, s.XH");
    return q;
}

// Deletes the rows "WHERE <where>" of the current term and logs each.
ProcResult DeleteOfTerm(const ProcCall& call, const QString& where, QVariantList binds)
{
    binds << Setting(call.Db, QLatin1String(core::kCfgSchoolYear)) << Setting(call.Db, QLatin1String(core::kCfgTerm));
    const QString condition = where + QStringLiteral(" AND XN = ? AND XQ = ?");
    Transaction tx(call.Db);
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT ID, XH, PJNR, JFDJSM FROM %1 WHERE %2").arg(kTable, condition), binds);
    for (const QVariantList& r : rows)
        RequireNotGraduated(call.Db, TextOf(r[1]));
    call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(kTable, condition), binds);
    for (const QVariantList& r : rows)
        WriteChangeLog(call.Db, call.Session, kTable, TextOf(r[0]), QStringLiteral("D"),
                       {{QStringLiteral("XH"), r[1], QVariant()},
                        {QStringLiteral("PJNR"), r[2], QVariant()},
                        {QStringLiteral("JFDJSM"), r[3], QVariant()}});
    tx.Commit();
    return ProcResult::Empty();
}

ProcResult DeleteStudent(const ProcCall& call)
{
    const QString xh = call.Text("node").trimmed();
    RequireStudent(call, xh);
    return DeleteOfTerm(call, QStringLiteral("XH = ?"), {xh});
}

ProcResult DeleteItem(const ProcCall& call)
{
    RequireClass(call);
    const QString item = call.Text("item").trimmed();
    if (item.isEmpty())
        throw AppError(QStringLiteral("请先选择评价项目"));
    return DeleteOfTerm(call, QStringLiteral("PJNR = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ?)"),
                        {item, call.Text("school").trimmed(), call.Text("class").trimmed()});
}

// A result is a level of its item's scoring type (the item of the student's grade of that text),
// as the page's pick list offers them; an item the grade lacks takes none.
void CheckResultRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukDelete)
        return;
    const auto after = [&](const char* c) {
        const QString column = QLatin1String(c);
        return TextOf(row.NewValues.contains(column) ? row.NewValues.value(column) : row.OldValues.value(column)).trimmed();
    };
    const QString pjnr = after("PJNR"), result = after("JFDJSM");
    QString njm = after("NJM");
    if (njm.isEmpty())
        njm = TextOf(db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {after("XH")}));
    const QList<QVariantList> item = db.Rows(QStringLiteral("SELECT MAX(JFLXM), MIN(ID) FROM %1 WHERE NJM = ? AND UPPER(PJNR) = UPPER(?)")
                                                 .arg(QLatin1String(records::kEvaluationItems)),
                                             {njm, pjnr});
    const QVariant type = item.value(0).value(0);
    if (type.isNull())
        throw AppError(QStringLiteral("评价项目'%1'不是该年级的评价项目").arg(Shown(pjnr)));
    // The report card places a result by its item's number: another item's would print it there.
    const QString number = TextOf(row.NewValues.value(QStringLiteral("PJSZID"))).trimmed();
    if (!number.isEmpty() && number != TextOf(item[0][1]))
        throw AppError(QStringLiteral("评价项目'%1'的编号是%2，不是%3").arg(Shown(pjnr), TextOf(item[0][1]), Shown(number)));
    if (result.isEmpty())
        throw AppError(sz::EmptyResultText(pjnr));
    if (db.Scalar(QStringLiteral("SELECT 1 FROM MB_JFDJ WHERE JFLXM = ? AND JFDJSM = ?"), {TextOf(type), result}).isNull())
        throw AppError(sz::WrongResultText(pjnr, result));
}

} // namespace

void AddEvaluationProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(sz::Proc, Right())
                     .Open(sz::OfStudent, OfStudent)
                     .Open(sz::OfItem, Rows(OfItem()))
                     .Open(sz::Items, Rows(Items()))
                     .Open(sz::Students, Rows(Students()))
                     // The deletes answer nothing: they are called as writes.
                     .Exec(sz::DeleteStudent, DeleteStudent)
                     .Exec(sz::DeleteItem, DeleteItem));
    // Results are placed by their student, as the other term records.
    rights::ScopeColumns byStudent;
    byStudent.School.clear();
    byStudent.Student = QStringLiteral("XH");
    rights::RegisterChangeSetTable(kTable, Right(), byStudent, CheckResultRow);
}

} // namespace server::procs
