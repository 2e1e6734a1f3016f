// The report card's data: "pub_open_print_cjd" (the dialog's settings, the card's header,
// subject and evaluation rows, and the columns of the pivoted rows) and
// "pub_open_print_cjd_save" (a school user's settings of the current term).
//
// The subjects of a class's term are the whole-course subjects its students have grades for, in
// course-code order; the evaluation items of a grade are the county's items of that grade, in the
// order of their numbers. Subject and evaluation rows are numbered ID in that order, so a card
// that links them on "XH;ID" prints them in order.
#include "server/procedures/print/Print.h"

#include "protocol/Print.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/UserKind.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace server::procs::print {

namespace {

const ColumnType kText = ColumnType::Text;
const char* const kSchoolFields[] = {"XZXM", "JWZR", "XQZTS", "FJSRQ", "FJERQ", "BDSRQ", "BDERQ", "SKRQ", "BKRQ"};
const char* const kClassFields[] = {"BZRM", "ZF", "DGF", "DBF", "ZSF", "XF"};

QList<AnswerColumn> Columns(const QString& alias, std::initializer_list<const char*> names, int size)
{
    QList<AnswerColumn> c;
    for (const char* n : names)
        c.append({alias + QLatin1Char('.') + QLatin1String(n), QLatin1String(n), kText, size});
    return c;
}

// The class, which must be one of the school's.
void RequireClassOf(const ProcCall& call, const QString& xxdm, const QString& bjbh)
{
    if (!call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).toInt())
        throw AppError(QString::fromUtf8(rights::kOtherClass));
}

// Op 1: the school's settings of a term.
RowsQuery SchoolSettings()
{
    RowsQuery q;
    q.From = QStringLiteral("%1 z").arg(QLatin1String(kSchoolSettings));
    q.Typed = Columns(QStringLiteral("z"), {"XZXM", "JWZR", "XQZTS", "FJSRQ", "FJERQ", "BDSRQ", "BDERQ", "SKRQ", "BKRQ"}, 30);
    q.School = {QStringLiteral("z.XXDM"), QStringLiteral("school")};
    q.Filters = {{QStringLiteral("z.XN"), QStringLiteral("year")}, {QStringLiteral("z.XQ"), QStringLiteral("term")}};
    return q;
}

// Op 2: the class's settings of a term.
QByteArray ClassSettings(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    RequireClassOf(call, xxdm, bjbh);
    return SelectPacket(call.Db, Columns(QStringLiteral("z"), {"BZRM", "ZF", "DGF", "DBF", "ZSF", "XF"}, 30),
                        QStringLiteral("FROM %1 z WHERE z.XXDM = ? AND z.BJBH = ? AND z.XN = ? AND z.XQ = ?").arg(QLatin1String(kClassSettings)),
                        {xxdm, bjbh, call.Text("year").trimmed(), call.Text("term").trimmed()});
}

QByteArray OneText(Store& db, const QString& name, int size, const QString& value)
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf({{QString(), name, kText, size}}, fields, types);
    return Packet(db, fields, types, {{value}});
}

// Op 11: the card's head: the student, his class and school as printed, the term's comment and
// attendance.
QByteArray Header(const ProcCall& call, const Student& s)
{
    QList<AnswerColumn> columns{{"s.XH", "XH", kText, 21},     {"s.XM", "XM", kText, 30},        {"xb.XBSM", "XBSM", kText, 10},
                                {"s.BNBH", "BNBH", kText, 10}, {"s.XJFH", "XJFH", kText, 20},    {"s.SFZ", "SFZ", kText, 18},
                                {"s.BJBH", "BJBH", kText, 8},  {"?", "NJM", kText, 2},           {"nj.NJSM", "NJMC", kText, 20},
                                {"?", "XN", kText, 9},         {"?", "XQ", kText, 2},            {"?", "XXMC", kText, 60},
                                {"?", "BJMC", kText, 20}};
    columns.append(QList<AnswerColumn>{{"py.QMPY", "PY", kText, 4000}, {"py.JFDJSM", "PYDJ", kText, 20}, {"py.BZR", "BZR", kText, 30}});
    columns += Columns(QStringLiteral("kq"), {"SJ", "BJ", "QK", "KK", "CD", "ZT"}, 20);
    const QString njm = call.Text("grade").trimmed(), xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    return SelectPacket(call.Db, columns,
                        QStringLiteral("FROM XS_JBXX s LEFT JOIN MB_XB xb ON xb.XBM = s.XBM LEFT JOIN MB_NJ nj ON nj.NJM = ? "
                                       "LEFT JOIN XS_PY py ON py.XH = s.XH AND py.XN = ? AND py.XQ = ? "
                                       "LEFT JOIN XS_KQ kq ON kq.XH = s.XH AND kq.XN = ? AND kq.XQ = ? WHERE s.XH = ?"),
                        {njm, xn, xq, call.Text("schoolName").trimmed(), call.Text("className").trimmed(), njm, xn, xq, xn, xq, s.Xh});
}

