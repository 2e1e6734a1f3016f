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
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Kindergarten.h"

#include <QAction>

#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEh.h"
#include "platform/grid/DataSetModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include <tuple>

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

// A list of sources longer than the record holds is refused, naming it, with every row kept on
// the page and the stored list unchanged; once it fits it is stored whole. The list's first 1000
// characters end with a "|": cut there, it would still read as a list, one source short.
TEST_F(KindergartenPages, AFundingListPastTheRecordIsRefusedWholeNotCut)
{
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    ChooseNode(Kindergarten());
    TClientDataSet& list = *page->cdsJFXM;
    const QString before = StoredFunding();
    ASSERT_FALSE(before.isEmpty());
    // A source of length characters in the text (its two parts, two "^", one digit and a "|").
    const auto add = [&](int length) {
        const int name = qMin(48, length - 5);
        page->actJfAdd->trigger();
        list.FieldByName(QStringLiteral("XMLY"))->SetAsString(QStringLiteral("政").repeated(length - 4 - name));
        list.FieldByName(QStringLiteral("XMMC"))->SetAsString(QStringLiteral("款").repeated(name));
        list.FieldByName(QStringLiteral("XMJE"))->SetAsString(QStringLiteral("5"));
        list.Post();
    };
    for (int left = 1000 - int(before.size()); left > 0;) {
        const int length = left > 100 ? qMin(100, left - 6) : left;
        add(length);
        left -= length;
    }
    add(100);
    const int rows = list.RecordCount();
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_FALSE(failures.isEmpty());
    EXPECT_TRUE(failures.last().contains(U("稳定的经费来源"))) << failures.last().toStdString();
    EXPECT_EQ(StoredFunding(), before);
    EXPECT_EQ(list.RecordCount(), rows);
    EXPECT_TRUE(page->IsModified());

    list.Last();
    page->actJfDelExecute();
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(StoredFunding().size(), 1000);
    EXPECT_EQ(TYeXxManForm::ParseFunding(StoredFunding()).size(), rows - 1);
}

// Every premises figure the record keeps has its edit, and what the edit holds is what the server stores;
// the outdoor grounds are flags of "是"/"否" like the table's.
TEST_F(KindergartenPages, PremisesFiguresAndGroundsRoundTripThroughTheRecord)
{
    static const char* const figures[] = {"SS_DGNHDSS", "SS_ZYHDSS", "SS_GXSS",   "SS_BGSS",     "SS_CFS",     "SS_BJSS",
                                          "SS_HWHDQXS", "SS_TYYDQJS", "SS_GQS",   "SS_FQS",      "SS_DZQS",    "SS_YETSS",
                                          "SS_YEZZ",    "SS_YEYZ",    "SS_WJJS",  "SS_LYJS",     "SS_CBJS",    "SS_BXS",
                                          "SS_XDGS",    "SS_HDJS",    "SS_XYJS",  "SS_YSSBS",    "SS_DGNHDSMJ", "SS_ZYHDSMJ",
                                          "SS_GXSMJ",   "SS_BGSMJ",   "SS_CFMJ",  "SS_BJSMJ"};
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    ChooseNode(Kindergarten());
    ASSERT_EQ(page->cdsYeXX.RecordCount(), 1);
    int i = 0;
    for (const char* f : figures) {
        const QString field = QLatin1String(f);
        auto* edit = page->findChild<TCcDBEdit*>(QStringLiteral("cdbe") + field);
        ASSERT_NE(edit, nullptr) << f;
        EXPECT_EQ(edit->DataField(), field);
        EXPECT_FALSE(edit->text().isEmpty()) << f; // the demo fills them all
        page->cdsYeXX.Edit();
        page->cdsYeXX.FieldByName(field)->SetAsString(QString::number(100 + i++));
    }
    // The demo's "是" shows ticked, its "否" unticked; a tick writes "是".
    auto* sand = page->findChild<QCheckBox*>(QStringLiteral("dckSS_WSD"));
    auto* animals = page->findChild<QCheckBox*>(QStringLiteral("dckSS_DWSYJ"));
    ASSERT_TRUE(sand && animals);
    EXPECT_TRUE(sand->isChecked());
    EXPECT_FALSE(animals->isChecked());
    animals->click();
    EXPECT_EQ(page->cdsYeXX.FieldByName(QStringLiteral("SS_DWSYJ"))->AsString(), U("是"));
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(QLatin1Char('\n')).toStdString();

    auto stored = [this](const char* field) {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM YE_XX WHERE XXDM = ?").arg(QLatin1String(field)), {QLatin1String(server::demo::kSchool4)})
            .toString();
    };
    i = 0;
    for (const char* f : figures)
        EXPECT_EQ(stored(f).toDouble(), 100 + i++) << f;
    EXPECT_EQ(stored("SS_DWSYJ"), U("是"));
    // Read again, the edits show what was stored.
    TNaviNode area = Kindergarten();
    area.Level = 0;
    ChooseNode(area);
    ChooseNode(Kindergarten());
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeSS_BJSMJ"))->text().toDouble(), 127);
    EXPECT_TRUE(animals->isChecked());
}

