// The student register's procedure "open_xs_jbxx": the student's record, learning history and
// photo, the rights the page shows (ops 31 to 34), the school's numbering base and the class
// roster; the tables of the area and the change sets of the register's two pages.
#include "server/procedures/roll/Roll.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"

#include "platform/dataset/AppError.h"
#include "protocol/Roll.h"
#include "protocol/StudentRecordRules.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "protocol/SchoolCode.h"

namespace server::procs {

namespace roll {

// One node serves both procedures, their class-scope checks and the change-set tables registered
// at the end, so changing it moves all of them together.
QString Right()
{
    return rights::Nodes({kNode});
}

// A class counts as vocational when its grade starts with 3 and its type is none of the three
// listed. Grade "31" with type "04" is vocational, with " 02 " it is not, since the type is
// trimmed first. An empty type in such a grade also counts as vocational, and grade "21" never
// does, whatever its type.
bool IsVocationalClass(const QString& njm, const QString& bjlxm)
{
    const QString t = bjlxm.trimmed();
    return njm.startsWith(QLatin1Char('3')) && t != QLatin1String("01") && t != QLatin1String("02") && t != QLatin1String("03");
}

// Builds one setting name per field from the stage's suffix, reads them together and keeps the
// fields that turn out to be required. Any stage other than "1" and "2" is handled as the third
// one, and only there does the vocational flag matter: SF_INPUT_SFZ_ZG is read for a vocational
// class and SF_INPUT_SFZ_GZ for another.
QString RequiredFields(Store& db, const QString& stage, bool vocational)
{
    const QString suffix = stage == QLatin1String("1")   ? QStringLiteral("XX")
                           : stage == QLatin1String("2") ? QStringLiteral("CZ")
                           : vocational                  ? QStringLiteral("ZG")
                                                         : QStringLiteral("GZ");
    // Field and whether it is required when the setting is not made.
    static const QList<QPair<const char*, bool>> keys{{"SFZ", true}, {"XZSM", false}, {"JHRSJ", false}, {"RXFSSM", false}};
    QStringList names;
    for (const auto& key : keys)
        names.append(QStringLiteral("SF_INPUT_%1_%2").arg(QLatin1String(key.first), suffix));
    const QHash<QString, QString> settings = Settings(db, names);
    QStringList fields;
    for (int i = 0; i < keys.size(); ++i) {
        const auto& [field, byDefault] = keys[i];
        const QString value = settings.value(names[i]).trimmed();
        // The default counts only while the setting is blank. Once a value is stored, only Yes()
        // makes the field required, so any other text switches off even SFZ, which is required by
        // default.
        if (value.isEmpty() ? byDefault : value == Yes())
            fields.append(QLatin1String(field));
    }
    // The commas at both ends let a whole name be matched as ",SFZ,", without hitting part of a
    // longer name. SFZ left unset and RXFSSM set to yes give ",SFZ,RXFSSM,"; when nothing is
    // required the answer is a null string, not a pair of commas.
    return fields.isEmpty() ? QString() : QLatin1Char(',') + fields.join(QLatin1Char(',')) + QLatin1Char(',');
}

// The "student", within the caller's school and class scope.
StudentPlace RequireStudent(const ProcCall& call)
{
    return RequireStudent(call, call.Text("student").trimmed());
}

// Reads the student's school and class first, because the scope checks need them. The order
// decides the message too: an unknown number is reported as such before scope is looked at. The
// checks return nothing used here, so a refusal has to arrive as an exception, and a returned
// place has passed both. The SELECT order must follow the member order of StudentPlace.
StudentPlace RequireStudent(const ProcCall& call, const QString& xh)
{
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT XXDM, NJM, BJBH FROM XS_JBXX WHERE XH = ?"), {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    StudentPlace s{rows[0].value(0).toString(), rows[0].value(1).toString(), rows[0].value(2).toString()};
    rights::RequireSchoolScope(call, s.Xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), s.Bjbh);
    return s;
}

// Items come back in the caller's order, untrimmed and with blanks kept, so users of the list must
// trim and skip blanks themselves, as PhotoRows does. Blank parts count towards the limit, and an
// empty parameter gives one empty item, not an empty list. Exceeding the limit throws before any
// item is worked on.
QStringList Items(const ProcCall& call, const QString& name)
{
    const QStringList items = call.Text(name).split(QLatin1Char(protocol::open_xs_jbxx::kItemSeparator));
    if (items.size() > protocol::open_xs_jbxx::kMaxItems)
        throw AppError(QStringLiteral("一次最多处理%1项").arg(protocol::open_xs_jbxx::kMaxItems));
    return items;
}

} // namespace roll

