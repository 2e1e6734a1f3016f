// A class's web accounts driven against the demo county's server in-process: made in bulk with
// names and initial passwords that stay in the creation dialog, changed one at a time (a password
// left empty stays as it was), and all deleted past an account the server keeps.
#include "admin/tests/admin_fixture.h"

#include "admin/UserInitDFrm.h"
#include "admin/UserXsMFrm.h"
#include "admin/UserXsModFrm.h"
#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridUi.h"
#include "platform/grid/PrintDBGridEh.h"
#include "server/core/PasswordHash.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_web_accounts_tests {

using namespace managetest;

namespace {

// The primary school's class whose parents have no accounts yet.
const QString kClass2 = QStringLiteral("20191602");

class WebAccounts : public AdminTest {
protected:
    TUserXsManForm* OpenParents()
    {
        OpenFunction({QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm"), QStringLiteral("TUserManForm"),
                      QStringLiteral("TUserXsManForm")},
                     QStringLiteral("用户与权限管理(学校)"), 821);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblParent"), Qt::LeftButton);
        auto* page = Page<TUserXsManForm>(3);
        ChooseNode(ClassNode(kClass2, QStringLiteral("16")));
        return page;
    }
    QString Hash(const QString& login)
    {
        return gateway->Db().Scalar(QStringLiteral("SELECT USER_PWD_HASH FROM SYS_USERINFO_JZ WHERE USER_NM = ?"), {login}).toString();
    }
};

TEST_F(WebAccounts, MadeInBulkWithTheirPasswordsOnlyInTheDialog)
{
    auto* page = OpenParents();
    ASSERT_TRUE(page->cdsUserXS.Active());
    ASSERT_TRUE(page->cdsUserXS.IsEmpty());
    EXPECT_FALSE(page->actModif->isEnabled());
    int students = 0;
    QString firstName;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TUserInitDForm&>(d);
        EXPECT_EQ(f.windowTitle(), QStringLiteral("登录密码初始化-家长"));
        // No password shared by default: random ones of six characters.
        EXPECT_TRUE(f.rbRandom->isChecked());
        EXPECT_EQ(f.edtLength->text(), QStringLiteral("6"));
        EXPECT_TRUE(f.edtPassword->text().isEmpty());
        // Rows may go from the list: three accounts show the run without hashing a whole class.
        f.cdsStudent.Last();
        while (f.cdsStudent.RecordCount() > 3)
            f.cdsStudent.Delete();
        students = f.cdsStudent.RecordCount();
        f.rbXJFH->setChecked(true);
        f.btnSetLoginName->click();
        f.cdsStudent.First();
        EXPECT_EQ(FieldText(f.cdsStudent, "USER_NM"), FieldText(f.cdsStudent, "XJFH"));
        firstName = FieldText(f.cdsStudent, "USER_NM");
        f.btnSetPwd->click();
        EXPECT_EQ(FieldText(f.cdsStudent, "PASSWD_INIT").size(), 6);
        f.edtLength->clear();
        f.btnSetPwd->click();
        EXPECT_TRUE(FieldText(f.cdsStudent, "PASSWD_INIT").isEmpty());
        f.rbFixed->setChecked(true);
        f.edtPassword->setText(QStringLiteral("abcdefgh"));
        f.btnSetPwd->click();
        EXPECT_EQ(FieldText(f.cdsStudent, "PASSWD_INIT"), QStringLiteral("abcdef"));
        f.btnSave->click();
        for (f.cdsStudent.First(); !f.cdsStudent.Eof(); f.cdsStudent.Next())
            EXPECT_EQ(FieldText(f.cdsStudent, "INIT_RESULT"), QStringLiteral("成功")) << FieldText(f.cdsStudent, "XM").toStdString();
        // The list to hand out holds the passwords.
        TPrintDBGridEh print;
        print.DBGridEh = f.dbgStudent;
        QStringList titles;
        for (const TGridPrintColumn& c : print.Columns())
            titles << (c.Title.isEmpty() ? f.cdsStudent.FieldByName(c.FieldName)->DisplayLabel() : c.Title);
        EXPECT_TRUE(titles.contains(QStringLiteral("初始化密码"))) << titles.join(u',').toStdString();
        return int(QDialog::Rejected);
    };
    page->actInit->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_GT(students, 0);
    EXPECT_EQ(page->cdsUserXS.RecordCount(), students);
    // The server keeps only the digest: the list has no initial password to show.
    EXPECT_EQ(page->cdsUserXS.FindField(QStringLiteral("PASSWD_INIT")), nullptr);
    for (page->cdsUserXS.First(); !page->cdsUserXS.Eof(); page->cdsUserXS.Next())
        EXPECT_TRUE(FieldText(page->cdsUserXS, "USER_FULL_NM").endsWith(QStringLiteral("家长")));
    EXPECT_TRUE(server::VerifyPasswordDigest(Hash(firstName), server::LoginDigest(firstName, QStringLiteral("abcdef"))));
}

