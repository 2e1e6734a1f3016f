// The rows the card, form and list templates read: "pub_open_print", "pub_open_print_xjk",
// "pub_open_print_tztj", "pub_open_print_byzs", "pub_open_print_hk" and "pub_open_print_bymc".
//
// Graduation certificates, graduate rosters and exam desk labels answer the student's own fields
// and leave the graduation and exam fields empty where no graduation or exam record exists; the
// graduation and exam areas fill those records.
#include "server/procedures/print/Print.h"

#include "protocol/ExamExempt.h"
#include "protocol/ExamRules.h"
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
        const QString xn = py.isEmpty() ? SchoolYearOfGrade(db, s.Xh, njm) : py[0][0].toString();
        // An earlier term's class is the one the rollover kept with that term's records, else the
        // class his history names for the grade.
        QString className;
        if (njm == s.Njm)
            className = db.Scalar(QStringLiteral("SELECT BJMC FROM XS_JBXX WHERE XH = ?"), {s.Xh}).toString();
        if (const QString kept = EarlierTermTable(db, QStringLiteral("XS_JBXX"), xn, xq); className.isEmpty() && !kept.isEmpty())
            className = db.Scalar(QStringLiteral("SELECT MAX(BJMC) FROM %1 WHERE XH = ?").arg(kept), {s.Xh}).toString();
        if (className.isEmpty())
            className = db.Scalar(QStringLiteral("SELECT MAX(JDBJ) FROM XS_GRJL WHERE XH = ? AND NJM = ?"), {s.Xh, njm}).toString();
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

// The student records as a graduation print reads them: a graduate entered at a new school since
// stands where he graduated, as his graduation row "m" kept it (its school, grade and class, his
// graduation state), when "graduated" (over "m" and the record "j") picks that row; the others as
// they stand. "which" (over "j") holds the records to those read. The binds of both follow
// graduatedBinds then whichBinds.
QString GraduatedRecords(const Store& db, const QString& graduated, const QString& which)
{
    static const QStringList place{"XXDM", "NJM", "BJBH", "BJMC", "XSZT"};
    QStringList columns;
    for (const ColumnDef& c : db.GetSchema().Table(QStringLiteral("XS_JBXX"))->Columns)
        if (!place.contains(c.Name, Qt::CaseInsensitive))
            columns << QStringLiteral("j.") + c.Name;
    columns << QStringLiteral("COALESCE(g.YXXDM, j.XXDM) AS XXDM") << QStringLiteral("CASE WHEN g.ID IS NULL THEN j.NJM ELSE g.YNJM END AS NJM")
            << QStringLiteral("CASE WHEN g.ID IS NULL THEN j.BJBH ELSE g.YBJBH END AS BJBH")
            << QStringLiteral("CASE WHEN g.ID IS NULL THEN j.BJMC ELSE g.YBJMC END AS BJMC")
            << QStringLiteral("CASE WHEN g.ID IS NULL THEN j.XSZT ELSE g.XSZTM END AS XSZT");
    return QStringLiteral("(SELECT %1 FROM XS_JBXX j LEFT JOIN XS_BYXX g ON g.ID = (SELECT MAX(m.ID) FROM XS_BYXX m WHERE m.XH = j.XH "
                          "AND m.YXXDM <> j.XXDM AND m.XSZTM IN ('98', '99') AND %2) WHERE %3)")
        .arg(columns.join(QStringLiteral(", ")), graduated, which);
}

// One student of a graduation print: the caller's school's graduate of the school year (any year
// when empty) where he graduated, else the student as he stands.
struct Graduate {
    QString Xh;
    QString Records; // the FROM source "s" of his card
    QVariantList Binds;
};

