// The index kinds of the quality evaluation's pages: the senior general classes (308; 360 those of
// the last year) and a class's fitness items by test class (420 to 422).
#include "server/procedures/evaluation/Evaluation.h"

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

// Kind 308: the senior general classes (the quality evaluation's), with the composite code of
// kind 301; kind 360 those of the last year (the domain total's).
QByteArray SeniorGeneralClasses(const IndexRequest& r, bool lastYear)
{
    QList<QVariantList> rows;
    for (const QVariantList& c : VisibleClasses(r)) {
        const QString njm = c.value(1).toString(), bjlxm = c.value(2).toString();
        if (njm.startsWith(u'3') && (!lastYear || njm == QLatin1String("33"))
            && (bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03")))
            rows.append({c.value(0).toString() + u'_' + njm + u'_' + bjlxm, c.value(3)});
    }
    return CodeNamePacket(r.Db(), rows);
}
QByteArray LoadSeniorGeneralClasses(const IndexRequest& r) { return SeniorGeneralClasses(r, false); }
QByteArray LoadSeniorLastYearClasses(const IndexRequest& r) { return SeniorGeneralClasses(r, true); }

// Kinds 420 to 422: a class's fitness items of the first, second (the school's prescribed choice
// for the grade) and third test class, one node per item and sex.
QByteArray LoadFitnessItems(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1), bjbh = r.Codes.value(2).section(u'_', 0, 0);
    rights::RequireSchoolScope(r.Call, xxdm);
    if (!rights::InClassScope(r.Db(), r.Session(), r.Function(), bjbh))
        return CodeNamePacket(r.Db(), {});
    // The grade is the class's own: the tree sends the class code without it.
    const QString njm = r.Db().Scalar(QStringLiteral("SELECT NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                                      {xxdm, bjbh, r.XN, r.XQ}).toString();
    return CodeNamePacket(r.Db(), evaluation::FitnessItemNodes(r.Db(), QString::number(r.Kind - 419), xxdm, njm, r.XN));
}

} // namespace

void AddEvaluationIndexKinds(IndexKinds& kinds)
{
    kinds.Add(2, 308, LoadSeniorGeneralClasses);
    kinds.Add(2, 360, LoadSeniorLastYearClasses);
    for (int kind : {420, 421, 422})
        kinds.Add(3, kind, LoadFitnessItems);
}

} // namespace server::procs
