// The class-management and grade-entry rights pages against the demo county's server in-process:
// a head teacher's classes per function chosen, copied and reset; a teacher's grade entry by class
// and by course (rows with grants first, a choice saved at once, a cleared tick saved as the loss
// of that row's grants, the actions held back while a tick is unsaved) and by module.
#include "admin/tests/admin_fixture.h"

#include "admin/RightClassMFrm.h"
#include "admin/RightKCMFrm.h"
#include "admin/RightMKMFrm.h"
#include "core/DataUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/rights/Rights.h"
#include "shell/LinkSelectFrm.h"

#include <QAction>
#include <QLabel>
#include <QCheckBox>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace admin_rights_class_tests {

using namespace managetest;

namespace {

const QStringList kPages{QStringLiteral("TUserSelectForm"), QStringLiteral("TUserGroupManForm"), QStringLiteral("TUserManForm"),
                         QStringLiteral("TUserXsManForm"),  QStringLiteral("TRightFuncManForm"), QStringLiteral("TRightClassManForm"),
                         QStringLiteral("TRightKCManForm"), QStringLiteral("TRightMKManForm")};

class RightsPages : public AdminTest {
protected:
    template <class T>
    T* OpenPage(const char* link, int index)
    {
        OpenFunction(kPages, QStringLiteral("用户与权限管理(学校)"), 821);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link(link), Qt::LeftButton);
        return Page<T>(index);
    }
    // A teacher's member node: "js" + the school's last two digits + his number.
    TNaviNode TeacherNode(const QString& xxdm, int number, const char* group = "班主任组")
    {
        return MemberNode(xxdm, QStringLiteral("js%1%2").arg(xxdm.right(2)).arg(number, 2, 10, QLatin1Char('0')), group);
    }
    TNaviNode MemberNode(const QString& xxdm, const QString& login, const char* group)
    {
        const QList<QVariantList> rows =
            gateway->Db().Rows(QStringLiteral("SELECT USER_ID, USER_FULL_NM FROM SYS_USER WHERE USER_NM = ?"), {login});
        TNaviNode n = SchoolNode();
        n.Level1Code = xxdm;
        n.Level = 4;
        n.Level2Name = QStringLiteral("权限组");
        n.Level2Code = server::rights::GroupId(gateway->Db(), xxdm, {n.Level2Name});
        n.Level3Name = QString::fromUtf8(group);
        n.Level3Code = server::rights::GroupId(gateway->Db(), xxdm, {n.Level2Name, n.Level3Name});
        n.Level4Code = rows.value(0).value(0).toString();
        n.Level4Name = rows.value(0).value(1).toString() + u'(' + login + u')';
        return n;
    }
    // The class a school's first teacher leads: the term's first.
    QString LedClass(const QString& xxdm)
    {
        return gateway->Db()
            .Scalar(QStringLiteral("SELECT BJBH FROM XX_BJ WHERE XXDM = ? AND XN = ? AND XQ = ? ORDER BY BJBH"), {xxdm, kYear, kTerm})
            .toString();
    }
    static QSet<QString> Set(const QStringList& values) { return QSet<QString>(values.begin(), values.end()); }
    QStringList Column(TClientDataSet& ds, const char* field)
    {
        QStringList values;
        for (ds.First(); !ds.Eof(); ds.Next())
            values << FieldText(ds, field);
        return values;
    }
    QStringList Stored(const QString& sql, const QVariantList& binds)
    {
        QStringList values;
        for (const QVariantList& r : gateway->Db().Rows(sql, binds))
            values << r[0].toString();
        return values;
    }
    // Ticks in a pick list: exactly the rows whose field is one of values.
    static void Tick(TClientDataSet& ds, const char* field, const QStringList& values)
    {
        for (ds.First(); !ds.Eof(); ds.Next()) {
            ds.Edit();
            ds.FieldByName(QStringLiteral("SELECT"))->SetAsInteger(values.contains(FieldText(ds, field)) ? 1 : 0);
            ds.Post();
        }
    }
};

