// The module grades of 高二(1)班 (20233201, 40 students) in 数学必修3, as its teacher xx3user:
//
// BM_StoreModuleGrades: each student's grade, study record and credit saved with one
// "open_xs_cj_gz_save" op 1 call through the registry, as the entry page sends a changed row (the
// student's scope and the teacher's entry checked, the module read, the review lock asked, the
// three records upserted with the session's stamps and their change-log rows). Each round sends
// another score, hours and credits, so every call writes all three. Floor: the writes the rules
// require as plain prepared SQL, one transaction per student: the review-lock read, the three
// records read and updated with their stamps, one log row each.
//
// BM_LoadModulePage: the page's load of that class: ops 1 and 4 for the class, then ops 2 and 3
// for each student. Floor: the same SELECTs run directly on the store.
//
// Targets: each under 1 s and at most 3 x its floor.
#include "protocol/Modules.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>

namespace {

using namespace server;
namespace gz = protocol::open_xs_cj_gz;
namespace save = protocol::open_xs_cj_gz_save;

const QString kSchool = QLatin1String(demo::kSchool3);
const QString kClass = QStringLiteral("20233201");
const QString kYear = QLatin1String(demo::kSchoolYear);
// Decoded as UTF-8, unlike the school and the year: QLatin1String would make a separate character
// of each byte of any non-ASCII text.
const QString kTerm = QString::fromUtf8(demo::kTerm);
const QString kXkm = QStringLiteral("030"), kMkm = QStringLiteral("003");

// What both benchmarks share: the open demo county, the teacher's session and the class's student
// numbers. The constructor settles the list once, and a student's index n in it picks his values
// in every round.
struct Fixture {
    Fixture() : county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kSchool3User);
        // The same class and XSZT filter as the page's student list. The order by BNBH fixes which
        // student is the n-th.
        for (const QVariantList& s :
             county.db->Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH"), {kClass}))
            students << s[0].toString();
        // SFSH is the flag that the review lock reads, so it is put to 否 for the module before any
        // round. The update covers every student with a credit row in this module, not the class
        // alone.
        county.db->Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET SFSH = '否' WHERE XKM = ? AND MKM = ?"), {kXkm, kMkm});
    }
    // The round's values of the n-th student: others each round.
    static QString Score(int n, int round) { return QString::number(60 + (n * 7 + round * 3) % 40); }
    // From 30 to 39, coming round again after ten rounds. Student 0 in round 1 gets 31 hours, and
    // a score of 60 + 3 = 63.
    static QString Hours(int n, int round) { return QString::number(30 + (n + round) % 10); }
    static QString Credits(int round) { return round % 2 ? QStringLiteral("0") : QStringLiteral("2"); }
    // Builds the parameters of one save: the op and the three session values, then one value for
    // each name in save::Proc.Values, in that order. Values are chosen by name, so the list
    // follows the declared order by itself, and a name the chain does not know goes as an empty
    // string. The three record ids go as 0 in every round. n must be an index into students.
    QVariantList Store(int n, int round) const
    {
        QVariantList p{int(save::Store), session.UserKind, session.UserId, session.SXM};
        for (const char* name : save::Proc.Values) {
            const QString v = QLatin1String(name);
            p << (v == QLatin1String("IDCJ") || v == QLatin1String("IDXX") || v == QLatin1String("IDXF") ? QStringLiteral("0")
                  : v == QLatin1String("XN") ? kYear
                  : v == QLatin1String("XQ") ? kTerm
                  : v == QLatin1String("XH") ? students[n]
                  : v == QLatin1String("KSLXM") ? QStringLiteral("24")
                  : v == QLatin1String("XKM") ? kXkm
                  : v == QLatin1String("FXM") ? kMkm
                  : v == QLatin1String("NJM") ? QStringLiteral("32")
                  : v == QLatin1String("CJLXM") ? QStringLiteral("0")
                  : v == QLatin1String("FS") ? Score(n, round)
                  : v == QLatin1String("XXTD") ? QStringLiteral("认真")
                  : v == QLatin1String("ZYQK") ? QStringLiteral("按时完成")
                  : v == QLatin1String("XXKS") ? Hours(n, round)
                  : v == QLatin1String("QQKS") ? QStringLiteral("0")
                  : v == QLatin1String("QQQK") ? QStringLiteral("无缺勤")
                  : v == QLatin1String("XF") ? Credits(round)
                  : v == QLatin1String("XFLXM") ? QStringLiteral("1")
                  : v == QLatin1String("SFSH") ? QStringLiteral("否")
                  : QString());
        }
        return p;
    }
    // One list of 14 positional values serves all four ops. The ops for the whole class leave xh
    // empty, and the ops for one student fill it.
    QVariantList Read(int op, const QString& xh = QString()) const
    {
        return {op, session.UserKind, session.UserId, session.SXM, kSchool, kClass, QString(), kYear, kTerm, xh, "24", kXkm, kMkm, kClass};
    }

