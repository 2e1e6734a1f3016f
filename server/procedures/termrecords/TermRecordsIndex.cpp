// The index kinds of the evaluation results' page: its classes (362) and, in its item mode, the
// categories of the class's grade's items (432) and the category's items (514).
#include "server/procedures/termrecords/TermRecords.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"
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

QString ClassGrade(const IndexRequest& r)
{
    const QString xxdm = r.Codes.value(1), bjbh = r.Codes.value(2);
    rights::RequireSchoolScope(r.Call, xxdm);
    rights::RequireClassScope(r.Db(), r.Session(), r.Function(), bjbh);
    return r.Db().Scalar(QStringLiteral("SELECT NJM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"),
                         {xxdm, bjbh, r.XN, r.XQ}).toString();
}

QByteArray LoadItemCategories(const IndexRequest& r)
{
    // Named by the category's text, which the results store as their category.
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT i.PJFLM, %1 FROM XS_SZ_ITEM i WHERE i.NJM = ? "
                                                             "GROUP BY i.PJFLM ORDER BY MIN(i.ID), i.PJFLM")
                                                  .arg(records::EvaluationCategoryText(QStringLiteral("i"))),
                                              {ClassGrade(r)}));
}

QByteArray LoadItems(const IndexRequest& r)
{
    return CodeNamePacket(r.Db(), r.Db().Rows(QStringLiteral("SELECT JFLXM, PJNR FROM XS_SZ_ITEM WHERE NJM = ? AND PJFLM = ? "
                                                             "ORDER BY ID, PJNR"),
                                              {ClassGrade(r), r.Codes.value(3)}));
}

} // namespace

void AddTermRecordIndexKinds(IndexKinds& kinds)
{
    kinds.Add(2, 362, LoadClasses);
    kinds.Add(3, 432, LoadItemCategories);
    kinds.Add(4, 514, LoadItems);
}

} // namespace server::procs
