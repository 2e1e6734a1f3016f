// The class change's import of a 1,000-row sheet: an .xlsx whose rows name a student of the demo
// county's first school's 一年级 by 姓名 and his new class, each row moving its student on (the
// grade's 86 students of a name held once, eleven passes and a part round the three classes),
// opened in the wizard, checked, each student found in the grade and moved by
// "open_xs_yd_zx_insert_hb" on the record server's library in-process (SQLite, no sockets). The
// floor is reading the same sheet with the import engine alone.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "exchange/tests/import_fixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"
#include "platform/office/OfficeUi.h"
#include "server/core/Store.h"
#include "statuschange/ImportHBFrm.h"

#include "bench/BenchMain.h"
#include "bench/InTurn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <benchmark/benchmark.h>

using namespace managetest;

namespace {

constexpr int kRows = 1000;

class Import : public ManageTest {
public:
    QTemporaryDir files;
    QString book;
    TClientDataSet target;

    void TestBody() override {}
    void Start()
    {
        SetUp();
        book = files.filePath(QStringLiteral("classes.xlsx"));
        target.FieldDefs().Add(QStringLiteral("NewBJBH"), ftString, 20);
        target.CreateDataSet();
        target.FieldByName(QStringLiteral("NewBJBH"))->SetDisplayLabel(U("新班级"));
        target.FieldByName(QStringLiteral("NewBJBH"))->SetTag(9);
        WriteBook();
    }
    // A fresh copy of the demo county for each run, so that every row moves its student again.
    void Renew()
    {
        TearDown();
        QFile::remove(dir.filePath(QStringLiteral("server.db")));
        SetUp();
        TOfficeUi ui;
        ui.GetSystemFile = [](const QString&, const QString& name, const QString& local) {
            QDir().mkpath(QFileInfo(local).absolutePath());
            QFile::remove(local);
            // The server's copy is the repository's.
            QFile::copy(QStringLiteral(TEQA_SOURCE_DIR "/resources/report/") + name, local);
        };
        TOfficeUi::Set(ui);
    }
    QString Failures() const { return failures.join(QLatin1Char('|')).left(300); }
    int Changes() { return gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_YD_ZX_HB")).toInt(); }

    // One run: the wizard's steps from the count to the save; the number of class changes made.
    int RunImport()
    {
        const int before = Changes();
        TImportHBForm form(nullptr, QString(), U("学生换班"), QString(), QStringLiteral("xsimport3.xls"), &target, kSchool, 33);
        form.SchoolName = kSchoolName;
        form.GradeCode = QStringLiteral("11");
        form.cedtStartRow->setText(QStringLiteral("2"));
        form.cedtCount->setText(QString::number(kRows));
        answers = {QMessageBox::Yes};
        importtest::RunWizard(form, book);
        return Changes() - before;
    }

private:
    void WriteBook()
    {
        // The grade's students whose name no one else in the grade holds, by class.
        const auto students = gateway->Db().Rows(
            QStringLiteral("SELECT XM, BJBH FROM XS_JBXX s WHERE XXDM = ? AND NJM = '11' AND XSZT = '01' AND (SELECT COUNT(*) FROM XS_JBXX t "
                           "WHERE t.XXDM = s.XXDM AND t.NJM = '11' AND t.XM = s.XM) = 1 ORDER BY XH"),
            {kSchool});
        const QStringList classes{QStringLiteral("20241101"), QStringLiteral("20241102"), QStringLiteral("20241103")};
        const QStringList names{U("一年级(1)班"), U("一年级(2)班"), U("一年级(3)班")};
        TXlsxBook xlsx;
        TXlsxSheet& sheet = xlsx.Sheet();
        sheet.SetCell(1, 1, U("姓名"));
        sheet.SetCell(1, 2, U("新班级"));
        for (int i = 0; i < kRows; ++i) {
            const QVariantList& s = students[i % students.size()];
            const int pass = i / int(students.size()) + 1;
            // Each pass moves every student one class on from where the last pass left him.
            sheet.SetCell(i + 2, 1, s[0].toString());
            sheet.SetCell(i + 2, 2, names[(classes.indexOf(s[1].toString()) + pass) % 3]);
        }
        xlsx.SaveAs(book);
    }
};

Import& Fixture() { return bench::Started<Import>(); }

void BM_ClassChangeImport1000(benchmark::State& state)
{
    Import& r = Fixture();
    int moved = 0;
    bench::RunOnFresh(
        state,
        [&] {
            r.Renew();
            return &r;
        },
        [&](Import* import) { moved = import->RunImport(); },
        [&](Import* import) {
            if (moved != kRows)
                state.SkipWithError(QStringLiteral("%1 of %2 moved: %3").arg(moved).arg(kRows).arg(import->Failures()).toUtf8().constData());
        });
    state.counters["moved"] = moved;
}
BENCHMARK(BM_ClassChangeImport1000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadTheSheetAlone(benchmark::State& state)
{
    Import& r = Fixture();
    int cells = 0;
    for (auto _ : state) {
        const TExcelSheet sheet = ReadExcelSheet(r.book);
        cells = sheet.RowCount() * sheet.ColCount();
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_ReadTheSheetAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
