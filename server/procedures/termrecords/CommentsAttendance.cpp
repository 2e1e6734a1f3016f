// The end-of-term comments and the attendance of a student ("open_xs_py", "open_xs_kq"): op 1
// answers the student's record of a term (none or one row), as the import wizard reads it to
// update that record in place.
#include "server/procedures/termrecords/TermRecords.h"

#include "protocol/TermRecords.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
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

} // namespace

void AddCommentAttendanceProcedures(ProcedureRegistry& registry)
{
    const QString right = rights::Nodes({kNode});
    registry.Add(Procedure(protocol::open_xs_py::Proc, right).Open(protocol::open_xs_py::OfTerm, RecordOfTerm(records::kComments)));
    registry.Add(Procedure(protocol::open_xs_kq::Proc, right).Open(protocol::open_xs_kq::OfTerm, RecordOfTerm(records::kAttendance)));
}

} // namespace server::procs