    // Must stay above county: members are built in the order of their declaration, and county
    // opens the path that this one supplies. It is also destroyed after county.
    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    QStringList students;
};

// Built at the first call and kept until the program ends, so both benchmarks work on the same
// database, and what the stores write is still there for the page load.
Fixture& F()
{
    static Fixture f;
    return f;
}

// Sends one save per student and drops the replies, so it does not notice a refusal given in a
// reply. BM_StoreModuleGrades reads a score back for that reason.
void StoreClass(int round)
{
    Fixture& f = F();
    for (int n = 0; n < f.students.size(); ++n)
        f.county.registry.Call(*f.county.db, f.session, QStringLiteral("open_xs_cj_gz_save"), f.Store(n, round));
}

// Four reads, the three updates that belong to the last three reads, and the log insert. The lock
// has its own statement, though it looks up the same credit row, because it is a read of its own
// before the records are touched.
struct StoreStatements {
    QSqlQuery lock, grade, study, credit, setGrade, setStudy, setCredit, log;
};

// Prepares on the first call and returns the same statements afterwards, whatever db is passed, so
// each call must pass the same store. In the updates BS stays '1' where it is '1' and becomes '2'
// otherwise, NULL included.
StoreStatements& PreparedStore(server::Store& db)
{
    static auto* s = new StoreStatements{
        db.Prepare(QStringLiteral("SELECT SFSH FROM XS_ZHSJ_XF WHERE XH = ? AND XKM = ? AND MKM = ?")),
        db.Prepare(QStringLiteral("SELECT ID, FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = ? AND FXM = ?")),
        db.Prepare(QStringLiteral("SELECT ID, XXKS FROM XS_KCXX WHERE XH = ? AND XKM = ? AND MKM = ?")),
        db.Prepare(QStringLiteral("SELECT ID, XF FROM XS_ZHSJ_XF WHERE XH = ? AND XKM = ? AND MKM = ?")),
        db.Prepare(QStringLiteral("UPDATE XS_CJ SET FS = ?, XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, "
                                  "ISSEND = '1' WHERE ID = ?")),
        db.Prepare(QStringLiteral("UPDATE XS_KCXX SET XXKS = ?, XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE '2' "
                                  "END, ISSEND = '1' WHERE ID = ?")),
        db.Prepare(QStringLiteral("UPDATE XS_ZHSJ_XF SET XF = ?, XGR = ?, XGRQ = ?, BS = CASE WHEN BS = '1' THEN '1' ELSE "
                                  "'2' END, ISSEND = '1' WHERE ID = ?")),
        db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                  "VALUES (?, ?, 'U', ?, ?, ?, ?, ?, ?, ?)"))};
    return *s;
}

