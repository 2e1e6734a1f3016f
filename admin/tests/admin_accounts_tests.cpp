// The school's account page driven against the demo county's server in-process: new accounts only
// in a last-level group of 基本组, the dialog's checks and texts, a password kept when its boxes are
// left alone, accounts added to a group, taken out and deleted by their ticks.
#include "admin/tests/admin_fixture.h"
#include "platform/grid/LineLimit.h"

#include "admin/UserAddEditFrm.h"
#include "admin/UserMFrm.h"
#include "core/forms/LoginBFrm.h"
#include "shell/LinkSelectFrm.h"
#include "shell/SelectOneFrm.h"
#include "core/DataUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "protocol/Passwords.h"
#include "platform/grid/DBGridEhVorend.h"
#include "server/core/PasswordHash.h"
#include "server/rights/Rights.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_accounts_tests {

using namespace managetest;

namespace {

class SchoolAccounts : public AdminTest {
protected:
    TUserManForm* OpenAccounts()
    {
        OpenFunction({QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm"), QStringLiteral("TUserManForm")},
                     QStringLiteral("用户与权限管理(学校)"), 821);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblUser"), Qt::LeftButton);
        return Page<TUserManForm>(2);
    }
    // A second-level group without sub-groups: the last level of its branch, as the index tree
    // shows it (no child under it).
    TNaviNode GroupNode(const QString& top, const QString& group)
    {
        TNaviNode n = SchoolNode();
        n.Level = 3;
        n.Level2Code = server::rights::GroupId(gateway->Db(), kSchool, {top});
        n.Level2Name = top;
        n.Level3Code = server::rights::GroupId(gateway->Db(), kSchool, {top, group});
        n.Level3Name = group;
        return n;
    }
    QVariantList Stored(const QString& login)
    {
        const QList<QVariantList> rows = gateway->Db().Rows(
            QStringLiteral("SELECT USER_ID, USER_PWD_HASH, USERLXM, USER_REMARK FROM SYS_USER WHERE USER_NM = ?"), {login});
        return rows.value(0);
    }
    int Memberships(const QString& userId, const QString& groupId)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_GROUP_USER WHERE USER_ID = ? AND GROUP_ID = ?"), {userId, groupId})
            .toInt();
    }
    static void Tick(TClientDataSet& ds, const QString& login)
    {
        ASSERT_TRUE(ds.Locate(QStringLiteral("USER_NM"), login)) << login.toStdString();
        ds.Edit();
        ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(1);
        ds.Post();
    }
    // The dialog filled and confirmed by fill; failures and texts are the fixture's.
    void Dialog(const std::function<void(TUserAddEditForm&)>& fill)
    {
        drive = [fill](QDialog& d) {
            auto& f = dynamic_cast<TUserAddEditForm&>(d);
            fill(f);
            f.actOk->trigger();
            return f.result();
        };
    }
};

TEST_F(SchoolAccounts, NewAccountsGoIntoBasicGroupsAndKeepTheirPasswordWhenLeftAlone)
{
    auto* page = OpenAccounts();
    EXPECT_EQ(IndexLevels.NaviLevel5, 512);

    // 权限组's last level takes no new accounts.
    ChooseNode(GroupNode(QStringLiteral("权限组"), QStringLiteral("班主任组")));
    ASSERT_TRUE(page->actAddUser->isEnabled());
    page->actAddUser->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("只能在基本组的最末一级组增加新用户。"))) << failures[0].toStdString();
    failures.clear();

    const TNaviNode staff = GroupNode(QStringLiteral("基本组"), QStringLiteral("教职工组"));
    ChooseNode(staff);
    EXPECT_TRUE(page->cdsUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("js0108")));
    for (const char* secret : {"USER_PASSWD", "USER_PWD_HASH"})
        EXPECT_EQ(page->cdsUser.FindField(QLatin1String(secret)), nullptr) << secret;

    // The dialog's own checks keep it open, then the server's name check, then the account.
    const struct {
        const char *Login, *FullName, *Password, *Confirm, *Failure;
    } refusals[] = {{"", "王立", "abc", "abc", "用户名不能为空"},
                    {"wangli", "", "abc", "abc", "用户真实姓名不能为空"},
                    {"wangli", "王立", "abc", "abd", "请确认[密码]与[确认密码]完全一致"},
                    {"wangli", "王立", "abc", "abc", protocol::kPasswordTooShort},
                    {"wangli", "王立", "        ", "        ", protocol::kPasswordBlank},
                    {"wangli01", "王立", "WangLi01", "WangLi01", protocol::kPasswordIsLoginName}};
    for (const auto& r : refusals) {
        Dialog([&r](TUserAddEditForm& f) {
            f.edtLoginName->setText(QString::fromUtf8(r.Login));
            f.edtFullName->setText(QString::fromUtf8(r.FullName));
            f.edtPassword->setText(QString::fromUtf8(r.Password));
            f.edtPassword2->setText(QString::fromUtf8(r.Confirm));
        });
        page->actAddUser->trigger();
        ASSERT_EQ(failures.size(), 1) << r.Failure;
        EXPECT_EQ(failures.takeFirst(), QString::fromUtf8(r.Failure));
    }
    Dialog([](TUserAddEditForm& f) {
        EXPECT_FALSE(f.chkUse->isEnabled());
        // Outside 学籍管理员组 both kinds are offered, 学校普通用户 first.
        EXPECT_TRUE(f.rbNormal->isChecked());
        EXPECT_TRUE(f.rbNormal->isEnabled());
        EXPECT_TRUE(f.rbAdmin->isEnabled());
        f.show();
        f.edtFullName->setFocus();
        f.edtLoginName->setText(QStringLiteral("XXUSER"));
        f.btnCheck->click();
        // A taken name is the field's own refusal, over the dialog, the cursor on the name.
        EXPECT_EQ(f.focusWidget(), f.edtLoginName);
        f.edtLoginName->setText(QStringLiteral("wangli"));
        f.btnCheck->click();
        f.edtFullName->setText(QStringLiteral("王立"));
        f.edtPassword->setText(QStringLiteral("Abc12345"));
        f.edtPassword2->setText(QStringLiteral("Abc12345"));
    });
    messages.clear();
    page->actAddUser->trigger();
    ASSERT_EQ(failures.size(), 1) << messages.join(u'|').toStdString();
    EXPECT_EQ(failures[0], QStringLiteral("用户帐号XXUSER已存在"));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("检查通过!"), QStringLiteral("已成功添加用户(wangli)并将该用户添加到当前组中")}));
    failures.clear();
    ASSERT_EQ(FieldText(page->cdsUser, "USER_NM"), QStringLiteral("wangli"));
    EXPECT_EQ(FieldText(page->cdsUser, "EditCalc"), QStringLiteral("编辑"));
    const QVariantList created = Stored(QStringLiteral("wangli"));
    ASSERT_FALSE(created.isEmpty());
    EXPECT_TRUE(server::VerifyPasswordDigest(created[1].toString(), server::LoginDigest(QStringLiteral("wangli"), QStringLiteral("Abc12345"))));
    EXPECT_EQ(created[2].toString(), QStringLiteral("4"));
    EXPECT_EQ(Memberships(created[0].toString(), staff.Level3Code), 1);

    // Changed with the boxes left alone: the stored password stays.
    Dialog([](TUserAddEditForm& f) {
        EXPECT_EQ(f.windowTitle(), QStringLiteral("修改用户(王立)"));
        EXPECT_EQ(f.edtPassword->text(), QStringLiteral("**********"));
        f.edtRemark->setText(QStringLiteral("语文老师"));
    });
    messages.clear();
    page->actUpdate->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(messages, QStringList{QStringLiteral("修改用户信息成功(wangli)")});
    const QVariantList edited = Stored(QStringLiteral("wangli"));
    EXPECT_EQ(edited[1], created[1]);
    EXPECT_EQ(edited[3].toString(), QStringLiteral("语文老师"));

    // A new name needs a new password: typed, it signs in under the new name.
    Dialog([](TUserAddEditForm& f) { f.edtLoginName->setText(QStringLiteral("wangli2")); });
    page->actUpdate->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures.takeFirst().endsWith(QStringLiteral("修改登录名时必须同时设置新密码")));
    Dialog([](TUserAddEditForm& f) {
        f.edtLoginName->setText(QStringLiteral("wangli2"));
        for (QLineEdit* e : {f.edtPassword, f.edtPassword2}) {
            e->clear();
            QTest::keyClicks(e, QStringLiteral("xyz78901"));
        }
    });
    page->actUpdate->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(server::VerifyPasswordDigest(Stored(QStringLiteral("wangli2")).value(1).toString(),
                                             server::LoginDigest(QStringLiteral("wangli2"), QStringLiteral("xyz78901"))));
}

