// The import wizard against the demo county's server in-process: parameters, a workbook opened
// into the template, a cell error shown in the sheet view and corrected there, and the run's
// three result lists.
#include "shell/tests/manage_fixture.h"

#include "core/DataUtils.h"
#include "exchange/ImportSheetView.h"
#include "exchange/ImportStuFrm.h"
#include "exchange/ImportTargets.h"
#include "exchange/ImportXsFrm.h"
#include "exchange/tests/import_fixture.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhExportFrm.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/GridUi.h"
#include "platform/office/OfficeZip.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "protocol/TermRecords.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QProgressBar>
#include <QFile>
#include <QMenu>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>

// Its own namespace: the test files of a binary are compiled together.
namespace import_wizard_tests {

using namespace managetest;

namespace {

using TestStuForm = importtest::WithTemplate<TImportStuForm>;

class ImportWizard : public ManageTest {
protected:
    TClientDataSet awards;
    QTemporaryDir files;

    void SetUp() override
    {
        ManageTest::SetUp();
        MakeImportTargetDataSet(*FindImportTarget("XS_JL"), awards);
    }
    // The head teacher's class's students: name -> number.
    QList<QPair<QString, QString>> Students()
    {
        TClientDataSet roster;
        roster.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::Roster,
                                      protocol::Values<protocol::open_xs_jbxx::Proc>{{"school", kSchool}, {"class", kClass}}));
        QList<QPair<QString, QString>> out;
        for (roster.First(); !roster.Eof(); roster.Next())
            out << qMakePair(roster.FieldByName("XM")->AsString(), roster.FieldByName("XH")->AsString());
        return out;
    }
    int AwardsOfStudent(const QString& xh)
    {
        return gateway->Db().Scalar("SELECT COUNT(*) FROM XS_JL WHERE XH = ?", {xh}).toInt();
    }
    QString Workbook(const QList<QStringList>& rows) { return importtest::WriteWorkbook(files.filePath("awards.xlsx"), rows); }
    int AwardsOf(const QString& xh)
    {
        TClientDataSet rows;
        rows.SetData(teqa::openProc(protocol::open_xs_jl::Proc, protocol::open_xs_jl::Entry, {kSchool, kClass, kYear, kTerm, QString()}));
        int n = 0;
        for (rows.First(); !rows.Eof(); rows.Next()) n += rows.FieldByName("XH")->AsString() == xh;
        return n;
    }
};

TEST_F(ImportWizard, ParametersAreCheckedBeforeTheSheetStep)
{
    TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    form.lblXX->setText(U("(") + kSchoolName + U(")"));
    const auto refusal = [&] {
        failures.clear();
        UiSeams::Guard([&] { form.actSecondNextExecute(); });
        return failures.value(0);
    };
    EXPECT_EQ(refusal(), U("最大记录数不能为空或0"));
    for (const char* count : {"2001", "99999999999999999999"}) {
        form.cedtCount->setText(count);
        EXPECT_EQ(refusal(), U("最大记录数不能超过2000")) << count;
    }
    form.cedtCount->setText("60");
    form.ckbXM->setChecked(false);
    form.ckbBJ->setChecked(true);
    EXPECT_TRUE(refusal().startsWith(U("请先设置导入学生查找字段!")));
    form.ckbXM->setChecked(true);
    form.cedtStartRow->setText("2");
    messages.clear();
    answers = {QMessageBox::Yes};
    EXPECT_EQ(refusal(), QString());
    EXPECT_TRUE(messages.value(0).contains(U("数据存放：从(1,2)开始，最大记录数是60。"))) << messages.value(0).toStdString();
    EXPECT_TRUE(messages.value(0).contains(kSchoolName));
    EXPECT_TRUE(messages.value(0).contains(U("按\"姓名,班级\"字段")));
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabThird);
    EXPECT_EQ(form.MaxCount, 60);
}