namespace {

using namespace roll;

// The record as the register's basic page holds it, in the page's order.
const QStringList& RecordColumns()
{
    // Built once and shared by the empty layout of op 1, StudentRecord and ClassStudents, so all
    // three packets have the same columns in the same order. A column added or moved here changes
    // all of them.
    static const QStringList c = QStringLiteral(
        "BJBH BJMC SFZ XM CYM XBM CSRQ HKLBM HKSXM XZSM HKSZDSM HKBZ BNBH XJFH XNBH ZZMMM MZM FQ FQDW MQ MQDW JHR JHRSJ "
        "JHRGXSM JTDZ JTYM JTDH JTXZSM JTHKSZDSM SXM TJM GATQM YBYXX RXFSSM SXZF SFZS SFXQJY TC BZ2 BZ GUID_ID XGRQ XGR "
        "LRRQ LRR RXNF BS JYJSXM ISSEND SFZR XH PY NJM XXDM XSZT SFSBJD")
                                     .split(QLatin1Char(' '));
    return c;
}

// Op 1: the student's record; without a student (a class node) no rows, only the layout, into
// which the page appends a new student.
ProcResult StudentPage(const ProcCall& call)
{
    const QList<AnswerColumn> columns = DeclaredColumns(call.Db, QLatin1String(kStudents), QStringLiteral("s"), RecordColumns());
    if (call.Text("student").trimmed().isEmpty())
        return ProcResult::FromPacket(SelectPacket(call.Db, columns, QStringLiteral("FROM XS_JBXX s WHERE 1 = 0"), {}));
    // The check has to come first: StudentRecord filters by number alone and knows nothing of the
    // caller's scope.
    RequireStudent(call);
    return ProcResult::FromPacket(StudentRecord(call.Db, call.Text("student").trimmed()));
}

// The rows of a per-student table for the "student" (none without a student).
ProcResult OfStudent(const ProcCall& call, const QString& table, const QString& order)
{
    // The table and the order clause are pasted into the SQL text, so they must be constants from
    // the code and never request values; the student's number is bound instead. The same columns
    // serve the empty and the filled answer, which keeps their layouts equal.
    const QList<AnswerColumn> columns = DeclaredColumns(call.Db, table, QStringLiteral("r"), {QStringLiteral("*")});
    const QString xh = call.Text("student").trimmed();
    if (xh.isEmpty())
        return ProcResult::FromPacket(SelectPacket(call.Db, columns, QStringLiteral("FROM %1 r WHERE 1 = 0").arg(table), {}));
    RequireStudent(call);
    return ProcResult::FromPacket(
        SelectPacket(call.Db, columns, QStringLiteral("FROM %1 r WHERE r.XH = ? ORDER BY %2").arg(table, order), {xh}));
}

// Op 2: the learning history, oldest first. Op 21: the photo row (or none).
ProcResult HistoryPage(const ProcCall& call)
{
    // The row ID settles the order of entries that start on the same date, so the list does not
    // change between calls.
    return OfStudent(call, QLatin1String(kHistory), QStringLiteral("r.QSRQ, r.ID"));
}

ProcResult PhotoPage(const ProcCall& call)
{
    return OfStudent(call, QLatin1String(kPhotos), QStringLiteral("r.XH"));
}

// Op 23: op 21 for each student of the list, without the picture, in the photo table's own
// layout (so that the same dataset can carry the new rows back); a row's XH says whose it is.
ProcResult PhotoRows(const ProcCall& call)
{
    QList<AnswerColumn> columns = DeclaredColumns(call.Db, QLatin1String(kPhotos), QStringLiteral("r"), {QStringLiteral("*")});
    QStringList select;
    for (AnswerColumn& c : columns) {
        // Only the expression is replaced. ZP keeps its name, type and position in the layout,
        // while the picture's bytes are never read from the table. This must happen before the
        // expression is added to the select list.
        if (c.Name == QLatin1String("ZP"))
            c.Expr = QStringLiteral("NULL");
        select.append(c.Expr);
    }
    // The select list follows the order of the columns because the values are later matched to the
    // fields by position. The text is the same for each student, so it is built once and only the
    // bound number changes.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 r WHERE r.XH = ?").arg(select.join(QStringLiteral(", ")), QLatin1String(kPhotos));
    const QStringList students = Items(call, QStringLiteral("student"));
    QList<QVariantList> rows;
    for (const QString& student : students) {
        const QString xh = student.trimmed();
        if (xh.isEmpty())
            continue;
        // Each number is checked on its own, and one that is unknown or out of scope fails the
        // whole call, so there is no partial answer. A student without a photo simply adds no row,
        // and a number listed twice is answered twice.
        RequireStudent(call, xh);
        rows += call.Db.Rows(sql, {xh});
    }
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    FieldsOf(columns, fields, types);
    return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
}

// Marks(3) gives "?, ?, ?". Marks(0) gives an empty text, which would leave "IN ()" in the
// statement, so callers make sure beforehand that their list is not empty.
QString Marks(qsizetype n)
{
    QStringList m;
    for (qsizetype i = 0; i < n; ++i)
        m.append(QStringLiteral("?"));
    return m.join(QStringLiteral(", "));
}

QString Flag(bool allowed)
{
    return allowed ? QStringLiteral("1") : QStringLiteral("0");
}

// The grades of the current term of every school the caller may work on, with the caller's
// add and delete rights: XXDM, NJM, adding, deleting.
QList<QStringList> GradesInScope(const ProcCall& call)
{
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    QList<QStringList> grades;
    if (schools.isEmpty())
        return grades;
    // The values are bound in the order of the question marks: year, term, then the schools.
    // Changing the order of the conditions in the WHERE clause means changing it here as well.
    QVariantList binds{Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), Setting(call.Db, QLatin1String(core::kCfgTerm))};
    for (const QString& s : schools)
        binds.append(s);
    // The left join keeps grades that have no rights row; their four rights columns then reach
    // RowAllows as nulls. The columns are named in pairs, administrator before user, because
    // RowAllows takes them in that order.
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT n.XXDM, n.NJM, c.SCHOOL_ADM_ADD, c.SCHOOL_USER_ADD, c.SCHOOL_ADM_DEL, c.SCHOOL_USER_DEL "
                       "FROM XX_NJ n LEFT JOIN XS_JBXX_CONFIG_ADDDEL c ON c.XXDM = n.XXDM AND c.NJM = n.NJM "
                       "WHERE n.XN = ? AND n.XQ = ? AND n.XXDM IN (%1) ORDER BY n.XXDM, n.NJM")
            .arg(Marks(schools.size())),
        binds);
    // The positions are a contract: GradeRightRows hands these rows straight to a packet with four
    // fields in this order, and FieldRightRows reads school, grade and the adding flag by index.
    for (const QVariantList& r : rows)
        grades.append({r[0].toString(), r[1].toString(), Flag(RowAllows(call.Session, r[2], r[3])),
                       Flag(RowAllows(call.Session, r[4], r[5]))});
    return grades;
}

