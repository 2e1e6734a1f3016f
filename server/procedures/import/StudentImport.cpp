// The import wizards' server side: "pub_open_stu_import" finds the one student a sheet row
// belongs to (op 1; op 2 and op 4, the grade import's, and op 5, the module import's among a
// module's registered students, with the keys as values to bind; op 6 op 4 for many rows), lists a school's classes (op 11) or a grade's (op 12) and the schools the caller may import into
// (op 21); the empty packet of an import target table that "pub_open_execsql" answers.
//
// A row's search condition comes from the client: it is read by the condition grammar over the
// key columns only, may hold nothing but "=" comparisons joined by AND, and is always ANDed with
// the caller's schools, whatever school the request names.
#include "server/procedures/import/Import.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/courses/Modules.h"
#include "server/procedures/graduation/Admission.h"
#include "server/procedures/graduation/Graduation.h"
#include "server/procedures/roll/Roll.h"
#include "server/procedures/termrecords/TermRecords.h"

#include "platform/dataset/AppError.h"
#include "protocol/StudentImport.h"
#include "server/conditions/ConditionParser.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace server::procs {

namespace imports {

const QList<ImportTarget>& ImportTargets()
{
    static const QList<ImportTarget> targets{
        {"XS_PY", 26},        {"XS_KQ", 26},        {"XS_JL", 21},          {"XS_CF", 21},          {"XS_RZQK", 24},
        {"XS_KNBZ", 25},      {"XS_ZHSJ_YJXXX", 201}, {"XS_ZHSJ_SQFW", 202}, {"XS_ZHSJ_SHSJ", 203},
    };
    return targets;
}

QList<int> ImportNodes()
{
    // The class change's import moves students and the examination's stores records through
    // their own procedures: they write no table here.
    QList<int> nodes{kClassChangeNode, kExaminationNode};
    for (const ImportTarget& t : ImportTargets())
        if (!nodes.contains(t.Node)) nodes << t.Node;
    return nodes;
}

std::optional<QByteArray> EmptyTablePacket(const ProcCall& call, const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^SELECT TOP 0  \\* FROM ([A-Za-z0-9_]+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString table = m.captured(1).toUpper();
    for (const ImportTarget& t : ImportTargets()) {
        if (table != QLatin1String(t.Table)) continue;
        const TableDef* def = call.Db.GetSchema().Table(table);
        if (!def) return std::nullopt;
        if (!rights::HoldsAnyFunction(call.Db, call.Session, {t.Node}))
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
        QList<TFieldDef> fields;
        QList<ColumnType> types;
        for (const ColumnDef& c : def->Columns) {
            fields << Field(c.Name, c.Type, c.Size);
            types << c.Type;
        }
        return Packet(call.Db, fields, types, {});
    }
    return std::nullopt;
}

} // namespace imports

namespace {

using namespace imports;

namespace lookup = protocol::pub_open_stu_import;

// The name-list check runs for no function ("function" is -1): it writes nothing and reads the register's
// fields, so it runs under the register's right.
constexpr int kCheckNav = -1;

// Identity from the session: the request's user id and kind must be the session's. "function" names the
// function the wizard runs for: the caller must hold it and its page must import (the name-list
// check: the register).
void CheckCaller(const ProcCall& call)
{
    if (call.Text("id") != call.Session.UserId || call.Text("kind") != call.Session.UserKind)
        throw AppError(QStringLiteral("调用参数中的用户与当前登录用户不符"));
    bool ok = false;
    int nav = call.Text("function").toInt(&ok);
    if (ok && nav == kCheckNav)
        nav = roll::kNode;
    else if (!ImportNodes().contains(nav))
        ok = false;
    if (!ok || !rights::HoldsAnyFunction(call.Db, call.Session, {nav}))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

// The right whose class limit applies to the call.
QString CallRight(const ProcCall& call)
{
    const int nav = call.Text("function").toInt();
    return nav == kCheckNav ? roll::Right() : rights::Nodes({nav});
}

// The key columns a row's condition may name; XM also in the form that drops full-width blanks.
const ColumnCatalogue& KeyColumns()
{
    static const ColumnCatalogue c = [] {
        ColumnCatalogue k;
        for (const char* name : {"XM", "BJBH", "SFZ", "XJFH", "XNBH", "BNBH", "XXDM", "NJM"})
            k.Add(QLatin1String(name), QStringLiteral("S.") + QLatin1String(name), ColumnKind::Text);
        return k;
    }();
    return c;
}

bool IsWordStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsWordChar(QChar c)
{
    return IsWordStart(c) || (c >= u'0' && c <= u'9');
}

// Where Replace(XM,'　','') ends when its arguments follow at `at` (just after the word), else -1.
int ReplaceFormEnd(const QString& text, int at)
{
    int i = at;
    const auto blanks = [&] {
        while (i < text.size() && text[i].isSpace())
            ++i;
    };
    const auto take = [&](QStringView part) {
        blanks();
        if (QStringView(text).mid(i, part.size()).compare(part, Qt::CaseInsensitive) != 0)
            return false;
        i += int(part.size());
        return true;
    };
    if (!take(u"(") || !take(u"XM") || (i < text.size() && IsWordChar(text[i])) || !take(u",") || !take(u"'\u3000'")
        || !take(u",") || !take(u"''") || !take(u")"))
        return -1;
    return i;
}

// Only "=" comparisons joined by AND, and Replace(XM,'　','') for the name: the grammar reads
// more than that, so the text is first read once, word by word, with its literals skipped. The
// length comes first, so that nothing long is read at all.
void RequireKeyCondition(const QString& text)
{
    const int limit = ConditionLimits().MaxLength;
    if (text.size() > limit)
        throw AppError(QStringLiteral("查找条件不正确：条件长度超过%1个字符").arg(limit));
    const int n = int(text.size());
    for (int i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace() || c == u'=' || c == u'(' || c == u')' || c == u'?') {
            ++i;
            continue;
        }
        if (c == u'\'') {
            int j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    throw AppError(QStringLiteral("查找条件不正确：引号不成对"));
                if (text[j] == u'\'') {
                    if (j + 1 < n && text[j + 1] == u'\'') {
                        ++j;
                        continue;
                    }
                    break;
                }
            }
            i = j + 1;
            continue;
        }
        if (!IsWordStart(c))
            throw AppError(QStringLiteral("查找条件不正确：不允许使用\"%1\"").arg(c));
        int j = i;
        while (j < n && IsWordChar(text[j]))
            ++j;
        const QString word = text.mid(i, j - i);
        if (word.compare(QLatin1String("REPLACE"), Qt::CaseInsensitive) == 0) {
            if (const int end = ReplaceFormEnd(text, j); end > 0) {
                i = end;
                continue;
            }
        }
        if (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) != 0 && !KeyColumns().Find(word))
            throw AppError(QStringLiteral("查找条件不正确：不允许使用\"%1\"").arg(Shown(word)));
        i = j;
    }
}

