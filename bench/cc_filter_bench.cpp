// Filtering the county code table on each keystroke of a code edit.
//
// The table: the demo county's region table as its server answers the code table "SX" (its
// province 47 with cities and counties, and the regions of other provinces it lists), within
// the rows of 35 further provinces (10 cities of 9 counties each) so that it has the size of a
// national table (3,553 rows), in a TCcClientDataSet with the region rule, as the code-table
// cache holds it. The drill-down keystrokes walk the demo's own codes.
// BM_FilterCountyTable is the dataset work of one keystroke (Tag, FilterText, Filtered off and
// on); BM_TypeIntoRegionEdit is one keystroke through a kmSX edit whose table a shown hint grid
// shows (the model's reset and the grid's repaint included). The target is 2 ms per keystroke.
#include "core/CcClientDataSet.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "core/widgets/HlSortDBGrid.h"
#include "platform/dataset/Packet.h"
#include "server/core/Store.h"
#include "server/procedures/Procedures.h"

#include "bench/BenchMain.h"

#include <QApplication>
#include <QRandomGenerator>
#include <QSet>
#include <QWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

TFieldDef Def(const QString& name, TFieldType type, int size)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    return def;
}

QString Initials(QRandomGenerator& random, int length)
{
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar('A' + int(random.bounded(26)));
    return text;
}

// The demo county's region rows, read from its server's database as the code table's query reads them.
QList<QVariantList> DemoRegions()
{
    QTemporaryDir dir;
    const std::unique_ptr<server::Store> db = server::Store::Open(dir.filePath(QStringLiteral("demo.db")), server::ServerSchema());
    server::BuildServerDemo(*db, QStringLiteral("bench-pass"));
    return db->Rows(QStringLiteral("SELECT SXM, SXSM, PY, SXSM2 FROM MB_SX ORDER BY SXM"));
}

void LoadCountyTable(TCcClientDataSet& table)
{
    static const QByteArray packet = [] {
        TPacketWriter writer({Def("SXM", ftString, 6), Def("SXSM", ftString, 60), Def("PY", ftString, 10),
                              Def("SXSM2", ftString, 1)});
        QSet<QString> codes;
        for (const QVariantList& row : DemoRegions()) {
            writer.AddRow(row);
            codes.insert(row.value(0).toString());
        }
        QRandomGenerator random(47);
        auto add = [&](const QString& code, const QString& name, int initials, const QString& kind) {
            if (!codes.contains(code))
                writer.AddRow({code, name, Initials(random, initials), kind});
        };
        for (int p = 11; p < 11 + 35; ++p) {
            if (p == 47)
                continue;
            const QString province = QString::number(p);
            add(province + "0000", QStringLiteral("省%1").arg(p), 2, "1");
            for (int c = 1; c <= 10; ++c) {
                const QString city = province + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
                add(city + "00", QStringLiteral("市%1").arg(city), 2, "2");
                for (int d = 1; d <= 9; ++d)
                    add(city + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')), QStringLiteral("县%1%2").arg(city).arg(d), 3, "0");
            }
        }
        return writer.Packet();
    }();
    table.SetPYField("PY");
    table.SetFilterType(ftSX);
    table.SetData(packet);
}

// What a keystroke does to the table: one step of the drill-down or of the pinyin search.
struct Keystroke {
    int tag;
    QString filterText;
};
const Keystroke Keystrokes[] = {{4, "47"}, {2, "4703"}, {6, "470321"}, {1, "X"}, {1, "XQ"}, {0, ""}};

void BM_FilterCountyTable(benchmark::State& state)
{
    TCcClientDataSet table;
    LoadCountyTable(table);
    const int all = table.RecordCount();
    size_t i = 0;
    qint64 rows = 0;
    for (auto _ : state) {
        const Keystroke& key = Keystrokes[i++ % std::size(Keystrokes)];
        table.SetTag(key.tag);
        table.SetFiltered(false);
        table.SetFilterText(key.filterText);
        table.SetFiltered(true);
        rows += table.RecordCount();
    }
    state.counters["table_rows"] = all;
    state.counters["rows_left_per_key"] = double(rows) / double(state.iterations());
}
BENCHMARK(BM_FilterCountyTable)->Unit(benchmark::kMicrosecond);

void BM_TypeIntoRegionEdit(benchmark::State& state)
{
    TCcClientDataSet table;
    LoadCountyTable(table);
    TDataSource source(&table);
    TCcEdit edit;
    edit.SetKeyMode(kmSX);
    BindCodeSource(&edit, &source);
    THlSortDBGrid grid; // the hint window's grid over the same table, shown and repainted per key
    grid.SetDataSource(&source);
    grid.resize(240, 400);
    grid.show();
    while (!(grid.windowHandle() && grid.windowHandle()->isExposed()))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QString texts[] = {"47", "4703", "470321", "xq", "x", ""};
    qint64 drillRows[3] = {};
    for (int k = 0; k < 3; ++k) {
        edit.setText(texts[k]);
        drillRows[k] = table.RecordCount();
    }
    size_t i = 0;
    for (auto _ : state) {
        edit.setText(texts[i++ % std::size(texts)]);
        grid.viewport()->repaint();
    }
    state.counters["rows_47"] = double(drillRows[0]);
    state.counters["rows_4703"] = double(drillRows[1]);
    state.counters["rows_470321"] = double(drillRows[2]);
}
BENCHMARK(BM_TypeIntoRegionEdit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir clientDir; // the settings of the home province are read from here
    qputenv("TEQA_CLIENT_DIR", clientDir.path().toUtf8());
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
