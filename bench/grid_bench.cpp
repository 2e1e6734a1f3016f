// Grid benchmarks on a dataset of 20,000 rows x 30 fields:
//   - scrolling the grid from top to bottom, one page per repaint (target: each repaint under 16 ms),
//     beside the same scroll over a plain QTableView on a model of prepared strings;
//   - opening: packet into the dataset, grid bound and shown, first paint (target: under 300 ms);
//   - exporting the grid to xlsx (target: under 3 s);
//   - the same scroll over a grid dressed as the client's result lists (lookups, long texts, a
//     row-colour hook, a footer), page by page with the keyboard (target: each repaint under 16 ms).
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridExport.h"

#include "bench/InTurn.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QWindow>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <ctime>
#include <random>
#include <vector>

namespace {

constexpr int kRows = 20000;
constexpr int kFields = 30;

const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "洋", "艳", "杰", "涛"};

QList<TFieldDef> Fields()
{
    QList<TFieldDef> fields;
    for (int i = 0; i < kFields; ++i) {
        const QString name = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
        switch (i % 5) {
        case 0: fields.append({name, ftString, 20}); break;
        case 1: fields.append({name, ftString, 10}); break; // names in Chinese
        case 2: fields.append({name, ftInteger}); break;
        case 3: fields.append({name, ftFloat}); break;
        default: fields.append({name, ftDate}); break;
        }
    }
    return fields;
}

const QByteArray& Packet()
{
    static const QByteArray packet = [] {
        TPacketWriter writer(Fields());
        std::mt19937 rng(20240902);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        QVariantList row;
        for (int r = 0; r < kRows; ++r) {
            row.clear();
            for (int i = 0; i < kFields; ++i) {
                switch (i % 5) {
                case 0: row << QStringLiteral("2024%1").arg(r * 31 + i, 10, 10, QLatin1Char('0')); break;
                case 1: row << QString::fromUtf8(kSurnames[pick(10)]) + QString::fromUtf8(kGiven[pick(12)]); break;
                case 2: row << pick(100000); break;
                case 3: row << double(pick(10000)) / 10.0; break;
                default: row << QDate(2005, 1, 1).addDays(pick(3650)); break;
                }
            }
            writer.AddRow(row);
        }
        return writer.Packet();
    }();
    return packet;
}

// Shows a widget and waits until its window can be painted (offscreen windows expose on the next
// event round).
void ShowExposed(QWidget& widget)
{
    widget.show();
    for (int i = 0; i < 1000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

void ScrollOnePage(QAbstractScrollArea& view)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int next = bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep();
    bar->setValue(qMin(next, bar->maximum()));
}

// Times paint() once per iteration, after an untimed prepare(). Wall time is what the user waits;
// the thread's CPU time is the work itself, which a loaded shared machine does not inflate.
void MeasureRepaints(benchmark::State& state, const std::function<void()>& prepare, const std::function<void()>& paint)
{
    double worst = 0, worstCpu = 0, totalCpu = 0;
    std::vector<double> cpus;
    for (auto _ : state) {
        prepare();
        const double cpuStart = bench::ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        paint();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = bench::ThreadCpuSeconds() - cpuStart;
        worst = qMax(worst, seconds);
        worstCpu = qMax(worstCpu, cpu);
        totalCpu += cpu;
        cpus.push_back(cpu);
        state.SetIterationTime(seconds);
    }
    // The 99th percentile: the slowest repaints short of the few a busy machine stretches.
    std::sort(cpus.begin(), cpus.end());
    state.counters["cpu_p99_ms"] = cpus.empty() ? 0.0 : cpus[std::min(cpus.size() - 1, cpus.size() * 99 / 100)] * 1000.0;
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["cpu_mean_ms"] = totalCpu * 1000.0 / double(state.iterations());
    state.counters["cpu_worst_ms"] = worstCpu * 1000.0;
}

// One repaint per iteration, the view moved one page down first (back to the top at the end).
void MeasureScroll(benchmark::State& state, QAbstractScrollArea& view)
{
    MeasureRepaints(state, [&] { ScrollOnePage(view); }, [&] { view.viewport()->repaint(); });
}

void BM_GridScrollRepaint(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetData(Packet());
    TDataSource source(&ds);
    TDBGridEhVorendEx grid;
    grid.SetDataSource(&source);
    grid.resize(1280, 720);
    ShowExposed(grid);
    MeasureScroll(state, grid);
}
BENCHMARK(BM_GridScrollRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// The floor: a plain table view over strings prepared in memory.
class TPreparedModel : public QAbstractTableModel {
public:
    TPreparedModel()
    {
        TClientDataSet ds;
        ds.SetData(Packet());
        m_cells.reserve(size_t(kRows) * kFields);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kFields; ++c) m_cells.push_back(ds.TextAt(r, c));
    }
    int rowCount(const QModelIndex& = QModelIndex()) const override { return kRows; }
    int columnCount(const QModelIndex& = QModelIndex()) const override { return kFields; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole) return QVariant();
        return m_cells[size_t(index.row()) * kFields + size_t(index.column())];
    }

private:
    std::vector<QString> m_cells;
};

