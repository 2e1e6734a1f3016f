// Report output benchmarks on the demo templates:
//   - preparing the class roster of 1,000 students;
//   - preparing 500 record cards with photos (time, and the memory the prepared report holds);
//   - writing 100 prepared pages as PDF, beside the bare drawing engine drawing the same pages.
#include "platform/report/PrintReportFrm.h"
#include "platform/report/tests/ReportDemoData.h"
#include "platform/report/ReportRender.h"

#include <QApplication>
#include <QDir>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

namespace {

// Adds the bytes handed out from the heap to those in blocks mapped on their own: glibc serves
// large requests by mmap and counts them only in hblkhd, so big buffers would be missed without
// it.
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

double PeakResidentMB()
{
    // Linux gives ru_maxrss in kilobytes, so 204,800 reads as 200 MB. It is the high-water mark of
    // the whole process and never falls: benchmarks run earlier count too.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The pointers are borrowed and keep the order of the list. The sets must outlive every use of the
// result, which is why callers declare them before the form.
QList<TClientDataSet*> Slots(const TDataSetList& sets)
{
    QList<TClientDataSet*> out;
    for (const auto& ds : sets) out << ds.get();
    return out;
}

void BM_PrepareRoster1000(benchmark::State& state)
{
    TDataSetList sets;
    sets.push_back(DemoStudents(1000, false));
    TPrintReportForm form;
    form.DataSets().Assign(Slots(sets));
    form.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3")));
    for (auto _ : state) form.PrepareReport();
    state.counters["pages"] = form.Prepared().PageCount();
    // Only printed beside the measured time; nothing here compares the two, so a slow run does not
    // fail.
    state.counters["target_s"] = 2.0;
}
BENCHMARK(BM_PrepareRoster1000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PrepareRecordCards500(benchmark::State& state)
{
    const TDataSetList sets = DemoRecordCards(500, true);
    TPrintReportForm form;
    form.DataSets().Assign(Slots(sets));
    form.SetupLinks(Slots(sets), 2, {});
    form.LoadTemplate(DemoTemplatePath(QStringLiteral("xjk.fr3")));
    size_t held = 0;
    for (auto _ : state) {
        // An earlier pass's report must go before the heap is read, or its release would be
        // subtracted from what this pass holds. Clearing and trimming fall inside the timed loop.
        form.Prepared().Clear();
        malloc_trim(0);
        const size_t before = HeapInUse();
        form.PrepareReport();
        // What the preparation left allocated; buffers it freed on the way show only in the peak.
        held = HeapInUse() - before;
    }
    state.counters["pages"] = form.Prepared().PageCount();
    state.counters["images"] = form.Prepared().ImageCount();
    state.counters["prepared_MB"] = double(held) / (1024 * 1024);
    state.counters["peak_rss_MB"] = PeakResidentMB();
    state.counters["target_s"] = 10.0;
}
BENCHMARK(BM_PrepareRecordCards500)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first 100 pages of a 4,300-student roster.
TPrintReportForm& Roster100Pages()
{
    static TDataSetList sets;
    static TPrintReportForm form;
    // An empty report means not yet built. Both PDF benchmarks share the one form, so whichever
    // runs first pays for the preparation, outside its timed loop.
    if (form.Prepared().PageCount() == 0) {
        sets.push_back(DemoStudents(4300, false));
        form.DataSets().Assign(Slots(sets));
        form.LoadTemplate(DemoTemplatePath(QStringLiteral("xsmc.fr3")));
        form.PrepareReport();
        if (form.Prepared().PageCount() > 100)
            form.Prepared().Pages.resize(100);
    }
    return form;
}

void BM_Pdf100Pages(benchmark::State& state)
{
    TPreparedReport& report = Roster100Pages().Prepared();
    // A shorter report would give a flattering time for the wrong amount of work.
    if (report.PageCount() < 100) {
        state.SkipWithError("fewer than 100 pages");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("roster.pdf"));
    for (auto _ : state) ExportReportPdf(report, file, QStringLiteral("新生名册"));
    state.counters["pdf_KB"] = QFileInfo(file).size() / 1024.0;
    state.counters["target_s"] = 3.0;
}
BENCHMARK(BM_Pdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor of the PDF: the bare drawing engine (QPdfWriter at 254 dpi) given the same pages'
// texts, lines and rectangles one call each, in the same font, with no frames per side, no
// fitting and no file replaced at the end.
void BM_FloorBarePdf100Pages(benchmark::State& state)
{
    TPreparedReport& report = Roster100Pages().Prepared();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bare.pdf"));
    for (auto _ : state) {
        QPdfWriter writer(file);
        // 254 dpi is ten dots to the millimetre, so an object with W = 500 is drawn 50 mm wide and
        // an A4 page is 2100 by 2970.
        writer.setResolution(254);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF());
        QPainter painter(&writer);
        for (int i = 0; i < report.PageCount(); ++i) {
            // The writer opens with its first page ready, so 100 pages take 99 calls.
            if (i > 0) writer.newPage();
            for (const TPreparedObject& o : report.Pages[size_t(i)].Objects) {
                const QRect r(o.X, o.Y, o.W, o.H);
                switch (o.Kind) {
                case TPreparedKind::Text:
                    // Leaves the switch only; the loop goes on to the next object.
                    if (o.Text.isEmpty()) break;
                    painter.setFont(ReportQFont(report.Font(o.Font)));
                    painter.drawText(r, Qt::TextWordWrap, o.Text);
                    break;
                // W and H are offsets to the end point here: X = 100, W = 300, H = 0 runs level to
                // 400.
                case TPreparedKind::Line: painter.drawLine(o.X, o.Y, o.X + o.W, o.Y + o.H); break;
                default: painter.drawRect(r); break;
                }
            }
        }
    }
    // Painter and writer ended with each pass, in that order, so the file is complete when
    // measured.
    state.counters["pdf_KB"] = QFileInfo(file).size() / 1024.0;
}
BENCHMARK(BM_FloorBarePdf100Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform as it is built. A value already set
    // is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
