// Filtering the county code table on each keystroke of a code edit.
//
// The table: about 3,500 region rows (provinces, cities, counties with their kinds and pinyin
// initials) in a TCcClientDataSet with the region rule, as the code-table cache holds "SX".
// BM_FilterCountyTable is the dataset work of one keystroke (Tag, FilterText, Filtered off and
// on); BM_TypeIntoRegionEdit is one keystroke through a kmSX edit whose table a hint grid shows
// (the model's reset included). The target is 2 ms per keystroke.
#include "CcClientDataSet.h"
#include "CcEdit.h"
#include "DataFormUtils.h"
#include "DataSource.h"
#include "HlSortDBGrid.h"
#include "Packet.h"

#include <QApplication>
#include <QRandomGenerator>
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

// 34 provinces, 10 cities each, 9 counties per city: 34 + 340 + 3,060 = 3,434 rows.
void LoadCountyTable(TCcClientDataSet& table)
{
    QRandomGenerator random(47);
    TPacketWriter writer({Def("SXM", ftString, 6), Def("SXSM", ftString, 60), Def("PY", ftString, 6),
                          Def("SXSM2", ftString, 1)});
    for (int p = 11; p < 11 + 34; ++p) {
        const QString province = QString::number(p);
        writer.AddRow({province + "0000", QStringLiteral("省%1").arg(p), Initials(random, 2), "0"});
        for (int c = 1; c <= 10; ++c) {
            const QString city = province + QStringLiteral("%1").arg(c, 2, 10, QLatin1Char('0'));
            writer.AddRow({city + "00", QStringLiteral("市%1").arg(city), Initials(random, 2), "1"});
            for (int d = 1; d <= 9; ++d)
                writer.AddRow({city + QStringLiteral("%1").arg(d, 2, 10, QLatin1Char('0')),
                               QStringLiteral("县%1%2").arg(city).arg(d), Initials(random, 3),
                               QString::number(random.bounded(7))});
        }
    }
    table.SetPYField("PY");
    table.SetFilterType(ftSX);
    table.SetData(writer.Packet());
}

// What a keystroke does to the table: one step of the drill-down or of the pinyin search.
struct Keystroke {
    int tag;
    QString filterText;
};
const Keystroke Keystrokes[] = {{4, "47"}, {2, "4703"}, {6, "470305"}, {1, "X"}, {1, "XQ"}, {0, ""}};

void BM_FilterCountyTable(benchmark::State& state)
{
    TCcClientDataSet table;
    LoadCountyTable(table);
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
    state.counters["table_rows"] = 3434;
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
    THlSortDBGrid grid; // the hint window's grid over the same table
    grid.SetDataSource(&source);
    grid.resize(240, 400);
    const QString texts[] = {"47", "4703", "470305", "xq", "x", ""};
    size_t i = 0;
    for (auto _ : state) {
        edit.setText(texts[i++ % std::size(texts)]);
        benchmark::DoNotOptimize(table.RecordCount());
    }
}
BENCHMARK(BM_TypeIntoRegionEdit)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir clientDir; // the settings of the home province are read from here
    qputenv("TEQA_CLIENT_DIR", clientDir.path().toUtf8());
    if (qgetenv("QT_QPA_PLATFORM").isEmpty())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
