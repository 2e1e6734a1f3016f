// What the print procedures share: the caller and scope checks and the student's card.
#include "server/procedures/print/Print.h"

#include "protocol/Terms.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QHash>
#include <QSet>

namespace server::procs::print {

QString Right()
{
    return QLatin1String(rights::kRightLogin);
}

// The identity a request states (kind, id, county) must equal the logged-in session's in all three
// values; one difference throws an error naming the procedure. The comparison is exact, with no
// trimming.
void RequireCaller(const ProcCall& call)
{
    const SessionContext& s = call.Session;
    if (call.Text("kind") != s.UserKind || call.Text("id") != s.UserId || call.Text("county") != s.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
}

// Hands back the request's op only if the procedure lists it in ops, so a caller can switch on the
// result without a default branch. An unlisted number throws.
int FreeOp(const ProcCall& call, std::initializer_list<int> ops)
{
    const int op = call.Int("op");
    for (int allowed : ops)
        if (op == allowed)
            return op;
    throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name).arg(op));
}

// The one-student form: the list holds one number, and RequireStudents either throws or answers
// one entry per number, so first() has an element.
Student RequireStudent(const ProcCall& call, const QString& xh)
{
    return RequireStudents(call, {xh}).first();
}

// The result runs parallel to xhs, with the same length and order, and a number given twice
// appears twice. One refusal throws for the whole list, so no partial result comes back.
QList<Student> RequireStudents(const ProcCall& call, const QStringList& xhs)
{
    // keys[i] is the trimmed form of xhs[i]. The lookup uses the trimmed number, while the error
    // message shows the number as it was sent.
    QStringList keys;
    for (const QString& xh : xhs)
        keys << xh.trimmed();
    // One placeholder per number, so three numbers give "?,?,?" and the values themselves travel
    // as binds.
    const QString marks = QStringList(keys.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QHash<QString, Student> found;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XH, XXDM, NJM, BJBH FROM XS_JBXX WHERE XH IN (%1)").arg(marks),
                                              QVariantList(keys.cbegin(), keys.cend())))
        found.insert(r[0].toString().trimmed(), Student{r[0].toString().trimmed(), r[1].toString(), r[2].toString(), r[3].toString()});
    // In the order asked, so that the first one refused is the one named; a school is judged once.
    QList<Student> students;
    QSet<QString> schoolsInScope;
    // No value means no class limit, as for a delegated session; an empty list is a limit that
    // refuses every student.
    const std::optional<QStringList> classes =
        call.Session.Delegated() ? std::nullopt : rights::StudentFindingClasses(call.Db, call.Session);
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const auto s = found.constFind(keys[i]);
        if (s == found.cend())
            throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xhs[i])));
        // Many students of a list share a school, so a school that passed is remembered and its
        // scope check is not repeated.
        if (!schoolsInScope.contains(s->Xxdm)) {
            rights::RequireSchoolScope(call, s->Xxdm);
            schoolsInScope.insert(s->Xxdm);
        }
        if (classes && !classes->contains(s->Bjbh))
            throw AppError(QString::fromUtf8(rights::kOtherClass));
        students.append(*s);
    }
    return students;
}

// A blank code names no school and passes unchecked, so a caller that needs a school must test for
// that itself.
void RequireSchool(const ProcCall& call, const QString& xxdm)
{
    if (!xxdm.trimmed().isEmpty())
        rights::RequireSchoolScope(call, xxdm.trimmed());
}

void RequireClass(const ProcCall& call, const QString& bjbh)
{
    rights::RequireStudentFindingClass(call.Db, call.Session, bjbh);
}

// The fragment starts with " AND ", so it must follow an existing condition. Its values are
// appended to binds, so call this when binds holds just the values of the placeholders before it.
// With two classes and the column "s.BJBH" it gives " AND s.BJBH IN (?,?)". classColumn goes into
// the SQL as text and must come from code.
QString ClassLimitWhere(const ProcCall& call, QVariantList& binds, const QString& classColumn)
{
    const std::optional<QStringList> classes =
        call.Session.Delegated() ? std::nullopt : rights::StudentFindingClasses(call.Db, call.Session);
    if (!classes)
        return QString();
    // A limit to no classes has to match no rows; returning an empty string here would lift the
    // limit instead.
    if (classes->isEmpty())
        return QStringLiteral(" AND 1 = 0");
    for (const QString& c : *classes)
        binds.append(c);
    return QStringLiteral(" AND %1 IN (%2)").arg(classColumn, QStringList(classes->size(), QStringLiteral("?")).join(QLatin1Char(',')));
}

