// Choosing a function whose 8 pages are placeholders: the open function closes, the panel clears
// its pages (their deletion included), creates the 8 pages, opens each and shows page 0 in the
// main window, painted. The navigator is a stand-in that answers the panel's request for pages
// with the class names; the target is 200 ms per choice.
#include "shell/ControlFrm.h"
#include "core/forms/FormMessages.h"
#include "shell/MainFrm.h"
#include "shell/ShellHub.h"

#include "bench/BenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

void BM_ChooseFunctionWith8Pages(benchmark::State& state)
{
    TMainForm main(nullptr, false);
    main.resize(1280, 800);
    main.show();
    const QStringList classes = {"TBySelectForm", "TByXCManForm", "TBYGZManForm", "TByJYManForm",
                                 "TByBFManForm",  "TByQXManForm", "TZsLQManForm", "TZsFBManForm"};
    SetHubReceiver(THubTarget::Navigator, [&](int message, qintptr, qintptr lParam) {
        if (message == WM_REQUEST_FORMS)
            reinterpret_cast<TRequestObj*>(lParam)->CreatePages(classes, int(classes.size()) - 1);
    });
    TBaseTreeNode node;
    node.NodeId = 35;
    node.NodeCaption = QStringLiteral("毕业管理");
    node.NaviLevel1 = 101;
    for (auto _ : state) {
        if (!ControlForm->isHidden())
            HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 2, 0);
        ControlForm->ClearPages();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        HubSend(THubTarget::ControlPanel, WM_NAVI_FUNCTION, 1, reinterpret_cast<qintptr>(&node));
        SendToMainWindow(WM_SHOW_DOCK, 1, 0);
        main.repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(ControlForm->PageCount());
    }
    SetHubReceiver(THubTarget::Navigator, {});
}
BENCHMARK(BM_ChooseFunctionWith8Pages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
