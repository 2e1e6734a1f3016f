// The term rollover (86, "open_sys_xqxx"): the county moves to the next term as one job that never
// half-finishes. The start records the run; each of the eleven steps of a school runs in its own
// transaction with its progress row, so a run that stopped anywhere is continued by running it
// again (a recorded step answers at once); while the run is open every write of the records is
// held; the close checks every step of every school and switches the term in one transaction.
// docs/rollover.md says what each step does.
#include "server/procedures/admin/Admin.h"
#include "server/procedures/admin/AdminConfig.h"

#include "protocol/Admin.h"
#include "protocol/Shell.h"
#include "protocol/Terms.h"
#include "protocol/UserKind.h"
#include "server/procedures/ProcSupport.h"
#include "server/procedures/statuschange/StatusChange.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/Packet.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/Store.h"
#include "server/rights/Rights.h"
#include "server/rights/WriteHold.h"
#include "protocol/SchoolCode.h"

#include <QDate>
#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <mutex>
#include <optional>

namespace server::procs {

namespace admin {

namespace {

namespace xq = protocol::open_sys_xqxx;

constexpr int kRolloverNode = 86;
constexpr int kBackupNode = 900;
constexpr const char* kRuns = "SYS_XQXX_RUN";   // one row a run: from, to, caller, state
constexpr const char* kSteps = "SYS_XQXX_STEP"; // one row a school's done step
constexpr const char* kRunning = "1";
constexpr const char* kFinished = "2";
constexpr int kStepCount = 11;

const char* const kStepTexts[kStepCount] = {"年级处理",         "班级处理",         "课程修习情况备份", "学生素质备份",
                                           "学生成绩备份",     "班级管理权限备份", "成绩录入权限备份", "学校信息备份",
                                           "学生基本信息备份", "学习经历处理",     "学生基本信息处理"};

// The tables whose rows of the term that ends the backup steps keep (steps 3 to 9).
const QList<QStringList>& BackupSteps()
{
    static const QList<QStringList> steps{{QStringLiteral("XS_KCXX")},
                                          {QStringLiteral("XS_SZ")},
                                          {QStringLiteral("XS_CJ")},
                                          {QLatin1String(rights::kRightClassTable)},
                                          {QLatin1String(rights::kRightGradeTable)},
                                          {QLatin1String(core::kSchoolTable), QStringLiteral("XX_NJ"), QStringLiteral("XX_BJ")},
                                          {QStringLiteral("XS_JBXX")}};
    return steps;
}

struct Term {
    QString Xn, Xq;
    bool operator==(const Term&) const = default;
    QString Text() const { return Xn + Xq; }
};

struct Run {
    qint64 Id = 0;
    Term From, To;
    QString UserId, UserName;
};

std::function<void(const QString&, int)>& Failpoint()
{
    static std::function<void(const QString&, int)> failpoint;
    return failpoint;
}

std::optional<Run> LastRun(Store& db, const char* state)
{
    const QList<QVariantList> rows =
        db.Rows(QStringLiteral("SELECT ID, FROM_XN, FROM_XQ, TO_XN, TO_XQ, USER_ID, USER_NM FROM %1 WHERE ZT = ? ORDER BY ID DESC LIMIT 1")
                    .arg(QLatin1String(kRuns)),
                {QLatin1String(state)});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows[0];
    return Run{r[0].toLongLong(), {TextOf(r[1]), TextOf(r[2])}, {TextOf(r[3]), TextOf(r[4])}, TextOf(r[5]), TextOf(r[6])};
}

std::optional<Run> OpenRun(Store& db)
{
    return LastRun(db, kRunning);
}

Term StoredTerm(Store& db)
{
    return {Setting(db, QLatin1String(core::kCfgSchoolYear)), Setting(db, QLatin1String(core::kCfgTerm))};
}

Term NextOf(const Term& t)
{
    const auto [xn, xq] = protocol::NextTerm(t.Xn, t.Xq);
    return {xn, xq};
}

bool YearChanges(const Term& from)
{
    return from.Xq != protocol::FirstTerm();
}

// The terms the page shows must be the stored one and the next after it: a client that computed
// them itself from a stale session cannot move the county anywhere else.
void RequireTerms(const ProcCall& call, const Term& from, const Term& to)
{
    const Term sent{call.Text("year"), call.Text("term")};
    const Term next{call.Text("nextYear"), call.Text("nextTerm")};
    if (sent != from)
        throw AppError(QStringLiteral("当前学期应为%1学年%2学期，不是%3学年%4学期，请重新登录后再升级")
                           .arg(from.Xn, from.Xq, Shown(sent.Xn), Shown(sent.Xq)));
    if (next != to)
        throw AppError(QStringLiteral("只能升级到%1学年%2学期，不能升级到%3学年%4学期").arg(to.Xn, to.Xq, Shown(next.Xn), Shown(next.Xq)));
}

QList<QVariantList> CountySchools(Store& db)
{
    return db.Rows(QStringLiteral("SELECT XXDM, XXMC FROM %1 WHERE JYJSXM = ? ORDER BY XXDM").arg(QLatin1String(core::kSchoolTable)),
                   {Setting(db, QLatin1String(core::kCfgCounty))});
}

QString RequireCountySchool(Store& db, const QString& xxdm)
{
    for (const QVariantList& s : CountySchools(db))
        if (TextOf(s[0]) == xxdm)
            return TextOf(s[1]);
    throw AppError(QStringLiteral("学校不存在或不属于本县区：%1").arg(Shown(xxdm)));
}

// ---- Classes of a term

struct ClassRow {
    QVariantMap Values; // every column, as stored
    QString Bjbh() const { return TextOf(Values.value(QStringLiteral("BJBH"))); }
    QString Njm() const { return TextOf(Values.value(QStringLiteral("NJM"))); }
};

QList<ClassRow> TermRows(Store& db, const QString& table, const QString& xxdm, const Term& t, const QString& order)
{
    QList<ClassRow> rows;
    QSqlQuery q = db.Exec(QStringLiteral("SELECT * FROM %1 WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY %2").arg(table, order),
                          {xxdm, t.Xn, t.Xq});
    while (q.next()) {
        ClassRow r;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            r.Values.insert(rec.fieldName(i).toUpper(), q.value(i));
        rows.append(r);
    }
    return rows;
}

// A grade's year within its stage and the stage's length (the class's XZ, else six years of
// primary school and three of the others).
int YearInStage(const QString& njm)
{
    return njm.mid(1, 1).toInt();
}

int StageYears(const ClassRow& c)
{
    const int xz = c.Values.value(QStringLiteral("XZ")).toInt();
    if (xz > 0)
        return xz;
    return c.Njm().startsWith(QLatin1Char('1')) ? 6 : 3;
}

// A class leaves at the end of the school year: marked as graduating, or in its stage's last year.
bool Graduates(const ClassRow& c)
{
    return TextOf(c.Values.value(QStringLiteral("SFBYB"))) == Yes() || YearInStage(c.Njm()) >= StageYears(c);
}

QString RowGuid(const QString& key)
{
    return QUuid::createUuidV5(QUuid(), QStringLiteral("rollover:") + key).toString(QUuid::WithoutBraces);
}

QString GradeName(Store& db, const QString& njm)
{
    return TextOf(db.Scalar(QStringLiteral("SELECT NJSM FROM MB_NJ WHERE NJM = ?"), {njm}));
}

// Writes the row into the table unless a row of the same GUID is there (a step run again).
int InsertRow(Store& db, const QString& table, const QVariantMap& values)
{
    if (!db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE GUID_ID = ?").arg(table), {values.value(QStringLiteral("GUID_ID"))}).isNull())
        return 0;
    QStringList columns, marks;
    QVariantList binds;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        columns.append(it.key());
        marks.append(QStringLiteral("?"));
        binds.append(it.value());
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
            binds);
    return 1;
}

struct StepContext {
    Store& Db;
    const SessionContext& Session;
    QString Xxdm, Xxmc;
    Term From, To;
};

// The row of the next term: the stamps of the step, the term, a GUID made of its key so that the
// same row is made by every run.
QVariantMap NextTermRow(const StepContext& c, QVariantMap values, const QString& key)
{
    values.insert(QStringLiteral("GUID_ID"), RowGuid(key));
    values.insert(QStringLiteral("XN"), c.To.Xn);
    values.insert(QStringLiteral("XQ"), c.To.Xq);
    values.insert(QStringLiteral("LRR"), c.Session.FullName);
    values.insert(QStringLiteral("LRRQ"), Today(c.Db));
    values.remove(QStringLiteral("XGR"));
    values.remove(QStringLiteral("XGRQ"));
    return values;
}

// Step 1: the school's grades go on into the next term (a new school year keeps the same grades,
// and its pupil limits per grade).
int CarryGrades(const StepContext& c)
{
    int n = 0;
    for (const ClassRow& g : TermRows(c.Db, QStringLiteral("XX_NJ"), c.Xxdm, c.From, QStringLiteral("NJM")))
        n += InsertRow(c.Db, QStringLiteral("XX_NJ"),
                       NextTermRow(c, g.Values, QStringLiteral("NJ:%1:%2:%3").arg(c.Xxdm, c.To.Text(), g.Njm())));
    if (YearChanges(c.From))
        n += CarryLimits(c.Db, c.Session, c.Xxdm, c.From.Xn, c.To.Xn);
    return n;
}

// Step 2: within a school year the classes go on as they are; into a new one each class moves up
// a grade (renamed where its name begins with its grade's name), a graduating class leaves, and
// each first-year class numbered by its entry year gets a namesake for the year's new pupils.
int CarryClasses(const StepContext& c)
{
    int n = 0;
    const bool newYear = YearChanges(c.From);
    const QString fromFirst = c.From.Xn.left(4), toFirst = c.To.Xn.left(4);
    for (const ClassRow& k : TermRows(c.Db, QStringLiteral("XX_BJ"), c.Xxdm, c.From, QStringLiteral("BJBH"))) {
        const auto key = [&](const QString& bjbh) { return QStringLiteral("BJ:%1:%2:%3").arg(c.Xxdm, c.To.Text(), bjbh); };
        if (!newYear) {
            n += InsertRow(c.Db, QStringLiteral("XX_BJ"), NextTermRow(c, k.Values, key(k.Bjbh())));
            continue;
        }
        if (Graduates(k))
            continue;
        const QString njm = k.Njm(), next = njm.left(1) + QString::number(YearInStage(njm) + 1);
        QVariantMap moved = k.Values;
        moved.insert(QStringLiteral("NJM"), next);
        const QString name = TextOf(k.Values.value(QStringLiteral("BJMC"))), oldGrade = GradeName(c.Db, njm);
        if (!oldGrade.isEmpty() && name.startsWith(oldGrade))
            moved.insert(QStringLiteral("BJMC"), GradeName(c.Db, next) + name.mid(oldGrade.size()));
        moved.insert(QStringLiteral("SFBYB"), YearInStage(next) >= StageYears(k) ? Yes() : No());
        n += InsertRow(c.Db, QStringLiteral("XX_BJ"), NextTermRow(c, moved, key(k.Bjbh())));
        if (YearInStage(njm) == 1 && k.Bjbh().startsWith(fromFirst)) {
            QVariantMap fresh = k.Values;
            const QString bjbh = toFirst + k.Bjbh().mid(4);
            fresh.insert(QStringLiteral("BJBH"), bjbh);
            fresh.insert(QStringLiteral("XSS"), 0);
            fresh.insert(QStringLiteral("SFBY"), No());
            const bool taken = !c.Db.Scalar(QStringLiteral("SELECT 1 FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND BJBH = ?"),
                                            {c.Xxdm, c.To.Xn, c.To.Xq, bjbh})
                                    .isNull();
            if (!taken)
                n += InsertRow(c.Db, QStringLiteral("XX_BJ"), NextTermRow(c, fresh, key(bjbh)));
        }
    }
    return n;
}

// Steps 3 to 9: the term's rows of the school in each table's per-term table.
int BackUpStep(const StepContext& c, int step)
{
    int n = 0;
    for (const QString& table : BackupSteps()[step - 3])
        n += BackUpTermRows(c.Db, table, c.Xxdm, c.From.Xn, c.From.Xq);
    return n;
}

// Step 10: into a new school year, each graduate of a leaving class gets his stay at the school in
// his learning history (once: the row's GUID is made of the student and the year).
int RecordLeavers(const StepContext& c)
{
    if (!YearChanges(c.From))
        return 0;
    int n = 0;
    for (const ClassRow& k : TermRows(c.Db, QStringLiteral("XX_BJ"), c.Xxdm, c.From, QStringLiteral("BJBH"))) {
        if (!Graduates(k))
            continue;
        const QList<QVariantList> students =
            c.Db.Rows(QStringLiteral("SELECT XH, RXNF FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT IN ('98', '99') ORDER BY XH"),
                      {c.Xxdm, k.Bjbh()});
        for (const QVariantList& s : students) {
            const int entry = TextOf(s[1]).toInt();
            const int end = c.From.Xn.mid(5, 4).toInt();
            QVariantMap row{{QStringLiteral("XH"), s[0]},
                            {QStringLiteral("QSRQ"), entry > 0 ? c.Db.ToDb(ColumnType::Date, QDate(entry, 9, 1)) : QVariant()},
                            {QStringLiteral("JSRQ"), c.Db.ToDb(ColumnType::Date, QDate(end, 7, 1))},
                            {QStringLiteral("SZXX"), c.Xxmc},
                            {QStringLiteral("JDBJ"), k.Values.value(QStringLiteral("BJMC"))},
                            {QStringLiteral("XN"), c.From.Xn},
                            {QStringLiteral("NJM"), k.Njm()},
                            {QStringLiteral("BS"), QStringLiteral("0")},
                            {QStringLiteral("LRR"), c.Session.FullName},
                            {QStringLiteral("LRRQ"), Today(c.Db)},
                            {QStringLiteral("GUID_ID"), RowGuid(QStringLiteral("GRJL:%1:%2").arg(TextOf(s[0]), c.From.Xn))}};
            n += InsertRow(c.Db, QStringLiteral("XS_GRJL"), row);
        }
    }
    return n;
}

// Step 11: into a new school year, the pupils in school take their class's new grade and name.
int MoveStudentsUp(const StepContext& c)
{
    if (!YearChanges(c.From))
        return 0;
    const QString cls = QStringLiteral("FROM XX_BJ b WHERE b.XXDM = XS_JBXX.XXDM AND b.BJBH = XS_JBXX.BJBH AND b.XN = ? AND b.XQ = ?");
    return c.Db.ExecCount(QStringLiteral("UPDATE XS_JBXX SET NJM = (SELECT b.NJM %1), BJMC = (SELECT b.BJMC %1) "
                                         "WHERE XXDM = ? AND XSZT = '01' AND EXISTS (SELECT 1 %1) "
                                         "AND (NJM IS NULL OR NJM <> (SELECT b.NJM %1))")
                              .arg(cls),
                          {c.To.Xn, c.To.Xq, c.To.Xn, c.To.Xq, c.Xxdm, c.To.Xn, c.To.Xq, c.To.Xn, c.To.Xq});
}

int RunStep(const StepContext& c, int step)
{
    switch (step) {
    case 1: return CarryGrades(c);
    case 2: return CarryClasses(c);
    case 10: return RecordLeavers(c);
    case 11: return MoveStudentsUp(c);
    default: return BackUpStep(c, step);
    }
}

// ---- Readiness

// A readiness text names who must act on each kind of pending work: more than a short state.
constexpr int kReadinessSize = 400;

// Who decides a pending registration next: its school, the central school or the bureau of the
// side (transferring out: positions 1-4; receiving: 5-8), named so that the administrator knows
// whom to ask. r: SPLXM, YXXDM, XXXDM, YSXM, XSXM.
QString NextApprover(Store& db, const QString& county, const QVariantList& r)
{
    const int position = yd::NextPosition(TextOf(r[0]));
    const bool out = position <= 4;
    const QString school = TextOf(r[out ? 1 : 2]);
    const QString sxm = TextOf(r[out ? 3 : 4]);
    const bool here = sxm.isEmpty() || sxm == county;
    // The other county by its name where the code table knows it, else by its code.
    const auto other = [&] {
        const QString name = here ? QString() : TextOf(db.Scalar(QStringLiteral("SELECT SXSM FROM MB_SX WHERE SXM = ?"), {sxm}));
        return QStringLiteral("外县(%1)").arg(name.isEmpty() ? sxm : name);
    };
    switch ((position - 1) % 4) {
    case 0: {
        const QString name = TextOf(db.Scalar(QStringLiteral("SELECT XXMC FROM %1 WHERE XXDM = ?").arg(QLatin1String(core::kSchoolTable)), {school}));
        return name.isEmpty() ? other() + QStringLiteral("学校") : name;
    }
    case 1:
        return here ? QStringLiteral("本县中心校") : other() + QStringLiteral("中心校");
    case 2:
        return here ? QStringLiteral("本县教育局") : other() + QStringLiteral("教育局");
    default:
        return QStringLiteral("市教育局");
    }
}

// Pending status changes of the school (either side of a move), with who must decide them, and,
// before a new school year, its pupils of leaving classes whose graduation is not registered.
QString Readiness(Store& db, const QString& xxdm, const Term& from)
{
    QStringList reasons;
    int pending = 0;
    QStringList approvers;
    QHash<QString, int> waiting;
    const QString county = Setting(db, QLatin1String(core::kCfgCounty));
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT SPLXM, YXXDM, XXXDM, YSXM, XSXM FROM %1 WHERE YXXDM = ? OR XXXDM = ?")
                                             .arg(QLatin1String(yd::kRegister)),
                                         {xxdm, xxdm})) {
        if (yd::IsComplete(TextOf(r[0])) || yd::IsRefused(TextOf(r[0])))
            continue;
        ++pending;
        const QString approver = NextApprover(db, county, r);
        if (!waiting.contains(approver))
            approvers << approver;
        ++waiting[approver];
    }
    if (pending > 0) {
        QStringList who;
        for (const QString& a : approvers)
            who << QStringLiteral("待%1审批%2条").arg(a).arg(waiting.value(a));
        reasons.append(QStringLiteral("有%1条学籍变更申请尚未审批完(%2)").arg(pending).arg(who.join(QStringLiteral("，"))));
    }
    if (YearChanges(from)) {
        int unregistered = 0;
        for (const ClassRow& k : TermRows(db, QStringLiteral("XX_BJ"), xxdm, from, QStringLiteral("BJBH")))
            if (Graduates(k))
                unregistered += db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? AND XSZT = '01'"),
                                          {xxdm, k.Bjbh()})
                                    .toInt();
        if (unregistered > 0)
            reasons.append(QStringLiteral("有%1名毕业班学生尚未登记毕业(由本校在[毕业信息登记]中登记)").arg(unregistered));
    }
    return reasons.isEmpty() ? QString::fromUtf8(kRolloverReady) : reasons.join(QStringLiteral("，"));
}

