// The two forms of a move between schools of the county against the demo county's server
// in-process, driven by the first primary school: registering a move out to the second primary
// school and one in from it (the search dialog in same-county mode), agreeing to and refusing
// the other school's registrations, and withdrawal only of the form's own type.
#include "statuschange/tests/statuschange_fixture.h"

#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/DataSetModel.h"
#include "shell/SelectOneFrm.h"
#include "statuschange/YdSelectFrm.h"
#include "statuschange/YdZcXqnMFrm.h"
#include "statuschange/YdZrDlg2Frm.h"
#include "statuschange/YdZrDlgFrm.h"
#include "statuschange/YdZrXqnMFrm.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTcpServer>

// Its own namespace: the test files of a binary are compiled together.
namespace county_moves_tests {

using namespace managetest;
using namespace yctest;

namespace {

const QString kOther = QString::fromLatin1(server::demo::kSchool5);

class CountyMoves : public StatusChangeTest {
protected:
    QStringList dialogs; // class names of the modal dialogs shown
    QString pickKey;     // the row a pick list goes to (its first key field's value)
    QStringList pickTitles; // the last pick list's column titles
    bool classInView = false; // the search dialog shows the found student's class in view

    void SetUp() override
    {
        StatusChangeTest::SetUp();
        UiSeams::SetModalHook([this](QDialog& d) {
            dialogs << QString::fromLatin1(d.metaObject()->className());
            if (auto* pick = qobject_cast<TSelectOneForm*>(&d)) {
                TClientDataSet* ds = pick->dsResult.DataSet();
                const QString key = ds->FindField(QStringLiteral("XXDM"))  ? QStringLiteral("XXDM")
                                    : ds->FindField(QStringLiteral("SXM")) ? QStringLiteral("SXM")
                                                                           : QStringLiteral("BJBH");
                pickTitles.clear();
                for (int i = 0; i < ds->FieldCount(); ++i)
                    if (ds->Fields(i)->Visible())
                        pickTitles << ds->Fields(i)->DisplayLabel();
                return int(pickKey.isEmpty() || ds->Locate(key, pickKey) ? QDialog::Accepted : QDialog::Rejected);
            }
            if (auto* classes = qobject_cast<TYdZrDialog2Form*>(&d)) {
                classes->cobBJ->setCurrentIndex(0);
                // A day of the user's choosing, as he types it.
                classes->cdatZXRQ->setText(QStringLiteral("2023/03/15"));
                classes->actOkExecute();
                return int(QDialog::Accepted);
            }
            if (auto* search = qobject_cast<TYdZrDialogForm*>(&d)) {
                // The student found by his main number at the other school.
                search->SchoolCode = kOther;
                search->cedtSFZ->setText(sfz);
                search->actSearchExecute();
                // Whether the found student's class shows without scrolling the list sideways.
                search->show();
                QCoreApplication::processEvents();
                TDBGridEhVorendEx* grid = search->dbgResult;
                const int column = grid->Model()->ColumnOfField(QStringLiteral("BJMC"));
                classInView = column >= 0 && grid->columnViewportPosition(column) + grid->columnWidth(column) <= grid->viewport()->width();
                search->hide();
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }
    template <class T>
    T* OpenKind(int page)
    {
        OpenFunction(kFunction33, U("学籍变更"), 33);
        Page<TYdSelectForm>(0)->OpenKind(page);
        return Page<T>(page);
    }
    QVariantList Row(const QString& sql, const QVariantList& binds = {}) { return gateway->Db().Rows(sql, binds).value(0); }
    QString State(const QString& xh)
    {
        return Row(QStringLiteral("SELECT SPLXM FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM IN ('71', '41') ORDER BY ID DESC"), {xh}).value(0).toString();
    }
    // The demo row of the type that waits for this school's decision.
    static bool Find(TClientDataSet& ds, const char* type)
    {
        for (ds.First(); !ds.Eof(); ds.Next())
            if (ds.FieldByName(QStringLiteral("ZXLXM"))->AsString() == QLatin1String(type))
                return true;
        return false;
    }

    QString sfz;
};

TEST_F(CountyMoves, TheSendingSchoolRegistersAMoveOfAStudentToAnotherSchool)
{
    const QVariantList st = Row(QStringLiteral("SELECT XH, XM, BJBH FROM XS_JBXX s WHERE XXDM = ? AND NJM = '13' AND XSZT = '01' "
                                               "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH"),
                                {kSchool});
    auto* page = OpenKind<TYdZcXqnManForm>(5);
    ChooseNode(SchoolNode());
    page->UpdateActions();
    EXPECT_FALSE(page->actInsert->isEnabled());
    TNaviNode node = StudentNode(st[0].toString(), st[1].toString(), st[2].toString());
    node.GradeCode = QStringLiteral("13");
    ChooseNode(node);
    page->UpdateActions();
    ASSERT_TRUE(page->actInsert->isEnabled());
    // The student as the index tree keeps him: a new registration shows his numbers at once.
    TClientDataSet& cache = NaviDataModule->GetLocalStudents();
    cache.Append();
    for (const auto& [name, value] : {std::pair{"XH", st[0].toString()}, {"BNBH", QStringLiteral("07")}, {"SFZ", QStringLiteral("470102201001010011")}})
        cache.FieldByName(QLatin1String(name))->SetAsString(value);
    cache.Post();
    ShortCut(Qt::Key_I);
    TClientDataSet& ds = page->List(TYdXqnBaseManForm::pgMain);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YXXDM"))->AsString(), kSchool);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BNBH"))->AsString(), QStringLiteral("07"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SFZ"))->AsString(), QStringLiteral("470102201001010011"));
    // The pick left with 取消: the save asks for the receiving school and keeps the row.
    pickKey = QStringLiteral("0000000000");
    page->UpdateActions();
    page->actSelectXX->trigger();
    messages.clear();
    failures.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("请先点击“选择”按钮选择要转往的学校！")});
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(State(st[0].toString()), QString());
    pickKey = kOther;
    page->UpdateActions();
    page->actSelectXX->trigger();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXXDM"))->AsString(), kOther);
    EXPECT_EQ(page->cdbeZWXX->text(), ds.FieldByName(QStringLiteral("XXXDMLooK"))->AsString()) << "the edit shows the pick at once";
    EXPECT_FALSE(page->cdbeZWXX->text().isEmpty());
    // Every column of the pick list carries a title, none its field name.
    EXPECT_TRUE(pickTitles.contains(U("学校名称"))) << pickTitles.join(u' ').toStdString();
    for (const QString& title : pickTitles)
        EXPECT_TRUE(!title.isEmpty() && title.at(0).unicode() > 0x7f) << title.toStdString();
    messages.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages, (QStringList{U("您确实同意%1同学转出吗? ").arg(st[1].toString()), U("已保存转出登记, 本次学籍变更需要先经过对方学校同意!")}));
    EXPECT_EQ(State(st[0].toString()), QStringLiteral("31131333"));
    // The list read again stays on him among the school's other waiting moves: 表格打印 prints his form.
    EXPECT_GT(ds.RecordCount(), 1);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XH"))->AsString(), st[0].toString());
    ASSERT_TRUE(ds.Locate(QStringLiteral("XH"), st[0]));
    // The state names the party it waits for: the receiving school, as the message said.
    EXPECT_EQ(ds.FieldByName(QStringLiteral("SPLXLook"))->AsString(), U("待转入方学校审批"));
    page->UpdateActions();
    EXPECT_TRUE(page->actDelete->isEnabled());
    // The other school decides meanwhile: 刷新 reads the list again without leaving the page, and
    // the move no longer waits for the other school.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_YD_ZX_TMP SET SPLXM = '31231333' WHERE XH = ? AND ZXLXM IN ('71', '41')"), {st[0]});
    ASSERT_TRUE(page->actRefresh->isEnabled());
    page->actRefresh->trigger();
    EXPECT_TRUE(ds.Active());
    EXPECT_FALSE(ds.Locate(QStringLiteral("XH"), st[0]));
}

TEST_F(CountyMoves, TheReceivingSchoolFindsAStudentOfTheOtherSchoolAndRegistersHimIntoAClass)
{
    const QVariantList st = Row(QStringLiteral("SELECT XH, XM, SFZ FROM XS_JBXX s WHERE XXDM = ? AND NJM IN ('12', '13', '14', '15') AND XSZT = '01' "
                                               "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH"),
                                {kOther});
    ASSERT_EQ(st.size(), 3);
    sfz = st[2].toString();
    auto* page = OpenKind<TYdZrXqnManForm>(9);
    ChooseNode(SchoolNode());
    // Before a search the result list shows no column under a field's bare name.
    for (int i = 0; i < page->cdsZrXs->FieldCount(); ++i)
        EXPECT_FALSE(page->cdsZrXs->Fields(i)->Visible()) << page->cdsZrXs->Fields(i)->FieldName().toStdString();
    // Within the county the approval form names the receiving school alone.
    EXPECT_EQ(page->PrintExtra(11, false), SchoolNode().Level1Name);
    page->UpdateActions();
    ASSERT_TRUE(page->actInsert->isEnabled());
    messages.clear();
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    EXPECT_EQ(dialogs.value(0), QStringLiteral("TYdZrDialogForm"));
    TClientDataSet& ds = page->List(TYdXqnBaseManForm::pgMain);
    ASSERT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XH"))->AsString(), st[0].toString());
    EXPECT_EQ(ds.FieldByName(QStringLiteral("YXXDM"))->AsString(), kOther);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XXXDM"))->AsString(), kSchool);
    // Saved before a class is chosen: the class is asked for before the question, the cursor on
    // its edit, and the row stays.
    failures.clear();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{U("请先点击“选择”按钮选择要转入的班级！")});
    EXPECT_EQ(messages.size(), 1) << messages.join(u'\n').toStdString();
    EXPECT_EQ(page->focusWidget(), page->cdbeXBJ);
    EXPECT_EQ(ds.State(), dsInsert);
    EXPECT_EQ(State(st[0].toString()), QString());
    pickKey.clear();
    page->UpdateActions();
    page->actSelBj->trigger();
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("XBJBH"))->AsString().isEmpty());
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages.value(0), U("确实要从%1转入学生%2吗?").arg(ds.FieldByName(QStringLiteral("YBJ"))->AsString(), st[1].toString()));
    EXPECT_EQ(messages.value(2), U("已保存转入登记, 本次学籍变更需要先经过对方学校同意!"));
    EXPECT_EQ(State(st[0].toString()), QStringLiteral("11133333"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("XH"))->AsString(), st[0].toString());

    // The search result shows the found student under titles, his sex and county in words; the
    // codes and keys the registration copies are hidden.
    TClientDataSet& found = *page->cdsZrXs;
    QStringList shown;
    for (int i = 0; i < found.FieldCount(); ++i)
        if (found.Fields(i)->Visible())
            shown << found.Fields(i)->DisplayLabel();
    EXPECT_EQ(shown, (QStringList{U("姓名"), U("性别"), U("学籍主号"), U("学籍副号"), U("所在学校"), U("所在班级"), U("监护人"), U("家庭地址"),
                                  U("户籍所在省县")}));
    EXPECT_TRUE(classInView) << "所在学校 and 所在班级 in the dialog's view";
    ASSERT_TRUE(found.Locate(QStringLiteral("XH"), st[0]));
    EXPECT_TRUE(QStringList({U("男"), U("女")}).contains(found.FieldByName(QStringLiteral("XBLook"))->AsString()));
    const QString county = found.FieldByName(QStringLiteral("HKSXLook"))->AsString();
    EXPECT_TRUE(!county.isEmpty() && county.at(0).unicode() > 0x7f) << county.toStdString();
}

