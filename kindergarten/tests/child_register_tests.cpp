// The kindergarten's register of children driven as its administrator would against the demo
// county's server in-process: a child added at a class node with the server's numbers, the checks
// before a save, the whole-class tab kept while the node stays in its class, and deletion.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcMaskEdit.h"
#include "core/widgets/DBCtrls.h"
#include "kindergarten/KindergartenPages.h"
#include "kindergarten/YeJbxxMFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/DemoData.h"

#include <QAction>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace child_register_tests {

using namespace managetest;

namespace {

const QString kKindergarten = QLatin1String(server::demo::kSchool4);
const QString kSmallClass = QStringLiteral("20240101");

class ChildRegister : public ManageTest {
protected:
    QLineEdit* park = nullptr; // takes the focus between steps, outside the page

    void SetUp() override
    {
        ManageTest::SetUp();
        registerKindergartenPages(Pages());
        SignIn(server::demo::kKindergartenAdmin);
        park = new QLineEdit(host.get());
        park->show();
    }
    TYeJbxxManForm* Open()
    {
        OpenFunction({QStringLiteral("TYeJbxxManForm")}, U("幼儿基本信息登记"));
        return Page<TYeJbxxManForm>(0);
    }
    static TNaviNode Class()
    {
        TNaviNode n = SchoolNode();
        n.Level1Code = kKindergarten;
        n.Level1Name = U(server::demo::kSchool4Name);
        n.Level = 2;
        n.Level2Code = kSmallClass;
        n.Level2Name = U("小班(1)班");
        n.GradeCode = QStringLiteral("01");
        return n;
    }
    TNaviNode Child(int index)
    {
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT XH, XM FROM YE_JBXX WHERE BJBH = ? ORDER BY BNBH LIMIT 1 OFFSET ?"), {kSmallClass, index});
        TNaviNode n = Class();
        n.Level = 3;
        n.Level3Code = rows.value(0).value(0).toString();
        n.Level3Name = rows.value(0).value(1).toString();
        return n;
    }
    static void Set(TYeJbxxManForm* page, const char* field, const QString& value)
    {
        TClientDataSet& ds = page->cdsYeJBXX;
        if (ds.State() != dsEdit && ds.State() != dsInsert)
            ds.Edit();
        ds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    QString SaveMessage()
    {
        park->setFocus();
        failures.clear();
        ShortCut(Qt::Key_S);
        return failures.value(0);
    }
};

TEST_F(ChildRegister, AChildAddedAtItsClassGetsTheServersNumbersAfterTheChecks)
{
    auto* page = Open();
    ChooseNode(Class());
    EXPECT_FALSE(page->cdsYeJBXX.Active());
    EXPECT_TRUE(page->Edit("cdbeXM")->ReadOnly());
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = page->cdsYeJBXX;
    ASSERT_EQ(ds.State(), dsInsert) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->Edit("cdbeXM")->ReadOnly()); // editable although the node is a class
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BJBH"))->AsString(), kSmallClass);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YENJM"))->AsString(), QStringLiteral("01"));
    Set(page, "XM", U("林小朵"));
    Set(page, "XBM", QStringLiteral("1"));
    Set(page, "CSRQ", QStringLiteral("2020/05/06"));
    Set(page, "HKSXM", QStringLiteral("470102"));
    Set(page, "XZSM", U("城关镇"));
    const QString first17 = QStringLiteral("47010220200506002");
    const QString good = first17 + server::IdCardCheckChar(first17);
    struct Step {
        const char* Field;
        QString Value;
        QString Message; // a prefix of the next failure; empty: saved
    };
    const Step steps[] = {
        {"SFZ", good.left(17) + (good.endsWith(QLatin1Char('1')) ? QLatin1Char('2') : QLatin1Char('1')),
         U("林小朵的学籍主号(身份证号)中第18位的校验位错误!")},
        {"SFZ", good, QString()},
    };
    Set(page, "JTYM", QStringLiteral("4701"));
    Set(page, "SFZ", good);
    EXPECT_EQ(SaveMessage(), U("邮政编码长度应为6位"));
    Set(page, "JTYM", QStringLiteral("470100"));
    // The guardian's mobile is free text: a note beside the number passes.
    Set(page, "JHRSJ", U("13900001234（母）"));
    Set(page, "HKSXM", QStringLiteral("470100"));
    EXPECT_TRUE(SaveMessage().startsWith(U("户籍省县不符要求!")));
    Set(page, "HKSXM", QStringLiteral("470102"));
    for (const Step& s : steps) {
        Set(page, s.Field, s.Value);
        EXPECT_TRUE(SaveMessage().startsWith(s.Message)) << s.Field;
    }
    ASSERT_NE(ds.State(), dsInsert);
    const QString xh = ds.FieldByName(QStringLiteral("XH"))->AsString();
    EXPECT_TRUE(xh.startsWith(kKindergarten + QStringLiteral("2024"))) << xh.toStdString();
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("XJFH"))->AsString().isEmpty());
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT XM FROM YE_JBXX WHERE XH = ?"), {xh}).toString(), U("林小朵"));

    // Deleted at its own node, with everything about it.
    TNaviNode child = Class();
    child.Level = 3;
    child.Level3Code = xh;
    child.Level3Name = U("林小朵");
    ChooseNode(child);
    ASSERT_EQ(ds.RecordCount(), 1);
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_NE(ds.FieldByName(QStringLiteral("XH"))->AsString(), xh); // a classmate is shown in his place
    EXPECT_TRUE(gateway->Db().Scalar(QStringLiteral("SELECT 1 FROM YE_JBXX WHERE XH = ?"), {xh}).isNull());
}

