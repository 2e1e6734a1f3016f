// The students' auxiliary and card numbers: the holders of a number, a new number for one
// student (ops 52-54, 61, 62 of "open_xs_jbxx"), the checks of whole classes and grades
// ("open_xs_jbxx_xjfh", "open_xs_jbxx_sfz"), and renumbering a grade once.
//
// A renumbering is one staged job per school, grade and number: opening it clears what a
// cancelled run left, each student's new number is recorded beside his record, and only the
// closing call writes them all in one transaction and marks the grade as renumbered. A run that
// stops early therefore leaves every old number and may be run again.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/Roll.h"
#include "protocol/UserKind.h"
#include "protocol/SchoolCode.h"

#include <QDateTime>
#include <QRegularExpression>

namespace server::procs {

namespace roll {
namespace {

inline constexpr const char* kJobs = "XS_JBXX_CB_JOB";   // open renumbering jobs
inline constexpr const char* kStaged = "XS_JBXX_CB";     // their students' new numbers

bool IsCompulsory(const QString& njm)
{
    return njm.startsWith(QLatin1Char('1')) || njm.startsWith(QLatin1Char('2'));
}

QString SchoolYear(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgSchoolYear));
}

QString Term(Store& db)
{
    return Setting(db, QLatin1String(core::kCfgTerm));
}

// The marks "?, ?, ..." of n binds.
QString Marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m.append(QStringLiteral("?"));
    return m.join(QStringLiteral(", "));
}

QList<AnswerColumn> TextColumns(const QList<QPair<QString, int>>& names, const QString& alias = QString())
{
    QList<AnswerColumn> c;
    for (const auto& [name, size] : names)
        c.append({alias.isEmpty() ? name : alias + QLatin1Char('.') + name, name, ColumnType::Text, size});
    return c;
}

// One of the two numbers a grade can be renumbered in.
struct NumberKind {
    QString Column;   // XJFH or XNBH
    QString Done;     // the grade's flag: renumbered once
    QString Label;
};

const NumberKind& Auxiliary()
{
    static const NumberKind k{QStringLiteral("XJFH"), QStringLiteral("SFFHCB"), QStringLiteral("学籍辅号")};
    return k;
}

const NumberKind& Card()
{
    static const NumberKind k{QStringLiteral("XNBH"), QStringLiteral("SFYJKHCB"), QStringLiteral("义教卡号")};
    return k;
}

// The grade's numbers before their serial: card numbers follow the auxiliary numbers with "Y".
NumberPrefix BaseOf(Store& db, const NumberKind& kind, const QString& xxdm, const QString& njm)
{
    NumberPrefix base = AuxiliaryBase(db, xxdm, njm);
    if (&kind == &Card()) {
        if (!IsCompulsory(njm) || base.Prefix.isEmpty())
            return {};
        base.Prefix = QLatin1Char('Y') + base.Prefix.mid(1);
    }
    return base;
}

int SerialLimit(int digits)
{
    int limit = 1;
    for (int i = 0; i < digits; ++i)
        limit *= 10;
    return limit - 1;
}

struct StudentRef {
    QString Xh;
    QString Xxdm;
    QString Njm;
    QString Bjbh;
    QString Xm;
};

// The "student" within the caller's school and class scope.
StudentRef RequireStudent(const ProcCall& call)
{
    const QString xh = call.Text("student").trimmed();
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, NJM, BJBH, XM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    StudentRef s{xh, TextOf(rows[0][0]), TextOf(rows[0][1]), TextOf(rows[0][2]), TextOf(rows[0][3])};
    rights::RequireSchoolScope(call, s.Xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), s.Bjbh);
    return s;
}

// Whether the caller may change the number of students of that school and grade.
void RequireNumberRight(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const NumberKind& kind)
{
    if (!GradeAllows(db, s, xxdm, njm, GradeAction::Add) && !FieldAllows(db, s, xxdm, njm, kind.Column))
        throw AppError(QStringLiteral("您没有修改该年级学生%1的权限").arg(kind.Label));
}