// "连接测试" to a county whose server does not answer names the county, whatever kept the test
// from connecting; an address that is none is refused before any test.
TEST_F(CountyMoves, TheConnectionTestNamesTheCountyThatDoesNotAnswer)
{
    TYdZrDialogForm form;
    form.CountyCode = QStringLiteral("470103");
    // A port nothing listens on: taken and let go again.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    const int ownPort = SysInfo.ServerPort;
    SysInfo.ServerPort = port;
    const auto refusal = [&] {
        try {
            form.actTestExecute();
        } catch (const AppError& e) {
            return e.message();
        }
        return QString();
    };
    form.ServerAddress = QStringLiteral("127.0.0.1");
    EXPECT_EQ(refusal(), U("无法连接到470103服务器，该教育局可能没有升级到学籍3.0系统!"));
    form.ServerAddress = QStringLiteral("county.example");
    EXPECT_EQ(refusal(), U("470103服务器IP地址错误,无法连接!"));
    SysInfo.ServerPort = ownPort;
}

// The search dialog between counties: the pick lists under their titles, the live search edit
// white and the others grey, and each refusal putting the focus on the button that mends it.
TEST_F(CountyMoves, TheSearchDialogTitlesItsPickListsAndShowsWhereToGoOn)
{
    TClientDataSet result;
    TYdZrDialogForm form;
    form.ResultDataSet = &result;
    form.CallerSchoolCode = kSchool;
    form.show();

    failures.clear();
    UiSeams::Guard([&] { form.bbtnXXClick(); });
    EXPECT_EQ(failures, QStringList{U("请先选择转入学生所在省县")});
    EXPECT_EQ(form.focusWidget(), form.bbtnZWSX);
    UiSeams::Guard([&] { form.actSearchExecute(); });
    EXPECT_EQ(failures.value(1), U("对方省县不能为空"));
    EXPECT_EQ(form.focusWidget(), form.bbtnXX);

    pickKey = QStringLiteral("000000"); // the pick is left with 取消
    form.actSelSxExecute();
    EXPECT_EQ(pickTitles, (QStringList{U("省县码"), U("省县说明"), U("学籍管理员姓名"), U("联系方式"), U("电子邮件")}));
    EXPECT_TRUE(form.CountyCode.isEmpty());
    form.CountyCode = SysInfo.SXM;
    form.bbtnXXClick();
    EXPECT_EQ(pickTitles, (QStringList{U("学校代码"), U("学校名称"), U("学籍管理员姓名"), U("联系方式"), U("电子邮件")}));
    form.cedtSFZ->setFocus();
    UiSeams::Guard([&] { form.actSearchExecute(); });
    EXPECT_EQ(failures.value(2), U("对方学校不能为空"));
    EXPECT_EQ(form.focusWidget(), form.bbtnXX);

    const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base); };
    EXPECT_EQ(base(form.cedtSFZ), WindowColor());
    EXPECT_EQ(base(form.cedtXJFH), BtnFaceColor());
    EXPECT_EQ(base(form.cedtXM), BtnFaceColor());
    EXPECT_FALSE(form.cobNJ->isEnabled());
    form.rabXM->click();
    EXPECT_EQ(base(form.cedtSFZ), BtnFaceColor());
    EXPECT_EQ(base(form.cedtXM), WindowColor());
    EXPECT_TRUE(form.cedtSFZ->isReadOnly());
    EXPECT_FALSE(form.cedtXM->isReadOnly());
    EXPECT_TRUE(form.cobNJ->isEnabled());
    EXPECT_EQ(base(form.cobNJ), WindowColor());

    // A search that finds nobody says so, rather than showing an empty list as if it had not run.
    form.rabSFZ->click();
    form.SchoolCode = kOther;
    form.cedtSFZ->setText(QStringLiteral("470102000000000000"));
    messages.clear();
    form.actSearchExecute();
    EXPECT_EQ(messages, QStringList{U("没有找到符合条件的学生，请检查查找条件！")});
    EXPECT_TRUE(result.Active() && result.IsEmpty());
}