// A child deleted at his node: the tree is reloaded at his class and lands on the child after him
// (on the one before him when he was the last), whose record the page shows.
TEST_F(ChildRegister, ADeletedChildsTreeLandsOnTheNextChildOfHisClass)
{
    auto* page = Open();
    const int children = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM YE_JBXX WHERE BJBH = ? AND YEZT = '01'"), {kSmallClass}).toInt();
    ASSERT_GE(children, 3);
    const struct {
        int Deleted; // in the class's order before the deletion
        int Landing;
    } cases[] = {{1, 2}, {children - 2, children - 3}};
    for (const auto& c : cases) {
        const TNaviNode deleted = Child(c.Deleted);
        const TNaviNode landing = Child(c.Landing);
        ChooseNode(deleted);
        ASSERT_EQ(page->cdsYeJBXX.RecordCount(), 1);
        refreshed.clear();
        answers = {QMessageBox::Yes};
        ShortCut(Qt::Key_D);
        ASSERT_EQ(refreshed.size(), 1) << failures.join(u'\n').toStdString();
        EXPECT_EQ(refreshed[0].Level, 2);
        EXPECT_EQ(refreshed[0].Level2Code, kSmallClass);
        EXPECT_EQ(refreshed[0].Level3Code, landing.Level3Code) << c.Deleted;
        EXPECT_EQ(refreshed[0].Level3Name, landing.Level3Name);
        EXPECT_EQ(page->Edit("cdbeXM")->text(), landing.Level3Name);
        EXPECT_TRUE(gateway->Db().Scalar(QStringLiteral("SELECT 1 FROM YE_JBXX WHERE XH = ?"), {deleted.Level3Code}).isNull());
    }
}

// A mistyped identity number corrected: the sex and birth date it filled in follow the new one.
TEST_F(ChildRegister, SexAndBirthFollowACorrectedIdentityNumber)
{
    auto* page = Open();
    ChooseNode(Class());
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = page->cdsYeJBXX;
    ASSERT_EQ(ds.State(), dsInsert) << failures.join(u'\n').toStdString();
    TCcDBEdit* number = page->Edit("cdbeSFZ");
    const auto type = [&](const QString& first17) {
        number->setFocus();
        number->selectAll();
        QTest::keyClicks(number, first17 + server::IdCardCheckChar(first17));
        park->setFocus();
    };
    type(QStringLiteral("47010220200506002")); // a girl born 2020-05-06
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XBM"))->AsString(), QStringLiteral("1"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CSRQ"))->AsDateTime().ToDate(), QDate(2020, 5, 6));
    type(QStringLiteral("47010220200607001")); // corrected: a boy born 2020-06-07
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XBM"))->AsString(), QStringLiteral("0"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("CSRQ"))->AsDateTime().ToDate(), QDate(2020, 6, 7));
    EXPECT_EQ(page->Edit("cdbeXB")->text(), U("男"));
}

