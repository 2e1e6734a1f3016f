// The evaluation routines: the merge of the display into the rows that are saved, the levels
// checked and derived through the server's checks, the class's limit, the counts dialog, and the
// selectors' records.
#include "evaluation/tests/evaluation_fixture.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "evaluation/PjData.h"
#include "evaluation/PjResultInfoFrm.h"
#include "evaluation/PjSelectFrm.h"
#include "evaluation/PjUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QLabel>
#include <QTest>

// Its own namespace: the test files of a binary are compiled together.
namespace pj_utils_tests {

using namespace managetest;

namespace {

const QString kSchool = QString::fromLatin1(server::demo::kSchool3);
const QString kFirst = QStringLiteral("20223301"); // 高三(1)班: at its A limit of 12 in 音乐鉴赏

// A dataset of text fields with these rows (one text per field, "" for null).
void Make(TClientDataSet& ds, const QStringList& fields, const QList<QStringList>& rows)
{
    for (const QString& f : fields)
        ds.AddField(f, ftString, 40);
    ds.CreateDataSet();
    for (const QStringList& r : rows) {
        ds.Append();
        for (int i = 0; i < fields.size(); ++i)
            if (!r.value(i).isEmpty())
                ds.FieldByName(fields[i])->SetAsString(r[i]);
        ds.Post();
    }
    ds.MergeChangeLog();
}

QString ValueOf(TClientDataSet& ds, const QString& xh, const char* field)
{
    return ds.Locate(QStringLiteral("XH"), xh) ? FieldText(ds, field) : QStringLiteral("<none>");
}

class PjUtilsTest : public EvaluationTest {
protected:
    // The class's students as a display with their levels of the item (A for every one in
    // withA, else the given level).
    void Display(TClientDataSet& ds, const QStringList& fields, int students)
    {
        QList<QStringList> rows;
        for (const QVariantList& r : gateway->Db().Rows(QStringLiteral("SELECT XH, XM FROM XS_JBXX WHERE BJBH = ? AND XSZT = '01' "
                                                                       "ORDER BY BNBH, XH"),
                                                        {kFirst})) {
            if (rows.size() == students)
                break;
            rows << QStringList{r[0].toString(), r[1].toString()};
        }
        Make(ds, QStringList{QStringLiteral("XH"), QStringLiteral("XM")} + fields, rows);
    }
};

TEST_F(PjUtilsTest, MergeEditsFindsByExactNumberAddsWithDefaultsAndDropsClearedLevels)
{
    SysInfo.UserName = QStringLiteral("教务员");
    SysInfo.ServerDate = QStringLiteral("2024-11-20");
    SysInfo.SXM = QStringLiteral("470102");
    const QStringList shown{"XH", "JFDJSM", "BZ", "XGR", "XGRQ", "BS", "ISSEND", "LRR", "LRRQ", "XN", "XQ", "SFSH"};
    TClientDataSet display, rows;
    Make(display, shown,
         {{"s1", "A", "", "", "", "2", "2", "", "", "", "", "否"},   // a stored row changed
          {"S1", "E", "新", "", "", "1", "1"},                        // another student: the number is exact
          {"s3", "", "", "王", "2024/09/01", "2", "2", "王", "2024/09/01", "2024/2025", "上", "否"}}); // level cleared
    Make(rows, {"XH", "JFDJSM", "BZ", "XGR", "XGRQ", "BS", "ISSEND", "SXM", "XXDM", "XN", "XQ", "NJM", "LRR", "LRRQ", "SFSH",
                "LRXXMC", "GUID_ID", "PJFLGZM"},
         {{"s1", "P", "", "", "", "0", "0", "470102", "X1", "2024/2025", "上", "33", "李", "", "否", "一高中", "G1", "1110"},
          {"s3", "P", "", "", "", "0", "0", "470102", "X1", "2024/2025", "上", "33", "李", "", "否", "一高中", "G3", "1110"}});
    const QStringList listed{"XH", "JFDJSM", "BZ", "XGR", "XGRQ", "BS", "ISSEND"};
    PjUtils::MergeEvaluationRows(display, rows, listed, QStringLiteral("X1"), QStringLiteral("一高中"), QStringLiteral("33"),
                                 QStringLiteral("2024/2025"), QStringLiteral("上"));
    PjUtils::SetFieldInAllRows(rows, QStringLiteral("PJFLGZM"), QStringLiteral("1120"));
    PjUtils::DeleteRowsWithEmptyField(rows, QStringLiteral("JFDJSM"));

    ASSERT_EQ(rows.RecordCount(), 2);
    EXPECT_EQ(ValueOf(rows, "s1", "JFDJSM"), QStringLiteral("A"));
    EXPECT_EQ(ValueOf(rows, "s1", "LRR"), QStringLiteral("李")); // a stored row keeps who entered it
    EXPECT_EQ(ValueOf(rows, "s1", "BS"), QStringLiteral("2"));
    // The new row: the term's defaults, then the display's flags over them.
    EXPECT_EQ(ValueOf(rows, "S1", "JFDJSM"), QStringLiteral("E"));
    EXPECT_EQ(ValueOf(rows, "S1", "BS"), QStringLiteral("1"));
    EXPECT_EQ(ValueOf(rows, "S1", "ISSEND"), QStringLiteral("1"));
    EXPECT_EQ(ValueOf(rows, "S1", "SFSH"), QStringLiteral("否"));
    EXPECT_EQ(ValueOf(rows, "S1", "XXDM") + ValueOf(rows, "S1", "NJM") + ValueOf(rows, "S1", "LRXXMC"), QStringLiteral("X133一高中"));
    EXPECT_EQ(ValueOf(rows, "S1", "LRR"), QStringLiteral("教务员"));
    EXPECT_EQ(ValueOf(rows, "S1", "GUID_ID").size(), 36);
    EXPECT_EQ(ValueOf(rows, "S1", "PJFLGZM"), QStringLiteral("1120"));
    // The cleared level deletes the stored row on save.
    EXPECT_EQ(ValueOf(rows, "s3", "XH"), QStringLiteral("<none>"));
    EXPECT_EQ(rows.ChangeCount(), 3);
    // The display: stamps on rows with a level, none on the cleared one.
    EXPECT_EQ(ValueOf(display, "S1", "LRR") + ValueOf(display, "S1", "XN") + ValueOf(display, "S1", "SFSH"),
              QStringLiteral("教务员2024/2025否"));
    EXPECT_EQ(ValueOf(display, "s3", "LRR") + ValueOf(display, "s3", "XGR") + ValueOf(display, "s3", "XN") + ValueOf(display, "s3", "SFSH"),
              QString());
}

TEST_F(PjUtilsTest, TextBeforeParenKeepsOnlyANumberFollowedByItsRemark)
{
    const QList<QPair<const char*, const char*>> cases{{"78(良)", "78"}, {"(78)", ""}, {"78", ""}, {"", ""}, {"8((", "8"}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PjUtils::TextBeforeParen(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST_F(PjUtilsTest, ValidationUpperCasesLevelsStopsAtTheFirstBadRowAndTheServerHoldsTheLimit)
{
    TClientDataSet display;
    Display(display, {"JFDJSM", "SELECT1", "SELECT2", "SELECT3"}, 3);
    display.First();
    display.Edit();
    display.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(QStringLiteral("a"));
    display.Post();
    PjUtils::ValidateSmysRows(display, QStringLiteral("1110"));
    display.First();
    EXPECT_EQ(FieldText(display, "JFDJSM"), QStringLiteral("A"));

    // 3200 takes only P and E: the second row stops the run, the first is already upper-cased.
    TClientDataSet experiments;
    Display(experiments, {"JFDJSM"}, 3);
    const QStringList levels{"p", "A", "E"};
    int i = 0;
    for (experiments.First(); !experiments.Eof(); experiments.Next()) {
        experiments.Edit();
        experiments.FieldByName(QStringLiteral("JFDJSM"))->SetAsString(levels[i++]);
        experiments.Post();
    }
    experiments.Last();
    experiments.Prior();
    const QString second = FieldText(experiments, "XM");
    try {
        PjUtils::ValidateLdjnRows(experiments, QStringLiteral("3200"));
        ADD_FAILURE() << "A was taken for an experiment";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), protocol::WrongLevelText(*protocol::FindEvaluationItem(QStringLiteral("3200")), second));
    }
    experiments.First();
    EXPECT_EQ(FieldText(experiments, "JFDJSM"), QStringLiteral("P"));
    EXPECT_FALSE(TNormalForm::ProgressShown());

    // Thirteen A in a class of forty with 30%: refused before anything is saved; twelve pass.
    TClientDataSet many;
    Display(many, {"JFDJSM"}, 13);
    PjUtils::SetFieldInAllRows(many, QStringLiteral("JFDJSM"), QStringLiteral("A"));
    try {
        PjUtils::CheckEvaluationLimits(many, kSchool, QStringLiteral("33"), kFirst, QStringLiteral("1110"));
        ADD_FAILURE() << "thirteen A were taken";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("A等比例不能超过30%（本班最多12人，现为13人）"))) << e.message().toStdString();
    }
    many.Last();
    many.Delete();
    PjUtils::CheckEvaluationLimits(many, kSchool, QStringLiteral("33"), kFirst, QStringLiteral("1110"));
}

TEST_F(PjUtilsTest, DerivedLevelsComeFromTheServerAndOnlyTheDomainsLevelsAreKept)
{
    TClientDataSet display, answer;
    Display(display, {"JFDJSM", "DD_YY", "DD_MS", "SELECT1", "SELECT2", "SELECT3"}, 2);
    display.First();
    SetFieldValues(display, {QStringLiteral("DD_YY"), QStringLiteral("DD_MS")}, {QStringLiteral("A"), QStringLiteral("A")});
    display.Post();
    display.Next();
    SetFieldValues(display, {QStringLiteral("DD_YY"), QStringLiteral("JFDJSM")}, {QStringLiteral("P"), QStringLiteral("E")});
    display.Post();
    PjUtils::DeriveSmysGrades(display, answer, QStringLiteral("1000"));
    display.First();
    EXPECT_EQ(FieldText(display, "JFDJSM"), QStringLiteral("A"));
    display.Next();
    EXPECT_EQ(FieldText(display, "JFDJSM"), QString()); // a component missing: no level
    // 1110 from the criteria ticked.
    display.First();
    SetFieldValues(display, {QStringLiteral("SELECT1"), QStringLiteral("SELECT2"), QStringLiteral("SELECT3")},
                   {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("是")});
    display.Post();
    EXPECT_EQ(PjUtils::CheckValues(display, '1', QStringLiteral("1110"), false), QStringList{QStringLiteral("101")});
    PjUtils::DeriveSmysGrades(display, answer, QStringLiteral("1110"));
    display.First();
    EXPECT_EQ(FieldText(display, "JFDJSM"), QStringLiteral("P"));
}

TEST_F(PjUtilsTest, TheCountsDialogShowsTheMaximaEachClassAndTheGradesTotal)
{
    EXPECT_EQ(PjResultInfo::MaximumText(41, QStringLiteral("30")), QStringLiteral("12人(30%)"));
    EXPECT_EQ(PjResultInfo::MaximumText(10, QStringLiteral("25")), QStringLiteral("2人(25%)"));
    EXPECT_EQ(PjResultInfo::MaximumText(10, QString()), QStringLiteral("不限制"));
    EXPECT_EQ(PjResultInfo::TotalText(0, 0), QStringLiteral("0 (0.00%)"));
    EXPECT_EQ(PjResultInfo::CountOf(QStringLiteral(" 12 (30.00%)")), 12);
    EXPECT_EQ(PjResultInfo::CountOf(QStringLiteral("(3)")), 0);

    TPjResultInfoForm form;
    form.SchoolCode = kSchool;
    form.GradeCode = QStringLiteral("33");
    form.ItemCode = QStringLiteral("1110");
    form.LoadData();
    // Of the grade's 160 students as the server counts them (the table shows its 120 general ones).
    EXPECT_EQ(form.lblA->text(), QStringLiteral("48人(30%)"));
    EXPECT_EQ(form.lblE->text(), QStringLiteral("8人(5%)"));
    ASSERT_EQ(form.cdsBL.RecordCount(), 4); // three general classes and the total
    form.cdsBL.First();
    EXPECT_EQ(FieldText(form.cdsBL, "A_BL"), QStringLiteral("12(30.00%)"));
    form.cdsBL.Last();
    EXPECT_EQ(FieldText(form.cdsBL, "BJMC"), QStringLiteral("全年级"));
    EXPECT_EQ(FieldText(form.cdsBL, "XSS"), QStringLiteral("120"));
    EXPECT_EQ(FieldText(form.cdsBL, "W_COUNT"), QStringLiteral("50"));
    EXPECT_EQ(FieldText(form.cdsBL, "A_BL"), QStringLiteral("12 (10.00%)"));
    EXPECT_EQ(form.cdsBL.ChangeCount(), 0);
    EXPECT_FALSE(TNormalForm::ProgressShown());
}

TEST_F(PjUtilsTest, ALinkHandsItsPageTheRecordAndLeavesWhatItDoesNotSet)
{
    OpenFunction({QStringLiteral("TPjTncsSelectForm"), QStringLiteral("TPjTncsManForm"), QStringLiteral("TPjTncsZhManForm")},
                 QStringLiteral("体能测试"), 1422);
    auto* selector = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
    ASSERT_TRUE(selector) << (Page<TNormalForm>(0) ? Page<TNormalForm>(0)->metaObject()->className() : "none");
    ASSERT_TRUE(selector->Link("lblCS1"));
    QTest::mouseClick(selector->Link("lblCS1"), Qt::LeftButton);
    EXPECT_EQ(panel->ActivePageIndex, 1);
    auto* placeholder = Page<TNormalForm>(1); // the fitness pages are the sports-and-health area's
    placeholder->TargetPage = 0;
    placeholder->PageParam = nullptr;
    placeholder->SwitchPage();
    ASSERT_TRUE(selector->Link("lblZP"));
    QTest::mouseClick(selector->Link("lblZP"), Qt::LeftButton);
    EXPECT_EQ(selector->Handed<TPjData>()->Title, QStringLiteral("体能测试总评"));
    EXPECT_EQ(selector->Handed<TPjData>()->TestClass, QStringLiteral("1"));
    EXPECT_EQ(selector->Handed<TPjData>()->ItemKind, QStringLiteral("2"));
}

TEST_F(PjUtilsTest, EveryFunctionHasItsSelectorAndALinkSetsTitleAndItem)
{
    OpenFunction({QStringLiteral("TPjYySelectForm"), QStringLiteral("TPjYyBxManForm"), QStringLiteral("TPjYyXxManForm"),
                  QStringLiteral("TPjYymsZhManForm")},
                 QStringLiteral("音乐测评"), 1411);
    auto* music = qobject_cast<TLinkSelectForm*>(Page<TNormalForm>(0));
    ASSERT_TRUE(music && music->Link("lblXX"));
    QTest::mouseClick(music->Link("lblXX"), Qt::LeftButton);
    EXPECT_EQ(music->Handed<TPjData>()->Title, QStringLiteral("音乐选修模块测评"));
    EXPECT_EQ(music->Handed<TPjData>()->ItemCode, QStringLiteral("1120"));
    // Every function of the evaluation has its selector.
    for (const PjSelectors::Selector& s : PjSelectors::All())
        EXPECT_TRUE(Pages().isRegistered(QLatin1String(s.ClassName))) << s.ClassName;
    EXPECT_EQ(PjSelectors::All().size(), 18); // 1411 to 1444 (seventeen) and 1506
    // The title stands over its grey shadow, a little to the right and below.
    const auto* title = music->findChild<QLabel*>(QStringLiteral("lblTitle"));
    const auto* shadow = music->findChild<QLabel*>(QStringLiteral("lblTitle2"));
    ASSERT_TRUE(title && shadow);
    EXPECT_EQ(shadow->text(), title->text());
    EXPECT_GT(shadow->x(), title->x());
    EXPECT_GT(shadow->y(), title->y());
    EXPECT_LT(music->children().indexOf(const_cast<QLabel*>(shadow)), music->children().indexOf(const_cast<QLabel*>(title)));
    // The note stands at the bottom, not in the last link's explanation.
    auto* note = music->findChild<QLabel*>(QStringLiteral("lblNote"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->text().startsWith(QStringLiteral("注：音乐鉴赏模块"))) << note->text().toStdString();
    for (const QLabel* l : music->findChildren<QLabel*>()) {
        if (l != note) {
            EXPECT_FALSE(l->text().contains(QStringLiteral("注："))) << l->objectName().toStdString();
        }
    }
}

} // namespace
} // namespace pj_utils_tests
