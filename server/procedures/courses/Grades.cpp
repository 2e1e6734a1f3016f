// The grade entry of primary, junior and vocational classes on the server. "open_xs_cj" answers
// the entry page's class lists and stored grades and the import's course lists; "open_xs_cj_save"
// stores one grade row (an upsert on the row's key, so that a store sent again changes the same
// row) or deletes one by its ID.
//
// Every row written or deleted is checked for the student's school, for a school user the grant
// of the class and course (or his teaching it), for its exam type and its review state; the
// server stamps the row and fills what it knows itself: the course's name and place among the
// class's courses, the school's name and the row's GUID. Every write is logged.
#include "server/procedures/courses/Grades.h"
#include "server/core/Guid.h"

#include "protocol/GradeScores.h"
#include "protocol/Grades.h"
#include "protocol/SystemSettings.h"
#include "protocol/Terms.h"
#include "protocol/TextRules.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/RowsQuery.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <optional>

namespace server::procs {

namespace {

namespace cj = protocol::open_xs_cj;
namespace save = protocol::open_xs_cj_save;

// The function "成绩录入".
constexpr int kNode = rights::kGradeEntryNode;
QString Right() { return rights::Nodes({kNode}); }

const QString kGrades = QLatin1String(records::kGrades);
const QString kWhole = QStringLiteral("*");

// The exam types the grade entry writes: term, senior-entrance, college-entrance and graduation.
bool EntryExamType(const QString& kslxm)
{
    return kslxm == QLatin1String("10") || kslxm == QLatin1String("21") || kslxm == QLatin1String("22")
           || kslxm == QLatin1String("23");
}

bool HasTable(Store& db, const char* table)
{
    return db.GetSchema().Table(QLatin1String(table)) != nullptr;
}

// The type a grade of an exam is kept under, and the other type the same grades may stand under.
// A graduating class's second-term grades are one set: the county's setting for the class's stage
// keeps them as graduation grades ("23") or as term grades ("10"), whichever entry page typed
// them, and both pages find them under either type, so that a changed setting hides nothing.
struct ExamKind {
    QString Stored;
    QString Other; // empty: the exam's grades stand under its own type only
};

ExamKind ExamOfClassTerm(Store& db, const QString& bjbh, const QString& xn, const QString& xq, const QString& kslxm)
{
    const QString term = QStringLiteral("10"), graduation = QStringLiteral("23");
    if ((kslxm != term && kslxm != graduation) || xq != protocol::SecondTerm())
        return {kslxm, QString()};
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT NJM, BJLXM, SFBYB FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, xn, xq});
    if (rows.isEmpty() || TextOf(rows[0][2]) != Yes())
        return {kslxm, QString()};
    const QString njm = TextOf(rows[0][0]), bjlxm = TextOf(rows[0][1]).trimmed();
    const bool general = bjlxm.isEmpty() || bjlxm == QLatin1String("01") || bjlxm == QLatin1String("02") || bjlxm == QLatin1String("03");
    const protocol::SystemFlag* setting = njm.startsWith(u'1')                ? &protocol::SystemSetting::GraduationGradesPrimary
                                          : njm.startsWith(u'2')              ? &protocol::SystemSetting::GraduationGradesJunior
                                          : njm.startsWith(u'3') && !general ? &protocol::SystemSetting::GraduationGradesVocational
                                                                              : nullptr;
    if (!setting)
        return {kslxm, QString()};
    return Flag(db, *setting) ? ExamKind{graduation, term} : ExamKind{term, graduation};
}

// The rows "c" of the exam: those of its stored type, and those of the other type where the
// student has none of the stored one for the course and sub-item.
QString ExamRows(const ExamKind& e)
{
    if (e.Other.isEmpty())
        return QStringLiteral("c.KSLXM = ?");
    return QStringLiteral("(c.KSLXM = ? OR (c.KSLXM = ? AND NOT EXISTS (SELECT 1 FROM %1 d WHERE d.XH = c.XH AND d.XKM = c.XKM "
                          "AND d.FXM = c.FXM AND d.XN = c.XN AND d.XQ = c.XQ AND d.KSLXM = ?)))")
        .arg(QLatin1String(records::kGrades));
}

QVariantList ExamBinds(const ExamKind& e)
{
    return e.Other.isEmpty() ? QVariantList{e.Stored} : QVariantList{e.Stored, e.Other, e.Stored};
}

// A student as the checks need him: school, class, grade and the school's name.
struct Student {
    QString Xh, Xxdm, Bjbh, Njm, Xxmc;
};

std::optional<Student> FindStudent(Store& db, const QString& xh)
{
    const QList<QVariantList> rows = db.Rows(QStringLiteral("SELECT s.XH, s.XXDM, s.BJBH, s.NJM, x.XXMC FROM XS_JBXX s "
                                                            "LEFT JOIN %1 x ON x.XXDM = s.XXDM WHERE s.XH = ?")
                                                 .arg(QLatin1String(core::kSchoolTable)),
                                             {xh});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows[0];
    return Student{TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4])};
}

Student RequireStudent(Store& db, const QString& xh)
{
    const std::optional<Student> s = FindStudent(db, xh);
    if (!s)
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    return *s;
}

