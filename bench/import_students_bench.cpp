// The student import at the wizard's maximum: an .xlsx of 2,000 new students × 30 columns, laid out
// as the wizard's own saved sheet (titles in row 3 with their list), opened, checked and saved
// student by student through "open_xs_jbxx_import" to the record server's library in-process over
// the demo county (SQLite, no sockets). The floor is reading the same file alone. The target: the
// whole import under 5 s.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "exchange/ImportTargets.h"
#include "exchange/ImportXsFrm.h"
#include "exchange/tests/import_fixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/office/ExcelFiles.h"
#include "server/core/Store.h"

#include "bench/BenchMain.h"
#include "bench/InTurn.h"
#include "bench/WireServer.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStackedWidget>

#include <benchmark/benchmark.h>

using namespace managetest;

namespace {

constexpr int kRows = 2000;

QString IdCard(const QString& first17)
{
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += first17[i].digitValue() * weights[i];
    return first17 + QStringLiteral("10X98765432")[sum % 11];
}

// The wizard's sheet with no template from the server: the titles it writes are those of the sheet.
class BenchXsForm : public TImportXsForm {
public:
    using TImportXsForm::TImportXsForm;
    TExcelSheet LoadTemplate() override { return TExcelSheet(); }
};

class Import : public ManageTest {
public:
    QTemporaryDir files;
    QString book;
    std::unique_ptr<bench::WireServer> wire;

    server::Store& Db() { return wire ? wire->Db() : gateway->Db(); }
    void TestBody() override {}
    void Start()
    {
        SetUp();
        book = files.filePath(QStringLiteral("students.xlsx"));
        WriteBook();
    }
    // A fresh copy of the demo county for each run, so that every run imports new students.
    void Renew()
    {
        wire.reset();
        TearDown();
        QFile::remove(dir.filePath(QStringLiteral("server.db")));
        SetUp();
        // Auxiliary numbers run to 999 a grade; with the old numbering rule in force the county
        // issues none, so a grade takes the wizard's 2,000 at once.
        for (const auto& [key, value] : {std::pair{"SF_LOCK_PXH", "否"}, std::pair{"SF_NOT_CREATE_XJFH_YW", "是"}}) {
            gateway->Db().Exec(QStringLiteral("DELETE FROM SYS_CONFIG WHERE CONFIG_KEY = ?"), {QLatin1String(key)});
            gateway->Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES (?, ?)"),
                               {QLatin1String(key), U(value)});
        }
        wire = bench::MoveToWireIfAsked(*RemoteServerDataModule, dir.filePath(QStringLiteral("server.db")),
                                        QLatin1String(server::demo::kSchool1Admin), PickDemoPassword());
        if (wire)
            gateway = nullptr;
    }
    void Stop()
    {
        wire.reset();
        TearDown();
    }
    QString FirstFailure() const { return failures.value(0, refusal) + QStringLiteral(" | ") + messages.join(QStringLiteral(" | ")).left(300); }
    QString refusal; // the server's first refusal of a row
    int inDb = 0, cdsDup = 0;

