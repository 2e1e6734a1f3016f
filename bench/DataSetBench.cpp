// Dataset engine benchmarks on a student-roll packet of 100,000 rows x 20 fields:
//   - decoding the packet into a dataset, against msgpack-cxx's own unpack of the same bytes;
//   - the region filter over the loaded rows;
//   - the heap the loaded dataset holds, against the packet's size;
//   - decoding a change set of 1,500 modified students of 60 fields as the record server does.
#include "platform/dataset/ClientDataSet.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <msgpack.hpp>

#include <random>

namespace {

constexpr int kRows = 100000;

const char* const kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "洋", "艳", "杰", "涛"};
const char* const kPlaces[] = {"河北省石家庄市", "山西省太原市", "北京市", "湖南省长沙市岳麓区", "广东省"};

QByteArray BuildPacket()
{
    const QList<TFieldDef> fields = {
        {"XH", ftString, 20}, {"XM", ftString, 10}, {"XBM", ftString, 1}, {"CSRQ", ftDate},
        {"SFZH", ftString, 18}, {"MZM", ftString, 2}, {"JG", ftString, 20}, {"SXM", ftString, 6},
        {"SXSM2", ftString, 1}, {"XXDM", ftString, 10}, {"NJM", ftString, 2}, {"BJH", ftInteger},
        {"XJZTM", ftString, 1}, {"LRR", ftString, 10}, {"LRRQ", ftString, 10}, {"CJ", ftFloat},
        {"ZWH", ftInteger}, {"BS", ftString, 1}, {"ISSEND", ftString, 1}, {"GUID_ID", ftString, 32},
    };
    TPacketWriter writer(fields);
    std::mt19937 rng(20240901);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    QVariantList row;
    for (int i = 0; i < kRows; ++i) {
        const QString region = (pick(3) ? QStringLiteral("47") : QStringLiteral("11")) +
                               QStringLiteral("%1").arg(pick(10000), 4, 10, QLatin1Char('0'));
        row = {
            QStringLiteral("2024%1").arg(i, 10, 10, QLatin1Char('0')),
            QString::fromUtf8(kSurnames[pick(10)]) + QString::fromUtf8(kGiven[pick(12)]) +
                (pick(2) ? QString::fromUtf8(kGiven[pick(12)]) : QString()),
            QString::number(pick(2)),
            QDate(2005, 1, 1).addDays(pick(3650)),
            QStringLiteral("%1%2").arg(region).arg(qulonglong(rng()) * 1000 + unsigned(pick(1000)), 12, 10, QLatin1Char('0')),
            QStringLiteral("%1").arg(pick(56) + 1, 2, 10, QLatin1Char('0')),
            QString::fromUtf8(kPlaces[pick(5)]),
            region,
            QString::number(pick(7)),
            QStringLiteral("47010%1").arg(pick(100000), 5, 10, QLatin1Char('0')),
            QStringLiteral("3%1").arg(pick(3) + 1),
            pick(20) + 1,
            QStringLiteral("1"),
            QStringLiteral("admin%1").arg(pick(100)),
            QStringLiteral("2024/09/%1").arg(pick(28) + 1, 2, 10, QLatin1Char('0')),
            double(pick(1000)) / 10.0,
            pick(60) + 1,
            QStringLiteral("1"),
            QStringLiteral("0"),
            QStringLiteral("%1%2").arg(qulonglong(rng()) << 32 | rng(), 16, 16, QLatin1Char('0')).arg(qulonglong(rng()) << 32 | rng(), 16, 16, QLatin1Char('0')),
        };
        writer.AddRow(row);
    }
    return writer.Packet();
}

const QByteArray& Packet()
{
    static const QByteArray packet = BuildPacket();
    return packet;
}

