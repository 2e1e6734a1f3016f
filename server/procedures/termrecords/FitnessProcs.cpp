// The physical examination's and the fitness test's procedures: "open_xs_tzjk" and
// "open_xs_tzjk_edit" (function 22), "open_xs_stsz", "open_xs_stsz_edit", "open_xs_stsz_querybz",
// "OpenXsTZNew" and the change set of the optional items (function 23).
//
// Every student row is checked against the caller's school and class. A store is an upsert on
// (XH, XN) whatever ID the client sends, so a retried store never adds a second record; it is
// stamped from the session and logged. The server computes the scores and the growth rating.
#include "server/procedures/termrecords/Fitness.h"
#include "server/core/Guid.h"
#include "server/procedures/termrecords/TermRecords.h"

#include "protocol/Fitness.h"
#include "protocol/HealthRules.h"
#include "protocol/TextRules.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QUuid>

#include <algorithm>

namespace server::procs {

namespace {

namespace pf = protocol::fitness;
namespace health = protocol::health;
namespace tj = protocol::open_xs_tzjk;
namespace tjEdit = protocol::open_xs_tzjk_edit;
namespace tz = protocol::open_xs_stsz;
namespace tzEdit = protocol::open_xs_stsz_edit;
namespace bz = protocol::open_xs_stsz_querybz;

constexpr int kExamNode = 22;
constexpr int kFitnessNode = 23;
// An operation is checked by the right of its own function even where it reads the other
// function's table: the examination's look at XS_STSZ asks for node 22, not 23.
QString ExamRight() { return rights::Nodes({kExamNode}); }
QString FitnessRight() { return rights::Nodes({kFitnessNode}); }

const QString kExam = QLatin1String(records::kHealth);
const QString kFitness = QLatin1String(records::kFitness);

// Anything other than the text of Yes(), an empty or absent value included, counts as no.
bool IsYes(const QString& text) { return text.trimmed() == Yes(); }

// The student's row as found by StudentInScope. Code that holds one may take the scope checks as
// done; the number is already trimmed and can be bound as it is.
struct Student {
    QString Xh;
    QString School;
    QString Class;
    QString Grade;
    QString Sex;
};

// The student, within the caller's school and (class-managed function) class.
Student StudentInScope(const ProcCall& call, const QString& xh, const QString& right)
{
    // School and class are taken from the stored row and never from the call, so a caller can't
    // place a student in a class of his own by naming it.
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT XXDM, BJBH, NJM, XBM FROM XS_JBXX WHERE XH = ?"), {xh.trimmed()});
    // Must precede the scope checks, which read the first row.
    if (rows.isEmpty()) throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    rights::RequireSchoolScope(call, rows[0][0].toString());
    rights::RequireClassScope(call.Db, call.Session, right, rows[0][1].toString());
    return {xh.trimmed(), rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString()};
}

// The class of a class-wide call, within the caller's scope.
void ClassInScope(const ProcCall& call, const QString& right)
{
    // Checks the school first, then the class, and last that the two belong together. The queries
    // after it filter by the class alone and rely on this.
    rights::RequireSchoolScope(call, call.Text("school"));
    const QString bjbh = call.Text("class").trimmed();
    if (bjbh.isEmpty()) throw AppError(QStringLiteral("请先选择班级"));
    rights::RequireClassScope(call.Db, call.Session, right, bjbh);
    // Either table is enough: a class just created has no pupils yet, and a class with pupils may
    // lack its row in XX_BJ. Only a class that neither table knows at this school is refused.
    if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM XS_JBXX WHERE BJBH = ? AND XXDM = ?"), {bjbh, call.Text("school")}).isNull()
        && call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE BJBH = ? AND XXDM = ?"), {bjbh, call.Text("school")}).isNull())
        throw AppError(QString::fromUtf8(rights::kOtherClass));
}

// The free-layout stores name the user themselves: they must be the session's.
void CheckIdentity(const ProcCall& call)
{
    // All three values are compared exactly, untrimmed, and one difference refuses the call. They
    // serve only for this comparison: the stamps and the log are taken from the session.
    if (call.Text("user") != call.Session.UserId || call.Text("kind") != call.Session.UserKind || call.Text("county") != call.Session.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
}

// Builds the answer's columns from the schema, so a column added to the table appears in the
// answers without a change here. The alias has to be the one the caller's FROM clause gives the
// table, and the table must exist in the schema.
QList<AnswerColumn> ColumnsOf(const QString& table, const QString& alias)
{
    QList<AnswerColumn> columns;
    for (const ColumnDef& c : ServerSchema()->Table(table)->Columns)
        columns.append({alias + QLatin1Char('.') + c.Name, c.Name, c.Type, c.Size});
    return columns;
}

// The pupil's columns that class lists add to a record. They are read through the alias s, so the
// query must join XS_JBXX under that name.
QList<AnswerColumn> StudentColumns()
{
    return {{QStringLiteral("s.BNBH"), QStringLiteral("BNBH"), ColumnType::Text, 10},
            {QStringLiteral("s.XM"), QStringLiteral("XM"), ColumnType::Text, 30},
            {QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), ColumnType::Text, 20},
            {QStringLiteral("s.XJFH"), QStringLiteral("XJFH"), ColumnType::Text, 30}};
}

// Expression and answer name are separate so that a value can be answered under the name the
// receiving page uses, as where ShengGao is answered as ShengGaoS.
AnswerColumn TextColumn(const QString& expr, const QString& name, int size = 20) { return {expr, name, ColumnType::Text, size}; }

// The student's record of the year as stored (none or one row).
ProcResult StoredRecord(const ProcCall& call, const QString& table, const QString& xh, const QString& year)
{
    // No record is not an error: the answer then has the columns and no row. The store operations
    // also end here, so their caller sees what the server computed and stamped.
    return ProcResult::FromPacket(SelectPacket(call.Db, ColumnsOf(table, QStringLiteral("r")),
                                               QStringLiteral("FROM %1 r WHERE r.XH = ? AND r.XN = ?").arg(table), {xh, year}));
}

// The scope check supplies the trimmed number the record is read by, so the check and the query
// can't speak of different students.
ProcResult StudentRecord(const ProcCall& call, const QString& table, const QString& right)
{
    const Student s = StudentInScope(call, call.Text("student"), right);
    return StoredRecord(call, table, s.Xh, call.Text("year").trimmed());
}

// Lists the year's records of the pupils who are in the class now: the class is matched on the
// student's row, not on the record. A pupil without a record of that year does not appear.
ProcResult ClassRecords(const ProcCall& call, const QString& table, const QString& right, bool oneStudent)
{
    ClassInScope(call, right);
    QString where = QStringLiteral("WHERE s.BJBH = ? AND r.XN = ?");
    // The binds follow the order of the question marks, so a condition added to the text needs its
    // value appended at the same step.
    QVariantList binds{call.Text("class").trimmed(), call.Text("year")};
    // Narrows the class's list further instead of replacing the class condition, so a student of
    // another class yields no rows.
    if (oneStudent && !call.Text("student").trimmed().isEmpty()) {
        where += QStringLiteral(" AND r.XH = ?");
        binds << call.Text("student").trimmed();
    }
    return ProcResult::FromPacket(SelectPacket(call.Db, ColumnsOf(table, QStringLiteral("r")) + StudentColumns(),
                                               QStringLiteral("FROM %1 r JOIN XS_JBXX s ON s.XH = r.XH %2 ORDER BY s.BNBH, r.XH").arg(table, where),
                                               binds));
}

// Lists the class's present pupils whether or not they have a record, which is what a page needs
// to find those still to be entered.
ProcResult ClassStudents(const ProcCall& call, const QString& right)
{
    ClassInScope(call, right);
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("XH"), QStringLiteral("XH"), 21),
                                                         TextColumn(QStringLiteral("XM"), QStringLiteral("XM"), 30)},
                                               QStringLiteral("FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"), {call.Text("class").trimmed()}));
}

