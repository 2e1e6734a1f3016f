// The county's extraction of the exam results from the province (950001): "open_hk_cjtq" lists
// the grades, the exam schools and a school's candidates within a serial window, and the
// extraction's change sets of the candidate table take the province's row (in the months the
// page copies it whole; else it sends the letters alone) except the columns no county page
// changes: the row's identity, its student and school, and the stamps keep their stored values.
// A number the county lacks is added only at one of its exam schools, with no student. Nothing
// is deleted.
#include "protocol/Exam.h"
#include "server/procedures/exam/Exam.h"

#include "server/core/ChangeSetResolver.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QRegularExpression>

namespace server::procs {

namespace {

using namespace exam;
namespace tq = protocol::open_hk_cjtq;

const QString kCandidates = QLatin1String(records::kProficiency);

// The columns the extraction never writes: the row's identity and number, the student and the
// school it belongs to, and the stamps. No county page changes them, so a client could write them
// only through the extraction; they keep what is stored.
bool KeptFromExtraction(const QString& upperName)
{
    static const QStringList kept{"ID", "KH", "XH", "XXDM", "XXMC", "GUID_ID", "LRR", "LRRQ", "XGR", "XGRQ", "BS", "ISSEND"};
    return kept.contains(upperName);
}

bool IsExamSchool(Store& db, const QString& code)
{
    for (const QVariantList& s : ExamSchools(db))
        if (TextOf(s.value(0)) == code)
            return true;
    return false;
}

ProcResult OpenExtraction(const ProcCall& call)
{
    Store& db = call.Db;
    if (!protocol::IsBureau(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局用户才能提取会考成绩"));
    const auto packet = [&](const QString& sql, const QVariantList& binds = {}) { return ProcResult::FromPacket(db.QueryPacket(sql, binds)); };
    switch (call.Int("operation")) {
    case tq::Grades:
        return packet(QStringLiteral("SELECT NJM AS njm, NJSM AS njsm FROM MB_NJ WHERE NJM IN ('31', '32', '33') ORDER BY NJM"));
    case tq::Schools: {
        QList<QVariantList> rows = ExamSchools(db);
        QStringList selects;
        QVariantList binds;
        for (const QVariantList& s : rows) {
            selects << QStringLiteral("SELECT ? AS XXDM, ? AS XXMC");
            binds << s.value(0) << s.value(1);
        }
        if (selects.isEmpty())
            return packet(QStringLiteral("SELECT '' AS XXDM, '' AS XXMC WHERE 1 = 0"));
        return packet(selects.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1"), binds);
    }
    case tq::Candidates: {
        static const QRegularExpression serial(QStringLiteral("^\\d{4}$"));
        static const QRegularExpression year(QStringLiteral("^\\d{2}$"));
        const QString lower = call.Text("lower").trimmed(), upper = call.Text("upper").trimmed();
        const QString entry = call.Text("entryYear").trimmed(), school = call.Text("examSchool").trimmed();
        if (!serial.match(lower).hasMatch() || !serial.match(upper).hasMatch())
            throw AppError(QStringLiteral("流水号范围%1-%2不正确").arg(Shown(lower), Shown(upper)));
        if (!year.match(entry).hasMatch())
            throw AppError(QStringLiteral("入学年份%1不正确").arg(Shown(entry)));
        if (!IsExamSchool(db, school))
            throw AppError(QStringLiteral("会考学校代码%1不是本县的会考学校").arg(Shown(school)));
        // Windows touch at their bounds: lower < serial <= upper takes each candidate once.
        return packet(QStringLiteral("SELECT * FROM %1 WHERE SUBSTR(KH, 1, 2) = ? AND SUBSTR(KH, 3, 6) = ? "
                                     "AND CAST(SUBSTR(KH, 9, 4) AS INTEGER) > ? AND CAST(SUBSTR(KH, 9, 4) AS INTEGER) <= ? ORDER BY KH")
                          .arg(kCandidates),
                      {entry, school, lower.toInt(), upper.toInt()});
    }
    default:
        throw AppError(QStringLiteral("过程open_hk_cjtq不支持操作%1").arg(call.Text("operation")));
    }
}

} // namespace

namespace exam {

bool IsExtraction(Store& db, const SessionContext& session)
{
    return protocol::IsBureau(session.UserKind) && rights::HoldsAnyFunction(db, session, {kExtractionNode});
}

void CheckExtractedRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    const bool insert = row.Kind == ukInsert;
    if (insert) {
        static const QRegularExpression number(QStringLiteral("^\\d{12}$"));
        const QString kh = TextOf(row.NewValues.value(QStringLiteral("KH"))).trimmed();
        if (!number.match(kh).hasMatch() || !IsExamSchool(db, kh.mid(2, 6)))
            throw AppError(QStringLiteral("考号%1不是本县会考学校的考号").arg(Shown(kh)));
    }
    if (!row.ServerValues)
        return;
    // A number the county lacks belongs to no student of its roll: its student number names none
    // (letters and the number).
    if (insert)
        row.ServerValues->insert(QStringLiteral("XH"), QStringLiteral("HK") + TextOf(row.NewValues.value(QStringLiteral("KH"))).trimmed());
    for (qsizetype i = 0; i < row.NewValues.size(); ++i) {
        const QString name = row.NewValues.keyAt(i).toUpper();
        const QVariant& value = row.NewValues.valueAt(i);
        if (!KeptFromExtraction(name) || (insert && (name == QLatin1String("KH") || name == QLatin1String("XH"))))
            continue;
        // A kept column sent keeps what is stored (a new row: nothing).
        if (insert ? !value.isNull() : ChangesColumn(row, name))
            row.ServerValues->insert(row.NewValues.keyAt(i), insert ? QVariant() : row.OldValues.value(row.NewValues.keyAt(i)));
    }
}

} // namespace exam

void AddExamExtractionProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(tq::Proc, rights::Nodes({kExtractionNode})).Open(0, OpenExtraction));
}

} // namespace server::procs
