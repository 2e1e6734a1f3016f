// A sheet of 2,000 grade rows imported: 数学 exam scores of 2,000 pupils of the first primary
// school's 一年级 (20 classes of 100 added to the demo county), one row each, found by name. The
// wizard as its user drives it and its tests reach the server (in-process, every value through the
// client's packets; with TEQA_BENCH_WIRE=1 over the client's TLS channel to a server in the same
// process): the parameters checked, the sheet read, the students of all its rows found by their
// keys ("pub_open_stu_import" op 6, 500 rows a call) and their stored rows of the course read
// ("open_xs_cj" op 25, 500 students a call), then per row the grade stored ("open_xs_cj_save",
// with every check of the server and its change-log rows).
//
// The floor, in turn in the same iterations: the same sheet read with the workbook reader alone,
// then per row as plain prepared SQL in its own transaction the key look-up (the name without
// blanks equal in the school's grade, as the record's index serves it), the stored row found on its key, updated with its stamps and its change-log row.
// Targets: under 3 s and at most 3 x the floor.
//
// Two sheets whose every score differs are imported by turns (the import one, the floor the
// other), so that each pass writes every row; the floor reads what the import stored, and the
// iteration fails unless every row carries the sheet's score.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "exchange/ImportCJFrm.h"
#include "exchange/tests/import_fixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"
#include "server/core/Store.h"
#include "server/procedures/ProcSupport.h"

#include "bench/BenchMain.h"
#include "bench/InTurn.h"
#include "bench/WireServer.h"

#include <QApplication>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QUuid>

#include <benchmark/benchmark.h>

using namespace managetest;

namespace {

constexpr int kClasses = 20, kPerClass = 100, kRows = kClasses * kPerClass;
const QString kMath = QStringLiteral("030");
const QString kGrade = QStringLiteral("11");

QString Name(int i) { return U("导入成绩%1").arg(i + 1, 4, 10, QLatin1Char('0')); }
// The score of row i on sheet 0 or 1: the two differ on every row.
QString Score(int i, int sheet) { return QString::number(50 + (i * 7) % 49 + sheet); }

class GradeImport : public ManageTest {
public:
    QTemporaryDir files;
    QString sheets[2];
    QStringList xh; // the students, in the sheets' order
    int stored = 0, notFound = 0, duplicates = 0;
    QString failure;
    std::unique_ptr<bench::WireServer> wire;

    server::Store& Db() { return wire ? wire->Db() : gateway->Db(); }
    void TestBody() override {}
    void Start()
    {
        SetUp();
        GrowGrade();
        for (int s = 0; s < 2; ++s) {
            QList<QStringList> rows;
            for (int i = 0; i < kRows; ++i)
                rows << QStringList{Name(i), Score(i, s)};
            sheets[s] = importtest::WriteWorkbook(files.filePath(QStringLiteral("grades%1.xlsx").arg(s)), rows);
        }
        wire = bench::MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")),
                                        QLatin1String(server::demo::kSchool1Admin), PickDemoPassword());
        if (wire)
            gateway = nullptr;
    }

    // One import of a sheet as the user runs it, from opening the wizard to the end of the save.
    void RunImport(int sheet)
    {
        TClientDataSet target;
        importtest::WithTemplate<TImportCJForm> form(nullptr, QString(), U("一年级期末考试成绩"), QStringLiteral("XS_CJ"),
                                                     QStringLiteral("xsimport3.xls"), &target, kSchool, -1);
        form.ExamTypeCode = QStringLiteral("10");
        form.GradeCode = kGrade;
        form.TermExam = true;
        form.Prepare();
        form.cedtCount->setText(QString::number(kPerClass));
        for (int i = 0; i < form.lstCourse->count(); ++i)
            form.lstCourse->item(i)->setCheckState(form.lstCourse->item(i)->data(Qt::UserRole).toString() == kMath ? Qt::Checked
                                                                                                                 : Qt::Unchecked);
        failures.clear();
        answers = {QMessageBox::Yes};
        importtest::RunWizard(form, sheets[sheet]);
        stored = 0;
        if (form.cdsSuc->Active())
            for (form.cdsSuc->First(); !form.cdsSuc->Eof(); form.cdsSuc->Next())
                stored += form.cdsSuc->FieldByName(QStringLiteral("Count"))->AsInteger();
        notFound = form.cdsNotFind->Active() ? form.cdsNotFind->RecordCount() : -1;
        duplicates = form.cdsDup->Active() ? form.cdsDup->RecordCount() : -1;
        failure = failures.value(0);
        if (failure.isEmpty() && notFound > 0) {
            form.cdsNotFind->First();
            failure = form.cdsNotFind->FieldByName(QStringLiteral("BZ"))->AsString();
        }
    }