void BM_PlainTableScrollRepaint(benchmark::State& state)
{
    TPreparedModel model;
    QTableView view;
    view.setModel(&model);
    view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.verticalHeader()->setDefaultSectionSize(18);
    view.resize(1280, 720);
    ShowExposed(view);
    MeasureScroll(state, view);
}
BENCHMARK(BM_PlainTableScrollRepaint)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// ---- The grid as the client's result lists dress it: code columns shown through lookup fields
// (sex, nation, and two region columns over a region table of 3,434 rows), long addresses cut
// with an ellipsis, a row-colour hook, and a footer with a count, a sum and an average; scrolled
// with Page Down as a user scrolls, so the current row, its marker and the footer move too.

constexpr int kRegions = 3434;

QString RegionCode(int i)
{
    // 34 provinces of 101 rows: the province, 10 cities, 9 counties each.
    const int province = 11 + i / 101, inProvince = i % 101;
    if (inProvince == 0) return QStringLiteral("%10000").arg(province);
    const int city = (inProvince - 1) / 10 + 1, county = (inProvince - 1) % 10;
    return QStringLiteral("%1%2%3").arg(province).arg(city, 2, 10, QLatin1Char('0')).arg(county, 2, 10, QLatin1Char('0'));
}

void LoadCodeTable(TClientDataSet& table, const QString& code, const QString& text, const QList<QPair<QString, QString>>& rows)
{
    TPacketWriter writer({{code, ftString, 6}, {text, ftString, 30}});
    for (const auto& row : rows) writer.AddRow({row.first, row.second});
    table.SetData(writer.Packet());
}

struct TDressedGrid {
    TClientDataSet sexes, nations, regions, students;
    TDataSource source{&students};
    TDBGridEhVorendEx grid;

    TDressedGrid()
    {
        LoadCodeTable(sexes, QStringLiteral("XBM"), QStringLiteral("XBMC"), {{"0", "男"}, {"1", "女"}});
        QList<QPair<QString, QString>> rows;
        for (int i = 1; i <= 56; ++i) rows.append({QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("民族%1族").arg(i)});
        LoadCodeTable(nations, QStringLiteral("MZM"), QStringLiteral("MZMC"), rows);
        rows.clear();
        for (int i = 0; i < kRegions; ++i) rows.append({RegionCode(i), QStringLiteral("示范省第%1行政区").arg(i)});
        LoadCodeTable(regions, QStringLiteral("SXM"), QStringLiteral("SXSM"), rows);

        // Persistent fields: the packet's columns, each code followed by its lookup.
        for (const TFieldDef& def : DressedFields()) {
            students.AddField(def.Name, def.DataType, def.Size);
            auto lookup = [&](const QString& name, TClientDataSet& table, const QString& key, const QString& result) {
                TField* f = students.AddField(name, ftString, 30, fkLookup);
                f->SetKeyFields(def.Name);
                f->SetLookupDataSet(&table);
                f->SetLookupKeyFields(key);
                f->SetLookupResultField(result);
            };
            if (def.Name == QLatin1String("XBM")) lookup(QStringLiteral("XB"), sexes, QStringLiteral("XBM"), QStringLiteral("XBMC"));
            if (def.Name == QLatin1String("MZM")) lookup(QStringLiteral("MZ"), nations, QStringLiteral("MZM"), QStringLiteral("MZMC"));
            if (def.Name == QLatin1String("SXM")) lookup(QStringLiteral("SX"), regions, QStringLiteral("SXM"), QStringLiteral("SXSM"));
            if (def.Name == QLatin1String("HKSXM"))
                lookup(QStringLiteral("HKSX"), regions, QStringLiteral("SXM"), QStringLiteral("SXSM"));
        }
        students.SetData(DressedPacket());
        grid.SetDataSource(&source);
        grid.OnGetCellParams = [](TDBGridEh& g, int row, int, TCellParamsEh& params) {
            if (g.CellValue(row, QStringLiteral("XSZT")).toString() != QLatin1String("01")) params.Background = QColor(255, 230, 230);
        };
        grid.SetFooterRowCount(1);
        auto footer = [&](const char* field, TFooterValueTypeEh type) {
            grid.Column(grid.Model()->ColumnOfField(QLatin1String(field)))->Footer.ValueType = type;
        };
        footer("XH", fvtCount);
        footer("SXZF", fvtSum);
        footer("F14", fvtAvg);
        grid.resize(1280, 720);
    }