// The premises sheet: counts take digits, areas real numbers; the four conditions offer their code
// table's texts and take free text; the equipment level shows its code's text and the server
// refuses a code its table lacks.
TEST_F(KindergartenPages, ThePremisesEditsTakeTheirKeysAndTheirCodeTables)
{
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    ChooseNode(Kindergarten());
    ASSERT_EQ(page->cdsYeXX.RecordCount(), 1);
    for (const protocol::EntryField& f : protocol::kindergarten::kPremisesEntryFields) {
        auto* edit = page->findChild<TCcDBEdit*>(QStringLiteral("cdbe") + QLatin1String(f.Field));
        ASSERT_TRUE(edit) << f.Field;
        EXPECT_EQ(edit->KeySet(), f.Kind == protocol::EntryKind::Digits ? ksNumber : ksReal) << f.Field;
    }
    page->pgcMain->setCurrentIndex(1);
    for (const auto& [name, typed, kept] : {std::tuple{"cdbeSS_GQS", "1a2.", "12"}, std::tuple{"cdbeSS_CFMJ", "8a0.5", "80.5"}}) {
        auto* edit = page->findChild<TCcDBEdit*>(QLatin1String(name));
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, QLatin1String(typed));
        EXPECT_EQ(edit->text(), QLatin1String(kept)) << name;
    }
    page->CancelData();
    for (const char* name : {"cdbeSS_AQZK", "cdbeSS_CGZK", "cdbeSS_TFTJ", "cdbeSS_QNSB"}) {
        auto* edit = page->findChild<TCcDBEdit*>(QLatin1String(name));
        ASSERT_TRUE(edit->CodeTable()) << name << ": no hints";
        EXPECT_GT(edit->CodeTable()->RecordCount(), 0) << name;
    }
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeSS_QNSB"))->text(), U("暖气")); // free text stays
    auto* level = page->findChild<TCcDBEdit*>(QStringLiteral("cdbeYEPBDJ"));
    ASSERT_TRUE(level->CodeTable());
    EXPECT_EQ(level->text(), U("一类"));
    // A code the table lacks, sent past the edit: the server's refusal; the table's code saves.
    page->cdsYeXX.Edit();
    page->cdsYeXX.FieldByName(QStringLiteral("YEPBDJM"))->SetAsString(QStringLiteral("9"));
    messages.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages, QStringList{U("玩教具配备等级的值“9”不是代码表中的值")});
    EXPECT_TRUE(page->IsModified());
    page->cdsYeXX.Edit();
    page->cdsYeXX.FieldByName(QStringLiteral("YEPBDJM"))->SetAsString(QStringLiteral("2"));
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT YEPBDJM FROM YE_XX WHERE XXDM = ?"), {QLatin1String(server::demo::kSchool4)}).toString(),
              QStringLiteral("2"));
}

