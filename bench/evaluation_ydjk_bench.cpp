// The sports-and-health evaluation on the server, in-process over the demo county.
//
// BM_ScoreFitnessChangeSet: 480 fitness results (the first class's run and a prescribed item for
// 240 senior students of 一高中) sent as one "XS_PJ_YDJK_TNCS" change set with forged scores,
// through the resolver with every guard: scope by student, term, review lock, the item's format
// and range, and each row scored again from the standards of the student's grade and sex. Floor:
// the work the rules require as plain prepared SQL in one transaction: per row the student's grade
// and sex and the standards looked up, the same scoring function, the INSERT with the server's
// score and its change-log rows. Targets: under 1 s and at most 3x the floor. The rows are deleted,
// untimed, after each pass.
//
// BM_DomainCountsOfAGrade: "open_pj_query" op 13 for each class of a grade of 12 classes (高三 of
// 一高中 filled up with copies of 高三(1)班, its students and their levels), as the statistics page calls it. Floor: the same
// counts by one plain GROUP BY over the same rows. Targets: under 500 ms and at most 2x the floor.
#include "protocol/Evaluation.h"
#include "protocol/FitnessScoring.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QHash>
#include <QSqlQuery>
#include <QUuid>

#include <array>
#include <stdexcept>

namespace {

using namespace server;

const QString kYear = QLatin1String(demo::kSchoolYear);
const QString kTerm = QString::fromUtf8(demo::kTerm);
const QString kSchool = QLatin1String(demo::kSchool3);
const QStringList kItems{"01", "02", "21", "22"};
const QStringList kDomains{"1000", "2000", "3000", "4000"};

// The columns of a table but its row id.
QStringList ColumnsOf(Store& db, const QString& table)
{
    QStringList columns;
    for (const QVariantList& r : db.Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table)))
        if (r[0].toString().compare(QLatin1String("ID"), Qt::CaseInsensitive) != 0)
            columns << r[0].toString();
    return columns;
}

// 高三 filled up to 12 classes, each added one a copy of 高三(1)班 with its students and their levels.
void GrowGrade(Store& db)
{
    const int existing = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? AND NJM = '33'"),
                                   {kSchool, kYear, kTerm})
                             .toInt();
    Transaction tx(db);
    for (int k = existing + 1; k <= 12; ++k) {
        const QString bjbh = QStringLiteral("202239%1").arg(k, 2, 10, QLatin1Char('0'));
        const QString suffix = QStringLiteral("C%1").arg(k, 2, 10, QLatin1Char('0'));
        const auto copy = [&](const QString& table, const QString& where, const QHash<QString, QString>& replaced) {
            const QStringList columns = ColumnsOf(db, table);
            QStringList selected;
            for (const QString& c : columns)
                selected << replaced.value(c.toUpper(), c);
            db.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 %4").arg(table, columns.join(u','), selected.join(u','), where));
        };
        const QString guid = QStringLiteral("lower(hex(randomblob(18)))");
        copy(QStringLiteral("XX_BJ"), QStringLiteral("WHERE BJBH = '20223301' AND XN = '%1' AND XQ = '%2'").arg(kYear, kTerm),
             {{"BJBH", QStringLiteral("'%1'").arg(bjbh)}, {"BJMC", QStringLiteral("'高三(%1)班'").arg(k)}, {"GUID_ID", guid}});
        copy(QStringLiteral("XS_JBXX"), QStringLiteral("WHERE BJBH = '20223301'"),
             {{"XH", QStringLiteral("XH || '%1'").arg(suffix)}, {"BJBH", QStringLiteral("'%1'").arg(bjbh)}, {"GUID_ID", guid},
              {"SFZ", QStringLiteral("NULL")}, {"XJFH", QStringLiteral("NULL")}});
        copy(QStringLiteral("XS_PJ_DD"),
             QStringLiteral("WHERE XH IN (SELECT XH FROM XS_JBXX WHERE BJBH = '20223301') AND PJFLGZM IN ('1000', '2000', '3000', '4000')"),
             {{"XH", QStringLiteral("XH || '%1'").arg(suffix)}, {"GUID_ID", guid}});
    }
    tx.Commit();
}

struct Student {
    QString Xh, Njm, Xbm;
};

