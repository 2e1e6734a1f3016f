// The rows the card, form and list templates read: "pub_open_print", "pub_open_print_xjk",
// "pub_open_print_tztj", "pub_open_print_byzs", "pub_open_print_hk" and "pub_open_print_bymc".
//
// Graduation certificates, graduate rosters and exam desk labels answer the student's own fields
// and leave the graduation and exam fields empty where no graduation or exam record exists; the
// graduation and exam areas fill those records.
#include "server/procedures/print/Print.h"

#include "protocol/Print.h"
#include "protocol/Terms.h"

#include "platform/dataset/AppError.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/procedures/exam/Exam.h"
#include "server/procedures/records/Records.h"
#include "server/rights/Rights.h"

#include "platform/image/JpegStream.h"
#include "platform/remoting/RemoteMessage.h"

namespace server::procs::print {

static_assert(protocol::pub_open_print::kMaxStudents * kMaxPhotoBytes < remoting::DecodeLimits{}.maxMessageBytes,
              "the cards of one call must fit in a message with every photo at its largest");

namespace {

const ColumnType kText = ColumnType::Text;

// The students in school of a class, or of a grade of a school, in class order; of an earlier
// term those of its copy of the roll (none when the rollover kept none).
QByteArray StudentList(const ProcCall& call, const QString& xxdm, const QString& njm, const QString& bjbh)
{
    rights::RequireSchoolScope(call, xxdm.trimmed());
    const QString xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    QString students = QStringLiteral("XS_JBXX");
    QString where = QStringLiteral(" WHERE s.XXDM = ? AND s.XSZT = '01'");
    // A list asked without a well-formed term is the current one's, as it always was.
    if (protocol::IsSchoolYear(xn) && protocol::IsTerm(xq) && !IsCurrentTerm(call.Db, xn, xq)) {
        students = EarlierTermTable(call.Db, students, xn, xq);
        if (students.isEmpty()) {
            students = QStringLiteral("XS_JBXX");
            where += QStringLiteral(" AND 1 = 0");
        }
    }
    QVariantList binds{xxdm.trimmed()};
    if (!bjbh.trimmed().isEmpty()) {
        RequireClass(call, bjbh);
        where += QStringLiteral(" AND s.BJBH = ?");
        binds.append(bjbh.trimmed());
    } else {
        where += QStringLiteral(" AND s.NJM = ?");
        binds.append(njm.trimmed());
        where += ClassLimitWhere(call, binds);
    }
    return SelectPacket(call.Db, CardColumns(false), CardFrom(false, students) + where + QStringLiteral(" ORDER BY s.BJBH, s.BNBH, s.XH"),
                        binds);
}

// The cards of students already checked, in the order asked (a key asked twice answers twice);
// the admission ticket adds the rooms and seats of each one's subjects.
QByteArray Cards(const ProcCall& call, const QString& report, const QStringList& keys)
{
    QList<AnswerColumn> columns = CardColumns(true);
    QStringList exprs;
    for (const AnswerColumn& c : columns)
        exprs << c.Expr;
    QStringList distinct = keys;
    distinct.removeDuplicates();
    const QString marks = QStringList(distinct.size(), QStringLiteral("?")).join(QLatin1Char(','));
    QHash<QString, QList<QVariantList>> rowsOf;
    for (QVariantList& r : call.Db.Rows(QStringLiteral("SELECT %1 %2 WHERE s.XH IN (%3)").arg(exprs.join(QStringLiteral(", ")), CardFrom(true), marks),
                                        QVariantList(distinct.cbegin(), distinct.cend())))
        rowsOf[r.value(0).toString().trimmed()].append(std::move(r));
    const bool ticket = report == QLatin1String("hkzkz");
    QHash<QString, QString> seats;
    if (ticket) {
        columns.append({QString(), QStringLiteral("KCZW"), kText, 400});
        seats = TicketSeats(call.Db, distinct);
    }
    QList<QVariantList> rows;
    for (const QString& xh : keys)
        for (QVariantList row : rowsOf.value(xh)) {
            if (ticket)
                row.append(seats.value(xh));
            rows.append(std::move(row));
        }
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    return Packet(call.Db, fields, types, rows);
}

QByteArray Card(const ProcCall& call, const QString& xh) { return Cards(call, QString(), {xh}); }

// The students of op 1, each checked as op 0 checks its one: the first missing or refused one
// refuses the call with op 0's message for him.
QStringList StudentsAsked(const ProcCall& call)
{
    const QStringList asked = call.Params.value(call.Position(QLatin1String("student"))).toStringList();
    if (asked.isEmpty())
        throw AppError(QStringLiteral("过程%1没有给出要打印的学生").arg(call.Name));
    if (asked.size() > protocol::pub_open_print::kMaxStudents)
        throw AppError(QStringLiteral("过程%1一次最多提供%2名学生的数据").arg(call.Name).arg(protocol::pub_open_print::kMaxStudents));
    QStringList keys;
    for (const Student& s : RequireStudents(call, asked))
        keys << s.Xh;
    return keys;
}

// "pub_open_print": one student's card, or without a student the class's (roster) or the
// grade's (new students' list) students; op 1 the cards of several students.
ProcResult OpenPrint(const ProcCall& call)
{
    namespace pp = protocol::pub_open_print;
    RequireCaller(call);
    const int op = FreeOp(call, {pp::One, pp::Several});
    static const QStringList reports{"xsxxk", "xsjbxx", "yjk", "hkzkz", "xsmc", "bjhmc"};
    const QString report = call.Text("report").trimmed().toLower();
    if (!reports.contains(report))
        throw AppError(QStringLiteral("过程%1不提供报表%2的数据").arg(call.Name, Shown(report)));
    RequireSchool(call, call.Text("school"));
    if (op == pp::Several)
        return ProcResult::FromPacket(Cards(call, report, StudentsAsked(call)));
    const QString xh = call.Text("student").trimmed();
    if (xh.isEmpty())
        return ProcResult::FromPacket(StudentList(call, call.Text("school"), call.Text("grade"), call.Text("class")));
    return ProcResult::FromPacket(Cards(call, report, {RequireStudent(call, xh).Xh}));
}

// A text of the student's records of one grade and term, joined ("；").
QString Joined(Store& db, const QString& sql, const QVariantList& binds)
{
    QStringList parts;
    for (const QVariantList& r : db.Rows(sql, binds))
        if (!r.value(0).toString().isEmpty())
            parts.append(r.value(0).toString());
    return parts.join(QStringLiteral("；"));
}

// A grade's term on the record card: comment, attendance, awards, punishments, class. One row
// once the student reached the term, else none.
QByteArray TermRecord(const ProcCall& call, const Student& s, const QString& njm, const QString& xq)
{
    const QList<AnswerColumn> columns{{"", "XH", kText, 21},    {"", "NJM", kText, 2},   {"", "NJMC", kText, 20},
                                      {"", "XN", kText, 9},     {"", "XQ", kText, 2},    {"", "BJMC", kText, 20},
                                      {"", "PY", kText, 4000},  {"", "PYDJ", kText, 20}, {"", "BZR", kText, 30},
                                      {"", "SJ", kText, 20},    {"", "BJ", kText, 20},   {"", "QK", kText, 20},
                                      {"", "KK", kText, 20},    {"", "CD", kText, 20},   {"", "ZT", kText, 20},
                                      {"", "JL", kText, 400},   {"", "CF", kText, 400}};
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    QList<QVariantList> rows;
    if (ReachedTerm(call.Db, s, njm, xq)) {
        Store& db = call.Db;
        const QVariantList key{s.Xh, njm, xq};
        const QList<QVariantList> py = db.Rows(QStringLiteral("SELECT XN, QMPY, JFDJSM, BZR FROM XS_PY WHERE XH = ? AND NJM = ? AND XQ = ? "
                                                              "ORDER BY XN DESC"),
                                               key);
        const QList<QVariantList> kq = db.Rows(QStringLiteral("SELECT SJ, BJ, QK, KK, CD, ZT FROM XS_KQ WHERE XH = ? AND NJM = ? AND XQ = ? "
                                                              "ORDER BY XN DESC"),
                                               key);
        QString className = njm == s.Njm ? db.Scalar(QStringLiteral("SELECT BJMC FROM XS_JBXX WHERE XH = ?"), {s.Xh}).toString()
                                         : db.Scalar(QStringLiteral("SELECT MAX(JDBJ) FROM XS_GRJL WHERE XH = ? AND NJM = ?"), {s.Xh, njm}).toString();
        const QString xn = py.isEmpty() ? SchoolYearOfGrade(db, s.Xh, njm) : py[0][0].toString();
        QVariantList row{s.Xh, njm, db.Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = ?"), {njm}), xn, xq, className};
        row += py.isEmpty() ? QVariantList{QString(), QString(), QString()} : QVariantList{py[0][1], py[0][2], py[0][3]};
        for (int i = 0; i < 6; ++i)
            row.append(kq.isEmpty() ? QVariant(QString()) : kq[0][i]);
        row.append(Joined(db, QStringLiteral("SELECT JLNRSM FROM XS_JL WHERE XH = ? AND NJM = ? AND XQ = ? ORDER BY JLRQ, ID"), key));
        row.append(Joined(db, QStringLiteral("SELECT XSCFSM FROM XS_CF WHERE XH = ? AND NJM = ? AND XQ = ? ORDER BY CFRQ, ID"), key));
        rows.append(row);
    }
    return Packet(call.Db, fields, types, rows);
}

// A grade's term scores on the record card: whole-course grades in course order, numbered ID.
QByteArray TermScores(const ProcCall& call, const Student& s, const QString& njm, const QString& xq)
{
    const QList<AnswerColumn> columns{{"", "XH", kText, 21},  {"", "ID", ColumnType::Integer}, {"", "XN", kText, 9},
                                      {"", "XQ", kText, 2},   {"", "NJM", kText, 2},           {"", "XKM", kText, 3},
                                      {"", "KCMC", kText, 20}, {"", "CJ", kText, 10},          {"", "FS", kText, 10},
                                      {"", "QTPJ", kText, 10}};
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    QList<QVariantList> rows;
    int id = 0;
    for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XN, XQ, NJM, XKM, XKSM, ZHPJ, FS, QTPJ FROM XS_CJ "
                                                             "WHERE XH = ? AND NJM = ? AND XQ = ? AND (FXM IS NULL OR FXM = '' OR FXM = '*') "
                                                             "ORDER BY XKM, XN, ID"),
                                              {s.Xh, njm, xq}))
        rows.append(QVariantList{s.Xh, ++id} + r);
    return Packet(call.Db, fields, types, rows);
}