// A student who is to get no account leaves the list by Ctrl+Del or by the grid's menu, each
// after its question; only the students left get accounts.
TEST_F(WebAccounts, RowsLeaveTheBulkListByCtrlDelAndTheMenu)
{
    auto* page = OpenParents();
    QStringList asked;
    TGridUi ui = TGridUi::Current();
    ui.AskYesNo = [&](QWidget*, const QString&, const QString& text) {
        asked << text;
        return true;
    };
    TGridUi::Set(ui);
    QStringList gone;
    int left = 0;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TUserInitDForm&>(d);
        const int before = f.cdsStudent.RecordCount();
        f.cdsStudent.First();
        f.cdsStudent.Next();
        gone << FieldText(f.cdsStudent, "XH");
        f.dbgStudent->setFocus();
        QTest::keyClick(f.dbgStudent, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(f.cdsStudent.RecordCount(), before - 1);
        gone << FieldText(f.cdsStudent, "XH");
        f.dbgStudent->BuildPopupMenu();
        QAction* remove = nullptr;
        for (QAction* a : f.dbgStudent->PopupMenu()->actions())
            if (a->text() == QStringLiteral("删除当前行(&D)"))
                remove = a;
        EXPECT_NE(remove, nullptr);
        if (remove)
            remove->trigger();
        EXPECT_EQ(f.cdsStudent.RecordCount(), before - 2);
        // Three accounts are enough to show the rest get theirs.
        f.cdsStudent.Last();
        while (f.cdsStudent.RecordCount() > 3)
            f.cdsStudent.Delete();
        left = f.cdsStudent.RecordCount();
        f.btnSetLoginName->click();
        f.btnSetPwd->click();
        f.btnSave->click();
        return int(QDialog::Rejected);
    };
    page->actInit->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(page->cdsUserXS.RecordCount(), left);
    for (page->cdsUserXS.First(); !page->cdsUserXS.Eof(); page->cdsUserXS.Next())
        EXPECT_FALSE(gone.contains(FieldText(page->cdsUserXS, "XH")));
}

// One account changed: an empty name stays in the dialog, a new name needs a password, a new
// enabled flag alone keeps the password, and a typed password replaces it.
TEST_F(WebAccounts, OneAccountChangedAndAllDeletedPastARefusal)
{
    OpenFunction({QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm"), QStringLiteral("TUserManForm"),
                  QStringLiteral("TUserXsManForm")},
                 QStringLiteral("用户与权限管理(学校)"), 821);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblStudent"), Qt::LeftButton);
    auto* page = Page<TUserXsManForm>(3);
    ChooseNode(ClassNode(QStringLiteral("20191601"), QStringLiteral("16")));
    ASSERT_GT(page->cdsUserXS.RecordCount(), 1);
    const QString login = FieldText(page->cdsUserXS, "USER_NM");
    const auto stored = [&](const char* column) {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT %1 FROM SYS_USERINFO_XS WHERE USER_ID = ?").arg(QLatin1String(column)),
                    {FieldText(page->cdsUserXS, "USER_ID")})
            .toString();
    };
    const QString hash = stored("USER_PWD_HASH");
    const auto change = [&](const QString& name, const QString& password, bool use) {
        drive = [=](QDialog& d) {
            auto& f = dynamic_cast<TUserXsModForm&>(d);
            f.edtLoginName->setText(name);
            f.edtPassword->setText(password);
            f.chkUse->setChecked(use);
            f.actOk->trigger();
            return f.result();
        };
        page->actModif->trigger();
    };
    change(QString(), QString(), true);
    change(QStringLiteral("new") + login, QString(), true);
    ASSERT_EQ(failures.size(), 2);
    EXPECT_EQ(failures[0], QStringLiteral("登录名不能为空!"));
    EXPECT_TRUE(failures[1].endsWith(QStringLiteral("修改登录名时必须同时设置新密码"))) << failures[1].toStdString();
    failures.clear();
    EXPECT_EQ(FieldText(page->cdsUserXS, "USER_NM"), login);
    change(login, QString(), false);
    EXPECT_EQ(FieldText(page->cdsUserXS, "SFUSE"), QStringLiteral("否"));
    EXPECT_EQ(stored("SFUSE"), QStringLiteral("否"));
    EXPECT_EQ(stored("USER_PWD_HASH"), hash);
    change(QStringLiteral("new") + login, QStringLiteral("pw2024"), true);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(FieldText(page->cdsUserXS, "USER_NM"), QStringLiteral("new") + login);
    EXPECT_TRUE(server::VerifyPasswordDigest(stored("USER_PWD_HASH"),
                                             server::LoginDigest(QStringLiteral("new") + login, QStringLiteral("pw2024"))));

    // The server keeps one account (as it would one with records of its own): the rest go.
    gateway->Db().Exec(QStringLiteral("CREATE TRIGGER keep_one BEFORE DELETE ON SYS_USERINFO_XS WHEN OLD.USER_NM = '%1' "
                                      "BEGIN SELECT RAISE(ABORT, '该帐号不能删除'); END")
                           .arg(QStringLiteral("new") + login));
    answers = {QMessageBox::Yes};
    messages.clear();
    page->actAllDelete->trigger();
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsUserXS.RecordCount(), 1);
    EXPECT_EQ(messages.last(), QStringLiteral("操作完成！部分学生因已录有其他信息而无法删除。"));
}

} // namespace

} // namespace admin_web_accounts_tests
