// The module grade entry driven as its users would against the demo county's server in-process:
// a teacher's module grades of 高二(1)班 stored together with the study record and credit, the
// save's checks, a reviewed row locked, another module's records untouched, and the batch-setting
// and credit-type dialogs.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "courses/CjMGzFrm.h"
#include "courses/CjSFrm.h"
#include "shell/LinkSelectFrm.h"
#include "courses/CjShFrm.h"
#include "courses/InitCjGzEditFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/PageDesc.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridPickList.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace module_grade_pages_tests {

using namespace managetest;

namespace {

const QStringList kPages{QStringLiteral("TCjSelectForm"), QStringLiteral("TCjManXcForm"), QStringLiteral("TCjManGzForm")};
const QString kSchool3 = QString::fromLatin1(server::demo::kSchool3);
const QString kMathsClass = QStringLiteral("20233201"); // 高二(1)班, whose 数学 xx3user teaches

class ModuleGradePages : public CoursesTest {
protected:
    TCjManGzForm* OpenEntry()
    {
        OpenFunction(kPages, QStringLiteral("成绩录入"), 1302);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblMK"), Qt::LeftButton);
        return Page<TCjManGzForm>(2);
    }
    // The node of the class's opening of the course's third compulsory module: course, module and
    // type in level 2, named as the school named the module.
    TNaviNode ModuleClass(const QString& xkm, const QString& bjbh = kMathsClass)
    {
        const QString moduleName = Stored("SELECT MKSM FROM XX_KC_MK WHERE XXDM = ? AND XKM = ? AND MKM = '003'", {kSchool3, xkm});
        TNaviNode n;
        n.Level = 3;
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Code = kSchool3;
        n.Level1Name = QString::fromUtf8(server::demo::kSchool3Name);
        n.Level2Code = xkm + QStringLiteral("0031");
        n.Level2Name = moduleName;
        n.Level3Code = bjbh;
        n.Level3Name = QStringLiteral("高二(1)班");
        return n;
    }
    QString Stored(const char* sql, const QVariantList& binds) { return gateway->Db().Scalar(QString::fromUtf8(sql), binds).toString(); }
    int Count(const char* sql, const QVariantList& binds) { return Stored(sql, binds).toInt(); }
    // Every study field and the score of the current row.
    static void Fill(TClientDataSet& rows, const QString& fs)
    {
        rows.Edit();
        const std::pair<const char*, QString> values[] = {{"FS", fs},
                                                          {"XXTD", QStringLiteral("认真")},
                                                          {"ZYQK", QStringLiteral("按时完成")},
                                                          {"XXKS", QStringLiteral("36")},
                                                          {"QQKS", QStringLiteral("0")},
                                                          {"QQQK", QStringLiteral("无缺勤")}};
        for (const auto& [f, v] : values)
            rows.FieldByName(QLatin1String(f))->SetAsString(v);
        rows.Post();
    }
};

TEST_F(ModuleGradePages, ATeacherStoresAModulesRecordsAndTheSaveChecksThem)
{
    SignIn(server::demo::kSchool3User);
    TCjManGzForm* page = OpenEntry();
    EXPECT_EQ(IndexLevels.NaviLevel3, 330);
    EXPECT_EQ(IndexLevels.NaviLevel4, 425);
    EXPECT_EQ(page->XSCJData.ExamTypeCode, QStringLiteral("24"));
    ChooseNode(ModuleClass(QStringLiteral("030")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = page->Rows;
    const int students = Count("SELECT COUNT(*) FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01'", {kMathsClass});
    ASSERT_EQ(rows.RecordCount(), students);
    EXPECT_EQ(page->Xkm, QStringLiteral("030"));
    EXPECT_EQ(page->Mkm, QStringLiteral("003"));
    EXPECT_EQ(page->Xflxm, QStringLiteral("1"));
    // Enter goes down the class and stays on its last student.
    rows.First();
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(rows.RecNo(), 2);
    rows.Last();
    QTest::keyClick(page->dbgResult, Qt::Key_Return);
    EXPECT_EQ(rows.RecNo(), students);
    EXPECT_EQ(rows.RecordCount(), students);
    // The demo's records of this term are merged into the rows; the credits' choices follow the row.
    rows.First();
    const QString xh = FieldText(rows, "XH");
    EXPECT_NE(FieldText(rows, "IDXF"), QStringLiteral("0"));
    EXPECT_NE(FieldText(rows, "IDCJ"), QStringLiteral("0"));
    EXPECT_EQ(FieldText(rows, "XF_MAX"), QStringLiteral("2"));
    EXPECT_EQ(PickList(page->dbgResult, QStringLiteral("XF")), (QStringList{"0", "2"}));
    const int otherModules = Count("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND NOT (XKM = '030' AND FXM = '003')", {xh});
    ASSERT_GT(otherModules, 0);

    // The save's checks over the changed rows: nothing is sent before all pass.
    struct Case {
        const char* Field;
        const char* Value;
        QString Refusal;
    };
    const QString name = FieldText(rows, "XM");
    const Case refused[] = {{"FS", "101", QStringLiteral("学生%1的成绩\"101\"不对：必修课和选修IA,IB模块成绩必须输入0-100之间的分数！").arg(name)},
                            {"FS", "A", QStringLiteral("学生%1的成绩\"A\"不对：必修课和选修IA,IB模块成绩必须输入0-100之间的分数！").arg(name)},
                            {"FS", "80.5", QStringLiteral("学生%1的成绩\"80.5\"不对：必修课和选修IA,IB模块成绩必须输入0-100之间的分数！").arg(name)},
                            {"XF", "3", QStringLiteral("学生%1的学分\"3\"不对：请在下拉框中选择学分（0或2）！").arg(name)}};
    const QString before = Stored("SELECT FS FROM XS_CJ WHERE ID = ?", {FieldText(rows, "IDCJ")});
    for (const Case& c : refused) {
        failures.clear();
        Fill(rows, QStringLiteral("90"));
        rows.Edit();
        rows.FieldByName(QLatin1String(c.Field))->SetAsString(QLatin1String(c.Value));
        rows.Post();
        ShortCut(Qt::Key_S);
        EXPECT_EQ(failures, QStringList{c.Refusal}) << c.Field << " " << c.Value;
        EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE ID = ?", {FieldText(rows, "IDCJ")}), before);
        page->CancelData();
    }
    // An incomplete row asks once; No sends nothing.
    failures.clear();
    rows.First();
    rows.Edit();
    rows.FieldByName(QStringLiteral("QQQK"))->Clear();
    rows.FieldByName(QStringLiteral("FS"))->SetAsString(QStringLiteral("77"));
    rows.Post();
    answers = {QMessageBox::No};
    messages.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(messages, QStringList{QStringLiteral("部分学生的成绩和课程修习情况未录入完整，可能无法通过学分审核，是否继续?")});
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE ID = ?", {FieldText(rows, "IDCJ")}), before);
    EXPECT_TRUE(page->IsModified());
    page->CancelData();

    // A complete row is stored as its three records, stamped by the server; no other module's moves.
    Fill(rows, QStringLiteral("96"));
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'", {xh}), QStringLiteral("96"));
    EXPECT_EQ(Stored("SELECT QQQK FROM XS_KCXX WHERE XH = ? AND XKM = '030' AND MKM = '003'", {xh}), QStringLiteral("无缺勤"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE XH = ? AND XKM = '030' AND MKM = '003'", {xh}), 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND NOT (XKM = '030' AND FXM = '003')", {xh}), otherModules);
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), xh));
    EXPECT_EQ(FieldText(rows, "FS"), QStringLiteral("96"));