// Values are matched to fields by position, so each row must hold as many texts as there are
// fields, in the same order. Flags travel as text too, which is why Flag returns "1" or "0".
QByteArray TextPacket(Store& db, const QList<QPair<QString, int>>& fields, const QList<QStringList>& rows)
{
    QList<TFieldDef> defs;
    QList<ColumnType> types;
    for (const auto& [name, size] : fields) {
        defs.append(Field(name, ColumnType::Text, size));
        types.append(ColumnType::Text);
    }
    QList<QVariantList> values;
    for (const QStringList& r : rows) {
        QVariantList v;
        for (const QString& t : r)
            v.append(t);
        values.append(v);
    }
    return Packet(db, defs, types, values);
}

// Op 31: a row for every grade the caller may work on.
ProcResult GradeRightRows(const ProcCall& call)
{
    return ProcResult::FromPacket(TextPacket(
        call.Db, {{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("NJM"), 2}, {QStringLiteral("CanAdd"), 1}, {QStringLiteral("CanDel"), 1}},
        GradesInScope(call)));
}

// Op 32: a row for every grade and governed field; where adding is allowed every field is.
ProcResult FieldRightRows(const ProcCall& call)
{
    const QList<QStringList> grades = GradesInScope(call);
    QHash<QString, QPair<QVariant, QVariant>> stored; // XXDM|NJM|FIELD
    if (!grades.isEmpty()) {
        QStringList schools;
        QVariantList binds;
        for (const QStringList& g : grades) {
            // The list has an entry per grade, so a school with three grades appears three times
            // but is bound only once.
            if (!schools.contains(g[0])) {
                schools.append(g[0]);
                binds.append(g[0]);
            }
        }
        // The stored field name is turned to upper case here while the lookup uses the governed
        // name as it is, so names in GovernedFields must be upper case to be found. The query
        // narrows by school only; rows of grades that are not in scope are read but never looked
        // up.
        for (const QVariantList& r : call.Db.Rows(QStringLiteral("SELECT XXDM, NJM, UPPER(FIELD), SCHOOL_ADM, SCHOOL_USER "
                                                                 "FROM XS_JBXX_CONFIG_EDIT WHERE XXDM IN (%1)")
                                                      .arg(Marks(schools.size())),
                                                  binds))
            stored.insert(r[0].toString() + QLatin1Char('|') + r[1].toString() + QLatin1Char('|') + r[2].toString(), {r[3], r[4]});
    }
    QList<QStringList> rows;
    for (const QStringList& g : grades) {
        const bool adding = g[2] == QLatin1String("1");
        for (const GovernedField& f : GovernedFields()) {
            const QString field = QLatin1String(f.Name);
            const auto it = stored.constFind(g[0] + QLatin1Char('|') + g[1] + QLatin1Char('|') + field);
            // The order of the tests matters, since the iterator may be read only after it is
            // known not to be the end. With adding "1" each field is "1", even where a stored row
            // would refuse it. With adding "0", a field without a stored row is still editable,
            // and only a stored row makes RowAllows decide.
            const bool editable = adding || it == stored.constEnd() || RowAllows(call.Session, it->first, it->second);
            rows.append({g[0], g[1], field, Flag(editable)});
        }
    }
    return ProcResult::FromPacket(TextPacket(
        call.Db, {{QStringLiteral("XXDM"), protocol::kSchoolCodeWidth}, {QStringLiteral("NJM"), 2}, {QStringLiteral("FIELD"), 30}, {QStringLiteral("CanEdit"), 1}},
        rows));
}

