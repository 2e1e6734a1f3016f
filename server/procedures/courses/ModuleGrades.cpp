// The senior module grades on the server: "open_xs_cj_gz" and "open_xs_cj_gz_save" (a student's
// grade, study record and credit of a module, their review) and the make-ups of the current and
// the previous term ("open_xs_cj_bk", "open_xs_cj_bk_save").
//
// A student has one record of each kind per module: a store with ids 0, or sent again, changes
// the records there are. A reviewed credit locks all three against every write but the review
// itself; only holders of 1304 review, and only a record with a score (and, where the county asks
// for it, a complete study record). The reads answer only the module's records, so that a page
// deleting what its grid no longer carries never reaches another module's.
#include "server/procedures/courses/Modules.h"
#include "server/core/Guid.h"

#include "server/procedures/ProcSupport.h"
#include "server/procedures/courses/Courses.h"
#include "server/procedures/courses/Grades.h"
#include "server/procedures/records/Records.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"
#include "protocol/GradeScores.h"
#include "protocol/Modules.h"
#include "protocol/Terms.h"
#include "protocol/UserKind.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"

#include <optional>
#include <tuple>

namespace server::procs {

namespace {

using namespace modules;
namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;
namespace bk = protocol::open_xs_cj_bk;
namespace bks = protocol::open_xs_cj_bk_save;
namespace hk = protocol::open_hk_ks_jbxx_query;

constexpr int kEntryNode = rights::kGradeEntryNode;
constexpr int kReviewNode = 1304;

const QString kGrades = QLatin1String(records::kGrades);
const QString kCredits = QLatin1String(records::kCredits);
const QString kStudy = QLatin1String(kStudyRecords);
const QString kReviewed = QStringLiteral("成绩已审核不能修改!");
constexpr int kMakeUpRemarkWidth = 400;
constexpr int kReviewRemarkWidth = 50;

// The courses some of whose modules may count as another credit type.
bool TypeChangeable(const QString& xkm)
{
    static const QStringList courses{QStringLiteral("050"), QStringLiteral("090"), QStringLiteral("110"), QStringLiteral("120"),
                                     QStringLiteral("130")};
    return courses.contains(xkm);
}

struct Pupil {
    QString Xh, Xxdm, Bjbh, Njm, Name, School;
};

Pupil RequirePupil(const ProcCall& call, const QString& xh)
{
    const QList<QVariantList> rows = call.Db.Rows(QStringLiteral("SELECT s.XH, s.XXDM, s.BJBH, s.NJM, s.XM, x.XXMC FROM XS_JBXX s "
                                                                 "LEFT JOIN %1 x ON x.XXDM = s.XXDM WHERE s.XH = ?")
                                                      .arg(QLatin1String(core::kSchoolTable)),
                                                  {xh});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("学号为%1的学生不存在").arg(Shown(xh)));
    const QVariantList& r = rows[0];
    const Pupil p{TextOf(r[0]), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5])};
    rights::RequireSchoolScope(call, p.Xxdm);
    return p;
}

// A student whose module records may be written: in scope and not graduated (a graduate's
// records stay as they were).
Pupil RequireWritablePupil(const ProcCall& call, const QString& xh)
{
    const Pupil p = RequirePupil(call, xh);
    RequireNotGraduated(call.Db, p.Xh);
    return p;
}

// A school user writes a student's module records as the module's teacher in his class or
// teaching class, or with a grant of the class and module.
void RequireModuleEntry(const ProcCall& call, const Pupil& p, const QString& xkm, const QString& mkm)
{
    if (!protocol::IsSchoolUser(call.Session.UserKind))
        return;
    const QString id = call.Session.UserId;
    if (call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_MK WHERE BJBH = ? AND XKM = ? AND MKM = ? AND RKJS_GUID = ?"),
                       {p.Bjbh, xkm, mkm, id})
            .isValid()
        || call.Db.Scalar(QStringLiteral("SELECT 1 FROM XS_XKC_XK e JOIN XX_BJKC_JXB j ON j.GUID_ID = e.JXB_GUID WHERE e.XH = ? AND "
                                         "e.XKM = ? AND e.MKM = ? AND j.USER_ID = ?"),
                          {p.Xh, xkm, mkm, id})
               .isValid())
        return;
    rights::RequireGradeEntryScope(call.Db, call.Session, p.Bjbh, xkm, mkm);
}

struct Module {
    QString Xkm, Mkm, Name, Type;
    int Credits = 0;
};

Module RequireModule(Store& db, const QString& xxdm, const QString& xkm, const QString& mkm)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT MKSM, KCLXM, XF FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = ?"), {xxdm, xkm, mkm});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("本校没有模块%1%2").arg(Shown(xkm), Shown(mkm)));
    return {xkm, mkm, TextOf(rows[0][0]), TextOf(rows[0][1]), rows[0][2].toInt()};
}

// ---- The three records

// One kind of module record: its table, the columns a save writes and how it is found.
struct Kind {
    const char* Id;   // the call's value naming its ID
    QString Table;
    QStringList Values; // the columns the entry writes
    QString Owner;      // "XKM = ? AND <module column> = ?" over XH
};
const Kind kGrade{"IDCJ", kGrades, {QStringLiteral("CJLXM"), QStringLiteral("FS"), QStringLiteral("BZ")},
                  QStringLiteral("KSLXM = '24' AND XKM = ? AND FXM = ?")};
const Kind kStudyRecord{"IDXX",
                        kStudy,
                        {QStringLiteral("XXTD"), QStringLiteral("ZYQK"), QStringLiteral("XXKS"), QStringLiteral("QQKS"), QStringLiteral("QQQK")},
                        QStringLiteral("XKM = ? AND MKM = ?")};
const Kind kCredit{"IDXF", kCredits, {QStringLiteral("XF"), QStringLiteral("XFLXM")}, QStringLiteral("XKM = ? AND MKM = ?")};
const Kind* const kKinds[] = {&kGrade, &kStudyRecord, &kCredit};
// The make-up page's remark (up to 400 characters) is the credit's, the remark the review shows.
const Kind kCreditRemark{"IDXF", kCredits, {QStringLiteral("BZ")}, QStringLiteral("XKM = ? AND MKM = ?")};

// A stored record: ID, XH, the module, then the kind's values.
struct Stored {
    qint64 Id = 0;
    QString Xh, Xkm, Mkm, Xn, Xq, Sfsh;
    QVariantMap Values;
};

QString ModuleColumn(const Kind& k)
{
    return &k == &kGrade ? QStringLiteral("FXM") : QStringLiteral("MKM");
}

std::optional<Stored> Read(Store& db, const Kind& k, const QString& where, const QVariantList& binds)
{
    QStringList columns{QStringLiteral("ID"), QStringLiteral("XH"), QStringLiteral("XKM"), ModuleColumn(k), QStringLiteral("XN"),
                        QStringLiteral("XQ"), &k == &kCredit ? QStringLiteral("SFSH") : QStringLiteral("''")};
    columns += k.Values;
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY ID").arg(columns.join(QStringLiteral(", ")), k.Table, where), binds);
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows[0];
    Stored s{r[0].toLongLong(), TextOf(r[1]), TextOf(r[2]), TextOf(r[3]), TextOf(r[4]), TextOf(r[5]), TextOf(r[6]), {}};
    for (int i = 0; i < k.Values.size(); ++i)
        s.Values.insert(k.Values[i], TextOf(r[7 + i]));
    return s;
}