    // Reviewed, the row refuses every edit and the delete.
    gateway->Db().Exec(QStringLiteral("UPDATE XS_ZHSJ_XF SET SFSH = '是' WHERE XH = ? AND XKM = '030' AND MKM = '003'"), {xh});
    ChooseNode(ModuleClass(QStringLiteral("030")));
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), xh));
    EXPECT_EQ(FieldText(rows, "SFSH"), QStringLiteral("是"));
    failures.clear();
    rows.Edit();
    rows.FieldByName(QStringLiteral("FS"))->SetAsString(QStringLiteral("10"));
    EXPECT_THROW(rows.Post(), std::exception);
    rows.Cancel();
    answers = {QMessageBox::Yes};
    ShortCut(Qt::Key_D);
    EXPECT_EQ(failures, QStringList{QStringLiteral("该条记录已审核通过，不能修改")});
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'", {xh}), QStringLiteral("96"));
}

TEST_F(ModuleGradePages, BatchSettingAndTheCreditTypeDialog)
{
    SignIn(server::demo::kSchool3Admin);
    TCjManGzForm* page = OpenEntry();
    ChooseNode(ModuleClass(QStringLiteral("030")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    TClientDataSet& rows = page->Rows;
    ASSERT_TRUE(teqa::hasRows(rows));

    // "学分" offers 0 and the module's credits; a grade type is set as its code, one the table
    // lacks as none; "修习课时" has no code table to maintain; each sets every ticked student.
    QStringList credits;
    drive = [&](QDialog& d) {
        auto& form = dynamic_cast<TInitCjGzEditForm&>(d);
        form.Radios[1]->click();
        for (int i = 0; i < form.cobInit->count(); ++i)
            credits << form.cobInit->itemText(i);
        form.Radios[2]->click();
        form.cobInit->setEditText(QStringLiteral("不是成绩类型"));
        answers = {QMessageBox::Yes, QMessageBox::Yes, QMessageBox::Yes};
        form.btnInit->click();
        rows.First();
        EXPECT_EQ(FieldText(rows, "CJLXM"), QString());
        form.cobInit->setEditText(QStringLiteral("缺考"));
        form.btnInit->click();
        form.Radios[5]->click();
        form.btnMan->click();
        form.Radios[3]->click();
        form.cobInit->setEditText(QStringLiteral("认真"));
        form.btnInit->click();
        return int(QDialog::Rejected);
    };
    page->actInit->trigger();
    drive = nullptr;
    EXPECT_EQ(credits, (QStringList{"0", "2"}));
    EXPECT_EQ(failures, QStringList{QStringLiteral("修习课时没有相应的代码表，请直接输入初始化值！")});
    int set = 0;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (FieldText(rows, "SFSH") == QStringLiteral("是"))
            continue;
        ++set;
        EXPECT_EQ(FieldText(rows, "CJLXM"), QStringLiteral("4"));
        EXPECT_EQ(FieldText(rows, "XXTD"), QStringLiteral("认真"));
    }
    EXPECT_GT(set, 0);
    page->CancelData();

    // 数学's modules keep their type; 信息技术's may be elective IB, offered beside compulsory only.
    failures.clear();
    page->actXFLX->trigger();
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("本模块课程不允许修改学分类型"))) << failures[0].toStdString();
    ChooseNode(ModuleClass(QStringLiteral("090")));
    ASSERT_TRUE(teqa::hasRows(rows));
    QStringList offered;
    drive = [&](QDialog& d) {
        auto& form = dynamic_cast<TCjModXflxForm&>(d);
        for (int i = 0; i < form.cobXFLX->count(); ++i)
            offered << form.cobXFLX->itemData(i).toString();
        EXPECT_EQ(form.cobXFLX->currentText(), QStringLiteral("必修"));
        form.cobXFLX->setCurrentIndex(form.cobXFLX->findData(QStringLiteral("3")));
        EXPECT_TRUE(form.rbAll->isChecked());
        return int(QDialog::Accepted);
    };
    answers = {QMessageBox::Yes};
    page->actXFLX->trigger();
    drive = nullptr;
    EXPECT_EQ(offered, (QStringList{"1", "3"}));
    for (rows.First(); !rows.Eof(); rows.Next())
        EXPECT_EQ(FieldText(rows, "XFLXM"), FieldText(rows, "SFSH") == QStringLiteral("是") ? QStringLiteral("1") : QStringLiteral("3"));
}