// Numbers the rows' first column (ID) from 1 in the order they come.
QByteArray Numbered(Store& db, const QList<AnswerColumn>& columns, const QString& sql, const QVariantList& binds, const QString& xh)
{
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    QList<QVariantList> rows;
    for (const QVariantList& r : db.Rows(sql, binds))
        rows.append(QVariantList{xh, int(rows.size()) + 1} + r);
    return Packet(db, fields, types, rows);
}

// Op 12: the student's whole-course grades of the term.
QByteArray Subjects(const ProcCall& call, const Student& s)
{
    return Numbered(call.Db,
                    {{"", "XH", kText, 21}, {"", "ID", ColumnType::Integer}, {"", "XKFXM", kText, 10}, {"", "XKMC", kText, 20},
                     {"", "ZHPJ", kText, 10}, {"", "FS", kText, 10}, {"", "QTPJ", kText, 10}},
                    QStringLiteral("SELECT XKM, XKSM, ZHPJ, FS, QTPJ FROM XS_CJ WHERE XH = ? AND XN = ? AND XQ = ? "
                                   "AND (FXM IS NULL OR FXM = '' OR FXM = '*') ORDER BY XKM, ID"),
                    {s.Xh, call.Text("year").trimmed(), call.Text("term").trimmed()}, s.Xh);
}

// Op 13: the student's evaluation results of the term.
QByteArray Evaluations(const ProcCall& call, const Student& s)
{
    return Numbered(call.Db,
                    {{"", "XH", kText, 21}, {"", "ID", ColumnType::Integer}, {"", "PJSZID", ColumnType::Integer},
                     {"", "PJNR", kText, 100}, {"", "PJFLSM", kText, 20}, {"", "JFDJSM", kText, 20}},
                    QStringLiteral("SELECT %1 AS PJSZID, r.PJNR, r.PJFLSM, r.JFDJSM FROM XS_SZ r WHERE r.XH = ? AND r.XN = ? AND r.XQ = ? "
                                   "ORDER BY 1, r.ID")
                        .arg(records::EvaluationItemNumber(QStringLiteral("r"))),
                    {s.Xh, call.Text("year").trimmed(), call.Text("term").trimmed()}, s.Xh);
}

// Op 21: the subjects of the class's term (the pivoted subject columns and their captions).
QByteArray SubjectColumns(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    return SelectPacket(call.Db, {{"c.XKM", "XKFXM", kText, 10}, {"MAX(c.XKSM)", "XKMC", kText, 20}},
                        QStringLiteral("FROM XS_CJ c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND s.BJBH = ? AND c.XN = ? AND c.XQ = ? "
                                       "AND (c.FXM IS NULL OR c.FXM = '' OR c.FXM = '*') GROUP BY c.XKM ORDER BY c.XKM"),
                        {xxdm, call.Text("class").trimmed(), call.Text("year").trimmed(), call.Text("term").trimmed()});
}

// Op 22: the evaluation items of the grade (an item number twice is the set-up's fault, which
// the client reports).
RowsQuery EvaluationColumns()
{
    RowsQuery q;
    q.From = QStringLiteral("XS_SZ_ITEM i");
    q.Typed = {{"i.ID", "PJSZID", ColumnType::Integer}, {"i.PJNR", "PJSZMC", kText, 100}};
    q.Filters = {{QStringLiteral("i.NJM"), QStringLiteral("grade")}};
    q.OrderBy = QStringLiteral("i.ID, i.GUID_ID");
    return q;
}

