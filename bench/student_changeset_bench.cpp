// Saving the batch sheet's changes on the server: one "XS_JBXX" change set of 1,500 modified
// students (the guardian's mobile number and the home address changed) through the resolver with
// every row check the register's table carries (rights of the grade and fields, required fields,
// optimistic concurrency, change log), as the bureau's administrator sends it. Floor: a plain SQL
// UPDATE of the same two columns of the same rows in one transaction. Targets: under 1 s and at
// most 3 x the floor.
//
// Every iteration works on a fresh copy of the demo county's file (copying untimed); the delta is
// built by a client dataset from the students' records outside the timing.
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

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <chrono>

#include <memory>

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

void BM_ApplySheetChangeSet(benchmark::State& state)
{
    int round = 0;
    SessionContext s;
    TApplyAnswer answer;
    bench::RunOnFresh(
        state,
        [&] {
            Round r = NewRound(++round);
            s = r.county->session;
            if (r.keys.size() != kStudents)
                state.SkipWithError("the demo county has too few students");
            return r;
        },
        [&](Round& r) { answer = DecodeApplyAnswer(r.county->resolver->Apply(s, QStringLiteral("XS_JBXX"), r.delta, false)); },
        [&](Round&) {
            for (const TRowOutcome& row : answer.Rows) {
                if (!row.Applied) {
                    state.SkipWithError(("a row was refused: " + row.Message.toStdString()).c_str());
                    break;
                }
            }
            answer = {};
        });
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_ApplySheetChangeSet)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_FloorPlainUpdate(benchmark::State& state)
{
    int round = 0;
    bench::RunOnFresh(
        state, [&] { return NewRound(++round); },
        [&](Round& r) {
            Transaction tx(*r.county->db);
            QSqlQuery update = r.county->db->Prepare(QStringLiteral("UPDATE XS_JBXX SET JHRSJ = ?, JTDZ = ? WHERE XH = ?"));
            for (int n = 0; n < r.keys.size(); ++n)
                r.county->db->Run(update, {QStringLiteral("139%1").arg(round * 10000 + n, 8, 10, QLatin1Char('0')),
                                           QStringLiteral("示范县城关镇新华路 %1 号").arg(n + round), r.keys[n]});
            tx.Commit();
        },
        [](Round&) {});
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_FloorPlainUpdate)->Unit(benchmark::kMillisecond)->MinTime(3.0);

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

// The required writes of w as plain SQL on db, in one transaction.
void WriteRequired(benchmark::State& state, Store& db, const Writes& w)
{
    Transaction tx(db);
    QHash<QString, QSqlQuery> updates;
    constexpr int kChunk = 64;
    QSqlQuery log = db.Prepare(
        QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES %1")
            .arg(QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?), ").repeated(kChunk).chopped(2)));
    const qsizetype chunkValues = kChunk * 10;
    qsizetype logged = 0;
    for (qsizetype i = 0; i < w.Sql.size(); ++i) {
        auto it = updates.find(w.Sql[i]);
        if (it == updates.end())
            it = updates.insert(w.Sql[i], db.Prepare(w.Sql[i]));
        if (db.Run(*it, w.Binds[i]) != 1)
            state.SkipWithError("a student was not updated");
        while ((i + 1) * 40 - logged >= chunkValues) {
            db.Run(log, w.LogBinds.mid(logged, chunkValues));
            logged += chunkValues;
        }
    }
    for (; logged < w.LogBinds.size(); logged += 10)
        db.ExecCount(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) VALUES "
                                    "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     w.LogBinds.mid(logged, 10));
    tx.Commit();
}

void BM_FloorRequiredWrites(benchmark::State& state)
{
    int round = 0;
    struct Fixture {
        Round R;
        Writes W;
    };
    bench::RunOnFresh(
        state,
        [&] {
            Fixture f{NewRound(++round), {}};
            f.W = RequiredWrites(*f.R.county->db, f.R.delta);
            return f;
        },
        [&](Fixture& f) { WriteRequired(state, *f.R.county->db, f.W); },
        [](Fixture&) {});
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_FloorRequiredWrites)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The change set against the writes it must make, in the same iterations, each on a fresh county
// with the same sheet changes (the delta built and the writes made ahead, untimed; the apply's
// answer decoded after the timing, as the client does): the ratio is the figure.
void BM_ApplyAgainstRequiredWritesInTurn(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    int round = 0;
    double measuredSeconds = 0, floorSeconds = 0;
    for (auto _ : state) {
        Round a = NewRound(++round);
        Round b = NewRound(round);
        const Writes w = RequiredWrites(*b.county->db, b.delta);
        const SessionContext s = a.county->session;
        const auto t0 = Clock::now();
        const QByteArray answer = a.county->resolver->Apply(s, QStringLiteral("XS_JBXX"), a.delta, false);
        const auto t1 = Clock::now();
        WriteRequired(state, *b.county->db, w);
        const auto t2 = Clock::now();
        for (const TRowOutcome& row : DecodeApplyAnswer(answer).Rows) {
            if (!row.Applied) {
                state.SkipWithError(("a row was refused: " + row.Message.toStdString()).c_str());
                break;
            }
        }
        const double pass = std::chrono::duration<double>(t1 - t0).count();
        measuredSeconds += pass;
        floorSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(pass);
    }
    state.counters["floor_ms"] = floorSeconds * 1000 / double(state.iterations());
    state.counters["ratio"] = measuredSeconds / floorSeconds;
    state.counters["students"] = kStudents;
}
BENCHMARK(BM_ApplyAgainstRequiredWritesInTurn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

BENCHMARK_MAIN();
