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

#include <QHash>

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
// many have all four, exactly three, two, one or none of them evaluated.
ProcResult DomainCounts(const ProcCall& call)
{
    RequireClass(call);
    const QString bjbh = call.Text("class").trimmed();
    const int students = ClassSize(call.Db, bjbh);
    struct Levels {
        int A = 0, E = 0, Evaluated = 0;
    };
    QHash<QString, Levels> of;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT s.XH, UPPER(d.JFDJSM) FROM XS_JBXX s %1 AND s.BJBH = ? AND s.XSZT = '01' "
                                                             "AND COALESCE(d.JFDJSM, '') <> ''")
                                                  .arg(LatestRows(kDomains)),
                                              {bjbh})) {
        Levels& l = of[TextOf(r[0])];
        const QString level = TextOf(r[1]);
        l.A += level == QLatin1String("A");
        l.E += level == QLatin1String("E");
        ++l.Evaluated;
    }
    int a[5] = {}, e[5] = {}, evaluated[5] = {};
    for (const Levels& l : std::as_const(of)) {
        ++a[qMin(l.A, 4)];
        ++e[qMin(l.E, 4)];
        ++evaluated[qMin(l.Evaluated, 4)];
    }
    evaluated[0] = students - int(of.size());
    QList<TFieldDef> fields{Field(QStringLiteral("BJBH"), ColumnType::Text, 8), Field(QStringLiteral("BJMC"), ColumnType::Text, 30),
                            Field(QStringLiteral("XSS"), ColumnType::Integer)};
    QList<ColumnType> types{ColumnType::Text, ColumnType::Text, ColumnType::Integer};
    QVariantList row{bjbh, call.Db.Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {bjbh}), students};
    const auto add = [&](const QString& name, int count) {
        fields.append(Field(name, ColumnType::Text, 20));
        types.append(ColumnType::Text);
        row.append(Share(count, students));
    };
    for (int n = 4; n >= 1; --n)
        add(QStringLiteral("A%1_BL").arg(n), a[n]);
    for (int n = 4; n >= 1; --n)
        add(QStringLiteral("E%1_BL").arg(n), e[n]);
    add(QStringLiteral("QYP_BL"), evaluated[4]);
    add(QStringLiteral("YP3_BL"), evaluated[3]); // three domains evaluated, as its column now reads
    add(QStringLiteral("YP2_BL"), evaluated[2]);
    add(QStringLiteral("YP1_BL"), evaluated[1]);
    add(QStringLiteral("QWP_BL"), evaluated[0]);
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