// The caller may write the student's grade of the course: his school in scope and, for a school
// user, the class and course granted or taught.
void RequireGradeWrite(const ProcCall& call, const Student& s, const QString& xkm, const QString& xn, const QString& xq)
{
    rights::RequireSchoolScope(call, s.Xxdm);
    rights::RequireGradeEntryScope(call.Db, call.Session, s.Bjbh, xkm, kWhole, xn, xq);
}

// ---- The grade row

// The columns of a stored row the save reads and compares, in this order.
const QStringList& RowColumns()
{
    static const QStringList c = QStringLiteral("ID XH KSLXM XN XQ XKM FXM CJLXM FS QTPJ ZHPJ KSXH BZ XKSM FXSM NJM XKPXH BS")
                                     .split(QLatin1Char(' '));
    return c;
}
enum RowColumn { cId, cXh, cKslxm, cXn, cXq, cXkm, cFxm, cCjlxm, cFs, cQtpj, cZhpj, cKsxh, cBz };
// The values a grade entry changes, with their sizes (a longer value is refused, not cut).
struct Value {
    RowColumn Column;
    const char* Name;
    int Size;
};
const Value kValues[] = {{cCjlxm, "CJLXM", 1}, {cFs, "FS", 10},    {cQtpj, "QTPJ", 10},
                         {cZhpj, "ZHPJ", 10},  {cKsxh, "KSXH", 12}, {cBz, "BZ", 40}};

std::optional<QVariantList> StoredRow(Store& db, const QString& where, const QVariantList& binds)
{
    const QList<QVariantList> rows = db.Rows(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(RowColumns().join(QStringLiteral(", ")), kGrades, where), binds);
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0];
}