// Gives an empty text when the school has no row, so a missing name does not stop a store.
QString SchoolName(Store& db, const QString& school)
{
    return db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {school}).toString();
}

// Null and empty become the same text. Upsert relies on this: a column going from null to an empty
// text is no change, is not written and is not logged.
QString Text(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// Writes the fields of the student's record of the year: an update of the stored record, or a
// new one stamped as entered (with the defaults a new record takes). Logs what changed.
void Upsert(const ProcCall& call, const QString& table, const Student& s, const QString& year, const QString& term,
            const QVariantMap& fields, const QVariantMap& newDefaults = {})
{
    // Reads the stored row first and then takes one of two ways: insert with all the stamps, or
    // update of the changed columns only. The column names become part of the SQL text, so they
    // have to come from declarations or constants, and the map must hold at least one field.
    Store& db = call.Db;
    // Comes before any write, so a refused store leaves neither record nor log behind.
    RequireNotGraduated(db, s.Xh);
    // The keys come in the map's sorted order. The SELECT and the comparison below both use this
    // list, which is what ties a value to its column.
    const QStringList names = fields.keys();
    const QList<QVariantList> stored =
        db.Rows(QStringLiteral("SELECT ID, %1 FROM %2 WHERE XH = ? AND XN = ?").arg(names.join(QStringLiteral(", ")), table), {s.Xh, year});
    const QVariant today = Today(db);
    QList<ChangeLogEntry> log;
    if (stored.isEmpty()) {
        // Later inserts replace earlier ones: defaults first, then the fields sent, then the
        // stamps. A copied value so beats its default, and nothing in the fields can override
        // student, year or stamp.
        QVariantMap row = newDefaults;
        for (auto it = fields.begin(); it != fields.end(); ++it) row.insert(it.key(), it.value());
        row.insert(QStringLiteral("XH"), s.Xh);
        row.insert(QStringLiteral("XN"), year);
        row.insert(QStringLiteral("XQ"), term);
        row.insert(QStringLiteral("NJM"), s.Grade);
        row.insert(QStringLiteral("SXM"), call.Session.SXM);
        row.insert(QStringLiteral("LRR"), call.Session.FullName);
        row.insert(QStringLiteral("LRRQ"), today);
        // A new record starts with BS '1', and the update below turns only '0' into '2', so a
        // record changed again while still at '1' keeps that mark.
        row.insert(QStringLiteral("BS"), QStringLiteral("1"));
        row.insert(QStringLiteral("ISSEND"), QStringLiteral("0"));
        row.insert(QStringLiteral("GUID_ID"), NewGuid());
        row.insert(QStringLiteral("LRXXMC"), SchoolName(db, s.School));
        QStringList marks;
        // One marker for each column; keys() and values() of one map run in the same order, so
        // names and values match.
        for (int i = 0; i < row.size(); ++i) marks << QStringLiteral("?");
        db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, row.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                row.values());
        // Only columns that received a value are logged, as a new record has many empty ones.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (!Text(it.value()).isEmpty()) log.append({it.key(), QVariant(), it.value()});
        // The log names the record by student and year, such as "<number>,2024/2025". The update
        // uses the same key, so the entries of one record can be found together.
        WriteChangeLog(db, call.Session, table, s.Xh + QLatin1Char(',') + year, QStringLiteral("I"), log);
        return;
    }
    QStringList sets;
    QVariantList binds;
    for (int i = 0; i < names.size(); ++i) {
        // The row starts with the ID, so the value of names[i] stands at i + 1.
        const QVariant& old = stored[0][i + 1];
        const QVariant& now = fields.value(names[i]);
        // Compared as text: a number 12 in the store and a sent "12" are equal, as are null and
        // empty.
        if (Text(old) == Text(now)) continue;
        sets << names[i] + QStringLiteral(" = ?");
        binds << now;
        log.append({names[i], old, now});
    }
    // Leaves before the stamps are added, so a repeated store changes neither the modifier and
    // date nor BS. A different term alone is no change either and is not written.
    if (log.isEmpty()) return; // a retry of the same store
    // A changed record goes up again; the modified stamps are the session's.
    sets << QStringLiteral("XQ = ?") << QStringLiteral("NJM = ?") << QStringLiteral("XGR = ?") << QStringLiteral("XGRQ = ?")
         << QStringLiteral("BS = CASE WHEN BS = '0' THEN '2' ELSE BS END");
    // Follows the SET list built above: the changed values first, then term, grade, name and date,
    // and the ID last for the WHERE. The CASE for BS takes no bind.
    binds << term << s.Grade << call.Session.FullName << today << stored[0][0];
    db.Exec(QStringLiteral("UPDATE %1 SET %2 WHERE ID = ?").arg(table, sets.join(QStringLiteral(", "))), binds);
    WriteChangeLog(db, call.Session, table, s.Xh + QLatin1Char(',') + year, QStringLiteral("U"), log);
}

// ---- The physical examination

// The student a store names, after the checks of the sender and his scope.
Student StoreTarget(const ProcCall& call, const QString& right)
{
    // Sender first, then the school the call names, then the student's own school and class. The
    // student returned carries the school of his row, and the record is stamped with that one.
    CheckIdentity(call);
    rights::RequireSchoolScope(call, call.Text("school"));
    return StudentInScope(call, call.Text("student"), right);
}