QString StudentSelect()
{
    return QStringLiteral("SELECT S.XM, S.BJMC, S.NJM, S.XH, S.SFZ, S.XXDM, S.BJBH, S.XBM FROM XS_JBXX S");
}

// Op 3's rows: op 1's with the keys and the texts the name-list check compares (grade, household
// county and kind, household remark).
QString CheckSelect()
{
    return QStringLiteral("SELECT S.XM, S.BJMC, S.NJM, S.XH, S.SFZ, S.XXDM, S.BJBH, S.XBM, S.XJFH, S.XNBH, S.BNBH, nj.NJSM, "
                          "hk.SXSM, hklb.HKLBSM, S.HKBZ FROM XS_JBXX S LEFT JOIN MB_NJ nj ON nj.NJM = S.NJM "
                          "LEFT JOIN MB_SX hk ON hk.SXM = S.HKSXM LEFT JOIN MB_HKLB hklb ON hklb.HKLBM = S.HKLBM");
}

// op 1: the students of the caller's schools (of "school" when given) that match the row's keys.
// op 3, the name-list check: the same search within the school the check chose ("school"), with the
// texts it compares.
ProcResult FindStudents(const ProcCall& call, bool check = false)
{
    CheckCaller(call);
    if (check && call.Text("school").trimmed().isEmpty())
        throw AppError(QStringLiteral("请选择要检查的学校!"));
    const QString text = call.Text("condition");
    if (text.trimmed().isEmpty()) throw AppError(QStringLiteral("查找字段信息不全!"));
    RequireKeyCondition(text);
    const SqlCondition condition = ParseCondition(
        text, KeyColumns(), call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite);

    QStringList schools = rights::SchoolScope(call.Db, call.Session);
    const QString school = call.Text("school").trimmed();
    if (!school.isEmpty()) schools = schools.contains(school) ? QStringList{school} : QStringList();
    const QString select = check ? CheckSelect() : StudentSelect();
    if (schools.isEmpty()) return ProcResult::FromPacket(call.Db.QueryPacket(select + QStringLiteral(" WHERE 1 = 0")));
    SqlCondition scope;
    scope.Sql = QStringLiteral("S.XXDM IN (%1)").arg(QStringList(schools.size(), QStringLiteral("?")).join(QLatin1Char(',')));
    for (const QString& s : schools) scope.Binds << s;
    // A class-limited caller (a head teacher) finds only the students of his classes.
    const QString right = CallRight(call);
    if (const auto classes = rights::ClassLimit(call.Db, call.Session, right)) {
        scope.Sql += QStringLiteral(" AND S.BJBH IN ('')");
        for (const QString& c : *classes) {
            scope.Sql.insert(scope.Sql.size() - 1, QStringLiteral(",?"));
            scope.Binds << c;
        }
    }
    const SqlCondition where = AndScope(scope, condition);
    return ProcResult::FromPacket(call.Db.QueryPacket(select + where.Where() + QStringLiteral(" ORDER BY S.XH"),
                                                      where.Binds));
}