Graduate RequireGraduate(const ProcCall& call, const QString& year)
{
    const QString xh = call.Text("student").trimmed();
    QString graduated = QStringLiteral("m.YXXDM = ?");
    QVariantList binds{call.Text("school").trimmed()};
    if (!year.isEmpty()) {
        graduated += QStringLiteral(" AND m.XN = ?");
        binds.append(year);
    }
    binds.append(xh);
    Graduate g{xh, GraduatedRecords(call.Db, graduated, QStringLiteral("j.XH = ?")), binds};
    const QList<QVariantList> found = call.Db.Rows(QStringLiteral("SELECT s.XXDM, s.BJBH FROM %1 s").arg(g.Records), g.Binds);
    if (found.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(call.Text("student"))));
    rights::RequireSchoolScope(call, TextOf(found.first()[0]));
    const std::optional<QStringList> classes =
        call.Session.Delegated() ? std::nullopt : rights::StudentFindingClasses(call.Db, call.Session);
    if (classes && !classes->contains(TextOf(found.first()[1])))
        throw AppError(QString::fromUtf8(rights::kOtherClass));
    return g;
}

// The card (with photo) of one student followed by the extra columns; "?" in an extra
// expression takes the next of extraBinds.
QByteArray CardWith(const ProcCall& call, const QString& xh, const QList<AnswerColumn>& extra, const QVariantList& extraBinds,
                    bool withPhoto = true)
{
    return SelectPacket(call.Db, CardColumns(withPhoto) + extra, CardFrom(withPhoto) + QStringLiteral(" WHERE s.XH = ?"),
                        extraBinds + QVariantList{xh});
}

// The household place a certificate prints: of province, county, township and community those
// the four flags ("1" or "0", in that order; "1100" when not given) choose, leaving out the
// reserved places that only say the household lies outside the county.
QString HouseholdPlace(Store& db, const QString& xh, QString flags)
{
    if (flags.size() != 4)
        flags = QStringLiteral("1100");
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT HKSXM, XZSM, HKSZDSM FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        return QString();
    const QString county = rows[0][0].toString().trimmed();
    const auto name = [&](const QString& code) {
        return code.isEmpty() ? QString() : db.Scalar(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {code}).toString().trimmed();
    };
    const auto place = [](const QVariant& v) {
        const QString t = v.toString().trimmed();
        return t == QStringLiteral("本市外县区") || t == QStringLiteral("本省外地市") || t == QStringLiteral("外省") ? QString() : t;
    };
    const QString province = county.size() == 6 ? name(county.left(2) + QStringLiteral("0000")) : QString();
    QString countyName = name(county);
    // A county's name may already begin with its province's.
    if (flags[0] == u'1' && !province.isEmpty() && countyName.startsWith(province))
        countyName = countyName.mid(province.size());
    const QStringList parts{province, countyName, place(rows[0][1]), place(rows[0][2])};
    QString out;
    for (int i = 0; i < 4; ++i)
        if (flags[i] == u'1')
            out += parts[i];
    return out;
}

// The same of a graduate where he graduated.
QByteArray CardWith(const ProcCall& call, const Graduate& g, const QList<AnswerColumn>& extra, const QVariantList& extraBinds,
                    bool withPhoto = true)
{
    return SelectPacket(call.Db, CardColumns(withPhoto) + extra, CardFrom(withPhoto, g.Records), extraBinds + g.Binds);
}