// "pub_open_print_xjk": op 1 the card, 11 the grade's term record, 12 its scores.
ProcResult OpenXjk(const ProcCall& call)
{
    RequireSchool(call, call.Text("school"));
    const Student s = RequireStudent(call, call.Text("student"));
    if (call.OpCode == 1)
        return ProcResult::FromPacket(Card(call, s.Xh));
    const QString njm = call.Text("grade").trimmed();
    const QString xq = call.Text("term").trimmed();
    return ProcResult::FromPacket(call.OpCode == 11 ? TermRecord(call, s, njm, xq) : TermScores(call, s, njm, xq));
}

// The rows of a per-student table for one grade, every declared column and the grade's name.
QByteArray GradeRows(const ProcCall& call, const QString& table, const Student& s, const QString& njm)
{
    QList<AnswerColumn> columns;
    for (const ColumnDef& c : call.Db.GetSchema().Table(table)->Columns)
        columns.append({QStringLiteral("r.") + c.Name, c.Name, c.Type == ColumnType::Identity ? ColumnType::Integer : c.Type, c.Size});
    columns.append({QStringLiteral("nj.NJSM"), QStringLiteral("NJMC"), kText, 20});
    return SelectPacket(call.Db, columns,
                        QStringLiteral("FROM %1 r LEFT JOIN MB_NJ nj ON nj.NJM = r.NJM WHERE r.XH = ? AND r.NJM = ? ORDER BY r.XN, r.ID")
                            .arg(table),
                        {s.Xh, njm});
}