// The funding rows are told apart by their group titles, the year captions stand on their edits.
TEST_F(KindergartenPages, FundingGroupsKeepTheirTitlesBesideTheYears)
{
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    ChooseNode(Kindergarten());
    QStringList titles;
    for (QLabel* l : page->findChildren<QLabel*>())
        if (l->objectName().startsWith(QStringLiteral("lblSection")) || l->objectName() == QStringLiteral("lblJFXM"))
            titles << l->text();
    for (const char* t : {"月收费标准(元)", "年生均教育经费(元)", "年生均公用经费(元)", "专任教师人均年收入(元)", "稳定的经费来源(元)",
                          "园所情况(面积单位:平方米)", "户外场地(有/无)"})
        EXPECT_TRUE(titles.contains(U(t))) << t;
    EXPECT_EQ(page->findChild<TCcDBEdit*>(QStringLiteral("cdbeJF_NSR3"))->EditLabel()->Caption(), U("2023年"));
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
    QString firstNumber;
    UiSeams::SetModalHook([&setups, &firstNumber](QDialog& d) {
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
        // The graduating flag is a tick: "是" ticked, "否" not, nothing else.
        EXPECT_TRUE(model.flags(model.index(0, 6)) & Qt::ItemIsUserCheckable);
        EXPECT_TRUE(model.setData(model.index(0, 6), Qt::Checked, Qt::CheckStateRole));
        EXPECT_EQ(rows.FieldByName(QStringLiteral("SFBYB"))->AsString(), U("是"));
        EXPECT_TRUE(model.setData(model.index(1, 6), Qt::Unchecked, Qt::CheckStateRole));
        EXPECT_EQ(rows.FieldByName(QStringLiteral("SFBYB"))->AsString(), U("否"));
        rows.Post();
        rows.First();
        firstNumber = rows.FieldByName(QStringLiteral("BJBH"))->AsString();
        // An empty grade or class name: the cursor goes to its cell.
        for (const auto& [field, column, message] : {std::tuple{"BJMC", 4, U("本学年班级名称不能为空")}, std::tuple{"YENJM", 3, U("本学年年级不能为空")}}) {
            rows.Last();
            const QString kept = rows.FieldByName(QLatin1String(field))->AsString();
            rows.Edit();
            rows.FieldByName(QLatin1String(field))->SetAsString(QString());
            rows.Post();
            try {
                setup->actOkExecute();
                ADD_FAILURE() << field << " empty was taken";
            } catch (const AppError& e) {
                EXPECT_EQ(e.message(), message);
            }
            EXPECT_EQ(rows.RecNo(), rows.RecordCount());
            EXPECT_EQ(setup->dbgInit->SelectedIndex(), column) << field;
            rows.Edit();
            rows.FieldByName(QLatin1String(field))->SetAsString(kept);
            rows.Post();
        }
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
    // The ticked class is stored as a graduating one, the others as not.
    const auto graduating = [&](const QString& bjbh) {
        return gateway->Db().Scalar(QStringLiteral("SELECT SFBYB FROM YE_BJ WHERE BJBH = ? AND XN = ? AND XQ = ?"), {bjbh, kYear, kTerm}).toString();
    };
    EXPECT_EQ(graduating(firstNumber), U("是"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE XN = ? AND XQ = ? AND SFBYB NOT IN ('是', '否')"), {kYear, kTerm}).toInt(), 0);
}

// The record's long captions (学籍管理员姓名, 网络管理员姓名) show whole, and its hint names a kindergarten.
TEST_F(KindergartenPages, TheRecordsCaptionsShowWholeAndItsHintNamesAKindergarten)
{
    OpenFunction({QStringLiteral("TYeXxManForm")});
    auto* page = Page<TYeXxManForm>(0);
    ASSERT_TRUE(page) << failures.join(u'\n').toStdString();
    ChooseNode(Kindergarten());
    ASSERT_FALSE(page->findChildren<TCcDBEdit*>().isEmpty());
    EXPECT_EQ(CutCaptions(*page), QStringList());
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("提示: 操作前请先在左边索引栏里选择幼儿园。"));
}

// The kindergarten's teacher sees the classes and changes them; adding, deleting and choosing the
// class teacher are the administrators'.
TEST_F(KindergartenPages, ATeacherChangesTheClassesWithTheAdministratorsActionsOff)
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
    // He renames a class, its teacher staying who was picked.
    EXPECT_FALSE(page->Edit("cdbeBJMC")->ReadOnly());
    EXPECT_TRUE(page->Edit("cdbeBZRM")->ReadOnly());
    page->cdsYeBJ.Edit();
    page->cdsYeBJ.FieldByName(QStringLiteral("BJMC"))->SetAsString(QStringLiteral("小班(7)班"));
    page->cdsYeBJ.Post();
    page->actSave->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM YE_BJ WHERE BJMC = ?"), {QStringLiteral("小班(7)班")}).toInt(), 1);
}

} // namespace

} // namespace kindergarten_pages_tests