std::optional<Stored> ById(Store& db, const Kind& k, qint64 id)
{
    if (id <= 0)
        return std::nullopt;
    const QString extra = &k == &kGrade ? QStringLiteral(" AND KSLXM = '24'") : QString();
    return Read(db, k, QStringLiteral("ID = ?") + extra, {id});
}

std::optional<Stored> OfModule(Store& db, const Kind& k, const QString& xh, const QString& xkm, const QString& mkm)
{
    return Read(db, k, QStringLiteral("XH = ? AND ") + k.Owner, {xh, xkm, mkm});
}

qint64 IdOf(const ProcCall& call, const Kind& k)
{
    return call.Text(QLatin1String(k.Id)).trimmed().toLongLong();
}

// The student's records of the module, each by its id when sent (it must be his, of the module)
// or else by the module.
struct Records {
    std::optional<Stored> Of[3];
    bool Reviewed() const { return Of[2] && Of[2]->Sfsh == Yes(); }
};

struct Ids {
    qint64 Of[3] = {0, 0, 0};
};

Ids IdsOf(const ProcCall& call)
{
    Ids ids;
    for (int i = 0; i < 3; ++i)
        ids.Of[i] = IdOf(call, *kKinds[i]);
    return ids;
}

Records RecordsOf(const ProcCall& call, const Ids& ids, const QString& xh, const QString& xkm, const QString& mkm)
{
    Records r;
    for (int i = 0; i < 3; ++i) {
        const Kind& k = *kKinds[i];
        const qint64 id = ids.Of[i];
        r.Of[i] = ById(call.Db, k, id);
        if (id > 0 && (!r.Of[i] || r.Of[i]->Xh != xh || r.Of[i]->Xkm != xkm || r.Of[i]->Mkm != mkm))
            throw AppError(QStringLiteral("记录%1不是该学生该模块的记录，不能用它保存").arg(id));
        if (!r.Of[i])
            r.Of[i] = OfModule(call.Db, k, xh, xkm, mkm);
    }
    return r;
}

void RequireNotReviewed(const Records& r)
{
    if (r.Reviewed())
        throw AppError(kReviewed);
}

QVariant Stamped(const QString& column, const QString& value)
{
    if (value.isEmpty())
        return QVariant();
    if (column == QLatin1String("XXKS") || column == QLatin1String("QQKS")) {
        bool ok = false;
        const int n = value.toInt(&ok);
        if (!ok || n < 0)
            throw AppError(QStringLiteral("课时\"%1\"须是不小于0的整数").arg(Shown(value)));
        return n;
    }
    return value;
}