ProcResult OpenCjd(const ProcCall& call)
{
    switch (call.OpCode) {
    case 2:
        return ProcResult::FromPacket(ClassSettings(call));
    case 21:
        return ProcResult::FromPacket(SubjectColumns(call));
    default:
        break;
    }
    RequireSchool(call, call.Text("school"));
    const Student s = RequireStudent(call, call.Text("student"));
    switch (call.OpCode) {
    case 3:
        return ProcResult::FromPacket(OneText(call.Db, QStringLiteral("XN"), 9, SchoolYearOfGrade(call.Db, s.Xh, call.Text("grade").trimmed())));
    case 11:
        return ProcResult::FromPacket(Header(call, s));
    case 12:
        return ProcResult::FromPacket(Subjects(call, s));
    default:
        return ProcResult::FromPacket(Evaluations(call, s));
    }
}

// "pub_open_print_cjd_save": the settings are named after their columns.
ProcResult SaveCjd(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed(), bjbh = call.Text("class").trimmed();
    const QString xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    // The school's own users keep its settings, for the term they print in; a bureau prints
    // with them but never changes them, and a past term's stay as they were.
    if (!protocol::IsSchool(call.Session.UserKind))
        throw AppError(QStringLiteral("只有学校用户才能保存成绩报告单的设置"));
    if (!IsCurrentTerm(call.Db, xn, xq))
        throw AppError(QStringLiteral("只能保存当前学期的成绩报告单设置"));
    rights::RequireSchoolScope(call, xxdm);
    RequireClassOf(call, xxdm, bjbh);
    RequireClass(call, bjbh);
    Store& db = call.Db;
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QString by = call.Session.FullName;

    db.Exec(QStringLiteral("DELETE FROM %1 WHERE XXDM = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kSchoolSettings)), {xxdm, xn, xq});
    QStringList names{"XXDM", "XN", "XQ"};
    QVariantList values{xxdm, xn, xq};
    for (int i = 0; i < 9; ++i) {
        names.append(QLatin1String(kSchoolFields[i]));
        values.append(call.Text(kSchoolFields[i]).trimmed());
    }
    names << QStringLiteral("SZCOUNT") << QStringLiteral("CJCOUNT") << QStringLiteral("LRR") << QStringLiteral("LRRQ");
    values << call.Text("evaluations").trimmed().toInt() << call.Text("subjects").trimmed().toInt() << by << now;
    const auto insert = [&](const char* table) {
        QStringList marks;
        for (qsizetype i = 0; i < names.size(); ++i)
            marks.append(QStringLiteral("?"));
        db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values);
    };
    insert(kSchoolSettings);

    db.Exec(QStringLiteral("DELETE FROM %1 WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?").arg(QLatin1String(kClassSettings)),
            {xxdm, bjbh, xn, xq});
    names = QStringList{QStringLiteral("XXDM"), QStringLiteral("BJBH"), QStringLiteral("XN"), QStringLiteral("XQ")};
    values = {xxdm, bjbh, xn, xq};
    for (int i = 0; i < 6; ++i) {
        names.append(QLatin1String(kClassFields[i]));
        values.append(call.Text(kClassFields[i]).trimmed());
    }
    names << QStringLiteral("LRR") << QStringLiteral("LRRQ");
    values << by << now;
    insert(kClassSettings);
    return ProcResult::FromStrings({});
}

} // namespace

