// The quality evaluation on the server, in-process over the demo county.
//
// BM_DeriveDomainTotals: "open_pj_smys_check" op 11 deriving "1000" for each of the county's
// senior general students from his music and fine-art levels (read beforehand, as the page sends
// them), through the registry with the student's scope checked. Floor: the component levels read
// by plain SQL and the same rule function applied to them. Targets: under 300 ms and at most 2x
// the floor.
//
// BM_SaveItemLevels: one item's levels (3400) for the 40 students of 高三(1)班 saved as one
// "XS_PJ_DD" change set with every guard (scope, term, level set, review lock, the class's A and E
// maxima). Floor: the writes and reads the rules require as plain prepared SQL in one transaction:
// the 40 INSERTs with their change-log rows, the stored review flags read, the class's A and E
// counted once. Targets: under 500 ms and at most 3x the floor. The rows are deleted, untimed,
// after each pass.
#include "protocol/Evaluation.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/evaluation/Evaluation.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

#include <chrono>

namespace {

using namespace server;

const QString kYear = QLatin1String(demo::kSchoolYear);
const QString kTerm = QString::fromUtf8(demo::kTerm);
const QString kClass = QStringLiteral("20223301");
const QString kItem = QStringLiteral("3400");

struct Student {
    QString Xh, Xm, Music, Art;
};

struct Fixture {
    Fixture() : county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kSchool3Admin);
        Store& db = *county.db;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT s.XH, s.XM FROM XS_JBXX s JOIN XX_BJ c ON c.BJBH = s.BJBH AND c.XN = ? "
                                                            "AND c.XQ = ? WHERE s.XXDM = ? AND s.XSZT = '01' AND c.BJLXM IN ('01', '02', '03') "
                                                            "AND s.NJM LIKE '3%' ORDER BY s.XH"),
                                             {kYear, kTerm, QLatin1String(demo::kSchool3)}))
            students.append({r[0].toString(), r[1].toString(), Level(r[0].toString(), "1100"), Level(r[0].toString(), "1200")});
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH"), {kClass}))
            classStudents << r[0].toString();
    }
    QString Level(const QString& xh, const char* item)
    {
        return county.db->Scalar(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? ORDER BY XN DESC, XQ DESC"),
                                 {xh, QLatin1String(item)})
            .toString();
    }
    // The class's 40 levels of the item: ten A, two E, the others P.
    static QString LevelOf(int n) { return n % 4 == 1 && n < 40 ? QStringLiteral("A") : n == 6 || n == 22 ? QStringLiteral("E") : QStringLiteral("P"); }

    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    QList<Student> students;
    QStringList classStudents;
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void Derive()
{
    Fixture& f = F();
    for (const Student& s : f.students)
        f.county.registry.Call(*f.county.db, f.session, QStringLiteral("open_pj_smys_check"),
                               {int(protocol::pj_check::Derive), f.session.UserKind, f.session.UserId, f.session.SXM, s.Xh, s.Xm,
                                QStringLiteral("1000"), s.Music, s.Art, QString(), QString()});
}

void DeriveFloor()
{
    Fixture& f = F();
    Store& db = *f.county.db;
    QSqlQuery level = db.Prepare(QStringLiteral("SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? ORDER BY XN DESC, XQ DESC"));
    int derived = 0;
    for (const Student& s : f.students) {
        QStringList values;
        for (const char* item : {"1100", "1200"}) {
            db.Run(level, {s.Xh, QLatin1String(item)});
            values << (level.next() ? level.value(0).toString() : QString());
            level.finish();
        }
        derived += !procs::evaluation::DeriveLevel(QStringLiteral("1000"), values).isEmpty();
    }
    benchmark::DoNotOptimize(derived);
}

void BM_DeriveDomainTotals(benchmark::State& state)
{
    if (F().students.size() != 360)
        state.SkipWithError("the county has not 360 senior general students");
    bench::RunInTurn(state, Derive, DeriveFloor);
    state.counters["students"] = double(F().students.size());
}
BENCHMARK(BM_DeriveDomainTotals)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

