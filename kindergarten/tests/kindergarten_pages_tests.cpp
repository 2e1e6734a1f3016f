// The kindergarten's record driven as its administrator would against the demo county's server
// in-process: the funding sources kept in one text, with blanks in their parts and an emptied
// list, the year captions of the funding figures, and what the page does not offer.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "kindergarten/KindergartenPages.h"
#include "kindergarten/YeBJInitFrm.h"
#include "kindergarten/YeBjMFrm.h"
#include "kindergarten/YeXxMFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>

#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"

#include <QLabel>

// Its own namespace: the test files of a binary are compiled together.
namespace kindergarten_pages_tests {

using namespace managetest;

namespace {

class KindergartenPages : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        registerKindergartenPages(Pages());
        SignIn(server::demo::kKindergartenAdmin);
        CreateProgressForms();
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    TNaviNode Kindergarten() const
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = QLatin1String(server::demo::kSchool4);
        n.Level1Name = U(server::demo::kSchool4Name);
        return n;
    }
    QString StoredFunding()
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT XMJF FROM YE_XX WHERE XXDM = ?"), {QLatin1String(server::demo::kSchool4)}).toString();
    }
};

TEST(KindergartenFunding, TheTextSplitsAtItsSeparatorsOnly)
{
    const auto rows = TYeXxManForm::ParseFunding(U("|某 单位^\"捐赠\"^1 000|只有^两部分|财政^拨款^500|"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], QStringList({U("某 单位"), U("\"捐赠\""), U("1 000")}));
    EXPECT_EQ(rows[1], QStringList({U("财政"), U("拨款"), U("500")}));
    EXPECT_TRUE(TYeXxManForm::ParseFunding(QString()).isEmpty());
}

TEST_F(KindergartenPages, FundingSourcesRoundTripThroughTheRecord)
{
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    EXPECT_FALSE(page->actInsert->isEnabled());
    EXPECT_FALSE(page->actDelete->isEnabled());
    ChooseNode(Kindergarten());
    ASSERT_EQ(page->cdsYeXX.RecordCount(), 1);
    ASSERT_EQ(page->cdsJFXM->RecordCount(), 3);
    // First term of 2024/2025: the last three years are 2023, 2022 and 2021.
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJF_JY3"))->EditLabel()->Caption(), U("2023年"));
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJF_JY1"))->EditLabel()->Caption(), U("2021年"));

    page->actJfAdd->trigger();
    TClientDataSet& list = *page->cdsJFXM;
    list.FieldByName(QStringLiteral("XMLY"))->SetAsString(U("某 单位"));
    list.FieldByName(QStringLiteral("XMMC"))->SetAsString(U("图书"));
    EXPECT_TRUE(page->IsModified());
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_EQ(failures.last(), U("经费金额不能为空"));
    list.Edit();
    list.FieldByName(QStringLiteral("XMJE"))->SetAsString(QStringLiteral("1|2"));
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_FALSE(failures.isEmpty());
    list.Edit();
    list.FieldByName(QStringLiteral("XMJE"))->SetAsString(QStringLiteral("800"));
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(StoredFunding().endsWith(U("|某 单位^图书^800|")));
    EXPECT_FALSE(page->IsModified());

    // Read again: four sources, the blank kept; then all removed.
    TNaviNode area = Kindergarten();
    area.Level = 0;
    ChooseNode(area);
    EXPECT_FALSE(page->cdsYeXX.Active());
    ChooseNode(Kindergarten());
    ASSERT_EQ(list.RecordCount(), 4);
    list.Last();
    EXPECT_EQ(list.FieldByName(QStringLiteral("XMLY"))->AsString(), U("某 单位"));
    while (!list.IsEmpty())
        page->actJfDelExecute();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(StoredFunding(), QString());
}