// The imports that find their students by op 4, each under its function: the grade import of
// "成绩录入" and the fitness import.
constexpr int kGradeEntryNode = rights::kGradeEntryNode;
constexpr int kFitnessNode = 23;

// The key columns equal to the values of "condition", a JSON object of key column and value: the keys are
// read as names of the key columns and every value is bound, so no text of the sheet becomes part
// of the statement.
QJsonObject KeyObject(const QJsonValue& value)
{
    if (!value.isObject() || value.toObject().isEmpty())
        throw AppError(QStringLiteral("查找字段信息不全!"));
    return value.toObject();
}

QJsonObject KeyObject(const ProcCall& call)
{
    const QJsonDocument doc = QJsonDocument::fromJson(call.Text("condition").toUtf8());
    return KeyObject(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue());
}

void AddKeyValues(const QJsonObject& keys, QStringList& where, QVariantList& binds)
{
    if (keys.isEmpty())
        throw AppError(QStringLiteral("查找字段信息不全!"));
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        const QString column = it.key().toUpper();
        if (!KeyColumns().Find(column) || !it.value().isString())
            throw AppError(QStringLiteral("查找条件不正确：不允许使用\"%1\"").arg(Shown(it.key())));
        // A name is compared without the blanks a sheet may hold inside it.
        if (column == QLatin1String("XM"))
            where << NameWithoutBlanks(QStringLiteral("S.XM")) + QStringLiteral(" = ?");
        else
            where << QStringLiteral("S.%1 = ?").arg(column);
        binds << it.value().toString().remove(u' ').remove(QChar(0x3000)).trimmed();
    }
}

// The caller's schools, or of them the one "school" names.
void AddSchoolScope(const ProcCall& call, QStringList& where, QVariantList& binds)
{
    QStringList schools = rights::SchoolScope(call.Db, call.Session);
    const QString school = call.Text("school").trimmed();
    if (!school.isEmpty())
        schools = schools.contains(school) ? QStringList{school} : QStringList();
    where << QStringLiteral("S.XXDM IN (''%1)").arg(QString(QStringLiteral(", ?")).repeated(int(schools.size())));
    for (const QString& s : schools)
        binds << s;
}