// The floor's statements are prepared once (untimed), as the server keeps its statements.
void FloorStore(int round)
{
    Fixture& f = F();
    server::Store& db = *f.county.db;
    StoreStatements& st = PreparedStore(db);
    QSqlQuery &lock = st.lock, &grade = st.grade, &study = st.study, &credit = st.credit, &setGrade = st.setGrade,
              &setStudy = st.setStudy, &setCredit = st.setCredit, &log = st.log;
    // Taken once a round: the stamps and log rows of the whole class carry the same time.
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    struct Kind {
        QSqlQuery* Read;
        QSqlQuery* Write;
        const char* Table;
        const char* Column;
    };
    // In the order of values[] below: score, hours, credits. Changing one order without the other
    // would write a score into the hours.
    const Kind kinds[] = {{&grade, &setGrade, "XS_CJ", "FS"}, {&study, &setStudy, "XS_KCXX", "XXKS"}, {&credit, &setCredit, "XS_ZHSJ_XF", "XF"}};
    for (int n = 0; n < f.students.size(); ++n) {
        const QString xh = f.students[n];
        // Declared inside the loop, so each student has a commit of his own, as with one call per
        // student.
        Transaction tx(db);
        db.Run(lock, {xh, kXkm, kMkm});
        lock.next();
        lock.finish();
        // Not the values the call just stored: the floor writes every record and its log row too.
        const QString values[] = {Fixture::Score(n, round) + QStringLiteral(".5"), QString::number(Fixture::Hours(n, round).toInt() + 20),
                                  Fixture::Credits(round + 1)};
        // Each record must exist already, since the floor only updates; the StoreClass call before
        // it sees to that. For student 0 in round 1 the call stores 63 and 31 hours, and the floor
        // then writes 63.5 and 51.
        for (int k = 0; k < 3; ++k) {
            db.Run(*kinds[k].Read, {xh, kXkm, kMkm});
            kinds[k].Read->next();
            // The id and the old value are copied out before finish(), after which the query no
            // longer stands on a row. finish() ends the read before the same table is updated.
            const QVariant id = kinds[k].Read->value(0);
            const QString old = kinds[k].Read->value(1).toString();
            kinds[k].Read->finish();
            db.Run(*kinds[k].Write, {values[k], f.session.FullName, now, id});
            db.Run(log, {QLatin1String(kinds[k].Table), id, QLatin1String(kinds[k].Column), old, values[k], f.session.UserId,
                         f.session.LoginName, now, QString()});
        }
        tx.Commit();
    }
}

// With 40 students this makes 2 + 2 × 40 = 82 calls, and FloorLoad runs as many SELECTs.
void LoadPage()
{
    Fixture& f = F();
    const auto call = [&](int op, const QString& xh = QString()) {
        benchmark::DoNotOptimize(f.county.registry.Call(*f.county.db, f.session, QStringLiteral("open_xs_cj_gz"), f.Read(op, xh)));
    };
    call(gz::ClassStudents);
    call(gz::ClassCredits);
    for (const QString& xh : f.students) {
        call(gz::StudentGrades, xh);
        call(gz::StudentStudy, xh);
    }
}

struct LoadStatements {
    QSqlQuery students, credits, grades, study;
};

