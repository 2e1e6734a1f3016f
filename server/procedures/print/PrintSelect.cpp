// The students a print dialog offers: "pub_open_print_select".
//
// The search condition of ops 12 and 13 is the text the dialog composed from the user's search
// key. It is parsed, never run: only "column = literal" tests joined by AND over the search keys,
// each literal bound; the caller's school is ANDed outside the whole condition.
#include "server/procedures/print/Print.h"
#include "protocol/Exchange.h"
#include "server/procedures/ProcShared.h"
#include "protocol/Terms.h"

#include "platform/dataset/AppError.h"
#include "server/conditions/ConditionParser.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs::print {

namespace {

const ColumnType kText = ColumnType::Text;

// The selection rows: SELECT, then the student's keys.
QList<AnswerColumn> SelectionColumns()
{
    return {{"1", "SELECT", ColumnType::Integer}, {"s.XH", "XH", kText, 21},    {"s.XM", "XM", kText, 30},
            {"s.BJBH", "BJBH", kText, 8},         {"s.BJMC", "BJMC", kText, 20}, {"s.NJM", "NJM", kText, 2},
            {"s.XJFH", "XJFH", kText, 20},        {"s.SFZ", "SFZ", kText, 18}};
}

SqlDialect Dialect(const Store& db)
{
    return db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
}

// The grade list of the roster: SELECT, the grade, its leader and its pupils in the students'
// table given (only those in school where "inSchool").
QList<AnswerColumn> GradeColumns(const QString& students, bool inSchool)
{
    return {{"0", "SELECT", ColumnType::Integer},
            {"g.NJM", "NJM", kText, 2},
            {"COALESCE(n.NJSM, g.NJM)", "NJSM", kText, 60},
            {"g.NJZZ", "NJZZ", kText, 30},
            {QStringLiteral("(SELECT COUNT(*) FROM %1 s WHERE s.XXDM = g.XXDM AND s.NJM = g.NJM%2)")
                 .arg(students, inSchool ? QStringLiteral(" AND s.XSZT = '01'") : QString()),
             "ZRS", ColumnType::Integer}};
}

// The diploma and the roll print only what a graduation registered.
bool GraduationReport(const ProcCall& call)
{
    const QString report = call.Text("report").trimmed();
    return report == QLatin1String("byzs") || report == QLatin1String("bymc");
}

// "%" or empty: any; else the value itself.
void AddChoice(QString& where, QVariantList& binds, const QString& expr, const QString& value)
{
    if (value.isEmpty() || value == QLatin1String("%"))
        return;
    where += QStringLiteral(" AND %1 = ?").arg(expr);
    binds.append(value);
}

// Op 2 of the graduation prints: the school's classes that graduated in the school year, one row
// a class (its rows of both terms carry the flag), each to be ticked as the students' rows are.
QByteArray GraduatedClasses(const ProcCall& call, const QString& xxdm)
{
    QString where = QStringLiteral("c.XXDM = ? AND c.XN = ? AND c.SFBY = '是'");
    QVariantList binds{xxdm, call.Text("year").trimmed()};
    AddChoice(where, binds, QStringLiteral("SUBSTR(c.NJM, 1, 1)"), call.Text("stage").trimmed());
    AddChoice(where, binds, QStringLiteral("c.SFZYB"), call.Text("vocational").trimmed());
    return SelectPacket(call.Db,
                        {{"1", "SELECT", ColumnType::Integer}, {"c.BJBH", "BJBH", kText, 8}, {"MAX(c.BJMC)", "BJMC", kText, 60}, {"MAX(c.NJM)", "NJM", kText, 2},
                         {"MAX(c.BZRM)", "BZRM", kText, 30}, {"MAX(c.XN)", "XN", kText, 9}, {"MAX(c.XXDM)", "XXDM", kText, protocol::kSchoolCodeWidth},
                         {"MAX(c.BJLXM)", "BJLXM", kText, 2}},
                        QStringLiteral("FROM XX_BJ c WHERE %1 GROUP BY c.BJBH ORDER BY c.BJBH").arg(where), binds);
}

// Ops 14 and 15: a graduated class's graduates and completers of the school year, or one of them,
// where they graduated (one entered at a new school since is still his old class's).
QByteArray Graduates(const ProcCall& call, bool one)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString school = records::GraduatePlace("XXDM"), bjbh = records::GraduatePlace("BJBH");
    QList<AnswerColumn> columns = SelectionColumns();
    columns[3].Expr = bjbh;
    columns[4].Expr = records::GraduatePlace("BJMC");
    columns[5].Expr = records::GraduatePlace("NJM");
    columns.append({"b.BYRQ", "BYRQ", ColumnType::Date});
    columns.append({"s.BNBH", "BNBH", kText, 10});
    QString where = school + QStringLiteral(" = ? AND b.XN = ? AND b.XSZTM IN ('98', '99')");
    QVariantList binds{xxdm, call.Text("year").trimmed()};
    if (one) {
        where += QStringLiteral(" AND s.XH = ?");
        binds.append(call.Text("key").trimmed());
    } else {
        RequireClass(call, call.Text("class"));
        where += QStringLiteral(" AND %1 = ?").arg(bjbh);
        binds.append(call.Text("class").trimmed());
    }
    where += ClassLimitWhere(call, binds, bjbh);
    return SelectPacket(call.Db, columns,
                        QStringLiteral("FROM XS_JBXX s JOIN XS_BYXX b ON b.XH = s.XH WHERE %1 ORDER BY s.BNBH, s.XH").arg(where), binds);
}