    // The floor's pass over the other sheet; the number of rows whose stored score was not the
    // one the import before it wrote.
    int Floor(int sheet, int imported)
    {
        server::Store& db = Db();
        const TExcelSheet book = ReadExcelSheet(sheets[sheet]);
        QSqlQuery find = db.Prepare(QStringLiteral("SELECT S.XH FROM XS_JBXX S WHERE %1 = ? "
                                                   "AND S.NJM = ? AND S.XXDM IN ('', ?) ORDER BY S.XH")
                                        .arg(server::procs::NameWithoutBlanks(QStringLiteral("S.XM"))));
        QSqlQuery row = db.Prepare(QStringLiteral("SELECT ID, FS FROM XS_CJ WHERE XH = ? AND KSLXM = '10' AND XN = ? AND XQ = ? AND "
                                                  "XKM = ? AND FXM = '*'"));
        QSqlQuery update = db.Prepare(QStringLiteral("UPDATE XS_CJ SET CJLXM = '0', FS = ?, XGR = ?, XGRQ = ?, "
                                                     "BS = CASE WHEN BS = '1' THEN '1' ELSE '2' END, ISSEND = '1' WHERE ID = ?"));
        QSqlQuery log = db.Prepare(QStringLiteral("INSERT INTO SYS_XGRZ (BM, JLZJ, CZLX, ZDM, JZ, XZ, CZRID, CZR, CZSJ, CZIP) "
                                                  "VALUES ('XS_CJ', ?, 'U', 'FS', ?, ?, ?, ?, ?, ?)"));
        const QVariant now = db.ToDb(server::ColumnType::DateTime, QDateTime::currentDateTime());
        int wrong = 0;
        for (int r = 1; r <= book.RowCount(); ++r) {
            const QString name = book.Cell(r, 1), score = book.Cell(r, 2);
            server::Transaction tx(db);
            db.Run(find, {name, kGrade, kSchool});
            const QVariant student = find.next() ? find.value(0) : QVariant();
            find.finish();
            db.Run(row, {student, kYear, kTerm, kMath});
            row.next();
            const QVariant id = row.value(0);
            const QString old = row.value(1).toString();
            row.finish();
            wrong += old != Score(r - 1, imported);
            db.Run(update, {score, U("管理员"), now, id});
            db.Run(log, {id, old, score, QStringLiteral("1"), QStringLiteral("xxadmin"), now, QString()});
            tx.Commit();
        }
        return wrong;
    }

private:
    // 20 classes of 100 pupils in 一年级, each taking 数学 as 一年级(1)班 does.
    void GrowGrade()
    {
        server::Store& db = gateway->Db();
        server::Transaction tx(db);
        const QString model = QStringLiteral("20241101");
        const QString pupil = db.Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY XH LIMIT 1"), {model}).toString();
        // A copy of the model row of the table with the columns named replaced.
        const auto copy = [&](const QString& table, const QVariantMap& replaced, const QString& where, const QVariantList& model) {
            QStringList columns, picked;
            QVariantList binds;
            for (const QVariantList& c : db.Rows(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table))) {
                const QString name = c[0].toString();
                columns << name;
                picked << (replaced.contains(name.toUpper()) ? QStringLiteral("?") : name);
                if (replaced.contains(name.toUpper()))
                    binds << replaced.value(name.toUpper());
            }
            db.Exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %1 WHERE %4")
                        .arg(table, columns.join(QStringLiteral(", ")), picked.join(QStringLiteral(", ")), where),
                    binds + model);
        };
        for (int c = 0; c < kClasses; ++c) {
            const QString bjbh = QStringLiteral("202411%1").arg(50 + c);
            const QString bjmc = U("一年级(%1)班").arg(50 + c);
            copy(QStringLiteral("XX_BJ"), {{QStringLiteral("GUID_ID"), NewGuid()}, {QStringLiteral("BJBH"), bjbh}, {QStringLiteral("BJMC"), bjmc}},
                 QStringLiteral("BJBH = ? AND XN = ? AND XQ = ?"), {model, kYear, kTerm});
            copy(QStringLiteral("XX_BJKC"), {{QStringLiteral("GUID_ID"), NewGuid()}, {QStringLiteral("BJBH"), bjbh}},
                 QStringLiteral("BJBH = ? AND XN = ? AND XQ = ? AND XKM = ?"), {model, kYear, kTerm, kMath});
            for (int k = 0; k < kPerClass; ++k) {
                const int i = c * kPerClass + k;
                const QString number = QStringLiteral("G%1").arg(i, 17, 10, QLatin1Char('0'));
                xh << number;
                QVariantMap values{{QStringLiteral("BJBH"), bjbh}, {QStringLiteral("BJMC"), bjmc}, {QStringLiteral("XM"), Name(i)},
                                   {QStringLiteral("BNBH"), QStringLiteral("%1").arg(k + 1, 3, 10, QLatin1Char('0'))},
                                   {QStringLiteral("GUID_ID"), NewGuid()}};
                for (const char* unique : {"XH", "SFZ", "XJFH", "XNBH"})
                    values.insert(QLatin1String(unique), number);
                copy(QStringLiteral("XS_JBXX"), values, QStringLiteral("XH = ?"), {pupil});
            }
        }
        tx.Commit();
    }
    static QString NewGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

GradeImport& Fixture() { return bench::Started<GradeImport>(); }

void BM_ImportGradeSheet2000(benchmark::State& state)
{
    GradeImport& f = Fixture();
    // The first import stores the rows; the timed ones change them.
    f.RunImport(1);
    if (f.stored != kRows) {
        state.SkipWithError(QStringLiteral("%1 of %2 stored: %3").arg(f.stored).arg(kRows).arg(f.failure).toUtf8().constData());
        return;
    }
    int wrong = 0, short_ = 0;
    bench::RunInTurn(
        state,
        [&] {
            f.RunImport(0);
            short_ += f.stored != kRows || f.notFound != 0 || f.duplicates != 0;
        },
        [&] { wrong += f.Floor(1, 0); });
    if (short_ || wrong)
        state.SkipWithError(QStringLiteral("an import stored %1 of %2 (%3 not found, %4 duplicates: %5); %6 rows not as the sheet said")
                                .arg(f.stored)
                                .arg(kRows)
                                .arg(f.notFound)
                                .arg(f.duplicates)
                                .arg(f.failure)
                                .arg(wrong)
                                .toUtf8()
                                .constData());
    state.counters["rows"] = kRows;
    state.SetLabel(bench::RoadLabel());
}
BENCHMARK(BM_ImportGradeSheet2000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks<QApplication>(argc, argv); }
