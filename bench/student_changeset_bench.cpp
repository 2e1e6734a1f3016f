// Saving the batch sheet's changes on the server: one "XS_JBXX" change set of 1,500 modified
// students (the guardian's mobile number and the home address changed) through the resolver with
// every row check the register's table carries (rights of the grade and fields, required fields,
// optimistic concurrency, change log), as the bureau's administrator sends it. Floor, in the same
// iterations: the apply's own reads and writes, recorded once from an untimed apply and played
// back as plain prepared statements of the engine's library on the store's connection, the same
// values bound and every row read (target: at most 1.5 x). The apply cannot do less than that
// work in the engine; what lies above it is the server's own (decoding, checks, values, answer).
// A second pair sets the change set's writes, made by hand, against a plain UPDATE of the two
// columns, to show what the rules themselves cost.
//
// Every pass works on a fresh copy of the demo county's file (copying untimed); the delta is built
// by a client dataset from the students' records outside the timing.
#include "platform/dataset/ClientDataSet.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/CoreTables.h"
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"
#include "server/procedures/roll/Roll.h"
#include "server/rights/Rights.h"

#include "bench/DemoCounty.h"
#include "bench/InTurn.h"
#include "bench/StatementTape.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>

#include <memory>

#include <valgrind/callgrind.h>

namespace {

using namespace server;

constexpr int kStudents = 1500;

struct County : bench::DemoCounty {
    County() : DemoCounty(nullptr, demo::kBureauAdmin) {}

    // The first students in school by class, as the sheet loads them class by class.
    QList<QPair<QString, QString>> Classes()
    {
        QList<QPair<QString, QString>> c;
        for (const QVariantList& r : db->Rows(QStringLiteral("SELECT DISTINCT XXDM, BJBH FROM XS_JBXX WHERE XSZT = '01' ORDER BY XXDM, BJBH")))
            c.append({r[0].toString(), r[1].toString()});
        return c;
    }