// Writes the kind's values: an update of the stored record (logged where a value changed) or a
// new record of the student and module. Answers its ID.
qint64 Write(const ProcCall& call, const Kind& k, const std::optional<Stored>& stored, const Pupil& p, const Module& m,
             const QString& xn, const QString& xq, const QVariantMap& values)
{
    Store& db = call.Db;
    const QVariant today = Today(db);
    if (stored) {
        QStringList sets;
        QVariantList binds;
        QList<ChangeLogEntry> log;
        for (const QString& c : k.Values) {
            if (!values.contains(c) || values.value(c).toString() == stored->Values.value(c).toString())
                continue;
            sets << c + QStringLiteral(" = ?");
            binds << Stamped(c, values.value(c).toString());
            log.append({c, stored->Values.value(c), values.value(c)});
        }
        if (log.isEmpty())
            return stored->Id;
        db.Exec(QStringLiteral("UPDATE %1 SET %2, XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, ISSEND = '1' WHERE ID = ?")
                    .arg(k.Table, sets.join(QStringLiteral(", "))),
                binds + QVariantList{call.Session.FullName, today, stored->Id});
        WriteChangeLog(db, call.Session, k.Table, QString::number(stored->Id), QStringLiteral("U"), log);
        return stored->Id;
    }
    QVariantMap row{{QStringLiteral("XH"), p.Xh}, {QStringLiteral("XN"), xn}, {QStringLiteral("XQ"), xq}, {QStringLiteral("NJM"), p.Njm},
                    {QStringLiteral("XKM"), m.Xkm}, {QStringLiteral("SXM"), call.Session.SXM}, {QStringLiteral("LRR"), call.Session.FullName},
                    {QStringLiteral("LRRQ"), today}, {QStringLiteral("BS"), QStringLiteral("1")}, {QStringLiteral("ISSEND"), QStringLiteral("1")},
                    {QStringLiteral("GUID_ID"), NewGuid()}, {QStringLiteral("LRXXMC"), p.School}};
    if (&k == &kGrade) {
        row.insert(QStringLiteral("KSLXM"), QLatin1String(kModuleExam));
        row.insert(QStringLiteral("XXDM"), p.Xxdm);
        row.insert(QStringLiteral("XKSM"), TextOf(db.Scalar(QStringLiteral("SELECT XKSM FROM MB_XK WHERE XXDM = ? AND XKM = ?"), {p.Xxdm, m.Xkm})));
        row.insert(QStringLiteral("FXM"), m.Mkm);
        row.insert(QStringLiteral("FXSM"), m.Name);
    } else {
        row.insert(QStringLiteral("MKM"), m.Mkm);
        row.insert(QStringLiteral("MKSM"), m.Name);
        if (&k == &kStudyRecord)
            row.insert(QStringLiteral("XXDM"), p.Xxdm);
        if (&k == &kCredit) {
            row.insert(QStringLiteral("RDUser"), call.Session.FullName);
            row.insert(QStringLiteral("RDRQ"), today);
            row.insert(QStringLiteral("SFSH"), No());
        }
    }
    QList<ChangeLogEntry> log;
    for (const QString& c : k.Values) {
        row.insert(c, Stamped(c, values.value(c).toString()));
        if (!values.value(c).toString().isEmpty())
            log.append({c, QVariant(), values.value(c)});
    }
    QStringList marks;
    QVariantList binds;
    for (auto it = row.constBegin(); it != row.constEnd(); ++it) {
        marks << QStringLiteral("?");
        binds << it.value();
    }
    const QList<QVariantList> inserted = db.Rows(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING ID")
                                                     .arg(k.Table, row.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                                 binds);
    const qint64 id = inserted.isEmpty() ? 0 : inserted[0][0].toLongLong();
    log.prepend({QStringLiteral("MKM"), QVariant(), m.Mkm});
    log.prepend({QStringLiteral("XH"), QVariant(), p.Xh});
    WriteChangeLog(db, call.Session, k.Table, QString::number(id), QStringLiteral("I"), log);
    return id;
}

// The credits: 0 or the module's; -1 (or empty) keeps what is stored (the module's for a new one).
QString Credits(const QString& sent, const std::optional<Stored>& stored, const Module& m)
{
    const QString xf = sent.trimmed();
    if (xf.isEmpty() || xf == QLatin1String("-1"))
        return stored ? stored->Values.value(QStringLiteral("XF")).toString() : QString::number(m.Credits);
    if (xf != QLatin1String("0") && xf != QString::number(m.Credits))
        throw AppError(QStringLiteral("%1的学分只能是0或%2").arg(m.Name).arg(m.Credits));
    return xf;
}

// The credit type: the compulsory, elective and the types a changeable course's module may take.
QString CreditType(const QString& sent, const std::optional<Stored>& stored, const Module& m)
{
    const QString xflxm = sent.trimmed();
    const QString current = stored && !stored->Values.value(QStringLiteral("XFLXM")).toString().isEmpty()
                                ? stored->Values.value(QStringLiteral("XFLXM")).toString()
                                : m.Type;
    if (xflxm.isEmpty() || xflxm == current)
        return current;
    if (!TypeChangeable(m.Xkm) || (xflxm != QLatin1String("1") && xflxm != QLatin1String("3")))
        throw AppError(QStringLiteral("本模块课程不允许修改学分类型,只有化学、信息技术、音乐、美术、体育与健康等科目的部分模块可以修改学分类型！"));
    return xflxm;
}

// A score of the compulsory and elective I types is a whole number from 0 to 100.
void RequireScore(const QString& fs, const QString& xflxm)
{
    if (!protocol::ModuleScoreAllowed(xflxm, fs))
        throw AppError(QStringLiteral("模块测试成绩\"%1\"须是0到100的整数").arg(Shown(fs)));
}

// Which credit type judges the score: the module's own for the grade entry and its import, the
// pupil's row's (as changed) for the make-up page.
enum class ScoreJudge { ModuleType, RowType };

QStringList Answer(const Records& r)
{
    QStringList ids;
    for (const auto& s : r.Of)
        ids << (s ? QString::number(s->Id) : QStringLiteral("0"));
    return ids;
}

// Stores the row's three records after the checks; the credit's review stays as it is.
QStringList StoreRecords(const ProcCall& call, const Ids& ids, const QString& xh, const QString& xkm, const QString& mkm,
                         const QVariantMap& values, const QString& xn, const QString& xq, ScoreJudge judge)
{
    const Pupil p = RequireWritablePupil(call, xh);
    RequireModuleEntry(call, p, xkm, mkm);
    const Module m = RequireModule(call.Db, p.Xxdm, xkm, mkm);
    Records r = RecordsOf(call, ids, p.Xh, xkm, mkm);
    RequireNotReviewed(r);
    // A record is changed by a save of its own term only: the import, which saves for the
    // current term, leaves an earlier term's record as it was.
    for (const auto& stored : r.Of)
        if (stored && (stored->Xn != xn || stored->Xq != xq))
            throw AppError(QStringLiteral("不能修改非当前学期的数据!"));
    QVariantMap all = values;
    all.insert(QStringLiteral("XF"), Credits(values.value(QStringLiteral("XF")).toString(), r.Of[2], m));
    all.insert(QStringLiteral("XFLXM"), CreditType(values.value(QStringLiteral("XFLXM")).toString(), r.Of[2], m));
    RequireScore(all.value(QStringLiteral("FS")).toString(), judge == ScoreJudge::ModuleType ? m.Type : all.value(QStringLiteral("XFLXM")).toString());
    for (int i = 0; i < 3; ++i) {
        const qint64 id = Write(call, *kKinds[i], r.Of[i], p, m, xn, xq, all);
        if (!r.Of[i])
            r.Of[i] = Stored{id, p.Xh, xkm, mkm, xn, xq, No(), {}};
    }
    return Answer(r);
}

QString TermOf(const ProcCall& call, const char* name, const char* setting)
{
    const QString v = call.Text(QLatin1String(name)).trimmed();
    return v.isEmpty() ? Setting(call.Db, QLatin1String(setting)) : v;
}

ProcResult StoreModuleRow(const ProcCall& call)
{
    if (call.Text("KSLXM").trimmed() != QLatin1String(kModuleExam))
        throw AppError(QStringLiteral("模块成绩的考试类型须是模块测试"));
    QVariantMap values;
    for (const char* c : {"CJLXM", "FS", "BZ", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK", "XF", "XFLXM"})
        values.insert(QLatin1String(c), call.Text(QLatin1String(c)).trimmed());
    if (values.value(QStringLiteral("CJLXM")).toString().isEmpty())
        values.insert(QStringLiteral("CJLXM"), QStringLiteral("0"));
    grades::RequireGradeType(call.Db, values.value(QStringLiteral("CJLXM")).toString());
    return ProcResult::FromStrings(StoreRecords(call, IdsOf(call), call.Text("XH").trimmed(), call.Text("XKM").trimmed(),
                                                call.Text("FXM").trimmed(), values, TermOf(call, "XN", core::kCfgSchoolYear),
                                                TermOf(call, "XQ", core::kCfgTerm), ScoreJudge::ModuleType));
}

// Deletes the records of the ids sent, the student's entry checked. The grade entry's delete (its
// bulk delete and the second records it clears) takes a reviewed record too; the import's delete
// of one record refuses it.
ProcResult DeleteModuleRecords(const ProcCall& call)
{
    const bool keepReviewed = call.OpCode == int(save::DeleteOne);
    QStringList deleted;
    for (const Kind* k : kKinds) {
        const std::optional<Stored> s = ById(call.Db, *k, IdOf(call, *k));
        if (!s)
            continue;
        const Pupil p = RequireWritablePupil(call, s->Xh);
        RequireModuleEntry(call, p, s->Xkm, s->Mkm);
        const std::optional<Stored> credit = OfModule(call.Db, kCredit, s->Xh, s->Xkm, s->Mkm);
        if (keepReviewed && credit && credit->Sfsh == Yes())
            throw AppError(kReviewed);
        QList<ChangeLogEntry> log{{QStringLiteral("XH"), s->Xh, QVariant()}, {QStringLiteral("XKM"), s->Xkm, QVariant()},
                                  {QStringLiteral("MKM"), s->Mkm, QVariant()}};
        for (auto it = s->Values.constBegin(); it != s->Values.constEnd(); ++it)
            if (!it.value().toString().isEmpty())
                log.append({it.key(), it.value(), QVariant()});
        call.Db.Exec(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(k->Table), {s->Id});
        WriteChangeLog(call.Db, call.Session, k->Table, QString::number(s->Id), QStringLiteral("D"), log);
        deleted << QString::number(s->Id);
    }
    return ProcResult::FromStrings(deleted);
}

// Sets the credit's review: by holders of 1304 only, "是" only with a score (and a complete study
// record where the county asks for it); the reviewer and date are the session's and the server's.
ProcResult ReviewModuleRecord(const ProcCall& call)
{
    if (!rights::HoldsAnyFunction(call.Db, call.Session, {kReviewNode}))
        throw AppError(QStringLiteral("您没有审核模块学分的权限"));
    const std::optional<Stored> credit = ById(call.Db, kCredit, IdOf(call, kCredit));
    const std::optional<Stored> grade = ById(call.Db, kGrade, IdOf(call, kGrade));
    const std::optional<Stored> anchor = credit ? credit : grade;
    const bool reviewed = call.Text("SFSH").trimmed() == Yes();
    // The review page's year, term and remark as its grid holds them; a remark the make-up page
    // stored longer stays as it is.
    const auto requireText = [&](const char* name, const char* label, int size) {
        const QString fault = protocol::FieldTextFault(QString::fromUtf8(label), call.Text(name).trimmed(), size, true);
        if (!fault.isEmpty())
            throw AppError(fault);
    };
    requireText("XN", "任定学年", 9);
    requireText("XQ", "学期", 2);
    const std::optional<Stored> remark = credit ? ById(call.Db, kCreditRemark, credit->Id) : std::nullopt;
    if (!remark || remark->Values.value(QStringLiteral("BZ")).toString() != call.Text("BZ").trimmed())
        requireText("BZ", "备注", kReviewRemarkWidth);
    // The page sends every changed row: a pupil without records has nothing to take back, and
    // the rows after him are saved.
    if (!anchor) {
        if (reviewed)
            throw AppError(QStringLiteral("该学生尚未录入模块成绩，不能审核"));
        return ProcResult::FromStrings({QStringLiteral("0")});
    }
    const Pupil p = RequireWritablePupil(call, anchor->Xh);
    const Records r = RecordsOf(call, IdsOf(call), p.Xh, anchor->Xkm, anchor->Mkm);
    if (!r.Of[2]) {
        if (reviewed)
            throw AppError(QStringLiteral("学生%1尚未录入模块学分，不能审核").arg(p.Name));
        return ProcResult::FromStrings({QStringLiteral("0")});
    }
    if (reviewed) {
        if (!r.Of[0] || r.Of[0]->Values.value(QStringLiteral("FS")).toString().isEmpty())
            throw AppError(QStringLiteral("学生%1尚未录入模块成绩，不能审核通过!").arg(p.Name));
        if (Flag(call.Db, protocol::SystemSetting::StudyRecordRequired)) {
            bool complete = r.Of[1].has_value();
            for (const QString& c : kStudyRecord.Values)
                complete = complete && !r.Of[1]->Values.value(c).toString().isEmpty();
            if (!complete)
                throw AppError(QStringLiteral("学生%1的课程修习情况未录入完整，不能审核通过!").arg(p.Name));
        }
    }
    const Module m = RequireModule(call.Db, p.Xxdm, anchor->Xkm, anchor->Mkm);
    const Stored& c = *r.Of[2];
    const QString xflxm = CreditType(call.Text("XFLXM"), c, m);
    const QString sfsh = protocol::FlagText(reviewed);
    const QVariant by = reviewed ? QVariant(call.Session.FullName) : QVariant();
    const QVariant on = reviewed ? Today(call.Db) : QVariant();
    const QString bz = call.Text("BZ").trimmed();
    // The reviewer corrects the year and term the credit is recognised in; empty keeps them.
    const QString xn = call.Text("XN").trimmed(), xq = call.Text("XQ").trimmed();
    if (!xn.isEmpty() && !protocol::IsSchoolYear(xn))
        throw AppError(QStringLiteral("学年%1不是有效的学年，应如2024/2025").arg(xn));
    if (!xq.isEmpty() && !protocol::IsTerm(xq))
        throw AppError(QStringLiteral("学期%1不是有效的学期，只能是上或下").arg(xq));
    call.Db.Exec(QStringLiteral("UPDATE %1 SET SFSH = ?, SHUser = ?, SHRQ = ?, XFLXM = ?, BZ = ?, XN = COALESCE(NULLIF(?, ''), XN), "
                                "XQ = COALESCE(NULLIF(?, ''), XQ), XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, "
                                "ISSEND = '1' WHERE ID = ?")
                     .arg(kCredits),
                 {sfsh, by, on, xflxm, bz, xn, xq, call.Session.FullName, Today(call.Db), c.Id});
    WriteChangeLog(call.Db, call.Session, kCredits, QString::number(c.Id), QStringLiteral("U"),
                   {{QStringLiteral("SFSH"), c.Sfsh, sfsh}, {QStringLiteral("XFLXM"), c.Values.value(QStringLiteral("XFLXM")), xflxm}});
    return ProcResult::FromStrings({QString::number(c.Id)});
}

// ---- "open_xs_cj_gz"

// What a school user reads of the module records: the classes he enters grades in (a grant, a
// course or an opened module taught) and the teaching classes he teaches, as the module page's
// tree shows them; a reviewer of the credits (1304) reads the whole school.
bool ReadsWholeSchool(const ProcCall& call)
{
    return !protocol::IsSchoolUser(call.Session.UserKind) || rights::HoldsAnyFunction(call.Db, call.Session, {kReviewNode});
}

bool EntersClass(const ProcCall& call, const QString& bjbh)
{
    return rights::GradeEntryClasses(call.Db, call.Session)->contains(bjbh);
}

bool TeachesTeachingClass(const ProcCall& call, const QString& guid)
{
    return call.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE GUID_ID = ? AND USER_ID = ?"), {guid, call.Session.UserId}).isValid();
}

void RequireClassRead(const ProcCall& call, const QString& classOrTeaching, bool teaching)
{
    if (ReadsWholeSchool(call) || (teaching ? TeachesTeachingClass(call, classOrTeaching) : EntersClass(call, classOrTeaching)))
        return;
    throw AppError(QString::fromUtf8(rights::kOtherClass));
}

void RequirePupilRead(const ProcCall& call, const Pupil& p)
{
    if (ReadsWholeSchool(call) || EntersClass(call, p.Bjbh)
        || call.Db.Scalar(QStringLiteral("SELECT 1 FROM XS_XKC_XK e JOIN XX_BJKC_JXB j ON j.GUID_ID = e.JXB_GUID WHERE e.XH = ? AND j.USER_ID = ?"),
                          {p.Xh, call.Session.UserId})
               .isValid())
        return;
    throw AppError(QString::fromUtf8(rights::kOtherClass));
}

// The students a page lists: the class's in school, or the teaching class's.
QString Students(bool teaching)
{
    return teaching ? QStringLiteral("SELECT e.XH FROM XS_XKC_XK e WHERE e.JXB_GUID = ?")
                    : QStringLiteral("SELECT s.XH FROM XS_JBXX s WHERE s.XXDM = ? AND s.BJBH = ? AND s.XSZT = '01'");
}

QVariantList StudentBinds(const ProcCall& call, bool teaching)
{
    return teaching ? QVariantList{call.Text("class")} : QVariantList{call.Text("school"), call.Text("class")};
}

AnswerColumn Col(const QString& expr, const QString& name, ColumnType type = ColumnType::Text, int size = 30)
{
    return {expr, name, type, size};
}

// Ops 23 and 24: the classes of the grade a module import may write, each with the module's
// credits and type: the classes that opened it in the term, or its teaching classes; a school
// user his own (as teacher, or granted the class and module).
ProcResult ImportClassList(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), xkm = call.Text("XKM"), mkm = call.Text("MKM"), njm = call.Text("grade");
    const Module m = RequireModule(db, xxdm, xkm, mkm);
    const bool teacherOnly = protocol::IsSchoolUser(call.Session.UserKind);
    QList<QVariantList> rows;
    if (call.OpCode == gz::ImportTeaching) {
        for (const QVariantList& j : db.Rows(QStringLiteral("SELECT GUID_ID, JXBMC, USER_ID FROM XX_BJKC_JXB WHERE XXDM = ? AND XKM = ? AND "
                                                            "MKM = ? AND NJM = ? AND XN = ? AND XQ = ? ORDER BY JXBMC, ID"),
                                             {xxdm, xkm, mkm, njm, call.Text("year"), call.Text("term")}))
            if (!teacherOnly || TextOf(j[2]) == call.Session.UserId)
                rows.append({j[0], j[1], m.Credits, m.Type});
    } else {
        for (const QVariantList& o : db.Rows(QStringLiteral("SELECT o.BJBH, b.BJMC, o.RKJS_GUID FROM XX_BJKC_MK o JOIN XX_BJ b ON b.BJBH = o.BJBH "
                                                            "AND b.XN = o.XN AND b.XQ = o.XQ WHERE o.XXDM = ? AND o.XKM = ? AND o.MKM = ? "
                                                            "AND o.NJM = ? AND o.XN = ? AND o.XQ = ? ORDER BY o.BJBH"),
                                             {xxdm, xkm, mkm, njm, call.Text("year"), call.Text("term")})) {
            bool entered = !teacherOnly || TextOf(o[2]) == call.Session.UserId;
            if (!entered) {
                try {
                    rights::RequireGradeEntryScope(db, call.Session, TextOf(o[0]), xkm, mkm);
                    entered = true;
                } catch (const AppError&) {
                }
            }
            if (entered)
                rows.append({o[0], o[1], m.Credits, m.Type});
        }
    }
    return ProcResult::FromPacket(Packet(db,
                                         {Field(QStringLiteral("BJBH"), ColumnType::Text, 36), Field(QStringLiteral("BJMC"), ColumnType::Text, 40),
                                          Field(QStringLiteral("XF"), ColumnType::Integer, 0), Field(QStringLiteral("KCLXM"), ColumnType::Text, 2)},
                                         {ColumnType::Text, ColumnType::Text, ColumnType::Integer, ColumnType::Text}, rows));
}

// Op 25: one student's records of the module, one row a credit with its grade and study record
// (a grade without a credit on a row of its own), so that an import updates the one it keeps.
ProcResult StudentModuleRecords(const ProcCall& call)
{
    const Pupil p = RequirePupil(call, call.Text("XH"));
    RequirePupilRead(call, p);
    const QString xkm = call.Text("XKM"), mkm = call.Text("MKM");
    const QString row = QStringLiteral("SELECT %1, COALESCE(g.ID, 0), COALESCE(k.ID, 0), COALESCE(f.ID, 0), COALESCE(f.MKSM, g.FXSM), "
                                       "COALESCE(f.SFSH, ?), COALESCE(f.XN, g.XN), COALESCE(f.XQ, g.XQ), %2.XH, g.FS, g.BZ, g.XKPXH, k.XXTD, "
                                       "k.ZYQK, k.XXKS, k.QQKS, k.QQQK, f.XF, f.XFLXM ");
    const QString study = QStringLiteral("LEFT JOIN %1 k ON k.XH = %2.XH AND k.XKM = %2.XKM AND k.MKM = %3 ").arg(kStudy);
    QList<QVariantList> rows = call.Db.Rows(
        row.arg(QStringLiteral("f.ID"), QStringLiteral("f"))
            + QStringLiteral("FROM %1 f LEFT JOIN %2 g ON g.XH = f.XH AND g.KSLXM = '24' AND g.XKM = f.XKM AND g.FXM = f.MKM ").arg(kCredits, kGrades)
            + study.arg(QStringLiteral("f"), QStringLiteral("f.MKM")) + QStringLiteral("WHERE f.XH = ? AND f.XKM = ? AND f.MKM = ? ORDER BY f.ID"),
        {No(), p.Xh, xkm, mkm});
    rows += call.Db.Rows(row.arg(QStringLiteral("g.ID"), QStringLiteral("g"))
                             + QStringLiteral("FROM %1 g LEFT JOIN %2 f ON 1 = 0 ").arg(kGrades, kCredits)
                             + study.arg(QStringLiteral("g"), QStringLiteral("g.FXM"))
                             + QStringLiteral("WHERE g.XH = ? AND g.KSLXM = '24' AND g.XKM = ? AND g.FXM = ? AND NOT EXISTS (SELECT 1 FROM %1 c "
                                              "WHERE c.XH = g.XH AND c.XKM = g.XKM AND c.MKM = g.FXM) ORDER BY g.ID")
                                   .arg(kCredits),
                         {No(), p.Xh, xkm, mkm});
    QList<TFieldDef> fields;
    QList<ColumnType> types;
    const auto add = [&](const char* name, ColumnType type, int size) {
        fields << Field(QLatin1String(name), type, size);
        types << type;
    };
    for (const char* id : {"ID", "IDCJ", "IDXX", "IDXF"})
        add(id, ColumnType::Integer, 0);
    add("MKSM", ColumnType::Text, 30);
    add("SFSH", ColumnType::Text, 2);
    add("XN", ColumnType::Text, 9);
    add("XQ", ColumnType::Text, 2);
    add("XH", ColumnType::Text, 21);
    add("FS", ColumnType::Text, 10);
    add("BZ", ColumnType::Text, 40);
    add("XKPXH", ColumnType::Integer, 0);
    add("XXTD", ColumnType::Text, 200);
    add("ZYQK", ColumnType::Text, 400);
    add("XXKS", ColumnType::Integer, 0);
    add("QQKS", ColumnType::Integer, 0);
    add("QQQK", ColumnType::Text, 400);
    add("XF", ColumnType::Integer, 0);
    add("XFLXM", ColumnType::Text, 1);
    return ProcResult::FromPacket(Packet(call.Db, fields, types, rows));
}

ProcResult OpenModuleData(const ProcCall& call)
{
    Store& db = call.Db;
    const QString xxdm = call.Text("school"), xkm = call.Text("XKM"), mkm = call.Text("MKM");
    rights::RequireSchoolScope(call, xxdm);
    const bool teaching = call.OpCode == gz::TeachingStudents || call.OpCode == gz::TeachingCredits || call.OpCode == gz::TeachingGrade;
    if (teaching && db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJKC_JXB WHERE GUID_ID = ? AND XXDM = ?"), {call.Text("class"), xxdm}).isNull())
        throw AppError(QStringLiteral("该教学班不是本校的教学班"));
    const bool ofClass = call.OpCode == gz::ClassStudents || call.OpCode == gz::ClassCredits || call.OpCode == gz::ClassGrade;
    if (teaching || ofClass)
        RequireClassRead(call, call.Text("class"), teaching);
    switch (call.OpCode) {
    case gz::ClassStudents:
    case gz::TeachingStudents:
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("s.XH", "XH", ColumnType::Text, 21), Col("s.BNBH", "BNBH", ColumnType::Text, 10), Col("s.XJFH", "XJFH", ColumnType::Text, 20),
             Col("s.XM", "XM"), Col("k.XKPXH", "XKPXH", ColumnType::Integer, 0), Col("s.BJBH", "BJBH", ColumnType::Text, 8),
             Col("s.NJM", "NJM", ColumnType::Text, 2), Col("b.BJMC", "BJMC", ColumnType::Text, 20), Col("m.XF", "XF", ColumnType::Integer, 0)},
            QStringLiteral("FROM XS_JBXX s JOIN XX_KC_MK m ON m.XXDM = s.XXDM AND m.XKM = ? AND m.MKM = ? "
                           "LEFT JOIN XX_BJ b ON b.XXDM = s.XXDM AND b.BJBH = s.BJBH AND b.XN = ? AND b.XQ = ? "
                           "LEFT JOIN XX_BJKC k ON k.BJBH = s.BJBH AND k.XN = ? AND k.XQ = ? AND k.XKM = m.XKM "
                           "WHERE s.XSZT = '01' AND s.XH IN (%1) ORDER BY s.BJBH, s.BNBH, s.XH")
                .arg(Students(teaching)),
            QVariantList{xkm, mkm, call.Text("year"), call.Text("term"), call.Text("year"), call.Text("term")} + StudentBinds(call, teaching)));
    case gz::StudentGrades: {
        const Pupil p = RequirePupil(call, call.Text("XH"));
        RequirePupilRead(call, p);
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("ID", "ID", ColumnType::Integer, 0), Col("XH", "XH", ColumnType::Text, 21), Col("FXSM", "MKSM"), Col("CJLXM", "CJLXM", ColumnType::Text, 1),
             Col("FS", "FS", ColumnType::Text, 10), Col("BZ", "BZ", ColumnType::Text, 40), Col("LRR", "LRR"),
             Col("LRRQ", "LRRQ", ColumnType::DateTime, 0), Col("XGR", "XGR"), Col("XGRQ", "XGRQ", ColumnType::DateTime, 0),
             Col("XN", "XN", ColumnType::Text, 9), Col("XQ", "XQ", ColumnType::Text, 2)},
            QStringLiteral("FROM %1 WHERE XH = ? AND KSLXM = '24' AND XKM = ? AND FXM = ? ORDER BY ID").arg(kGrades), {p.Xh, xkm, mkm}));
    }
    case gz::StudentStudy: {
        const Pupil p = RequirePupil(call, call.Text("XH"));
        RequirePupilRead(call, p);
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("ID", "ID", ColumnType::Integer, 0), Col("XH", "XH", ColumnType::Text, 21), Col("MKSM", "MKSM"), Col("XXTD", "XXTD", ColumnType::Text, 200),
             Col("ZYQK", "ZYQK", ColumnType::Text, 400), Col("XXKS", "XXKS", ColumnType::Integer, 0), Col("QQKS", "QQKS", ColumnType::Integer, 0),
             Col("QQQK", "QQQK", ColumnType::Text, 400), Col("XN", "XN", ColumnType::Text, 9), Col("XQ", "XQ", ColumnType::Text, 2)},
            QStringLiteral("FROM %1 WHERE XH = ? AND XKM = ? AND MKM = ? ORDER BY ID").arg(kStudy), {p.Xh, xkm, mkm}));
    }
    case gz::ClassCredits:
    case gz::TeachingCredits:
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("XH", "XH", ColumnType::Text, 21), Col("ID", "ID", ColumnType::Integer, 0), Col("MKSM", "MKSM"),
             Col("XFLXM", "XFLXM", ColumnType::Text, 1), Col("XF", "XF", ColumnType::Text, 10), Col("SFSH", "SFSH", ColumnType::Text, 2),
             Col("XN", "XN", ColumnType::Text, 9), Col("XQ", "XQ", ColumnType::Text, 2), Col("BZ", "BZ", ColumnType::Text, 200),
             Col("RDUser", "RDUser"), Col("RDRQ", "RDRQ", ColumnType::Date, 0), Col("SHUser", "SHUser"), Col("SHRQ", "SHRQ", ColumnType::Date, 0)},
            QStringLiteral("FROM %1 WHERE XKM = ? AND MKM = ? AND XH IN (%2) ORDER BY XH, ID").arg(kCredits, Students(teaching)),
            QVariantList{xkm, mkm} + StudentBinds(call, teaching)));
    case gz::TypeChangeable:
        return ProcResult::FromPacket(SelectPacket(db, {Col("?", "SFKG", ColumnType::Text, 2)}, QString(), {protocol::FlagText(TypeChangeable(xkm))}));
    case gz::ClassGrade:
    case gz::TeachingGrade: {
        const QString from = teaching ? QStringLiteral("FROM XX_BJKC_JXB c LEFT JOIN MB_NJ n ON n.NJM = c.NJM WHERE c.GUID_ID = ?")
                                      : QStringLiteral("FROM XX_BJ c LEFT JOIN MB_NJ n ON n.NJM = c.NJM WHERE c.BJBH = ? AND c.XN = ? AND c.XQ = ?");
        const QVariantList binds = teaching ? QVariantList{call.Text("class")} : QVariantList{call.Text("class"), call.Text("year"), call.Text("term")};
        return ProcResult::FromPacket(SelectPacket(db, {Col("c.NJM", "NJM", ColumnType::Text, 2), Col("n.NJSM", "NJSM", ColumnType::Text, 20)}, from, binds));
    }
    case gz::ImportClasses:
    case gz::ImportTeaching:
        return ImportClassList(call);
    case gz::StudentRecords:
        return StudentModuleRecords(call);
    case gz::Requirement: {
        // The course's minimum credits are what the school's module set-up of the course adds up
        // to: its compulsory modules, and its elective IA modules, which both the arts and the
        // science track take.
        const auto sum = [](const char* kclxm) {
            return QStringLiteral("(SELECT COALESCE(SUM(t.XF), 0) FROM XX_KC_MK t WHERE t.XXDM = m.XXDM AND t.XKM = m.XKM AND t.KCLXM = '%1')")
                .arg(QLatin1String(kclxm));
        };
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("m.XF", "XF", ColumnType::Integer, 0), Col(sum("1"), "BXXF", ColumnType::Integer, 0), Col(sum("2"), "WK1AXF", ColumnType::Integer, 0),
             Col(sum("2"), "LK1AXF", ColumnType::Integer, 0)},
            QStringLiteral("FROM XX_KC_MK m WHERE m.XXDM = ? AND m.XKM = ? AND m.MKM = ?"), {xxdm, xkm, mkm}));
    }
    case gz::StudentCredits: {
        const Pupil p = RequirePupil(call, call.Text("XH"));
        RequirePupilRead(call, p);
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("c.XH", "XH", ColumnType::Text, 21), Col("s.XM", "XM"), Col("c.NJM", "NJM", ColumnType::Text, 2), Col("c.MKSM", "MKSM"),
             Col("c.XF", "XF", ColumnType::Text, 10), Col("c.XFLXM", "XFLXM", ColumnType::Text, 1), Col("c.XN", "XN", ColumnType::Text, 9),
             Col("c.XQ", "XQ", ColumnType::Text, 2), Col("c.BZ", "BZ", ColumnType::Text, 200), Col("c.SFSH", "SFSH", ColumnType::Text, 2),
             Col("c.RDUser", "RDUser"), Col("c.RDRQ", "RDRQ", ColumnType::Date, 0), Col("c.LRXXMC", "LRXXMC", ColumnType::Text, 60)},
            QStringLiteral("FROM %1 c JOIN XS_JBXX s ON s.XH = c.XH WHERE c.XH = ? AND c.XKM = ? ORDER BY c.XN, c.XQ, c.MKM").arg(kCredits),
            {p.Xh, xkm}));
    }
    default:
        UnknownOperation(call);
    }
}