ProcResult StudentsWhere(const ProcCall& call, const QStringList& where, const QVariantList& binds)
{
    return ProcResult::FromPacket(call.Db.QueryPacket(
        StudentSelect() + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY S.XH"), binds));
}

// op 2: op 1 with the row's keys as op 4 takes them: the students of the caller's schools (of
// "school" when given), for a class-limited caller of his classes, whose key columns equal the values of "condition".
ProcResult FindStudentsByKeys(const ProcCall& call)
{
    CheckCaller(call);
    QStringList where;
    QVariantList binds;
    AddKeyValues(KeyObject(call), where, binds);
    AddSchoolScope(call, where, binds);
    if (const auto classes = rights::ClassLimit(call.Db, call.Session, CallRight(call))) {
        where << QStringLiteral("S.BJBH IN (''%1)").arg(QString(QStringLiteral(", ?")).repeated(int(classes->size())));
        for (const QString& c : *classes)
            binds << c;
    }
    return StudentsWhere(call, where, binds);
}

// The admission's list import looks graduates up on their county's server, for "网上招生" of a
// school of this county or, through a ticket, of another: "function" is -1 and "grade" the new grade.
constexpr int kAdmissionNode = 37;

bool IsGraduateLookup(const ProcCall& call)
{
    const int op = call.Int("operation");
    return (op == lookup::FindByKeys || op == lookup::GraduatedClasses || op == lookup::GraduateSchools) && call.Text("function").trimmed() == QLatin1String("-1")
           && !graduation::admission::LowerStage(call.Text("grade").trimmed()).isEmpty();
}

void RequireGraduateLookup(const ProcCall& call)
{
    if (call.Text("id") != call.Session.UserId || call.Text("kind") != call.Session.UserKind)
        throw AppError(QStringLiteral("调用参数中的用户与当前登录用户不符"));
    if (!call.Session.Delegated() && !rights::HoldsAnyFunction(call.Db, call.Session, {kAdmissionNode}))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

// The keys the wizard turns from names into codes: op 22 the county's schools of the stage below
// the grade, op 13 the graduating classes of last school year of school "school".
ProcResult GraduateKeys(const ProcCall& call)
{
    RequireGraduateLookup(call);
    const QString stage = graduation::admission::LowerStage(call.Text("grade").trimmed());
    if (call.Int("operation") == lookup::GraduateSchools)
        return ProcResult::FromPacket(call.Db.QueryPacket(
            QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? AND %2 = '是' ORDER BY XXDM")
                .arg(QLatin1String(core::kSchoolTable), stage == QLatin1String("1") ? QStringLiteral("SFXXB") : QStringLiteral("SFCZB")),
            {Setting(call.Db, QLatin1String(core::kCfgCounty))}));
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT BJBH, BJMC, XXDM, BJLXM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND SFBYB = '是' ORDER BY BJBH"),
        {call.Text("school").trimmed(), graduation::DestinationYear(call.Db)}));
}

// op 2 of the admission: this county's graduates of last school year in the stage below the
// grade, in no school's roll and not forbidden, whose key columns the row's condition compares
// (read as op 1 reads it); admitted ones too, with SFLQ and ZSSPM, so that the wizard names them.
ProcResult FindGraduates(const ProcCall& call)
{
    RequireGraduateLookup(call);
    const QString text = call.Text("condition");
    if (text.trimmed().isEmpty()) throw AppError(QStringLiteral("查找字段信息不全!"));
    RequireKeyCondition(text);
    const SqlCondition condition = ParseCondition(
        text, KeyColumns(), call.Db.Engine() == DbEngine::PostgreSQL ? SqlDialect::PostgreSQL : SqlDialect::SQLite);
    const SqlCondition scope{QStringLiteral("S.XSZT = '98' AND b.XSZTM = '98' AND b.XDM = ? AND b.XN = ? AND COALESCE(b.SFJZ, '否') <> '是'"),
                             {graduation::admission::LowerStage(call.Text("grade").trimmed()), graduation::DestinationYear(call.Db)}};
    const SqlCondition where = AndScope(scope, condition);
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT S.XM, S.BJMC, S.NJM, S.XH, S.SFZ, S.XXDM, S.BJBH, S.XBM, COALESCE(b.SFLQ, '否') AS SFLQ, b.ZSSPM "
                       "FROM XS_JBXX S JOIN XS_BYXX b ON b.XH = S.XH")
            + where.Where() + QStringLiteral(" ORDER BY S.XH"),
        where.Binds));
}