TEST_F(RightsPages, AHeadTeachersClassesPerFunction)
{
    auto* page = OpenPage<TRightClassManForm>("lblClass", 5);
    EXPECT_EQ(IndexLevels.NaviLevel5, 513);
    ChooseNode(SchoolNode());
    EXPECT_FALSE(page->cdsUserBJ.Active());
    EXPECT_FALSE(page->actEdit->isEnabled());
    const TNaviNode teacher = TeacherNode(kSchool, 1);
    ChooseNode(teacher);
    ASSERT_TRUE(teqa::hasRows(page->cdsUserBJ));
    const QString ledClass = LedClass(kSchool);
    const QString led = gateway->Db().Scalar(QStringLiteral("SELECT BJMC FROM XX_BJ WHERE BJBH = ?"), {ledClass}).toString();
    EXPECT_EQ(Set(Column(page->cdsUserBJ, "BJMC")), QSet<QString>{led});
    const int functions = page->cdsUserBJ.RecordCount();
    const auto classesOf = [&](int function) {
        return Stored(QStringLiteral("SELECT BJBH FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ? AND CPN_ID = ? ORDER BY BJBH"),
                      {teacher.Level4Code, function});
    };

    // Two classes for the first function: his own kept as stored, another added.
    page->cdsUserBJ.First();
    const int function = page->cdsUserBJ.FieldByName(QStringLiteral("CPN_ID"))->AsInteger();
    const QString keptGuid = gateway->Db()
                                 .Scalar(QStringLiteral("SELECT GUID_ID FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ? AND CPN_ID = ?"),
                                         {teacher.Level4Code, function})
                                 .toString();
    QString other, otherName;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        EXPECT_TRUE(d.windowTitle().startsWith(QStringLiteral("选择班级(") + teacher.Level4Name.section(u'(', 0, 0) + u')'))
            << d.windowTitle().toStdString();
        EXPECT_TRUE(page->cdsBJ.Locate(QStringLiteral("BJBH"), ledClass));
        EXPECT_EQ(page->cdsBJ.FieldByName(QStringLiteral("Select"))->AsInteger(), 1);
        page->cdsBJ.Last();
        other = FieldText(page->cdsBJ, "BJBH");
        otherName = FieldText(page->cdsBJ, "BJMC");
        Tick(page->cdsBJ, "BJBH", {ledClass, other});
        f.actOkExecute();
        return f.result();
    };
    page->actEdit->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(classesOf(function), (QStringList{ledClass, other}));
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT GUID_ID FROM SYS_RIGHT_CLASS WHERE GROUP_USER_ID = ? AND CPN_ID = ? AND BJBH = ?"),
                                   {teacher.Level4Code, function, ledClass}).toString(),
              keptGuid);
    EXPECT_EQ(FieldText(page->cdsUserBJ, "BJMC"), led + u',' + otherName);
    EXPECT_FALSE(page->IsModified());

    // Nothing ticked asks first: No keeps them.
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        Tick(page->cdsBJ, "BJBH", {});
        f.actOkExecute();
        return f.result();
    };
    answers = {QMessageBox::No};
    page->actEdit->trigger();
    EXPECT_EQ(classesOf(function).size(), 2);

    // Copied to every other function, then reset to the class he leads.
    answers = {QMessageBox::Yes};
    page->actCopy->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(page->cdsUserBJ.RecordCount(), functions);
    for (page->cdsUserBJ.First(); !page->cdsUserBJ.Eof(); page->cdsUserBJ.Next())
        EXPECT_EQ(classesOf(page->cdsUserBJ.FieldByName(QStringLiteral("CPN_ID"))->AsInteger()).size(), 2);
    answers = {QMessageBox::Yes};
    messages.clear();
    page->actBZR->trigger();
    EXPECT_TRUE(messages.contains(QStringLiteral("操作成功！")));
    EXPECT_EQ(Set(Column(page->cdsUserBJ, "BJMC")), QSet<QString>{led});
}

