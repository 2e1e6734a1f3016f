// The evaluation's query and statistics pages ("open_pj_query"): a class's students with each one's
// levels of every item or of the four domains, and per class of a grade the counts of an item's
// levels or of the domain levels. A student's level of an item is his latest one: the year levels
// of 高一 and 高二 stay his while he is in 高三.
#include "server/procedures/evaluation/EvaluationSupport.h"

#include "platform/dataset/AppError.h"
#include "protocol/Evaluation.h"
#include "server/core/Store.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include <QStringList>

#include <iterator>

namespace server::procs {

namespace {

using namespace evaluation;
namespace query = protocol::open_pj_query;

const QString kDomains = QStringLiteral("'1000', '2000', '3000', '4000'");

// The latest rows (alias d) of the students s, of the items where given.
QString LatestRows(const QString& items)
{
    return QStringLiteral("JOIN %1 d ON d.XH = s.XH%2 WHERE NOT EXISTS (SELECT 1 FROM %1 e WHERE e.XH = d.XH AND "
                          "e.PJFLGZM = d.PJFLGZM AND (e.XN > d.XN OR (e.XN = d.XN AND e.XQ > d.XQ)))")
        .arg(QLatin1String(records::kSeniorEvaluations), items.isEmpty() ? QString() : QStringLiteral(" AND d.PJFLGZM IN (%1)").arg(items));
}

ProcHandler StudentLevels(const QString& items)
{
    return [items](const ProcCall& call) {
        RequireClass(call);
        const QString xh = call.Text("XH").trimmed();
        return Select(call,
                      {{QStringLiteral("d.PJFLGZM"), QStringLiteral("PJFLGZM"), ColumnType::Text, 4},
                       {QStringLiteral("d.JFDJSM"), QStringLiteral("JFDJSM"), ColumnType::Text, 20}},
                      QStringLiteral("FROM XS_JBXX s %1 AND s.XH = ? AND s.XXDM = ? AND s.BJBH = ? AND COALESCE(d.JFDJSM, '') <> '' "
                                     "ORDER BY d.PJFLGZM")
                          .arg(LatestRows(items)),
                      QVariantList{xh} + ClassBinds(call));
    };
}

// Per class: how many students have exactly four, three, two, one A (and E) domain levels, and how
// many have all four, exactly three, two, one or none of them evaluated. One grouped query: each
// student's latest domain levels summed per student, those sums tallied for the class.
ProcResult DomainCounts(const ProcCall& call)
{
    const QString njm = RequireClass(call);
    const QString xxdm = call.Text("school").trimmed(), bjbh = call.Text("class").trimmed();
    const auto ofLevel = [](const char* level) {
        return QStringLiteral("SUM(CASE WHEN UPPER(d.JFDJSM) = '%1' THEN 1 ELSE 0 END)").arg(QLatin1String(level));
    };
    QStringList tallies;
    for (const char* column : {"A", "E"})
        for (int n = 4; n >= 1; --n)
            tallies << QStringLiteral("SUM(CASE WHEN t.%1 = %2 THEN 1 ELSE 0 END)").arg(QLatin1String(column)).arg(n);
    for (int n = 4; n >= 0; --n)
        tallies << QStringLiteral("SUM(CASE WHEN t.N = %1 THEN 1 ELSE 0 END)").arg(n);
    // A student's latest row of a domain is his level there; an emptied one leaves it unevaluated.
    // The class's students are found by school, grade and class, the students' index; grouped by
    // the number itself, SQLite would walk the whole school in number order instead.
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT (SELECT BJMC FROM XX_BJ WHERE BJBH = ?), COUNT(*), %1 FROM (SELECT %2 AS A, %3 AS E, "
                       "COUNT(d.XH) AS N FROM XS_JBXX s LEFT JOIN %4 d ON d.XH = s.XH AND d.PJFLGZM IN (%5) AND "
                       "COALESCE(d.JFDJSM, '') <> '' AND NOT EXISTS (SELECT 1 FROM %4 e WHERE e.XH = d.XH AND e.PJFLGZM = d.PJFLGZM "
                       "AND (e.XN > d.XN OR (e.XN = d.XN AND e.XQ > d.XQ))) WHERE s.XXDM = ? AND s.NJM = ? AND s.BJBH = ? "
                       "AND s.XSZT = '01' GROUP BY s.XH || '') t")
            .arg(tallies.join(QStringLiteral(", ")), ofLevel("A"), ofLevel("E"), QLatin1String(records::kSeniorEvaluations), kDomains),
        {bjbh, xxdm, njm, bjbh});
    const QVariantList counted = rows.value(0);
    const int students = counted.value(1).toInt();
    QList<TFieldDef> fields{Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30),
                            Field(QStringLiteral("XSS"), ColumnType::Integer)};
    QList<ColumnType> types{ColumnType::Text, ColumnType::Text, ColumnType::Integer};
    QVariantList row{bjbh, counted.value(0), students};
    // YP3_BL: three domains evaluated, as its column now reads.
    const char* const names[] = {"A4_BL", "A3_BL", "A2_BL", "A1_BL", "E4_BL", "E3_BL", "E2_BL",
                                 "E1_BL", "QYP_BL", "YP3_BL", "YP2_BL", "YP1_BL", "QWP_BL"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        fields.append(Field(QLatin1String(names[i]), ColumnType::Text, 20));
        types.append(ColumnType::Text);
        row.append(Share(counted.value(2 + i).toInt(), students));
    }
    return ProcResult::FromPacket(Packet(call.Db, fields, types, {row}));
}

} // namespace

void AddPjQueryProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(query::Proc, rights::Nodes({1506}))
                     .Open(query::Students, Students)
                     .Open(query::StudentLevels, StudentLevels(QString()))
                     .Open(query::DomainLevels, StudentLevels(kDomains))
                     .Open(query::Classes, ResultClasses)
                     .Open(query::ItemCounts, ResultClassRow)
                     .Open(query::DomainCounts, DomainCounts));
}

} // namespace server::procs
