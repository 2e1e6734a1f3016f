// The make-up page driven against the demo county's server in-process: a senior general student's
// module records and a vocational student's course grades changed into make-up grades, a row
// left with the ordinary grade type refused, an incomplete module row and a reviewed one kept.
#include "courses/tests/courses_fixture.h"

#include "core/DataUtils.h"
#include "courses/CjBkMFrm.h"
#include "courses/CjSFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/LinkSelectFrm.h"
#include "shell/PageDesc.h"

#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace make_up_pages_tests {

using namespace managetest;

namespace {

const QStringList kPages{QStringLiteral("TCjSelectForm"), QStringLiteral("TCjManXcForm"), QStringLiteral("TCjManGzForm"),
                         QStringLiteral("TCjBkManForm")};

class MakeUpPage : public CoursesTest {
protected:
    TCjBkManForm* Open()
    {
        SignIn(server::demo::kSchool3Admin);
        OpenFunction(kPages, QStringLiteral("成绩录入"), 1302);
        QTest::mouseClick(Page<TLinkSelectForm>(0)->Link("lblBK"), Qt::LeftButton);
        return Page<TCjBkManForm>(3);
    }
    QString Stored(const char* sql, const QVariantList& binds) { return gateway->Db().Scalar(QString::fromUtf8(sql), binds).toString(); }
    // The first student of the class, as the index names him under it.
    TNaviNode Student(const QString& bjbh, const QString& grade, const QString& kind)
    {
        const QList<QVariantList> r =
            gateway->Db().Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' ORDER BY BNBH LIMIT 1"), {bjbh});
        TNaviNode n;
        n.Level = 3;
        n.Level0Code = QString::fromLatin1(server::demo::kCounty);
        n.Level1Code = QString::fromLatin1(server::demo::kSchool3);
        n.Level2Code = bjbh;
        n.Level2Name = bjbh;
        n.GradeCode = grade;
        n.ClassKindCode = kind;
        n.Level3Code = r.value(0).value(0).toString();
        n.Level3Name = r.value(0).value(1).toString();
        return n;
    }
    static void Set(TClientDataSet& rows, const QList<std::pair<const char*, QString>>& values)
    {
        rows.Edit();
        for (const auto& [f, v] : values)
            rows.FieldByName(QLatin1String(f))->SetAsString(v);
        rows.Post();
    }
};

TEST_F(MakeUpPage, ASeniorStudentsModuleBecomesAMakeUpAndTheRulesStopTheRest)
{
    TCjBkManForm* page = Open();
    EXPECT_EQ(IndexLevels.NaviLevel4, 401);
    const TNaviNode student = Student(QStringLiteral("20233201"), QStringLiteral("32"), QStringLiteral("01"));
    ChooseNode(student);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_TRUE(page->ModuleMode);
    TClientDataSet& rows = page->cdsCJGzMod;
    ASSERT_TRUE(teqa::hasRows(rows));
    EXPECT_EQ(page->EditDataSet(), &rows);
    // This term's 数学 module, unreviewed.
    ASSERT_TRUE(rows.Locate(QStringLiteral("XKM;SFSH;XN"), QVariantList{QStringLiteral("030"), QStringLiteral("否"), kYear}));
    const QString idcj = FieldText(rows, "IDCJ");

    // Left the ordinary grade type, the change is refused at once.
    rows.Edit();
    rows.FieldByName(QStringLiteral("FS"))->SetAsString(QStringLiteral("70"));
    EXPECT_THROW(rows.Post(), std::exception);
    rows.Cancel();
    // Incomplete, it is stopped before it is sent; complete, it is stored as a make-up.
    Set(rows, {{"FS", QStringLiteral("70")}, {"CJLXM", QStringLiteral("1")}, {"ZYQK", QString()}});
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("学生%1的成绩和课程修习情况不完整，无法保存！").arg(student.Level3Name)});
    Set(rows, {{"ZYQK", QStringLiteral("按时完成")}, {"XF", QStringLiteral("3")}});
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("学生%1的学分信息不正确！请从下拉框中选择！").arg(student.Level3Name)});
    Set(rows, {{"XF", QStringLiteral("2")}});
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored("SELECT FS || '|' || CJLXM FROM XS_CJ WHERE ID = ?", {idcj}), QStringLiteral("70|1"));
    EXPECT_FALSE(page->IsModified());

    // A reviewed credit's records stay as they are: the server refuses the make-up.
    ASSERT_TRUE(rows.Locate(QStringLiteral("SFSH"), QStringLiteral("是")));
    const QString reviewed = FieldText(rows, "IDCJ"), before = Stored("SELECT FS FROM XS_CJ WHERE ID = ?", {reviewed});
    // Its cells take no input and say why; the other modules' do.
    TDataSetModel& model = *page->dbgResult2->Model();
    const int fs = model.ColumnOfField(QStringLiteral("FS"));
    for (int row = 0; row < rows.RowCount(); ++row) {
        const bool locked = rows.TextAt(row, rows.FieldByName(QStringLiteral("SFSH"))->Index()) == QStringLiteral("是");
        EXPECT_EQ(bool(model.flags(model.index(row, fs)) & Qt::ItemIsEditable), !locked) << row;
        EXPECT_EQ(model.data(model.index(row, fs), Qt::ToolTipRole).toString(), locked ? QStringLiteral("成绩已审核不能修改!") : QString())
            << row;
    }
    Set(rows, {{"FS", QStringLiteral("61")}, {"CJLXM", QStringLiteral("3")}});
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].endsWith(QStringLiteral("成绩已审核不能修改!"))) << failures[0].toStdString();
    EXPECT_EQ(Stored("SELECT FS FROM XS_CJ WHERE ID = ?", {reviewed}), before);
}

