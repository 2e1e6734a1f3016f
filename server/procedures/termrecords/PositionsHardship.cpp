// Positions held and hardship support of students ("XS_RZQK", "XS_KNBZ", declared with the other
// sub-records): each school's own position list "MB_XSZW", the code tables of the hardship form
// and demo rows of both.
#include "server/procedures/termrecords/TermRecords.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/records/Records.h"

#include "protocol/TermRecords.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDate>

namespace server::procs {

namespace {

using Code = DemoCode;

// The order matters: the demo rows pick positions from this list by index, so a new entry belongs
// at the end.
const QList<Code> kPositions{{"01", "班长", "BZ"},       {"02", "副班长", "FBZ"},     {"03", "学习委员", "XXWY"},
                             {"04", "体育委员", "TYWY"}, {"05", "文艺委员", "WYWY"}, {"06", "劳动委员", "LDWY"},
                             {"07", "纪律委员", "JLWY"}, {"08", "团支部书记", "TZBSJ"}};
// This list and the two below are walked with a remainder by their size when demo support is made,
// so they may grow but must not become empty.
const QList<Code> kPovertyKinds{{"01", "特困", "TK"}, {"02", "贫困", "PK"}, {"03", "低保家庭", "DBJT"}};
const QList<Code> kPovertyReasons{{"01", "父母病残", "FMBC"}, {"02", "单亲家庭", "DQJT"}, {"03", "自然灾害", "ZRZH"},
                                  {"04", "家庭收入低", "JTSRD"}};
const QList<Code> kAidKinds{{"01", "助学金", "ZXJ"}, {"02", "减免学杂费", "JMXZF"}, {"03", "生活补助", "SHBZ"},
                            {"04", "免费教科书", "MFJKS"}};

// The hardship query page asks by school year only.
RowsQuery SupportOfYear()
{
    RowsQuery q = RecordsOf(QLatin1String(records::kHardship), true);
    // The assignment makes the year the sole entry of Filters, so the page gets a student's
    // support from both terms of the year.
    q.Filters = {{QStringLiteral("r.XN"), QStringLiteral("year")}};
    return q;
}

} // namespace

// Each procedure answers two opens on the same table: the entry page gets the bare records and the
// query page gets them with the student's name and numbers. Each has its own rights node.
void AddPositionHardshipProcedures(ProcedureRegistry& registry)
{
    // "学生任职情况登记" and "学生困难补助登记"; their change sets are registered with the import's.
    namespace rz = protocol::open_xs_rzqk;
    namespace kn = protocol::open_xs_knbz;
    const QString positions = QLatin1String(records::kPositions);
    registry.Add(Procedure(rz::Proc, rights::Nodes({24}))
                     .Open(rz::Entry, Rows(TermRecords(positions, false)))
                     .Open(rz::Query, Rows(TermRecords(positions, true))));
    registry.Add(Procedure(kn::Proc, rights::Nodes({25}))
                     .Open(kn::Entry, Rows(TermRecords(QLatin1String(records::kHardship), false)))
                     .Open(kn::Query, Rows(SupportOfYear())));
}

void AddPositionHardshipTables(Schema& schema)
{
    // Each school keeps its own position list.
    AddCodeTable(schema, QStringLiteral("XSZW"), 2, 20)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Key({QStringLiteral("XXDM"), QStringLiteral("XSZWM")});
    AddCodeTable(schema, QStringLiteral("PKLB"), 2, 20);
    AddCodeTable(schema, QStringLiteral("PKYY"), 2, 20);
    AddCodeTable(schema, QStringLiteral("ZKXS"), 2, 20);
}

// Reads the students and the school table, so both must be filled beforehand; without students it
// leaves just the code lists and positions. The inserts do not look for existing rows, and a
// second run would meet the key of the position list.
void SeedPositionHardshipDemo(Store& db)
{
    AddDemoCodes(db, QStringLiteral("PKLB"), QStringLiteral("贫困类别"), kPovertyKinds);
    AddDemoCodes(db, QStringLiteral("PKYY"), QStringLiteral("贫困原因"), kPovertyReasons);
    AddDemoCodes(db, QStringLiteral("ZKXS"), QStringLiteral("助困形式"), kAidKinds);
    ListCodeTable(db, QStringLiteral("XSZW"), QStringLiteral("学生职务"), true,
                  QStringLiteral("SELECT XSZWM, XSZWSM, PY, XXDM FROM MB_XSZW ORDER BY XXDM, XSZWM"));

    const QStringList schools{QLatin1String(demo::kSchool1), QLatin1String(demo::kSchool2), QLatin1String(demo::kSchool3)};
    QSqlQuery position = db.Prepare(QStringLiteral("INSERT INTO MB_XSZW (XXDM, XSZWM, XSZWSM, PY) VALUES (?, ?, ?, ?)"));
    // The three demo schools each receive their own copy of the full list, as the table has no
    // shared rows.
    for (const QString& school : schools)
        for (const Code& c : kPositions)
            db.Run(position, {school, QString::fromUtf8(c.Code), QString::fromUtf8(c.Text), QString::fromUtf8(c.Py)});

    const QString county = QLatin1String(demo::kCounty);
    const QString by = QStringLiteral("系统");
    const int firstYear = QString::fromUtf8(demo::kSchoolYear).left(4).toInt();
    const QList<DemoTerm> terms = DemoTerms(1);
    const QVariant entered = db.ToDb(ColumnType::Date, QDate(firstYear, 1, 15));

    QSqlQuery held = db.Prepare(QStringLiteral(
        "INSERT INTO XS_RZQK (XH, XSZWSM, RZKSRQ, RZJSRQ, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    QSqlQuery aid = db.Prepare(QStringLiteral(
        "INSERT INTO XS_KNBZ (XH, PKLBSM, PKYYSM, ZKXSSM, JTNSR, BZRQ, BZJE, XN, XQ, NJM, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '0', '0', ?, ?)"));
    // A monitor and two committee members per class (the first three by number), and every
    // twentieth student of a school supported.
    const QList<QVariantList> students = db.Rows(
        QStringLiteral("SELECT s.XH, s.BJBH, s.NJM, x.XXMC FROM XS_JBXX s JOIN %1 x ON x.XXDM = s.XXDM WHERE s.XXDM IN (?, ?, ?) "
                       "ORDER BY s.XXDM, s.BJBH, s.BNBH, s.XH")
            .arg(QLatin1String(core::kSchoolTable)),
        {schools[0], schools[1], schools[2]});
    // Indexes into kPositions for 班长, 学习委员 and 体育委员. The number of entries must keep up with the
    // inClass limit below.
    const int offices[] = {0, 2, 3};
    QString lastClass;
    int inClass = 0;
    for (int i = 0; i < students.size(); ++i) {
        const QString xh = students[i][0].toString();
        const QString bjbh = students[i][1].toString();
        const int njm = students[i][2].toString().toInt();
        const QString school = students[i][3].toString();
        // Counts a student's place within the class from 0 and restarts when the class number
        // changes. This relies on the query's ordering, which keeps the students of a class
        // together.
        inClass = bjbh == lastClass ? inClass + 1 : 0;
        lastClass = bjbh;
        for (int t = 0; t < terms.size(); ++t) {
            const DemoTerm& term = terms[t];
            // A grade ending in 0 lies before the first grade of a stage: 21 with GradeBack 1
            // gives 20 and is skipped, while 22 gives 21 and is kept.
            const int grade = njm - term.GradeBack;
            if (grade % 10 == 0)
                continue; // not yet at the school in that term
            // The place in class does not depend on the term, so a student holds the same position
            // in both. It ends five months after the term's first day: 1 September to 1 February,
            // or 1 March to 1 August.
            if (inClass < 3)
                db.Run(held, {xh, QString::fromUtf8(kPositions[offices[inClass]].Text), db.ToDb(ColumnType::Date, term.First),
                              db.ToDb(ColumnType::Date, term.First.addMonths(5)), term.Year, term.Term, QString::number(grade), county,
                              by, entered, DemoGuid(QStringLiteral("RZQK:%1:%2").arg(xh).arg(t)), school});
            // The index runs on across the three schools, giving students 7, 27, 47 and so on.
            // Student 27 has i / 20 = 1 and so gets 贫困, 单亲家庭, an income of 1800 + 100 * 6 = 2400元
            // and an amount of 750. Adding t to the aid index changes the form between terms, here
            // from 减免学杂费 to 生活补助. The term index is also part of the text given to DemoGuid, which
            // sets a student's two rows apart.
            if (i % 20 == 7)
                db.Run(aid, {xh, QString::fromUtf8(kPovertyKinds[(i / 20) % kPovertyKinds.size()].Text),
                             QString::fromUtf8(kPovertyReasons[(i / 20) % kPovertyReasons.size()].Text),
                             QString::fromUtf8(kAidKinds[(i / 20 + t) % kAidKinds.size()].Text), QStringLiteral("%1元").arg(1800 + 100 * (i % 7)),
                             db.ToDb(ColumnType::Date, term.First.addDays(30)), QString::number(500 + 250 * ((i / 20) % 3)), term.Year,
                             term.Term, QString::number(grade), county, by, entered, DemoGuid(QStringLiteral("KNBZ:%1:%2").arg(xh).arg(t)),
                             school});
        }
    }
}

} // namespace server::procs