// Op 33: a row for every student the caller may work on (of the class when given).
ProcResult PhotoRightRows(const ProcCall& call)
{
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    QList<QStringList> rows;
    if (!schools.isEmpty()) {
        // The left join keeps students who have no photo rights row, with nulls passed to
        // RowAllows. The school condition also stays when a class is given, so a class of a school
        // outside the scope yields no rows.
        QString sql = QStringLiteral("SELECT s.XH, c.SCHOOL_ADM, c.SCHOOL_USER FROM XS_JBXX s "
                                     "LEFT JOIN XS_JBXX_CONFIG_ZP c ON c.XH = s.XH WHERE s.XXDM IN (%1)")
                          .arg(Marks(schools.size()));
        QVariantList binds;
        for (const QString& s : schools)
            binds.append(s);
        const QString bjbh = call.Text("class").trimmed();
        if (!bjbh.isEmpty()) {
            // A class named by the caller is checked and then used as the filter; without one, the
            // caller's own class limit takes its place. Each branch appends its values after the
            // schools, in step with the marks it adds to the statement.
            rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
            sql += QStringLiteral(" AND s.BJBH = ?");
            binds.append(bjbh);
        } else if (const auto classes = rights::ClassLimit(call.Db, call.Session, Right())) {
            // A limit that is present but empty means no class at all, so the query must match
            // nothing; skipping the condition would open up the whole school. When ClassLimit
            // returns no value there is no limit, and this branch is not entered.
            sql += classes->isEmpty() ? QStringLiteral(" AND 1 = 0") : QStringLiteral(" AND s.BJBH IN (%1)").arg(Marks(classes->size()));
            for (const QString& c : *classes)
                binds.append(c);
        }
        for (const QVariantList& r : call.Db.Rows(sql + QStringLiteral(" ORDER BY s.XH"), binds))
            rows.append({r[0].toString(), Flag(RowAllows(call.Session, r[1], r[2]))});
    }
    return ProcResult::FromPacket(TextPacket(call.Db, {{QStringLiteral("XH"), 21}, {QStringLiteral("CanEditZP"), 1}}, rows));
}

