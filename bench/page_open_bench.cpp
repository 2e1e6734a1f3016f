// Opening the awards page: the page described as data (TXSJLManForm, whose base builds the
// dataset's fields, the entry panel, the grids' columns and the bindings from its description)
// against the same page written by hand the way pages were written before descriptions (fields,
// edits, columns and bindings in its own code). Each iteration creates the page, runs its
// AfterOpen, loads one class's awards (40 rows, a canned packet: no server) into the entry
// sheet, lays the page out and deletes it. The target: described at most 1.2x by hand.
#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/DBCtrls.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBase4Frm.h"
#include "shell/PageDesc.h"
#include "termrecords/XSJLManFrm.h"

#include "bench/BenchMain.h"

#include <QApplication>
#include <QPushButton>

#include <benchmark/benchmark.h>

namespace {

// One class's awards as "open_xs_jl" answers them.
QByteArray AwardsPacket()
{
    TClientDataSet ds;
    const std::pair<const char*, int> text[] = {{"XH", 21},  {"JLNRSM", 50}, {"JLJBM", 2}, {"JSMCSM", 20}, {"JLLXM", 2},
                                                {"BJDW", 60}, {"BZ", 200},    {"XN", 9},    {"XQ", 2},      {"NJM", 2},
                                                {"SXM", 6},   {"LRR", 30},    {"XGR", 30},  {"BS", 1},      {"ISSEND", 1},
                                                {"GUID_ID", 36}, {"LRXXMC", 60}};
    ds.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
    for (const auto& [name, size] : text)
        ds.FieldDefs().Add(QLatin1String(name), ftString, size);
    for (const char* name : {"JLRQ", "LRRQ", "XGRQ"})
        ds.FieldDefs().Add(QLatin1String(name), ftDate);
    // The dataset is created from the definitions added above, 21 in all: ID, 17 texts and 3
    // dates. A field defined after this call would not be in the packet.
    ds.CreateDataSet();
    // Only 8 of the 21 fields get a value; the others, such as BJDW, BZ and NJM, stay null in all
    // 40 rows.
    for (int i = 0; i < 40; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("ID"))->SetAsInteger(i + 1);
        // The counter is padded to four digits, so i = 7 gives "20100120240007", 14 characters in
        // a field of 21.
        ds.FieldByName(QStringLiteral("XH"))->SetAsString(QStringLiteral("2010012024%1").arg(i, 4, 10, QLatin1Char('0')));
        ds.FieldByName(QStringLiteral("JLNRSM"))->SetAsString(U("三好学生"));
        ds.FieldByName(QStringLiteral("JLJBM"))->SetAsString(QStringLiteral("1"));
        ds.FieldByName(QStringLiteral("JLRQ"))->SetAsString(QStringLiteral("2024/10/08"));
        ds.FieldByName(QStringLiteral("XN"))->SetAsString(QStringLiteral("2024/2025"));
        ds.FieldByName(QStringLiteral("XQ"))->SetAsString(U("上"));
        // Padding to 36 digits fills the field exactly and keeps the value different in each row.
        ds.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(QStringLiteral("%1").arg(i, 36, 10, QLatin1Char('0')));
        ds.Post();
    }
    // Without the merge the packet would carry the 40 rows as pending inserts; merged, they look
    // like unchanged rows read from a server.
    ds.MergeChangeLog();
    return ds.Data();
}

