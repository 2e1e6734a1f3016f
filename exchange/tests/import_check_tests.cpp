// The name-list check against the demo county's server in-process: its parameter refusals, and a
// sheet checked against the ticked classes of the chosen school, which writes nothing.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "exchange/ImportCheckFrm.h"
#include "exchange/ImportSheetView.h"
#include "exchange/tests/import_fixture.h"
#include "platform/dataset/ClientDataSet.h"
#include "server/core/Store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>

namespace import_check_tests {

using namespace managetest;

namespace {

using CheckForm = importtest::WithTemplate<TImportCheckForm>;

// Runs the check form on the base fixture's gateway. Tests prepare a form with Form(), narrow its
// classes with TickOnly() and step on with Next(); Record() supplies real students from the same
// database, so the sheet's expected values are never written out by hand.
class ImportCheck : public ManageTest {
protected:
    // The form is given this dataset's address. Forms are locals of the test bodies, so they are
    // gone before the fixture's members are destroyed.
    TClientDataSet target;
    QTemporaryDir files;

    void SetUp() override
    {
        ManageTest::SetUp();
        MakeImportCheckTarget(target);
    }
    // The form with the first school chosen and its classes listed, all ticked.
    std::unique_ptr<CheckForm> Form()
    {
        auto form = std::make_unique<CheckForm>(nullptr, QString(), QStringLiteral("学生名单校验"), QStringLiteral("xs_jbxx"),
                                                QStringLiteral("xsimport3.xls"), &target);
        // The order matters: findData can find the school's code only once the list is filled, and
        // cobXXSelect then lists the classes of the school that is current.
        form->FillSchools();
        form->cobXX->setCurrentIndex(form->cobXX->findData(kSchool));
        form->cobXXSelect();
        return form;
    }
    // Gives the first failure the step raised, or an empty string if it raised none. Empty does
    // not mean that the page moved on: answering "No" to the question gives it too.
    QString Next(TImportCheckForm& form)
    {
        failures.clear();
        UiSeams::Guard([&] { form.actSecondNextExecute(); });
        return failures.value(0);
    }
    // Sets every item one way or the other, so earlier ticks do not survive. A code that is not in
    // the list is passed over silently.
    static void TickOnly(TImportCheckForm& form, const QStringList& classes)
    {
        for (int i = 0; i < form.lvClass->count(); ++i) {
            QListWidgetItem* item = form.lvClass->item(i);
            item->setCheckState(classes.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
        }
    }
    // A student of the class whose name is his alone in the school: XM, BJMC, 年级, 户籍省县, 户口类别,
    // 户籍备注.
    QStringList Record(const QString& bjbh, int n = 0)
    {
        // The subquery keeps only names that occur once in the school, so a search by name alone
        // has one possible result. Ordering by XH makes n pick the same student on each run, and
        // different n different students. With no such row the returned list is empty.
        const QList<QVariantList> r = gateway->Db().Rows(
            QStringLiteral("SELECT s.XM, s.BJMC, nj.NJSM, hk.SXSM, hklb.HKLBSM, s.HKBZ FROM XS_JBXX s LEFT JOIN MB_NJ nj ON nj.NJM = s.NJM "
                           "LEFT JOIN MB_SX hk ON hk.SXM = s.HKSXM LEFT JOIN MB_HKLB hklb ON hklb.HKLBM = s.HKLBM "
                           "WHERE s.BJBH = ? AND s.XSZT = '01' AND (SELECT COUNT(*) FROM XS_JBXX t WHERE t.XXDM = s.XXDM AND t.XM = s.XM) = 1 "
                           "ORDER BY s.XH LIMIT 1 OFFSET ?"),
            {bjbh, n});
        QStringList out;
        for (const QVariant& v : r.value(0))
            out << v.toString();
        return out;
    }
};

} // namespace

TEST_F(ImportCheck, TheParametersAreRefusedOnTheTabThatNeedsThem)
{
    auto form = Form();
    ASSERT_GE(form->lvClass->count(), 3);
    EXPECT_EQ(form->cedtCount->text(), QStringLiteral("60"));
    struct Case {
        const char* count;
        bool refused;
    };
    // Both ends of the range are tried: 0 and 101 are refused, as is a blank, while 100 passes.
    for (const Case& c : {Case{"0", true}, Case{"101", true}, Case{"", true}, Case{"100", false}}) {
        form->cedtCount->setText(QLatin1String(c.count));
        // For the count that passes, the "No" keeps the wizard on this page, so the next checks
        // still start from it.
        answers = {QMessageBox::No};
        EXPECT_EQ(Next(*form) == QStringLiteral("班平均学生数不能为空或0且不能超过100"), c.refused) << c.count;
    }
    form->cedtCount->setText(QStringLiteral("60"));
    form->ckbXM->setChecked(false);
    form->ckbBJ->setChecked(true);
    // The class tab is put in front first, so that landing on the common tab proves the refusal
    // switched tabs.
    form->pgcParam->setCurrentWidget(form->tabClass);
    EXPECT_EQ(Next(*form), QStringLiteral("请先设置导入学生查找方式!"));
    EXPECT_EQ(form->pgcParam->currentWidget(), form->tabCommon);
    form->ckbXM->setChecked(true);
    form->actSelectAllNot->trigger();
    EXPECT_EQ(Next(*form), QStringLiteral("请选择要检查的班级!"));
    EXPECT_EQ(form->pgcParam->currentWidget(), form->tabClass);

    // Three classes of 60 allow 180 rows; "No" stays on the page.
    QStringList three;
    for (int i = 0; i < 3; ++i)
        three << form->lvClass->item(i)->data(Qt::UserRole).toString();
    // With the average set back to 60, three ticked classes give 3 * 60 = 180.
    TickOnly(*form, three);
    messages.clear();
    answers = {QMessageBox::No};
    EXPECT_EQ(Next(*form), QString());
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("最大记录数是180。"))) << messages.value(0).toStdString();
    EXPECT_TRUE(messages.value(0).contains(kSchoolName + QStringLiteral("3个班级")));
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("按\"姓名,班级\"字段")));
    // The limit is already stored when the question is asked, so it holds even though the answer
    // was "No".
    EXPECT_EQ(form->MaxCount, 180);
    EXPECT_EQ(form->pgcMain->currentWidget(), form->tabSecond);
    // Class names resolve against the chosen school's ticked classes, not an empty school's.
    EXPECT_EQ(form->SchoolCode, kSchool);
    EXPECT_EQ(form->cdsClass->RecordCount(), 3);
}

