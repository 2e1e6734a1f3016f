// The end-of-term comments and the attendance of a student ("open_xs_py", "open_xs_kq"): op 1
// answers the student's record of a term (none or one row), as the pages and the import wizard
// read it to update that record in place; op 2 the class's records of the term, newest first,
// whose first presets a new record; the query op the records of the chosen term with the
// students' names. A comment is at most 2000 characters, whoever saves it: the page says so, and
// a longer one is refused rather than cut.
#include "server/procedures/termrecords/TermRecords.h"

#include "protocol/HealthRules.h"
#include "protocol/TermRecords.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

namespace server::procs {

namespace {

// The function "期末评语及考勤登记".
constexpr int kNode = 26;

ProcHandler RecordOfTerm(const char* table)
{
    return [table](const ProcCall& call) {
        const QString xh = call.Text("student").trimmed();
        const QList<QVariantList> student = call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
        if (student.isEmpty()) throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
        rights::RequireSchoolScope(call, student[0][0].toString());
        rights::RequireClassScope(call.Db, call.Session, rights::Nodes({kNode}), student[0][1].toString());
        const TableDef* def = call.Db.GetSchema().Table(QLatin1String(table));
        QStringList names;
        QList<TFieldDef> fields;
        QList<ColumnType> types;
        for (const ColumnDef& c : def->Columns) {
            names << c.Name;
            fields << Field(c.Name, c.Type, c.Size);
            types << c.Type;
        }
        const QList<QVariantList> rows =
            call.Db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ? AND XN = ? AND XQ = ?").arg(names.join(QStringLiteral(", ")), def->Name),
                         {xh, call.Text("year").trimmed(), call.Text("term").trimmed()});
        return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
    };
}

// The class's records of the term, the newest first.
RowsQuery TermDefaults(const char* table)
{
    RowsQuery q = TermRecords(QLatin1String(table), false);
    q.OrderBy = QStringLiteral("r.ID DESC");
    return q;
}

// The query page: the class's records of the chosen term, or the student's at a student node.
RowsQuery QueryOfTerm(const char* table)
{
    RowsQuery q = TermRecords(QLatin1String(table), true);
    q.Filters.append({QStringLiteral("r.XH"), QStringLiteral("student"), true});
    return q;
}

constexpr int kMaxComment = 2000;

void CheckComment(Store&, const SessionContext&, const ChangeRow& row)
{
    if (!row.NewValues.contains(QStringLiteral("QMPY")))
        return;
    // The count typed is named, so that the user knows how much to take out.
    const QString text = row.NewValues.value(QStringLiteral("QMPY")).toString();
    if (protocol::TextTooLong(text, kMaxComment))
        throw AppError(QStringLiteral("评语内容在%1字以内（输入的内容有%2字），请删减后再保存").arg(kMaxComment).arg(protocol::TextLength(text)));
}

// A comment's grade is one of the grades the student's school grades its comments by (the
// school setting "XS_PY_JFLXM", type "18" without it), as the page's list offers no other. Not a
// content check: an archive moving here keeps the grades its own county gave.
void CheckCommentGrade(Store& db, const SessionContext&, const ChangeRow& row)
{
    if (row.Kind == ukDelete || !row.NewValues.contains(QStringLiteral("JFDJSM")))
        return;
    const QString grade = TextOf(row.NewValues.value(QStringLiteral("JFDJSM"))).trimmed();
    if (grade.isEmpty())
        return;
    const QString school = TextOf(db.Scalar(QStringLiteral("SELECT XXDM FROM XS_JBXX WHERE XH = ?"), {TextOf(RowValue(row, "XH")).trimmed()}));
    QString type = TextOf(db.Scalar(QStringLiteral("SELECT CONFIG_VALUE FROM SYS_CONFIG_SCHOOL WHERE XXDM = ? AND CONFIG_KEY = 'XS_PY_JFLXM'"),
                                    {school}))
                       .trimmed();
    if (type.isEmpty())
        type = QStringLiteral("18");
    QStringList grades;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT JFDJSM FROM MB_JFDJ WHERE JFLXM = ? ORDER BY JFDJM"), {type}))
        grades << TextOf(r[0]);
    if (!grades.contains(grade))
        throw AppError(QStringLiteral("评语等级“%1”不是本校的评语等级，只能是%2").arg(Shown(grade), grades.join(QStringLiteral("、"))));
}

// Each counted kind is a number in range followed by its unit, whoever saves it.
void CheckAttendance(Store&, const SessionContext&, const ChangeRow& row)
{
    static const std::pair<const char*, const char*> kinds[] = {{"SJ", "事假"}, {"BJ", "病假"}, {"QK", "缺课"},
                                                                {"KK", "旷课"}, {"CD", "迟到"}, {"ZT", "早退"}};
    for (const auto& [field, label] : kinds) {
        const QString name = QLatin1String(field);
        if (!row.NewValues.contains(name)) continue;
        const QString fault = protocol::health::AttendanceValueFault(QString::fromUtf8(label), row.NewValues.value(name).toString());
        if (!fault.isEmpty()) throw AppError(fault);
    }
}

} // namespace

rights::ExtraRowCheck TermRecordRowCheck(const QString& table)
{
    if (table == QLatin1String(records::kComments))
        return CheckCommentGrade;
    return {};
}

void AddCommentAttendanceProcedures(ProcedureRegistry& registry)
{
    namespace py = protocol::open_xs_py;
    namespace kq = protocol::open_xs_kq;
    const QString right = rights::Nodes({kNode});
    registry.Add(Procedure(py::Proc, right)
                     .Open(py::OfTerm, RecordOfTerm(records::kComments))
                     .Open(py::TermDefaults, Rows(TermDefaults(records::kComments)))
                     .Open(py::Query, Rows(QueryOfTerm(records::kComments)))
                     .Open(py::ByType, LibrarySentences("PYLXM", "type"))
                     .Open(py::ByCategory, LibrarySentences("PYLBM", "category")));
    registry.Add(Procedure(kq::Proc, right)
                     .Open(kq::OfTerm, RecordOfTerm(records::kAttendance))
                     .Open(kq::TermDefaults, Rows(TermDefaults(records::kAttendance)))
                     .Open(kq::Query, Rows(QueryOfTerm(records::kAttendance))));
    rights::RegisterRowContentCheck(QLatin1String(records::kComments), CheckComment);
    rights::RegisterRowContentCheck(QLatin1String(records::kHardship), [](Store&, const SessionContext&, const ChangeRow& row) {
        if (row.NewValues.contains(QStringLiteral("BZJE")))
            if (const QString fault = protocol::HardshipAmountFault(TextOf(row.NewValues.value(QStringLiteral("BZJE")))); !fault.isEmpty())
                throw AppError(fault);
        RequireEnteredDates(row, {{"BZRQ", "补助日期"}});
    });
    rights::RegisterRowContentCheck(QLatin1String(records::kPositions), [](Store&, const SessionContext&, const ChangeRow& row) {
        RequireEnteredDates(row, {{"RZKSRQ", "任职开始日期"}, {"RZJSRQ", "任职结束日期"}});
    });
    rights::RegisterRowContentCheck(QLatin1String(records::kAttendance), CheckAttendance);
}

} // namespace server::procs