// ---- Make-ups

// The current or the previous term, which the make-up page may write.
void RequireMakeUpTerm(const ProcCall& call, const QString& xn, const QString& xq)
{
    const QString year = Setting(call.Db, QLatin1String(core::kCfgSchoolYear)), term = Setting(call.Db, QLatin1String(core::kCfgTerm));
    const bool first = term == QStringLiteral("上");
    const QString lastYear = first ? courses::YearBefore(year) : year, lastTerm = first ? QStringLiteral("下") : QStringLiteral("上");
    if (!(xn == year && xq == term) && !(xn == lastYear && xq == lastTerm))
        throw AppError(QStringLiteral("只能登记当前学期或上一学期的补(缺、缓)考成绩"));
}

void RequireMakeUpType(const ProcCall& call)
{
    if (protocol::IsSchoolUser(call.Session.UserKind))
        throw AppError(QStringLiteral("学校普通用户不能录入补(缓、缺)考成绩"));
    const QString cjlxm = call.Text("CJLXM").trimmed();
    if (cjlxm != QLatin1String("1") && cjlxm != QLatin1String("3") && cjlxm != QLatin1String("4"))
        throw AppError(QStringLiteral("成绩类型必须设置为补、缓或缺考"));
}

ProcResult OpenMakeUps(const ProcCall& call)
{
    Store& db = call.Db;
    if (protocol::IsSchoolUser(call.Session.UserKind))
        throw AppError(QString::fromUtf8(protocol::kMakeUpsAdminsOnly));
    rights::RequireSchoolScope(call, call.Text("school"));
    const Pupil p = RequirePupil(call, call.Text("XH"));
    if (p.Xxdm != call.Text("school"))
        throw AppError(QString::fromUtf8(rights::kOtherSchool));
    const QVariantList terms{call.Text("year"), call.Text("term"), call.Text("lastYear"), call.Text("lastTerm")};
    const QString ofTerms = QStringLiteral("((%1.XN = ? AND %1.XQ = ?) OR (%1.XN = ? AND %1.XQ = ?))");
    if (call.OpCode == bk::CourseGrades)
        return ProcResult::FromPacket(SelectPacket(
            db,
            {Col("c.FXSM", "FXSM", ColumnType::Text, 20), Col("c.NJM", "NJM", ColumnType::Text, 2), Col("c.XN", "XN", ColumnType::Text, 9),
             Col("c.XQ", "XQ", ColumnType::Text, 2), Col("c.KSLXM", "KSLXM", ColumnType::Text, 2), Col("c.FS", "FS", ColumnType::Text, 10),
             Col("c.ZHPJ", "ZHPJ", ColumnType::Text, 10), Col("c.CJLXM", "CJLXM", ColumnType::Text, 1), Col("c.BZ", "BZ", ColumnType::Text, 40),
             Col("c.LRR", "LRR"), Col("c.LRRQ", "LRRQ", ColumnType::DateTime, 0), Col("c.XGR", "XGR"), Col("c.XGRQ", "XGRQ", ColumnType::DateTime, 0),
             Col("c.XH", "XH", ColumnType::Text, 21), Col("c.ID", "ID", ColumnType::Integer, 0), Col("c.FXM", "FXM", ColumnType::Text, 3),
             Col("c.XKM", "XKM", ColumnType::Text, 3)},
            QStringLiteral("FROM %1 c WHERE c.XH = ? AND c.KSLXM <> '24' AND %2 ORDER BY c.XN, c.XQ, c.XKPXH, c.XKM, c.FXM").arg(kGrades, ofTerms.arg(QStringLiteral("c"))),
            QVariantList{p.Xh} + terms));
    // One row per module of a credit of the two terms, with its grade and study record.
    return ProcResult::FromPacket(SelectPacket(
        db,
        {Col("f.MKM", "FXM", ColumnType::Text, 3), Col("f.MKSM", "FXSM"), Col("f.XFLXM", "XFLXM", ColumnType::Text, 1),
         Col("f.XF", "XF", ColumnType::Text, 10), Col("g.FS", "FS", ColumnType::Text, 10), Col("g.CJLXM", "CJLXM", ColumnType::Text, 1),
         Col("k.XXTD", "XXTD", ColumnType::Text, 200), Col("k.ZYQK", "ZYQK", ColumnType::Text, 400), Col("k.XXKS", "XXKS", ColumnType::Integer, 0),
         Col("k.QQKS", "QQKS", ColumnType::Integer, 0), Col("k.QQQK", "QQQK", ColumnType::Text, 400),
         Col("f.BZ", "BZ", ColumnType::Text, kMakeUpRemarkWidth),
         Col("g.LRR", "LRR"), Col("g.LRRQ", "LRRQ", ColumnType::DateTime, 0), Col("g.XGR", "XGR"), Col("g.XGRQ", "XGRQ", ColumnType::DateTime, 0),
         Col("m.XF", "XF_MAX", ColumnType::Integer, 0), Col("COALESCE(g.ID, 0)", "IDCJ", ColumnType::Integer, 0),
         Col("COALESCE(k.ID, 0)", "IDXX", ColumnType::Integer, 0), Col("f.ID", "IDXF", ColumnType::Integer, 0), Col("f.XH", "XH", ColumnType::Text, 21),
         Col("f.NJM", "NJM", ColumnType::Text, 2), Col("f.XN", "XN", ColumnType::Text, 9), Col("f.XQ", "XQ", ColumnType::Text, 2),
         Col("f.XKM", "XKM", ColumnType::Text, 3), Col("f.SFSH", "SFSH", ColumnType::Text, 2)},
        QStringLiteral("FROM %1 f LEFT JOIN %2 g ON g.XH = f.XH AND g.KSLXM = '24' AND g.XKM = f.XKM AND g.FXM = f.MKM "
                       "LEFT JOIN %3 k ON k.XH = f.XH AND k.XKM = f.XKM AND k.MKM = f.MKM "
                       "LEFT JOIN XX_KC_MK m ON m.XXDM = ? AND m.XKM = f.XKM AND m.MKM = f.MKM "
                       "WHERE f.XH = ? AND f.MKM IS NOT NULL AND f.MKM <> '' AND %4 ORDER BY f.XN, f.XQ, f.XKM, f.MKM")
            .arg(kCredits, kGrades, kStudy, ofTerms.arg(QStringLiteral("f"))),
        QVariantList{p.Xxdm, p.Xh} + terms));
}