// The form a new number must have; empty when it has it.
QString FormFault(Store& db, const NumberKind& kind, const QString& njm, const QString& number)
{
    if (number.isEmpty())
        return QStringLiteral("新%1不能为空").arg(kind.Label);
    static const QRegularExpression twelveDigits(QStringLiteral("^[0-9]{12}$"));
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    if (&kind == &Card() && !IsCompulsory(njm))
        return QStringLiteral("只有义务教育阶段的学生才有义教卡号");
    if (!IsCompulsory(njm)) {
        if (!twelveDigits.match(number).hasMatch())
            return QStringLiteral("高中学籍辅号应为12位数字：%1").arg(Shown(number));
        return QString();
    }
    if (CompulsoryRuleInForce(db)) {
        const QChar lead = &kind == &Card() ? QLatin1Char('Y') : QLatin1Char('X');
        if (number.size() != 13 || number.at(0).toUpper() != lead || !twelveDigits.match(number.mid(1)).hasMatch())
            return QStringLiteral("%1应为%2加12位数字：%3").arg(kind.Label, QString(lead), Shown(number));
        return QString();
    }
    if (number.size() > 20 || number.contains(blanks))
        return QStringLiteral("%1不能超过20个字符，也不能有空格：%2").arg(kind.Label, Shown(number));
    return QString();
}

// Other students of the county who hold the number.
int OtherHolders(Store& db, const NumberKind& kind, const QString& number, const QString& xh)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE UPPER(%1) = ? AND XH <> ?").arg(kind.Column),
                     {number.toUpper(), xh})
        .toInt();
}

// Ops 54 and 62: the student and his new number, the value named after its column -> the
// student's record.
ProcResult StoreNumber(const ProcCall& call, const NumberKind& kind)
{
    const StudentRef s = RequireStudent(call);
    RequireNumberRight(call.Db, call.Session, s.Xxdm, s.Njm, kind);
    RequireNotGraduated(call.Db, s.Xh);
    const QString number = call.Text(kind.Column).trimmed();
    if (const QString fault = FormFault(call.Db, kind, s.Njm, number); !fault.isEmpty())
        throw AppError(fault);
    if (OtherHolders(call.Db, kind, number, s.Xh) > 0)
        throw AppError(QStringLiteral("本县区内已有学生的%1是%2，不能重复").arg(kind.Label, number));
    const QString old = TextOf(call.Db.Scalar(QStringLiteral("SELECT %1 FROM XS_JBXX WHERE XH = ?").arg(kind.Column), {s.Xh}));
    call.Db.Exec(QStringLiteral("UPDATE XS_JBXX SET %1 = ?, XGR = ?, XGRQ = ? WHERE XH = ?").arg(kind.Column),
                 {number, call.Session.FullName, call.Db.ToDb(ColumnType::Date, QDate::currentDate()), s.Xh});
    WriteChangeLog(call.Db, call.Session, QLatin1String(kStudents), s.Xh, QStringLiteral("U"), {{kind.Column, old, number}});
    return ProcResult::FromPacket(StudentRecord(call.Db, s.Xh));
}

// Op 52: an auxiliary number -> the students of the county holding it
// (the student himself included), so the page can tell none, one and more.
ProcResult AuxiliaryHolders(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school").trimmed());
    return ProcResult::FromPacket(SelectPacket(
        call.Db, TextColumns({{QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30}, {QStringLiteral("XJFH"), 20}, {QStringLiteral("BJMC"), 20}}, QStringLiteral("s")),
        QStringLiteral("FROM XS_JBXX s WHERE UPPER(s.XJFH) = ? ORDER BY s.XH"), {call.Text("XJFH").trimmed().toUpper()}));
}

