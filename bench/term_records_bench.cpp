// Term records on the server, over the demo county:
//
// - BM_SaveClassEvaluations: the quality-evaluation results of 初一(1)班 (40 students x the
//   grade's 5 items) saved as the evaluation page sends them, one "XS_SZ" change set of 200 new
//   rows through the resolver as the junior school's administrator (each row's student placed in
//   the caller's school and class, the graduate check, the session's stamps, one change-log row
//   per written field, the identities answered). Floor, in turn in the same iterations: the same
//   writes as plain SQL through sqlite3, prepared once, in one transaction (the 200 INSERTs with
//   their stamps and the change-log rows, 64 a statement as the resolver writes them). Targets: under 500 ms and at
//   most 3 x the floor.
// - BM_SchoolAttendance: "open_xs_kq" op 11 at the first primary school's node for the current
//   term (its 540 records with the students' names) through the registry as the school's
//   administrator. Floor, in turn: the same SELECT run through sqlite3 on a connection of its
//   own, prepared once, every value read.
//   Targets: under 300 ms and at most 2 x the floor.
//
// The class's stored results of the term are taken out before the first pass, and every pass's
// rows (and their log) after it, untimed, so that both passes write the same new rows.
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "protocol/TermRecords.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"
#include "bench/InsertFloor.h"
#include "bench/RawSqlite.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QSqlQuery>
#include <QUuid>

#include <memory>

namespace {

using namespace server;

const QString kClass = QStringLiteral("20242101");
const QString kYear = QLatin1String(demo::kSchoolYear);
const QString kTerm = QString::fromUtf8(demo::kTerm);
const QString kTable = QStringLiteral("XS_SZ");

struct Fixture {
    Fixture() : county(file.Path())
    {
        Store& db = *county.db;
        junior = bench::DemoSession(db, demo::kSchool2Admin);
        primary = bench::DemoSession(db, demo::kSchool1Admin);
        db.Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XN = ? AND XQ = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ?)"),
                {kYear, kTerm, kClass});
        delta = ClassDelta();
        logFrom = db.Scalar(QStringLiteral("SELECT COALESCE(MAX(RZID), 0) FROM SYS_XGRZ")).toLongLong();
        floor = std::make_unique<bench::InsertFloor>(db, kTable, delta, junior);
        raw = std::make_unique<bench::RawSqlite>(county.dir.filePath(QStringLiteral("run.db")));
    }

    // What the page's save sends: a new stored row per student and item, set as the page sets it.
    QByteArray ClassDelta()
    {
        Store& db = *county.db;
        TClientDataSet results;
        results.SetData(db.QueryPacket(QStringLiteral("SELECT * FROM XS_SZ WHERE 1 = 0")));
        const QList<QVariantList> items =
            db.Rows(QStringLiteral("SELECT PJFLM, PJNR FROM XS_SZ_ITEM WHERE NJM = '21' ORDER BY ID, PJNR"));
        const QList<QVariantList> students =
            db.Rows(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH"), {kClass});
        const QStringList levels{QStringLiteral("优秀"), QStringLiteral("良好"), QStringLiteral("合格")};
        int n = 0;
        for (const QVariantList& s : students) {
            for (const QVariantList& item : items) {
                results.Append();
                const auto set = [&](const char* name, const QVariant& value) {
                    results.FieldByName(QLatin1String(name))->SetValue(value);
                };
                set("XN", kYear);
                set("XQ", kTerm);
                set("NJM", QStringLiteral("21"));
                set("LRR", junior.FullName);
                set("LRRQ", QDateTime::currentDateTime());
                set("BS", QStringLiteral("1"));
                set("ISSEND", QStringLiteral("1"));
                set("GUID_ID", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
                set("SXM", QLatin1String(demo::kCounty));
                set("LRXXMC", QString::fromUtf8(demo::kSchool2Name));
                set("XH", s[0]);
                set("PJFLSM", item[0]);
                set("PJNR", item[1]);
                set("JFDJSM", levels[n++ % levels.size()]);
                results.Post();
            }
        }
        rows = int(students.size() * items.size());
        return results.Delta();
    }

    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext junior, primary;
    QByteArray delta;
    int rows = 0;
    qint64 logFrom = 0;
    std::unique_ptr<bench::InsertFloor> floor;
    std::unique_ptr<bench::RawSqlite> raw;
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void BM_SaveClassEvaluations(benchmark::State& state)
{
    Fixture& f = F();
    Store& db = *f.county.db;
    if (f.rows != 200)
        state.SkipWithError("初一(1)班 has not 40 students of 5 items");
    TApplyAnswer answer;
    qint64 written = -1, logged = -1;
    bool measuredPass = true;
    bench::RunInTurn(
        state, [&] { answer = DecodeApplyAnswer(f.county.resolver->Apply(f.junior, kTable, f.delta, true)); },
        [&] { f.floor->Write(*f.raw); },
        [&] {
            // Both passes must write the same: every row, and as many log rows.
            const qint64 stored = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_SZ WHERE XN = ? AND XQ = ? AND XH IN "
                                                           "(SELECT XH FROM XS_JBXX WHERE BJBH = ?)"),
                                            {kYear, kTerm, kClass})
                                      .toLongLong();
            const qint64 log = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ WHERE RZID > ?"), {f.logFrom}).toLongLong();
            if (measuredPass) {
                for (const TRowOutcome& row : answer.Rows)
                    if (!row.Applied)
                        state.SkipWithError(("a row was refused: " + row.Message.toStdString()).c_str());
                written = stored;
                logged = log;
            } else if (stored != written || log != logged || stored != f.rows) {
                state.SkipWithError("the floor wrote other rows than the change set");
            }
            measuredPass = !measuredPass;
            db.Exec(QStringLiteral("DELETE FROM XS_SZ WHERE XN = ? AND XQ = ? AND XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = ?)"),
                    {kYear, kTerm, kClass});
            db.Exec(QStringLiteral("DELETE FROM SYS_XGRZ WHERE RZID > ?"), {f.logFrom});
        });
    state.counters["rows"] = f.rows;
    state.counters["log_rows"] = double(logged);
}
BENCHMARK(BM_SaveClassEvaluations)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