// The review: a credit is reviewed only with its score (and, where the county asks, the whole
// study record), stamped with the reviewer; the entry page then shows it locked; taken back, it
// is free again.
// The selector states a credit's conditions in full, each paragraph as written.
TEST_F(ModuleGradePages, TheReviewSelectorShowsTheFourParagraphs)
{
    SignIn(server::demo::kSchool3Admin);
    OpenFunction({QStringLiteral("TCjShSelectForm"), QStringLiteral("TCjShManForm")}, QStringLiteral("高中新课程学分审核"), 1304);
    const QLabel* explain = Page<TLinkSelectForm>(0)->findChild<QLabel*>(QStringLiteral("lblRDExplain"));
    ASSERT_TRUE(explain);
    const QStringList shown = explain->text().split(u'\n');
    for (const char* paragraph :
         {"高中新课程学分认定的基本条件是：(1)达到一定的课程修习时间(不少于规定学时的2/3)；(2)在学习过程中有良好的表现(依据学习过程记录、"
          "学习成果、学生互评及教师评价等)；(3)参加学校组织的考试（或考查）并成绩合格。",
          "语言与文学、数学、人文与社会、科学、技术、艺术、体育与健康七个学习领域课程学分认定的基本条件是：⑴修习该模块的学时达到规定要求的以上；"
          "⑵学生在课程修习过程中的表现良好，作业基本上按时、独立完成；(3)参加学校组织的考试或考查，成绩合格。",
          "选修Ⅱ课程的学分认定，主要依据学生的修习时间、过程表现以及学习成绩(成果)。",
          "学分认定前请确认在系统中已登记了学生模块测试成绩和课程修习记录。学分任定和审核在学生学完模块后的当前学期进行，如是跨学期课程，"
          "应在最后一学期进行。"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(paragraph))) << paragraph;
    EXPECT_EQ(shown.size(), 4);
}