TDeltaPacket ClassDelta()
{
    Fixture& f = F();
    const QStringList names{"XH", "XXDM", "PJFLGZM", "JFDJSM", "SFSH", "XN", "XQ", "NJM", "BS", "ISSEND", "GUID_ID"};
    TDeltaPacket delta;
    for (const QString& n : names)
        delta.Fields.append(TFieldDef{n, ftString, 40});
    for (int i = 0; i < f.classStudents.size(); ++i) {
        TDeltaRow row;
        row.ChangeId = quint32(i + 1);
        row.UpdateKind = ukInsert;
        row.NewValues = {f.classStudents[i], QLatin1String(demo::kSchool3), kItem, Fixture::LevelOf(i), QStringLiteral("否"), kYear, kTerm,
                         QStringLiteral("33"), QStringLiteral("1"), QStringLiteral("1"), QUuid::createUuid().toString(QUuid::WithoutBraces)};
        delta.Rows.append(row);
    }
    return delta;
}

void Clear()
{
    F().county.db->Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE PJFLGZM = ? AND XN = ? AND XQ = ?"), {kItem, kYear, kTerm});
}

void SaveFloor()
{
    Fixture& f = F();
    Store& db = *f.county.db;
    const QStringList names{"XH", "XXDM", "PJFLGZM", "JFDJSM", "SFSH", "XN", "XQ", "NJM", "BS", "ISSEND", "GUID_ID"};
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO XS_PJ_DD (XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM, BS, ISSEND, GUID_ID, LRR, LRRQ) "
                                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery review = db.Prepare(QStringLiteral("SELECT SFSH FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? AND XN = ? AND XQ = ?"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('XS_PJ_DD', ?, 'I', ?, NULL, ?, ?, ?, ?, ?)"));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const TDeltaPacket delta = ClassDelta();
    Transaction tx(db);
    int a = 0, e = 0;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT d.JFDJSM FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                                        "d.PJFLGZM = ? AND d.XN = ? AND d.XQ = ?"),
                                         {kClass, kItem, kYear, kTerm})) {
        a += r[0].toString() == QLatin1String("A");
        e += r[0].toString() == QLatin1String("E");
    }
    for (const TDeltaRow& row : delta.Rows) {
        db.Run(review, {row.NewValues[0], kItem, kYear, kTerm});
        review.next();
        review.finish();
        db.Run(insert, row.NewValues + QVariantList{f.session.FullName, now});
        const QVariant id = db.Scalar(QStringLiteral("SELECT last_insert_rowid()"));
        for (int i = 0; i < names.size(); ++i)
            db.Run(log, {id, names[i], row.NewValues[i], f.session.UserId, f.session.LoginName, now, QString()});
    }
    tx.Commit();
    benchmark::DoNotOptimize(a + e);
}

void BM_SaveItemLevels(benchmark::State& state)
{
    Fixture& f = F();
    if (f.classStudents.size() != 40)
        state.SkipWithError("高三(1)班 has not 40 students");
    Clear();
    double measured = 0, floor = 0;
    for (auto _ : state) {
        const TDeltaPacket delta = ClassDelta();
        const auto t0 = std::chrono::steady_clock::now();
        const TApplyAnswer answer = f.county.resolver->Apply(f.session, QStringLiteral("XS_PJ_DD"), delta, true);
        const auto t1 = std::chrono::steady_clock::now();
        if (answer.Rows.isEmpty() || !answer.Rows.first().Applied)
            state.SkipWithError(answer.Rows.isEmpty() ? "no answer" : answer.Rows.first().Message.toUtf8().constData());
        Clear();
        const auto t2 = std::chrono::steady_clock::now();
        SaveFloor();
        const auto t3 = std::chrono::steady_clock::now();
        Clear();
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measured += pass;
        floor += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(pass);
    }
    state.counters["floor_ms"] = floor * 1000 / double(state.iterations());
    state.counters["ratio"] = measured / floor;
}
BENCHMARK(BM_SaveItemLevels)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