TEST_F(RightsPages, GradeEntryByClassAndByCourse)
{
    auto* page = OpenPage<TRightKCManForm>("lblKC", 6);
    EXPECT_EQ(IndexLevels.NaviLevel1, 138);
    // Before a user is chosen the titles are already the columns' names, not the fields'.
    QStringList titles;
    for (int c = 0; c < page->dbgBJ->model()->columnCount(); ++c)
        titles << page->dbgBJ->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.join(u' ').remove(QStringLiteral("序号 ")), QStringLiteral("选择 任教班级 任教课数 任教课程 操作"))
        << titles.join(u' ').toStdString();
    const TNaviNode teacher = TeacherNode(kSchool, 1);
    const auto grants = [&] {
        return Stored(QStringLiteral("SELECT BJBH || '/' || XKM || '/' || MKM FROM SYS_RIGHT_CJ WHERE GROUP_USER_ID = ? ORDER BY 1"),
                      {teacher.Level4Code});
    };
    const QStringList stored = grants();
    ASSERT_EQ(stored.size(), 2); // two courses of the class he leads

    // A teacher without grants: every row unticked, to be set.
    ChooseNode(TeacherNode(kSchool, 6, "任课教师组"));
    ASSERT_TRUE(teqa::hasRows(page->cdsByClass));
    EXPECT_EQ(Set(Column(page->cdsByClass, "XKSM")), QSet<QString>{QStringLiteral("设置")});
    EXPECT_EQ(Set(Column(page->cdsByClass, "Select")), QSet<QString>{QStringLiteral("0")});

    ChooseNode(teacher);
    page->cdsByClass.First();
    EXPECT_EQ(FieldText(page->cdsByClass, "BJBH"), LedClass(kSchool)); // his class comes first
    EXPECT_EQ(FieldText(page->cdsByClass, "Select"), QStringLiteral("1"));
    EXPECT_EQ(page->cdsByClass.FieldByName(QStringLiteral("XKCount"))->AsInteger(), 2);
    EXPECT_EQ(FieldText(page->cdsByClass, "XKSM").count(u','), 1);

    // Another class gets its first course, saved at once.
    page->cdsByClass.Next();
    const QString second = FieldText(page->cdsByClass, "BJBH");
    QString course;
    drive = [&](QDialog& d) {
        auto& f = dynamic_cast<TSelectMoreForm&>(d);
        page->cdsKC.First();
        course = FieldText(page->cdsKC, "XKM");
        Tick(page->cdsKC, "XKM", {course});
        f.actOkExecute();
        return f.result();
    };
    ShortCut(Qt::Key_I);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(grants(), QStringList(stored) << second + u'/' + course + QStringLiteral("/*"));
    EXPECT_EQ(FieldText(page->cdsByClass, "Select"), QStringLiteral("1"));
    EXPECT_FALSE(page->IsModified());

    // A cleared tick holds the actions back until it is saved, and the save drops that class's grants.
    page->cdsByClass.First();
    page->cdsByClass.Edit();
    page->cdsByClass.FieldByName(QStringLiteral("Select"))->SetAsString(QStringLiteral("0"));
    page->cdsByClass.Post();

    page->UpdateActions();
    EXPECT_TRUE(page->IsModified());
    EXPECT_FALSE(page->actCopy->isEnabled());
    EXPECT_FALSE(page->actBZR->isEnabled());
    QTest::mouseClick(page->ckbBJKC, Qt::LeftButton);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("请先保存当前设置！")));
    EXPECT_FALSE(page->ckbBJKC->isChecked());
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(grants(), (QStringList{second + u'/' + course + QStringLiteral("/*")}));

    // By course: a row per course, the granted one first with its class.
    page->actCourse->trigger();
    EXPECT_EQ(page->ViewMode, 1);
    page->cdsByCourse.First();
    EXPECT_EQ(FieldText(page->cdsByCourse, "XKM"), course);
    EXPECT_EQ(page->cdsByCourse.FieldByName(QStringLiteral("BJCount"))->AsInteger(), 1);
    EXPECT_FALSE(page->actCourse->isEnabled());
    EXPECT_TRUE(page->actClass->isEnabled());

    // Reset as head teacher: his class's courses again.
    answers = {QMessageBox::Yes};
    page->actBZR->trigger();
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    const int opened = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM XX_BJKC WHERE BJBH = ? AND XN = ? AND XQ = ?"),
                                            {LedClass(kSchool), kYear, kTerm}).toInt();
    EXPECT_EQ(grants().size(), opened);
}