TEST_F(CountyMoves, TheOtherSchoolsRegistrationsAreAgreedWithAClassOrRefused)
{
    // Into this school: the demo's move registered by the other school waits on page 2.
    auto* in = OpenKind<TYdZrXqnManForm>(9);
    ChooseNode(SchoolNode());
    in->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    TClientDataSet& waiting = in->List(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(Find(waiting, "71"));
    const QString xh = waiting.FieldByName(QStringLiteral("XH"))->AsString();
    const QString name = waiting.FieldByName(QStringLiteral("XM"))->AsString();
    const QVariantList requested = Row(QStringLiteral("SELECT YDRQ FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM = '71'"), {xh});
    messages.clear();
    answers = {QMessageBox::Yes};
    in->UpdateActions();
    in->actYes->trigger();
    // The agreement's date is the move's; the request's is kept beside it.
    EXPECT_EQ(Row(QStringLiteral("SELECT SQRQ FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM = '71'"), {xh}), requested);
    EXPECT_EQ(gateway->Db().FromDb(server::ColumnType::Date, Row(QStringLiteral("SELECT YDRQ FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM = '71'"), {xh}).value(0)).toDate(),
              QDate(2023, 3, 15));
    EXPECT_EQ(dialogs, QStringList{QStringLiteral("TYdZrDialog2Form")});
    EXPECT_EQ(messages, (QStringList{U("您确实同意学生%1的转入申请吗? 该操作执行以后不可恢复!").arg(name),
                                     U("操作成功！本次转学还需要经过有关部门审核，请到待对方和教育局审核转入学生页面查看转学进度。")}));
    EXPECT_EQ(State(xh).mid(4, 1), QStringLiteral("3"));
    EXPECT_FALSE(waiting.Locate(QStringLiteral("XH"), xh));
    EXPECT_EQ(panel->StatusText(2), U("未保存记录: 0")) << "the decided row leaves nothing to save";
    EXPECT_EQ(panel->StatusText(0), U("数据状态: 正常"));
    EXPECT_FALSE(Row(QStringLiteral("SELECT XBJBH FROM XS_YD_ZX_TMP WHERE XH = ? AND ZXLXM = '71'"), {xh}).value(0).toString().isEmpty());

    // Out of this school: the other school's registration is refused.
    auto* out = OpenKind<TYdZcXqnManForm>(5);
    ChooseNode(SchoolNode());
    out->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    TClientDataSet& asked = out->List(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(Find(asked, "41"));
    const QString refused = asked.FieldByName(QStringLiteral("XH"))->AsString();
    messages.clear();
    answers = {QMessageBox::Yes};
    out->UpdateActions();
    out->actNo->trigger();
    EXPECT_EQ(messages.value(1), U("操作成功！请到审核未通过页面查看。"));
    EXPECT_EQ(State(refused).left(1), QStringLiteral("2"));
}

// The receiving school's page of requests to decide shows how far their review went (审核情况);
// the sending school's keeps its own columns.
TEST_F(CountyMoves, TheRequestsToDecideShowTheirReview)
{
    const auto titles = [](TYdXqnBaseManForm* page) {
        QStringList shown;
        TDBGridEhVorendEx* grid = page->Lists[TYdXqnBaseManForm::pgSH]->Grid;
        for (int c = 0; c < grid->ColumnCount(); ++c)
            shown << grid->Column(c)->Title.Caption;
        return shown;
    };
    auto* in = OpenKind<TYdZrXqnManForm>(9);
    ChooseNode(SchoolNode());
    in->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgSH);
    EXPECT_EQ(titles(in), (QStringList{U("序号"), U("姓名"), U("转学状态"), U("原学校班级"), U("欲转入学校"), U("转学原因"), U("转学日期"),
                                       U("审核情况"), U("备注"), U("审核人"), U("审核日期"), U("录入人"), U("录入日期"), U("学籍主号")}));
    TClientDataSet& waiting = in->List(TYdXqnBaseManForm::pgSH);
    ASSERT_TRUE(Find(waiting, "71"));
    EXPECT_NE(waiting.FindField(QStringLiteral("SPBZ")), nullptr);
    auto* out = OpenKind<TYdZcXqnManForm>(5);
    EXPECT_FALSE(titles(out).contains(U("审核情况")));
}

TEST_F(CountyMoves, EachFormWithdrawsOnlyItsOwnType)
{
    const struct {
        int Page;
        const char* Own;
        const char* Other;
    } cases[] = {{5, "71", "41"}, {9, "41", "71"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Page);
        auto* page = c.Page == 5 ? static_cast<TYdXqnBaseManForm*>(OpenKind<TYdZcXqnManForm>(5)) : OpenKind<TYdZrXqnManForm>(9);
        ChooseNode(SchoolNode());
        page->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgShNo);
        TClientDataSet& refused = page->List(TYdXqnBaseManForm::pgShNo);
        for (const char* type : {c.Own, c.Other}) {
            if (!Find(refused, type))
                continue;
            page->UpdateActions();
            EXPECT_EQ(page->actDelete->isEnabled(), type == c.Own) << type;
        }
        ASSERT_TRUE(Find(refused, c.Own));
        const QString xh = refused.FieldByName(QStringLiteral("XH"))->AsString();
        page->UpdateActions();
        answers = {QMessageBox::Yes};
        page->actDelete->trigger();
        EXPECT_TRUE(State(xh).isEmpty());
    }
}