// The course's name as the school's course list gives it, else as sent.
QString CourseName(Store& db, const QString& xxdm, const QString& xkm, const QString& sent)
{
    if (HasTable(db, "MB_XK")) {
        const bool perSchool = db.GetSchema().Table(QStringLiteral("MB_XK"))->Column(QStringLiteral("XXDM"));
        const QVariant name = perSchool ? db.Scalar(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {xxdm, xkm})
                                        : db.Scalar(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XKM = ?"), {xkm});
        if (!TextOf(name).isEmpty())
            return TextOf(name);
    }
    return sent;
}

// The course's place among the class's courses of the term; null when the class does not list it.
QVariant CourseOrder(Store& db, const QString& bjbh, const QString& xn, const QString& xq, const QString& xkm)
{
    if (!HasTable(db, "XX_BJKC"))
        return QVariant();
    return db.Scalar(QStringLiteral("SELECT XKPXH FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"), {bjbh, xn, xq, xkm});
}

// The sub-item's name as the school set it up, else as sent.
QString SubItemName(Store& db, const Student& s, const QString& xn, const QString& xq, const QString& xkm, const QString& fxm,
                    const QString& sent)
{
    if (!HasTable(db, "XX_KC_FX"))
        return sent;
    const QString name = TextOf(db.Scalar(QStringLiteral("SELECT f.FXSM FROM XX_KC_FX f JOIN XX_BJ b ON b.XXDM = f.XXDM AND b.NJM = f.NJM "
                                                         "AND b.BJLXM = f.BJLXM AND b.XN = f.XN AND b.XQ = f.XQ "
                                                         "WHERE b.BJBH = ? AND f.XN = ? AND f.XQ = ? AND f.XKM = ? AND f.FXM = ?"),
                                          {s.Bjbh, xn, xq, xkm, fxm}));
    return name.isEmpty() ? sent : name;
}

// ---- The row's values against what the server knows of the student and the course

// A term as a number that grows by one a term.
int TermOrder(const QString& xn, const QString& xq)
{
    return xn.left(4).toInt() * 2 + (xq == protocol::FirstTerm() ? 0 : 1);
}

// The student's own terms: from the one he entered the school in (autumn or spring of his entry
// year) to the current one.
void RequireOwnTerm(Store& db, const Student& s, const QString& xn, const QString& xq)
{
    const QString refusal = QStringLiteral("%1学年%2学期不是该学生在校的学期").arg(Shown(xn), Shown(xq));
    if (!protocol::IsSchoolYear(xn) || !protocol::IsTerm(xq))
        throw AppError(refusal);
    const int term = TermOrder(xn, xq);
    const QString year = Setting(db, QLatin1String(core::kCfgSchoolYear)), current = Setting(db, QLatin1String(core::kCfgTerm));
    if (protocol::IsSchoolYear(year) && protocol::IsTerm(current) && term > TermOrder(year, current))
        throw AppError(refusal);
    bool known = false;
    const int entry = TextOf(db.Scalar(QStringLiteral("SELECT RXNF FROM XS_JBXX WHERE XH = ?"), {s.Xh})).left(4).toInt(&known);
    if (known && entry > 1900 && term < (entry - 1) * 2 + 1)
        throw AppError(refusal);
}

// The course's sub-items for the class's grade and kind.
const QString kSubItemsOfClass = QStringLiteral("SELECT FXM FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? AND BJLXM = ? AND XKM = ? "
                                                "AND XN = ? AND XQ = ?");

// The course and sub-item a grade is entered in, as the pages and the imports offer them: a term or
// graduation grade in a course of the student's class in the term, whole or by one of the course's
// sub-items (entry by student takes a divided course's whole-course grade too); an entrance exam's
// in a course of his grade.
void RequireCourseOfClass(Store& db, const Student& s, const QString& kslxm, const QString& xn, const QString& xq, const QString& njm,
                          const QString& xkm, const QString& fxm)
{
    if (!HasTable(db, "XX_BJKC") || !HasTable(db, "XX_KC_FX"))
        return;
    const bool termExam = kslxm == QLatin1String("10") || kslxm == QLatin1String("23");
    const QString ofClass = QStringLiteral("SELECT 1 FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?");
    const QString ofGrade = QStringLiteral("SELECT 1 FROM XX_BJKC k JOIN XX_BJ b ON b.BJBH = k.BJBH AND b.XN = k.XN AND b.XQ = k.XQ "
                                           "WHERE b.NJM = ? AND k.XN = ? AND k.XQ = ? AND k.XKM = ? LIMIT 1");
    const QVariant listed = termExam ? db.Scalar(ofClass, {s.Bjbh, xn, xq, xkm}) : db.Scalar(ofGrade, {njm, xn, xq, xkm});
    if (listed.isNull())
        throw AppError(QStringLiteral("班级课程(%1)不存在或无权录入!").arg(Shown(xkm)));
    if (!termExam)
        return;
    const QString bjlxm = TextOf(db.Scalar(QStringLiteral("SELECT BJLXM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {s.Bjbh, xn, xq}));
    QStringList items;
    for (const QVariantList& r : db.Rows(kSubItemsOfClass, {s.Xxdm, njm, bjlxm, xkm, xn, xq}))
        items << TextOf(r[0]);
    if (fxm != kWhole && !items.contains(fxm))
        throw AppError(QStringLiteral("课程%1没有成绩分项%2").arg(Shown(xkm), Shown(fxm)));
}

// The grade a student's row of the term is of: his class's in that term, else his own.
QString GradeOfTerm(Store& db, const Student& s, const QString& xn, const QString& xq)
{
    const QString njm = TextOf(db.Scalar(QStringLiteral("SELECT NJM FROM XX_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {s.Bjbh, xn, xq}));
    return njm.isEmpty() ? s.Njm : njm;
}

// The captions of the score columns, as the entry page heads them.
const QPair<const char*, const char*> kScores[] = {{"FS", "考试成绩"}, {"QTPJ", "平时成绩"}, {"ZHPJ", "总评成绩"}};

// op 1: stores one grade row. The row is the one the ID names when it carries the same key, else
// the one of the key (student, exam type, term, course, sub-item): a store sent twice, or a new
// row stored once more before the page knew its ID, changes that row instead of adding another.
ProcResult StoreGrade(const ProcCall& call)
{
    Store& db = call.Db;
    const SessionContext& session = call.Session;
    const QString xh = call.Text("XH").trimmed(), kslxm = call.Text("KSLXM").trimmed();
    const QString xn = call.Text("XN").trimmed(), xq = call.Text("XQ").trimmed(), xkm = call.Text("XKM").trimmed();
    QString fxm = call.Text("FXM").trimmed();
    if (fxm.isEmpty())
        fxm = kWhole;
    if (xh.isEmpty() || kslxm.isEmpty() || xn.isEmpty() || xq.isEmpty() || xkm.isEmpty())
        throw AppError(QStringLiteral("成绩记录不完整：学号、考试类型、学年、学期和课程不能为空"));
    for (const Value& v : kValues) {
        if (protocol::TextTooLong(call.Text(v.Name).trimmed(), v.Size))
            throw AppError(QStringLiteral("%1的内容\"%2\"超过%3个字符").arg(QLatin1String(v.Name), Shown(call.Text(v.Name))).arg(v.Size));
    }
    const QString refusal = grades::ChangeRefusal(db, kslxm);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    const Student student = RequireStudent(db, xh);
    RequireGradeWrite(call, student, xkm, xn, xq);
    RequireNotGraduated(db, xh);
    RequireOwnTerm(db, student, xn, xq);
    const QString njm = GradeOfTerm(db, student, xn, xq);
    const QString sentGrade = call.Text("NJM").trimmed();
    if (!sentGrade.isEmpty() && sentGrade != njm)
        throw AppError(QStringLiteral("年级\"%1\"不是该学生所在班级的年级").arg(Shown(sentGrade)));
    RequireCourseOfClass(db, student, kslxm, xn, xq, njm, xkm, fxm);
    QString cjlxm = call.Text("CJLXM").trimmed();
    if (cjlxm.isEmpty())
        cjlxm = QStringLiteral("0");
    grades::RequireGradeType(db, cjlxm);

    const ExamKind exam = ExamOfClassTerm(db, student.Bjbh, xn, xq, kslxm);
    const QVariantList key{xh, exam.Stored, xn, xq, xkm, fxm};
    std::optional<QVariantList> stored;
    bool okId = false;
    const qint64 id = call.Text("ID").trimmed().toLongLong(&okId);
    if (okId && id > 0) {
        stored = StoredRow(db, QStringLiteral("ID = ?"), {id});
        const QString storedType = stored ? TextOf((*stored)[cKslxm]) : QString();
        if (stored && (QVariantList{TextOf((*stored)[cXh]), TextOf((*stored)[cXn]), TextOf((*stored)[cXq]), TextOf((*stored)[cXkm]),
                                    TextOf((*stored)[cFxm])}
                           != QVariantList{xh, xn, xq, xkm, fxm}
                       || (storedType != exam.Stored && (exam.Other.isEmpty() || storedType != exam.Other))))
            throw AppError(QStringLiteral("成绩记录%1属于其他学生、课程或学期，不能用它保存该成绩").arg(id));
    }
    const QString byKey = QStringLiteral("XH = ? AND KSLXM = ? AND XN = ? AND XQ = ? AND XKM = ? AND FXM = ?");
    if (!stored)
        stored = StoredRow(db, byKey, key);
    if (!stored && !exam.Other.isEmpty())
        stored = StoredRow(db, byKey, {xh, exam.Other, xn, xq, xkm, fxm});
    if (stored) {
        const QString locked = grades::ChangeRefusal(db, kslxm, (*stored)[cId].toLongLong());
        if (!locked.isEmpty())
            throw AppError(locked);
    }

    const QString xksm = CourseName(db, student.Xxdm, xkm, call.Text("XKSM").trimmed());
    const QString fxsm = fxm == kWhole ? xksm : SubItemName(db, student, xn, xq, xkm, fxm, call.Text("FXSM").trimmed());
    QVariant order = CourseOrder(db, student.Bjbh, xn, xq, xkm);
    if (!order.isValid() || order.isNull()) {
        bool okOrder = false;
        const int sent = call.Text("XKPXH").trimmed().toInt(&okOrder);
        order = okOrder ? QVariant(sent) : QVariant();
    }
    for (const auto& [column, caption] : kScores) {
        const QString unfit =
            protocol::ScoreRefusal(fxm == kWhole ? QString::fromUtf8(caption) : fxsm, call.Text(column).trimmed());
        if (!unfit.isEmpty())
            throw AppError(unfit);
    }
    QStringList values;
    for (const Value& v : kValues)
        values << (v.Column == cCjlxm ? cjlxm : call.Text(v.Name).trimmed());
    const QVariant today = Today(db);

    QList<ChangeLogEntry> log;
    if (!stored) {
        const QString guid = NewGuid();
        QVariantList binds{xh, student.Xxdm, exam.Stored, xn, xq, njm, xkm, xksm, fxm, fxsm, order};
        for (const QString& v : values)
            binds << v;
        binds << session.SXM << session.FullName << today << guid << student.Xxmc;
        const QList<QVariantList> inserted =
            db.Rows(QStringLiteral("INSERT INTO %1 (XH, XXDM, KSLXM, XN, XQ, NJM, XKM, XKSM, FXM, FXSM, XKPXH, CJLXM, FS, QTPJ, "
                                   "ZHPJ, KSXH, BZ, SXM, LRR, LRRQ, BS, ISSEND, GUID_ID, LRXXMC) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '1', '1', ?, ?) RETURNING ID")
                        .arg(kGrades),
                    binds);
        const QString newId = inserted.isEmpty() ? QString() : TextOf(inserted[0][0]);
        for (int i = 0; i < int(std::size(kValues)); ++i)
            if (!values[i].isEmpty())
                log.append({QLatin1String(kValues[i].Name), QVariant(), values[i]});
        WriteChangeLog(db, session, kGrades, newId, QStringLiteral("I"), log);
        return ProcResult::FromStrings({newId});
    }

    const QString storedId = TextOf((*stored)[cId]);
    for (int i = 0; i < int(std::size(kValues)); ++i) {
        const QString old = TextOf((*stored)[kValues[i].Column]);
        if (old != values[i])
            log.append({QLatin1String(kValues[i].Name), old, values[i]});
    }
    QVariantList binds;
    for (const QString& v : values)
        binds << v;
    // A row found under the exam's other type moves to the type the setting keeps.
    if (TextOf((*stored)[cKslxm]) != exam.Stored)
        log.append({QStringLiteral("KSLXM"), TextOf((*stored)[cKslxm]), exam.Stored});
    binds << xksm << fxsm << order << njm << student.Xxdm << student.Xxmc << session.FullName << today << exam.Stored
          << storedId.toLongLong();
    db.ExecCount(QStringLiteral("UPDATE %1 SET CJLXM = ?, FS = ?, QTPJ = ?, ZHPJ = ?, KSXH = ?, BZ = ?, XKSM = ?, FXSM = ?, XKPXH = ?, "
                           "NJM = ?, XXDM = ?, LRXXMC = ?, XGR = ?, XGRQ = ?, KSLXM = ?, "
                           "BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, ISSEND = '1' WHERE ID = ?")
                .arg(kGrades),
            binds);
    if (!log.isEmpty())
        WriteChangeLog(db, session, kGrades, storedId, QStringLiteral("U"), log);
    return ProcResult::FromStrings({storedId});
}

// op 3: op 1 for many rows in one call (an import's), all stored or, when one is refused, none:
// the import then stores them one call each, so that the rows before the refused one stay stored.
// Only the import calls it, so it alone holds the import's rule of the term.
ProcResult StoreGrades(const ProcCall& call)
{
    // A row is its values' texts, each well under 100 characters as sent.
    constexpr int kMaxRows = 500;
    const qsizetype values = qsizetype(save::Proc.Values.size());
    const QJsonArray rows = BatchArray(call.Text("ID"), kMaxRows, int(values) * 100,
                                       QStringLiteral("成绩记录列表不正确：一次最多保存%1条").arg(kMaxRows));
    const int head = save::Proc.HeadSize();
    const QString term = Setting(call.Db, QLatin1String(core::kCfgTerm));
    QStringList ids;
    for (const QJsonValue& row : rows) {
        const QJsonArray v = row.toArray();
        if (v.size() != values)
            throw AppError(QStringLiteral("成绩记录列表不正确：每条记录应有%1个值").arg(values));
        ProcCall one{call.Db, call.Session, call.Name, save::Store, call.Params.mid(0, head), call.Def};
        for (const QJsonValue& x : v)
            one.Params.append(x.toString());
        const QString refusal = save::ImportTermRefusal(one.Text("KSLXM").trimmed(), term);
        if (!refusal.isEmpty())
            throw AppError(refusal);
        ids << StoreGrade(one).Values.value(0);
    }
    return ProcResult::FromStrings(ids);
}

// Deletes a stored row after the checks of a store, logging its values.
void DeleteRow(const ProcCall& call, const QVariantList& row)
{
    const qint64 id = row[cId].toLongLong();
    const QString refusal = grades::ChangeRefusal(call.Db, TextOf(row[cKslxm]), id);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    RequireNotGraduated(call.Db, TextOf(row[cXh]));
    QList<ChangeLogEntry> log;
    for (const Value& v : kValues)
        if (!TextOf(row[v.Column]).isEmpty())
            log.append({QLatin1String(v.Name), TextOf(row[v.Column]), QVariant()});
    log.prepend({QStringLiteral("XKM"), TextOf(row[cXkm]), QVariant()});
    log.prepend({QStringLiteral("XH"), TextOf(row[cXh]), QVariant()});
    call.Db.ExecCount(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(kGrades), {id});
    WriteChangeLog(call.Db, call.Session, kGrades, QString::number(id), QStringLiteral("D"), log);
}

// op 2: deletes the row of the ID, which must be of the exam type, year and term sent (and of the
// student and course when sent), checked as a store of it would be. A row already gone is no
// error: the page deletes what it last read.
ProcResult DeleteGrade(const ProcCall& call)
{
    bool ok = false;
    const qint64 id = call.Text("ID").trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        throw AppError(QStringLiteral("要删除的成绩记录号\"%1\"不正确").arg(Shown(call.Text("ID"))));
    const std::optional<QVariantList> row = StoredRow(call.Db, QStringLiteral("ID = ?"), {id});
    if (!row)
        return ProcResult::FromStrings({});
    const auto differs = [&](const char* name, RowColumn column, bool always) {
        const QString sent = call.Text(name).trimmed();
        return (always || !sent.isEmpty()) && sent != TextOf((*row)[column]);
    };
    const QString notOfThese = QStringLiteral("成绩记录%1不属于所选的考试类型、学期、学生或课程，不能删除").arg(id);
    if (differs("XN", cXn, true) || differs("XQ", cXq, true) || differs("XH", cXh, false) || differs("XKM", cXkm, false))
        throw AppError(notOfThese);
    const std::optional<Student> student = FindStudent(call.Db, TextOf((*row)[cXh]));
    if (!student)
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(TextOf((*row)[cXh]))));
    // The page lists a graduating class's second-term grades under either type.
    const ExamKind exam = ExamOfClassTerm(call.Db, student->Bjbh, TextOf((*row)[cXn]), TextOf((*row)[cXq]), call.Text("KSLXM").trimmed());
    const QString rowType = TextOf((*row)[cKslxm]);
    if (differs("KSLXM", cKslxm, true) && rowType != exam.Stored && (exam.Other.isEmpty() || rowType != exam.Other))
        throw AppError(notOfThese);
    RequireGradeWrite(call, *student, TextOf((*row)[cXkm]), TextOf((*row)[cXn]), TextOf((*row)[cXq]));
    DeleteRow(call, *row);
    return ProcResult::FromStrings({QString::number(id)});
}

// ---- "open_xs_cj"

// The class of the call within the school of the call, with its grade and class kind.
struct ClassOf {
    QString Xxdm, Bjbh, Njm, Bjlxm, Xn, Xq;
};

ClassOf RequireClass(const ProcCall& call)
{
    const QString xxdm = call.Text("school").trimmed(), bjbh = call.Text("class").trimmed();
    const QString xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT NJM, BJLXM FROM XX_BJ WHERE XXDM = ? AND BJBH = ? AND XN = ? AND XQ = ?"), {xxdm, bjbh, xn, xq});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("班级%1不是该学校本学期的班级").arg(Shown(bjbh)));
    // A school user reaches the classes he enters grades in, as his index tree shows them.
    if (const auto classes = rights::GradeEntryClasses(call.Db, call.Session, xn, xq); classes && !classes->contains(bjbh))
        throw AppError(QString::fromUtf8(rights::kOtherClass));
    return {xxdm, bjbh, TextOf(rows[0][0]), TextOf(rows[0][1]), xn, xq};
}

// A class's grades of one course, as the entry by course lists them: for a school user a course
// he is granted or teaches there.
ClassOf RequireClassCourse(const ProcCall& call)
{
    const ClassOf c = RequireClass(call);
    rights::RequireGradeEntryScope(call.Db, call.Session, c.Bjbh, call.Text("course").trimmed(), kWhole, c.Xn, c.Xq);
    return c;
}

QByteArray GradeRows(Store& db, const QString& rest, const QVariantList& binds, bool withStudent)
{
    QList<AnswerColumn> columns = DeclaredColumns(db, kGrades, QStringLiteral("c"), {QStringLiteral("*")});
    if (withStudent)
        columns += DeclaredColumns(db, QStringLiteral("XS_JBXX"), QStringLiteral("s"), {QStringLiteral("XM"), QStringLiteral("BNBH")});
    return SelectPacket(db, columns, rest, binds);
}

// The students in school of the class: the rows the entry by course and by sub-item lists.
const QString kClassStudents = QStringLiteral("SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01'");

// The class's courses of the term, as the entry lists them; KLR "否" on a course whose grades the
// caller may not write, so that the page shows them locked.
QByteArray ClassCourses(const ProcCall& call, const ClassOf& c)
{
    Store& db = call.Db;
    QStringList locked;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XKM FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"), {c.Bjbh, c.Xn, c.Xq})) {
        try {
            rights::RequireGradeEntryScope(db, call.Session, c.Bjbh, TextOf(r[0]), kWhole, c.Xn, c.Xq);
        } catch (const AppError&) {
            locked << TextOf(r[0]);
        }
    }
    QVariantList binds{c.Njm};
    for (const QString& xkm : locked)
        binds << xkm;
    binds << c.Bjbh << c.Xn << c.Xq;
    return db.QueryPacket(QStringLiteral("SELECT k.XKM, COALESCE(m.XKSM, k.XKM) AS XKSM, k.JFLXM, k.JFLXM2, k.JFLXM3, k.XXDM, k.BJBH, "
                                         "k.XKPXH, ? AS NJM, CASE WHEN k.XKM IN (''%1) THEN '否' ELSE '是' END AS KLR "
                                         "FROM XX_BJKC k LEFT JOIN MB_XK m ON m.XXDM = k.XXDM AND m.XKM = k.XKM "
                                         "WHERE k.BJBH = ? AND k.XN = ? AND k.XQ = ? ORDER BY k.XKPXH, k.XKM")
                              .arg(QString(QStringLiteral(", ?")).repeated(int(locked.size()))),
                          binds);
}

// op 24's rows: the student's stored rows of the course, sub-item, exam type and term.
QByteArray StoredRowsOf(const ProcCall& call, const QString& xh)
{
    const Student s = RequireStudent(call.Db, xh);
    rights::RequireSchoolScope(call, s.Xxdm);
    rights::RequireGradeEntryScope(call.Db, call.Session, s.Bjbh, call.Text("course").trimmed(), kWhole, call.Text("year").trimmed(),
                                   call.Text("term").trimmed());
    QString item = call.Text("item").trimmed();
    if (item.isEmpty())
        item = kWhole;
    const QString xn = call.Text("year").trimmed(), xq = call.Text("term").trimmed();
    const ExamKind e = ExamOfClassTerm(call.Db, s.Bjbh, xn, xq, call.Text("exam").trimmed());
    return GradeRows(call.Db,
                     QStringLiteral("FROM %1 c WHERE c.XH = ? AND c.XKM = ? AND c.FXM = ? AND %2 AND c.XN = ? AND c.XQ = ? "
                                    "ORDER BY c.ID")
                         .arg(kGrades, ExamRows(e)),
                     QVariantList{s.Xh, call.Text("course").trimmed(), item} + ExamBinds(e) + QVariantList{xn, xq}, false);
}

ProcResult OpenGrades(const ProcCall& call)
{
    Store& db = call.Db;
    const QString exam = call.Text("exam").trimmed(), course = call.Text("course").trimmed();
    switch (call.OpCode) {
    case cj::StudentGrades: {
        // Whole-course rows of the student in the class's courses: the page deletes what no grid
        // row carries, so rows of other courses and sub-items stay out of its reach.
        const ClassOf c = RequireClass(call);
        const QString xh = call.Text("node").trimmed();
        const ExamKind e = ExamOfClassTerm(db, c.Bjbh, c.Xn, c.Xq, exam);
        return ProcResult::FromPacket(GradeRows(
            db,
            QStringLiteral("FROM %1 c WHERE c.XH = ? AND c.XH IN (%2) AND %3 AND c.XN = ? AND c.XQ = ? AND c.FXM = '*' "
                           "AND c.XKM IN (SELECT XKM FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?) ORDER BY c.XKPXH, c.XKM, c.ID")
                .arg(kGrades, kClassStudents, ExamRows(e)),
            QVariantList{xh, c.Xxdm, c.Bjbh} + ExamBinds(e) + QVariantList{c.Xn, c.Xq, c.Bjbh, c.Xn, c.Xq}, false));
    }
    case cj::ClassCourses:
    case cj::CoursesOfClass:
        return ProcResult::FromPacket(ClassCourses(call, RequireClass(call)));
    case cj::ClassStudents: {
        const ClassOf c = RequireClass(call);
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT BNBH, XM, XH, BJBH, XXDM FROM XS_JBXX WHERE XXDM = ? "
                                                                    "AND BJBH = ? AND XSZT = '01' ORDER BY BNBH, XH"),
                                                     {c.Xxdm, c.Bjbh}));
    }
    case cj::HasSubItems: {
        const ClassOf c = RequireClass(call);
        const bool divided = db.Scalar(kSubItemsOfClass, {c.Xxdm, c.Njm, c.Bjlxm, course, c.Xn, c.Xq}).isValid();
        return ProcResult::FromPacket(
            Packet(db, {Field(QStringLiteral("HasFX"), ColumnType::Text, 2)}, {ColumnType::Text}, {{divided ? Yes() : No()}}));
    }
    case cj::CourseGrades: {
        const ClassOf c = RequireClassCourse(call);
        const ExamKind e = ExamOfClassTerm(db, c.Bjbh, c.Xn, c.Xq, exam);
        return ProcResult::FromPacket(GradeRows(db,
                                                QStringLiteral("FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND s.BJBH = ? "
                                                               "AND s.XSZT = '01' AND c.XKM = ? AND %2 AND c.XN = ? "
                                                               "AND c.XQ = ? AND c.FXM = '*' ORDER BY s.BNBH, c.XH, c.ID")
                                                    .arg(kGrades, ExamRows(e)),
                                                QVariantList{c.Xxdm, c.Bjbh, course} + ExamBinds(e) + QVariantList{c.Xn, c.Xq}, true));
    }
    case cj::SubItems: {
        const ClassOf c = RequireClass(call);
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT FXM, FXSM, JFLXM FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? "
                                                                    "AND BJLXM = ? AND XKM = ? AND XN = ? AND XQ = ? ORDER BY FXM"),
                                                     {c.Xxdm, c.Njm, c.Bjlxm, course, c.Xn, c.Xq}));
    }
    case cj::SubItemGrades: {
        // Only the course's sub-items: the page deletes the duplicates of what it lists.
        const ClassOf c = RequireClassCourse(call);
        const ExamKind e = ExamOfClassTerm(db, c.Bjbh, c.Xn, c.Xq, exam);
        return ProcResult::FromPacket(GradeRows(db,
                                                QStringLiteral("FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH WHERE s.XXDM = ? AND s.BJBH = ? "
                                                               "AND s.XSZT = '01' AND c.XKM = ? AND %3 AND c.XN = ? "
                                                               "AND c.XQ = ? AND c.FXM IN (%2) ORDER BY s.BNBH, c.XH, c.ID")
                                                    .arg(kGrades, kSubItemsOfClass, ExamRows(e)),
                                                QVariantList{c.Xxdm, c.Bjbh, course} + ExamBinds(e)
                                                    + QVariantList{c.Xn, c.Xq, c.Xxdm, c.Njm, c.Bjlxm, course, c.Xn, c.Xq},
                                                true));
    }
    case cj::ImportCourses: {
        const QString xxdm = call.Text("school").trimmed();
        rights::RequireSchoolScope(call, xxdm);
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT k.BJBH, b.BJMC, b.BJLXM, k.XKM, COALESCE(m.XKSM, k.XKM) AS XKSM, k.XKPXH, k.JFLXM, k.JFLXM2, "
                           "k.JFLXM3 FROM XX_BJKC k "
                           "JOIN XX_BJ b ON b.BJBH = k.BJBH AND b.XN = k.XN AND b.XQ = k.XQ "
                           "LEFT JOIN MB_XK m ON m.XXDM = k.XXDM AND m.XKM = k.XKM "
                           "WHERE b.XXDM = ? AND b.NJM = ? AND k.XN = ? AND k.XQ = ? ORDER BY k.BJBH, k.XKPXH, k.XKM"),
            {xxdm, call.Text("grade").trimmed(), call.Text("year").trimmed(), call.Text("term").trimmed()}));
    }
    case cj::ImportSubItems: {
        const QString xxdm = call.Text("school").trimmed();
        rights::RequireSchoolScope(call, xxdm);
        return ProcResult::FromPacket(db.QueryPacket(QStringLiteral("SELECT XKM, FXM, FXSM, BJLXM, JFLXM FROM XX_KC_FX WHERE XXDM = ? AND NJM = ? "
                                                                    "AND XN = ? AND XQ = ? ORDER BY XKM, BJLXM, FXM"),
                                                     {xxdm, call.Text("grade").trimmed(), call.Text("year").trimmed(),
                                                      call.Text("term").trimmed()}));
    }
    case cj::GradeCourses: {
        // The bureau's import: the grade's courses over the school sent, or every school of the
        // caller's when none is.
        const QString xxdm = call.Text("school").trimmed();
        QStringList schools;
        if (!xxdm.isEmpty()) {
            rights::RequireSchoolScope(call, xxdm);
            schools << xxdm;
        } else {
            schools = rights::SchoolScope(db, call.Session);
        }
        QVariantList binds{call.Text("grade").trimmed(), call.Text("year").trimmed(), call.Text("term").trimmed()};
        for (const QString& s : schools)
            binds << s;
        return ProcResult::FromPacket(db.QueryPacket(
            QStringLiteral("SELECT k.XKM, MIN(COALESCE(m.XKSM, k.XKM)) AS XKSM, MIN(k.XKPXH) AS XKPXH, %2 FROM XX_BJKC k "
                           "JOIN XX_BJ b ON b.BJBH = k.BJBH AND b.XN = k.XN AND b.XQ = k.XQ "
                           "LEFT JOIN MB_XK m ON m.XXDM = k.XXDM AND m.XKM = k.XKM "
                           "WHERE b.NJM = ? AND k.XN = ? AND k.XQ = ? AND b.XXDM IN (''%1) GROUP BY k.XKM ORDER BY MIN(k.XKPXH), k.XKM")
                .arg(QString(QStringLiteral(", ?")).repeated(int(schools.size())),
                     // A scoring type the schools differ in is left empty: any level may come.
                     QStringLiteral("CASE WHEN MIN(k.JFLXM) = MAX(k.JFLXM) THEN MIN(k.JFLXM) END AS JFLXM, "
                                    "CASE WHEN MIN(k.JFLXM2) = MAX(k.JFLXM2) THEN MIN(k.JFLXM2) END AS JFLXM2, "
                                    "CASE WHEN MIN(k.JFLXM3) = MAX(k.JFLXM3) THEN MIN(k.JFLXM3) END AS JFLXM3")),
            binds));
    }
    case cj::StoredRows:
        return ProcResult::FromPacket(StoredRowsOf(call, call.Text("node").trimmed()));
    case cj::StoredRowsOfStudents: {
        // An import asks once for its sheet: a row per student op 24 would answer (XH, ANSWER op
        // 24's packet), none for one it refuses, whom the import then asks for alone.
        constexpr int kMaxStudents = 1000;
        const QJsonArray numbers = BatchArray(call.Text("node"), kMaxStudents, 32,
                                              QStringLiteral("学号列表不正确：一次最多读取%1名学生的成绩").arg(kMaxStudents));
        AnswerBudget budget;
        QList<QVariantList> rows;
        for (const QJsonValue& xh : numbers) {
            QByteArray answer;
            try {
                answer = StoredRowsOf(call, xh.toString().trimmed());
            } catch (const AppError&) {
                continue;
            }
            budget.Take(answer);
            rows.append({xh.toString(), answer});
        }
        return ProcResult::FromPacket(Packet(db, {Field(QStringLiteral("XH"), ColumnType::Text, 21), Field(QStringLiteral("ANSWER"), ColumnType::Blob)},
                                             {ColumnType::Text, ColumnType::Blob}, rows));
    }
    default:
        UnknownOperation(call);
    }
}