// Op 34: the required fields of each stage, seniors by general and vocational classes.
ProcResult RequiredRows(const ProcCall& call)
{
    const QString no = QStringLiteral("否");
    QList<QStringList> rows;
    // Stages 1 and 2 need one row each because RequiredFields ignores the vocational flag there.
    // Stage 3 has two, and the yes or no in the second column must agree with the flag passed in
    // the same line. With all four fields required the list is ",SFZ,XZSM,JHRSJ,RXFSSM,", 23
    // characters, so it fits the declared width of 200.
    rows.append({QStringLiteral("1"), no, RequiredFields(call.Db, QStringLiteral("1"), false)});
    rows.append({QStringLiteral("2"), no, RequiredFields(call.Db, QStringLiteral("2"), false)});
    rows.append({QStringLiteral("3"), no, RequiredFields(call.Db, QStringLiteral("3"), false)});
    rows.append({QStringLiteral("3"), Yes(), RequiredFields(call.Db, QStringLiteral("3"), true)});
    return ProcResult::FromPacket(TextPacket(
        call.Db, {{QStringLiteral("XDM"), 1}, {QStringLiteral("SFZG"), 2}, {QStringLiteral("REQFIELDSM"), 200}}, rows));
}

// Op 51: the school's numbering base.
RowsQuery NumberBase()
{
    // The description holds the names of request parameters, not their values. It is built once at
    // registration and Rows turns it into the handler for every call, so nothing that belongs to a
    // single call may be put in it.
    RowsQuery q;
    q.From = QStringLiteral("%1 x").arg(QLatin1String(core::kSchoolTable));
    q.Declared = {QStringLiteral("x.QTDM"), QStringLiteral("x.PXH"), QStringLiteral("x.YJNZM")};
    q.School = {QStringLiteral("x.XXDM"), QStringLiteral("school")};
    return q;
}

// Op 113: the student record's columns, no rows (the student import's packet).
RowsQuery EmptyStudentPacket()
{
    RowsQuery q;
    q.From = QStringLiteral("XS_JBXX s");
    q.Declared = {QStringLiteral("s.*")};
    q.LayoutOnly = true;
    return q;
}

// Op 121: the school's classes of this term, of the grade and the class type (empty: any), that
// the caller may add students to.
RowsQuery ImportClasses()
{
    RowsQuery q;
    q.From = QStringLiteral("XX_BJ b");
    q.Declared = {QStringLiteral("b.BJBH"), QStringLiteral("b.BJMC")};
    q.School = {QStringLiteral("b.XXDM"), QStringLiteral("school")};
    q.Class = {QStringLiteral("b.BJBH"), QStringLiteral("class"), true};
    // Grade and class type come from the request, whereas year and term name a setting instead of
    // a parameter. The caller therefore cannot ask for the classes of another term.
    q.Filters = {{QStringLiteral("b.NJM"), QStringLiteral("grade")},
                 {QStringLiteral("b.XN"), QString(), false, QLatin1String(core::kCfgSchoolYear)},
                 {QStringLiteral("b.XQ"), QString(), false, QLatin1String(core::kCfgTerm)},
                 {QStringLiteral("b.BJLXM"), QStringLiteral("classType"), true}};
    q.OrderBy = QStringLiteral("b.BJBH");
    return q;
}