// The record's fields a store sends, without the stamps, which are the server's.
QVariantMap SentFields(const ProcCall& call, const protocol::Procedure& decl, int first,
                       const std::function<QVariant(const QString& name, const QVariant& sent)>& convert)
{
    // Left out even when the client sends them; Upsert sets the stamps itself.
    static const QStringList stamps{"LRR", "LRRQ", "XGR", "XGRQ", "LRXXMC"};
    QVariantMap fields;
    int i = 0;
    // Walks the declaration, not the values received, so a parameter the procedure does not
    // declare never becomes a column.
    for (const char* name : decl.Values) {
        const QString n = QLatin1String(name);
        // The counter moves for every declared name because it stands first in the condition. With
        // first = 3 the names at 0, 1 and 2 are passed over as the call's own parameters. The
        // value is looked up at the declared position of the name.
        if (i++ >= first && !stamps.contains(n)) fields.insert(n, convert(n, call.Params.value(decl.Position(name))));
    }
    return fields;
}

// The stored record's values of the fields a store sends (empty when there is none).
QVariantMap StoredValues(Store& db, const QString& table, const QString& xh, const QString& year, const QVariantMap& fields)
{
    // Asks for exactly the fields about to be stored. Without a record the map is empty, each
    // lookup gives an empty text, and so each filled field counts as changed in the checks.
    const QStringList names = fields.keys();
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE XH = ? AND XN = ?").arg(names.join(QStringLiteral(", ")), table), {xh, year});
    QVariantMap stored;
    if (!rows.isEmpty())
        for (int i = 0; i < names.size(); ++i) stored.insert(names[i], rows[0][i]);
    return stored;
}

// A text longer than its column is refused, not cut.
void RequireTextsFit(const QString& table, const QVariantMap& fields, const std::function<QString(const QString&)>& label)
{
    const TableDef* def = ServerSchema()->Table(table);
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // Fields the schema lacks or that are no text columns are passed over; their values are
        // judged by other checks.
        const ColumnDef* c = def->Column(it.key());
        if (c && c->Type == ColumnType::Text && protocol::TextTooLong(Text(it.value()), c->Size))
            throw AppError(QStringLiteral("%1的长度不能超过%2个字").arg(label(it.key())).arg(c->Size));
    }
}

// The examination's values as the page holds them; only what the store changes is checked, so a
// record stored before these rules can still be corrected field by field.
void CheckExamination(const ProcCall& call, const QString& xh, const QString& year, const QVariantMap& fields)
{
    // The length is checked for unchanged fields too, since it runs before the comparison with the
    // stored record.
    RequireTextsFit(kExam, fields, [](const QString& f) { return health::ExamLabel(f.toLatin1().constData()); });
    // Has to be read before Upsert writes, otherwise each value would equal the stored one and no
    // rule would apply.
    const QVariantMap stored = StoredValues(call.Db, kExam, xh, year, fields);
    // In the first term of the current year the second term is not measured yet.
    const bool firstTerm = year == Setting(call.Db, QLatin1String(core::kCfgSchoolYear))
                           && Setting(call.Db, QLatin1String(core::kCfgTerm)) == QStringLiteral("上");
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const QString now = Text(it.value()).trimmed();
        // Clearing a field is allowed without further rules. An old value that today's rules would
        // refuse passes when sent back as it is, and is judged as soon as it differs.
        if (now.isEmpty() || now == Text(stored.value(it.key())).trimmed()) continue;
        // Stands after the comparison with the stored value, so a second-term value already in the
        // record does not block the store of other fields.
        if (firstTerm && health::IsSecondTermValue(it.key())) throw AppError(health::SecondTermInFirstTerm());
        // Length before content, so that an overlong value is reported as such. The first fault
        // ends the store, before anything is written.
        const QString tooLong = health::ExamLengthFault(it.key().toLatin1().constData(), now);
        if (!tooLong.isEmpty()) throw AppError(tooLong);
        const QString fault = health::ExamValueFault(it.key().toLatin1().constData(), now);
        if (!fault.isEmpty()) throw AppError(fault);
        // The growth rating is a text of code table FY, which the page offers as its only choices.
        if (it.key() == QLatin1String("FYSM")
            && call.Db.Scalar(QStringLiteral("SELECT COUNT(*) FROM MB_FY WHERE FYSM = ?"), {now}).toInt() == 0)
            throw AppError(QStringLiteral("发育及营养状况的值“%1”不是代码表中的值").arg(Shown(now)));
    }
}

// Looks up the name for messages about the student; an unknown number gives an empty text.
QString NameOf(Store& db, const QString& xh) { return Text(db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {xh})); }

// Checks everything, writes, rates if asked, and answers the record as it then stands.
// CheckExamination has to come before Upsert because it compares with the old record, and the
// rating after it because it reads the new one.
ProcResult StoreExamination(const ProcCall& call)
{
    const Student s = StoreTarget(call, ExamRight());
    // The findings are judged by the student's sex: without it the record would mislead.
    if (s.Sex.trimmed().isEmpty())
        throw AppError(health::NoSexForExamination(NameOf(call.Db, s.Xh)));
    const QString year = call.Text("year").trimmed();
    // An empty text is sent on as null, so clearing a field on the page empties the column. It
    // stays in the map, since leaving it out would keep the old value.
    const QVariantMap fields = SentFields(call, tjEdit::Proc, tjEdit::kFirstField, [](const QString&, const QVariant& v) {
        return Text(v).isEmpty() ? QVariant() : QVariant(Text(v));
    });
    CheckExamination(call, s.Xh, year, fields);
    const QString term = call.Text("term").trimmed();
    Upsert(call, kExam, s, year, term, fields);
    // The rating needs the current term's height and weight as now stored, else it would come from
    // another term's. The record stays stored, as an import of a sheet without them expects; the
    // page refuses such a save by the same rule before sending it.
    if (IsYes(call.Text("rate"))) {
        // Read again after the write. The map only supplies the four column names; its empty
        // values are not used.
        const QVariantMap stored = StoredValues(call.Db, kExam, s.Xh, year,
                                                {{QStringLiteral("ShengGaoS"), {}}, {QStringLiteral("TiZhongS"), {}},
                                                 {QStringLiteral("ShengGaoX"), {}}, {QStringLiteral("TiZhongX"), {}}});
        // An empty text from AutoRatingFault means there is nothing against rating this term.
        if (health::AutoRatingFault(term, [&stored](const char* f) { return Text(stored.value(QLatin1String(f))); }).isEmpty())
            fitness::RateGrowth(call.Db, s.Xh, year);
    }
    return StoredRecord(call, kExam, s.Xh, year);
}

// Offers the doctor last entered at the school as a preset: the newest school year first and
// within it the highest ID. Records with an empty doctor are skipped, and a school without one
// gets no row.
ProcResult ExamDoctor(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("t.Doctor"), QStringLiteral("Doctor"), 30)},
                                               QStringLiteral("FROM XS_TZJK t JOIN XS_JBXX s ON s.XH = t.XH WHERE s.XXDM = ? AND t.Doctor "
                                                              "IS NOT NULL AND t.Doctor <> '' ORDER BY t.XN DESC, t.ID DESC LIMIT 1"),
                                               {call.Text("school")}));
}

