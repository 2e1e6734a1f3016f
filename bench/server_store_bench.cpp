// Record-server store benchmarks on a SQLite file (WAL), a student-like table of 16 columns:
//   - applying a change set of 1,000 inserted rows through the change-set resolver (decode,
//     allow-list, one transaction, audit stamps, change log, answer);
//   - its floor, in turn in the same iterations on a file of its own: the same 1,000 rows
//     inserted through sqlite3 with one statement prepared once, in one transaction, without
//     change log or answer (the delta and the floor's values are made untimed);
//   - BM_ApplyInsertChangeSetOfRows: change sets of 1,000, 4,000 and 16,000 rows, each on a new
//     file, so that the time per row shows whether a larger change set costs more per row.
#include "server/core/ChangeSetResolver.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Packet.h"
#include "server/core/Schema.h"
#include "server/core/SessionContext.h"
#include "server/core/Store.h"
#include "protocol/SchoolCode.h"

#include "bench/InTurn.h"
#include "bench/RawSqlite.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <algorithm>
#include <QTemporaryDir>

namespace {

using namespace server;

// Also the default size in InsertDelta, the length of the floor's value list, the expected answer
// size and the factor of the items count, so both sides change together.
constexpr int kRows = 1000;

// Built on the first call and then shared by every store these benchmarks open. The twelve columns
// named here must agree with kColumns, since the floor looks them up by those names.
SchemaPtr BenchSchema()
{
    static const SchemaPtr schema = [] {
        auto s = std::make_shared<Schema>();
        AddCoreTables(*s);
        s->AddTable(QStringLiteral("XS_BENCH"))
            .Text(QStringLiteral("GUID_ID"), 36, NotNull)
            .Text(QStringLiteral("XXDM"), protocol::kSchoolCodeWidth)
            .Text(QStringLiteral("XH"), 20)
            .Text(QStringLiteral("XM"), 10)
            .Text(QStringLiteral("XBM"), 1)
            .Date(QStringLiteral("CSRQ"))
            .Text(QStringLiteral("SFZ"), 18)
            .Text(QStringLiteral("MZM"), 2)
            .Text(QStringLiteral("NJM"), 2)
            .Integer(QStringLiteral("BJH"))
            .Float(QStringLiteral("CJ"))
            .Text(QStringLiteral("BS"), 1)
            .Audit()
            .Key({QStringLiteral("GUID_ID")})
            .AllowChangeSets();
        return SchemaPtr(s);
    }();
    return schema;
}

// The order is a contract: RowValues and the type and size lists in InsertDelta are matched to
// these names by position, and the floor's INSERT binds in the same order.
const QStringList kColumns{"GUID_ID", "XXDM", "XH", "XM", "XBM", "CSRQ", "SFZ", "MZM", "NJM", "BJH", "CJ", "BS"};

// Only the key depends on the batch; the other values repeat from batch to batch. For i = 1234 the
// row gets XH 2024001234, XBM 0, BJH 5 and CJ 23.4.
QVariantList RowValues(int batch, int i)
{
    // Eight digits, a hyphen and 27 digits fill the 36 characters of the key. A new batch number
    // keeps keys unique while rows pile up in one file.
    return {QStringLiteral("%1-%2").arg(batch, 8, 10, QLatin1Char('0')).arg(i, 27, 10, QLatin1Char('0')),
            QStringLiteral("201001"),
            QStringLiteral("2024%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("学生%1").arg(i),
            QString::number(i % 2),
            QDate(2010, 1, 1).addDays(i),
            QStringLiteral("470102201001%1").arg(i, 6, 10, QLatin1Char('0')),
            QStringLiteral("01"),
            QStringLiteral("31"),
            i % 10 + 1,
            double(i % 1000) / 10.0,
            QStringLiteral("1")};
}

// Appends the rows to an empty client dataset and returns its change log, in which each posted row
// is an insert. The same batch number gives the same keys again, so a second use on one file needs
// another number.
QByteArray InsertDelta(int batch, int rowCount = kRows)
{
    TClientDataSet cds;
    const QList<TFieldType> types{ftString, ftString, ftString, ftString, ftString, ftDate,
                                  ftString, ftString, ftString, ftInteger, ftFloat, ftString};
    // Date, integer and float fields take size 0; the others give a length in characters.
    const QList<int> sizes{36, 10, 20, 10, 1, 0, 18, 2, 2, 0, 0, 1};
    for (int c = 0; c < kColumns.size(); ++c)
        cds.FieldDefs().Add(kColumns[c], types[c], sizes[c]);
    cds.CreateDataSet();
    for (int i = 0; i < rowCount; ++i) {
        cds.Append();
        const QVariantList values = RowValues(batch, i);
        for (int c = 0; c < kColumns.size(); ++c)
            cds.Fields(c)->SetValue(values[c]);
        cds.Post();
    }
    return cds.Delta();
}

// XXDM is the same code that RowValues puts into each row.
SessionContext BenchSession()
{
    SessionContext s;
    s.UserId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    s.LoginName = QStringLiteral("xxadmin");
    s.FullName = QStringLiteral("张老师");
    s.UserKind = QStringLiteral("3");
    s.XXDM = QStringLiteral("201001");
    s.SXM = QStringLiteral("470102");
    s.PeerAddress = QStringLiteral("127.0.0.1");
    return s;
}

// Both files start empty and grow by kRows a pass, so neither side inserts into a larger table
// than the other. The floor's file has two connections: the store makes the table, converts values
// and counts at the end, while the raw one does the timed inserts.
void BM_ApplyInsertChangeSet(benchmark::State& state)
{
    QTemporaryDir dir;
    auto db = Store::Open(dir.filePath(QStringLiteral("bench.db")), BenchSchema());
    CreateSchema(*db, db->GetSchema());
    ChangeSetResolver resolver(*db);
    const SessionContext session = BenchSession();
    auto floorDb = Store::Open(dir.filePath(QStringLiteral("floor.db")), BenchSchema());
    CreateSchema(*floorDb, floorDb->GetSchema());
    bench::RawSqlite raw(dir.filePath(QStringLiteral("floor.db")));
    const TableDef* table = floorDb->GetSchema().Table(QStringLiteral("XS_BENCH"));
    // Twelve times "?, " less the last two characters leaves one placeholder for each column.
    const QByteArray sql = QStringLiteral("INSERT INTO XS_BENCH (%1) VALUES (%2)")
                               .arg(kColumns.join(QStringLiteral(", ")), QStringLiteral("?, ").repeated(int(kColumns.size())).chopped(2))
                               .toUtf8();
    int batch = 1;
    QByteArray delta = InsertDelta(batch);
    QList<QVariantList> rows;
    bool applied = true, measuredNext = false;
    bench::RunInTurn(
        state,
        [&] {
            const TApplyAnswer answer = DecodeApplyAnswer(resolver.Apply(session, QStringLiteral("XS_BENCH"), delta, false));
            // The size is compared first, so first() is not reached on an empty list. One failed
            // pass keeps the flag false to the end.
            applied = applied && answer.Rows.size() == kRows && answer.Rows.first().Applied;
        },
        [&] {
            // Takes the write lock at once instead of at the first insert, and the single commit
            // covers all the rows.
            raw.Exec("BEGIN IMMEDIATE");
            for (const QVariantList& values : rows)
                raw.Run(sql.constData(), values);
            raw.Exec("COMMIT");
        },
        [&] {
            // Untimed: the next pass's values, the floor's as the server binds them.
            if (measuredNext) {
                delta = InsertDelta(++batch);
            } else {
                rows.clear();
                for (int i = 0; i < kRows; ++i) {
                    QVariantList values = RowValues(batch, i);
                    // Converting here keeps the cost of ToDb out of the floor's time.
                    for (int c = 0; c < kColumns.size(); ++c)
                        values[c] = floorDb->ToDb(table->Column(kColumns[c])->Type, values[c]);
                    rows.append(values);
                }
            }
            measuredNext = !measuredNext;
        });
    if (!applied)
        state.SkipWithError("a row was not applied");
    // Equal counts require that both sides made equally many passes and that no row was lost on
    // one side alone.
    if (floorDb->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BENCH")) != db->Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_BENCH")))
        state.SkipWithError("the floor wrote other rows than the change sets");
    state.SetItemsProcessed(state.iterations() * kRows);
}
// With manual time only the durations reported to the state count, so the untimed preparation may
// run inside the loop.
BENCHMARK(BM_ApplyInsertChangeSet)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