// op 4: the students of an import of the caller's schools (of "school" when given) in the grade of
// "grade" whose key columns equal the values of "condition". op 5, the module import's by teaching class:
// "condition" also names the module ("XKM", "MKM"), and only students registered for it in the current
// term are found.
void RequireGradeImportCaller(const ProcCall& call)
{
    if (call.Text("id") != call.Session.UserId || call.Text("kind") != call.Session.UserKind)
        throw AppError(QStringLiteral("调用参数中的用户与当前登录用户不符"));
    // The import's function when "function" names one of them, else either.
    const int nav = call.Text("function").toInt();
    const QList<int> functions = nav == kGradeEntryNode || nav == kFitnessNode ? QList<int>{nav} : QList<int>{kGradeEntryNode, kFitnessNode};
    if (!rights::HoldsAnyFunction(call.Db, call.Session, functions))
        throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
}

// The classes a class-limited caller imports into, over the import functions he holds: the
// grade entry's classes (his grants and courses taught) and the fitness function's managed
// classes; nullopt when one of them reaches the whole school.
std::optional<QStringList> GradeImportClasses(const ProcCall& call)
{
    const int nav = call.Text("function").toInt();
    const QList<int> functions = nav == kGradeEntryNode || nav == kFitnessNode ? QList<int>{nav} : QList<int>{kGradeEntryNode, kFitnessNode};
    QStringList classes;
    for (int function : functions) {
        if (!rights::HoldsAnyFunction(call.Db, call.Session, {function}))
            continue;
        const std::optional<QStringList> reach =
            function == kGradeEntryNode
                ? rights::GradeEntryClasses(call.Db, call.Session, Setting(call.Db, QLatin1String(core::kCfgSchoolYear)),
                                            Setting(call.Db, QLatin1String(core::kCfgTerm)))
                : rights::ClassLimit(call.Db, call.Session, rights::Nodes({function}));
        if (!reach)
            return std::nullopt;
        classes += *reach;
    }
    return classes;
}

// classes: the class limit of GradeImportClasses; the module import's students are also those
// of the caller's teaching classes, whatever their class.
ProcResult GradeStudents(const ProcCall& call, QJsonObject keys, bool elective, const std::optional<QStringList>& classes)
{
    QStringList where;
    QVariantList binds;
    if (classes) {
        QString limit = QStringLiteral("S.BJBH IN (''%1)").arg(QString(QStringLiteral(", ?")).repeated(int(classes->size())));
        for (const QString& c : *classes)
            binds << c;
        if (elective) {
            limit = QStringLiteral("(%1 OR S.XH IN (SELECT e.XH FROM XS_XKC_XK e JOIN XX_BJKC_JXB j ON j.GUID_ID = e.JXB_GUID "
                                   "WHERE j.USER_ID = ?))")
                        .arg(limit);
            binds << call.Session.UserId;
        }
        where << limit;
    }
    if (elective) {
        const QString xkm = keys.take(QStringLiteral("XKM")).toString(), mkm = keys.take(QStringLiteral("MKM")).toString();
        if (xkm.isEmpty() || mkm.isEmpty())
            throw AppError(QStringLiteral("查找字段信息不全!"));
        where << QStringLiteral("S.XH IN (SELECT XH FROM XS_XKC_XK WHERE XN = ? AND XQ = ? AND XKM = ? AND MKM = ?)");
        binds << Setting(call.Db, QLatin1String(core::kCfgSchoolYear)) << Setting(call.Db, QLatin1String(core::kCfgTerm)) << xkm << mkm;
    }
    AddKeyValues(keys, where, binds);
    const QString grade = call.Text("grade").trimmed();
    if (!grade.isEmpty()) {
        where << QStringLiteral("S.NJM = ?");
        binds << grade;
    }
    AddSchoolScope(call, where, binds);
    return StudentsWhere(call, where, binds);
}

ProcResult FindGradeStudents(const ProcCall& call, bool elective = false)
{
    RequireGradeImportCaller(call);
    return GradeStudents(call, KeyObject(call), elective, GradeImportClasses(call));
}