// Height and weight of the fitness record, named after the examination's columns of the term, so
// that the page can put them straight into its fields. FHL keeps its name, as the examination has
// one lung capacity for the whole year.
ProcResult FitnessOfTerm(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), ExamRight());
    // Only "上" means the first term; any other text, an empty one included, selects the
    // second-term columns.
    const QString suffix = call.Text("term").trimmed() == QStringLiteral("上") ? QStringLiteral("S") : QStringLiteral("X");
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("ShengGao"), QStringLiteral("ShengGao") + suffix, 10),
                                                         TextColumn(QStringLiteral("TiZhong"), QStringLiteral("TiZhong") + suffix, 10),
                                                         TextColumn(QStringLiteral("FHL"), QStringLiteral("FHL"), 10)},
                                               QStringLiteral("FROM XS_STSZ WHERE XH = ? AND XN = ?"), {s.Xh, call.Text("year")}));
}

// The same three values under their own names, for a caller that does not choose a term.
ProcResult FitnessValues(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), ExamRight());
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("ShengGao"), QStringLiteral("ShengGao"), 10),
                                                         TextColumn(QStringLiteral("TiZhong"), QStringLiteral("TiZhong"), 10),
                                                         TextColumn(QStringLiteral("FHL"), QStringLiteral("FHL"), 10)},
                                               QStringLiteral("FROM XS_STSZ WHERE XH = ? AND XN = ?"), {s.Xh, call.Text("year")}));
}

// A value worth copying: neither empty nor 0, which stands for not measured.
bool Measured(const QVariant& v) { return !Text(v).trimmed().isEmpty() && fitness::ResultValue(QString(), Text(v)) != 0; }

// Copies the ticked measurements of the year's fitness record into the examination's columns of
// the term, rates the growth if asked and answers the rating alone.
ProcResult CopyFitnessToExam(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), ExamRight());
    const QString year = call.Text("year").trimmed(), term = call.Text("term").trimmed();
    const QString suffix = term == QStringLiteral("上") ? QStringLiteral("S") : QStringLiteral("X");
    const QList<QVariantList> source =
        call.Db.Rows(QStringLiteral("SELECT ShengGao, TiZhong, FHL FROM XS_STSZ WHERE XH = ? AND XN = ?"), {s.Xh, year});
    QVariantMap fields;
    if (!source.isEmpty()) {
        // A value goes in only when it is ticked and measured. An untested one, empty or 0,
        // therefore never wipes out a figure the examination already holds.
        if (IsYes(call.Text("height")) && Measured(source[0][0])) fields.insert(QStringLiteral("ShengGao") + suffix, source[0][0]);
        if (IsYes(call.Text("weight")) && Measured(source[0][1])) fields.insert(QStringLiteral("TiZhong") + suffix, source[0][1]);
        if (IsYes(call.Text("lung")) && Measured(source[0][2])) fields.insert(QStringLiteral("FeiHuoLiang"), source[0][2]);
    }
    // With nothing to copy no empty examination record is created, and Upsert, which needs at
    // least one field, is not called.
    if (!fields.isEmpty()) {
        // The findings' defaults take effect only if Upsert creates the record; the findings of a
        // stored examination are not touched.
        QVariantMap defaults;
        for (const char* f : tj::kFindings) defaults.insert(QLatin1String(f), QString::fromUtf8(tj::FindingDefault(f)));
        Upsert(call, kExam, s, year, term, fields, defaults);
    }
    // Runs even when nothing was copied, as the examination may hold height and weight of its own.
    if (IsYes(call.Text("rate"))) fitness::RateGrowth(call.Db, s.Xh, year);
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("FYSM"), QStringLiteral("FYSM"), 20)},
                                               QStringLiteral("FROM XS_TZJK WHERE XH = ? AND XN = ?"), {s.Xh, year}));
}

// Rates from what is stored and answers the result. A record without usable values keeps its
// rating, so the answer can be the earlier one, and without any record there is no row.
ProcResult RateExamination(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), ExamRight());
    fitness::RateGrowth(call.Db, s.Xh, call.Text("year").trimmed());
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("FYSM"), QStringLiteral("FYSM"), 20)},
                                               QStringLiteral("FROM XS_TZJK WHERE XH = ? AND XN = ?"), {s.Xh, call.Text("year").trimmed()}));
}

// ---- The fitness test

// A result as the record keeps it: a decimal item's to one decimal place; a cleared whole or
// decimal item (sent as 0) as 0; a minutes'seconds item's 0 as nothing; a text that is no number
// as sent, for the checks to name.
QVariant ItemText(const pf::Item& item, const QVariant& sent)
{
    // Brings a sent value into the form the record keeps, so that sent and stored values can be
    // compared as texts.
    const QString t = Text(sent).trimmed();
    if (t.isEmpty()) return QVariant();
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A time such as 3'25 is no decimal number either, so it leaves here unchanged.
    if (!ok) return QVariant(t);
    // A time of 0 is stored as null, whereas whole and decimal items keep their 0. Both count as
    // not tested when scored.
    if (item.Type == pf::MinSec) return v == 0 ? QVariant() : QVariant(QString::number(v, 'g', 10));
    if (item.Type == pf::Decimal) return pf::OneDecimal(t);
    // At most ten significant digits and no trailing zeros, so "12.0" is kept as "12".
    return QString::number(v, 'g', 10);
}

bool Cleared(const QVariant& kept) { return pf::ClearedResult(Text(kept)); }

// Passes the stored value through the same conversion as the sent one. A whole item stored as
// "12.0" then equals a sent "12" and is not taken for a change the user made.
QString KeptText(const QString& field, const QVariant& stored)
{
    // A field that is no test item, such as a teacher's name, is compared as it stands.
    const pf::Item* item = pf::FindItem(field.toLatin1().constData());
    return Text(item ? ItemText(*item, stored) : stored);
}

// Every item result the store changes, held to the item table's type and bounds as the page holds
// it (the text as sent: "12.0" is no whole number); a cleared item passes.
void CheckFitnessResults(const ProcCall& call, const QString& xh, const QString& year, const QVariantMap& fields)
{
    // The bounds come from the item table, so it must be filled first: with an empty table the
    // loop below would check nothing.
    fitness::EnsureStandards(call.Db);
    const QVariantMap stored = StoredValues(call.Db, kFitness, xh, year, fields);
    for (const QVariantList& item : call.Db.Rows(QStringLiteral("SELECT CSXM, CSXMSM, DataType, MMin, MMax FROM XS_STSZ_XM"))) {
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            // The item codes are matched with the declared field names regardless of case.
            if (it.key().compare(item[0].toString(), Qt::CaseInsensitive) != 0) continue;
            // Cleared and unchanged results pass, so a result stored under other bounds does not
            // hinder the correction of the rest.
            if (Cleared(it.value()) || Text(it.value()) == KeptText(it.key(), stored.value(it.key()))) continue;
            // Taken from the call and not from the fields, where ItemText has already turned
            // "12.0" into "12" and so hidden that it was not written as a whole number.
            const QString sent = Text(call.Params.value(tzEdit::Proc.Position(it.key().toLatin1().constData()))).trimmed();
            const QString fault = health::FitnessItemFault(item[1].toString(), item[2].toString().toInt(), sent, item[3].toInt(), item[4].toInt());
            if (!fault.isEmpty()) throw AppError(fault);
        }
    }
}

