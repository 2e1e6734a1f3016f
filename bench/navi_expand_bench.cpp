// Expanding a class of 50 students in the navigator's index tree, from the click to the painted
// rows: the level loader "pub_open_data_fourth" through the server data module and the record
// server's library in-process over the demo county (SQLite; no sockets), the nodes built, the
// student cache filled and the tree's viewport painted (offscreen platform). The target is 50 ms.
#include "shell/tests/navi_fixture.h"

#include "server/core/Store.h"

#include "bench/BenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace navitest;

namespace {

constexpr int kClassSize = 50;

// The demo class of the head teacher has 30 students; 20 more make it 50.
void FillClass()
{
    server::Store& db = DemoServer::Instance().Gateway->Db();
    const QString xxdm = QLatin1String(server::demo::kSchool1);
    const QString bjbh = QLatin1String(server::demo::kHeadTeacherClass);
    const int have = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XXDM = ? AND BJBH = ?"), {xxdm, bjbh}).toInt();
    for (int i = have; i < kClassSize; ++i)
        db.Exec(QStringLiteral("INSERT INTO XS_JBXX (XH, XXDM, NJM, BJBH, XM, XBM, BNBH, XSZT) VALUES (?, ?, '11', ?, ?, ?, ?, '01')"),
                {QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')), xxdm, bjbh, QStringLiteral("学生%1").arg(i),
                 QString::number(i % 2), QString::number(i + 1)});
}

void BM_ExpandClassOf50(benchmark::State& state)
{
    FillClass();
    Client client(server::demo::kSchool1Admin);
    TestNavi& navi = client.Start();
    navi.resize(300, 800);
    navi.show();
    client.Open(20); // the county and the school are applied; the classes are listed
    QTreeWidgetItem* school = navi.tvTreeData->topLevelItem(0)->child(0);
    QTreeWidgetItem* cls = ChildByCode(school, QLatin1String(server::demo::kHeadTeacherClass));
    const TNaviNode classNode = *TNaviBaseForm::IndexNode(cls);
    for (auto _ : state) {
        state.PauseTiming();
        qDeleteAll(cls->takeChildren());
        NaviDataModule->RemoveClassStudents(classNode.Level1Code, classNode.Level2Code);
        navi.LastNode = nullptr;
        navi.tvTreeData->viewport()->repaint();
        state.ResumeTiming();

        client.Click(cls);
        navi.tvTreeData->viewport()->repaint();
    }
    if (cls->childCount() != kClassSize)
        state.SkipWithError("the class did not expand to 50 students");
    state.counters["students"] = cls->childCount();
}
BENCHMARK(BM_ExpandClassOf50)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