// op 1: a course grade of the current or previous term made a make-up, deferred or absent grade.
ProcResult SaveCourseMakeUp(const ProcCall& call)
{
    RequireMakeUpType(call);
    const qint64 id = call.Text("ID").trimmed().toLongLong();
    const QList<QVariantList> rows = call.Db.Rows(
        QStringLiteral("SELECT XH, KSLXM, XN, XQ, FS, ZHPJ, CJLXM, BZ, XKM, FXM FROM %1 WHERE ID = ?").arg(kGrades), {id});
    if (rows.isEmpty())
        throw AppError(QStringLiteral("成绩记录%1不存在，可能已被其它用户删除").arg(id));
    const QVariantList& r = rows[0];
    const QString refusal = grades::ChangeRefusal(call.Db, TextOf(r[1]), id);
    if (!refusal.isEmpty())
        throw AppError(refusal);
    RequireWritablePupil(call, TextOf(r[0]));
    RequireMakeUpTerm(call, TextOf(r[2]), TextOf(r[3]));
    const QString fs = call.Text("FS").trimmed(), zhpj = call.Text("ZHPJ").trimmed(), bz = call.Text("BZ").trimmed();
    if (fs.isEmpty() && zhpj.isEmpty())
        throw AppError(QStringLiteral("分数不能为空！"));
    if (protocol::TextTooLong(fs, 10) || protocol::TextTooLong(zhpj, 10) || protocol::TextTooLong(bz, 40))
        throw AppError(QStringLiteral("成绩不能超过10个字符，备注不能超过40个字符"));
    // A course's make-up score is free text of one line, named by the make-up page's captions.
    for (const auto& [value, caption] : {std::pair{fs, "考试考查"}, std::pair{zhpj, "总评成绩"}}) {
        const QString refusal = protocol::ScoreRefusal(QString::fromUtf8(caption), value);
        if (!refusal.isEmpty())
            throw AppError(refusal);
    }
    const QStringList names{QStringLiteral("FS"), QStringLiteral("ZHPJ"), QStringLiteral("CJLXM"), QStringLiteral("BZ")};
    const QStringList now{fs, zhpj, call.Text("CJLXM").trimmed(), bz};
    QList<ChangeLogEntry> log;
    for (int i = 0; i < names.size(); ++i)
        if (TextOf(r[4 + i]) != now[i])
            log.append({names[i], TextOf(r[4 + i]), now[i]});
    call.Db.Exec(QStringLiteral("UPDATE %1 SET FS = ?, ZHPJ = ?, CJLXM = ?, BZ = ?, XGR = ?, XGRQ = ?, "
                                "BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, ISSEND = '1' WHERE ID = ?")
                     .arg(kGrades),
                 {fs, zhpj, now[2], bz, call.Session.FullName, Today(call.Db), id});
    if (!log.isEmpty())
        WriteChangeLog(call.Db, call.Session, kGrades, QString::number(id), QStringLiteral("U"), log);
    return ProcResult::FromStrings({QString::number(id)});
}