struct Fixture {
    Fixture() : file(GrowGrade), county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kSchool3Admin);
        Store& db = *county.db;
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT XH, NJM, XBM FROM XS_JBXX WHERE XXDM = ? AND XSZT = '01' AND NJM LIKE '3%' "
                                                            "AND BJBH LIKE '2022%' ORDER BY XH LIMIT 240"),
                                             {kSchool}))
            students.append({r[0].toString(), r[1].toString(), r[2].toString() == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0")});
        for (const QVariantList& r : db.Rows(QStringLiteral("SELECT c.BJBH, c.BJMC, COUNT(s.XH) FROM XX_BJ c JOIN XS_JBXX s ON s.BJBH = c.BJBH "
                                                            "AND s.XSZT = '01' WHERE c.XXDM = ? AND c.XN = ? AND c.XQ = ? AND c.NJM = '33' "
                                                            "GROUP BY c.BJBH, c.BJMC ORDER BY c.BJBH"),
                                             {kSchool, kYear, kTerm}))
            classes.append({r[0], r[1], r[2]});
        Clear();
    }
    void Clear()
    {
        county.db->Exec(QStringLiteral("DELETE FROM XS_PJ_YDJK_TNCS WHERE TNCSM IN ('01', '02', '21', '22') AND XN = ?"), {kYear});
    }

    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    QList<Student> students;
    QList<QVariantList> classes; // BJBH, BJMC, students
};

Fixture& F()
{
    static Fixture f;
    return f;
}

const QStringList kFields{"XH", "XXDM", "TNCSM", "CJ", "DF", "JFDJSM", "SFSH", "XN", "XQ", "NJM", "BS", "ISSEND", "GUID_ID"};