// "pub_open_print_byzs": the certificate's fields; graduation fields from his graduation record.
ProcResult OpenByzs(const ProcCall& call)
{
    RequireCaller(call);
    FreeOp(call, {0});
    RequireSchool(call, call.Text("school"));
    const QString year = call.Text("year").trimmed();
    const Graduate s = RequireGraduate(call, year);
    const QString graduationYear = year.mid(5, 4);
    const QList<AnswerColumn> extra{
        {QStringLiteral("s.RXNF"), QStringLiteral("RXNY"), kText, 10},
        {QStringLiteral("?"), QStringLiteral("BYNY"), kText, 10},
        {QStringLiteral("(SELECT MAX(c.XZ) FROM XX_BJ c WHERE c.XXDM = s.XXDM AND c.BJBH = s.BJBH)"), QStringLiteral("XZ"), ColumnType::Integer},
        {QStringLiteral("(SELECT MAX(d.XDSM) FROM MB_XD d WHERE d.XDM = SUBSTR(s.NJM, 1, 1))"), QStringLiteral("XDSM"), kText, 20},
        // The vocational school's certificate names the class's major.
        {QStringLiteral("(SELECT MAX(c.ZYSM) FROM XX_BJ c WHERE c.XXDM = s.XXDM AND c.BJBH = s.BJBH)"), QStringLiteral("ZYSM"), kText, 60},
        {QStringLiteral("(SELECT MAX(z.XZXM) FROM XX_CJDSZ z WHERE z.XXDM = s.XXDM)"), QStringLiteral("XZXM"), kText, 30},
        {QStringLiteral("?"), QStringLiteral("FZRQ"), kText, 8},
        GraduationColumn("BYZSH", "BYZSH"),
        GraduationColumn("BYRQ", "BYRQ", ColumnType::Date, 0),
        {QStringLiteral("?"), QStringLiteral("HKSZD"), kText, 150}};
    // With 学校简称 chosen the certificate names the school by its short name, where it has one.
    QList<AnswerColumn> columns = CardColumns(true);
    QVariantList binds;
    if (call.Text("shortName") == Yes())
        for (AnswerColumn& c : columns)
            if (c.Name == QLatin1String("XXMC"))
                c.Expr = QStringLiteral("COALESCE(NULLIF(TRIM(x.XXJC), ''), x.XXMC)");
    binds << graduationYear << call.Text("issued").trimmed() << HouseholdPlace(call.Db, s.Xh, call.Text("places").trimmed()) << s.Binds;
    return ProcResult::FromPacket(SelectPacket(call.Db, columns + extra, CardFrom(true, s.Records), binds));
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

// A roster student's graduation state: his stage's graduation record where one is entered, else
// the state of his record ("98" graduated, "99" completed without graduating).
const char* const kRosterState =
    "COALESCE((SELECT MAX(b.XSZTM) FROM XS_BYXX b WHERE b.XH = s.XH AND b.XDM = SUBSTR(s.NJM, 1, 1)), s.XSZT)";

// The proficiency exam's results of a student, subject by subject in the exam's order: the letter
// (等第) each subject earned, as the exam's candidate table keeps it (the province supplies letters,
// an exempt school grades its own totals into them); as exam scores ("FS") an exempt school's
// proofread total stands where it has one.
QStringList ProficiencyResults(Store& db, const QString& xh, bool totals)
{
    QStringList letters;
    for (const char* code : records::kExamSubjects)
        letters << QStringLiteral("DD_") + QLatin1String(code);
    // The columns are the exam's own subject codes, never the request's text.
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT KH, COALESCE(ZXZHLB, ''), %1 FROM %2 WHERE XH = ? ORDER BY KH")
                                                 .arg(letters.join(QStringLiteral(", ")), QLatin1String(records::kProficiency)),
                                             {xh});
    QStringList parts;
    if (rows.isEmpty())
        return parts;
    const QVariantList& r = rows.last();
    for (int i = 0; i < letters.size(); ++i) {
        QString value = r.value(2 + i).toString().trimmed();
        if (value.isEmpty())
            continue;
        const QString xkm = QLatin1String(records::kExamSubjects[i]);
        if (totals) {
            const QString category = xkm == QLatin1String("999") ? r.value(1).toString().trimmed() : QStringLiteral("*");
            const QString total = db.Scalar(QStringLiteral("SELECT ZF FROM %1 WHERE KH = ? AND XKM = ? AND ZXZHLB = ? AND ISJD = '1' "
                                                           "AND ZF NOT IN ('-1', '-2')")
                                                .arg(QLatin1String(protocol::open_hk_mkdf::kFirstEntry)),
                                            {r.value(0), xkm, category})
                                      .toString()
                                      .trimmed();
            if (!total.isEmpty())
                value = total;
        }
        parts << protocol::hkrules::SubjectName(xkm) + value;
    }
    return parts;
}