// The household address as a card prints it: county, township and community, leaving out the
// reserved places that only say the household lies outside the county.
const char* const kHouseholdAddress =
    "COALESCE(hksx.SXSM, '') || CASE WHEN s.XZSM IN ('本市外县区', '本省外地市', '外省') THEN '' ELSE COALESCE(s.XZSM, '') END "
    "|| CASE WHEN s.HKSZDSM IN ('本市外县区', '本省外地市', '外省') THEN '' ELSE COALESCE(s.HKSZDSM, '') END";

// The expressions use the aliases that CardFrom joins, so both need the same withPhoto: zp exists
// only when CardFrom was asked for the photo.
QList<AnswerColumn> CardColumns(bool withPhoto)
{
    const ColumnType text = ColumnType::Text;
    QList<AnswerColumn> c{{"s.XH", "XH", text, 21},           {"s.XM", "XM", text, 30},
                          {"xb.XBSM", "XBSM", text, 10},      {"s.CSRQ", "CSRQ", ColumnType::Date},
                          {"mz.MZSM", "MZSM", text, 30},      {"s.SFZ", "SFZ", text, 18},
                          {"zz.ZZMMSM", "ZZMMSM", text, 30},  {"jg.SXSM", "JGSM", text, 60},
                          {"hk.HKLBSM", "HKLBSM", text, 20},  {"s.JTDZ", "JTDZ", text, 60},
                          {kHouseholdAddress, "HKDZ", text, 150}, {"s.FQ", "FQ", text, 30},
                          {"s.FQDW", "FQDW", text, 60},       {"s.MQ", "MQ", text, 30},
                          {"s.MQDW", "MQDW", text, 60},       {"s.JHR", "JHR", text, 30},
                          {"s.JHRSJ", "JHRSJ", text, 60},     {"s.TC", "TC", text, 100},
                          {"s.BZ2", "BZ2", text, 200},        {"s.BJBH", "BJBH", text, 8},
                          {"s.BJMC", "BJMC", text, 20},       {"s.XXDM", "XXDM", text, protocol::kSchoolCodeWidth},
                          {"x.XXMC", "XXMC", text, 60},       {"s.NJM", "NJM", text, 2},
                          {"nj.NJSM", "NJMC", text, 20},      {"s.BNBH", "BNBH", text, 10},
                          {"s.XJFH", "XJFH", text, 20},       {"s.XNBH", "XNBH", text, 20},
                          {"s.RXNF", "RXNF", text, 10},
                          {"(SELECT MAX(k.KH) FROM HK_KS_JBXX k WHERE k.XH = s.XH)", "KH", text, 12}};
    if (withPhoto)
        c.append({"zp.ZP", "ZP", ColumnType::Blob});
    return c;
}

// students is the table or bracketed subquery that becomes s, and it must supply each s. column
// CardColumns reads. Left joins keep a student whose code is empty or has no entry. MB_SX is
// joined twice, as jg on SXM and as hksx on HKSXM.
QString CardFrom(bool withPhoto, const QString& students)
{
    QString from = QStringLiteral(
                       "FROM %2 s LEFT JOIN MB_XB xb ON xb.XBM = s.XBM LEFT JOIN MB_MZ mz ON mz.MZM = s.MZM "
                       "LEFT JOIN MB_ZZMM zz ON zz.ZZMMM = s.ZZMMM LEFT JOIN MB_SX jg ON jg.SXM = s.SXM "
                       "LEFT JOIN MB_HKLB hk ON hk.HKLBM = s.HKLBM LEFT JOIN MB_SX hksx ON hksx.SXM = s.HKSXM "
                       "LEFT JOIN %1 x ON x.XXDM = s.XXDM "
                       "LEFT JOIN MB_NJ nj ON nj.NJM = s.NJM")
                       .arg(QLatin1String(core::kSchoolTable), students);
    if (withPhoto)
        from += QStringLiteral(" LEFT JOIN XS_JBXX_ZP zp ON zp.XH = s.XH");
    return from;
}

bool IsCurrentTerm(Store& db, const QString& xn, const QString& xq)
{
    return xn == Setting(db, QLatin1String(core::kCfgSchoolYear)) && xq == Setting(db, QLatin1String(core::kCfgTerm));
}