TEST_F(ChildRegister, ABirthAfterTodayOrAFirstEntryBeforeTheBirthIsRefusedAtTheDate)
{
    auto* page = Open();
    ChooseNode(Child(0));
    TClientDataSet& ds = page->cdsYeJBXX;
    ASSERT_EQ(ds.RecordCount(), 1);
    const QString xh = ds.FieldByName(QStringLiteral("XH"))->AsString();
    const QString storedBirth = gateway->Db().Scalar(QStringLiteral("SELECT CSRQ FROM YE_JBXX WHERE XH = ?"), {xh}).toString();
    // A number that is valid for the future birth, as the user had it.
    const QString first17 = QStringLiteral("47010220300101002");
    Set(page, "SFZ", first17 + server::IdCardCheckChar(first17));
    Set(page, "XBM", QStringLiteral("1"));
    Set(page, "CSRQ", QStringLiteral("2030/01/01"));
    Set(page, "RYRQ", QStringLiteral("2029/09/01"));
    EXPECT_TRUE(SaveMessage().startsWith(U("出生日期2030-01-01晚于今天"))) << failures.join(u'|').toStdString();
    EXPECT_EQ(host->focusWidget(), page->DateEdit("cdbeCSRQ"));
    // The number that gave the birth can be mended first: the date does not hold the focus.
    page->Edit("cdbeSFZ")->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(host->focusWidget(), page->Edit("cdbeSFZ")) << failures.join(u'|').toStdString();
    ShortCut(Qt::Key_F);

    ChooseNode(Child(0));
    const QDate birth = ds.FieldByName(QStringLiteral("CSRQ"))->AsDateTime().ToDate();
    ASSERT_TRUE(birth.isValid());
    Set(page, "RYRQ", birth.addDays(-1).toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_TRUE(SaveMessage().startsWith(U("入园日期"))) << failures.join(u'|').toStdString();
    EXPECT_EQ(host->focusWidget(), page->DateEdit("cdbeRYRQ"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT CSRQ FROM YE_JBXX WHERE XH = ?"), {xh}).toString(), storedBirth);
}

TEST_F(ChildRegister, EveryEditShowsAFieldOfTheChildsRecordAndTheParentsMobileKeepsItsCaption)
{
    // The household, family and remark edits are the student record's: a child's record lacks a
    // pupil's household kind and remark and the family's township and community.
    auto* page = Open();
    ChooseNode(Child(0));
    ASSERT_EQ(page->cdsYeJBXX.RecordCount(), 1);
    QStringList bound;
    for (QWidget* w : page->pnlJbxx->findChildren<QWidget*>()) {
        if (auto* e = qobject_cast<TCcDBEdit*>(w))
            bound << e->DataField();
        else if (auto* d = qobject_cast<TCcDBDateEdit*>(w))
            bound << d->DataField();
        else if (auto* m = qobject_cast<TDBMemo*>(w))
            bound << m->DataField();
    }
    EXPECT_EQ(bound.size(), 25);
    for (const QString& field : bound)
        EXPECT_NE(page->cdsYeJBXX.FindField(field), nullptr) << field.toStdString();
    EXPECT_EQ(page->Edit("cdbeJHRSJ")->EditLabel()->Caption(), U("父母/监护人手机"));
}

TEST_F(ChildRegister, SteppingFromChildToChildKeepsTheRecordUntilTheNextArrivesAndNeverLeavesTheOldOne)
{
    // The name edit changes once per step, straight to the next child's name, instead of emptying
    // first; when the next record does not come, nothing of the previous child stays shown.
    auto* page = Open();
    const TNaviNode first = Child(0);
    const TNaviNode second = Child(1);
    ChooseNode(first);
    ASSERT_EQ(page->Edit("cdbeXM")->text(), first.Level3Name);
    QStringList shown;
    const QMetaObject::Connection watch =
        QObject::connect(page->Edit("cdbeXM"), &QLineEdit::textChanged, [&](const QString& text) { shown << text; });
    ChooseNode(second);
    QObject::disconnect(watch);
    EXPECT_EQ(shown, QStringList{second.Level3Name});
    EXPECT_TRUE(page->Edit("cdbeXJFH")->ReadOnly());
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();

    gateway->Db().Exec(QStringLiteral("ALTER TABLE YE_JBXX RENAME TO YE_JBXX_AWAY"));
    EXPECT_ANY_THROW(ChooseNode(first));
    EXPECT_FALSE(page->cdsYeJBXX.Active());
    EXPECT_TRUE(page->Edit("cdbeXM")->text().isEmpty());
    gateway->Db().Exec(QStringLiteral("ALTER TABLE YE_JBXX_AWAY RENAME TO YE_JBXX"));
    ChooseNode(first);
    EXPECT_EQ(page->Edit("cdbeXM")->text(), first.Level3Name);
}

TEST_F(ChildRegister, TheWholeClassStaysWhileTheNodeStaysInItsClass)
{
    auto* page = Open();
    ChooseNode(Child(0));
    ASSERT_EQ(page->cdsYeJBXX.RecordCount(), 1);
    page->pgcInfo->setCurrentIndex(1);
    ASSERT_TRUE(page->cdsClass.Active());
    EXPECT_EQ(page->cdsClass.RecordCount(), 25);
    EXPECT_FALSE(page->actInsert->isEnabled());
    // A child removed behind the page's back: the list is not read again for a child of the class.
    const TNaviNode next = Child(1);
    gateway->Db().Exec(QStringLiteral("DELETE FROM YE_JBXX WHERE XH = ?"), {Child(2).Level3Code});
    ChooseNode(next);
    EXPECT_EQ(page->cdsClass.RecordCount(), 25);
    EXPECT_EQ(page->cdsClass.FieldByName(QStringLiteral("XH"))->AsString(), next.Level3Code);
    // Showing the tab again reads it again.
    page->pgcInfo->setCurrentIndex(0);
    page->pgcInfo->setCurrentIndex(1);
    EXPECT_EQ(page->cdsClass.RecordCount(), 24);
}

} // namespace

} // namespace child_register_tests