// op 2: a module's records of one student, found by the credit's id; the grade and study record
// sent must be his of that module.
ProcResult SaveModuleMakeUp(const ProcCall& call)
{
    RequireMakeUpType(call);
    const std::optional<Stored> credit = ById(call.Db, kCredit, call.Text("IDXF").trimmed().toLongLong());
    const std::optional<Stored> grade = ById(call.Db, kGrade, call.Text("ID").trimmed().toLongLong());
    const std::optional<Stored> anchor = credit ? credit : grade;
    if (!anchor)
        throw AppError(QStringLiteral("该模块成绩不存在，可能已被其它用户删除"));
    RequireMakeUpTerm(call, anchor->Xn, anchor->Xq);
    if (call.Text("FS").trimmed().isEmpty())
        throw AppError(QStringLiteral("分数不能为空！"));
    // A module's make-up stands only with its whole study record, as the page asks.
    for (const char* c : {"XXTD", "ZYQK", "XXKS", "QQKS", "QQQK"})
        if (call.Text(QLatin1String(c)).trimmed().isEmpty())
            throw AppError(QStringLiteral("学生%1的成绩和课程修习情况不完整，无法保存！")
                               .arg(TextOf(call.Db.Scalar(QStringLiteral("SELECT XM FROM XS_JBXX WHERE XH = ?"), {anchor->Xh}))));
    const QString bz = call.Text("BZ").trimmed();
    if (protocol::TextTooLong(bz, kMakeUpRemarkWidth))
        throw AppError(QStringLiteral("备注不能超过%1个字符").arg(kMakeUpRemarkWidth));
    QVariantMap values;
    for (const char* c : {"CJLXM", "FS", "XXTD", "ZYQK", "XXKS", "QQKS", "QQQK", "XF", "XFLXM"})
        values.insert(QLatin1String(c), call.Text(QLatin1String(c)).trimmed());
    Ids ids;
    ids.Of[0] = grade ? grade->Id : 0;
    ids.Of[1] = call.Text("IDXX").trimmed().toLongLong();
    ids.Of[2] = credit ? credit->Id : 0;
    const QStringList stored = StoreRecords(call, ids, anchor->Xh, anchor->Xkm, anchor->Mkm, values, anchor->Xn, anchor->Xq, ScoreJudge::RowType);
    const Pupil p = RequireWritablePupil(call, anchor->Xh);
    Write(call, kCreditRemark, ById(call.Db, kCreditRemark, stored.value(2).toLongLong()), p,
          RequireModule(call.Db, p.Xxdm, anchor->Xkm, anchor->Mkm), anchor->Xn, anchor->Xq, {{QStringLiteral("BZ"), bz}});
    return ProcResult::FromStrings(stored);
}