TEST_F(ImportWizard, AnAwardsSheetIsCheckedCorrectedInTheViewAndSavedRowByRow)
{
    const auto students = Students();
    ASSERT_GE(students.size(), 3);
    // A name with a quote, the letters "xm" and a full-width blank is still found.
    const QString first = U("O'xm") + students[0].first, second = students[1].first;
    gateway->Db().Exec("UPDATE XS_JBXX SET XM = ? WHERE XH = ?", {U("O'xm　") + students[0].first, students[0].second});
    const int before0 = AwardsOf(students[0].second), before1 = AwardsOf(students[1].second);
    TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    form.cedtCount->setText("10");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird);

    // Columns: *姓名, 奖励内容, 奖励级别, 获奖名次, 奖励类型, 奖励日期, 颁奖单位, 备注.
    const QString path = Workbook({{first, U("三好学生"), U("校级"), "", U("三好学生"), "2024-10-01", "", U("期中 表彰")},
                                   {second, U("优秀干部"), "02", "", "02", "2024/13/01", "", ""},
                                   {U("查无此人"), U("三好学生"), "05", "", "", "", "", ""},
                                   {"", U("没有姓名的行"), U("不是级别"), "", "", "", "", ""}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(form.TemplateOpen) << failures.join('|').toStdString();
    EXPECT_EQ(form.Template.Cell(3, 1), U("*姓名"));
    EXPECT_EQ(form.Template.Cell(3, 3), U("奖励级别"));
    EXPECT_EQ(form.Template.Cell(1, 2), U("学生数据导入(学生奖励)"));
    EXPECT_EQ(form.Template.Cell(2, 1), U("有效数据范围是\r\n(4,1)到(34, 23)"));
    EXPECT_EQ(form.Template.Cell(5, 6), U("2024/13/01"));

    // The bad date stops the run before anything is saved, with its cell selected.
    failures.clear();
    UiSeams::Guard([&] { form.actSaveExecute(); });
    EXPECT_EQ(failures.value(0), U("单元格(5,6)奖励日期格式不正确!\r\n 正确格式如1996/12/04或1996.12.4或1996-12-04"));
    EXPECT_EQ(form.SheetView->currentIndex().row(), 4);
    EXPECT_EQ(form.SheetView->currentIndex().column(), 5);
    EXPECT_EQ(AwardsOf(students[0].second), before0);

    // Corrected in the sheet view; the run saves the two students found.
    form.SheetView->model()->setData(form.SheetView->currentIndex(), "2024/11/01");
    failures.clear();
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabFourth);
    EXPECT_TRUE(form.Imported);
    EXPECT_EQ(form.cdsSuc->RecordCount(), 1);
    EXPECT_EQ(form.cdsSuc->FieldByName("Count")->AsInteger(), 2);
    ASSERT_EQ(form.cdsNotFind->RecordCount(), 1);
    EXPECT_EQ(form.cdsNotFind->FieldByName("ROW")->AsString(), "6");
    EXPECT_EQ(form.cdsNotFind->FieldByName("BZ")->AsString(), U("找不到记录或无权导入!"));
    EXPECT_EQ(AwardsOf(students[0].second), before0 + 1);
    EXPECT_EQ(AwardsOf(students[1].second), before1 + 1);

    // Double clicking a result shows its row in the sheet.
    form.dbgNotFindDblClick();
    EXPECT_EQ(form.SheetView->currentIndex().row(), 5);
}

// Opening a workbook says each step in the progress window, which is gone afterwards; the open
// step says where the templates are kept and that the sheet is checked here.
TEST_F(ImportWizard, OpeningAWorkbookShowsItsStepsInTheProgressWindow)
{
    TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    EXPECT_TRUE(form.lblExelHint->text().contains(QDir::toNativeSeparators(ClientFolder(SysInfo.AppId) + QStringLiteral("Report"))))
        << form.lblExelHint->text().toStdString();
    EXPECT_TRUE(form.lblExelHint->text().contains(U("“数据校验”按钮在本系统中不起作用")));
    EXPECT_TRUE(form.grbOpen->isAncestorOf(form.lblExelHint));
    form.cedtCount->setText("10");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird);

    CreateProgressForms();
    QStringList hints; // the hint shown before each move of the bar, then the last one
    QObject::connect(ProgressForm->ProgressBar, &QProgressBar::valueChanged, ProgressForm,
                     [&] { hints << ProgressForm->lblHint->text(); });
    const QString path = Workbook({{Students().value(0).first, U("三好学生"), U("校级")}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    hints << ProgressForm->lblHint->text();
    EXPECT_FALSE(ProgressForm->isVisible());
    FreeProgressForms();
    ASSERT_TRUE(form.TemplateOpen) << failures.join('|').toStdString();
    QStringList steps;
    for (const QString& hint : hints)
        if (hint.endsWith(QLatin1Char('%')) && (steps.isEmpty() || steps.last() != hint))
            steps << hint;
    EXPECT_EQ(steps, (QStringList{U("正在打开Excel文件......30%"), U("正在打开导入模板......50%"), U("正在把Excel中的数据复制到模板......80%"),
                                  U("正在设置Excel......90%")}));
}

// A file opened on the wrong sheet (its block holds no rows) says so, saves nothing, and is closed
// for the right one without leaving the wizard; stepping back closes the open file too. The
// results are saved from their grid's context menu.
TEST_F(ImportWizard, AWrongFileIsClosedForTheRightOneAndTheResultsAreSaved)
{
    const auto students = Students();
    ASSERT_FALSE(students.isEmpty());
    const int before = AwardsOf(students[0].second);
    TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    form.cedtCount->setText("10");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird);

    TXlsxBook empty;
    empty.Sheet().SetCell(200, 1, U("别的表"));
    const QString wrong = files.filePath("wrong.xlsx");
    empty.SaveAs(wrong);
    const QString right = Workbook({{students[0].first, U("三好学生"), U("校级"), "", U("三好学生"), "2024-10-01", "", ""}});
    int dialogs = 0;
    QString chosen = wrong;
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) {
        ++dialogs;
        return chosen;
    });
    const auto step = [&](void (TImportBaseForm::*action)()) {
        failures.clear();
        messages.clear();
        UiSeams::Guard([&] { (form.*action)(); });
    };
    step(&TImportBaseForm::actOkExecute);
    ASSERT_TRUE(form.TemplateOpen);
    EXPECT_EQ(messages.value(0), ImportItems::NoDataRowsText());
    step(&TImportBaseForm::actSaveExecute);
    EXPECT_EQ(failures.value(0), ImportItems::NoDataRowsText());
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabThird);

    // Another file: asked first; No keeps the open one without asking for a file.
    chosen = right;
    answers = {QMessageBox::No};
    step(&TImportBaseForm::actOkExecute);
    EXPECT_TRUE(messages.value(0).startsWith(U("不能同时打开两个文件!")));
    EXPECT_EQ(dialogs, 1);
    answers = {QMessageBox::Yes};
    step(&TImportBaseForm::actOkExecute);
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(form.Template.Cell(4, 1), students[0].first);
    EXPECT_EQ(messages.size(), 1) << "the question only: the right file has rows";

    // Back to the parameters: asked, and the file is closed; then opened again without a question.
    answers = {QMessageBox::No};
    step(&TImportBaseForm::actThirdPriorExecute);
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabThird);
    answers = {QMessageBox::Yes};
    step(&TImportBaseForm::actThirdPriorExecute);
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabSecond);
    EXPECT_FALSE(form.TemplateOpen);
    EXPECT_EQ(form.SheetView->model()->rowCount(), 0);
    answers = {QMessageBox::Yes};
    step(&TImportBaseForm::actSecondNextExecute);
    step(&TImportBaseForm::actOkExecute);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    step(&TImportBaseForm::actSaveExecute);
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(AwardsOf(students[0].second), before + 1);

    // "数据集导出" of the success list's context menu writes the list.
    auto* grid = dynamic_cast<TDBGridEhVorendEx*>(form.dbgSuc);
    ASSERT_TRUE(grid);
    grid->BuildPopupMenu();
    QAction* exportAction = nullptr;
    for (QAction* a : grid->PopupMenu()->actions())
        if (a->text() == U("数据集导出")) exportAction = a;
    ASSERT_TRUE(exportAction);
    const QString saved = files.filePath("results.csv");
    chosen = saved;
    // The grid's dialogs go through its own seams, not the shell's.
    TGridUi ui = TGridUi::Current();
    ui.SaveFileName = [&](QWidget*, const QString&, const QString&, const QString&, const QString&) { return saved; };
    ui.Message = [](QWidget*, TGridMsgKind, const QString&, const QString&) {};
    ui.RunModal = [](QDialog& d) {
        auto* e = dynamic_cast<TDBGridEhExportForm*>(&d);
        if (!e) return int(QDialog::Rejected);
        e->RB_Csv->setChecked(true);
        e->Button_ExportClick();
        return int(QDialog::Accepted);
    };
    TGridUi::Set(ui);
    exportAction->trigger();
    TGridUi::Set(TGridUi::Defaults());
    UiSeams::SetFileDialogHook({});
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(U("导入学生数"))) << text.toStdString();
}

} // namespace