// An item the school's configuration does not test for the pupil's grade and sex takes no new
// value (the records form keeps it read-only): a cleared one is not written, so it keeps what it
// holds; a value stored before it stopped applying may be sent back as it is.
// Whether the school's configuration tests the field for the pupil's grade and sex (a field that
// is no test item, such as the height, always).
class ApplyingItems {
public:
    // Reads the school's configuration once for many questions. It is a class of this file, apart
    // from the function fitness::ApplyingItems, which lists the codes for a grade and sex.
    ApplyingItems(Store& db, const Student& s) : m_student(s)
    {
        // May insert missing rows, so an operation that builds this object has to be one that is
        // allowed to write.
        fitness::EnsureConfig(db, s.School);
        m_config = db.Rows(QStringLiteral("SELECT NJM, CSXM, XBM FROM XS_STSZ_CSXM WHERE XXDM = ?"), {s.School});
    }
    bool Applies(const QString& field) const
    {
        // One matching row is enough. The columns are read by position, in the order of the SELECT
        // in the constructor: grade, item, sex.
        return !pf::FindItem(field.toLatin1().constData()) || std::any_of(m_config.cbegin(), m_config.cend(), [&](const QVariantList& r) {
            return pf::ConfigRowApplies(Text(r[0]).trimmed(), Text(r[1]).trimmed(), Text(r[2]).trimmed(), m_student.Grade,
                                        m_student.Sex, field);
        });
    }

private:
    // A reference, not a copy: the student must outlive this object, so don't build one from a
    // temporary.
    const Student& m_student;
    // As read at construction; a later change of the configuration is not seen.
    QList<QVariantList> m_config;
};

// Goes through the fields and changes the map in place. For an item that does not apply, a value
// equal to the stored one stays, a cleared one is dropped and a new one is refused.
void HoldApplyingItems(Store& db, const Student& s, const QString& year, QVariantMap& fields)
{
    const ApplyingItems items(db, s);
    const QVariantMap stored = StoredValues(db, kFitness, s.Xh, year, fields);
    // Has no step of its own, because erase already answers the next entry; a step here would pass
    // one over.
    for (auto it = fields.begin(); it != fields.end();) {
        // Null for a field that is no test item. Such a field always applies, so the last branch,
        // which uses the pointer, is reached by test items only.
        const pf::Item* item = pf::FindItem(it.key().toLatin1().constData());
        const bool applies = items.Applies(it.key());
        if (applies || Text(it.value()) == KeptText(it.key(), stored.value(it.key()))) {
            ++it;
        } else if (Cleared(it.value())) {
            // Removed from the map and not set to null: Upsert leaves columns it is not given
            // alone, so the stored result survives.
            it = fields.erase(it);
        } else {
            throw AppError(pf::NotApplyingMessage(*item));
        }
    }
}

// The bonus's code and score come from its code table, never from the caller: by its text, else
// by its code. A text the table lacks is kept as written, with the code and score stored before
// ("00" and 0 on a new record).
void DeriveBonus(Store& db, const QString& xh, const QString& year, QVariantMap& fields)
{
    // Expects the bonus as sent and leaves code, text and score that belong together. With the
    // demo's table the text "体育课表现优秀" gives code "02" and score 2, whatever code came with it.
    const QString text = Text(fields.value(QStringLiteral("JJFSM"))).trimmed();
    const QString code = Text(fields.value(QStringLiteral("JJFM"))).trimmed();
    QList<QVariantList> row;
    if (!text.isEmpty()) row = db.Rows(QStringLiteral("SELECT JJFM, JJFSM, FS FROM MB_JJF WHERE JJFSM = ?"), {text});
    // The code is asked only when no text was sent. A text the table lacks must not be replaced by
    // the text of a code sent along with it.
    if (row.isEmpty() && text.isEmpty() && !code.isEmpty())
        row = db.Rows(QStringLiteral("SELECT JJFM, JJFSM, FS FROM MB_JJF WHERE JJFM = ?"), {code});
    if (row.isEmpty()) {
        const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT JJFM, JJFFZ FROM XS_STSZ WHERE XH = ? AND XN = ?"), {xh, year});
        row = {{stored.isEmpty() ? QVariant(QStringLiteral("00")) : stored[0][0], fields.value(QStringLiteral("JJFSM")),
                stored.isEmpty() ? QVariant(0) : stored[0][1]}};
    }
    // All three are written together, replacing what the client sent, so code, text and score
    // can't drift apart.
    fields.insert(QStringLiteral("JJFM"), row[0][0]);
    fields.insert(QStringLiteral("JJFSM"), row[0][1]);
    // Kept as the text of a whole number; an empty score becomes "0".
    fields.insert(QStringLiteral("JJFFZ"), QString::number(Text(row[0][2]).trimmed().toInt()));
}

QString FitnessLabel(const QString& field)
{
    // A test item is named from the item list, a few other fields from the table below, and a
    // field in neither by its column name, so that a message is never without a name.
    if (const pf::Item* i = pf::FindItem(field.toLatin1().constData())) return QString::fromUtf8(i->Name);
    static const QHash<QString, QString> texts{{QStringLiteral("TYJS"), QStringLiteral("体育教师")}, {QStringLiteral("BZR"), QStringLiteral("班主任")},
                                               {QStringLiteral("BZ"), QStringLiteral("备注")}, {QStringLiteral("JJFSM"), QStringLiteral("奖惩项目")}};
    return texts.value(field, field);
}

// The steps build on each other: convert, check the results, hold the items that don't apply,
// derive the bonus, check the lengths, write, score. Nothing is written before the last check has
// passed.
ProcResult StoreFitness(const ProcCall& call)
{
    const Student s = StoreTarget(call, FitnessRight());
    // The items are scored by the standards of the student's sex.
    if (s.Sex.trimmed().isEmpty())
        throw AppError(health::NoSexForFitness(NameOf(call.Db, s.Xh)));
    const QString year = call.Text("year").trimmed();
    // Test items take the form the record keeps; the remaining fields are texts, with an empty one
    // stored as null.
    QVariantMap fields = SentFields(call, tzEdit::Proc, tzEdit::kFirstField, [](const QString& n, const QVariant& v) {
        if (const pf::Item* item = pf::FindItem(n.toLatin1().constData())) return ItemText(*item, v);
        return Text(v).isEmpty() ? QVariant() : QVariant(Text(v));
    });
    CheckFitnessResults(call, s.Xh, year, fields);
    HoldApplyingItems(call.Db, s, year, fields);
    // Before the length check, which so covers the bonus text that will really be stored.
    DeriveBonus(call.Db, s.Xh, year, fields);
    RequireTextsFit(kFitness, fields, FitnessLabel);
    Upsert(call, kFitness, s, year, call.Text("term").trimmed(), fields);
    // Computed from the stored record, hence after the write. It also runs when Upsert found no
    // change, so storing again renews scores that are out of date.
    fitness::ScoreRecord(call.Db, s.Xh, year);
    return StoredRecord(call, kFitness, s.Xh, year);
}