// The password digest is the MD5 of the login name's GBK bytes, every byte from 'A' to 'Z' raised
// (the second byte of 馬, F1 52, too), then the password's: ASCII names keep the digest they had,
// and an account with a Chinese login name made on the page signs in.
TEST_F(SchoolAccounts, AChineseLoginNameSignsInByTheDigestOfItsGbkBytes)
{
    const struct {
        const char *Login, *Password, *Digest;
    } digests[] = {{"Admin", "123", "0192023a7bbd73250516f069df18b500"},
                   {"mA", "x", "2ffe4e77325d9a7152f7086ea7aa5114"},
                   {"馬老師", "demo-pass", "1103c25f4b62d07bf4f7f168dffb7485"},
                   {"馬Ab", "密码Pw", "c9d1287c72d17222936ff1196d85f059"}};
    for (const auto& d : digests) {
        EXPECT_EQ(PasswordDigest(U(d.Login), U(d.Password)), QLatin1String(d.Digest)) << d.Login;
        EXPECT_EQ(server::LoginDigest(U(d.Login), U(d.Password)), QLatin1String(d.Digest)) << d.Login;
    }

    auto* page = OpenAccounts();
    ChooseNode(GroupNode(QStringLiteral("基本组"), QStringLiteral("教职工组")));
    const QString login = QStringLiteral("馬老師");
    Dialog([&login](TUserAddEditForm& f) {
        f.edtLoginName->setText(login);
        f.edtFullName->setText(login);
        f.edtPassword->setText(QStringLiteral("Abc12345"));
        f.edtPassword2->setText(QStringLiteral("Abc12345"));
    });
    page->actAddUser->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_NO_THROW(RemoteServerDataModule->ServerLogin(login, PasswordDigest(login, QStringLiteral("Abc12345")), 212,
                                                        QStringLiteral("127.0.0.1")));
    EXPECT_EQ(SysInfo.LoginName, login);
}

