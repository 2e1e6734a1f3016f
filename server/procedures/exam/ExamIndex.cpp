// The index kinds of the proficiency exam's pages: the county's grade-subject nodes (122, 221),
// senior grades (236) and make-up subjects (129, 242); a school's grade-subject nodes (359) and
// make-up subjects (358); the exempt schools (233).
#include "server/procedures/exam/Exam.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/shell/IndexKinds.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"

#include <QSet>

#include <functional>

namespace server::procs {

namespace {

// Kind 233: in the exam's functions the exempt senior schools (SFMK "是") with an exam school code,
// whose own scores those functions keep; elsewhere (the review of admissions into 初一) the schools
// of kind 201 that have junior classes: no other school admits a 初一 pupil.
QByteArray LoadExemptSchools(const IndexRequest& r)
{
    if (!ExamFunction(r))
        return LoadSchoolsWhere(r, QStringLiteral(" AND (SFCZB = '是' OR SFZCB = '是')"));
    QList<QVariantList> rows;
    if (OwnCounty(r)) {
        const QStringList scope = rights::SchoolScope(r.Db(), r.Session());
        for (const QVariantList& row : r.Db().Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND SFGZB = ? AND SFMK = ? "
                                                                  "AND LENGTH(COALESCE(QTDM, '')) = 6 ORDER BY XXDM")
                                                       .arg(QLatin1String(core::kSchoolTable)),
                                                   {r.Session().SXM, Yes(), Yes()})) {
            if (scope.contains(row.value(0).toString()))
                rows.append(row);
        }
    }
    return CodeNamePacket(r.Db(), rows);
}

// The exam's grade-subject nodes: the grade code and the subject's display code (997 and 998
// for the categories of 自选综合), named by grade and subject ("高二英语"), of the subjects the
// exam schools chose this term; hkxxdm limits them to one exam school.
QList<QVariantList> ExamGradeSubjects(const IndexRequest& r, const QString& hkxxdm = QString())
{
    const QString shown = QStringLiteral("CASE WHEN c.XKM = '999' AND c.ZXZHLB = '1' THEN '997' WHEN c.XKM = '999' AND c.ZXZHLB = '2' "
                                         "THEN '998' ELSE c.XKM END");
    QVariantList binds{r.XN, r.XQ, Yes()};
    if (!hkxxdm.isEmpty())
        binds << hkxxdm;
    return r.Db().Rows(QStringLiteral("SELECT DISTINCT c.NJM || %1, COALESCE(n.NJSM, c.NJM) || COALESCE(m.HKXKSM, '') FROM hk_xx_xk c "
                                      "LEFT JOIN MB_NJ n ON n.NJM = c.NJM LEFT JOIN MB_HKXK m ON m.HKXKM = %1 WHERE c.XN = ? AND c.XQ = ? "
                                      "AND COALESCE(c.SFJYJ, '') <> ?%2 ORDER BY 1")
                           .arg(shown, hkxxdm.isEmpty() ? QString() : QStringLiteral(" AND c.HKXXDM = ?")),
                       binds);
}

// Kind 221: the county's grade-subject nodes, for the county's exam pages.
QByteArray LoadCountyGradeSubjects(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), ExamGradeSubjects(r));
}

// Kind 236: the senior grades, for the county's exam pages.
QByteArray LoadCountyGrades(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT NJM, NJSM FROM MB_NJ WHERE NJM IN ('31', '32', '33') ORDER BY NJM")));
}

// Kind 359: a school's grade-subject nodes, of the subjects its exam school chose.
QByteArray LoadSchoolGradeSubjects(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QString code = TextOf(r.Db().Scalar(QStringLiteral("SELECT QTDM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
    if (code.size() != 6)
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), ExamGradeSubjects(r, code));
}

// The exam's subjects (MB_HKXK without the 自选综合 categories' display keys) for which the
// condition holds; binds gives its values for a subject's code.
QList<QVariantList> MakeupSubjects(const IndexRequest& r, const QString& condition, const std::function<QVariantList(const QVariant&)>& binds)
{
    QList<QVariantList> rows;
    for (const QVariantList& s : r.Db().Rows(QStringLiteral("SELECT HKXKM, HKXKSM FROM MB_HKXK WHERE HKXKM NOT IN ('997', '998') ORDER BY HKXKM"))) {
        // The subject's code names a column where the condition has one (%1): it comes from the
        // code table, never from the request.
        const QString where = condition.contains(QLatin1String("%1")) ? condition.arg(TextOf(s.value(0))) : condition;
        if (!r.Db().Scalar(QStringLiteral("SELECT 1 WHERE ") + where, binds(s.value(0))).isNull())
            rows.append(s);
    }
    return rows;
}

// Kind 358: a school's make-up subjects: those with a candidate of its exam school who failed
// (E) or missed the subject, or with a make-up registration there.
QByteArray LoadSchoolMakeupSubjects(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1);
    rights::RequireSchoolScope(r.Call, xxdm);
    const QString code = TextOf(r.Db().Scalar(QStringLiteral("SELECT QTDM FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {xxdm}));
    if (code.size() != 6)
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), MakeupSubjects(r,
                                                 QStringLiteral("EXISTS (SELECT 1 FROM HK_KS_JBXX j WHERE SUBSTR(j.KH, 3, 6) = ? AND (j.DD_%1 = 'E' "
                                                                "OR EXISTS (SELECT 1 FROM HK_QKXX q WHERE q.KH = j.KH AND q.XKM = ?))) "
                                                                "OR EXISTS (SELECT 1 FROM HK_KS_BKXX b WHERE SUBSTR(b.KH, 3, 6) = ? AND b.XKM = ?)"),
                                                 [&](const QVariant& xkm) { return QVariantList{code, xkm, code, xkm}; }));
}

// Kind 242: the county's make-up subjects: those with make-up registrations.
QByteArray LoadCountyMakeupSubjects(const IndexRequest& r)
{
    if (!OwnCounty(r) || !protocol::IsBureau(r.Session().UserKind))
        return CodeNamePacket(r.Db(), {});
    return CodeNamePacket(r.Db(), MakeupSubjects(r, QStringLiteral("EXISTS (SELECT 1 FROM HK_KS_BKXX b WHERE b.XKM = ?)"),
                                                 [](const QVariant& xkm) { return QVariantList{xkm}; }));
}

} // namespace

void AddExamIndexKinds(IndexKinds& kinds)
{
    kinds.Add(0, 122, LoadArea);
    kinds.Add(0, 129, LoadArea);
    kinds.Add(1, 221, LoadCountyGradeSubjects);
    kinds.Add(1, 236, LoadCountyGrades);
    kinds.Add(1, 242, LoadCountyMakeupSubjects);
    kinds.Add(1, 233, LoadExemptSchools);
    kinds.Add(2, 359, LoadSchoolGradeSubjects);
    kinds.Add(2, 358, LoadSchoolMakeupSubjects);
}

} // namespace server::procs