// The query's statement as the procedure builds it for a school node (no class, no student).
QString AttendanceSql()
{
    QStringList columns;
    for (const ColumnDef& c : F().county.db->GetSchema().Table(QStringLiteral("XS_KQ"))->Columns)
        columns << QStringLiteral("r.") + c.Name;
    columns << QStringLiteral("s.XM") << QStringLiteral("s.BNBH") << QStringLiteral("s.SFZ") << QStringLiteral("s.XJFH")
            << QStringLiteral("s.BJMC");
    return QStringLiteral("SELECT %1 FROM XS_KQ r JOIN XS_JBXX s ON s.XH = r.XH WHERE s.XXDM = ? AND r.XN = ? AND r.XQ = ? "
                          "ORDER BY s.BJBH, s.BNBH, r.XH, r.ID")
        .arg(columns.join(QStringLiteral(", ")));
}

void BM_SchoolAttendance(benchmark::State& state)
{
    Fixture& f = F();
    Store& db = *f.county.db;
    namespace kq = protocol::open_xs_kq;
    const SessionContext& s = f.primary;
    const QString school = QLatin1String(demo::kSchool1);
    QVariantList params{int(kq::Query), s.UserKind, s.UserId, s.SXM};
    for (const char* name : kq::Proc.Values) {
        const QString v = QLatin1String(name);
        params << (v == QLatin1String("school") ? school : v == QLatin1String("year") ? kYear : v == QLatin1String("term") ? kTerm : QString());
    }
    const QByteArray sql = AttendanceSql().toUtf8();
    const QVariantList binds{school, kYear, kTerm};
    const QString proc = QLatin1String(kq::Proc.Name);
    QByteArray packet;
    qint64 read = -1;
    bench::RunInTurn(
        state, [&] { packet = f.county.registry.Call(db, s, proc, params).Data; }, [&] { read = f.raw->ReadAll(sql.constData(), binds); });
    TClientDataSet answer;
    answer.SetData(packet);
    const qint64 answered = answer.RecordCount();
    if (answered != read || answered <= 0)
        state.SkipWithError("the procedure answered other rows than the SELECT");
    state.counters["rows"] = double(answered);
}
BENCHMARK(BM_SchoolAttendance)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