// Op 71: the class roster, the students in school with the texts of their codes.
ProcResult Roster(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed();
    const QString bjbh = call.Text("class").trimmed();
    // School and class are checked separately, and the query then requires both on the same row. A
    // class that does not belong to the given school gives an empty roster.
    rights::RequireSchoolScope(call, xxdm);
    rights::RequireClassScope(call.Db, call.Session, Right(), bjbh);
    QList<AnswerColumn> columns = DeclaredColumns(
        call.Db, QLatin1String(kStudents), QStringLiteral("s"),
        QStringLiteral("XH BNBH XM XBM CSRQ XJFH SFZ BJMC XZSM HKSZDSM HKBZ FQ FQDW MQ MQDW JHR JHRSJ JHRGXSM XNBH YBYXX "
                       "RXFSSM RXNF SXZF CYM JTDZ JTDH JTYM JTXZSM JTHKSZDSM TC SFXQJY SFZS BZ BZ2")
            .split(QLatin1Char(' ')));
    // MB_SX is joined twice, as hk for HKSXM and as jg for SXM, so its text appears as HKSXSM and
    // as SXSM. The prefixes must match the aliases in the FROM clause below.
    const QList<AnswerColumn> texts{{QStringLiteral("xb.XBSM"), QStringLiteral("XBSM"), ColumnType::Text, 10},
                              {QStringLiteral("mz.MZSM"), QStringLiteral("MZSM"), ColumnType::Text, 30},
                              {QStringLiteral("hklb.HKLBSM"), QStringLiteral("HKLBSM"), ColumnType::Text, 20},
                              {QStringLiteral("hk.SXSM"), QStringLiteral("HKSXSM"), ColumnType::Text, 60},
                              {QStringLiteral("gatq.GATQSM"), QStringLiteral("GATQSM"), ColumnType::Text, 20},
                              {QStringLiteral("zzmm.ZZMMSM"), QStringLiteral("ZZMMSM"), ColumnType::Text, 30},
                              {QStringLiteral("tj.TJSM"), QStringLiteral("TJSM"), ColumnType::Text, 30},
                              {QStringLiteral("jg.SXSM"), QStringLiteral("SXSM"), ColumnType::Text, 60}};
    columns += texts;
    // All the code tables are left joined, so a student whose code is empty or unknown to its
    // table stays on the roster with a null text.
    return ProcResult::FromPacket(SelectPacket(
        call.Db, columns,
        QStringLiteral("FROM XS_JBXX s LEFT JOIN MB_XB xb ON xb.XBM = s.XBM LEFT JOIN MB_MZ mz ON mz.MZM = s.MZM "
                       "LEFT JOIN MB_HKLB hklb ON hklb.HKLBM = s.HKLBM LEFT JOIN MB_SX hk ON hk.SXM = s.HKSXM "
                       "LEFT JOIN MB_GATQ gatq ON gatq.GATQM = s.GATQM LEFT JOIN MB_ZZMM zzmm ON zzmm.ZZMMM = s.ZZMMM "
                       "LEFT JOIN MB_TJ tj ON tj.TJM = s.TJM LEFT JOIN MB_SX jg ON jg.SXM = s.SXM "
                       "WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01' ORDER BY s.BNBH, s.XH"),
        {xxdm, bjbh}));
}

} // namespace

// Works from the store alone and checks no rights, so the caller must have settled the scope of
// the school and class beforehand. With inSchool false the placeholder becomes empty and students
// of every status are returned.
QByteArray roll::ClassStudents(Store& db, const QString& xxdm, const QString& bjbh, bool inSchool)
{
    return SelectPacket(db, DeclaredColumns(db, QLatin1String(kStudents), QStringLiteral("s"), RecordColumns()),
                  QStringLiteral("FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ?%1 ORDER BY s.BNBH, s.XH")
                      .arg(inSchool ? QStringLiteral(" AND s.XSZT = '01'") : QString()),
                  {xxdm, bjbh});
}

// Checks neither scope nor existence: an unknown number gives a packet with the full layout and no
// rows. StudentPage calls RequireStudent before it for that reason.
QByteArray roll::StudentRecord(Store& db, const QString& xh)
{
    return SelectPacket(db, DeclaredColumns(db, QLatin1String(kStudents), QStringLiteral("s"), RecordColumns()),
                  QStringLiteral("FROM XS_JBXX s WHERE s.XH = ?"), {xh});
}