// op 11: the class's grades of the course, exam type and term, deleted after the checks each
// row's delete makes; one refused row leaves them all.
ProcResult DeleteClassGrades(const ProcCall& call)
{
    const ClassOf c = RequireClass(call);
    const QString exam = call.Text("exam").trimmed(), course = call.Text("course").trimmed();
    if (course.isEmpty() || exam.isEmpty())
        throw AppError(QStringLiteral("请选择要删除成绩的课程和考试类型"));
    const QString refusal = grades::ChangeRefusal(call.Db, exam);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    rights::RequireGradeEntryScope(call.Db, call.Session, c.Bjbh, course, kWhole, c.Xn, c.Xq);
    QStringList columns;
    for (const QString& name : RowColumns())
        columns << QStringLiteral("c.") + name;
    const ExamKind e = ExamOfClassTerm(call.Db, c.Bjbh, c.Xn, c.Xq, exam);
    const QList<QVariantList> rows =
        call.Db.Rows(QStringLiteral("SELECT %1 FROM %2 c WHERE c.XH IN (%3) AND c.XKM = ? AND %4 AND c.XN = ? AND c.XQ = ? "
                                    "ORDER BY c.ID")
                         .arg(columns.join(QStringLiteral(", ")), kGrades, kClassStudents, ExamRows(e)),
                     QVariantList{c.Xxdm, c.Bjbh, course} + ExamBinds(e) + QVariantList{c.Xn, c.Xq});
    for (const QVariantList& row : rows)
        DeleteRow(call, row);
    return ProcResult::FromPacket(Packet(call.Db, {Field(QStringLiteral("DELETED"), ColumnType::Integer)}, {ColumnType::Integer},
                                         {{int(rows.size())}}));
}

} // namespace

