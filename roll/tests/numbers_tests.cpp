// The number checks driven against the demo county's server in-process: the auxiliary-number
// check of a class with the demo's faults and its statistics and gap, the grade renumbering once,
// the identity-card check of a class with its summary, the province-wide check that never calls
// an unreachable county unique, and the register's current-number check.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "roll/RollPages.h"
#include "roll/XsJbxxMFrm.h"
#include "roll/XsJbxxNumberActs.h"
#include "roll/XsJbxxSFZFrm.h"
#include "roll/XsJbxxXJFHFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

// Its own namespace: the test files of a binary are compiled together.
namespace numbers_tests {

using namespace managetest;

namespace {

// Field -> value of every row of a dataset, in order.
QStringList Column(TClientDataSet& ds, const char* field)
{
    QStringList values;
    for (ds.First(); !ds.Eof(); ds.Next())
        values << ds.FieldByName(QLatin1String(field))->AsString();
    return values;
}

QMap<QString, QString> Pairs(TClientDataSet& ds, const char* key, const char* value)
{
    QMap<QString, QString> m;
    for (ds.First(); !ds.Eof(); ds.Next())
        m.insert(ds.FieldByName(QLatin1String(key))->AsString(), ds.FieldByName(QLatin1String(value))->AsString());
    return m;
}

class Numbers : public ManageTest {
protected:
    void SetUp() override
    {
        ManageTest::SetUp();
        CreateProgressForms();
    }
    void TearDown() override
    {
        FreeProgressForms();
        ManageTest::TearDown();
    }
    template <class T>
    void Aim(T& form, int mode, const QString& bjbh, const QString& bjmc)
    {
        form.SetObject(mode, kSchool, kSchoolName, bjbh, bjmc, QStringLiteral("11"), U("一年级"));
        form.SetObjectText();
    }
};

TEST_F(Numbers, TheAuxiliaryCheckOfAClassFindsTheDemoFaultsAndTheGap)
{
    TXsJbxxXJFHForm form;
    Aim(form, 0, QStringLiteral("20241103"), U("一年级(3)班"));
    form.actCheckExecute();
    EXPECT_EQ(messages.last(), U("检查完毕! 共检查30名学生，其中2名的学籍辅号有问题。"));
    EXPECT_EQ(form.cdsResult.RecordCount(), 30);
    EXPECT_EQ(Column(form.cdsResult, "ERROR").count(U("有重复号码")), 2);

    form.actCheckResultExecute();
    const QMap<QString, QString> stats = Pairs(form.cdsTJ, "ITEM", "ITEMRESULT");
    EXPECT_EQ(stats, (QMap<QString, QString>{{U("最小学籍副号"), QStringLiteral("X010224001061")},
                                             {U("最大学籍副号"), QStringLiteral("X010224001090")},
                                             {U("号码为空"), QStringLiteral("0")},
                                             {U("有重复号码"), QStringLiteral("2")},
                                             {U("其它错误号码"), QStringLiteral("0")},
                                             {U("中间空缺号数"), QStringLiteral("1")},
                                             {U("总人数"), QStringLiteral("30")}}));
    EXPECT_EQ(Column(form.cdsResultKQ, "XJFH"), QStringList{QStringLiteral("X010224001072")});
    EXPECT_TRUE(form.pgcResult->isTabVisible(1));

    // The error filter, and the first class's number with the wrong school digits.
    form.ckbShowError->setChecked(true);
    form.ckbShowErrorClick();
    EXPECT_EQ(form.cdsResult.RecordCount(), 2);
    Aim(form, 0, kClass, U("一年级(1)班"));
    form.ckbShowError->setChecked(false);
    form.actCheckExecute();
    form.cdsResult.First();
    EXPECT_EQ(form.cdsResult.FieldByName(QStringLiteral("ERROR"))->AsString(), U("号码错(学校代码位错)"));
}

TEST_F(Numbers, AGradeIsRenumberedOnceByClassAndInClassNumber)
{
    TXsJbxxXJFHForm form;
    Aim(form, 1, kClass, U("一年级(1)班"));
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    form.actRebuildExecute();
    EXPECT_TRUE(form.Rebuilt);
    EXPECT_EQ(messages.last(), U("学籍辅号重编完毕！"));
    const QList<QVariantList> rows = gateway->Db().Rows(
        QStringLiteral("SELECT XJFH FROM XS_JBXX WHERE XXDM = ? AND NJM = '11' ORDER BY BJBH, BNBH"), {kSchool});
    ASSERT_EQ(rows.size(), 90);
    EXPECT_EQ(rows.first().value(0).toString(), QStringLiteral("X010224001001"));
    EXPECT_EQ(rows.last().value(0).toString(), QStringLiteral("X010224001090"));

    // Once only: the server's reason, before any question more.
    answers = {QMessageBox::Yes};
    try {
        form.actRebuildExecute();
        ADD_FAILURE() << "a second renumbering was not refused";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(U("只能重编一次")));
    }
}

// A class picked in another grade makes that grade the one a renumbering works on: both warnings
// before it name it, not the grade the dialog was opened on.
TEST_F(Numbers, TheRenumberingWarningsNameTheGradeOfThePickedClass)
{
    TXsJbxxXJFHForm form;
    Aim(form, 1, kClass, U("一年级(1)班"));
    QString picked;
    UiSeams::SetModalHook([&](QDialog&) {
        if (!form.ListData.Locate(QStringLiteral("NJM"), QStringLiteral("12")))
            return int(QDialog::Rejected);
        picked = form.ListData.FieldByName(QStringLiteral("BJMC"))->AsString();
        return int(QDialog::Accepted);
    });
    form.actSelectBJExecute();
    ASSERT_FALSE(picked.isEmpty());
    EXPECT_EQ(form.GradeCode, QStringLiteral("12"));
    answers = {QMessageBox::Yes, QMessageBox::No};
    messages.clear();
    form.actRebuildExecute();
    ASSERT_EQ(messages.size(), 2);
    for (const QString& m : messages) {
        EXPECT_TRUE(m.contains(U("重编二年级的学籍辅号"))) << m.toStdString();
        EXPECT_FALSE(m.contains(U("重编一年级"))) << m.toStdString();
    }
    EXPECT_FALSE(form.Rebuilt);
}

TEST_F(Numbers, TheIdCardCheckOfAClassListsEachFaultAndSummarisesThem)
{
    TXsJbxxSFZForm form;
    Aim(form, 0, QStringLiteral("20241102"), U("一年级(2)班"));
    form.actCheckExecute();
    EXPECT_EQ(messages.last(), U("检查完毕! 发现7个问题。"));
    QStringList kinds = Column(form.cdsResult, "ERROR");
    kinds.sort();
    QStringList expected{U("县区内有重复"), U("县区内有重复"), U("县区内有重复"), U("号码错(校验位错)"), U("号码错(校验位错)"),
                         U("号码错(校验位错)"), U("空号码")};
    expected.sort();
    EXPECT_EQ(kinds, expected);
    // Unchecked consistency: rows show no sex and no birth date.
    EXPECT_TRUE(Column(form.cdsResult, "XBSM").join(QString()).isEmpty());

    form.actCheckResultExecute();
    EXPECT_EQ(Pairs(form.cdsTJ, "ERROR", "COUNT"),
              (QMap<QString, QString>{{U("空号码"), "1"}, {U("号码错"), "3"}, {U("与性别或生日不符"), "0"}, {U("县区内有重复"), "3"},
                                      {U("本县区服务器上不存在"), "0"}, {U("省内有重复"), "0"}, {U("港澳台侨外"), "0"}}));

    // The holders of a duplicate number, under their captions and with the administrator to ask.
    ASSERT_TRUE(form.cdsResult.Locate(QStringLiteral("ERROR"), U("县区内有重复")));
    QStringList headers;
    UiSeams::SetModalHook([&headers](QDialog& dialog) {
        const auto* view = dialog.findChild<QTableView*>();
        for (int c = 0; view && c < view->model()->columnCount(); ++c)
            if (!view->isColumnHidden(c))
                headers << view->model()->headerData(c, Qt::Horizontal).toString();
        return int(QDialog::Rejected);
    });
    form.actMultiExecute();
    EXPECT_GE(form.cdsMulti.RecordCount(), 2);
    EXPECT_EQ(headers, (QStringList{U("身份证"), U("姓名"), U("学校名称"), U("班级名称"), U("来源省县"), U("学校管理员姓名"),
                                    U("电子邮件"), U("联系电话")}));

    // The student from Hong Kong is not checked by the rules, yet counted.
    Aim(form, 0, QStringLiteral("20241103"), U("一年级(3)班"));
    form.actCheckExecute();
    EXPECT_EQ(Column(form.cdsResult, "ERROR").count(U("港澳台侨外")), 1);
    EXPECT_EQ(Column(form.cdsResult, "ERROR").count(U("县区内有重复")), 1);
}

TEST_F(Numbers, TheProvinceWideCheckNeverCallsAnUnreachableCountyUnique)
{
    const QString sfz = gateway->Db().Scalar(QStringLiteral("SELECT SFZ FROM XS_JBXX WHERE BJBH = ? AND BNBH = '02'"), {kClass}).toString();
    // The neighbour county's server does not run here: it is listed, and no "unique" is said.
    try {
        CheckSfzInProvince(sfz);
        ADD_FAILURE() << "an unreachable county was taken as checked";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(U("不能确定在全省范围内唯一")));
        EXPECT_TRUE(e.message().contains(U("南湖区")) || e.message().contains(QStringLiteral("470103")) || e.message().contains(U("无法连接")));
    }
    EXPECT_FALSE(messages.join(QString()).contains(U("在全省范围内唯一!")));