    // One run: the wizard's steps from the count to the save; the number of students saved.
    int RunImport()
    {
        TClientDataSet students, rules;
        MakeImportTargetDataSet(*FindImportTarget(QStringLiteral("XS_JBXX")), students);
        namespace jbxx = protocol::open_xs_jbxx;
        rules.SetData(teqa::openProc(jbxx::Proc, jbxx::RequiredFields, protocol::Values<jbxx::Proc>{{"school", kSchool}}));
        BenchXsForm form(nullptr, QString(), U("学生"), QStringLiteral("XS_JBXX"), QStringLiteral("xs3.xls"), &students,
                         kSchool, QStringLiteral("11"), QString(), U("否"), U("否"), &rules);
        form.LoadClassList();
        form.cedtCount->setText(QString::number(kRows));
        importtest::RunWizard(form, book);
        int saved = 0;
        if (form.cdsSuc->Active())
            for (form.cdsSuc->First(); !form.cdsSuc->Eof(); form.cdsSuc->Next())
                saved += form.cdsSuc->FieldByName(QStringLiteral("Count"))->AsInteger();
        if (form.cdsNotFind->Active() && form.cdsNotFind->RecordCount() > 0) {
            form.cdsNotFind->First();
            refusal = form.cdsNotFind->FieldByName(QStringLiteral("BZ"))->AsString();
        }
        inDb = Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XS_JBXX WHERE XM LIKE ?"), {U("导入学生%")}).toInt();
        cdsDup = form.cdsDup->Active() ? form.cdsDup->RecordCount() : -1;
        return saved;
    }

private:
    void WriteBook()
    {
        // 30 of the student record's columns, each with a value its check accepts.
        const QList<QPair<QString, QString>> fixed = {
            {U("*班级"), QString()},          {U("*学籍主号(身份证号)"), QString()}, {U("*姓名"), QString()},
            {U("性别"), QString()},            {U("*出生日期"), QString()},          {U("户口类别"), U("非农业户口")},
            {U("户籍省县"), U("示范县")},       {U("户籍镇/街"), U("南湖街道")},       {U("户籍社区/村"), U("湖滨社区")},
            {U("班内编号"), QString()},        {U("政治面貌"), U("其他")},            {U("民族"), U("汉族")},
            {U("父亲"), U("林大山")},          {U("父亲单位职务"), U("示范县农机站")}, {U("母亲"), U("陈小梅")},
            {U("母亲单位职务"), U("示范县医院")}, {U("监护人"), U("林大山")},          {U("监护人手机"), U("13900001234")},
            {U("监护人与学生关系"), U("父亲")}, {U("家庭地址"), U("示范县南湖街道22号")}, {U("家庭邮编"), U("471000")},
            {U("家庭电话"), U("0471-5551234")}, {U("家庭镇/街"), U("南湖街道")},       {U("家庭社区/村"), U("湖滨社区")},
            {U("籍贯"), U("示范县")},          {U("学生类别"), U("普通学生")},        {U("港澳台侨"), U("非港澳台侨")},
            {U("原毕业学校"), U("示范县中心幼儿园")}, {U("是否住宿生"), U("否")},    {U("是否受过学前教育"), U("是")}};
        const QStringList classes = {U("一年级(1)班"), U("一年级(2)班"), U("一年级(3)班")};
        TXlsxBook xlsx;
        TXlsxSheet& sheet = xlsx.Sheet();
        sheet.SetCell(1, 2, U("学生数据导入"));
        QStringList titles;
        for (int c = 0; c < fixed.size(); ++c) {
            sheet.SetCell(3, c + 1, fixed[c].first);
            titles << fixed[c].first;
        }
        SetCellValidationList(sheet, 3, 1, 3, int(fixed.size()), U("无数据,") + titles.join(QLatin1Char(',')), true);
        for (int i = 0; i < kRows; ++i) {
            const int row = 4 + i;
            const QDate birth = QDate(2017, 1, 1).addDays(i % 360);
            // Odd sequence numbers are boys'.
            const QString id = IdCard(QStringLiteral("470102") + birth.toString(QStringLiteral("yyyyMMdd")) +
                                      QStringLiteral("%1").arg(2 * (i / 360) + 951, 3, 10, QLatin1Char('0')));
            for (int c = 0; c < fixed.size(); ++c)
                if (!fixed[c].second.isEmpty())
                    sheet.SetCell(row, c + 1, fixed[c].second);
            sheet.SetCell(row, 1, classes[i % classes.size()]);
            sheet.SetCell(row, 2, id);
            sheet.SetCell(row, 3, U("导入学生%1").arg(i + 1));
            sheet.SetCell(row, 4, U("男"));
            sheet.SetCell(row, 5, birth.toString(QStringLiteral("yyyy/MM/dd")));
            sheet.SetCell(row, 10, QStringLiteral("%1").arg(i / classes.size() + 40, 3, 10, QLatin1Char('0')));
        }
        xlsx.SaveAs(book);
    }
};

Import& Fixture() { return bench::Started<Import>(); }

void BM_ImportStudents2000x30(benchmark::State& state)
{
    Import& r = Fixture();
    int saved = 0;
    bench::RunOnFresh(
        state,
        [&] {
            r.Renew();
            return &r;
        },
        [&](Import* import) { saved = import->RunImport(); },
        [&](Import* import) {
            if (saved != kRows)
                state.SkipWithError(QStringLiteral("%1 of %2 saved (%4 in the database, %5 duplicates): %3")
                                        .arg(saved)
                                        .arg(kRows)
                                        .arg(import->FirstFailure())
                                        .arg(import->inDb)
                                        .arg(import->cdsDup)
                                        .toUtf8()
                                        .constData());
        });
}
BENCHMARK(BM_ImportStudents2000x30)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

void BM_ReadTheWorkbookAlone(benchmark::State& state)
{
    Import& r = Fixture();
    int cells = 0;
    for (auto _ : state) {
        const TExcelSheet sheet = ReadExcelSheet(r.book);
        cells = sheet.RowCount() * sheet.ColCount();
    }
    state.counters["cells"] = cells;
}
BENCHMARK(BM_ReadTheWorkbookAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