void BM_DecodeIntoDataSet(benchmark::State& state)
{
    const QByteArray& packet = Packet();
    for (auto _ : state) {
        TClientDataSet ds;
        ds.SetData(packet);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_DecodeIntoDataSet)->Unit(benchmark::kMillisecond);

// The floor: msgpack-cxx's generic unpack of the same bytes into its object tree.
void MsgpackCxxUnpack(benchmark::State& state, const QByteArray& packet)
{
    for (auto _ : state) {
        msgpack::object_handle handle = msgpack::unpack(packet.constData(), size_t(packet.size()));
        benchmark::DoNotOptimize(handle.get().type);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * packet.size());
}

void BM_MsgpackCxxUnpack(benchmark::State& state) { MsgpackCxxUnpack(state, Packet()); }
BENCHMARK(BM_MsgpackCxxUnpack)->Unit(benchmark::kMillisecond);

// Compiling the filter and evaluating it over every row (the view is rebuilt each time).
void BM_RegionFilter(benchmark::State& state)
{
    TClientDataSet ds;
    ds.SetData(Packet());
    ds.SetFiltered(true);
    const QString filter = QStringLiteral(
        "SUBSTRING(SXM,1,2)='47' AND SXSM2= '0' OR SUBSTRING(SXM,1,2)<>'47' AND SXSM2>= '0' AND SXSM2<= '4'");
    for (auto _ : state) {
        ds.SetFilter(filter);
        benchmark::DoNotOptimize(ds.RecordCount());
    }
    state.counters["matching_rows"] = ds.RecordCount();
}
BENCHMARK(BM_RegionFilter)->Unit(benchmark::kMillisecond);

// The heap a loaded dataset holds: glibc's in-use bytes (mallinfo2: uordblks + hblkhd, i.e. heap
// and mmapped blocks) before the load and while the dataset is alive, divided by the packet's
// size. Not a timing: one iteration.
size_t InUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_LoadedMemory(benchmark::State& state)
{
    const QByteArray& packet = Packet();
    double ratio = 0, held = 0;
    for (auto _ : state) {
        const size_t before = InUse();
        auto ds = std::make_unique<TClientDataSet>();
        ds->SetData(packet);
        const size_t after = InUse();
        held = double(after - before);
        ratio = held / double(packet.size());
        benchmark::DoNotOptimize(ds->RecordCount());
    }
    state.counters["packet_MB"] = double(packet.size()) / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["held_per_packet_byte"] = ratio;
}
BENCHMARK(BM_LoadedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// A change set as the batch sheet sends it: 1,500 students of 60 fields (texts, dates and
// numbers, some empty), each with three fields changed, built by a client dataset.
constexpr int kDeltaRows = 1500;

QByteArray BuildSheetDelta()
{
    TClientDataSet ds;
    struct Def { QString name; TFieldType type; int size; };
    QList<Def> defs = {{"XH", ftString, 20}, {"XM", ftString, 10}, {"CSRQ", ftDate, 0},
                       {"SFZ", ftString, 18}, {"JTDZ", ftString, 60}, {"JHRSJ", ftString, 20},
                       {"RXRQ", ftDate, 0}, {"BJH", ftInteger, 0}, {"CJ", ftFloat, 0}};
    defs.reserve(60);
    for (int i = 0; defs.size() < 60; ++i) {
        static const char* const names[] = {"XXDM", "NJM", "XBM", "MZM", "JG", "HKXZ", "LRR", "BZ"};
        const int k = i % 10;
        const QString name = QString::fromLatin1(names[i % 8]) + QString::number(i);
        if (k == 7) defs.append({name, ftDate, 0});
        else if (k == 8) defs.append({name, ftInteger, 0});
        else if (k == 9) defs.append({name, ftFloat, 0});
        else defs.append({name, ftString, k < 3 ? 2 : 30});
    }
    for (const Def& d : defs) ds.FieldDefs().Add(d.name, d.type, d.size);
    ds.CreateDataSet();
    std::mt19937 rng(20261214);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    for (int r = 0; r < kDeltaRows; ++r) {
        ds.Append();
        for (int c = 0; c < int(defs.size()); ++c) {
            TField* f = ds.Fields(c);
            if (c > 8 && pick(5) == 0) continue; // left empty
            switch (defs[c].type) {
            case ftDate: f->SetValue(QDate(2005, 1, 1).addDays(pick(7000))); break;
            case ftInteger: f->SetAsInteger(pick(100)); break;
            case ftFloat: f->SetValue(double(pick(1000)) / 10.0); break;
            default:
                f->SetAsString(defs[c].size <= 2 ? QString::number(pick(90) + 10)
                                                 : QString::fromUtf8(kPlaces[pick(5)]) + QString::number(r * 7 + c));
            }
        }
        ds.Post();
    }
    ds.MergeChangeLog();
    ds.First();
    for (int r = 0; r < kDeltaRows; ++r, ds.Next()) {
        ds.Edit();
        ds.FieldByName(QStringLiteral("JHRSJ"))->SetAsString(QStringLiteral("139%1").arg(r, 8, 10, QLatin1Char('0')));
        ds.FieldByName(QStringLiteral("JTDZ"))->SetAsString(QStringLiteral("示范县城关镇新华路 %1 号").arg(r));
        ds.FieldByName(QStringLiteral("RXRQ"))->SetValue(QDate(2024, 9, 1));
        ds.Post();
    }
    return ds.Delta();
}

const QByteArray& SheetDelta()
{
    static const QByteArray delta = BuildSheetDelta();
    return delta;
}

// Decoding the change set and freeing the decoded rows, as one apply of the server does.
void BM_DecodeSheetDelta(benchmark::State& state)
{
    const QByteArray& delta = SheetDelta();
    for (auto _ : state) {
        TDeltaPacket packet = DecodeDelta(delta);
        benchmark::DoNotOptimize(packet.Rows.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * delta.size());
    state.counters["rows"] = kDeltaRows;
}
BENCHMARK(BM_DecodeSheetDelta)->Unit(benchmark::kMicrosecond);

// The floor: msgpack-cxx's generic unpack of the same change set.
void BM_MsgpackCxxUnpackSheetDelta(benchmark::State& state) { MsgpackCxxUnpack(state, SheetDelta()); }
BENCHMARK(BM_MsgpackCxxUnpackSheetDelta)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Freed memory stays in the process, so that every run measures decoding work and not the
    // kernel handing out fresh pages (which costs the two decoders alike, and dominated the first
    // measurements on the sandboxed build machine).
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