// ---- The procedure

QByteArray Answer(const QString& text)
{
    TPacketWriter writer({Field(QStringLiteral("ZT"), ColumnType::Text, kReadinessSize)});
    writer.AddRow({text});
    return writer.Packet();
}

bool StepDone(Store& db, qint64 run, const QString& xxdm, int step)
{
    return !db.Scalar(QStringLiteral("SELECT 1 FROM %1 WHERE RUN_ID = ? AND XXDM = ? AND STEP = ?").arg(QLatin1String(kSteps)),
                      {run, xxdm, step})
                .isNull();
}

Run RequireOpenRun(const ProcCall& call)
{
    const std::optional<Run> run = OpenRun(call.Db);
    if (!run)
        throw AppError(QStringLiteral("学期升级尚未开始"));
    RequireTerms(call, run->From, run->To);
    return *run;
}

// SQLite runs writes one at a time; PostgreSQL runs them side by side, so there a write holds
// this lock shared from its check of the hold until it commits, and the start of a run holds it
// alone (which also keeps two starts from both finding no run).
void LockRunStart(Store& db, bool alone)
{
    if (db.Engine() != DbEngine::PostgreSQL)
        return;
    constexpr qint64 kRunStartLock = 4701101186;
    db.Exec(QStringLiteral("SELECT %1(%2)")
                .arg(alone ? QStringLiteral("pg_advisory_xact_lock") : QStringLiteral("pg_advisory_xact_lock_shared"))
                .arg(kRunStartLock));
}