void AddCjdTables(Schema& schema)
{
    TableDef& school = schema.AddTable(QLatin1String(kSchoolSettings))
                           .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
                           .Text(QStringLiteral("XN"), 9, NotNull)
                           .Text(QStringLiteral("XQ"), 2, NotNull);
    for (const char* f : kSchoolFields)
        school.Text(QLatin1String(f), 30);
    school.Integer(QStringLiteral("SZCOUNT")).Integer(QStringLiteral("CJCOUNT")).Audit();
    school.Key({QStringLiteral("XXDM"), QStringLiteral("XN"), QStringLiteral("XQ")});

    TableDef& cls = schema.AddTable(QLatin1String(kClassSettings))
                        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
                        .Text(QStringLiteral("BJBH"), 8, NotNull)
                        .Text(QStringLiteral("XN"), 9, NotNull)
                        .Text(QStringLiteral("XQ"), 2, NotNull);
    for (const char* f : kClassFields)
        cls.Text(QLatin1String(f), 30);
    cls.Audit().Key({QStringLiteral("XXDM"), QStringLiteral("BJBH"), QStringLiteral("XN"), QStringLiteral("XQ")});
}

void SeedCjdDemo(Store& db)
{
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear));
    const QString term = Setting(db, QLatin1String(core::kCfgTerm));
    const int first = year.left(4).toInt();
    // The winter holiday after the first term, the summer holiday after the second.
    const bool winter = term == QStringLiteral("上");
    const QString end = winter ? QStringLiteral("%1/01/18").arg(first + 1) : QStringLiteral("%1/07/10").arg(first + 1);
    const QString back = winter ? QStringLiteral("%1/02/14").arg(first + 1) : QStringLiteral("%1/08/30").arg(first + 1);
    const QString lessons = winter ? QStringLiteral("%1/02/17").arg(first + 1) : QStringLiteral("%1/09/01").arg(first + 1);
    // The holiday runs until the day before the report days, which take two days.
    const QDate backDate = QDate::fromString(back, QStringLiteral("yyyy/MM/dd"));
    const QString holidayEnd = backDate.addDays(-1).toString(QStringLiteral("yyyy/MM/dd"));
    const QString backEnd = backDate.addDays(1).toString(QStringLiteral("yyyy/MM/dd"));
    const QVariant entered = db.ToDb(ColumnType::DateTime, QDateTime(QDate(first, 9, 1), QTime(8, 0)));
    const QString by = QStringLiteral("系统");
    db.Exec(QStringLiteral("INSERT INTO %1 (XXDM, XN, XQ, XZXM, JWZR, XQZTS, FJSRQ, FJERQ, BDSRQ, BDERQ, SKRQ, BKRQ, SZCOUNT, CJCOUNT, LRR, LRRQ) "
                           "SELECT XXDM, ?, ?, '周文华', '孙立新', '95', ?, ?, ?, ?, ?, ?, 15, 10, ?, ? FROM %2 WHERE XXDM <> ?")
                .arg(QLatin1String(kSchoolSettings), QLatin1String(core::kSchoolTable)),
            {year, term, end, holidayEnd, back, backEnd, lessons, back, by, entered, QLatin1String(core::kBureauSchoolCode)});
    // Primary and junior classes pay no tuition; every class the same fees.
    db.Exec(QStringLiteral("INSERT INTO %1 (XXDM, BJBH, XN, XQ, BZRM, XF, ZF, DGF, DBF, ZSF, LRR, LRRQ) "
                           "SELECT XXDM, BJBH, XN, XQ, BZRM, CASE WHEN NJM LIKE '3%' THEN '800' ELSE '0' END, '120', '50', '30', '0', ?, ? "
                           "FROM XX_BJ WHERE XN = ? AND XQ = ?")
                .arg(QLatin1String(kClassSettings)),
            {by, entered, year, term});
}

void AddCjdProcedures(ProcedureRegistry& registry)
{
    namespace cjd = protocol::pub_open_print_cjd;
    registry.Add(Procedure(cjd::Proc, Right())
                     .Open(cjd::SchoolSettings, Rows(SchoolSettings()))
                     .Open({cjd::ClassSettings, cjd::SchoolYearOfGrade, cjd::Header, cjd::Subjects, cjd::Evaluations,
                            cjd::SubjectColumns},
                           OpenCjd)
                     .Open(cjd::EvaluationColumns, Rows(EvaluationColumns())));
    registry.Add(Procedure(protocol::pub_open_print_cjd_save::Proc, Right()).Exec(protocol::pub_open_print_cjd_save::Save, SaveCjd));
}

} // namespace server::procs::print