// The student and school tables are looked up and used at once, so they must already be in the
// schema when this runs; the remaining tables are added here.
void AddRollTables(Schema& schema)
{
    using namespace roll;
    // The student record is the core's; the register saves it through change sets.
    schema.MutableTable(QLatin1String(kStudents))->AllowChangeSets();
    // The school's three-digit sort number, part of its compulsory-stage auxiliary numbers.
    schema.MutableTable(QLatin1String(core::kSchoolTable))->Text(QStringLiteral("PXH"), 3);

    // A student may have many rows, so XH is only indexed, which serves the lookup in OfStudent.
    // The identity ID is what tells rows apart, and CheckHistoryRow uses it to find the stored
    // version of a changed row.
    schema.AddTable(QLatin1String(kHistory))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Date(QStringLiteral("QSRQ"))
        .Date(QStringLiteral("JSRQ"))
        .Text(QStringLiteral("SZXX"), 60)
        .Text(QStringLiteral("JDBJ"), 20)
        .Text(QStringLiteral("ZMR"), 30)
        .Text(QStringLiteral("ZW"), 30)
        .Text(QStringLiteral("XN"), 9)
        .Text(QStringLiteral("NJM"), 2)
        .Audit()
        .Text(QStringLiteral("BZ"), 200)
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("GUID_ID"), 36)
        .Index({QStringLiteral("XH")})
        .AllowChangeSets();

    // At most one photo per student; a new photo replaces the stored one, whose first recorder,
    // first date and row id stay.
    schema.AddTable(QLatin1String(kPhotos))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Blob(QStringLiteral("ZP"))
        .Text(QStringLiteral("BS"), 1)
        .Text(QStringLiteral("NJM"), 2)
        .Audit()
        .Text(QStringLiteral("GUID_ID"), 36)
        .Key({QStringLiteral("XH")})
        .AllowChangeSets()
        .ReplaceOnInsert({QStringLiteral("LRR"), QStringLiteral("LRRQ"), QStringLiteral("GUID_ID")});

    // Rights over student records: adding and deleting per school and grade, changing fields
    // where adding is not allowed, changing a student's photo. "1" allowed, "0" not.
    const auto rowColumns = [](TableDef& t) {
        // These columns are shared by the three rights tables. The key is the row's own id, so it
        // does not prevent two rows for the same subject; each table has to add its own Unique
        // rule for that.
        t.Text(QStringLiteral("LRR"), 30)
            .Date(QStringLiteral("LRRQ"))
            .Text(QStringLiteral("BS"), 1)
            .Text(QStringLiteral("ISSEND"), 1)
            .Text(QStringLiteral("GUID_ID"), 36, NotNull)
            .Key({QStringLiteral("GUID_ID")});
    };
    // Each of these references is finished with before the next AddTable, so the code does not
    // depend on earlier tables staying in place while the schema grows.
    TableDef& grades = schema.AddTable(QLatin1String(kGradeRights))
                           .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
                           .Text(QStringLiteral("NJM"), 2, NotNull)
                           .Text(QStringLiteral("SCHOOL_ADM_ADD"), 1)
                           .Text(QStringLiteral("SCHOOL_ADM_DEL"), 1)
                           .Text(QStringLiteral("SCHOOL_USER_ADD"), 1)
                           .Text(QStringLiteral("SCHOOL_USER_DEL"), 1);
    rowColumns(grades);
    // GradesInScope joins on these two columns and counts on one match at most; a second rights
    // row would list the grade twice.
    grades.Unique({QStringLiteral("XXDM"), QStringLiteral("NJM")});
    TableDef& fields = schema.AddTable(QLatin1String(kFieldRights))
                           .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
                           .Text(QStringLiteral("NJM"), 2, NotNull)
                           .Text(QStringLiteral("FIELD"), 30, NotNull)
                           .Text(QStringLiteral("FIELDNAME"), 30)
                           .Text(QStringLiteral("SCHOOL_USER"), 1)
                           .Text(QStringLiteral("SCHOOL_ADM"), 1);
    rowColumns(fields);
    // FieldRightRows stores rows in a hash under these three values, where a duplicate would
    // silently overwrite the one before it.
    fields.Unique({QStringLiteral("XXDM"), QStringLiteral("NJM"), QStringLiteral("FIELD")});
    TableDef& photos = schema.AddTable(QLatin1String(kPhotoRights))
                           .Text(QStringLiteral("XH"), 21, NotNull)
                           .Text(QStringLiteral("SCHOOL_ADM"), 1)
                           .Text(QStringLiteral("SCHOOL_USER"), 1);
    rowColumns(photos);
    photos.Unique({QStringLiteral("XH")});

    // With XH as the key a student number can be recorded only once. XJFH is merely indexed for
    // lookup, so the table itself does not stop it from repeating.
    schema.AddTable(QLatin1String(kIssuedNumbers))
        .Text(QStringLiteral("XH"), 21, NotNull)
        .Text(QStringLiteral("XJFH"), 20)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Text(QStringLiteral("BJBH"), 8)
        .Text(QStringLiteral("USER_ID"), 36)
        .DateTime(QStringLiteral("LRRQ"))
        .Key({QStringLiteral("XH")})
        .Index({QStringLiteral("XJFH")});
    AddNumberTables(schema);
}