ProcResult Prepare(const ProcCall& call)
{
    Store& db = call.Db;
    LockRunStart(db, true);
    const Term from = StoredTerm(db), to = NextOf(from);
    RequireTerms(call, from, to);
    if (const std::optional<Run> run = OpenRun(db)) {
        // The caller's own run that stopped goes on where it stopped; nobody runs a second one.
        if (run->UserId != call.Session.UserId)
            throw AppError(QStringLiteral("%1正在进行学期升级，不能同时再进行升级").arg(run->UserName));
        return ProcResult::FromPacket(Answer(QStringLiteral("继续升级")));
    }
    for (const QVariantList& s : CountySchools(db)) {
        const QString state = Readiness(db, TextOf(s[0]), from);
        if (state != QString::fromUtf8(kRolloverReady))
            throw AppError(TextOf(s[1]) + state);
    }
    db.Exec(QStringLiteral("INSERT INTO %1 (FROM_XN, FROM_XQ, TO_XN, TO_XQ, USER_ID, USER_NM, ZT, KSSJ) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
                .arg(QLatin1String(kRuns)),
            {from.Xn, from.Xq, to.Xn, to.Xq, call.Session.UserId, call.Session.FullName, QLatin1String(kRunning),
             db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    return ProcResult::FromPacket(Answer(QStringLiteral("开始升级")));
}

ProcResult Step(const ProcCall& call)
{
    Store& db = call.Db;
    const Run run = RequireOpenRun(call);
    const QString xxdm = call.Text("school");
    const QString xxmc = RequireCountySchool(db, xxdm);
    const int step = call.OpCode - xq::FirstStep + 1;
    const QString text = QString::fromUtf8(kStepTexts[step - 1]);
    if (StepDone(db, run.Id, xxdm, step))
        return ProcResult::FromPacket(Answer(text));
    for (int before = 1; before < step; ++before)
        if (!StepDone(db, run.Id, xxdm, before))
            throw AppError(QStringLiteral("%1的\"%2\"尚未完成").arg(xxmc, QString::fromUtf8(kStepTexts[before - 1])));
    const StepContext c{db, call.Session, xxdm, xxmc, run.From, run.To};
    const int count = RunStep(c, step);
    if (Failpoint())
        Failpoint()(xxdm, step);
    db.Exec(QStringLiteral("INSERT INTO %1 (RUN_ID, XXDM, STEP, SL, WCSJ) VALUES (?, ?, ?, ?, ?)").arg(QLatin1String(kSteps)),
            {run.Id, xxdm, step, count, db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime())});
    WriteChangeLog(db, call.Session, QLatin1String(kSteps), QStringLiteral("%1:%2:%3").arg(run.Id).arg(xxdm).arg(step), QStringLiteral("I"),
                   {{QStringLiteral("STEP"), QVariant(), text}, {QStringLiteral("SL"), QVariant(), count},
                    {QStringLiteral("XN"), run.From.Text(), run.To.Text()}});
    return ProcResult::FromPacket(Answer(text));
}

ProcResult Save(const ProcCall& call)
{
    Store& db = call.Db;
    const std::optional<Run> open = OpenRun(db);
    if (!open) {
        // The close's answer was lost and it is sent again: the county is already in the new term.
        const std::optional<Run> done = LastRun(db, kFinished);
        if (done && StoredTerm(db) == done->To) {
            RequireTerms(call, done->From, done->To);
            return ProcResult::FromPacket(Answer(QStringLiteral("升级完成")));
        }
    }
    const Run run = RequireOpenRun(call);
    const QList<QVariantList> schools = CountySchools(db);
    for (const QVariantList& s : schools) {
        const int done = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE RUN_ID = ? AND XXDM = ?").arg(QLatin1String(kSteps)),
                                   {run.Id, s[0]})
                             .toInt();
        if (done < kStepCount)
            throw AppError(QStringLiteral("%1的学期升级尚未完成，不能保存升级信息").arg(TextOf(s[1])));
    }
    const Term stored = StoredTerm(db);
    if (YearChanges(run.From))
        CarryCountyLimits(db, call.Session, run.From.Xn, run.To.Xn);
    for (const auto& [key, value] : {std::pair{core::kCfgSchoolYear, run.To.Xn}, std::pair{core::kCfgTerm, run.To.Xq}}) {
        db.Exec(QStringLiteral("UPDATE %1 SET CONFIG_VALUE = ? WHERE CONFIG_KEY = ?").arg(QLatin1String(core::kConfigTable)),
                {value, QLatin1String(key)});
        WriteChangeLog(db, call.Session, QLatin1String(core::kConfigTable), QLatin1String(key), QStringLiteral("U"),
                       {{QStringLiteral("CONFIG_VALUE"), key == core::kCfgTerm ? stored.Xq : stored.Xn, value}});
    }
    db.Exec(QStringLiteral("UPDATE %1 SET ZT = ?, JSSJ = ? WHERE ID = ?").arg(QLatin1String(kRuns)),
            {QLatin1String(kFinished), db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime()), run.Id});
    rights::WriteSystemLog(db, call.Session, QString::fromUtf8(rights::kEventTermRollover),
                           run.From.Text() + QStringLiteral("→") + run.To.Text());
    return ProcResult::FromPacket(Answer(QStringLiteral("升级完成")));
}

