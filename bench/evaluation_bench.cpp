// The quality evaluation on the server, in-process over the demo county.
//
// BM_DeriveDomainTotals: "open_pj_smys_check" op 11 deriving "1000" for each of the county's
// senior general students from his music and fine-art levels (read beforehand, as the page sends
// them), through the registry with the student's scope checked. Floor: the component levels read
// through sqlite3 (prepared once) and the same rule function applied to them. Targets: under 300 ms and at most 2x
// the floor.
//
// BM_SaveItemLevels: one item's levels (3400) for the 40 students of 高三(1)班 saved as one
// "XS_PJ_DD" change set with every guard (scope, term, level set, review lock, the class's A and E
// maxima), timed from the encoded packet the page sends. Floor, in turn in the same iterations:
// the writes and reads the rules require through sqlite3, prepared once, in one transaction: the
// 40 INSERTs with their change-log rows (64 a statement, as the resolver writes them), the stored
// review flags read, the class's A and E counted once. Both sides must leave the same rows.
// Targets: under 500 ms and at most 3x the floor. The rows and their log are deleted, untimed,
// after each pass.
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Evaluation.h"
#include "server/core/ChangeSetResolver.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "server/procedures/evaluation/Evaluation.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"
#include "bench/InsertFloor.h"
#include "bench/RawSqlite.h"

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QUuid>

#include <memory>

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
        delta = ClassDelta();
        logFrom = db.Scalar(QStringLiteral("SELECT COALESCE(MAX(RZID), 0) FROM SYS_XGRZ")).toLongLong();
        floor = std::make_unique<bench::InsertFloor>(db, QStringLiteral("XS_PJ_DD"), delta, session);
        raw = std::make_unique<bench::RawSqlite>(county.dir.filePath(QStringLiteral("run.db")));
    }
    // What the page's save sends: the item's new level row for each student of the class.
    QByteArray ClassDelta()
    {
        TClientDataSet levels;
        levels.SetData(county.db->QueryPacket(QStringLiteral("SELECT * FROM XS_PJ_DD WHERE 1 = 0")));
        for (int i = 0; i < classStudents.size(); ++i) {
            levels.Append();
            const auto set = [&](const char* name, const QVariant& value) { levels.FieldByName(QLatin1String(name))->SetValue(value); };
            set("XH", classStudents[i]);
            set("XXDM", QLatin1String(demo::kSchool3));
            set("PJFLGZM", kItem);
            set("JFDJSM", LevelOf(i));
            set("SFSH", QStringLiteral("否"));
            set("XN", kYear);
            set("XQ", kTerm);
            set("NJM", QStringLiteral("33"));
            set("BS", QStringLiteral("1"));
            set("ISSEND", QStringLiteral("1"));
            set("GUID_ID", QUuid::createUuid().toString(QUuid::WithoutBraces));
            levels.Post();
        }
        return levels.Delta();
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
    QByteArray delta;
    qint64 logFrom = 0;
    std::unique_ptr<bench::InsertFloor> floor;
    std::unique_ptr<bench::RawSqlite> raw;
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
    const char* sql = "SELECT JFDJSM FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? ORDER BY XN DESC, XQ DESC";
    int derived = 0;
    for (const Student& s : f.students) {
        QStringList values;
        for (const char* item : {"1100", "1200"}) {
            sqlite3_stmt* level = f.raw->Bound(sql, {s.Xh, QLatin1String(item)});
            values << (f.raw->Next(level) ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(level, 0))) : QString());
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

void Clear()
{
    Fixture& f = F();
    f.county.db->Exec(QStringLiteral("DELETE FROM XS_PJ_DD WHERE PJFLGZM = ? AND XN = ? AND XQ = ?"), {kItem, kYear, kTerm});
    f.county.db->Exec(QStringLiteral("DELETE FROM SYS_XGRZ WHERE RZID > ?"), {f.logFrom});
}

// What a pass left: the class's rows of the item and their log, without the identities.
QList<QVariantList> Written()
{
    Store& db = *F().county.db;
    return db.Rows(QStringLiteral("SELECT XH, XXDM, PJFLGZM, JFDJSM, SFSH, XN, XQ, NJM, BS, ISSEND, GUID_ID, LRR, LRRQ, XGR, XGRQ FROM XS_PJ_DD "
                                  "WHERE PJFLGZM = ? AND XN = ? AND XQ = ? ORDER BY XH"),
                   {kItem, kYear, kTerm})
        + db.Rows(QStringLiteral("SELECT BM, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZIP FROM SYS_XGRZ WHERE RZID > ? ORDER BY ZDM, XZ"), {F().logFrom});
}

void SaveFloor()
{
    Fixture& f = F();
    bench::RawSqlite& raw = *f.raw;
    const char* review = "SELECT SFSH FROM XS_PJ_DD WHERE XH = ? AND PJFLGZM = ? AND XN = ? AND XQ = ?";
    int a = 0, e = 0;
    f.floor->Write(raw, [&](qsizetype row) {
        if (row == 0) {
            sqlite3_stmt* levels = raw.Bound("SELECT d.JFDJSM FROM XS_PJ_DD d JOIN XS_JBXX s ON s.XH = d.XH WHERE s.BJBH = ? AND "
                                             "d.PJFLGZM = ? AND d.XN = ? AND d.XQ = ?",
                                             {kClass, kItem, kYear, kTerm});
            while (raw.Next(levels)) {
                const char level = *reinterpret_cast<const char*>(sqlite3_column_text(levels, 0));
                a += level == 'A';
                e += level == 'E';
            }
        }
        sqlite3_stmt* flag = raw.Bound(review, {f.classStudents[row], kItem, kYear, kTerm});
        raw.Next(flag);
    });
    benchmark::DoNotOptimize(a + e);
}

void BM_SaveItemLevels(benchmark::State& state)
{
    Fixture& f = F();
    if (f.classStudents.size() != 40)
        state.SkipWithError("高三(1)班 has not 40 students");
    Clear();
    QByteArray answer;
    QList<QVariantList> written;
    bool measuredPass = true;
    bench::RunInTurn(
        state, [&] { answer = f.county.resolver->Apply(f.session, QStringLiteral("XS_PJ_DD"), f.delta, true); }, SaveFloor,
        [&] {
            if (measuredPass) {
                const TApplyAnswer a = DecodeApplyAnswer(answer);
                if (a.Rows.isEmpty() || !a.Rows.first().Applied)
                    state.SkipWithError(a.Rows.isEmpty() ? "no answer" : a.Rows.first().Message.toUtf8().constData());
                written = Written();
            } else if (const QList<QVariantList> w = Written(); w != written) {
                for (qsizetype i = 0; i < qMax(w.size(), written.size()); ++i)
                    if (i >= w.size() || i >= written.size() || w[i] != written[i]) {
                        qWarning() << i << (i < written.size() ? written[i] : QVariantList()) << (i < w.size() ? w[i] : QVariantList());
                        break;
                    }
                state.SkipWithError("the floor wrote other rows than the change set");
            }
            measuredPass = !measuredPass;
            Clear();
        });
}
BENCHMARK(BM_SaveItemLevels)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