// The roster's score cell: the student's grades of the chosen kind ("23" graduation, "10" the last
// term's final, "21" senior-entrance) of the graduation school year, as exam scores ("FS") or
// overall grades ("ZHPJ"), subject by subject in the subjects' order; "20" the proficiency exam's
// results. The county keeps the last term's grades as graduation grades or as term grades: a
// student with none of the kind chosen shows those of the other. Whole-course grades only ("*" as
// the grade entry stores them).
QString RosterScores(Store& db, const QString& xh, const QString& kind, const QString& column, const QString& year)
{
    // The column is one of two names of this file, never the request's text.
    const QString value = column == QLatin1String("ZHPJ") ? QStringLiteral("ZHPJ") : QStringLiteral("FS");
    if (kind == QLatin1String("20"))
        return ProficiencyResults(db, xh, value == QLatin1String("FS")).join(QLatin1Char(' '));
    const auto scores = [&](const QString& k) {
        QStringList parts;
        for (const QVariantList& r :
             db.Rows(QStringLiteral("SELECT XKSM, %1 FROM XS_CJ WHERE XH = ? AND KSLXM = ? AND XN = ? AND (XQ = '下' OR KSLXM <> '10') "
                                    "AND COALESCE(FXM, '') IN ('', '*') AND COALESCE(%1, '') <> '' ORDER BY XKPXH, XKM")
                         .arg(value),
                     {xh, k, year}))
            parts.append(r[0].toString().trimmed() + r[1].toString().trimmed());
        return parts;
    };
    QStringList parts = scores(kind);
    if (parts.isEmpty() && (kind == QLatin1String("23") || kind == QLatin1String("10")))
        parts = scores(kind == QLatin1String("23") ? QStringLiteral("10") : QStringLiteral("23"));
    return parts.join(QLatin1Char(' '));
}

// "pub_open_print_bymc": op 1 the class's students within the chosen scope ("*" all, "是" those
// meeting the graduation standard, "否" the others), op 11 a student's roster row with his scores.
ProcResult OpenBymc(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    if (call.OpCode == 1) {
        const QString bjbh = call.Text("class").trimmed();
        RequireClass(call, bjbh);
        // Also those of the class entered at a new school since.
        const QString records =
            GraduatedRecords(call.Db, QStringLiteral("m.YXXDM = ? AND m.YBJBH = ?"),
                             QStringLiteral("(j.XXDM = ? AND j.BJBH = ?) OR j.XH IN (SELECT m.XH FROM XS_BYXX m WHERE m.YXXDM = ? AND m.YBJBH = ?)"));
        const QString scope = call.Text("scope").trimmed();
        const QString within = scope == Yes()                   ? QStringLiteral(" AND %1 = '98'").arg(QLatin1String(kRosterState))
                               : scope == QStringLiteral("否") ? QStringLiteral(" AND %1 <> '98'").arg(QLatin1String(kRosterState))
                                                               : QString();
        return ProcResult::FromPacket(SelectPacket(
            call.Db, CardColumns(false),
            CardFrom(false, records) + QStringLiteral(" WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT IN ('01', '98', '99')") + within
                + QStringLiteral(" ORDER BY s.BNBH, s.XH"),
            {xxdm, bjbh, xxdm, bjbh, xxdm, bjbh, xxdm, bjbh}));
    }
    const Graduate s = RequireGraduate(call, call.Text("year").trimmed());
    const QString scores =
        RosterScores(call.Db, s.Xh, call.Text("scoreKind").trimmed(), call.Text("scoreColumn").trimmed(), call.Text("year").trimmed());
    const QList<AnswerColumn> extra{GraduationColumn("BYZSH", "BYZSH"), GraduationColumn("BYRQ", "BYRQ", ColumnType::Date, 0),
                                    GraduationColumn("BYQXSM", "BYQXSM"), {QStringLiteral("?"), QStringLiteral("CJ"), kText, 400}};
    return ProcResult::FromPacket(CardWith(call, s, extra, {scores}, false));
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