// "pub_open_print_tztj": op 1 the card, op 2 the grade's health or fitness rows.
ProcResult OpenTztj(const ProcCall& call)
{
    RequireCaller(call);
    const int op = FreeOp(call, {1, 2});
    const QString report = call.Text("report").trimmed().toLower();
    if (report != QLatin1String("tjb") && report != QLatin1String("tzjk"))
        throw AppError(QStringLiteral("过程%1不提供报表%2的数据").arg(call.Name, Shown(report)));
    RequireSchool(call, call.Text("school"));
    const Student s = RequireStudent(call, call.Text("student"));
    if (op == 1)
        return ProcResult::FromPacket(Card(call, s.Xh));
    return ProcResult::FromPacket(GradeRows(call, QLatin1String(report == QLatin1String("tjb") ? records::kHealth : records::kFitness), s,
                                            call.Text("grade").trimmed()));
}

// A column of the student's graduation record of his stage (the latest).
AnswerColumn GraduationColumn(const char* column, const char* name, ColumnType type = kText, int size = 30)
{
    return {QStringLiteral("(SELECT MAX(b.%1) FROM XS_BYXX b WHERE b.XH = s.XH AND b.XDM = SUBSTR(s.NJM, 1, 1))").arg(QLatin1String(column)),
            QLatin1String(name), type, size};
}

// The card (with photo) of one student followed by the extra columns; "?" in an extra
// expression takes the next of extraBinds.
QByteArray CardWith(const ProcCall& call, const QString& xh, const QList<AnswerColumn>& extra, const QVariantList& extraBinds,
                    bool withPhoto = true)
{
    return SelectPacket(call.Db, CardColumns(withPhoto) + extra, CardFrom(withPhoto) + QStringLiteral(" WHERE s.XH = ?"),
                        extraBinds + QVariantList{xh});
}