ProcResult FitnessConfig(const ProcCall& call)
{
    rights::RequireSchoolScope(call, call.Text("school"));
    // Fills in the rows the school lacks before they are listed, so the dialog has a row for each
    // group. This is why the operation is registered as one that writes.
    fitness::EnsureConfig(call.Db, call.Text("school"));
    return ProcResult::FromPacket(SelectPacket(call.Db, ColumnsOf(QLatin1String(fitness::kConfig), QStringLiteral("c")),
                                               QStringLiteral("FROM XS_STSZ_CSXM c WHERE c.XXDM = ? ORDER BY c.NJM, c.XBM, c.ID"),
                                               {call.Text("school")}));
}

// Suggests the values of a new record in exactly one row, even when no teacher is found; the texts
// are then empty.
ProcResult FitnessPresets(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), FitnessRight());
    // The PE teacher most recently entered for a pupil who is in the class now: newest year first,
    // then the highest ID.
    const QString teacher = call.Db.Scalar(QStringLiteral("SELECT r.TYJS FROM XS_STSZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE s.BJBH = ? "
                                                          "AND r.TYJS IS NOT NULL AND r.TYJS <> '' ORDER BY r.XN DESC, r.ID DESC LIMIT 1"),
                                           {s.Class}).toString();
    // Bound to the pupil's school as well as his class, so that the same class number at another
    // school does not supply the teacher.
    const QString head = call.Db.Scalar(QStringLiteral("SELECT BZRM FROM XX_BJ WHERE BJBH = ? AND XXDM = ? ORDER BY XN DESC, XQ LIMIT 1"),
                                        {s.Class, s.School}).toString();
    // Definitions, types and values are three parallel lists of four entries; a new preset has to
    // be added to each at the same place.
    QList<TFieldDef> fields{Field(QStringLiteral("TYJS"), ColumnType::Text, 30), Field(QStringLiteral("BZR"), ColumnType::Text, 30),
                            Field(QStringLiteral("JJFSM"), ColumnType::Text, 100), Field(QStringLiteral("JJFFZ"), ColumnType::Integer)};
    return ProcResult::FromPacket(Packet(call.Db, fields, {ColumnType::Text, ColumnType::Text, ColumnType::Text, ColumnType::Integer},
                                         {{teacher, head, QStringLiteral("无"), 0}}));
}

// The counterpart of FitnessOfTerm: here the term selects the column that is read, and the answer
// carries the fitness record's names.
ProcResult FitnessMeasures(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), FitnessRight());
    const QString suffix = call.Text("term").trimmed() == QStringLiteral("上") ? QStringLiteral("S") : QStringLiteral("X");
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("ShengGao") + suffix, QStringLiteral("ShengGao"), 10),
                                                         TextColumn(QStringLiteral("TiZhong") + suffix, QStringLiteral("TiZhong"), 10),
                                                         TextColumn(QStringLiteral("FeiHuoLiang"), QStringLiteral("FHL"), 10)},
                                               QStringLiteral("FROM XS_TZJK WHERE XH = ? AND XN = ?"), {s.Xh, call.Text("year")}));
}

ProcResult FitnessItems(const ProcCall& call)
{
    // An empty item table is filled on first use, so this listing can write.
    fitness::EnsureStandards(call.Db);
    return ProcResult::FromPacket(SelectPacket(call.Db, ColumnsOf(QLatin1String(fitness::kItems), QStringLiteral("i")),
                                               QStringLiteral("FROM XS_STSZ_XM i ORDER BY i.CSXM"), {}));
}

// Both terms' heights and weights in one row, leaving the choice of the term to the caller.
ProcResult ExamValues(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), FitnessRight());
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("ShengGaoS"), QStringLiteral("SGS"), 10),
                                                         TextColumn(QStringLiteral("TiZhongS"), QStringLiteral("TZS"), 10),
                                                         TextColumn(QStringLiteral("ShengGaoX"), QStringLiteral("SGX"), 10),
                                                         TextColumn(QStringLiteral("TiZhongX"), QStringLiteral("TZX"), 10),
                                                         TextColumn(QStringLiteral("FeiHuoLiang"), QStringLiteral("FHL"), 10)},
                                               QStringLiteral("FROM XS_TZJK WHERE XH = ? AND XN = ?"), {s.Xh, call.Text("year")}));
}

// Copies the term's ticked measurements from the examination into the year's fitness record and
// scores it anew. The answer is the stored record, also when there was nothing to copy.
ProcResult CopyExamToFitness(const ProcCall& call)
{
    const Student s = StudentInScope(call, call.Text("student"), FitnessRight());
    const QString year = call.Text("year").trimmed(), term = call.Text("term").trimmed();
    const QString suffix = term == QStringLiteral("上") ? QStringLiteral("S") : QStringLiteral("X");
    // The one suffix replaces both places marked %1, so height and weight come from the same term.
    const QList<QVariantList> source = call.Db.Rows(
        QStringLiteral("SELECT ShengGao%1, TiZhong%1, FeiHuoLiang FROM XS_TZJK WHERE XH = ? AND XN = ?").arg(suffix), {s.Xh, year});
    QVariantMap fields;
    if (!source.isEmpty()) {
        // As in the other direction, a value that was not measured leaves the record's own figure
        // in place.
        if (IsYes(call.Text("height")) && Measured(source[0][0])) fields.insert(QStringLiteral("ShengGao"), source[0][0]);
        if (IsYes(call.Text("weight")) && Measured(source[0][1])) fields.insert(QStringLiteral("TiZhong"), source[0][1]);
        // The lung capacity only of a pupil tested on it (the class's copy ticks it for all).
        if (IsYes(call.Text("lung")) && Measured(source[0][2]) && ApplyingItems(call.Db, s).Applies(QStringLiteral("FHL")))
            fields.insert(QStringLiteral("FHL"), source[0][2]);
    }
    if (!fields.isEmpty()) {
        // The entries for no bonus apply to a new record only; a stored bonus is kept.
        Upsert(call, kFitness, s, year, term, fields,
               {{QStringLiteral("JJFM"), QStringLiteral("00")}, {QStringLiteral("JJFSM"), QStringLiteral("无")}, {QStringLiteral("JJFFZ"), QStringLiteral("0")}});
        // Height and weight enter the scoring, so the old scores no longer fit once they have
        // changed.
        fitness::ScoreRecord(call.Db, s.Xh, year);
    }
    return StoredRecord(call, kFitness, s.Xh, year);
}