// A pasted login past its column is refused whole with the limit named, never stored cut; a name
// pasted with a line break is the one line the edit showed.
TEST_F(SchoolAccounts, TheNewAccountDialogRefusesALongLoginAndKeepsTheNameOnOneLine)
{
    auto* page = OpenAccounts();
    ChooseNode(GroupNode(QStringLiteral("基本组"), QStringLiteral("教职工组")));
    QString login, tip;
    Dialog([&](TUserAddEditForm& f) {
        f.show();
        const auto paste = [](QLineEdit* e, const QString& text) {
            QGuiApplication::clipboard()->setText(text);
            e->setFocus();
            QTest::keyClick(e, Qt::Key_V, Qt::ControlModifier);
        };
        paste(f.edtLoginName, QStringLiteral("teacher_") + QString(40, QLatin1Char('x')));
        login = f.edtLoginName->text();
        tip = LimitTipText(f.edtLoginName);
        paste(f.edtLoginName, QStringLiteral("zhanglaoshi"));
        paste(f.edtFullName, QStringLiteral("张\n老师"));
        f.edtPassword->setText(QStringLiteral("Abc12345"));
        f.edtPassword2->setText(QStringLiteral("Abc12345"));
    });
    page->actAddUser->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(login, QString());
    EXPECT_EQ(tip, QStringLiteral("最多30字，输入的内容有48字，请删减后再输入"));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT USER_FULL_NM FROM SYS_USER WHERE USER_NM = ?"), {QStringLiteral("zhanglaoshi")}),
              QStringLiteral("张 老师"));
}

// 学籍管理员组 asks before it takes accounts in; taken out, the account is an ordinary user again;
// on the tab of all accounts ticked accounts are deleted, nothing is added or taken out.
// The dialog's three picks list the school's teachers, subjects and grades under their captions.
TEST_F(SchoolAccounts, TeacherSubjectAndGradePicksShowTheirCaptions)
{
    auto* page = OpenAccounts();
    ChooseNode(GroupNode(QStringLiteral("基本组"), QStringLiteral("教职工组")));
    ASSERT_TRUE(page->actAddUser->isEnabled());
    QList<QStringList> shown;
    drive = [&](QDialog& d) {
        if (auto* pick = dynamic_cast<TSelectOneForm*>(&d)) {
            QStringList captions;
            for (int i = 0; i < pick->dbgResult->ColumnCount(); ++i)
                if (pick->dbgResult->Column(i)->Visible)
                    captions << pick->dbgResult->Column(i)->Title.Caption;
            shown << captions;
            return int(QDialog::Rejected);
        }
        auto& f = dynamic_cast<TUserAddEditForm&>(d);
        for (QPushButton* b : {f.btnJSBH, f.btnXK, f.btnNJ})
            b->click();
        return int(QDialog::Rejected);
    };
    page->actAddUser->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(shown, (QList<QStringList>{{QStringLiteral("教职工编号"), QStringLiteral("校内编号"), QStringLiteral("姓名"), QStringLiteral("性别")},
                                         {QStringLiteral("学科码"), QStringLiteral("学科名")},
                                         {QStringLiteral("年级码"), QStringLiteral("年级名")}}));
}

