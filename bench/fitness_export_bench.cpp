// Exporting a year's fitness results: every school of the demo county exported to its workbook as
// the export dialog does it, the school's rows answered by "OpenXsTZNew" through the registry, read
// into the export's dataset and written with the item table computed from the school's chosen
// items. Floor: the same rows read by plain prepared SQL and the same cells written with TXlsxBook
// alone. Targets: under 2 s and at most 2 x the floor.
#include "platform/office/ExcelFiles.h"
#include "protocol/Fitness.h"
#include "server/core/DemoData.h"
#include "server/core/Store.h"
#include "termrecords/XsTZDCFrm.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include <benchmark/benchmark.h>

#include <QDate>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

using namespace server;
namespace pf = protocol::fitness;

const QString kYear = QLatin1String(demo::kSchoolYear);

// Built once and shared by both passes, so the county, each school's chosen items and the title
// row cost nothing inside the timing. schools and items run in parallel: items[i] belongs to
// schools[i], and both passes index them together.
struct Fixture {
    Fixture() : county(file.Path())
    {
        session = bench::DemoSession(*county.db, demo::kBureauAdmin);
        // The inner join leaves out schools without a result in kYear; DISTINCT gives each
        // remaining school once, however many of its students have one.
        for (const QVariantList& r : county.db->Rows(
                 QStringLiteral("SELECT DISTINCT s.XXDM FROM XS_STSZ r JOIN XS_JBXX s ON s.XH = r.XH WHERE r.XN = ? ORDER BY s.XXDM"), {kYear}))
            schools << r[0].toString();
        for (const QString& school : schools) {
            // The page holds the school's configuration before the export opens.
            TClientDataSet config;
            config.SetData(county.registry
                               .Call(*county.db, session, QStringLiteral("open_xs_stsz"),
                                     {protocol::open_xs_stsz::Config, session.UserKind, session.UserId, session.SXM, school, QString(), kYear,
                                      QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString()})
                               .Data);
            items << TXsTZDCDataModule::ItemRows(config);
        }
        // Cells count from 1. Only the first row of the template is kept, as the titles of both
        // workbooks.
        const TExcelSheet sheet = ReadExcelSheet(QStringLiteral(TEQA_SOURCE_DIR "/resources/report/xsstsz.xls"));
        for (int c = 1; c <= sheet.ColCount(); ++c)
            titles << sheet.Cell(1, c);
    }
    // The name depends on the school's index alone, so each pass writes to the same paths as the
    // pass before. The floor adds its own suffix and does not touch the export's file.
    QString Target(int i) const { return out.filePath(QStringLiteral("school%1.xlsx").arg(i)); }

    // Must stay declared before county: members are initialised in declaration order, and county
    // is built from file.Path().
    bench::DemoCountyFile file;
    bench::DemoCounty county;
    SessionContext session;
    QStringList schools;
    QList<QList<TPrjRow>> items;
    QStringList titles;
    QTemporaryDir out;
    int rows = 0;
};

Fixture& F()
{
    static Fixture f;
    return f;
}

void Export()
{
    Fixture& f = F();
    // Reset at the start, so rows holds the students of one pass and not a sum over the
    // iterations.
    f.rows = 0;
    for (int i = 0; i < f.schools.size(); ++i) {
        TXsTZDCDataModule data;
        data.cdsXsStsz.SetData(f.county.registry
                                   .Call(*f.county.db, f.session, QStringLiteral("OpenXsTZNew"),
                                         {protocol::OpenXsTZNew::School, 1, f.session.UserId, f.session.UserKind, f.session.SXM, kYear,
                                          QString(), QString(), f.schools[i], QString(), QString()})
                                   .Data);
        data.Items = f.items[i];
        data.Write(f.Target(i), f.titles, {});
        f.rows += data.cdsXsStsz.RecordCount();
    }
}