namespace {

QString IdCard(const QString& first17)
{
    static const int weights[] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    int sum = 0;
    for (int i = 0; i < 17; ++i) sum += first17[i].digitValue() * weights[i];
    return first17 + QStringLiteral("10X98765432")[sum % 11];
}

class TestXsForm : public TImportXsForm {
public:
    using TImportXsForm::TImportXsForm;
    TExcelSheet LoadTemplate() override { return TExcelSheet(); }
};

} // namespace

// The options of the first step keep their own height in a tall window: the space left is below
// them, not inside a group.
TEST_F(ImportWizard, TheFirstStepsGroupsKeepTheirHeight)
{
    TClientDataSet students, rules;
    MakeImportTargetDataSet(*FindImportTarget("XS_JBXX"), students);
    TestXsForm form(nullptr, "", U("学生"), "XS_JBXX", "xs3.xls", &students, kSchool, "11", "", U("否"), U("否"), &rules);
    form.resize(700, 900);
    form.show();
    QCoreApplication::processEvents();
    for (QGroupBox* group : {form.grbExcel, form.GroupBox1})
        EXPECT_LE(group->height(), group->sizeHint().height() + 4) << group->title().toStdString();
    EXPECT_LT(form.GroupBox1->geometry().bottom(), form.tabCommon->height() / 2);
}

// The student import explains its bureau option and its save step; no box promises a check the
// server does not make.
TEST_F(ImportWizard, TheStudentImportExplainsItsOptionsAndItsSaveStep)
{
    TClientDataSet students, rules;
    MakeImportTargetDataSet(*FindImportTarget("XS_JBXX"), students);
    TestXsForm form(nullptr, "", U("学生"), "XS_JBXX", "xs3.xls", &students, kSchool, "11", "", U("否"), U("否"), &rules);
    EXPECT_TRUE(form.GroupBox1->isAncestorOf(form.Label3));
    EXPECT_TRUE(form.GroupBox1->isAncestorOf(form.Label4));
    EXPECT_TRUE(form.Label3->text().contains(U("只对教育局用户有效"))) << form.Label3->text().toStdString();
    EXPECT_TRUE(form.Label4->text().contains(U("只要求导入姓名和班级"))) << form.Label4->text().toStdString();
    QStringList boxes;
    for (QCheckBox* box : form.GroupBox1->findChildren<QCheckBox*>())
        boxes << box->text();
    EXPECT_EQ(boxes, QStringList{U("导入时不进行数据关联性和必录性校验(最少只需导入姓名和班级)")});
    EXPECT_EQ(form.lblSave->text(), U("在Excel中按要求调整好格式后，点击“保存数据”。导入时将按要求进行数据有效性验证。"));
    EXPECT_TRUE(form.grbSaveData->isAncestorOf(form.lblSave));
    EXPECT_TRUE(form.tabThird->isAncestorOf(form.lblExelHint));
    // It creates students and finds none: the lookup imports' hint on finding them is not shown.
    EXPECT_FALSE(form.lbl4->isVisibleTo(&form));
}