namespace {

// A learning-history row as it would be stored keeps the register page's rule.
void CheckHistoryRow(Store& db, const SessionContext&, const ChangeRow& row)
{
    // A deletion leaves no row behind that could break the rule.
    if (row.Kind == ukDelete)
        return;
    // The order carries meaning: it matches the SELECT below, and the first two entries are
    // handled as dates by their index.
    static const QStringList columns{QStringLiteral("QSRQ"), QStringLiteral("JSRQ"), QStringLiteral("XN")};
    QList<QVariantList> stored;
    // A modification may carry only the columns that changed, so the others are read from the
    // stored row, found by its old ID.
    if (row.Kind == ukModify)
        stored = db.Rows(QStringLiteral("SELECT QSRQ, JSRQ, XN FROM %1 WHERE ID = ?").arg(QLatin1String(kHistory)),
                         {row.OldValues.value(QStringLiteral("ID"))});
    // Gives the value the row will have after saving. If a modification changes JSRQ alone,
    // value(1) comes from the change and value(0) and value(2) from the table. For a new row
    // nothing is stored, so a column left out becomes an empty value: an invalid date or an empty
    // text.
    const auto value = [&](int i) -> QVariant {
        if (row.NewValues.contains(columns[i]) || stored.isEmpty())
            return row.NewValues.value(columns[i]);
        // Stored dates come in the database's own form and need converting before toDate can be
        // used on them. Nulls and the XN text are passed on unchanged.
        return i < 2 && !stored[0][i].isNull() ? db.FromDb(ColumnType::Date, stored[0][i]) : stored[0][i];
    };
    const auto [field, fault] = protocol::student::LearningRecordFault(value(0).toDate(), value(1).toDate(), TextOf(value(2)).trimmed(),
                                                                       Setting(db, QLatin1String(core::kCfgSchoolYear)));
    // An empty fault means the row is accepted. Otherwise only the message is passed on; the field
    // that comes with it is not used here.
    if (!fault.isEmpty())
        throw AppError(fault);
}

} // namespace

void AddRollProcedures(ProcedureRegistry& registry)
{
    using namespace roll;
    namespace j = protocol::open_xs_jbxx;
    ProcedureDef jbxx = Procedure(j::Proc, Right())
                            .Open(j::Record, StudentPage)
                            .Open(j::History, HistoryPage)
                            .OpenWrites(j::NewStudent, NewStudentNumber)
                            .OpenWrites(j::Remove, DeleteStudent)
                            .Open(j::Photo, PhotoPage)
                            .Open(j::PhotoRows, PhotoRows)
                            .Open(j::GradeRights, GradeRightRows)
                            .Open(j::FieldRights, FieldRightRows)
                            .Open(j::PhotoRights, PhotoRightRows)
                            .Open(j::RequiredFields, RequiredRows)
                            .Open(j::NumberBase, Rows(NumberBase()))
                            .Open(j::Roster, Roster)
                            .Open(j::EmptyRecord, Rows(EmptyStudentPacket()))
                            .Open(j::ImportClasses, Rows(ImportClasses()));
    // These calls add further operations to the same definition, so they must run before it is
    // moved into the registry; after the move jbxx must not be used.
    AddNumberOps(jbxx);
    AddListOps(jbxx);
    AddPhotoOps(jbxx);
    registry.Add(std::move(jbxx));
    AddNumberProcedures(registry);
    // The student import: one new student per call.
    registry.Add(Procedure(protocol::open_xs_jbxx_import::Proc, Right()).Exec(0, ImportStudent));

    rights::RegisterChangeSetTable(QLatin1String(kStudents), Right(),
                                   rights::ScopeColumns{QStringLiteral("XXDM"), QStringLiteral("BJBH")}, CheckStudentRow);
    // The history has no school column: its rows are placed by their student.
    rights::ScopeColumns byStudent;
    // The default scope names a school column, which has to be cleared because the history table
    // has none. The photo table is registered with the same placement, since its rows also carry
    // only the student's XH.
    byStudent.School.clear();
    byStudent.Student = QStringLiteral("XH");
    rights::RegisterChangeSetTable(QLatin1String(kHistory), Right(), byStudent, CheckHistoryRow);
    rights::RegisterChangeSetTable(QLatin1String(kPhotos), Right(), byStudent, CheckPhotoRow);
    rights::RegisterRowContentCheck(QLatin1String(kPhotos), CheckPhotoContent);
}

} // namespace server::procs