// Rows found by name within the chosen school: one that matches, one that differs in two columns;
// a student of an unticked class of the school is out of the check's range.
TEST_F(ImportCheck, ASheetIsComparedWithTheTickedClassesRecordsAndNothingIsWritten)
{
    // Another class of the same school, so that its student is ruled out by the ticks and not by
    // the school.
    const QString other = gateway->Db()
                              .Scalar(QStringLiteral("SELECT MIN(BJBH) FROM XS_JBXX WHERE XXDM = ? AND BJBH <> ? AND XSZT = '01'"),
                                      {kSchool, kClass})
                              .toString();
    const QStringList same = Record(kClass, 0), differs = Record(kClass, 1), outside = Record(other, 0);
    ASSERT_EQ(same.size(), 6);
    // Counted before the form exists and compared after the check, to show that no SYS_XGRZ row
    // was added.
    const QString before = gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")).toString();

    // Each page says what it is and what to do there.
    const auto heading = [](QWidget* page) {
        // Looks only at the page's direct children, so labels nested deeper are not taken for
        // headings; a missing label just shortens the list.
        QStringList texts;
        for (const char* name : {"lblHeading", "lblHeadingHint"})
            if (const auto* label = page->findChild<QLabel*>(QLatin1String(name), Qt::FindDirectChildrenOnly))
                texts << label->text();
        return texts;
    };
    auto form = Form();
    EXPECT_EQ(heading(form->pgcMain->currentWidget()),
              (QStringList{"设置名单检查参数", "设置要名单检查参数后，单击 下一步 继续。"}));
    TickOnly(*form, {kClass});
    answers = {QMessageBox::Yes};
    ASSERT_EQ(Next(*form), QString());
    ASSERT_EQ(form->pgcMain->currentWidget(), form->tabThird);
    EXPECT_EQ(heading(form->tabThird), (QStringList{"检查名单", "打开Excel文件并调整文件格式，然后点击数据检查。"}));
    EXPECT_EQ(form->tabThird->findChild<QLabel*>(QStringLiteral("lblCheckHint"))->text(),
              QStringLiteral("在Excel中按要求调整好格式后，点击“数据检查”。"));

    // Columns: *姓名, 年级, 户籍省县, 户口类别, 户籍备注.
    const auto row = [](const QStringList& r, const QString& kind, const QString& remark) {
        // r[1], the class name, is left out. Kind and remark are passed separately so that a row
        // can be made to differ in just those two.
        return QStringList{r[0], r[2], r[3], kind, remark};
    };
    const QString path = importtest::WriteWorkbook(
        files.filePath(QStringLiteral("list.xlsx")),
        {row(same, same[4], same[5]), row(differs, QStringLiteral("不是这个"), differs[5] + QStringLiteral("x")),
         row(outside, outside[4], outside[5])});
    // The hook stands in for the user's file choice and is removed straight after, so that it
    // cannot answer a later file dialog.
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form->actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(form->TemplateOpen) << failures.join(u'|').toStdString();
    EXPECT_EQ(form->Template.Cell(3, 4), QStringLiteral("户口类别"));
    // Failures from opening the workbook are dropped here, so that the assertion below speaks for
    // the check alone.
    failures.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join(u'|').toStdString();
    EXPECT_EQ(form->pgcMain->currentWidget(), form->tabFourth);
    EXPECT_EQ(heading(form->tabFourth).value(0), QStringLiteral("检查结束"));

    ASSERT_EQ(form->cdsSuc->RecordCount(), 1);
    EXPECT_EQ(form->cdsSuc->FieldByName(QStringLiteral("Count"))->AsInteger(), 1);
    TClientDataSet& errors = *form->cdsError;
    // One record per differing column, not per student: the second row differs in 户口类别 and 户籍备注,
    // which makes two.
    ASSERT_EQ(errors.RecordCount(), 2);
    errors.First();
    EXPECT_EQ(FieldText(errors, "XM"), differs[0]);
    EXPECT_EQ(FieldText(errors, "ErrorField"), QStringLiteral("户口类别"));
    EXPECT_EQ(FieldText(errors, "GoodValue"), differs[4]);
    EXPECT_EQ(FieldText(errors, "ExcelValue"), QStringLiteral("不是这个"));
    // ROW and COL count from one in the opened sheet. Its headings reach down to row 3, so the
    // list starts at row 4 and its second student is in row 5; 户口类别 is the fourth column.
    EXPECT_EQ(FieldText(errors, "ROW"), QStringLiteral("5"));
    EXPECT_EQ(FieldText(errors, "COL"), QStringLiteral("4"));
    ASSERT_EQ(form->cdsNotFind->RecordCount(), 1);
    EXPECT_EQ(FieldText(*form->cdsNotFind, "BZ"), QStringLiteral("不在要检查的班级范围内!"));
    EXPECT_FALSE(form->Imported);
    EXPECT_EQ(gateway->Db().Scalar(QStringLiteral("SELECT COUNT(*) FROM SYS_XGRZ")).toString(), before);

    // A double click on a difference shows its cell in the sheet.
    errors.Last();
    // The signal carries an empty index, so the cell must come from the dataset's current record.
    // That is the remark difference in row 5, column 5, which is 4 and 4 in the view's zero-based
    // index.
    UiSeams::Guard([&] { form->dbgError->doubleClicked(QModelIndex()); });
    EXPECT_EQ(form->SheetView->currentIndex().row(), 4);
    EXPECT_EQ(form->SheetView->currentIndex().column(), 4);
}

} // namespace import_check_tests