// The awards page as it would be written by hand on the same base.
class THandAwardsForm : public TManBase4Form {
public:
    THandAwardsForm(TControlForm* panel, int index, QWidget* sheet) : TManBase4Form(panel, index, sheet)
    {
        cdsXsJl.SetName(QStringLiteral("cdsXsJl"));
        cdsQuery.SetName(QStringLiteral("cdsQuery"));
        // Both datasets get the same seven extra fields, four calculated and three lookup.
        // AwardsPacket defines none of them, yet the grids' columns below name them.
        for (TClientDataSet* ds : {&cdsXsJl, &cdsQuery}) {
            for (const char* name : {"SFZCalc", "XJFHCalc", "BNBHCalc", "XMCalc"})
                ds->AddField(QLatin1String(name), ftString, 30, fkCalculated);
            const std::pair<const char*, const char*> lookups[] = {{"JLJBLook", "JLJB"}, {"JLLXLook", "JLLX"}, {"NJLook", "NJ"}};
            // The field names are derived from the code: "JLJB" gives the key JLJBM, matched
            // against JLJBM in the lookup dataset, and the shown text JLJBSM.
            for (const auto& [name, code] : lookups) {
                TField* f = ds->AddField(QLatin1String(name), ftString, 20, fkLookup);
                f->SetKeyFields(QLatin1String(code) + QLatin1Char('M'));
                // Wrapping the literal in QLatin1String compares the text; two bare char pointers
                // would compare addresses. Any code other than the first two falls through to
                // cdsNJ, so a fourth lookup needs its own branch here.
                f->SetLookupDataSet(code == QLatin1String("JLJB") ? &cdsJLJB : code == QLatin1String("JLLX") ? &cdsJLLX : &cdsNJ);
                f->SetLookupKeyFields(QLatin1String(code) + QLatin1Char('M'));
                f->SetLookupResultField(QLatin1String(code) + QStringLiteral("SM"));
            }
        }
        // Creates an edit owned by pnlData and returns it so that the caller can set its key mode.
        // Only the field name is set here; the data source follows in AfterOpen.
        auto edit = [this](const char* name, const char* field, const char* caption, QRect r) {
            auto* e = new TCcDBEdit(pnlData);
            e->setObjectName(QLatin1String(name));
            e->EditLabel()->SetCaption(U(caption));
            e->SetDataField(QLatin1String(field));
            e->setGeometry(r);
            return e;
        };
        edit("cdbeJLNR", "JLNRSM", "奖励内容", QRect(80, 40, 430, 24));
        edit("cdbeJLJB", "JLJBM", "奖励级别", QRect(80, 72, 170, 24))->SetKeyMode(kmMB);
        edit("cdbeJLLX", "JLLXM", "奖励类型", QRect(340, 72, 170, 24))->SetKeyMode(kmMB);
        edit("cdbeJSMC", "JSMCSM", "获奖名次", QRect(600, 72, 170, 24))->SetKeyMode(kmOther);
        auto* date = new TCcDBDateEdit(pnlData);
        date->setObjectName(QStringLiteral("CcDBDateEdit1"));
        date->EditLabel()->SetCaption(U("奖励日期"));
        date->SetDataField(QStringLiteral("JLRQ"));
        date->setGeometry(80, 104, 170, 24);
        edit("cdbeBJDW", "BJDW", "颁奖单位", QRect(340, 104, 430, 24));
        // The rows start 32 pixels apart (40, 72, 104, 136). The memo ends at 136 + 56 = 192, just
        // inside the panel's minimum height of 200.
        dmoMemo->setGeometry(80, 136, 690, 56);
        pnlData->setMinimumHeight(200);
        for (const char* f : {"SFZCalc", "XJFHCalc", "BNBHCalc", "XMCalc", "JLNRSM", "JLJBLook", "JSMCSM", "JLLXLook", "JLRQ",
                              "BJDW", "BZ"})
            dbgResult->AddColumn(QLatin1String(f));
        for (const char* f : {"BNBH", "XM", "XN", "XQ", "NJLook", "JLRQ", "BJDW", "JLNRSM", "JLLXLook", "JLJBLook", "JSMCSM",
                              "LRXXMC", "BZ", "LRR", "LRRQ", "XGR", "XGRQ", "SFZ", "XJFH"})
            dbgQuery->AddColumn(QLatin1String(f));
        lblInfo->setText(U("提示: 学校可增加、删除本校的奖励内容代码"));
        auto* select = new QPushButton(U("选择"), pnlData);
        select->setGeometry(600, 40, 60, 24);
        UsesIndex = true;
    }
    // The data sources and datasets are members of this class, so they are destroyed before the
    // base's destructor runs. Detaching first keeps the base from holding a pointer to a destroyed
    // source.
    ~THandAwardsForm() override { SetDataSource(nullptr); }
    // The datasets are declared before the data sources that take their addresses, so they are
    // constructed first and destroyed after them.
    TClientDataSet cdsXsJl, cdsQuery, cdsJLJB, cdsJLLX, cdsNJ;
    TDataSource dsXsJl{&cdsXsJl}, dsQuery{&cdsQuery};