// Argument: the rows of the change set; every change set goes into a new file (made untimed),
// and every row must come back applied.
void BM_ApplyInsertChangeSetOfRows(benchmark::State& state)
{
    const int rows = int(state.range(0));
    // One delta serves all iterations, because each starts with an empty file and its keys cannot
    // collide.
    const QByteArray delta = InsertDelta(1, rows);
    const SessionContext session = BenchSession();
    bool applied = true;
    for (auto _ : state) {
        state.PauseTiming();
        {
            // This scope ends while the timer is paused, so destroying the answer, resolver and
            // store and then deleting the directory is not measured. The directory is declared
            // first so that it goes last, after the store has let go of its file.
            QTemporaryDir dir;
            auto db = Store::Open(dir.filePath(QStringLiteral("bench.db")), BenchSchema());
            CreateSchema(*db, db->GetSchema());
            ChangeSetResolver resolver(*db);
            // Sets the row limit to this run's size, so that it does not stop the larger change
            // sets.
            resolver.SetMaxRows(rows);
            state.ResumeTiming();
            // Decoding the delta is part of the measured time; the answer comes back as an object
            // and needs no decoding here.
            const TApplyAnswer answer = resolver.Apply(session, QStringLiteral("XS_BENCH"), DecodeDelta(delta), false);
            state.PauseTiming();
            // all_of is true for an empty list, hence the size check before it.
            applied = applied && answer.Rows.size() == rows
                      && std::all_of(answer.Rows.begin(), answer.Rows.end(), [](const TRowOutcome& o) { return o.Applied; });
        }
        // The timer has to run again before the next iteration pauses it or the loop ends.
        state.ResumeTiming();
    }
    if (!applied)
        state.SkipWithError("a row was not applied");
    // Rate and invert together give seconds per row: 50 iterations of 1,000 rows in one second are
    // 50,000 rows a second, inverted 0.00002 s, printed as 20u.
    state.counters["us_per_row"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplyInsertChangeSetOfRows)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