// ---- The proficiency exam's grades

// A class's letters of one exam subject, or one student's of every subject; a subject is one of
// the exam's, never a name the request makes.
ProcResult ProficiencyGrades(const ProcCall& call)
{
    const QString xxdm = call.Text("school"), bjbh = call.Text("class"), code = call.Text("code").trimmed();
    rights::RequireSchoolScope(call, xxdm);
    // A school user reads the results of the classes he enters grades in, as his tree shows them.
    if (const auto classes = rights::GradeEntryClasses(call.Db, call.Session); classes && !classes->contains(bjbh))
        throw AppError(QString::fromUtf8(rights::kOtherClass));
    const QList<AnswerColumn> tail{Col("h.BZ", "BZ", ColumnType::Text, 40), Col("h.LRR", "LRR"), Col("h.LRRQ", "LRRQ", ColumnType::DateTime, 0)};
    const QString from = QStringLiteral("FROM %1 h JOIN XS_JBXX s ON s.XH = h.XH WHERE s.XXDM = ? AND s.BJBH = ?").arg(QLatin1String(records::kProficiency));
    if (call.OpCode == hk::BySubject) {
        bool known = false;
        for (const char* subject : records::kExamSubjects)
            known = known || code == QLatin1String(subject);
        if (!known)
            throw AppError(QStringLiteral("\"%1\"不是会考学科").arg(Shown(code)));
        return ProcResult::FromPacket(SelectPacket(call.Db,
                                                   QList<AnswerColumn>{Col("s.BNBH", "BNBH", ColumnType::Text, 10), Col("s.XM", "XM"),
                                                                       Col(QStringLiteral("h.DD_") + code, "DD", ColumnType::Text, 1)}
                                                       + tail,
                                                   from + QStringLiteral(" ORDER BY s.BNBH, s.XH"), {xxdm, bjbh}));
    }
    QList<AnswerColumn> columns;
    for (const char* subject : records::kExamSubjects)
        columns << Col(QStringLiteral("h.DD_") + QLatin1String(subject), QStringLiteral("DD_") + QLatin1String(subject), ColumnType::Text, 1);
    return ProcResult::FromPacket(SelectPacket(call.Db, columns + tail, from + QStringLiteral(" AND h.XH = ?"), {xxdm, bjbh, code}));
}

} // namespace