TEST_F(ImportWizard, NewStudentsAreCheckedFirstThenSentOneByOneAndARefusalIsListed)
{
    TClientDataSet students, rules;
    MakeImportTargetDataSet(*FindImportTarget("XS_JBXX"), students);
    rules.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::RequiredFields,
                                   protocol::Values<protocol::open_xs_jbxx::Proc>{{"school", kSchool}}));
    TestXsForm form(nullptr, "", U("学生"), "XS_JBXX", "xs3.xls", &students, kSchool, "11", "", U("否"), U("否"), &rules);
    form.LoadClassList();
    // The count's refusals name the edit as this wizard captions it.
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    EXPECT_EQ(failures.value(0), U("最大学生数不能为空或0"));
    failures.clear();
    form.cedtCount->setText("10");
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird) << failures.join('|').toStdString();

    // 班级, 学籍主号, 姓名, 性别, 出生日期, ...: the default titles of a new template.
    const QString good = IdCard("47010220170301123"), bad = "470102201703011230";
    const QString path = Workbook({{U("一年级(1)班"), good, U("新生甲"), U("男"), "2017-03-01"},
                                   {kClass, bad, U("新生乙"), U("男"), "2017-03-01"},
                                   {"", "", "", U("男"), ""}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(form.TemplateOpen) << failures.join('|').toStdString();
    EXPECT_EQ(form.Template.Cell(3, 1), U("*班级"));
    EXPECT_EQ(form.Template.Cell(3, 3), U("*姓名"));

    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(U("新生乙"))) << failures[0].toStdString();
    EXPECT_EQ(form.SheetView->currentIndex().row() + 1, 5);
    EXPECT_EQ(form.SheetView->currentIndex().column() + 1, 2);
    EXPECT_FALSE(form.Imported);

    form.SheetView->model()->setData(form.SheetView->currentIndex(), IdCard("47010220170301133"));
    failures.clear();
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(form.cdsSuc->RecordCount(), 1);
    EXPECT_EQ(form.cdsSuc->FieldByName("BJMC")->AsString(), U("一年级(1)班"));
    EXPECT_EQ(form.cdsSuc->FieldByName("Count")->AsInteger(), 2);
    const auto names = Students();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& s) { return s.first.startsWith(U("新生")); }), 2);

    // The same sheet again: the server refuses both numbers; each is listed and asks whether the
    // run goes on, none counted.
    messages.clear();
    answers = {QMessageBox::Yes, QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSaveExecute(); });
    EXPECT_EQ(form.cdsSuc->RecordCount(), 0);
    ASSERT_EQ(form.cdsNotFind->RecordCount(), 2);
    form.cdsNotFind->First();
    EXPECT_EQ(form.cdsNotFind->FieldByName("ROW")->AsString(), "4");
    EXPECT_FALSE(form.cdsNotFind->FieldByName("BZ")->AsString().isEmpty());
    ASSERT_EQ(messages.size(), 2) << messages.join('|').toStdString();
    EXPECT_TRUE(messages[0].startsWith(U("由于意外原因，学生新生甲导入保存失败! \r\n是否继续导入其它学生数据?"))) << messages[0].toStdString();
    // No ends the run at the first refusal.
    messages.clear();
    answers = {QMessageBox::No};
    form.pgcMain->setCurrentWidget(form.tabThird);
    UiSeams::Guard([&] { form.actSaveExecute(); });
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    EXPECT_EQ(form.cdsNotFind->RecordCount(), 1);
    EXPECT_EQ(form.pgcMain->currentWidget(), form.tabThird);
}

// A bureau that switches the wizard's checks off imports names and classes alone, where the county
// requires identity numbers: the required fields are lifted on the page as on the server.
TEST_F(ImportWizard, TheBureausLightImportTakesRowsWithoutTheRequiredFields)
{
    SignIn(server::demo::kBureauAdmin);
    TClientDataSet students, rules;
    MakeImportTargetDataSet(*FindImportTarget("XS_JBXX"), students);
    rules.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::RequiredFields,
                                 protocol::Values<protocol::open_xs_jbxx::Proc>{{"school", kSchool}}));
    TestXsForm form(nullptr, "", U("学生"), "XS_JBXX", "xs3.xls", &students, kSchool, "11", "", U("否"), U("否"), &rules);
    form.LoadClassList();
    form.ckbCheck->setChecked(true);
    form.cedtCount->setText("10");
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    ASSERT_EQ(form.pgcMain->currentWidget(), form.tabThird) << failures.join('|').toStdString();
    // 班级, 学籍主号, 姓名: the number left empty in every row, the third row numbered.
    const QString path = Workbook({{kClass, "", U("无号甲")}, {kClass, "", U("无号乙")}, {kClass, IdCard("47010220170301173"), U("有号丙")}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    ASSERT_TRUE(form.TemplateOpen) << failures.join('|').toStdString();
    messages.clear();
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(form.cdsNotFind->RecordCount(), 0) << form.cdsNotFind->FieldByName("BZ")->AsString().toStdString();
    EXPECT_EQ(form.cdsSuc->FieldByName("Count")->AsInteger(), 3);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    const auto names = Students();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& s) { return s.first.startsWith(U("无号")); }), 2);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const auto& s) { return s.first == U("有号丙"); }), 1);
}