TEST_F(KindergartenPages, ANewClassTakesTheServersNumberAndAnEmptyTermStartsFromLastYear)
{
    OpenFunction({QStringLiteral("TYeBjManForm")});
    auto* page = Page<TYeBjManForm>(0);
    ChooseNode(Kindergarten());
    TClientDataSet& ds = page->cdsYeBJ;
    ASSERT_EQ(ds.RecordCount(), 6);
    ShortCut(Qt::Key_I);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BJBH"))->AsString(), QString());
    // The empty fields are named before the server is asked.
    failures.clear();
    ShortCut(Qt::Key_S);
    ds.FieldByName(QStringLiteral("BJMC"))->SetAsString(U("小班(3)班"));
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, (QStringList{U("班级名称不能为空!"), U("年级不能为空!")}));
    ds.FieldByName(QStringLiteral("YENJM"))->SetAsString(QStringLiteral("01"));
    ShortCut(Qt::Key_S);
    ASSERT_EQ(ds.RecordCount(), 7);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BJBH"))->AsString(), QStringLiteral("20240103"));
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE BJBH = '20240103'")).toInt(), 0);

    // A new term without classes: the first "增加" carries last year's classes over.
    gateway->Db().Exec(QStringLiteral("DELETE FROM YE_BJ WHERE XN = ? AND XQ = ?"), {kYear, kTerm});
    TNaviNode area = Kindergarten();
    area.Level = 0;
    ChooseNode(area);
    ChooseNode(Kindergarten());
    ASSERT_TRUE(ds.IsEmpty());
    int setups = 0;
    UiSeams::SetModalHook([&setups](QDialog& d) {
        auto* setup = qobject_cast<TYeBJInitForm*>(&d);
        if (!setup)
            return int(QDialog::Rejected);
        ++setups;
        TClientDataSet& rows = setup->cdsInit;
        EXPECT_EQ(rows.RecordCount(), 4);
        // Grades by their names; this year's is chosen by its name in the grid.
        TDataSetModel& model = *setup->dbgInit->Model();
        rows.First();
        EXPECT_EQ(model.data(model.index(0, 0)).toString(), U("小班"));
        const QStringList choices = model.LookupChoices(3);
        EXPECT_EQ(choices, QStringList({U("小班"), U("中班"), U("大班")}));
        EXPECT_TRUE(model.setData(model.index(0, 3), U("大班")));
        EXPECT_EQ(rows.FieldByName(QStringLiteral("YENJM"))->AsString(), QStringLiteral("03"));
        EXPECT_FALSE(model.setData(model.index(0, 3), U("托班")));
        EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
        rows.Post();
        setup->actOkExecute();
        // The save went step by step under the progress window.
        EXPECT_TRUE(ProgressForm->lblHint->text().startsWith(U("正在保存班级设置("))) << ProgressForm->lblHint->text().toStdString();
        EXPECT_FALSE(ProgressForm->isVisible());
        return int(QDialog::Accepted);
    });
    ShortCut(Qt::Key_I);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(ds.State(), dsInsert);
    page->actCancelExecute();
    EXPECT_EQ(ds.RecordCount(), 4);
}

// The kindergarten's teacher sees the classes; adding, deleting and choosing the class teacher
// are the administrators'.
TEST_F(KindergartenPages, ATeacherSeesTheClassesWithTheirActionsOff)
{
    SignIn(server::demo::kKindergartenUser);
    OpenFunction({QStringLiteral("TYeBjManForm")});
    auto* page = Page<TYeBjManForm>(0);
    ASSERT_TRUE(page) << failures.join(u'\n').toStdString();
    ChooseNode(Kindergarten());
    EXPECT_EQ(page->cdsYeBJ.RecordCount(), 6);
    page->UpdateActions();
    for (QAction* a : {page->actInsert, page->actDelete, page->actBZR})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    ShortCut(Qt::Key_I);
    EXPECT_EQ(page->cdsYeBJ.State(), dsBrowse);
    // Nor do the edits invite him to rename a class that the save would refuse.
    for (const char* edit : {"cdbeBJMC", "cdbeBZRM"})
        EXPECT_TRUE(page->Edit(edit)->ReadOnly()) << edit;
}

} // namespace

} // namespace kindergarten_pages_tests