// Op 53: the student -> one row XJFH: the next free number of his grade (empty when the
// school's numbering base is incomplete).
ProcResult AuxiliaryProposal(const ProcCall& call)
{
    const StudentRef s = RequireStudent(call);
    const QString proposal = NewClassAuxiliaryNumber(call.Db, s.Xxdm, s.Njm);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XJFH"), ColumnType::Text, 20)}, {ColumnType::Text}, {{proposal}}));
}

// Op 61: the student -> one row XNBH: "Y" and his auxiliary number's digits, when that is
// of the generated form and nobody else holds the card number.
ProcResult CardProposal(const ProcCall& call)
{
    const StudentRef s = RequireStudent(call);
    const QString xjfh = TextOf(call.Db.Scalar(QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XH = ?"), {s.Xh}));
    QString proposal;
    if (IsCompulsory(s.Njm) && xjfh.size() == 13) {
        proposal = QLatin1Char('Y') + xjfh.mid(1);
        if (OtherHolders(call.Db, Card(), proposal, s.Xh) > 0)
            proposal.clear();
    }
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("XNBH"), ColumnType::Text, 20)}, {ColumnType::Text}, {{proposal}}));
}

// ---- Renumbering a grade

struct GradeRef {
    QString Xxdm;
    QString Njm;
};

// The grade of [school] and [grade] in this term, within the caller's scope; a class-limited
// user never renumbers a whole grade, and card numbers are renumbered in primary grades only.
GradeRef RequireGrade(const ProcCall& call, const NumberKind& kind)
{
    const GradeRef g{call.Text("school").trimmed(), call.Text("grade").trimmed()};
    rights::RequireSchoolScope(call, g.Xxdm);
    if (protocol::IsSchoolUser(call.Session.UserKind))
        throw AppError(QStringLiteral("您没有重编整个年级%1的权限").arg(kind.Label));
    if (&kind == &Card() && !g.Njm.startsWith(QLatin1Char('1')))
        throw AppError(QStringLiteral("只有小学年级才能重编义教卡号"));
    if (call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_NJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ?"),
                       {g.Xxdm, g.Njm, SchoolYear(call.Db), Term(call.Db)})
            .toInt()
        == 0)
        throw AppError(QStringLiteral("年级%1不是该学校本学期的年级").arg(Shown(g.Njm)));
    RequireNumberRight(call.Db, call.Session, g.Xxdm, g.Njm, kind);
    return g;
}

bool Renumbered(Store& db, const NumberKind& kind, const GradeRef& g)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT %1 FROM XX_NJ WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ?").arg(kind.Done),
                            {g.Xxdm, g.Njm, SchoolYear(db), Term(db)}))
           == Yes();
}

int StudentsInSchool(Store& db, const GradeRef& g)
{
    return db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND NJM = ? AND XSZT = '01'"), {g.Xxdm, g.Njm}).toInt();
}

QString OpenJobBase(Store& db, const NumberKind& kind, const GradeRef& g)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT BASE FROM %1 WHERE KIND = ? AND XXDM = ? AND NJM = ?").arg(QLatin1String(kJobs)),
                                             {kind.Column, g.Xxdm, g.Njm});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("没有正在进行的%1重编，请重新开始重编").arg(kind.Label));
    return TextOf(rows[0][0]);
}

