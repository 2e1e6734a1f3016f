// Stepping through a class of 60 students on the student register, each with a 300×420 photo:
// every step chooses the next student in the index, the page asks the server for his record
// (op 1) and his photo (op 21) through the server data module and the record server's library
// in-process over the demo county (SQLite; no sockets), fills its edits and shows the photo, and
// the page is painted (offscreen platform). The floor is the same 120 calls through the same data
// module plus decoding the 60 photos, and nothing else. The target: the page at most 1.5x the floor.
#include "bench/BenchMain.h"
#include "bench/InTurn.h"
#include "bench/WireServer.h"
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/widgets/CcDBImage.h"
#include "platform/dataset/ClientDataSet.h"
#include "roll/RollPages.h"
#include "roll/XsJbxxMFrm.h"
#include "server/core/Store.h"
#include "protocol/Roll.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace managetest;

namespace {

constexpr int kClassSize = 60;

// A 300×420 picture with a portrait's spread of detail, so the JPEG has a photo's size.
QByteArray PhotoJpeg(int seed)
{
    QImage picture(300, 420, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x * 255 / 300 + noise) & 0xff, (y * 255 / 420 + noise) & 0xff, (128 + noise) & 0xff);
        }
    }
    QPainter painter(&picture);
    painter.setBrush(QColor(230, 200, 170));
    painter.drawEllipse(QRect(75, 60, 150, 190));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 80);
    return jpeg;
}

// The register open on the head teacher's class, filled to 60 students with photos.
class Register : public ManageTest {
public:
    QList<TNaviNode> students;
    std::unique_ptr<bench::WireServer> wire;

    void TestBody() override {}
    void Start()
    {
        SetUp();
        registerRollPages(Pages());
        FillClass();
        wire = bench::MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")),
                                        QLatin1String(server::demo::kSchool1Admin), PickDemoPassword());
        if (wire)
            gateway = nullptr;
        OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
        ChooseNode(ClassNode());
    }
    void Stop() { TearDown(); }
    void Choose(const TNaviNode& node) { ChooseNode(node); }
    TXsJbxxManForm* Form() const { return Page<TXsJbxxManForm>(0); }

private:
    // The class's own students are copied to 60 (the copies carry the first one's record), and
    // each gets a photo; the index's nodes are made as the navigator makes them.
    void FillClass()
    {
        server::Store& db = gateway->Db();
        const QList<QVariantList> rows = db.Rows(
            QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"), {kClass});
        const QString first = rows.value(0).value(0).toString();
        for (int i = int(rows.size()); i < kClassSize; ++i) {
            const QString xh = QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0'));
            db.Exec(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS copy AS SELECT * FROM XS_JBXX WHERE 0"));
            db.Exec(QStringLiteral("DELETE FROM copy"));
            db.Exec(QStringLiteral("INSERT INTO copy SELECT * FROM XS_JBXX WHERE XH = ?"), {first});
            db.Exec(QStringLiteral("UPDATE copy SET XH = ?, BNBH = ?, SFZ = NULL, XJFH = NULL"), {xh, QString::number(i + 1)});
            db.Exec(QStringLiteral("INSERT INTO XS_JBXX SELECT * FROM copy"));
        }
        const QList<QVariantList> all = db.Rows(
            QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? ORDER BY BNBH, XH"), {kClass});
        for (int i = 0; i < int(all.size()); ++i) {
            const QString xh = all.at(i).value(0).toString();
            db.Exec(QStringLiteral("DELETE FROM XS_JBXX_ZP WHERE XH = ?"), {xh});
            db.Exec(QStringLiteral("INSERT INTO XS_JBXX_ZP (XH, ZP, NJM, BS, GUID_ID) VALUES (?, ?, '11', '0', ?)"),
                    {xh, PhotoJpeg(i), QStringLiteral("bench-photo-%1").arg(i)});
            TNaviNode node = StudentNode(xh, all.at(i).value(1).toString());
            node.Level1Code = kSchool;
            node.ClassKindCode = QStringLiteral("01");
            students << node;
        }
    }
};

Register& Fixture() { return bench::Started<Register>(); }

// One pass through the class on the page: the photos shown.
int PagePass(Register& r)
{
    TXsJbxxManForm* page = r.Form();
    int shown = 0;
    for (const TNaviNode& student : r.students) {
        r.Choose(student);
        page->repaint();
        shown += page->dbiZP->Picture().isNull() ? 0 : 1;
    }
    return shown;
}

// The floor's pass: the page's two calls per student through the same data module, and the
// photo decoded.
int FloorPass(Register& r)
{
    namespace jbxx = protocol::open_xs_jbxx;
    int decoded = 0;
    for (const TNaviNode& s : r.students) {
        const QVariantList params{s.Level3Code, s.Level1Code, s.Level2Code, s.GradeCode, s.ClassKindCode,
                                  SysInfo.XN, SysInfo.XQ, QString(), QString(), QString(), QString(), QString()};
        TClientDataSet record;
        record.SetData(teqa::openProc(jbxx::Proc, jbxx::Record, params));
        TClientDataSet photo;
        photo.SetData(teqa::openProc(jbxx::Proc, jbxx::Photo, params));
        QImage picture;
        picture.loadFromData(photo.FieldByName(QStringLiteral("ZP"))->AsBytes(), "JPG");
        decoded += picture.isNull() ? 0 : 1;
    }
    return decoded;
}

void BM_RegisterStepThroughClass(benchmark::State& state)
{
    Register& r = Fixture();
    int shown = 0;
    for (auto _ : state)
        shown += PagePass(r);
    if (r.students.size() != kClassSize || shown != kClassSize * int(state.iterations()))
        state.SkipWithError("not every student's photo was shown");
}
BENCHMARK(BM_RegisterStepThroughClass)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_CallsAndDecodesAlone(benchmark::State& state)
{
    Register& r = Fixture();
    int decoded = 0;
    for (auto _ : state)
        decoded += FloorPass(r);
    if (decoded != kClassSize * int(state.iterations()))
        state.SkipWithError("a photo did not decode");
}
BENCHMARK(BM_CallsAndDecodesAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The page and its floor in turn.
void BM_PageAgainstFloorInTurn(benchmark::State& state)
{
    Register& r = Fixture();
    bool whole = true;
    bench::RunInTurn(
        state, [&] { whole = PagePass(r) == kClassSize && whole; }, [&] { whole = FloorPass(r) == kClassSize && whole; });
    state.SetLabel(bench::RoadLabel());
    if (!whole)
        state.SkipWithError("a pass did not show or decode every student's photo");
}
BENCHMARK(BM_PageAgainstFloorInTurn)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