void AddModuleGradeProcedures(ProcedureRegistry& registry)
{
    const QString entry = rights::Nodes({kEntryNode});
    registry.Add(Procedure(gz::Proc, rights::Nodes({kEntryNode, kReviewNode}))
                     .Open({gz::ClassStudents, gz::StudentGrades, gz::StudentStudy, gz::ClassCredits, gz::TeachingStudents,
                            gz::TeachingCredits, gz::TypeChangeable, gz::ClassGrade, gz::TeachingGrade, gz::ImportClasses,
                            gz::ImportTeaching, gz::StudentRecords, gz::Requirement, gz::StudentCredits},
                           OpenModuleData));
    registry.Add(Procedure(save::Proc, rights::Nodes({kEntryNode, kReviewNode}))
                     .Exec(save::Store, StoreModuleRow)
                     .Exec({save::Delete, save::DeleteOne}, DeleteModuleRecords)
                     .Exec(save::Review, ReviewModuleRecord));
    registry.Add(Procedure(bk::Proc, entry)
                     .Open({bk::CourseGrades, bk::ModuleRows}, OpenMakeUps)
                     .Open(bk::TypeChangeable, [](const ProcCall& call) {
                         rights::RequireSchoolScope(call, call.Text("school"));
                         return ProcResult::FromPacket(SelectPacket(call.Db, {Col("?", "SFKG", ColumnType::Text, 2)}, QString(),
                                                                    {protocol::FlagText(TypeChangeable(call.Text("XKM")))}));
                     }));
    registry.Add(Procedure(hk::Proc, entry).Open({hk::BySubject, hk::ByStudent}, ProficiencyGrades));
    registry.Add(Procedure(bks::Proc, entry).Exec(bks::Course, SaveCourseMakeUp).Exec(bks::Module, SaveModuleMakeUp));
}

} // namespace server::procs