TEST_F(MakeUpPage, AVocationalStudentsCourseGradeBecomesAnAbsence)
{
    TCjBkManForm* page = Open();
    const TNaviNode student = Student(QStringLiteral("20243104"), QStringLiteral("31"), QStringLiteral("31"));
    ChooseNode(student);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    ASSERT_FALSE(page->ModuleMode);
    TClientDataSet& rows = page->cdsCjXcMod;
    ASSERT_TRUE(teqa::hasRows(rows));
    const QString id = FieldText(rows, "ID");
    Set(rows, {{"FS", QString()}, {"ZHPJ", QString()}, {"CJLXM", QStringLiteral("4")}});
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("分数不能为空！")});
    Set(rows, {{"ZHPJ", QStringLiteral("0")}});
    failures.clear();
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_EQ(Stored("SELECT CJLXM || '|' || ZHPJ FROM XS_CJ WHERE ID = ?", {id}), QStringLiteral("4|0"));

    // After a save the cursor stands on the row it was saved on.
    ASSERT_GE(rows.RecordCount(), 3);
    rows.SetRecNo(3);
    Set(rows, {{"FS", QString()}, {"ZHPJ", QStringLiteral("0")}, {"CJLXM", QStringLiteral("4")}});
    ShortCut(Qt::Key_S);
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(rows.RecNo(), 3);
}

// A save refused at a row leaves the cursor on that row, wherever the user was, so that what the
// message asks for is in view; once corrected, the save goes through.
TEST_F(MakeUpPage, ARefusedSaveStaysOnTheRefusedRow)
{
    TCjBkManForm* page = Open();
    ChooseNode(Student(QStringLiteral("20243104"), QStringLiteral("31"), QStringLiteral("31")));
    TClientDataSet& rows = page->cdsCjXcMod;
    ASSERT_GE(rows.RecordCount(), 3);
    rows.SetRecNo(2);
    Set(rows, {{"FS", QString()}, {"ZHPJ", QString()}, {"CJLXM", QStringLiteral("4")}});
    rows.SetRecNo(3);
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_EQ(failures, QStringList{QStringLiteral("分数不能为空！")});
    EXPECT_EQ(rows.RecNo(), 2);
    EXPECT_TRUE(page->dbgResult->isEnabled());
    Set(rows, {{"ZHPJ", QStringLiteral("0")}});
    failures.clear();
    ShortCut(Qt::Key_S);
    EXPECT_TRUE(failures.isEmpty()) << failures.join(u'\n').toStdString();
    EXPECT_FALSE(page->IsModified());
}

} // namespace

} // namespace make_up_pages_tests