// A teacher who keeps the course set-up sets his colleagues' grade entry, not his own: on his own
// node he sees his grants, every action is off, the ticks stay as they are and the page says why.
TEST_F(RightsPages, AHolderWhoIsNoAdministratorChangesNoneOfHisOwnGrants)
{
    const TNaviNode self = MemberNode(kSchool, QLatin1String(server::demo::kSchool1User), "班主任组");
    server::rights::GrantFunctions(gateway->Db(), self.Level4Code, true, {1301});
    SignIn(server::demo::kSchool1User);
    auto* page = OpenPage<TRightKCManForm>("lblKC", 6);
    const auto enabled = [&] {
        page->UpdateActions();
        QStringList on;
        for (QAction* a : {page->actInsert, page->actCopy, page->actBZR, page->actCSH, page->actSave})
            if (a->isEnabled())
                on << a->text();
        return on;
    };
    ChooseNode(self);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_TRUE(teqa::hasRows(page->cdsByClass));
    EXPECT_EQ(FieldText(page->cdsByClass, "Select"), QStringLiteral("1")); // his grants are shown
    EXPECT_EQ(enabled(), QStringList());
    EXPECT_TRUE(page->dbgBJ->ReadOnly());
    EXPECT_EQ(page->lblInfo->text(), QStringLiteral("不能为自己设置成绩录入权限"));
    ShortCut(Qt::Key_I);
    EXPECT_EQ(modals, 0);

    ChooseNode(TeacherNode(kSchool, 6, "任课教师组"));
    EXPECT_EQ(enabled(), (QStringList{page->actInsert->text(), page->actCopy->text(), page->actBZR->text(), page->actCSH->text()}));
    EXPECT_FALSE(page->dbgBJ->ReadOnly());
    EXPECT_TRUE(page->lblInfo->text().isEmpty());
}

// Modules of the senior school; an empty list stops the load with its message.
TEST_F(RightsPages, GradeEntryByModule)
{
    SignIn(server::demo::kSchool3Admin);
    auto* page = OpenPage<TRightMKManForm>("lblMK", 7);
    const QString school = QString::fromLatin1(server::demo::kSchool3);
    const TNaviNode teacher = TeacherNode(school, 1);
    ChooseNode(teacher);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    page->cdsByClass.First();
    EXPECT_EQ(FieldText(page->cdsByClass, "Select"), QStringLiteral("1"));
    EXPECT_EQ(page->cdsByClass.FieldByName(QStringLiteral("MKCount"))->AsInteger(), 2);
    EXPECT_TRUE(page->actCourse->isEnabled());

    // Limited to class courses when the school has none: the message, and the index back on the node.
    gateway->Db().Exec(QStringLiteral("DELETE FROM XX_BJKC_MK WHERE XXDM = ?"), {school});
    selected.clear();
    QTest::mouseClick(page->ckbBJKC, Qt::LeftButton);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("教师任教班级不存在，无法设置教师任教模块。"))) << failures[0].toStdString();
    ASSERT_FALSE(selected.isEmpty());
    EXPECT_EQ(selected.last().Level4Code, teacher.Level4Code);
}

} // namespace

} // namespace admin_rights_class_tests