    // The delta of kStudents changed records and the keys of those students.
    QByteArray SheetDelta(int round, QStringList& keys)
    {
        TClientDataSet cds;
        for (const auto& [xxdm, bjbh] : Classes()) {
            const QByteArray packet = procs::roll::ClassStudents(*db, xxdm, bjbh, true);
            if (cds.Active())
                cds.AppendData(packet);
            else
                cds.SetData(packet);
        }
        cds.MergeChangeLog();
        cds.First();
        int n = 0;
        while (!cds.Eof() && n < kStudents) {
            cds.Edit();
            cds.FieldByName(QStringLiteral("JHRSJ"))->SetAsString(QStringLiteral("139%1").arg(round * 10000 + n, 8, 10, QLatin1Char('0')));
            cds.FieldByName(QStringLiteral("JTDZ"))->SetAsString(QStringLiteral("示范县城关镇新华路 %1 号").arg(n + round));
            cds.Post();
            keys.append(cds.FieldByName(QStringLiteral("XH"))->AsString());
            ++n;
            cds.Next();
        }
        return cds.Delta();
    }
};

// A fresh county with round's sheet changes made on it.
struct Round {
    std::unique_ptr<County> county;
    QStringList keys;
    QByteArray delta;
};

Round NewRound(int round)
{
    Round r{std::make_unique<County>(), {}, {}};
    r.delta = r.county->SheetDelta(round, r.keys);
    return r;
}

// What the change set must write, as plain SQL with every value made ahead: each student's UPDATE
// of the two fields and the audit stamps whose WHERE compares every original value the sheet sent
// (NULL as IS NULL), and the change log's four rows of him, 64 log rows a statement. No decoding,
// no checks, no answer: the engine's share of the apply.
struct Writes {
    QList<QString> Sql;        // the UPDATE of each row (a few shapes)
    QList<QVariantList> Binds; // its values
    QVariantList LogBinds;     // ten values a log row
};

Writes RequiredWrites(Store& db, const QByteArray& packet)
{
    const TDeltaPacket delta = DecodeDelta(packet);
    const TableDef* table = db.GetSchema().Table(QStringLiteral("XS_JBXX"));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
    Writes w;
    for (const TDeltaRow& row : delta.Rows) {
        QStringList where;
        QVariantList binds;
        QString xh;
        for (qsizetype i = 0; i < delta.Fields.size(); ++i) {
            const ColumnDef* c = table->Column(delta.Fields[i].Name);
            const QVariant v = db.ToDb(c->Type, row.OldValues[i]);
            if (c->Name == QLatin1String("XH"))
                xh = v.toString();
            if (!v.isValid() || v.isNull()) {
                where.append(c->Name + QStringLiteral(" IS NULL"));
            } else {
                where.append(c->Name + QStringLiteral(" = ?"));
                binds.append(v);
            }
        }
        QVariantList values;
        QList<QPair<QString, QVariant>> logged;
        for (int f : row.ChangedFields) {
            values.append(db.ToDb(table->Column(delta.Fields[f].Name)->Type, row.NewValues[f]));
            logged.append({delta.Fields[f].Name, row.OldValues[f]});
        }
        values << QStringLiteral("管理员") << today;
        w.Sql.append(QStringLiteral("UPDATE XS_JBXX SET JHRSJ = ?, JTDZ = ?, XGR = ?, XGRQ = ? WHERE ") + where.join(QStringLiteral(" AND ")));
        w.Binds.append(values + binds);
        logged << QPair<QString, QVariant>{QStringLiteral("XGR"), QVariant()} << QPair<QString, QVariant>{QStringLiteral("XGRQ"), QVariant()};
        for (qsizetype k = 0; k < logged.size(); ++k)
            w.LogBinds << QStringLiteral("XS_JBXX") << xh << QStringLiteral("U") << logged[k].first << logged[k].second.toString()
                       << values[k].toString() << QStringLiteral("user-id") << QStringLiteral("jyjadmin") << now
                       << QStringLiteral("127.0.0.1");
    }
    return w;
}

// A fresh county with its sheet's changes and the writes they require, all made untimed.
struct Sheet {
    Round R;
    Writes W;
    Sheet() : R(NewRound(++s_round)), W(RequiredWrites(*R.county->db, R.delta)) {}
    static int s_round;
};
int Sheet::s_round = 0;

// The required writes run as plain SQL: each UPDATE by its shape, the log 64 rows a statement.
void RunRequiredWrites(benchmark::State& state, Sheet& f)
{
    Store& db = *f.R.county->db;
    Transaction tx(db);
    QHash<QString, QSqlQuery> updates;
    constexpr int kChunk = 64;
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES %1")
                                   .arg(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?), ").repeated(kChunk).chopped(2)));
    const qsizetype chunkValues = kChunk * 10;
    qsizetype logged = 0;
    for (qsizetype i = 0; i < f.W.Sql.size(); ++i) {
        auto it = updates.find(f.W.Sql[i]);
        if (it == updates.end())
            it = updates.insert(f.W.Sql[i], db.Prepare(f.W.Sql[i]));
        if (db.Run(*it, f.W.Binds[i]) != 1)
            state.SkipWithError("a student was not updated");
        while ((i + 1) * 40 - logged >= chunkValues) {
            db.Run(log, f.W.LogBinds.mid(logged, chunkValues));
            logged += chunkValues;
        }
    }
    for (; logged < f.W.LogBinds.size(); logged += 10)
        db.ExecCount(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     f.W.LogBinds.mid(logged, 10));
    tx.Commit();
}

// What both sides of a pair left: the students' two fields and the log rows of them.
QList<QVariantList> Written(Sheet& f)
{
    return f.R.county->db->Rows(QStringLiteral("SELECT XH, JHRSJ, JTDZ, (SELECT COUNT(*) FROM SYS_XGRZ WHERE BM = 'XS_JBXX' "
                                               "AND JLZJ = XS_JBXX.XH) FROM XS_JBXX WHERE XH IN ('%1') ORDER BY XH")
                                    .arg(f.R.keys.join(QStringLiteral("', '"))));
}

// The apply against its own statements played back, in turn on fresh copies.
void BM_ApplySheetChangeSet(benchmark::State& state)
{
    TApplyAnswer answer;
    // Every round's sheet changes the same students from the same stored values: one recording
    // serves every round (only the new numbers differ).
    bench::StatementTape tape;
    {
        Sheet recorded;
        tape.Record(recorded.R.county->db->Connection(), [&] {
            recorded.R.county->resolver->Apply(recorded.R.county->session, QStringLiteral("XS_JBXX"), recorded.R.delta, false);
        });
    }
    bench::RunInTurnOnFresh<Sheet>(
        state,
        [&](Sheet& a) {
            answer = DecodeApplyAnswer(a.R.county->resolver->Apply(a.R.county->session, QStringLiteral("XS_JBXX"), a.R.delta, false));
        },
        [](Sheet&, Sheet&) {},
        [&](Sheet& b) { tape.Play(b.R.county->db->Connection()); },
        [&](Sheet& a, Sheet& b) {
            if (a.R.keys.size() != kStudents)
                state.SkipWithError("the demo county has too few students");
            for (const TRowOutcome& row : answer.Rows) {
                if (!row.Applied) {
                    state.SkipWithError(("a row was refused: " + row.Message.toStdString()).c_str());
                    break;
                }
            }
            // Both sides wrote the same fields and as many log rows a student (the values differ
            // by round only in the numbers each round puts in).
            const QList<QVariantList> wa = Written(a), wb = Written(b);
            if (wa.size() != kStudents || wb.size() != kStudents)
                state.SkipWithError("a side lost students");
            for (qsizetype i = 0; i < wa.size() && i < wb.size(); ++i) {
                if (wa[i][0] != wb[i][0] || wa[i][3] != wb[i][3] || wa[i][3].toInt() < 4) {
                    state.SkipWithError("the apply and its floor wrote different rows");
                    break;
                }
            }
            answer = {};
        });
    state.counters["students"] = kStudents;
    state.counters["statements"] = double(tape.Statements().size());
}
BENCHMARK(BM_ApplySheetChangeSet)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The required writes against a plain UPDATE of the same two columns, in turn on fresh copies.
void BM_RequiredWritesAgainstPlainUpdate(benchmark::State& state)
{
    bench::RunInTurnOnFresh<Sheet>(
        state, [&](Sheet& a) { RunRequiredWrites(state, a); }, [](Sheet&, Sheet&) {},
        [&](Sheet& b) {
            Store& db = *b.R.county->db;
            Transaction tx(db);
            QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_JBXX SET JHRSJ = ?, JTDZ = ? WHERE XH = ?"));
            for (qsizetype i = 0; i < b.W.Binds.size(); ++i)
                db.Run(update, {b.W.Binds[i][0], b.W.Binds[i][1], b.R.keys[i]});
            tx.Commit();
        },
        [](Sheet&, Sheet&) {});
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_RequiredWritesAgainstPlainUpdate)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    // "--count" under callgrind: one Apply and its statements played back on fresh copies, each
    // dumped on its own, for their instructions.
    if (argc > 1 && QByteArray(argv[1]) == "--count") {
        bench::StatementTape tape;
        {
            Sheet recorded;
            tape.Record(recorded.R.county->db->Connection(), [&] {
                recorded.R.county->resolver->Apply(recorded.R.county->session, QStringLiteral("XS_JBXX"), recorded.R.delta, false);
            });
        }
        Sheet a, b;
        CALLGRIND_ZERO_STATS;
        const TApplyAnswer answer =
            DecodeApplyAnswer(a.R.county->resolver->Apply(a.R.county->session, QStringLiteral("XS_JBXX"), a.R.delta, false));
        CALLGRIND_DUMP_STATS_AT("apply");
        tape.Play(b.R.county->db->Connection());
        CALLGRIND_DUMP_STATS_AT("statements played back");
        return answer.Rows.size() == kStudents && Written(a).size() == kStudents ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