// Ops 63 and 51: may the grade be renumbered -> one row ERROR, CanCB, BASE. A "是" opens the job
// afresh, dropping what a stopped run recorded.
ProcResult OpenRenumbering(const ProcCall& call, const NumberKind& kind)
{
    const GradeRef g = RequireGrade(call, kind);
    const NumberPrefix base = BaseOf(call.Db, kind, g.Xxdm, g.Njm);
    const int students = StudentsInSchool(call.Db, g);
    QString error;
    if (Renumbered(call.Db, kind, g))
        error = QStringLiteral("该年级的%1已经重编过，每个年级只能重编一次").arg(kind.Label);
    else if (base.Prefix.isEmpty())
        error = QStringLiteral("该校的排序号、会考代码或该年级不能生成%1，不能重编").arg(kind.Label);
    else if (students > SerialLimit(base.Digits))
        error = QStringLiteral("该年级有%1名学生，%2的流水号只有%3位，最多%4名，不能重编")
                    .arg(students)
                    .arg(kind.Label)
                    .arg(base.Digits)
                    .arg(SerialLimit(base.Digits));
    const QString prefix = error.isEmpty() ? base.Prefix : QString();
    for (const char* table : {kStaged, kJobs})
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE KIND = ? AND XXDM = ? AND NJM = ?").arg(QLatin1String(table)), {kind.Column, g.Xxdm, g.Njm});
    if (error.isEmpty())
        call.Db.Exec(QStringLiteral("INSERT INTO %1 (KIND, XXDM, NJM, BASE, USER_ID, LRRQ) VALUES (?, ?, ?, ?, ?, ?)").arg(QLatin1String(kJobs)),
                     {kind.Column, g.Xxdm, g.Njm, prefix, call.Session.UserId,
                      call.Db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    return ProcResult::FromPacket(Packet(
        call.Db, {Field(QStringLiteral("ERROR"), ColumnType::Text, 200), Field(QStringLiteral("CanCB"), ColumnType::Text, 2), Field(QStringLiteral("BASE"), ColumnType::Text, 20)},
        {ColumnType::Text, ColumnType::Text, ColumnType::Text}, {{error, error.isEmpty() ? Yes() : QStringLiteral("否"), prefix}}));
}

// Ops 64 and 21: the grade's classes of this term in the order they are numbered.
ProcResult GradeClasses(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return ProcResult::FromPacket(SelectPacket(call.Db, TextColumns({{QStringLiteral("BJBH"), 8}, {QStringLiteral("BJMC"), 20}}, QStringLiteral("b")),
                                               QStringLiteral("FROM XX_BJ b WHERE b.XXDM = ? AND b.NJM = ? AND b.XN = ? AND b.XQ = ? ORDER BY b.BJBH"),
                                               {xxdm, call.Text("grade").trimmed(), SchoolYear(call.Db), Term(call.Db)}));
}

// Ops 65 and 52: the class's students in school, in the order they are numbered.
ProcResult ClassToNumber(const ProcCall& call)
{
    const QString bjbh = call.Text("class").trimmed();
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    return ProcResult::FromPacket(SelectPacket(call.Db, TextColumns({{QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30}}, QStringLiteral("s")),
                                               QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"),
                                               {xxdm, bjbh}));
}

// What a writing op answers that has nothing to tell.
ProcResult Done(Store& db)
{
    return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("RESULT"), ColumnType::Text, 1)}, {ColumnType::Text}, {}));
}

// Ops 66 and 53: a student of the job's grade and his new number (the value numberValue): the
// job's base and a serial no other student of the job has.
ProcResult StageNumber(const ProcCall& call, const NumberKind& kind, const char* numberValue)
{
    const StudentRef s = RequireStudent(call);
    const GradeRef g{s.Xxdm, s.Njm};
    if (protocol::IsSchoolUser(call.Session.UserKind))
        throw AppError(QStringLiteral("您没有重编整个年级%1的权限").arg(kind.Label));
    RequireNotGraduated(call.Db, s.Xh);
    const QString base = OpenJobBase(call.Db, kind, g);
    const QString number = call.Text(numberValue).trimmed();
    const int digits = BaseOf(call.Db, kind, g.Xxdm, g.Njm).Digits;
    const QString serial = number.mid(base.size());
    static const QRegularExpression allDigits(QStringLiteral("^[0-9]+$"));
    if (!number.startsWith(base) || serial.size() != digits || !allDigits.match(serial).hasMatch() || serial.toInt() < 1)
        throw AppError(QStringLiteral("新%1%2不是%3加%4位流水号").arg(kind.Label, Shown(number), base).arg(digits));
    const QString holder = TextOf(call.Db.Scalar(
        QStringLiteral("SELECT XH FROM %1 WHERE KIND = ? AND XXDM = ? AND NJM = ? AND HM = ? AND XH <> ?").arg(QLatin1String(kStaged)),
        {kind.Column, g.Xxdm, g.Njm, number, s.Xh}));
    if (!holder.isEmpty())
        throw AppError(QStringLiteral("新%1%2已经给了另一个学生").arg(kind.Label, number));
    call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE KIND = ? AND XH = ?").arg(QLatin1String(kStaged)), {kind.Column, s.Xh});
    call.Db.Exec(QStringLiteral("INSERT INTO %1 (KIND, XXDM, NJM, XH, HM) VALUES (?, ?, ?, ?, ?)").arg(QLatin1String(kStaged)),
                 {kind.Column, g.Xxdm, g.Njm, s.Xh, number});
    return Done(call.Db);
}