// Op 2: the classes of the school in the current term.
QByteArray Classes(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    if (GraduationReport(call))
        return GraduatedClasses(call, xxdm);
    return SelectPacket(call.Db, {{"c.BJBH", "BJBH", kText, 8}, {"c.BJMC", "BJMC", kText, 20}, {"c.BZRM", "BZRM", kText, 30}},
                        QStringLiteral("FROM XX_BJ c WHERE c.XXDM = ? AND c.XN = ? AND c.XQ = ? ORDER BY c.NJM, c.BJBH"),
                        {xxdm, Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), Setting(call.Db, QLatin1String(core::kCfgTerm))});
}

// Op 3: the school's grades of a term with their pupils, an earlier term's from the per-term
// tables the rollover kept (the grades and students of that term, as they stood then).
QByteArray Grades(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QString xn = call.Text("year").trimmed();
    const QString xq = call.Text("term").trimmed();
    const bool current = IsCurrentTerm(call.Db, xn, xq);
    QString grades = QStringLiteral("XX_NJ");
    QString students = QStringLiteral("XS_JBXX");
    QString none;
    if (!current) {
        grades = EarlierTermTable(call.Db, grades, xn, xq);
        students = EarlierTermTable(call.Db, students, xn, xq);
        // A term the rollover kept nothing of has no grades.
        if (grades.isEmpty() || students.isEmpty()) {
            grades = QStringLiteral("XX_NJ");
            students = QStringLiteral("XS_JBXX");
            none = QStringLiteral(" AND 1 = 0");
        }
    }
    // An earlier term's pupils are those its copy of the roll held.
    return SelectPacket(call.Db, GradeColumns(students, current),
                        // A term's own table holds that term's rows only.
                        QStringLiteral("FROM %1 g LEFT JOIN MB_NJ n ON n.NJM = g.NJM WHERE g.XXDM = ?%2 ORDER BY g.NJM")
                            .arg(grades, current ? QStringLiteral(" AND g.XN = ? AND g.XQ = ?") : none),
                        current ? QVariantList{xxdm, xn, xq} : QVariantList{xxdm});
}