// ---- The standards

QString Band(const ProcCall& call) { return call.Text("stage").trimmed() + call.Text("grade").trimmed(); }

// Turns each stored row of limits into six display texts. The limits 18.5, 20, 25 and 28 become
// "<18.5", "18.5-20.0", "20.0-25.0", "25.0-28.0" and "≥28.0".
ProcResult HeightWeightTable(const ProcCall& call)
{
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT SGMIN, SGMAX, YYBL, JDTZ, ZCTZ, CZ FROM XS_STSZ_SGBZ WHERE NJD = ? AND XBM = ? ORDER BY SGMIN"),
                     {Band(call), call.Text("sex").trimmed()});
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    // Six columns that the texts below must follow in order; the two height bounds of a row share
    // the first one.
    for (const char* f : {"SGD", "YYBL", "JDTZ", "ZCTZ", "CZ", "FP"}) {
        fields << Field(QLatin1String(f), ColumnType::Text, 15);
        types << ColumnType::Text;
    }
    const auto n = [](const QVariant& v) { return QString::number(v.toDouble(), 'f', 1); };
    QList<QVariantList> out;
    // The upper height is shown one lower, as the bound itself opens the next row: 120 and 130 are
    // shown as "120-129".
    for (const QVariantList& r : rows)
        out.append({QStringLiteral("%1-%2").arg(r[0].toInt()).arg(r[1].toInt() - 1), QStringLiteral("<%1").arg(n(r[2])),
                    QStringLiteral("%1-%2").arg(n(r[2]), n(r[3])), QStringLiteral("%1-%2").arg(n(r[3]), n(r[4])),
                    QStringLiteral("%1-%2").arg(n(r[4]), n(r[5])), QStringLiteral("≥%1").arg(n(r[5]))});
    return ProcResult::FromPacket(Packet(call.Db, fields, types, out));
}

// Lists each item that has a standard in the band once. The standards are the same for all
// schools, so no scope is checked.
ProcResult BandItems(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(call.Db, {TextColumn(QStringLiteral("CSXM"), QStringLiteral("XIAMU"), 10)},
                                               QStringLiteral("FROM XS_STSZ_BZ WHERE NJD = ? GROUP BY CSXM ORDER BY CSXM"), {Band(call)}));
}

// One item's scale for both sexes: '0' is shown as "男" and any other value as "女", and within a
// sex the highest score comes first.
ProcResult ItemScores(const ProcCall& call)
{
    return ProcResult::FromPacket(SelectPacket(
        call.Db,
        {TextColumn(QStringLiteral("CASE XBM WHEN '0' THEN '男' ELSE '女' END"), QStringLiteral("XB"), 4),
         {QStringLiteral("CJ"), QStringLiteral("CJ"), ColumnType::Float, 0},
         {QStringLiteral("DF"), QStringLiteral("DF"), ColumnType::Integer, 0},
         TextColumn(QStringLiteral("DJ"), QStringLiteral("DJ"), 10)},
        QStringLiteral("FROM XS_STSZ_BZ WHERE NJD = ? AND CSXM = ? ORDER BY XBM, DF DESC"), {Band(call), call.Text("item").trimmed()}));
}

// ---- The export's rows

ProcResult ExportRows(const ProcCall& call)
{
    // The same comparison as in CheckIdentity, made before any parameter is used to build the
    // query.
    if (call.Text("kind") != call.Session.UserKind || call.Text("user") != call.Session.UserId || call.Text("county") != call.Session.SXM)
        throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(call.Name));
    // The extent of the export is an ordinary parameter here; the procedure itself is registered
    // with the single operation 0.
    const int op = call.Int("op");
    const QString school = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, school);
    // The pupils at school now: graduates and those who left keep their grade but are not reported.
    QString where = QStringLiteral("WHERE s.XXDM = ? AND s.XSZT = '01'");
    // The year stands first because its question mark is in the JOIN, ahead of those in the WHERE.
    // Later conditions append their text and their value together.
    QVariantList binds{call.Text("year").trimmed(), school};
    if (op == protocol::OpenXsTZNew::Grade) {
        where += QStringLiteral(" AND s.NJM = ?");
        binds << call.Text("grade").trimmed();
    } else if (op == protocol::OpenXsTZNew::Class) {
        // Checked here so that a class out of reach is refused with a message; the class limit
        // further down would merely give an empty export.
        rights::RequireClassScope(call.Db, call.Session, FitnessRight(), call.Text("class").trimmed());
        where += QStringLiteral(" AND s.BJBH = ?");
        binds << call.Text("class").trimmed();
    } else if (op != protocol::OpenXsTZNew::School) {
        // Any other extent must end here, since the filter built so far would select the whole
        // school.
        UnknownOperation(call);
    }
    // A class-managed user exports his classes only.
    if (const auto classes = rights::ClassLimit(call.Db, call.Session, FitnessRight())) {
        // Applies to each extent, so the export of a school or grade by such a user shrinks to his
        // classes. An empty list of classes becomes "1 = 0" and selects nobody, as IN needs at
        // least one value.
        QStringList marks;
        for (const QString& c : *classes) {
            marks << QStringLiteral("?");
            binds << c;
        }
        where += marks.isEmpty() ? QStringLiteral(" AND 1 = 0") : QStringLiteral(" AND s.BJBH IN (%1)").arg(marks.join(QStringLiteral(", ")));
    }
    // The answer names are part of what the export reads, including the spelling "BJBh", so they
    // stay as they are.
    QList<AnswerColumn> columns{TextColumn(QStringLiteral("s.XH"), QStringLiteral("XH"), 21),
                                TextColumn(QStringLiteral("s.NJM"), QStringLiteral("NJM"), 2),
                                TextColumn(QStringLiteral("s.BJBH"), QStringLiteral("BJBh"), 20),
                                TextColumn(QStringLiteral("s.BJMC"), QStringLiteral("BJMC"), 30),
                                TextColumn(QStringLiteral("s.SFZ"), QStringLiteral("SFZ"), 20),
                                TextColumn(QStringLiteral("s.MZM"), QStringLiteral("MZM"), 2),
                                TextColumn(QStringLiteral("s.XM"), QStringLiteral("XM"), 30),
                                {QStringLiteral("s.CSRQ"), QStringLiteral("CSRQ"), ColumnType::Date, 0},
                                TextColumn(QStringLiteral("s.JTDZ"), QStringLiteral("JTDZ"), 100),
                                TextColumn(QStringLiteral("s.XBM"), QStringLiteral("XBM"), 1),
                                TextColumn(QStringLiteral("r.JJFM"), QStringLiteral("JJFM"), 50)};
    // One column for each test item in the order of kItems, so a new item joins the export by
    // itself.
    for (const pf::Item& i : pf::kItems)
        columns << TextColumn(QStringLiteral("r.") + QLatin1String(i.Code), QLatin1String(i.Code), 10);
    // The year belongs in the ON clause: pupils without a record of that year are then listed with
    // empty results. In the WHERE it would drop them.
    return ProcResult::FromPacket(SelectPacket(call.Db, columns,
                                               QStringLiteral("FROM XS_JBXX s LEFT JOIN XS_STSZ r ON r.XH = s.XH AND r.XN = ? %1 "
                                                              "ORDER BY s.NJM, s.BJBH, s.BNBH, s.XH").arg(where),
                                               binds));
}