// Prepared once for the first store passed, like PreparedStore. In the student list the module is
// an inner join, so a school without that module gets no rows, while the left joins keep students
// whose class or class course is not found.
LoadStatements& PreparedLoad(server::Store& db)
{
    static auto* s = new LoadStatements{
        db.Prepare(QStringLiteral(
            "SELECT s.XH, s.BNBH, s.XJFH, s.XM, k.XKPXH, s.BJBH, s.NJM, b.BJMC, m.XF FROM XS_JBXX s JOIN XX_KC_MK m ON m.XXDM = s.XXDM AND "
            "m.XKM = ? AND m.MKM = ? LEFT JOIN XX_BJ b ON b.XXDM = s.XXDM AND b.BJBH = s.BJBH AND b.XN = ? AND b.XQ = ? LEFT JOIN XX_BJKC k "
            "ON k.BJBH = s.BJBH AND k.XN = ? AND k.XQ = ? AND k.XKM = m.XKM WHERE s.XSZT = '01' AND s.XXDM = ? AND s.BJBH = ? "
            "ORDER BY s.BJBH, s.BNBH, s.XH")),
        db.Prepare(QStringLiteral("SELECT XH, ID, MKSM, XFLXM, XF, SFSH, XN, XQ, BZ, RDUser, RDRQ, SHUser, SHRQ FROM XS_ZHSJ_XF "
                                  "WHERE XKM = ? AND MKM = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE XXDM = ? AND BJBH = ? "
                                  "AND XSZT = '01') ORDER BY XH, ID")),
        db.Prepare(QStringLiteral("SELECT ID, XH, FXSM, CJLXM, FS, BZ, LRR, LRRQ, XGR, XGRQ, XN, XQ FROM XS_CJ WHERE XH = ? AND "
                                  "KSLXM = '24' AND XKM = ? AND FXM = ? ORDER BY ID")),
        db.Prepare(QStringLiteral("SELECT ID, XH, MKSM, XXTD, ZYQK, XXKS, QQKS, QQQK, XN, XQ FROM XS_KCXX WHERE XH = ? AND XKM = ? "
                                  "AND MKM = ? ORDER BY ID"))};
    return *s;
}

void FloorLoad()
{
    Fixture& f = F();
    server::Store& db = *f.county.db;
    // Steps to the last row, because SQLite produces rows as they are fetched; running the
    // statement alone would leave out most of the work. The count goes to DoNotOptimize so that
    // the loop has a use.
    const auto drain = [](QSqlQuery& q) {
        int rows = 0;
        while (q.next())
            ++rows;
        q.finish();
        benchmark::DoNotOptimize(rows);
    };
    LoadStatements& st = PreparedLoad(db);
    QSqlQuery &students = st.students, &credits = st.credits, &grades = st.grades, &study = st.study;
    // Year and term are bound twice, first for the class join and then for the class course join.
    db.Run(students, {kXkm, kMkm, kYear, kTerm, kYear, kTerm, kSchool, kClass});
    drain(students);
    db.Run(credits, {kXkm, kMkm, kSchool, kClass});
    drain(credits);
    for (const QString& xh : f.students) {
        db.Run(grades, {xh, kXkm, kMkm});
        drain(grades);
        db.Run(study, {xh, kXkm, kMkm});
        drain(study);
    }
}

void BM_StoreModuleGrades(benchmark::State& state)
{
    if (F().students.size() != 40)
        state.SkipWithError("高二(1)班 has not 40 students");
    // The calls must store, not be refused.
    StoreClass(0);
    // value(0) gives an empty string for an empty class, where an index would be out of range.
    // Round 0 gives student 0 the score 60, which is what must come back.
    const QString stored = F().county.db->Scalar(QStringLiteral("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = ? AND FXM = ?"),
                                                 {F().students.value(0), kXkm, kMkm}).toString();
    if (stored != Fixture::Score(0, 0))
        state.SkipWithError("the module store did not write");
    // Prepared here so that the first floor pass does not pay for it.
    PreparedStore(*F().county.db);
    int round = 0;
    // Round 0 went to the check, so the first timed call sends round 1. The call moves the round
    // on and the floor reuses it, so the floor's values are set against those just stored.
    bench::RunInTurn(state, [&] { StoreClass(++round); }, [&] { FloorStore(round); });
    state.counters["students"] = double(F().students.size());
}
// With UseManualTime the library reports the time handed to it through SetIterationTime instead of
// its own clock over the whole iteration.
BENCHMARK(BM_StoreModuleGrades)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

void BM_LoadModulePage(benchmark::State& state)
{
    // Also builds the fixture, outside the timed part, when this benchmark is run alone.
    PreparedLoad(*F().county.db);
    bench::RunInTurn(state, [] { LoadPage(); }, [] { FloorLoad(); });
}
BENCHMARK(BM_LoadModulePage)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
