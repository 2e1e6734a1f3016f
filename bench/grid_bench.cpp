// Grid benchmarks on a dataset of 20,000 rows x 30 fields:
//   - scrolling the grid from top to bottom, one page per repaint (target: each repaint under 16 ms),
//     beside the same scroll over a plain QTableView on a model of prepared strings;
//   - opening: packet into the dataset, grid bound and shown, first paint (target: under 300 ms);
//   - exporting the grid to xlsx (target: under 3 s).
#include "ClientDataSet.h"
#include "DBGridEhVorend.h"
#include "GridExport.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QFileInfo>
#include <QHeaderView>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <random>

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

// One repaint per iteration, the view moved one page down first (back to the top at the end).
void MeasureScroll(benchmark::State& state, QAbstractScrollArea& view)
{
    // Wall time is what the user waits; the thread's CPU time is the work itself, which a loaded
    // shared machine does not inflate.
    auto cpuNow = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    };
    double worst = 0, worstCpu = 0, totalCpu = 0;
    for (auto _ : state) {
        ScrollOnePage(view);
        const double cpuStart = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        view.viewport()->repaint();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpuNow() - cpuStart;
        worst = qMax(worst, seconds);
        worstCpu = qMax(worstCpu, cpu);
        totalCpu += cpu;
        state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000.0;
    state.counters["cpu_mean_ms"] = totalCpu * 1000.0 / double(state.iterations());
    state.counters["cpu_worst_ms"] = worstCpu * 1000.0;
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