namespace grades {

void RequireGradeType(Store& db, const QString& cjlxm)
{
    if (HasTable(db, "MB_CJLX") && db.Scalar(QStringLiteral("SELECT 1 FROM MB_CJLX WHERE CJLXM = ?"), {cjlxm}).isNull())
        throw AppError(QStringLiteral("成绩类型\"%1\"不在成绩类型代码表中").arg(Shown(cjlxm)));
}

QString ChangeRefusal(Store& db, const QString& examType, qint64 id)
{
    if (examType == QLatin1String("24"))
        return QStringLiteral("模块成绩只能在模块成绩录入中修改，并经审核!");
    if (!EntryExamType(examType))
        return QStringLiteral("考试类型\"%1\"的成绩不能在成绩录入中修改!").arg(Shown(examType));
    // A reviewed row is locked, where the grades carry a review.
    if (id > 0 && db.GetSchema().Table(kGrades)->Column(QStringLiteral("SFSH"))
        && TextOf(db.Scalar(QStringLiteral("SELECT SFSH FROM %1 WHERE ID = ?").arg(kGrades), {id})) == Yes())
        return QStringLiteral("该成绩已审核，不能修改或删除!");
    return QString();
}

} // namespace grades

void AddGradeProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(cj::Proc, Right())
                     .Open({cj::StudentGrades, cj::ClassCourses, cj::ClassStudents, cj::HasSubItems, cj::CourseGrades, cj::SubItems,
                            cj::SubItemGrades, cj::CoursesOfClass, cj::ImportCourses, cj::ImportSubItems, cj::GradeCourses,
                            cj::StoredRows, cj::StoredRowsOfStudents},
                           OpenGrades)
                     .OpenWrites(cj::DeleteAll, DeleteClassGrades));
    registry.Add(Procedure(save::Proc, Right()).Exec(save::Store, StoreGrade).Exec(save::Delete, DeleteGrade).Exec(save::StoreMany, StoreGrades));
}

} // namespace server::procs