// op 6: op 4 for many rows of a sheet in one call, "condition" a JSON array of op 4's key objects.
// The answer has a row per key object op 4 would answer (ROW its place in the array, ANSWER op 4's
// packet) and none for one op 4 refuses, which the wizard then asks for alone to show why.
ProcResult FindGradeStudentsOfRows(const ProcCall& call)
{
    // A row's keys are a few short texts: 400 characters hold every key column filled.
    constexpr int kMaxRows = 1000;
    RequireGradeImportCaller(call);
    const QJsonArray rows =
        BatchArray(call.Text("condition"), kMaxRows, 400, QStringLiteral("查找条件不正确：一次最多查找%1行").arg(kMaxRows));
    const std::optional<QStringList> classes = GradeImportClasses(call);
    AnswerBudget budget;
    QList<QVariantList> answers;
    answers.reserve(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        QByteArray answer;
        try {
            answer = GradeStudents(call, KeyObject(rows[i]), false, classes).Data;
        } catch (const AppError&) {
            continue;
        }
        budget.Take(answer);
        answers.append({i, answer});
    }
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("ROW"), ColumnType::Integer), Field(QStringLiteral("ANSWER"), ColumnType::Blob)},
                                         {ColumnType::Integer, ColumnType::Blob}, answers));
}

// op 11: the classes of a school of the caller's, this term; op 12: those of one grade ("grade").
ProcResult SchoolClasses(const ProcCall& call)
{
    CheckCaller(call);
    const QString school = call.Text("school").trimmed();
    rights::RequireSchoolScope(call, school);
    QVariantList binds{school, Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), Setting(call.Db, QLatin1String(core::kCfgTerm))};
    QString grade;
    if (call.Int("operation") == lookup::GradeClasses) {
        grade = QStringLiteral(" AND NJM = ?");
        binds.append(call.Text("grade").trimmed());
    }
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT BJBH, BJMC, XXDM, BJLXM FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?%1 ORDER BY BJBH").arg(grade), binds));
}

// op 21: the schools the caller may import into.
ProcResult ImportSchools(const ProcCall& call)
{
    CheckCaller(call);
    const QStringList schools = rights::SchoolScope(call.Db, call.Session);
    QVariantList binds;
    for (const QString& s : schools) binds << s;
    const QString in = schools.isEmpty() ? QStringLiteral("''") : QStringList(schools.size(), QStringLiteral("?")).join(QLatin1Char(','));
    return ProcResult::FromPacket(call.Db.QueryPacket(
        QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE XXDM IN (%2) ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable), in),
        binds));
}

} // namespace

void AddImportProcedures(ProcedureRegistry& registry)
{
    // The sub-records the wizards write are placed by their student; the attendance also carries
    // the school.
    for (const ImportTarget& t : ImportTargets()) {
        const QString table = QLatin1String(t.Table);
        if (table == QLatin1String("XS_JL") || table == QLatin1String("XS_CF")) continue; // the awards page's own
        rights::ScopeColumns scope;
        scope.School = table == QLatin1String("XS_KQ") ? QStringLiteral("XXDM") : QString();
        scope.Student = QStringLiteral("XH");
        // The practice records lock while their credit is reviewed.
        rights::ExtraRowCheck check = modules::PracticeRecordCheck(table);
        if (!check)
            check = TermRecordRowCheck(table);
        rights::RegisterChangeSetTable(table, rights::Nodes({t.Node}), scope, check);
    }
    // No standard head: the operation is one of the values.
    registry.Add(Procedure(lookup::Proc, QLatin1String(rights::kRightLogin)).Open(0, [](const ProcCall& call) {
        if (IsGraduateLookup(call))
            return call.Int("operation") == lookup::FindByKeys ? FindGraduates(call) : GraduateKeys(call);
        // Another county's users look up graduates only.
        if (call.Session.Delegated())
            throw AppError(QString::fromUtf8(rights::kNoFunctionRight));
        switch (call.Int("operation")) {
        case lookup::FindStudents: return FindStudents(call);
        case lookup::FindByKeys: return FindStudentsByKeys(call);
        case lookup::CheckNames: return FindStudents(call, true);
        case lookup::GradeStudents: return FindGradeStudents(call);
        case lookup::ModuleStudents: return FindGradeStudents(call, true);
        case lookup::GradeStudentsOfRows: return FindGradeStudentsOfRows(call);
        case lookup::SchoolClasses:
        case lookup::GradeClasses: return SchoolClasses(call);
        case lookup::ImportSchools: return ImportSchools(call);
        default: throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name, call.Text("operation")));
        }
    }).FromOtherCounty({0}, {kAdmissionNode}));
}

} // namespace server::procs