    static QList<TFieldDef> DressedFields()
    {
        QList<TFieldDef> fields{{"XH", ftString, 20},   {"XM", ftString, 10},   {"XBM", ftString, 1},  {"MZM", ftString, 2},
                                {"SXM", ftString, 6},   {"HKSXM", ftString, 6}, {"JTDZ", ftString, 60}, {"XXMC", ftString, 40},
                                {"BJMC", ftString, 20}, {"CSRQ", ftDate},       {"SXZF", ftFloat},      {"XSZT", ftString, 2}};
        for (int i = int(fields.size()); i < kFields; ++i) {
            const QString name = QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'));
            switch (i % 4) {
            case 0: fields.append({name, ftString, 20}); break;
            case 1: fields.append({name, ftInteger}); break;
            case 2: fields.append({name, ftFloat}); break;
            default: fields.append({name, ftDate}); break;
            }
        }
        return fields;
    }

    static const QByteArray& DressedPacket()
    {
        static const QByteArray packet = [] {
            const QList<TFieldDef> fields = DressedFields();
            TPacketWriter writer(fields);
            std::mt19937 rng(20261213);
            auto pick = [&](int n) { return int(rng() % unsigned(n)); };
            const QString streets[] = {QStringLiteral("人民路"), QStringLiteral("解放大街"), QStringLiteral("建设北路"), QStringLiteral("文化街")};
            QVariantList row;
            for (int r = 0; r < kRows; ++r) {
                row.clear();
                row << QStringLiteral("201001%1").arg(r, 12, 10, QLatin1Char('0'))
                    << QString::fromUtf8(kSurnames[pick(10)]) + QString::fromUtf8(kGiven[pick(12)]) + QString::fromUtf8(kGiven[pick(12)])
                    << QString::number(pick(2)) << QStringLiteral("%1").arg(1 + pick(56), 2, 10, QLatin1Char('0'))
                    << RegionCode(pick(kRegions)) << RegionCode(pick(kRegions))
                    << QStringLiteral("示范省示范市示范县城关镇%1%2号%3单元%4室").arg(streets[pick(4)]).arg(pick(300)).arg(pick(6)).arg(pick(700))
                    << QStringLiteral("示范县第%1实验小学").arg(1 + pick(9)) << QStringLiteral("%1年级%2班").arg(1 + pick(6)).arg(1 + pick(8))
                    << QDate(2010, 1, 1).addDays(pick(3650)) << double(pick(7500)) / 10.0
                    << (pick(20) == 0 ? QStringLiteral("02") : QStringLiteral("01"));
                for (int i = int(row.size()); i < kFields; ++i) {
                    switch (i % 4) {
                    case 0: row << QStringLiteral("K%1").arg(pick(1000000), 7, 10, QLatin1Char('0')); break;
                    case 1: row << pick(100000); break;
                    case 2: row << double(pick(10000)) / 10.0; break;
                    default: row << QDate(2005, 1, 1).addDays(pick(3650)); break;
                    }
                }
                writer.AddRow(row);
            }
            return writer.Packet();
        }();
        return packet;
    }
};

// One Page Down per iteration (Ctrl+Home after the last page), then every repaint it caused.
void BM_DressedGridPageDown(benchmark::State& state)
{
    TDressedGrid dressed;
    TDBGridEhVorendEx& grid = dressed.grid;
    ShowExposed(grid);
    grid.setFocus();
    std::unique_ptr<QKeyEvent> key;
    MeasureRepaints(
        state,
        [&] {
            const bool atEnd = dressed.students.CurrentRow() >= dressed.students.RowCount() - 1;
            key = std::make_unique<QKeyEvent>(QEvent::KeyPress, atEnd ? Qt::Key_Home : Qt::Key_PageDown,
                                              atEnd ? Qt::ControlModifier : Qt::NoModifier);
        },
        [&] {
            QCoreApplication::sendEvent(&grid, key.get());
            QCoreApplication::processEvents();
        });
}
BENCHMARK(BM_DressedGridPageDown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_GridOpenToFirstPaint(benchmark::State& state)
{
    const QByteArray& packet = Packet();
    for (auto _ : state) {
        TClientDataSet ds;
        TDataSource source(&ds);
        {
            TDBGridEhVorendEx grid;
            grid.resize(1280, 720);
            grid.SetDataSource(&source);
            ds.SetData(packet);
            ShowExposed(grid);
            grid.viewport()->repaint();
            benchmark::DoNotOptimize(grid.currentIndex());
            state.PauseTiming(); // tearing down is not part of opening
        }
        ds.Close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GridOpenToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GridExportXlsx(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetData(Packet());
    TDataSource source(&ds);
    TDBGridEhVorendEx grid;
    grid.SetDataSource(&source);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("grid.xlsx"));
    for (auto _ : state) ExportDBGridEhToFile(grid, TGridExportFormat::Excel, file);
    state.counters["bytes"] = double(QFileInfo(file).size());
}
BENCHMARK(BM_GridExportXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    Packet(); // built once, outside every measurement
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