ProcResult Rollover(const ProcCall& call)
{
    // The county's term is the bureau's: its administrator moves it.
    if (!protocol::IsBureauAdmin(call.Session.UserKind))
        throw AppError(QStringLiteral("只有教育局管理员可以进行学期升级"));
    Store& db = call.Db;
    switch (call.OpCode) {
    case xq::Schools: {
        // ZT stays empty: the page fills in each school's readiness (op 2).
        TPacketWriter writer({Field(QStringLiteral("XXDM"), ColumnType::Text, protocol::kSchoolCodeWidth), Field(QStringLiteral("XXMC"), ColumnType::Text, 60),
                              Field(QStringLiteral("ZT"), ColumnType::Text, kReadinessSize)});
        for (const QVariantList& s : CountySchools(db))
            writer.AddRow({s[0], s[1], QString()});
        return ProcResult::FromPacket(writer.Packet());
    }
    case xq::State: {
        const QString xxdm = call.Text("school");
        RequireCountySchool(db, xxdm);
        return ProcResult::FromPacket(Answer(Readiness(db, xxdm, StoredTerm(db))));
    }
    case xq::Prepare:
        return Prepare(call);
    case xq::Save:
        return Save(call);
    default:
        if (call.OpCode >= xq::FirstStep && call.OpCode <= xq::LastStep)
            return Step(call);
        UnknownOperation(call);
    }
}

} // namespace