    // The dialog's typed number: the county's answer stands, the unchecked counties are named.
    TXsJbxxSFZForm form;
    form.Mode = 4;
    form.SetObjectText();
    form.actInputExecute();
    form.cedtCheckObject->setText(sfz);
    form.ckbSN->setChecked(true);
    form.actCheckExecute();
    EXPECT_TRUE(form.cdsResult.IsEmpty());
    EXPECT_TRUE(messages.last().contains(U("省内唯一性在这些县区没有检查")));
}

TEST_F(Numbers, TheRegistersCurrentNumberCheckRefusesAHeldNumber)
{
    registerRollPages(Pages());
    OpenFunction({QStringLiteral("TXsJbxxManForm")}, U("学生基本信息登记"));
    auto* page = Page<TXsJbxxManForm>(0);
    const QString xh = gateway->Db().Scalar(QStringLiteral("SELECT XH FROM XS_JBXX WHERE BJBH = '20241102' AND BNBH = '04'")).toString();
    TNaviNode node = StudentNode(xh, QString(), QStringLiteral("20241102"));
    node.ClassKindCode = QStringLiteral("01");
    ChooseNode(node);
    page->UpdateActions();
    ASSERT_TRUE(page->NumberActs->actSfzCheckCurr->isEnabled());
    try {
        page->NumberActs->actSfzCheckCurrExecute();
        ADD_FAILURE() << "a number two students hold passed";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().contains(U("至少还有一个学生与当前身份证号码"))) << e.message().toStdString();
    }
    // The administrator may renumber the primary grade's card numbers; the junior stage may not.
    EXPECT_TRUE(page->NumberActs->actYjkhRebuild->isEnabled());
}

} // namespace

} // namespace numbers_tests