void Floor()
{
    Fixture& f = F();
    Store& db = *f.county.db;
    // The cells below are read by position: these ten columns are values 0 to 9, and the items
    // follow from 10 in the order of pf::kItems. A column added or moved here shifts every index
    // in the loop.
    QStringList columns{QStringLiteral("s.NJM"), QStringLiteral("s.BJBH"), QStringLiteral("s.BJMC"), QStringLiteral("s.SFZ"),
                        QStringLiteral("s.MZM"), QStringLiteral("s.XM"), QStringLiteral("s.XBM"), QStringLiteral("s.CSRQ"),
                        QStringLiteral("s.JTDZ"), QStringLiteral("r.JJFM")};
    for (const pf::Item& i : pf::kItems)
        columns << QStringLiteral("r.") + QLatin1String(i.Code);
    // The year stands in the join condition, so a student without a result that year still gives a
    // row, with nulls for the r columns. In the WHERE clause it would drop him.
    QSqlQuery q = db.Prepare(QStringLiteral("SELECT %1 FROM XS_JBXX s LEFT JOIN XS_STSZ r ON r.XH = s.XH AND r.XN = ? WHERE s.XXDM = ? "
                                            "ORDER BY s.NJM, s.BJBH, s.BNBH")
                                 .arg(columns.join(QStringLiteral(", "))));
    for (int i = 0; i < f.schools.size(); ++i) {
        TXlsxBook book;
        TXlsxSheet& sheet = book.Sheet();
        for (int c = 0; c < f.titles.size(); ++c)
            sheet.SetCell(1, c + 1, f.titles[c]);
        db.Run(q, {kYear, f.schools[i]});
        int row = 2;
        while (q.next()) {
            for (int c = 0; c < 6; ++c)
                sheet.SetCell(row, c + 1, q.value(c).toString());
            // A stored "0" is written as "1", and any other value as "2".
            sheet.SetCell(row, 7, q.value(6).toString() == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("2"));
            const QDate born = q.value(7).toDate();
            // Month and day are not padded: 5 March 2012 becomes 2012/3/5.
            sheet.SetCell(row, 8, QStringLiteral("%1/%2/%3").arg(born.year()).arg(born.month()).arg(born.day()));
            sheet.SetCell(row, 9, q.value(8).toString());
            sheet.SetNumber(row, 10, q.value(10).toDouble());
            sheet.SetNumber(row, 11, q.value(11).toDouble());
            sheet.SetNumber(row, 12, q.value(12).toInt());
            // Three pairs of columns: g = 0 fills 13 and 14 from value 13, g = 1 fills 15 and 16
            // from value 14, g = 2 fills 17 and 18 from value 15.
            for (int g = 0; g < 3; ++g) {
                sheet.SetNumber(row, 13 + 2 * g, 5);
                sheet.SetCell(row, 14 + 2 * g, q.value(13 + g).toString());
            }
            sheet.SetNumber(row, 19, q.value(9).toInt());
            ++row;
        }
        q.finish();
        TXlsxSheet& items = book.AddSheet();
        items.Name = QStringLiteral("prjzb");
        // Takes only the number of items from the fixture: six items would give rows 2 to 7 with
        // five cells each, 30 in all.
        for (int r = 0; r < f.items[i].size(); ++r)
            for (int c = 1; c <= 5; ++c)
                items.SetCell(r + 2, c, QStringLiteral("1"));
        book.SaveAs(f.Target(i) + QStringLiteral(".floor.xlsx"));
    }
}

void BM_ExportCountyFitness(benchmark::State& state)
{
    F(); // the county's copy and the configurations, before any timing
    bench::RunInTurn(state, [] { Export(); }, [] { Floor(); });
    state.counters["students"] = double(F().rows);
    state.counters["schools"] = double(F().schools.size());
}
// Manual time counts only what the passes report, and iterations are added until about three
// seconds of it are reached.
BENCHMARK(BM_ExportCountyFitness)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

} // namespace

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv); }