int BackUpTermRows(Store& db, const QString& table, const QString& xxdm, const QString& xn, const QString& xq)
{
    const TableDef* def = db.GetSchema().Table(table);
    const QString target = protocol::TermTableName(table, xn, xq);
    if (!def || target.isEmpty())
        return 0;
    // The per-term table has the table's columns as they are declared now.
    Schema copy;
    TableDef& t = copy.AddTable(target);
    const QString name = t.Name;
    t = *def;
    t.Name = name;
    t.ChangeSets = false;
    CreateSchema(db, copy);

    QString where;
    QVariantList binds;
    if (def->Column(QStringLiteral("XXDM"))) {
        where = QStringLiteral("XXDM = ?");
        binds = {xxdm};
    } else if (def->Column(QStringLiteral("XH"))) {
        where = QStringLiteral("XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ?)");
        binds = {xxdm};
    } else if (def->Column(QStringLiteral("BJBH"))) {
        where = QStringLiteral("BJBH IN (SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ?)");
        binds = {xxdm, xn, xq};
    } else {
        return 0;
    }
    if (def->Column(QStringLiteral("XN")) && def->Column(QStringLiteral("XQ"))) {
        where += QStringLiteral(" AND XN = ? AND XQ = ?");
        binds << xn << xq;
    }
    QStringList columns;
    for (const ColumnDef& c : def->Columns)
        columns.append(c.Name);
    const QString list = columns.join(QStringLiteral(", "));
    db.Exec(QStringLiteral("DELETE FROM %1 WHERE %2").arg(target, where), binds);
    return db.ExecCount(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4").arg(target, list, table, where), binds);
}

QStringList RolloverBackupTables()
{
    QStringList tables;
    for (const QStringList& step : BackupSteps())
        tables += step;
    return tables;
}

void SetRolloverFailpoint(std::function<void(const QString& xxdm, int step)> failpoint)
{
    Failpoint() = std::move(failpoint);
}

void AddRolloverTables(Schema& schema)
{
    schema.AddTable(QLatin1String(kRuns))
        .Identity(QStringLiteral("ID"))
        .Text(QStringLiteral("FROM_XN"), 9, NotNull)
        .Text(QStringLiteral("FROM_XQ"), 2, NotNull)
        .Text(QStringLiteral("TO_XN"), 9, NotNull)
        .Text(QStringLiteral("TO_XQ"), 2, NotNull)
        .Text(QStringLiteral("USER_ID"), 36)
        .Text(QStringLiteral("USER_NM"), 30)
        .Text(QStringLiteral("ZT"), 1, NotNull, QLatin1String(kRunning))
        .DateTime(QStringLiteral("KSSJ"))
        .DateTime(QStringLiteral("JSSJ"))
        .Index({QStringLiteral("ZT")});
    schema.AddTable(QLatin1String(kSteps))
        .BigInt(QStringLiteral("RUN_ID"), NotNull)
        .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth, NotNull)
        .Integer(QStringLiteral("STEP"), NotNull)
        .Integer(QStringLiteral("SL"))
        .DateTime(QStringLiteral("WCSJ"))
        .Key({QStringLiteral("RUN_ID"), QStringLiteral("XXDM"), QStringLiteral("STEP")});
}