namespace {

// The student import at its sheet step, for the first grade of the demo school.
class StudentSheet : public ImportWizard {
protected:
    TClientDataSet students, rules;
    std::unique_ptr<TestXsForm> form;

    void SetUp() override
    {
        ImportWizard::SetUp();
        MakeImportTargetDataSet(*FindImportTarget("XS_JBXX"), students);
        rules.SetData(teqa::openProc(protocol::open_xs_jbxx::Proc, protocol::open_xs_jbxx::RequiredFields,
                                   protocol::Values<protocol::open_xs_jbxx::Proc>{{"school", kSchool}}));
        form = std::make_unique<TestXsForm>(nullptr, "", U("学生"), "XS_JBXX", "xs3.xls", &students, kSchool, "11", "", U("否"), U("否"), &rules);
        form->LoadClassList();
        form->cedtCount->setText("10");
        UiSeams::Guard([&] { form->actSecondNextExecute(); });
    }
    void TearDown() override
    {
        form.reset();
        ImportWizard::TearDown();
    }
    void Open(const QString& path)
    {
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
        UiSeams::Guard([&] { form->actOkExecute(); });
        UiSeams::SetFileDialogHook({});
    }
    int StudentsNamed(const QString& prefix)
    {
        const auto all = Students();
        return int(std::count_if(all.begin(), all.end(), [&](const auto& s) { return s.first.startsWith(prefix); }));
    }
};

// A workbook whose active sheet is a note in front of the data: the picker offers every sheet,
// the active one first chosen; the data sheet chosen is the one read, and cancelling opens nothing.
TEST_F(StudentSheet, AnXlsxOfSeveralSheetsAsksWhichOneHoldsTheData)
{
    TXlsxBook book;
    book.Sheet().Name = U("说明");
    book.Sheet().SetCell(1, 1, U("请在第二个工作表中填写学生"));
    TXlsxSheet& data = book.AddSheet();
    data.Name = U("学生");
    const QString id = IdCard("47010220170301153");
    const QStringList row{U("一年级(1)班"), id, U("选表学生"), U("男"), "2017-03-01"};
    for (int c = 0; c < row.size(); ++c) data.SetCell(1, c + 1, row[c]);
    const QString path = files.filePath("two-sheets.xlsx");
    book.SaveAs(path);

    QStringList offered;
    int preselected = -1;
    int pick = -1; // -1: the user cancels
    UiSeams::SetModalHook([&](QDialog& d) {
        auto* box = d.findChild<QComboBox*>("cbSheets");
        if (!box) return int(QDialog::Rejected);
        offered.clear();
        for (int i = 0; i < box->count(); ++i) offered << box->itemText(i);
        preselected = box->currentIndex();
        if (pick < 0) return int(QDialog::Rejected);
        box->setCurrentIndex(pick);
        return int(QDialog::Accepted);
    });
    Open(path);
    EXPECT_EQ(offered, (QStringList{U("说明"), U("学生")}));
    EXPECT_EQ(preselected, 0);
    EXPECT_FALSE(form->TemplateOpen);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(failures, QStringList{QString()}); // cancelled silently
    failures.clear();

    pick = 1;
    Open(path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    EXPECT_EQ(form->Template.Cell(4, 3), U("选表学生"));
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(StudentsNamed(U("选表学生")), 1);

    // "第1个工作表" reads the first sheet without asking.
    offered.clear();
    form->rbtnFirstSheet->setChecked(true);
    answers = {QMessageBox::Yes};
    Open(path);
    EXPECT_TRUE(offered.isEmpty());
    EXPECT_EQ(form->Template.Cell(4, 1), U("请在第二个工作表中填写学生"));
}

// A sheet with a header row in its own order: each column goes to the field its header names,
// whether the header is the start row or the row above it, and the student is saved as written.
TEST_F(StudentSheet, ColumnsFollowTheSheetsHeaderNames)
{
    const QString id = IdCard("47010220170301182");
    const QString path = Workbook({{U("姓名"), U("性别"), U("出生日期"), U(" 班 级"), U("*学籍主号")},
                                   {U("标题学生"), U("女"), "2017-03-01", U("一年级(1)班"), id}});
    for (const char* startRow : {"1", "2"}) {
        SCOPED_TRACE(startRow);
        form->CloseSheet();
        form->cedtStartRow->setText(startRow);
        Open(path);
        ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
        EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        // The template's own titles, with its required marks.
        const QStringList titles{U("姓名"), U("性别"), U("出生日期"), U("班级"), U("学籍主号(身份证号)")};
        for (int c = 0; c < titles.size(); ++c) EXPECT_EQ(StripLeadingStar(form->Template.Cell(3, c + 1)), titles[c]) << c;
        EXPECT_EQ(form->Template.Cell(3, 4), U("*班级"));
        EXPECT_EQ(form->Template.Cell(4, 1), U("标题学生"));
        EXPECT_EQ(form->Template.Cell(5, 1), QString()) << "the header is not a data row";
    }
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(modals, 0) << "no conversion asked for";
    EXPECT_EQ(StudentsNamed(U("标题学生")), 1);
    const QString xb = gateway->Db().Scalar("SELECT XBM FROM XS_JBXX WHERE XM = ?", {U("标题学生")}).toString();
    EXPECT_EQ(xb, "1");
}

// A cell longer than its field is never cut: the student import names it with the sheet's other
// faulty cells and saves nothing; a sub-record import lists its row with the field's caption and
// limit and stores nothing of it.
TEST_F(StudentSheet, ACellLongerThanItsFieldIsNamedAndNothingIsStoredCut)
{
    const QString longName = QString(40, QChar(0x5F20)); // 40 x "张"
    const QString path = Workbook({{U("姓名"), U("性别"), U("出生日期"), U("班级"), U("学籍主号")},
                                   {longName, U("男"), "2017-03-01", U("一年级(1)班"), IdCard("47010220170301191")},
                                   {U("长名旁边"), U("女"), "2017-03-01", U("一年级(1)班"), IdCard("47010220170301204")}});
    Open(path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    failures.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_EQ(failures.size(), 1) << failures.join('|').toStdString();
    EXPECT_TRUE(failures[0].contains(U("Excel文件第2行A列的姓名最多30字，请删减后再保存"))) << failures[0].toStdString();
    EXPECT_EQ(StudentsNamed(U("长名旁边")), 0);
    EXPECT_EQ(gateway->Db().Scalar("SELECT COUNT(*) FROM XS_JBXX WHERE XM LIKE ?", {longName.left(30) + "%"}).toInt(), 0);
    failures.clear();

    // An award whose content is longer than its field: listed under the students not imported.
    const auto students = Students();
    ASSERT_FALSE(students.isEmpty());
    const int before = AwardsOf(students[0].second);
    TestStuForm awardsForm(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    awardsForm.cedtCount->setText("10");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { awardsForm.actSecondNextExecute(); });
    const int size = awards.FieldByName("JLNRSM")->Size();
    const QString awardsPath = importtest::WriteWorkbook(files.filePath("long-award.xlsx"),
                                                         {{students[0].first, QString(size + 1, QChar(0x5956))}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return awardsPath; });
    UiSeams::Guard([&] { awardsForm.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    failures.clear();
    UiSeams::Guard([&] { awardsForm.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    ASSERT_EQ(awardsForm.cdsNotFind->RecordCount(), 1);
    EXPECT_EQ(awardsForm.cdsNotFind->FieldByName("BZ")->AsString(),
              U("%1最多%2字，请删减后再保存").arg(StripLeadingStar(awards.FieldByName("JLNRSM")->DisplayLabel())).arg(size));
    EXPECT_EQ(AwardsOf(students[0].second), before);
}

// Started from a class, the wizard asks no class column: the template leaves it out and the rows
// go into that class. A line break pasted into a name becomes a space, as in the register.
TEST_F(StudentSheet, TheChosenClassTakesTheRowsWithoutAClassColumn)
{
    form->ClassCode = kClass;
    const QString path = Workbook({{U("姓名"), U("性别"), U("出生日期"), U("学籍主号")},
                                   {U("选班学生"), U("女"), "2017-03-01", IdCard("47010220170301212")},
                                   {U("换行\n学生"), U("女"), "2017-03-01", IdCard("47010220170301220")}});
    Open(path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    EXPECT_FALSE(form->SheetView->SheetModel()->TitleList().contains(U("*班级")));
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(gateway->Db().Scalar("SELECT BJBH FROM XS_JBXX WHERE XM = ?", {U("选班学生")}).toString(), kClass);
    EXPECT_EQ(gateway->Db().Scalar("SELECT BJBH FROM XS_JBXX WHERE XM = ?", {U("换行 学生")}).toString(), kClass);
}

// Every faulty cell of the sheet is refused in one message, each by its row and column in the
// user's file (wherever his block starts) and its caption; nothing is saved, not even the good rows.
TEST_F(StudentSheet, EveryBadCellIsListedAtOnceByItsPlaceInTheFile)
{
    const QStringList header{U("姓名"), U("性别"), U("出生日期"), U("班级"), U("学籍主号")};
    const QString good = IdCard("47010220170301235");
    const QString badId = good.left(17) + (good.endsWith('0') ? "1" : "0");
    const QList<QStringList> data{{U("全对学生"), U("男"), "2017-03-01", U("一年级(1)班"), good},
                                  {U("错日学生"), U("女"), "2016/02/30", U("一年级(1)班"), IdCard("47010220160302246")},
                                  {U("无号学生"), U("女"), "2017-03-01", U("一年级(1)班"), ""},
                                  {U("错号学生"), U("男"), "2017-03-01", U("一年级(1)班"), badId},
                                  {QString(40, QChar(0x5F20)), U("男"), "2017-03-01", U("一年级(1)班"), IdCard("47010220170301251")}};
    struct Case {
        const char* name;
        QList<QStringList> above; // rows of the file before its header
        const char* startRow;
        int firstDataRow; // the file's row of the first student
    };
    const Case cases[] = {
        {"header in row 1", {}, "1", 2},
        {"a note, the header, the block from row 3", {{U("一年级(1)班新生")}}, "3", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form->CloseSheet();
        form->cedtStartRow->setText(c.startRow);
        QList<QStringList> rows = c.above;
        rows << header << data;
        Open(Workbook(rows));
        ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
        failures.clear();
        UiSeams::Guard([&] { form->actSaveExecute(); });
        ASSERT_EQ(failures.size(), 1) << failures.join('|').toStdString();
        const QString& m = failures[0];
        const int r = c.firstDataRow;
        EXPECT_TRUE(m.startsWith(U("有4处数据不符合要求"))) << m.toStdString();
        for (const QString& named : {U("Excel文件第%1行C列出生日期的日期2016/02/30不存在!").arg(r + 1),
                                     U("Excel文件第%1行E列的学籍主号(身份证号)不能为空!").arg(r + 2),
                                     U("Excel文件第%1行E列(学籍主号(身份证号))：").arg(r + 3),
                                     U("Excel文件第%1行A列的姓名最多30字").arg(r + 4)})
            EXPECT_TRUE(m.contains(named)) << named.toStdString() << "\n" << m.toStdString();
        EXPECT_FALSE(m.contains(U("单元格"))) << m.toStdString();
        // In the file's order.
        EXPECT_LT(m.indexOf(U("第%1行C列").arg(r + 1)), m.indexOf(U("第%1行E列").arg(r + 2)));
        EXPECT_EQ(StudentsNamed(U("全对学生")), 0);
    }
}

// A header the template does not know is named when the file opens; the save refuses that column
// before any cell is converted, and goes through once the user marks it "无数据".
TEST_F(StudentSheet, AnUnknownHeaderIsNamedBeforeAnythingIsConverted)
{
    const QString id = IdCard("47010220170301193");
    const QString path = Workbook({{U("班级"), U("姓名"), U("入学年月"), U("学籍主号")},
                                   {U("一年级(1)班"), U("错列学生"), "2017-09", id}});
    Open(path);
    ASSERT_TRUE(form->TemplateOpen) << failures.join('|').toStdString();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(U("C列 \"入学年月\""))) << messages[0].toStdString();
    EXPECT_FALSE(messages[0].contains(U("班级"))) << messages[0].toStdString();

    messages.clear();
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_EQ(failures.size(), 1);
    // Named where the user finds it: his file's header row, not the wizard's title row.
    EXPECT_TRUE(failures[0].contains(U("Excel文件第1行C列的标题\"入学年月\""))) << failures[0].toStdString();
    EXPECT_EQ(modals, 0);
    EXPECT_EQ(StudentsNamed(U("错列学生")), 0);

    failures.clear();
    form->SheetView->model()->setData(form->SheetView->model()->index(2, 2), U("无数据"));
    UiSeams::Guard([&] { form->actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(StudentsNamed(U("错列学生")), 1);
}

} // namespace

namespace {

class TestPYKQForm : public TImportPYKQForm {
public:
    using TImportPYKQForm::TImportPYKQForm;
    TExcelSheet LoadTemplate() override { return TExcelSheet(); }
};

} // namespace

TEST_F(ImportWizard, ACommentImportUpdatesTheStudentsRecordOfTheTermInPlace)
{
    const auto students = Students();
    ASSERT_GE(students.size(), 2);
    TClientDataSet comments;
    MakeImportTargetDataSet(*FindImportTarget("XS_PY"), comments);
    TestPYKQForm form(nullptr, "", U("学生评语"), "XS_PY", "xsimport3.xls", &comments, kSchool, 26);
    form.cedtCount->setText("5");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    // Columns: *姓名, 评语, 评语等级, 班主任.
    const QString path = Workbook({{students[0].first, U("表现良好"), "", U("王老师")}, {students[1].first, U("积极向上"), "", ""}});
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    const auto record = [&](const QString& xh) {
        TClientDataSet r;
        r.SetData(teqa::openProc(protocol::open_xs_py::Proc, protocol::open_xs_py::OfTerm, protocol::Values<protocol::open_xs_py::Proc>{
                                                                                               {"school", kSchool},
                                                                                               {"class", kClass}, {"year", kYear},
                                                                                               {"term", kTerm}, {"student", xh},
                                                                                               {"grade", "11"}, {"type", ""},
                                                                                               {"category", ""}}));
        return std::make_tuple(r.RecordCount(), r.IsEmpty() ? QString() : r.FieldByName("QMPY")->AsString(),
                               r.IsEmpty() ? QString() : r.FieldByName("GUID_ID")->AsString());
    };
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    const auto [count, text, guid] = record(students[0].second);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(text, U("表现良好"));
    EXPECT_EQ(guid.size(), 36);

    form.Template.SetCell(4, 2, U("更加优秀"));
    UiSeams::Guard([&] { form.actSaveExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();
    EXPECT_EQ(form.cdsSuc->FieldByName("Count")->AsInteger(), 2);
    EXPECT_EQ(record(students[0].second), std::make_tuple(1, U("更加优秀"), guid));
}

TEST_F(ImportWizard, ABureauImportsForAllItsSchoolsAndASchoolUserFindsNobodyElsewhere)
{
    const QString other = gateway->Db().Scalar("SELECT MIN(XH) FROM XS_JBXX WHERE XXDM = ?", {QLatin1String(server::demo::kSchool2)}).toString();
    const QString name = gateway->Db().Scalar("SELECT XM FROM XS_JBXX WHERE XH = ?", {other}).toString();
    const QString path = Workbook({{name, U("优秀学生干部"), U("校级"), "", U("优秀学生干部")}});
    const auto run = [&](bool allSchools) {
        TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
        form.cedtCount->setText("3");
        if (allSchools) form.rabJYJ->setChecked(true);
        answers = {QMessageBox::Yes};
        UiSeams::Guard([&] { form.actSecondNextExecute(); });
        UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return path; });
        UiSeams::Guard([&] { form.actOkExecute(); });
        UiSeams::SetFileDialogHook({});
        UiSeams::Guard([&] { form.actSaveExecute(); });
        return std::make_pair(form.cdsSuc->RecordCount(), form.cdsNotFind->RecordCount());
    };
    const int before = AwardsOfStudent(other);
    SignIn(server::demo::kSchool1User);
    EXPECT_FALSE(SysInfo.IsBureauUser);
    EXPECT_EQ(run(true), std::make_pair(0, 1)); // a school user's scope stays his school
    EXPECT_EQ(AwardsOfStudent(other), before);
    SignIn(server::demo::kBureauAdmin);
    EXPECT_EQ(run(true), std::make_pair(1, 0)) << failures.join('|').toStdString();
    EXPECT_EQ(AwardsOfStudent(other), before + 1);
}

// The sides of a saved sheet's cell that carry a medium line ("l", "t", "r", "b" in that order).
static QString MediumSides(const QString& file, int row, int col)
{
    QList<TZipEntry> entries;
    if (!ReadZipPackage(file, entries)) return QStringLiteral("?");
    QString sheet, styles;
    for (const TZipEntry& e : entries) {
        if (e.Name == QLatin1String("xl/worksheets/sheet1.xml")) sheet = QString::fromUtf8(e.Data);
        if (e.Name == QLatin1String("xl/styles.xml")) styles = QString::fromUtf8(e.Data);
    }
    const QString ref = TImportSheetModel::ColumnName(col) + QString::number(row);
    const QRegularExpressionMatch cell = QRegularExpression(QStringLiteral("<c r=\"%1\"[^>]* s=\"(\\d+)\"").arg(ref)).match(sheet);
    if (!cell.hasMatch()) return QString();
    const QString xfs = styles.section(QStringLiteral("<cellXfs"), 1).section(QStringLiteral("</cellXfs>"), 0, 0);
    const QStringList xf = xfs.split(QStringLiteral("<xf "));
    const int border = QRegularExpression(QStringLiteral("borderId=\"(\\d+)\"")).match(xf.value(cell.captured(1).toInt() + 1)).captured(1).toInt();
    const QString borders = styles.section(QStringLiteral("<borders"), 1).section(QStringLiteral("</borders>"), 0, 0);
    const QString b = borders.split(QStringLiteral("<border")).value(border + 1);
    QString sides;
    for (const char* side : {"left", "top", "right", "bottom"})
        if (b.contains(QStringLiteral("<%1 style=\"medium\"").arg(QLatin1String(side)))) sides += QLatin1Char(side[0]);
    return sides;
}

TEST_F(ImportWizard, APreparedSheetSavedAsXlsxOpensAgainAsAFilledTemplate)
{
    const auto students = Students();
    TestStuForm form(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    form.cedtCount->setText("5");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { form.actSecondNextExecute(); });
    const QString path = Workbook({{students[0].first, U("三好学生")}});
    const QString saved = files.filePath("prepared.xlsx");
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest& r) { return r.Save ? saved : path; });
    UiSeams::Guard([&] { form.actOkExecute(); });
    form.Template.SetCell(4, 8, U("改在表里的备注"));
    UiSeams::Guard([&] { form.actSaveAsExecute(); });
    ASSERT_TRUE(failures.isEmpty()) << failures.join('|').toStdString();

    const TExcelSheet back = ReadExcelSheet(saved);
    EXPECT_EQ(back.Cell(1, 2), U("学生数据导入(学生奖励)"));
    EXPECT_EQ(back.Cell(3, 1), U("*姓名"));
    EXPECT_EQ(back.Cell(4, 1), students[0].first);
    ASSERT_NE(back.ListValidationAt(3, 2), nullptr);
    EXPECT_EQ(back.ListValidationAt(3, 2)->Items.value(0), U("无数据"));
    EXPECT_TRUE(back.ListValidationAt(3, 2)->Items.contains(U("奖励级别")));
    // The data block is framed in a medium line, as on the wizard's sheet.
    const int top = form.ImportFirstRow, left = form.ImportFirstCol, bottom = form.ImportLastRow, right = form.ImportLastCol;
    ASSERT_GT(bottom, top);
    ASSERT_GT(right, left + 1);
    EXPECT_EQ(MediumSides(saved, top, left), QStringLiteral("lt"));
    EXPECT_EQ(MediumSides(saved, top, left + 1), QStringLiteral("t"));
    EXPECT_EQ(MediumSides(saved, bottom, right), QStringLiteral("rb"));
    EXPECT_EQ(MediumSides(saved, top + 1, left + 1), QString());

    // Opened again from (1,1): the block comes with its titles and the corrected cell.
    TestStuForm again(nullptr, "", U("学生奖励"), "XS_JL", "xsimport3.xls", &awards, kSchool, 21);
    again.cedtCount->setText("5");
    answers = {QMessageBox::Yes};
    UiSeams::Guard([&] { again.actSecondNextExecute(); });
    UiSeams::SetFileDialogHook([&](const UiSeams::TFileDialogRequest&) { return saved; });
    UiSeams::Guard([&] { again.actOkExecute(); });
    UiSeams::SetFileDialogHook({});
    EXPECT_TRUE(again.FilledTemplate);
    EXPECT_EQ(again.Template.Cell(4, 1), students[0].first);
    EXPECT_EQ(again.Template.Cell(4, 8), U("改在表里的备注"));
}

} // namespace import_wizard_tests