// An empty result covers both a malformed year or term and a table that does not exist, so callers
// test for empty before building SQL with the name.
QString EarlierTermTable(Store& db, const QString& table, const QString& xn, const QString& xq)
{
    // The name is made only of a well-formed year and term, so no request text reaches the SQL.
    const QString name = protocol::TermTableName(table, xn, xq);
    return !name.isEmpty() && db.TableExists(name) ? name : QString();
}

// Stored records decide first; without them the year is counted back from the student's present
// grade. An empty result means neither way gave a year.
QString SchoolYearOfGrade(Store& db, const QString& xh, const QString& njm)
{
    // A grade sat twice has two years, and MAX takes the later. With no rows it yields NULL, which
    // leads to the calculation below.
    const QVariant kept = db.Scalar(QStringLiteral("SELECT MAX(XN) FROM (SELECT XN FROM XS_PY WHERE XH = ? AND NJM = ? "
                                                   "UNION ALL SELECT XN FROM XS_CJ WHERE XH = ? AND NJM = ? "
                                                   "UNION ALL SELECT XN FROM XS_KQ WHERE XH = ? AND NJM = ?) r"),
                                    {xh, njm, xh, njm, xh, njm});
    if (!kept.isNull() && !kept.toString().isEmpty())
        return kept.toString();
    const QString current = db.Scalar(QStringLiteral("SELECT NJM FROM XS_JBXX WHERE XH = ?"), {xh}).toString();
    // Counting works only between grades sharing their first character. An unknown student gives
    // an empty string and stops here too.
    if (current.size() != 2 || njm.size() != 2 || current.at(0) != njm.at(0))
        return QString();
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const int first = year.left(4).toInt();
    if (first <= 0)
        return QString();
    // With present grade "35", asked grade "33" and the year 2024/2025, back is 2 and the answer
    // 2022/2023.
    const int back = current.at(1).digitValue() - njm.at(1).digitValue();
    return QStringLiteral("%1/%2").arg(first - back).arg(first - back + 1);
}

// Grade codes are compared as text, which orders them properly while they have equal length. Only
// the student's present grade needs the term looked at.
bool ReachedTerm(Store& db, const Student& s, const QString& njm, const QString& xq)
{
    if (njm < s.Njm)
        return true;
    if (njm > s.Njm)
        return false;
    // The first term of the present grade has been reached in either term; the second only once
    // the setting says so.
    return xq == QStringLiteral("上") || Setting(db, QLatin1String(core::kCfgTerm)) == QStringLiteral("下");
}

void SeedFullRecordsDemo(Store& db)
{
    if (!db.TableExists(QStringLiteral("XS_JBXX")))
        return;
    // Drawn from the student number, so the county stays the same at every generation.
    const char* const employers[] = {"示范县人民医院", "示范县第一中学", "示范县供电公司", "示范县农业农村局", "示范县城关镇人民政府",
                                     "示范县建设银行", "示范县邮政公司", "个体经营"};
    // The indexes below take remainders by 8, 8 and 4, the lengths of the three arrays; change a
    // length and its divisor together.
    const char* const talents[] = {"篆刻", "钢琴", "绘画", "乒乓球", "围棋", "舞蹈", "田径", "朗诵"};
    const char* const remarks[] = {"品学兼优，热心班级事务", "曾获县级三好学生", "担任班级学习委员", "积极参加社会实践活动"};
    QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET FQDW = ?, MQDW = ?, TC = ?, BZ2 = ? WHERE XH = ?"));
    // No arg() is applied, so the percent sign is the LIKE wildcard and the pattern takes numbers
    // ending in 1.
    const QList<QVariantList> pupils = db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE XH LIKE '%1' ORDER BY XH"));
    for (const QVariantList& p : pupils) {
        const QString xh = p[0].toString();
        // Dropping the last digit, the same for each selected number, spreads the values: 0231
        // gives 23, so employers 7 and 2, talent 7 and remark 3. The offset of 3 keeps the two
        // employers different.
        const int n = xh.right(4).toInt() / 10;
        db.Run(update, {QString::fromUtf8(employers[n % 8]), QString::fromUtf8(employers[(n + 3) % 8]), QString::fromUtf8(talents[n % 8]),
                        QString::fromUtf8(remarks[n % 4]), xh});
    }
}

} // namespace server::procs::print