// ---- The optional items' change set

// Only a group's chosen item changes, within the group, at the caller's school, by an
// administrator: the rows are the server's, the dialog only picks among a group's items.
void CheckConfigRow(Store& db, const SessionContext& session, const ChangeRow& row)
{
    // Tests from the cheap to the specific: the user, the kind of change, the columns, the stored
    // row with its school, and at last the item's group. The first that fails refuses the row.
    if (protocol::IsSchoolUser(session.UserKind)) throw AppError(QString::fromUtf8(protocol::kNoOptionalItemsRight));
    if (row.Kind != ukModify) throw AppError(QStringLiteral("选测项目只能修改，不能增加或删除"));
    for (qsizetype i = 0; i < row.NewValues.size(); ++i) {
        const QString c = row.NewValues.keyAt(i).toUpper();
        // A column may be sent as long as its value is unchanged, so a client can return the whole
        // row.
        if (c != QLatin1String("CSXM") && c != QLatin1String("BS") && c != QLatin1String("ISSEND") && ChangesColumn(row, row.NewValues.keyAt(i)))
            throw AppError(QStringLiteral("选测项目只能修改所选项目"));
    }
    // The server's row, found by its ID, decides about school, grade, sex and present item; the
    // old values the client sends are not relied on for these.
    const QList<QVariantList> stored = db.Rows(QStringLiteral("SELECT XXDM, NJM, CSXM, XBM, IsSelect FROM XS_STSZ_CSXM WHERE ID = ?"),
                                               {row.OldValues.value(QStringLiteral("ID"))});
    // The row has gone since the dialog loaded it.
    if (stored.isEmpty()) throw AppError(QString::fromUtf8(kRecordChangedMessage));
    rights::RequireSchoolScope(db, session, stored[0][0].toString());
    // Without a new item there is no group to check.
    if (!row.NewValues.contains(QStringLiteral("CSXM"))) return;
    // Held in variables of their own because the group functions take plain character pointers,
    // which must stay valid through the loop.
    const QByteArray grade = stored[0][1].toString().toLatin1(), oldItem = stored[0][2].toString().toLatin1();
    const QByteArray newItem = row.NewValues.value(QStringLiteral("CSXM")).toString().toLatin1();
    const QString sex = stored[0][3].toString();
    // Finds the group the row belongs to by grade, sex and the item it holds now, and only for a
    // row marked as selectable. The new item must be in that same group, so a choice can't move to
    // another one.
    for (const pf::Group& g : pf::kGroups)
        if (pf::GroupHasGrade(g, grade.constData()) && QLatin1String(g.Sex) == sex && pf::GroupHasItem(g, oldItem.constData())
            && stored[0][4].toString() == QLatin1String("1")) {
            if (!pf::GroupHasItem(g, newItem.constData()))
                throw AppError(QStringLiteral("%1不是本组的选测项目").arg(Shown(QString::fromLatin1(newItem))));
            return;
        }
    // No group matched, so the row stands for a compulsory item or is not marked as selectable.
    throw AppError(QStringLiteral("该项目不是选测项目"));
}

} // namespace

// Ties each operation number to its method. Whatever can write is registered with OpenWrites, and
// that includes listings which first fill in missing rows, such as Config and Items; plain reads
// use Open.
void AddFitnessProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(tj::Proc, ExamRight())
                     .Open(tj::Record, [](const ProcCall& c) { return StudentRecord(c, kExam, ExamRight()); })
                     .Open(tj::Doctor, ExamDoctor)
                     .Open(tj::FitnessOfTerm, FitnessOfTerm)
                     .Open(tj::Class, [](const ProcCall& c) { return ClassRecords(c, kExam, ExamRight(), true); })
                     .Open(tj::Students, [](const ProcCall& c) { return ClassStudents(c, ExamRight()); })
                     .OpenWrites(tj::Rate, RateExamination)
                     .Open(tj::FitnessValues, FitnessValues)
                     .OpenWrites(tj::CopyFitness, CopyFitnessToExam));
    // A procedure with a single purpose has just the operation 0.
    registry.Add(Procedure(tjEdit::Proc, ExamRight()).OpenWrites(0, StoreExamination));
    // Student, class and list operations share their methods with the examination; the table and
    // the right passed in make the difference.
    registry.Add(Procedure(tz::Proc, FitnessRight())
                     .Open(tz::Record, [](const ProcCall& c) { return StudentRecord(c, kFitness, FitnessRight()); })
                     .OpenWrites(tz::Config, FitnessConfig)
                     .Open(tz::Presets, FitnessPresets)
                     .Open(tz::Measures, FitnessMeasures)
                     .OpenWrites(tz::Items, FitnessItems)
                     .Open(tz::Class, [](const ProcCall& c) { return ClassRecords(c, kFitness, FitnessRight(), false); })
                     .Open(tz::Examination, ExamValues)
                     .OpenWrites(tz::CopyExamination, CopyExamToFitness)
                     .Open(tz::Students, [](const ProcCall& c) { return ClassStudents(c, FitnessRight()); }));
    registry.Add(Procedure(tzEdit::Proc, FitnessRight()).OpenWrites(0, StoreFitness));
    // These read the shared standards only, so besides the function's right no school or class is
    // checked.
    registry.Add(Procedure(bz::Proc, FitnessRight())
                     .Open(bz::HeightWeight, HeightWeightTable)
                     .Open(bz::BandItems, BandItems)
                     .Open(bz::ItemScores, ItemScores));
    registry.Add(Procedure(protocol::OpenXsTZNew::Proc, FitnessRight()).Open(0, ExportRows));

    // Configuration rows belong to a school and not to a student, so the default scope columns are
    // used; CheckConfigRow adds the rules for the single row.
    rights::ScopeColumns bySchool;
    rights::RegisterChangeSetTable(QLatin1String(fitness::kConfig), FitnessRight(), bySchool, CheckConfigRow);
}

} // namespace server::procs
