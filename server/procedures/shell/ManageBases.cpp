// The server's side of the manage-form bases: the "ReqField" code table (which fields of a page's
// dataset are required) and the student notes that the manage bases load and save through change
// sets, each row within the caller's school and class scope.
#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/Shell.h"
#include "protocol/Shell.h"
#include "server/procedures/RowsQuery.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/rights/Rights.h"
#include "server/core/Store.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace {

const QString kNotes = QStringLiteral("XS_GLBZ");
const QString kReqField = QStringLiteral("MB_REQFIELD");

// The student-record function whose holders keep the notes.
constexpr int kNotesNode = 20;

QString NotesRight() { return rights::Nodes({kNotesNode}); }

// "open_xs_glbz": [op, kind, id, county, school, class, year, term]; op 1 the current term's page,
// op 2 the query page of another year and term. The notes of one class, in student order.
RowsQuery Notes()
{
    RowsQuery q;
    q.From = kNotes;
    q.Columns = QStringLiteral("GUID_ID, XXDM, BJBH, NJM, XH, XN, XQ, BZ, BS, ISSEND, SXM, LRXXMC, LRR, LRRQ, XGR, XGRQ")
                    .split(QStringLiteral(", "));
    q.School = {QStringLiteral("XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("BJBH"), QStringLiteral("class")};
    q.Filters = {{QStringLiteral("XN"), QStringLiteral("year")}, {QStringLiteral("XQ"), QStringLiteral("term")}};
    q.OrderBy = QStringLiteral("XH, LRRQ");
    return q;
}

} // namespace

void AddManageTables(Schema& schema)
{
    // Row: a dataset's component name; text: its required fields, comma-separated.
    schema.AddTable(kReqField)
        .Text(QStringLiteral("REQFIELDM"), 50, NotNull)
        .Text(QStringLiteral("REQFIELDSM"), 2000)
        .Text(QStringLiteral("PY"), 6)
        .Key({QStringLiteral("REQFIELDM")});

    schema.AddTable(kNotes)
        .Text(QStringLiteral("GUID_ID"), 36, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 20, NotNull)
        .Text(QStringLiteral("NJM"), 2)
        .Text(QStringLiteral("XH"), 20, NotNull)
        .Text(QStringLiteral("XN"), 9, NotNull)
        .Text(QStringLiteral("XQ"), 2, NotNull)
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("ISSEND"), 1)
        .Text(QStringLiteral("SXM"), 6)
        .Text(QStringLiteral("LRXXMC"), 60)
        .Audit()
        .Key({QStringLiteral("GUID_ID")})
        .Index({QStringLiteral("XXDM"), QStringLiteral("BJBH"), QStringLiteral("XN"), QStringLiteral("XQ")})
        .AllowChangeSets();
}

void AddManageProcedures(ProcedureRegistry& registry)
{
    const ProcHandler notes = Rows(Notes());
    namespace glbz = protocol::open_xs_glbz;
    registry.Add(Procedure(glbz::Proc, NotesRight()).Open({glbz::Entry, glbz::Query}, notes));
    rights::ScopeColumns scope;
    scope.Class = QStringLiteral("BJBH");
    rights::RegisterChangeSetTable(kNotes, NotesRight(), scope);
    rights::RegisterRequiredFields(kNotes, QStringLiteral("cdsXsGlbz"));
}

void SeedManageDemo(Store& db)
{
    db.Exec(QStringLiteral("INSERT INTO %1 (CODE, NAME, MBSQL, CANMAN, Ver) VALUES (?, ?, ?, ?, ?)")
                .arg(QLatin1String(core::kCodeTableList)),
            {QStringLiteral("REQFIELD"), QStringLiteral("必填字段"),
             QStringLiteral("SELECT REQFIELDM, REQFIELDSM, PY FROM MB_REQFIELD ORDER BY REQFIELDM"), QStringLiteral("0"), 1});
    // The notes' page requires the note text.
    db.Exec(QStringLiteral("INSERT INTO %1 (REQFIELDM, REQFIELDSM, PY) VALUES (?, ?, ?)").arg(kReqField),
            {QStringLiteral("cdsXsGlbz"), QStringLiteral("BZ"), QString()});
}

} // namespace server::procs
