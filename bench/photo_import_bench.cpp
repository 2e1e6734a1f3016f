// Importing a folder of 1,000 photos of 300×420 through the import dialog's path: for each file the
// JPEG header is read for its size, the student is found by the identity-card number the file is
// named after (op 92), the rights come from the dialog's caches, the student's photo row is read
// (op 21) and the new row is saved as a change set that the server checks (right, JPEG header)
// and applies as a replacement; the record server's library runs in-process over the demo county
// (SQLite; no sockets). The floor reads the same files and decodes each JPEG with libjpeg-turbo,
// and nothing else. The target: the import at most 3x the floor.
#include "bench/BenchMain.h"
#include "bench/InTurn.h"
#include "bench/WireServer.h"
#include "shell/tests/manage_fixture.h"

#include "core/widgets/JpegCodec.h"
#include "roll/XsJbxxPicInFrm.h"
#include "server/core/Store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace managetest;

namespace {

constexpr int kPhotos = 1000;

// A 300×420 picture with a portrait's spread of detail, so the JPEG has a photo's size.
QByteArray PhotoJpeg(int seed)
{
    QImage picture(300, 420, QImage::Format_RGB32);
    QRandomGenerator random{quint32(seed)};
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int noise = int(random.bounded(24));
            line[x] = qRgb((x * 255 / 300 + noise) & 0xff, (y * 255 / 420 + noise) & 0xff, (128 + seed + noise) & 0xff);
        }
    }
    return EncodeJpeg(picture, 80);
}

// The head teacher's class filled to 1,000 students, a folder of a photo for each named by his
// identity-card number, and the import dialog on that class and folder.
class Import : public ManageTest {
public:
    QTemporaryDir folder;
    std::unique_ptr<TXsJbxxPicInForm> form;
    std::unique_ptr<bench::WireServer> wire;

    void TestBody() override {}
    void Start()
    {
        SetUp();
        FillClass();
        wire = bench::MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")),
                                        QLatin1String(server::demo::kSchool1Admin), PickDemoPassword());
        if (wire)
            gateway = nullptr;
        form = std::make_unique<TXsJbxxPicInForm>();
        form->LoadSchools(kSchool, kSchoolName);
        form->cdsBJ.Locate(QStringLiteral("BJBH"), kClass);
        form->cdsBJ.Edit();
        form->cdsBJ.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        form->cdsBJ.Post();
        form->SetFolder(folder.path());
    }
    int ImportPass()
    {
        answers = {QMessageBox::Yes};
        form->bbtnOkClick();
        return form->ImportedCount;
    }

private:
    void FillClass()
    {
        server::Store& db = gateway->Db();
        const QString first =
            db.Scalar(QStringLiteral("SELECT MIN(XH) FROM XS_JBXX WHERE BJBH = ?"), {kClass}).toString();
        db.Exec(QStringLiteral("CREATE TEMP TABLE copy AS SELECT * FROM XS_JBXX WHERE 0"));
        const int present = db.Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ?"), {kClass}).toInt();
        for (int i = present; i < kPhotos; ++i) {
            db.Exec(QStringLiteral("DELETE FROM copy"));
            db.Exec(QStringLiteral("INSERT INTO copy SELECT * FROM XS_JBXX WHERE XH = ?"), {first});
            db.Exec(QStringLiteral("UPDATE copy SET XH = ?, BNBH = ?, SFZ = ?, XJFH = NULL, GUID_ID = ?"),
                    {QStringLiteral("B%1").arg(i, 5, 10, QLatin1Char('0')), QString::number(i + 1),
                     QStringLiteral("B%1").arg(i, 17, 10, QLatin1Char('0')), QStringLiteral("bench-%1").arg(i)});
            db.Exec(QStringLiteral("INSERT INTO XS_JBXX SELECT * FROM copy"));
        }
        const QList<QVariantList> all = db.Rows(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE BJBH = ? ORDER BY XH"), {kClass});
        for (int i = 0; i < int(all.size()); ++i) {
            QFile f(folder.filePath(all[i][0].toString() + QStringLiteral(".jpg")));
            f.open(QIODevice::WriteOnly);
            f.write(PhotoJpeg(i));
        }
    }
};

Import& Fixture() { return bench::Started<Import>(); }

// The floor: every file of the folder read and decoded.
int DecodePass(Import& r)
{
    int decoded = 0;
    for (const QFileInfo& file : r.form->PhotoFiles()) {
        QFile f(file.filePath());
        f.open(QIODevice::ReadOnly);
        decoded += DecodeJpeg(f.readAll()).isNull() ? 0 : 1;
    }
    return decoded;
}

void BM_ImportThousandPhotos(benchmark::State& state)
{
    Import& r = Fixture();
    int imported = 0;
    for (auto _ : state)
        imported += r.ImportPass();
    if (imported != kPhotos * int(state.iterations()))
        state.SkipWithError("not every photo was imported");
}
BENCHMARK(BM_ImportThousandPhotos)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

void BM_DecodeThousandPhotosAlone(benchmark::State& state)
{
    Import& r = Fixture();
    int decoded = 0;
    for (auto _ : state)
        decoded += DecodePass(r);
    if (decoded != kPhotos * int(state.iterations()))
        state.SkipWithError("a photo did not decode");
}
BENCHMARK(BM_DecodeThousandPhotosAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// The import and its floor in turn.
void BM_ImportAgainstDecodeInTurn(benchmark::State& state)
{
    Import& r = Fixture();
    bool whole = true;
    bench::RunInTurn(
        state, [&] { whole = r.ImportPass() == kPhotos && whole; }, [&] { whole = DecodePass(r) == kPhotos && whole; });
    state.SetLabel(bench::RoadLabel());
    if (!whole)
        state.SkipWithError("a pass did not import or decode every photo");
}
BENCHMARK(BM_ImportAgainstDecodeInTurn)->Unit(benchmark::kMillisecond)->MinTime(6.0)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