// Op 11: the class's students in school.
QByteArray ClassStudents(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    RequireClass(call, call.Text("class"));
    QList<AnswerColumn> columns = SelectionColumns();
    columns.append({"s.BNBH", "BNBH", kText, 10});
    return SelectPacket(call.Db, columns,
                        QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"),
                        {xxdm, call.Text("class").trimmed()});
}

// Ops 12 and 13: students of the school who left it, or its graduates, matching the condition.
QByteArray Found(const ProcCall& call, bool graduates)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    static const QStringList keys{"XM", "SFZ", "XJFH", "XNBH", "XH"};
    ColumnCatalogue catalogue;
    for (const QString& k : keys) {
        if (graduates) {
            catalogue.Add(QStringLiteral("A.") + k, QStringLiteral("s.") + k, ColumnKind::Text);
            catalogue.Add(QStringLiteral("B.") + k, QStringLiteral("s.") + k, ColumnKind::Text);
        } else {
            catalogue.Add(k, QStringLiteral("s.") + k, ColumnKind::Text);
        }
    }
    if (graduates) {
        catalogue.Add(QStringLiteral("A.XDM"), QStringLiteral("b.XDM"), ColumnKind::Text);
        catalogue.Add(QStringLiteral("B.XDM"), QStringLiteral("b.XDM"), ColumnKind::Text);
    }
    ConditionLimits limits;
    limits.EqualitiesOnly = true;
    limits.MaxTerms = 4;
    const SqlCondition condition = ParseCondition(call.Text("key"), catalogue, Dialect(call.Db), limits);
    SqlCondition scope;
    scope.Sql = graduates ? QStringLiteral("s.XXDM = ?") : QStringLiteral("s.XXDM = ? AND s.XSZT NOT IN ('01', '98', '99')");
    scope.Binds = {xxdm};
    scope.Sql += ClassLimitWhere(call, scope.Binds);
    const SqlCondition where = AndScope(scope, condition);

    QList<AnswerColumn> columns = SelectionColumns();
    columns.append({"s.XNBH", "XNBH", kText, 20});
    if (graduates) {
        columns.append({"b.BYRQ", "BYRQ", ColumnType::Date});
        return SelectPacket(call.Db, columns, QStringLiteral("FROM XS_JBXX s JOIN XS_BYXX b ON b.XH = s.XH") + where.Where()
                                                  + QStringLiteral(" ORDER BY s.XH, b.BYRQ"),
                            where.Binds);
    }
    columns.append({"zt.XSZTSM", "XSZTSM", kText, 20});
    return SelectPacket(call.Db, columns, QStringLiteral("FROM XS_JBXX s LEFT JOIN MB_XSZT zt ON zt.XSZTM = s.XSZT") + where.Where()
                                              + QStringLiteral(" ORDER BY s.XH"),
                        where.Binds);
}

ProcResult OpenPrintSelect(const ProcCall& call)
{
    switch (call.OpCode) {
    case 1:
        return ProcResult::FromPacket(ScopeSchoolsPacket(call, call.Text("school").trimmed()));
    case 3:
        return ProcResult::FromPacket(Grades(call));
    case 2:
        return ProcResult::FromPacket(Classes(call));
    case 11:
        return ProcResult::FromPacket(ClassStudents(call));
    case 14:
    case 15:
        return ProcResult::FromPacket(Graduates(call, call.OpCode == 15));
    default:
        return ProcResult::FromPacket(Found(call, call.OpCode == 13));
    }
}

} // namespace

void AddPrintSelectProcedure(ProcedureRegistry& registry)
{
    namespace ps = protocol::pub_open_print_select;
    registry.Add(Procedure(ps::Proc, Right())
                     .Open({ps::Schools, ps::Classes, ps::Grades, ps::ClassStudents, ps::Found, ps::FoundGraduates, ps::ClassGraduates, ps::Graduate},
                           OpenPrintSelect));
}

} // namespace server::procs::print