void AddRolloverProcedures(ProcedureRegistry& registry)
{
    registry.Add(Procedure(xq::Proc, rights::Nodes({kRolloverNode, kBackupNode}))
                     .Open({xq::Schools, xq::State}, Rollover)
                     .OpenWrites({xq::Prepare, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, xq::Save}, Rollover)
                     // One run is one entry, written by its save: the steps before it (a school
                     // each) and a run stopped half way are the run's own state, not entries.
                     .Logs({xq::Prepare, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}, [](const ProcCall&) { return LogEntry{}; })
                     .Logs({xq::Save}, QString::fromUtf8(rights::kEventTermRollover)));
    // A password change and the messages between users are nobody's records.
    for (const protocol::Procedure* p : {&xq::Proc, &protocol::pub_save_password::Proc, &protocol::open_oa_msg::Proc})
        rights::ExemptFromWriteHold(QLatin1String(p->Name));
    rights::SetWriteHold([](Store& db) {
        if (!db.GetSchema().Table(QLatin1String(kRuns)))
            return QString();
        // Asked inside the write's transaction: no run starts before the write commits.
        LockRunStart(db, false);
        if (!OpenRun(db))
            return QString();
        return QString::fromUtf8(kRolloverHeldText);
    });
}

} // namespace admin

} // namespace server::procs