// Ops 67 and 61: every student of the grade in school has his new number, none of which another
// student holds: all are written at once and the grade is marked renumbered.
ProcResult CloseRenumbering(const ProcCall& call, const NumberKind& kind)
{
    const GradeRef g = RequireGrade(call, kind);
    OpenJobBase(call.Db, kind, g);
    const QString staged = QLatin1String(kStaged);
    const int missing = call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX s WHERE s.XXDM = ? AND s.NJM = ? AND s.XSZT = '01' "
                                                      "AND NOT EXISTS (SELECT 1 FROM %1 c WHERE c.KIND = ? AND c.XH = s.XH)")
                                           .arg(staged),
                                       {g.Xxdm, g.Njm, kind.Column})
                            .toInt();
    if (missing > 0)
        throw AppError(QStringLiteral("还有%1名学生没有生成新的%2，重编没有完成，请重新重编").arg(missing).arg(kind.Label));
    const QList<QVariantList> clash = call.Db.Rows(
        QStringLiteral("SELECT s.XM, s.%2 FROM XS_JBXX s JOIN %1 c ON c.KIND = ? AND c.XXDM = ? AND c.NJM = ? AND UPPER(c.HM) = UPPER(s.%2) "
                       "WHERE NOT EXISTS (SELECT 1 FROM %1 d WHERE d.KIND = c.KIND AND d.XH = s.XH)")
            .arg(staged, kind.Column),
        {kind.Column, g.Xxdm, g.Njm});
    if (!clash.isEmpty())
        throw AppError(QStringLiteral("新%1%2已被学生%3使用，重编不能完成").arg(kind.Label, TextOf(clash[0][1]), TextOf(clash[0][0])));

    const QList<QVariantList> changes = call.Db.Rows(
        QStringLiteral("SELECT s.XH, s.%2, c.HM FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH WHERE c.KIND = ? AND c.XXDM = ? AND c.NJM = ?")
            .arg(staged, kind.Column),
        {kind.Column, g.Xxdm, g.Njm});
    const QVariant today = call.Db.ToDb(ColumnType::Date, QDate::currentDate());
    QSqlQuery update = call.Db.Prepare(QStringLiteral("UPDATE XS_JBXX SET %1 = ?, XGR = ?, XGRQ = ? WHERE XH = ?").arg(kind.Column));
    for (const QVariantList& c : changes) {
        // A student staged before his class graduated keeps his number.
        RequireNotGraduated(call.Db, c[0].toString());
        call.Db.Run(update, {c[2], call.Session.FullName, today, c[0]});
        WriteChangeLog(call.Db, call.Session, QLatin1String(kStudents), c[0].toString(), QStringLiteral("U"), {{kind.Column, c[1], c[2]}});
    }
    call.Db.Exec(QStringLiteral("UPDATE XX_NJ SET %1 = ? WHERE XXDM = ? AND NJM = ? AND XN = ? AND XQ = ?").arg(kind.Done),
                 {Yes(), g.Xxdm, g.Njm, SchoolYear(call.Db), Term(call.Db)});
    for (const char* table : {kStaged, kJobs})
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE KIND = ? AND XXDM = ? AND NJM = ?").arg(QLatin1String(table)), {kind.Column, g.Xxdm, g.Njm});
    return Done(call.Db);
}

