// Refusing a condition far beyond the grammar's limit against refusing a 100-character one, as a
// school user's call reaches the server through the procedure registry (rights gate included):
//   - BM_ImportConditionRefusal: "pub_open_stu_import" op 1 with a 640,000-character key
//     condition ("XM='a' AND " repeated), refused by its length; the floor refuses a
//     100-character condition that ends in a word a key condition may not hold, after reading it
//     whole;
//   - BM_QueryStatementRefusal: "pub_open_execsql" with a paged query of the same 640,000-character
//     condition, refused by its length; the floor refuses a 100-character statement whose
//     condition names a column the view lacks, after the grammar read it.
// Target: the long refusal as cheap as the short one (they once cost two minutes of a worker).
#include "server/core/DemoData.h"
#include "server/core/ProcedureRegistry.h"

#include "bench/BenchMain.h"
#include "bench/DemoCounty.h"
#include "bench/InTurn.h"

#include "platform/dataset/AppError.h"

#include <benchmark/benchmark.h>

namespace {

using namespace server;

struct Fixture {
    bench::DemoCountyFile file;
    bench::DemoCounty county{file.Path()};
    SessionContext user = bench::DemoSession(*county.db, demo::kSchool1Admin);

    void Start() {}

    // The call's refusal; a call that is answered is a broken benchmark.
    void Refused(const QString& proc, const QVariantList& params)
    {
        try {
            county.registry.Call(*county.db, user, proc, params);
        } catch (const AppError&) {
            return;
        }
        throw std::runtime_error("the call was answered");
    }
    QVariantList Import(const QString& condition)
    {
        return {1, user.UserId, user.UserKind, QLatin1String(demo::kSchoolYear), QString::fromUtf8(demo::kTerm), QString(), 21, QString(),
                condition};
    }
    QVariantList Statement(const QString& text) { return {1, user.UserKind, user.UserId, user.SXM, text}; }
};

const QString kLong = QStringLiteral("XM='a' AND ").repeated(58182);

void BM_ImportConditionRefusal(benchmark::State& state)
{
    Fixture& f = bench::Started<Fixture>();
    const QString shortOne = QStringLiteral("XM='a' AND ").repeated(8) + QStringLiteral("XM='b' OR BJBH='c'");
    const QString proc = QStringLiteral("pub_open_stu_import");
    bench::RunInTurn(
        state, [&] { f.Refused(proc, f.Import(kLong)); }, [&] { f.Refused(proc, f.Import(shortOne.left(100))); });
    state.counters["long_chars"] = double(kLong.size());
}
BENCHMARK(BM_ImportConditionRefusal)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_QueryStatementRefusal(benchmark::State& state)
{
    Fixture& f = bench::Started<Fixture>();
    const QString head = QStringLiteral("SELECT *,1 AS PAGEINDEX FROM VQ_XS_JBXX WHERE ");
    QString shortOne = head + QStringLiteral("XM = 'a' AND NOPE = '1'");
    shortOne += QString(100 - shortOne.size(), u' ');
    const QString proc = QStringLiteral("pub_open_execsql");
    bench::RunInTurn(
        state, [&] { f.Refused(proc, f.Statement(head + kLong)); }, [&] { f.Refused(proc, f.Statement(shortOne)); });
}
BENCHMARK(BM_QueryStatementRefusal)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks(argc, argv);
}