TEST_F(ModuleGradePages, TheReviewTicksCreditsWithTheirScoreAndTakesThemBack)
{
    SignIn(server::demo::kSchool3Admin);
    OpenFunction({QStringLiteral("TCjShSelectForm"), QStringLiteral("TCjShManForm")}, QStringLiteral("高中新课程学分审核"), 1304);
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblRD"), Qt::LeftButton);
    auto* page = Page<TCjShManForm>(1);
    EXPECT_EQ(page->XSCJData.PageCaption, QStringLiteral("%1学年%2学期高中模块学分审核").arg(kYear, kTerm));
    ChooseNode(ModuleClass(QStringLiteral("030")));
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_TRUE(page->lblHint->text().startsWith(QStringLiteral("本模块学分: 2个"))) << page->lblHint->text().toStdString();
    TClientDataSet& rows = page->Rows;
    ASSERT_TRUE(teqa::hasRows(rows));
    const auto reviewed = [this](const char* sfsh) {
        return Count("SELECT COUNT(*) FROM XS_ZHSJ_XF f JOIN XS_JBXX s ON s.XH = f.XH WHERE s.BJBH = ? AND f.XKM = '030' AND f.MKM = '003' "
                     "AND f.SFSH = ?",
                     {kMathsClass, QString::fromUtf8(sfsh)});
    };
    const int credits = reviewed("否");
    ASSERT_GT(credits, 0);

    // A student without a score cannot be ticked; nothing is sent.
    rows.First();
    const QString xh = FieldText(rows, "XH"), name = FieldText(rows, "XM");
    gateway->Db().Exec(QStringLiteral("UPDATE XS_CJ SET FS = NULL WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'"), {xh});
    ChooseNode(ModuleClass(QStringLiteral("030")));
    page->actSelect->trigger();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("学生%1尚未录入模块成绩，不能审核通过!").arg(name)});
    EXPECT_EQ(reviewed("是"), 0);
    page->CancelData();

    // Every other one is reviewed by the reviewer; the entry page shows the row reviewed.
    failures.clear();
    for (rows.First(); !rows.Eof(); rows.Next()) {
        if (FieldText(rows, "XH") == xh)
            continue;
        rows.Edit();
        rows.FieldByName(QStringLiteral("SFSH"))->SetAsString(QStringLiteral("是"));
        rows.Post();
    }
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(reviewed("是"), credits - 1);
    EXPECT_EQ(Count("SELECT COUNT(DISTINCT SHUser) FROM XS_ZHSJ_XF WHERE XKM = '030' AND MKM = '003' AND SFSH = '是' AND SHUser = ?",
                    {Stored("SELECT USER_FULL_NM FROM SYS_USER WHERE USER_NM = ?", {QStringLiteral("xx3admin")})}),
              1);
    // After a save the cursor stands on the row it was saved on.
    rows.SetRecNo(2);
    rows.Edit();
    rows.FieldByName(QStringLiteral("BZ"))->SetAsString(QStringLiteral("期末认定"));
    rows.Post();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(rows.RecNo(), 2);

    // Where the county asks for the whole study record, one lacking the homework stays unreviewed.
    gateway->Db().Exec(QStringLiteral("INSERT INTO SYS_CONFIG (CONFIG_KEY, CONFIG_VALUE) VALUES ('SF_KCXX_NOTEMPTY', '是')"));
    gateway->Db().Exec(QStringLiteral("UPDATE XS_CJ SET FS = '80' WHERE XH = ? AND KSLXM = '24' AND XKM = '030' AND FXM = '003'"), {xh});
    gateway->Db().Exec(QStringLiteral("UPDATE XS_KCXX SET ZYQK = NULL WHERE XH = ? AND XKM = '030' AND MKM = '003'"), {xh});
    page->actReturn->trigger();
    QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblRD"), Qt::LeftButton);
    EXPECT_TRUE(page->StudyRecordRequired);
    ChooseNode(ModuleClass(QStringLiteral("030")));
    ASSERT_TRUE(rows.Locate(QStringLiteral("XH"), xh));
    rows.Edit();
    rows.FieldByName(QStringLiteral("SFSH"))->SetAsString(QStringLiteral("是"));
    rows.Post();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("学生%1的课程修习情况未录入完整，不能审核通过!").arg(name)});
    page->CancelData();

    // Taken back, every credit is free again and its reviewer gone.
    failures.clear();
    page->actUnSelect->trigger();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(reviewed("是"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM XS_ZHSJ_XF WHERE XKM = '030' AND MKM = '003' AND SHUser IS NOT NULL AND SHUser <> ''", {}), 0);
}

} // namespace

} // namespace module_grade_pages_tests
