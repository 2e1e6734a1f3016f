// The student record views against a gateway that answers from memory: which tabs a student
// shows, what each tab asks of the server and when, the credit totals, the detail dialog's page
// codes.
#include "exchange/tests/print_fixture.h"

#include "core/widgets/CcEdit.h"
#include "exchange/XsInfoFrm.h"
#include "exchange/XsZHQueryDm.h"
#include "exchange/XsZHQueryFrm.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace record_view_tests {

namespace {

using namespace printtest;

class RecordViewTest : public PrintDataTest {
protected:
    void SetUp() override
    {
        PrintDataTest::SetUp();
        // Every operation answers one row naming itself; the credit tab answers credits.
        data = [](const QString&, const QVariantList& p) {
            const int op = p[0].toInt();
            if (op == 24)
                return Packet({"NJM", "XF", "XFLXM"},
                              {{"31", "2", "1"}, {"31", "3", "2"}, {"31", "2.5", "3"}, {"31", "4", "6"}, {"31", "1", "5"}});
            if (op == 4)
                return Packet({"NJM", "BJLXM", "BJBH", "BJMC", "XXDM"}, {{"31", "01", "C3", U("高一(1)班"), "X3"}});
            return Packet({"OP", "NJM", "XSZT"}, {{QString::number(op), "21", "01"}});
        };
    }
    // The operations of "open_xs_zh" asked since the last clear, in order.
    QList<int> Ops() const
    {
        QList<int> ops;
        for (const FakeCall& c : gw->Calls) {
            if (c.Name == QLatin1String("open_xs_zh"))
                ops << c.Params.value(0).toInt();
        }
        return ops;
    }
    static TNaviNode Student(const char* grade, const char* kind)
    {
        TNaviNode n;
        n.Level = 3;
        n.Level1Code = QStringLiteral("X3");
        n.Level2Code = QStringLiteral("C3");
        n.Level2Name = U("一班");
        n.Level3Code = QStringLiteral("S9");
        n.Level3Name = U("张三");
        n.GradeCode = QLatin1String(grade);
        n.ClassKindCode = QLatin1String(kind);
        return n;
    }
};

// Tabs load once, when first shown; a node change closes them all; the senior tabs belong to a
// general senior class only; credits that are no whole number count 0.
TEST_F(RecordViewTest, RecordPageLoadsEachTabOnce)
{
    TXsZHQueryForm page(nullptr, 0, nullptr);
    page.Constructed();
    page.AfterOpen();
    EXPECT_TRUE(Ops().isEmpty());
    // Before a class is chosen (a school, a primary class) no senior tab shows.
    const auto seniorTabs = [&page] {
        int shown = 0;
        for (int i = TXsZHQueryForm::SeniorTabFirst; i < TXsZHQueryDataModule::TabCount; ++i)
            shown += page.pgcInfo->isTabVisible(i);
        return shown;
    };
    EXPECT_EQ(seniorTabs(), 0);
    TNaviNode primaryClass = Student("21", "01");
    primaryClass.Level = 2;
    page.NodeChanged(&primaryClass, 0);
    EXPECT_EQ(seniorTabs(), 0);

    TNaviNode classNode = Student("31", "01");
    classNode.Level = 2;
    page.NodeChanged(&classNode, 0);
    EXPECT_TRUE(Ops().isEmpty());
    EXPECT_FALSE(page.actXXK->isEnabled());
    EXPECT_EQ(seniorTabs(), TXsZHQueryDataModule::TabCount - TXsZHQueryForm::SeniorTabFirst);

    const TNaviNode senior = Student("31", "01");
    page.NodeChanged(&senior, 0);
    EXPECT_EQ(Ops(), (QList<int>{1, 2, 11}));
    for (int i = TXsZHQueryForm::SeniorTabFirst; i < TXsZHQueryDataModule::TabCount; ++i)
        EXPECT_TRUE(page.pgcInfo->isTabVisible(i)) << i;
    EXPECT_TRUE(page.actXJK->isEnabled());
    EXPECT_FALSE(page.actYJK->isEnabled()); // grade code of the senior stage

    gw->Calls.clear();
    page.pgcInfo->setCurrentIndex(TRecordTabs::TabXF);
    EXPECT_EQ(Ops(), QList<int>{24});
    EXPECT_EQ(page.RecordTabs.lblMk->text(), QStringLiteral("6"));
    EXPECT_EQ(page.RecordTabs.lblZHSJ->text(), QStringLiteral("4"));
    EXPECT_EQ(page.RecordTabs.lblMkDetail->text(), U("必修(2),选修IA(3),选修IB(0),选修IC(0),选修II(1)"));

    // Back to loaded tabs: nothing is asked again.
    gw->Calls.clear();
    page.pgcInfo->setCurrentIndex(0);
    page.pgcInfo->setCurrentIndex(TRecordTabs::TabXF);
    EXPECT_TRUE(Ops().isEmpty());

    // A reselection of the same node by the program changes nothing; a primary student reloads.
    page.NodeChanged(&senior, -1);
    EXPECT_TRUE(Ops().isEmpty());
    const TNaviNode primary = Student("21", "01");
    page.NodeChanged(&primary, 0);
    for (int i = TXsZHQueryForm::SeniorTabFirst; i < TXsZHQueryDataModule::TabCount; ++i)
        EXPECT_FALSE(page.pgcInfo->isTabVisible(i)) << i;
    // The hidden credit tab gives way to a shown one, which is loaded.
    const int shown = page.pgcInfo->currentIndex();
    EXPECT_LT(shown, TXsZHQueryForm::SeniorTabFirst);
    EXPECT_EQ(Ops(), QList<int>{shown + 11});
    EXPECT_TRUE(page.actYJK->isEnabled());
    gw->Calls.clear();
    page.pgcInfo->setCurrentIndex(0);
    EXPECT_EQ(Ops(), (QList<int>{1, 2, 11}));
    // The view's request: [op, kind, id, county, XH, "是", "", "否", "", ""].
    EXPECT_EQ(CallsOf(QStringLiteral("open_xs_zh")).last(), U("11|3|U1|470102|S9|是||否||"));

    // A vocational senior class is no general one.
    const TNaviNode vocational = Student("31", "21");
    page.NodeChanged(&vocational, 0);
    EXPECT_FALSE(page.pgcInfo->isTabVisible(TXsZHQueryForm::SeniorTabFirst));
}

// Page code 2 shows the change record and the basic tab only, reads no header, prints nothing;
// the other codes hide the change tab and choose their own tab.
TEST_F(RecordViewTest, DetailDialogPageCodes)
{
    TClientDataSet change;
    change.SetData(Packet({"YDM", "XH"}, {{"23", "S9"}}));
    TDataSource changeSource(&change);
    {
        TXsInfoForm form(2, &changeSource, QStringLiteral("23"), QString(), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("98"), QStringLiteral("S9"), QStringLiteral("K1"));
        QList<int> visible;
        for (int i = 0; i < form.pgcInfo->count(); ++i) {
            if (form.pgcInfo->isTabVisible(i))
                visible << i;
        }
        EXPECT_EQ(visible, (QList<int>{0, 1}));
        EXPECT_EQ(form.pgcInfo->currentIndex(), 0);
        EXPECT_TRUE(Ops().isEmpty());
        form.pgcInfoChange();
        // The caller's change record is open: only the photo is read.
        EXPECT_EQ(Ops(), QList<int>{2});
        EXPECT_EQ(CallsOf(QStringLiteral("open_xs_zh")).last(), U("2|3|U1|470102|S9|否|是|是|3|K1"));
        form.UpdateActions();
        EXPECT_FALSE(form.actXXK->isEnabled());
    }
    gw->Calls.clear();
    struct Case {
        int code;
        const char* caption;
    };
    for (const Case& c : {Case{0, "基本信息"}, Case{3, "奖励"}, Case{8, "困难生资助"}, Case{12, "成绩"}, Case{19, "学分"}}) {
        TXsInfoForm form(c.code, nullptr, QString(), QString(), QStringLiteral("2"), QStringLiteral("3"),
                         QStringLiteral("01"), QStringLiteral("S9"), QString());
        EXPECT_FALSE(form.pgcInfo->isTabVisible(0)) << c.code;
        EXPECT_EQ(form.pgcInfo->tabText(form.pgcInfo->currentIndex()), U(c.caption)) << c.code;
    }
    // The header, the basic tab, the history and the photo come first; the stage filter keeps the
    // student's stage on the later tabs.
    gw->Calls.clear();
    TXsInfoForm form(0, nullptr, QString(), QString(), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("01"),
                     QStringLiteral("S9"), QString());
    form.ReadHeader();
    form.pgcInfoChange();
    EXPECT_EQ(Ops(), (QList<int>{4, 11, 1, 2}));
    EXPECT_TRUE(form.actXXK->isEnabled());
    EXPECT_FALSE(form.actYJK->isEnabled()); // the header's grade is a senior one
    form.pgcInfo->setCurrentIndex(2);
    form.ckbXD->setChecked(true);
    EXPECT_EQ(form.DataModule()->TabData(1).RecordCount(), 0);
    form.ckbXD->setChecked(false);
    EXPECT_EQ(form.DataModule()->TabData(1).RecordCount(), 1);
    // Another county's student may be viewed, not printed.
    form.ServerAddress = QStringLiteral("10.0.0.9");
    form.UpdateActions();
    EXPECT_FALSE(form.actXXK->isEnabled());
    form.ServerAddress = SysInfo.ServerIP;
    form.UpdateActions();
    EXPECT_TRUE(form.actXXK->isEnabled());
}

// The change tab shows the caller's change record field by field, under labels, never editable.
TEST_F(RecordViewTest, TheChangeTabShowsTheChangeRecordInLabelledFields)
{
    const QStringList fields{"YDLook", "SPLXLook", "XXMC", "BJMC", "XM", "SFZ", "XN", "XQ", "SQR", "SQRQ", "XJFH", "YDSM", "BZ", "SPBZ"};
    QStringList values;
    for (const QString& f : fields)
        values << f.toLower() + QStringLiteral("-value");
    TClientDataSet change;
    change.SetData(Packet(fields, {values}));
    TDataSource changeSource(&change);
    TXsInfoForm form(1, &changeSource, QStringLiteral("01"), QString(), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("01"),
                     QStringLiteral("S9"), QString());
    EXPECT_EQ(form.pgcInfo->tabText(0), U("学籍变更审批"));
    const QStringList captions{"变更类型", "审批状态", "申请学校", "所在班级", "姓名", "学籍主号", "学年",
                               "学期", "申请人", "申请日期", "原学籍辅号", "变更原因", "备注", "不同意原因"};
    ASSERT_EQ(form.SPEdits.size(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].toStdString());
        TCcDBEdit* edit = form.SPEdits[i];
        EXPECT_EQ(edit->text(), values[i]);
        EXPECT_TRUE(edit->ReadOnly());
        auto* label = form.tabSP->findChild<QLabel*>(QStringLiteral("lblSP") + fields[i]);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), captions[i]);
        EXPECT_EQ(label->buddy(), edit);
    }
    EXPECT_TRUE(form.tabSP->findChildren<TDBGridEh*>().isEmpty());
}

// The roster counts its students by sex; the six fixed columns stay whatever the options; the
// column chooser shows exactly the ticked columns.
} // namespace

} // namespace record_view_tests