// The run in minutes'seconds and the prescribed 50 米跑 in seconds, spread over their ranges.
TDeltaPacket ResultsDelta()
{
    Fixture& f = F();
    TDeltaPacket delta;
    for (const QString& n : kFields)
        delta.Fields.append(TFieldDef{n, ftString, 40});
    quint32 id = 0;
    for (int i = 0; i < f.students.size(); ++i) {
        const Student& s = f.students[i];
        const bool girl = s.Xbm == QLatin1String("1");
        const int seconds = 200 + i % 120;
        const QStringList results{QStringLiteral("%1'%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0')),
                                  QString::number(6.5 + (i % 30) / 10.0, 'f', 1)};
        const QStringList items{girl ? QStringLiteral("02") : QStringLiteral("01"), girl ? QStringLiteral("22") : QStringLiteral("21")};
        for (int k = 0; k < 2; ++k) {
            TDeltaRow row;
            row.ChangeId = ++id;
            row.UpdateKind = ukInsert;
            row.NewValues = {s.Xh, kSchool, items[k], results[k], QStringLiteral("100"), QStringLiteral("优秀"), QStringLiteral("否"), kYear,
                             kTerm, s.Njm, QStringLiteral("1"), QStringLiteral("1"), QUuid::createUuid().toString(QUuid::WithoutBraces)};
            delta.Rows.append(row);
        }
    }
    return delta;
}

void SaveResults(const TDeltaPacket& delta)
{
    Fixture& f = F();
    const TApplyAnswer answer = f.county.resolver->Apply(f.session, QStringLiteral("XS_PJ_YDJK_TNCS"), delta, true);
    if (answer.Rows.size() != delta.Rows.size() || !answer.Rows.first().Applied)
        throw std::runtime_error(answer.Rows.isEmpty() ? "no answer" : answer.Rows.first().Message.toStdString());
}

void SaveFloor(const TDeltaPacket& delta)
{
    Fixture& f = F();
    Store& db = *f.county.db;
    QSqlQuery student = db.Prepare(QStringLiteral("SELECT NJM, XBM FROM XS_JBXX WHERE XH = ?"));
    QSqlQuery item = db.Prepare(QStringLiteral("SELECT DataType, XSD, MMin, MMax, ISRUN, ISDESC FROM MB_TNCS WHERE TNCSM = ?"));
    QSqlQuery standards = db.Prepare(QStringLiteral("SELECT CJ, DF FROM MB_TNCS_BZ WHERE TNCSM = ? AND NJM = ? AND XBM = ? ORDER BY DF DESC"));
    QSqlQuery insert = db.Prepare(QStringLiteral("INSERT INTO XS_PJ_YDJK_TNCS (XH, XXDM, TNCSM, CJ, DF, JFDJSM, SFSH, XN, XQ, NJM, BS, ISSEND, "
                                                 "GUID_ID, LRR, LRRQ) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                              "VALUES ('XS_PJ_YDJK_TNCS', ?, 'I', ?, NULL, ?, ?, ?, ?, ?)"));
    const QVariant now = db.ToDb(ColumnType::DateTime, QDateTime::currentDateTime());
    Transaction tx(db);
    for (const TDeltaRow& row : delta.Rows) {
        QVariantList values = row.NewValues;
        db.Run(student, {values[0]});
        student.next();
        const QString njm = student.value(0).toString(), xbm = student.value(1).toString();
        student.finish();
        db.Run(item, {values[2]});
        item.next();
        const protocol::tncs::ItemRule rule{QString(), item.value(0).toString(), item.value(1).toInt(), item.value(2).toInt(),
                                            item.value(3).toInt(), item.value(4).toString() == QStringLiteral("是"),
                                            item.value(5).toString() == QStringLiteral("是")};
        item.finish();
        QList<protocol::tncs::Standard> ladder;
        db.Run(standards, {values[2], njm, xbm});
        while (standards.next())
            ladder.append({standards.value(0).toString(), standards.value(1).toString()});
        standards.finish();
        const protocol::tncs::Scored scored = protocol::tncs::ScoreResult(rule, values[3].toString(), ladder).value();
        values[4] = scored.Score;
        values[5] = scored.Grade;
        db.Run(insert, values + QVariantList{f.session.FullName, now});
        const QVariant id = db.Scalar(QStringLiteral("SELECT last_insert_rowid()"));
        for (int i = 0; i < kFields.size(); ++i)
            db.Run(log, {id, kFields[i], values[i], f.session.UserId, f.session.LoginName, now, QString()});
    }
    tx.Commit();
}

void BM_ScoreFitnessChangeSet(benchmark::State& state)
{
    Fixture& f = F();
    if (f.students.size() != 240)
        state.SkipWithError("the school has not 240 senior students");
    const TDeltaPacket delta = ResultsDelta();
    bench::RunInTurn(
        state, [&] { SaveResults(delta); }, [&] { SaveFloor(delta); }, [&] { f.Clear(); });
    state.counters["rows"] = double(delta.Rows.size());
}
BENCHMARK(BM_ScoreFitnessChangeSet)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void CountGrade()
{
    Fixture& f = F();
    int rows = 0;
    for (const QVariantList& c : f.classes) {
        const ProcResult answer = f.county.registry.Call(
            *f.county.db, f.session, QStringLiteral("open_pj_query"),
            {int(protocol::open_pj_query::DomainCounts), f.session.UserKind, f.session.UserId, f.session.SXM, kYear, kTerm, kSchool,
             QStringLiteral("33"), c[0], c[1], QString(), c[2], QString()});
        rows += answer.Data.isEmpty() ? 0 : 1;
    }
    benchmark::DoNotOptimize(rows);
}

// Per class and student the four domains' A, E and evaluated counts in one GROUP BY, then the
// thirteen counts per class.
void CountGradeFloor()
{
    Fixture& f = F();
    QHash<QString, std::array<int, 13>> counts;
    for (const QVariantList& r : f.county.db->Rows(
             QStringLiteral("SELECT s.BJBH, SUM(UPPER(d.JFDJSM) = 'A'), SUM(UPPER(d.JFDJSM) = 'E'), COUNT(DISTINCT d.PJFLGZM) "
                            "FROM XS_JBXX s JOIN XS_PJ_DD d ON d.XH = s.XH AND d.PJFLGZM IN ('1000', '2000', '3000', '4000') "
                            "WHERE s.XXDM = ? AND s.NJM = '33' AND s.XSZT = '01' GROUP BY s.BJBH, s.XH"),
             {kSchool})) {
        std::array<int, 13>& c = counts[r[0].toString()];
        const int a = r[1].toInt(), e = r[2].toInt(), n = r[3].toInt();
        if (a > 0)
            ++c[4 - qMin(a, 4)];
        if (e > 0)
            ++c[8 - qMin(e, 4)];
        ++c[12 - qMin(n, 4)];
    }
    benchmark::DoNotOptimize(counts.size());
}

void BM_DomainCountsOfAGrade(benchmark::State& state)
{
    if (F().classes.size() != 12)
        state.SkipWithError("高三 has not 12 classes");
    bench::RunInTurn(state, CountGrade, CountGradeFloor);
    state.counters["classes"] = double(F().classes.size());
}
BENCHMARK(BM_DomainCountsOfAGrade)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