    // The base opens first, then the controls and grids get their sources. pgcMainChange comes
    // last, so it runs with the sources and TableName already set.
    void AfterOpen() override
    {
        TManBase4Form::AfterOpen();
        BindDataSource(pnlData, &dsXsJl);
        dbgResult->SetDataSource(&dsXsJl);
        dbgQuery->SetDataSource(&dsQuery);
        TableName = QStringLiteral("XS_JL");
        pgcMainChange();
    }
    // SetData has to come first: fields such as ID and XH are not added by the constructor, and
    // FieldByName needs them. The source is handed to the base last, once labels and visibility
    // are settled. Only cdsXsJl is filled, not cdsQuery.
    void Load(const QByteArray& packet)
    {
        cdsXsJl.SetData(packet);
        const std::pair<const char*, const char*> labels[] = {
            {"XH", "学号"}, {"JLNRSM", "奖励内容"}, {"JSMCSM", "获奖名次"}, {"JLRQ", "奖励日期"}, {"BJDW", "颁奖单位"},
            {"BZ", "备注"}, {"XN", "学年"}, {"XQ", "学期"}, {"LRR", "录入人"}, {"LRRQ", "录入日期"},
            {"XGR", "修改人"}, {"XGRQ", "修改日期"}, {"LRXXMC", "录入学校名称"}};
        for (const auto& [name, label] : labels)
            cdsXsJl.FieldByName(QLatin1String(name))->SetDisplayLabel(U(label));
        for (const char* name : {"ID", "XH", "JLJBM", "JLLXM", "NJM", "SXM", "BS", "ISSEND", "GUID_ID"})
            cdsXsJl.FieldByName(QLatin1String(name))->SetVisible(false);
        SetDataSource(&dsXsJl);
    }
};

// The described page loads the same packet the way its base does after the server's answer.
class TDescribedAwardsForm : public TXSJLManForm {
public:
    using TXSJLManForm::TXSJLManForm;
    // Keeps the same order as the handwritten Load: data, then field properties, then source. Here
    // applyFieldDesc stands in for the loops over labels and hidden fields.
    void Load(const QByteArray& packet)
    {
        cdsXsJl.SetData(packet);
        teqa::applyFieldDesc(*Desc(), cdsXsJl);
        SetDataSource(DescribedSource());
    }
};

// Both pages go through this one body, so the difference in time comes from the page class. Page
// needs a constructor taking panel, index and parent, plus AfterOpen, Load and an accessible
// dbgResult.
template <class Page>
void OpenPage(benchmark::State& state)
{
    // The packet and the visible host are made once, outside the timed loop, so neither counts
    // towards opening a page.
    const QByteArray packet = AwardsPacket();
    QWidget host;
    host.resize(1000, 700);
    host.show();
    for (auto _ : state) {
        auto* page = new Page(nullptr, 1, &host);
        page->resize(1000, 700);
        page->AfterOpen();
        page->Load(packet);
        page->show();
        // Delivers the posted layout and paint events within the timed iteration; without it the
        // page would be deleted before that work was done.
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(page->dbgResult->Model()->rowCount());
        // Deletion is part of the measured time. Deleting at once also keeps pages from piling up
        // under the host, which outlives each of them.
        delete page;
    }
}

void BM_OpenAwardsPageByHand(benchmark::State& state) { OpenPage<THandAwardsForm>(state); }
void BM_OpenAwardsPageDescribed(benchmark::State& state) { OpenPage<TDescribedAwardsForm>(state); }
// The code does not check the 1.2 ratio; it is read from the two reported times. For example, 12
// ms described against 10 ms by hand is exactly at the limit.
BENCHMARK(BM_OpenAwardsPageByHand)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenAwardsPageDescribed)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The pages are widgets, so the application object has to be a QApplication and must exist
    // before OpenPage creates its host.
    return bench::RunBenchmarks<QApplication>(argc, argv);
}