// "pub_open_print_byzs": the certificate's fields; graduation fields from his graduation record.
ProcResult OpenByzs(const ProcCall& call)
{
    RequireCaller(call);
    FreeOp(call, {0});
    RequireSchool(call, call.Text("school"));
    const Student s = RequireStudent(call, call.Text("student"));
    const QString graduationYear = call.Text("year").trimmed().mid(5, 4);
    const QList<AnswerColumn> extra{
        {QStringLiteral("s.RXNF"), QStringLiteral("RXNY"), kText, 10},
        {QStringLiteral("?"), QStringLiteral("BYNY"), kText, 10},
        {QStringLiteral("(SELECT MAX(c.XZ) FROM XX_BJ c WHERE c.XXDM = s.XXDM AND c.BJBH = s.BJBH)"), QStringLiteral("XZ"), ColumnType::Integer},
        {QStringLiteral("(SELECT MAX(d.XDSM) FROM MB_XD d WHERE d.XDM = SUBSTR(s.NJM, 1, 1))"), QStringLiteral("XDSM"), kText, 20},
        {QStringLiteral("(SELECT MAX(z.XZXM) FROM XX_CJDSZ z WHERE z.XXDM = s.XXDM)"), QStringLiteral("XZXM"), kText, 30},
        {QStringLiteral("?"), QStringLiteral("FZRQ"), kText, 8},
        GraduationColumn("BYZSH", "BYZSH"),
        GraduationColumn("BYRQ", "BYRQ", ColumnType::Date, 0)};
    return ProcResult::FromPacket(CardWith(call, s.Xh, extra, {graduationYear, call.Text("issued").trimmed()}));
}

// "pub_open_print_hk" op 11: the student's label; the client numbers SCXH and sets SJLX. Ops 1
// and 2 are the exam's rooms and a room's students.
ProcResult OpenHk(const ProcCall& call)
{
    namespace hk = protocol::pub_open_print_hk;
    if (call.OpCode == hk::Rooms)
        return ProcResult::FromPacket(DeskLabelRooms(call));
    if (call.OpCode == hk::Students)
        return ProcResult::FromPacket(DeskLabelStudents(call));
    RequireSchool(call, call.Text("school"));
    const Student s = RequireStudent(call, call.Text("student"));
    const QList<AnswerColumn> extra{{QStringLiteral("?"), QStringLiteral("SCBH"), kText, 20},
                                    {QStringLiteral("''"), QStringLiteral("SCXH"), kText, 4},
                                    {QStringLiteral("''"), QStringLiteral("SJLX"), kText, 2}};
    return ProcResult::FromPacket(CardWith(call, s.Xh, extra, {call.Text("room").trimmed()}));
}

// "pub_open_print_bymc": op 1 the class's students, op 11 a student's roster row.
ProcResult OpenBymc(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    if (call.OpCode == 1) {
        RequireClass(call, call.Text("class"));
        return ProcResult::FromPacket(SelectPacket(
            call.Db, CardColumns(false),
            CardFrom(false) + QStringLiteral(" WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT IN ('01', '98', '99') ORDER BY s.BNBH, s.XH"),
            {xxdm, call.Text("class").trimmed()}));
    }
    const Student s = RequireStudent(call, call.Text("student"));
    const QList<AnswerColumn> extra{GraduationColumn("BYZSH", "BYZSH"), GraduationColumn("BYRQ", "BYRQ", ColumnType::Date, 0),
                                    GraduationColumn("BYQXSM", "BYQXSM"), {QStringLiteral("''"), QStringLiteral("CJ"), kText, 10}};
    return ProcResult::FromPacket(CardWith(call, s.Xh, extra, {}, false));
}

} // namespace

void AddPrintDataProcedures(ProcedureRegistry& registry)
{
    namespace xjk = protocol::pub_open_print_xjk;
    namespace bymc = protocol::pub_open_print_bymc;
    // The three whose report name stands first have their own layout.
    registry.Add(Procedure(protocol::pub_open_print::Proc, Right()).Open(0, OpenPrint));
    registry.Add(Procedure(protocol::pub_open_print_tztj::Proc, Right()).Open(0, OpenTztj));
    registry.Add(Procedure(protocol::pub_open_print_byzs::Proc, Right()).Open(0, OpenByzs));
    registry.Add(Procedure(xjk::Proc, Right()).Open({xjk::Card, xjk::TermRecord, xjk::TermScores}, OpenXjk));
    namespace hk = protocol::pub_open_print_hk;
    registry.Add(Procedure(hk::Proc, Right()).Open({hk::Rooms, hk::Students, hk::Label}, OpenHk));
    registry.Add(Procedure(bymc::Proc, Right()).Open({bymc::ClassStudents, bymc::Student}, OpenBymc));
}

} // namespace server::procs::print