TEST_F(SchoolAccounts, TickedAccountsJoinLeaveAndGo)
{
    auto* page = OpenAccounts();
    const TNaviNode admins = GroupNode(QStringLiteral("权限组"), QStringLiteral("学籍管理员组"));
    ChooseNode(admins);
    const int before = page->cdsUser.RecordCount();
    const QString teacher = Stored(QStringLiteral("js0101")).value(0).toString();
    QStringList captions;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        captions.clear();
        for (int i = 0; i < f.dbgResult->ColumnCount(); ++i)
            if (f.dbgResult->Column(i)->Visible)
                captions << f.dbgResult->Column(i)->Title.Caption;
        Tick(page->cdsAddUser, QStringLiteral("js0101"));
        f.actOkExecute();
        return f.result();
    };
    answers = {QMessageBox::No};
    page->actInsert->trigger();
    EXPECT_EQ(Memberships(teacher, admins.Level3Code), 0); // No writes nothing
    // The picker shows the accounts in Chinese, the login among them, and no key.
    EXPECT_TRUE(captions.contains(QStringLiteral("登录名"))) << captions.join(u',').toStdString();
    EXPECT_TRUE(captions.contains(QStringLiteral("用户全名")));
    for (const QString& c : captions)
        EXPECT_FALSE(c.contains(QRegularExpression(QStringLiteral("^[A-Z_]+$")))) << c.toStdString();
    answers = {QMessageBox::Yes};
    page->actInsert->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsUser.RecordCount(), before + 1);
    EXPECT_EQ(Stored(QStringLiteral("js0101")).value(2).toString(), QStringLiteral("3"));

    // Its groups by the button of 所属组数 (the number itself is no button), then out of the group
    // again.
    ASSERT_TRUE(page->cdsUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("js0101")));
    const int row = page->cdsUser.RecNo() - 1;
    QStringList shown;
    drive = [&](QDialog& d) {
        shown << d.windowTitle();
        EXPECT_TRUE(page->cdsGroupInfo.Locate(QStringLiteral("GROUP_NM"), QStringLiteral("学籍管理员组")));
        EXPECT_EQ(page->cdsGroupInfo.RecordCount(), page->cdsUser.FieldByName(QStringLiteral("GroupCount"))->AsInteger());
        return int(QDialog::Accepted);
    };
    ClickCell(page->dbgResult, row, "GroupCount");
    EXPECT_TRUE(shown.isEmpty());
    ClickCell(page->dbgResult, row, "GroupCount", true);
    EXPECT_EQ(shown, QStringList{QStringLiteral("用户所属组信息-(%1)").arg(FieldText(page->cdsUser, "USER_FULL_NM"))});
    page->cdsUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("js0101"));
    page->actDelete->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures.takeFirst(), QStringLiteral("请先选中要移除的用户"));
    Tick(page->cdsUser, QStringLiteral("js0101"));
    answers = {QMessageBox::Yes};
    page->actDelete->trigger();
    EXPECT_EQ(page->cdsUser.RecordCount(), before);
    EXPECT_EQ(Memberships(teacher, admins.Level3Code), 0);
    EXPECT_EQ(Stored(QStringLiteral("js0101")).value(2).toString(), QStringLiteral("4"));

    page->pgcMain->setCurrentIndex(1);
    EXPECT_EQ(IndexLevels.NaviLevel3, 0);
    ChooseNode(SchoolNode());
    ASSERT_TRUE(page->cdsUser.Locate(QStringLiteral("USER_NM"), QStringLiteral("js0108")));
    for (QAction* a : {page->actAddUser, page->actInsert, page->actDelete, page->actGroupCount})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    const int all = page->cdsUser.RecordCount();
    Tick(page->cdsUser, QStringLiteral("js0108"));
    answers = {QMessageBox::Yes};
    page->actDelUser->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsUser.RecordCount(), all - 1);
    EXPECT_TRUE(Stored(QStringLiteral("js0108")).isEmpty());
}

} // namespace

} // namespace admin_accounts_tests