// ---- The check dialogs' lists

// This term's classes of the school the caller may see (class-limited users: theirs), with the
// grade when withGrade, of the grade (when one is given) when ofGrade.
RowsQuery SchoolClasses(bool withGrade, bool ofGrade = false)
{
    RowsQuery q;
    q.From = QStringLiteral("XX_BJ b");
    q.Declared = {QStringLiteral("b.BJBH"), QStringLiteral("b.BJMC")};
    if (withGrade)
        q.Declared << QStringLiteral("b.NJM");
    q.School = {QStringLiteral("b.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("b.BJBH"), QStringLiteral("class"), true};
    q.Filters = {{QStringLiteral("b.XN"), QString(), false, QLatin1String(core::kCfgSchoolYear)},
                 {QStringLiteral("b.XQ"), QString(), false, QLatin1String(core::kCfgTerm)}};
    if (ofGrade)
        q.Filters.append({QStringLiteral("b.NJM"), QStringLiteral("grade"), true});
    q.OrderBy = QStringLiteral("b.NJM, b.BJBH");
    return q;
}

// The school's grades of this term with their names.
RowsQuery SchoolGrades()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_NJ n");
    q.Joins = {QStringLiteral("LEFT JOIN MB_NJ m ON m.NJM = n.NJM")};
    q.Typed = {{QStringLiteral("n.NJM"), QStringLiteral("NJM"), ColumnType::Text, 2},
               {QStringLiteral("m.NJSM"), QStringLiteral("NJSM"), ColumnType::Text, 20}};
    q.School = {QStringLiteral("n.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("n.XN"), QString(), false, QLatin1String(core::kCfgSchoolYear)},
                 {QStringLiteral("n.XQ"), QString(), false, QLatin1String(core::kCfgTerm)}};
    q.OrderBy = QStringLiteral("n.NJM");
    return q;
}

// The school's numbering base (QTDM, PXH, YJNZM).
RowsQuery SchoolBase()
{
    RowsQuery q;
    q.From = QStringLiteral("%1 x").arg(QLatin1String(core::kSchoolTable));
    q.Typed = TextColumns({{QStringLiteral("QTDM"), 6}, {QStringLiteral("PXH"), 3}, {QStringLiteral("YJNZM"), 1}}, QStringLiteral("x"));
    q.School = {QStringLiteral("x.XXDM"), QStringLiteral("school")};
    return q;
}

// "open_xs_jbxx_xjfh" op 31: the class's students in school to check.
ProcResult AuxiliaryClassStudents(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    return ProcResult::FromPacket(SelectPacket(
        call.Db, TextColumns({{QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30}, {QStringLiteral("BNBH"), 10}, {QStringLiteral("BJMC"), 20}, {QStringLiteral("XJFH"), 20}}, QStringLiteral("s")),
        QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"), {xxdm, bjbh}));
}

// "open_xs_jbxx_xjfh" op 32: a number -> the students of the county holding it.
ProcResult AuxiliaryCountyHolders(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, TextColumns({{QStringLiteral("XH"), 21}, {QStringLiteral("XM"), 30}, {QStringLiteral("XJFH"), 20}}, QStringLiteral("s")),
                                               QStringLiteral("FROM XS_JBXX s WHERE UPPER(s.XJFH) = ? ORDER BY s.XH"),
                                               {call.Text("number").trimmed().toUpper()}));
}

// "open_xs_jbxx_xjfh" op 41: a number no student in school holds -> who held it and where
// he went (none when nobody did).
ProcResult FormerHolder(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(
        call.Db, {{QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30}, {QStringLiteral("COALESCE(z.XSZTSM, s.XSZT)"), QStringLiteral("XSQX"), ColumnType::Text, 200}},
        QStringLiteral("FROM XS_JBXX s LEFT JOIN MB_XSZT z ON z.XSZTM = s.XSZT WHERE UPPER(s.XJFH) = ? AND s.XSZT <> '01' ORDER BY s.XH"),
        {call.Text("number").trimmed().toUpper()}));
}

// "open_xs_jbxx_xjfh" op 71: every holder of the number with school, class and state.
ProcResult AuxiliaryHoldersInDetail(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("s.XJFH"), QStringLiteral("XJFH"), ColumnType::Text, 20},
         {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
         {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
         {QStringLiteral("s.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 20},
         {QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60},
         {QStringLiteral("COALESCE(z.XSZTSM, s.XSZT)"), QStringLiteral("XSZTSM"), ColumnType::Text, 10}},
        QStringLiteral("FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM LEFT JOIN MB_XSZT z ON z.XSZTM = s.XSZT "
                       "WHERE UPPER(s.XJFH) = ? ORDER BY s.XXDM, s.BJBH, s.BNBH")
            .arg(QLatin1String(core::kSchoolTable)),
        {call.Text("number").trimmed().toUpper()}));
}

// "open_xs_jbxx_sfz" op 21: the class's students in school with what the number is checked
// against.
ProcResult IdCardClassStudents(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("s.XH"), QStringLiteral("XH"), ColumnType::Text, 21},
         {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
         {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
         {QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
         {QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60},
         {QStringLiteral("s.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 20},
         {QStringLiteral("s.XBM"), QStringLiteral("XBM"), ColumnType::Text, 1},
         {QStringLiteral("s.CSRQ"), QStringLiteral("CSRQ"), ColumnType::Date, 0},
         {QStringLiteral("s.GATQM"), QStringLiteral("GATQM"), ColumnType::Text, 1}},
        QStringLiteral("FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' "
                       "ORDER BY s.BNBH, s.XH")
            .arg(QLatin1String(core::kSchoolTable)),
        {xxdm, bjbh}));
}

// "open_xs_jbxx_sfz" op 24: the schools of the county (the bureau's check of every student).
ProcResult CountySchools(const ProcCall& call)
{
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    QVariantList binds;
    for (const QString& s : schools)
        binds << s;
    return ProcResult::FromPacket(SelectPacket(
        call.Db, TextColumns({{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("XXMC"), 60}}, QStringLiteral("x")),
        QStringLiteral("FROM %1 x WHERE x.XXDM IN ('', %2) AND EXISTS (SELECT 1 FROM XS_JBXX s WHERE s.XXDM = x.XXDM) ORDER BY x.XXDM")
            .arg(QLatin1String(core::kSchoolTable), schools.isEmpty() ? QStringLiteral("''") : Marks(schools.size())),
        binds));
}

// "open_xs_jbxx_sfz" op 31: every student of the county holding the number, with his
// school's records administrator to contact.
ProcResult IdCardHolders(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {{QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 18},
         {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
         {QStringLiteral("x.XXMC"), QStringLiteral("XXMC"), ColumnType::Text, 60},
         {QStringLiteral("s.BJMC"), QStringLiteral("BJMC"), ColumnType::Text, 20},
         {QStringLiteral("sx.SXSM2"), QStringLiteral("SXSM2"), ColumnType::Text, 60},
         {QStringLiteral("x.XJGLY_XM"), QStringLiteral("XJGLY_XM"), ColumnType::Text, 30},
         {QStringLiteral("x.XJGLY_DZYJ"), QStringLiteral("XJGLY_DZYJ"), ColumnType::Text, 50},
         {QStringLiteral("x.XJGLY_LXFS"), QStringLiteral("XJGLY_LXFS"), ColumnType::Text, 60},
         {QStringLiteral("s.JYJSXM"), QStringLiteral("JYJSXM"), ColumnType::Text, 6},
         {QStringLiteral("s.XXDM"), QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth}},
        QStringLiteral("FROM XS_JBXX s LEFT JOIN %1 x ON x.XXDM = s.XXDM LEFT JOIN MB_SX sx ON sx.SXM = s.JYJSXM "
                       "WHERE UPPER(s.SFZ) = ? ORDER BY s.XXDM, s.BJBH")
            .arg(QLatin1String(core::kSchoolTable)),
        {call.Text("number").trimmed().toUpper()}));
}

} // namespace