// A registration begun on the first page is saved or dropped before another page shows: the
// question names the form, 取消 keeps the page and the row, 否 drops the row and goes on.
TEST_F(CountyMoves, LeavingThePageOfAnUnsavedRegistrationAsksFirst)
{
    const QVariantList out = Row(QStringLiteral("SELECT XH, XM, BJBH FROM XS_JBXX s WHERE XXDM = ? AND NJM = '13' AND XSZT = '01' "
                                                "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH"),
                                 {kSchool});
    sfz = Row(QStringLiteral("SELECT SFZ FROM XS_JBXX s WHERE XXDM = ? AND NJM IN ('12', '13', '14', '15') AND XSZT = '01' "
                             "AND NOT EXISTS (SELECT 1 FROM XS_YD_SP_TMP r WHERE r.XH = s.XH) ORDER BY XH"),
              {kOther})
              .value(0)
              .toString();
    for (int kind : {5, 9}) {
        SCOPED_TRACE(kind);
        TYdXqnBaseManForm* page = nullptr;
        if (kind == 5) {
            page = OpenKind<TYdZcXqnManForm>(5);
            TNaviNode node = StudentNode(out[0].toString(), out[1].toString(), out[2].toString());
            node.GradeCode = QStringLiteral("13");
            ChooseNode(node);
            page->UpdateActions();
            ShortCut(Qt::Key_I);
        } else {
            page = OpenKind<TYdZrXqnManForm>(9);
            ChooseNode(SchoolNode());
            page->UpdateActions();
            answers = {QMessageBox::Yes};
            page->actInsert->trigger();
        }
        TClientDataSet& row = page->List(TYdXqnBaseManForm::pgMain);
        ASSERT_EQ(row.State(), dsInsert);
        const QString asked = U("%1尚未保存，需要保存吗?").arg(page->Caption());
        for (int other : {TYdXqnBaseManForm::pgSH, TYdXqnBaseManForm::pgShNo, TYdXqnBaseManForm::pgQuery}) {
            messages.clear();
            answers = {QMessageBox::Cancel};
            page->pgcMain->setCurrentIndex(other);
            EXPECT_EQ(messages, QStringList{asked}) << other;
            EXPECT_EQ(page->Page(), TYdXqnBaseManForm::pgMain) << other;
            EXPECT_EQ(row.State(), dsInsert) << other;
        }
        messages.clear();
        answers = {QMessageBox::No};
        page->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgQuery);
        EXPECT_EQ(messages, QStringList{asked});
        EXPECT_EQ(page->Page(), TYdXqnBaseManForm::pgQuery);
        EXPECT_NE(row.State(), dsInsert);
        EXPECT_FALSE(page->IsModified());
        // Nothing unsaved: the pages change without a word.
        messages.clear();
        page->pgcMain->setCurrentIndex(TYdXqnBaseManForm::pgMain);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
        EXPECT_EQ(page->Page(), TYdXqnBaseManForm::pgMain);
    }
}

} // namespace

TEST_F(CountyMoves, ThePagesButtonsKeepTheirLookWhenTheirActionsChange)
{
    // A button follows its action on every change: the hidden close button and the class
    // choice's caption must hold through the updates a chosen node brings.
    for (int kind : {5, 6, 9, 10}) {
        SCOPED_TRACE(kind);
        auto* page = OpenKind<TYdXqnBaseManForm>(kind);
        ChooseNode(SchoolNode());
        page->UpdateActions();
        EXPECT_FALSE(page->bbtnClose->isVisibleTo(page));
        if (auto* in = qobject_cast<TYdZrXqnManForm*>(page)) {
            EXPECT_EQ(in->findChild<QPushButton*>(QStringLiteral("bbtnBJ"))->text(), U("选择"));
        }
    }
}

} // namespace county_moves_tests