void AddNumberOps(ProcedureDef& jbxx)
{
    namespace j = protocol::open_xs_jbxx;
    jbxx.Open(j::AuxiliaryHolders, AuxiliaryHolders)
        .Open(j::AuxiliaryProposal, AuxiliaryProposal)
        .OpenWrites(j::StoreAuxiliary, [](const ProcCall& call) { return StoreNumber(call, Auxiliary()); })
        .Open(j::CardProposal, CardProposal)
        .OpenWrites(j::StoreCard, [](const ProcCall& call) { return StoreNumber(call, Card()); })
        .OpenWrites(j::OpenCardRenumbering, [](const ProcCall& call) { return OpenRenumbering(call, Card()); })
        .Open(j::CardGradeClasses, GradeClasses)
        .Open(j::CardClassStudents, ClassToNumber)
        .OpenWrites(j::StageCard, [](const ProcCall& call) { return StageNumber(call, Card(), "XNBH"); })
        .OpenWrites(j::CloseCardRenumbering, [](const ProcCall& call) { return CloseRenumbering(call, Card()); });
}

void AddNumberProcedures(ProcedureRegistry& registry)
{
    namespace x = protocol::open_xs_jbxx_xjfh;
    registry.Add(Procedure(x::Proc, Right())
                     .Open(x::Classes, Rows(SchoolClasses(true)))
                     .Open(x::Grades, Rows(SchoolGrades()))
                     .Open(x::SchoolBase, Rows(SchoolBase()))
                     .Open(x::GradeClasses, GradeClasses)
                     .Open(x::ClassStudents, AuxiliaryClassStudents)
                     .Open(x::CountyHolders, AuxiliaryCountyHolders)
                     .Open(x::FormerHolder, FormerHolder)
                     .OpenWrites(x::OpenRenumbering, [](const ProcCall& call) { return OpenRenumbering(call, Auxiliary()); })
                     .Open(x::ClassToNumber, ClassToNumber)
                     .OpenWrites(x::StageNumber, [](const ProcCall& call) { return StageNumber(call, Auxiliary(), "number"); })
                     .OpenWrites(x::CloseRenumbering, [](const ProcCall& call) { return CloseRenumbering(call, Auxiliary()); })
                     .Open(x::HoldersInDetail, AuxiliaryHoldersInDetail));
    namespace z = protocol::open_xs_jbxx_sfz;
    registry.Add(Procedure(z::Proc, Right())
                     .Open(z::Classes, Rows(SchoolClasses(false)))
                     .Open(z::Grades, Rows(SchoolGrades()))
                     .Open(z::ClassStudents, IdCardClassStudents)
                     .Open(z::GradeClasses, Rows(SchoolClasses(false, true)))
                     .Open(z::AllClasses, Rows(SchoolClasses(false)))
                     .Open(z::CountySchools, CountySchools)
                     .Open(z::Holders, IdCardHolders));
}

void AddNumberTables(Schema& schema)
{
    schema.AddTable(QLatin1String(kJobs))
        .Text(QStringLiteral("KIND"), 4, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("BASE"), 20)
        .Text(QStringLiteral("USER_ID"), 36)
        .DateTime(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("KIND"), QStringLiteral("XXDM"), QStringLiteral("NJM")});
    schema.AddTable(QLatin1String(kStaged))
        .Text(QStringLiteral("KIND"), 4, NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("NJM"), 2, NotNull)
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("HM"), 20, NotNull)
        .Key({QStringLiteral("KIND"), QStringLiteral("XH")})
        .Index({QStringLiteral("KIND"), QStringLiteral("XXDM"), QStringLiteral("NJM")});
}

} // namespace roll
} // namespace server::procs
