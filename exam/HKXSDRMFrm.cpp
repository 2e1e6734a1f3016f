/*
 * Lists a grade's exam candidates and, within the registration period, can first have the server
 * bring the registration up to date. Choosing a grade node runs LoadNode, which sets the entry
 * year, asks about the update and then fills cdsHkBmxx page by page. All server calls go to one
 * procedure with the same five parameters and differ in the operation number and the paging key.
 * The node, ExamSchoolCode and EntryYear are the shared state behind those calls, so they must be
 * set before any of them.
 */
#include "exam/HKXSDRMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "protocol/Exam.h"
#include "shell/PageDesc.h"
#include "shell/ShowRecordFrm.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffReadOnly;
namespace ks = protocol::open_hk_ks_jbxx;

// All fields are read-only, so a row can be deleted here but its values cannot be edited. KH
// appears under two captions, 学籍辅号 in the list and 考号 among the edits. The DD_ names end in the
// subject codes of kHkSubjects, so a change of subjects has to be made in the fields, edits and
// columns alike.
const teqa::PageDesc kStepCandidates = {
    .DataSet = "cdsHkBmxx",
    .TableName = "HK_KS_JBXX",
    .Fields = {{"KH", "学籍辅号", ftString, 12, ffReadOnly},
               {"XM", "姓名", ftString, 30, ffReadOnly},
               {"BJMC", "班级名称", ftString, 30, ffReadOnly},
               {"SFZR", "转入", ftString, 2, ffReadOnly},
               {"SFZC", "转出", ftString, 2, ffReadOnly},
               {"SFKH", "空号", ftString, 2, ffReadOnly},
               {"DD_014", "思想政治", ftString, 1, ffReadOnly},
               {"DD_020", "语文", ftString, 1, ffReadOnly},
               {"DD_030", "数学", ftString, 1, ffReadOnly},
               {"DD_041", "英语", ftString, 1, ffReadOnly},
               {"DD_050", "历史", ftString, 1, ffReadOnly},
               {"DD_060", "地理", ftString, 1, ffReadOnly},
               {"DD_073", "物理", ftString, 1, ffReadOnly},
               {"DD_074", "化学", ftString, 1, ffReadOnly},
               {"DD_075", "生物", ftString, 1, ffReadOnly},
               {"DD_101", "信息技术", ftString, 1, ffReadOnly},
               {"DD_103", "通用技术", ftString, 1, ffReadOnly},
               {"DD_999", "自选综合", ftString, 1, ffReadOnly}},
    .Edits = {{"cdbeBJMC", "BJMC", "班级名称", EditKind::Text, "", 0, 0},
              {"cdbeXM", "XM", "姓名", EditKind::Text, "", 0, 1},
              {"cdbeKH", "KH", "考号", EditKind::Text, "", 0, 2},
              {"cdbeDD_014", "DD_014", "思想政治", EditKind::Text, "", 1, 0},
              {"cdbeDD_020", "DD_020", "语文", EditKind::Text, "", 1, 1},
              {"cdbeDD_030", "DD_030", "数学", EditKind::Text, "", 1, 2},
              {"cdbeDD_041", "DD_041", "英语", EditKind::Text, "", 2, 0},
              {"cdbeDD_050", "DD_050", "历史", EditKind::Text, "", 2, 1},
              {"cdbeDD_060", "DD_060", "地理", EditKind::Text, "", 2, 2},
              {"cdbeDD_073", "DD_073", "物理", EditKind::Text, "", 3, 0},
              {"cdbeDD_074", "DD_074", "化学", EditKind::Text, "", 3, 1},
              {"cdbeDD_075", "DD_075", "生物", EditKind::Text, "", 3, 2},
              {"cdbeDD_101", "DD_101", "信息技术", EditKind::Text, "", 4, 0},
              {"cdbeDD_103", "DD_103", "通用技术", EditKind::Text, "", 4, 1},
              {"cdbeDD_999", "DD_999", "自选综合", EditKind::Text, "", 4, 2},
              {"chkSFZR", "SFZR", "转入", EditKind::Check, "", 5, 0},
              {"chkSFZC", "SFZC", "转出", EditKind::Check, "", 5, 1},
              {"chkSFKH", "SFKH", "空号", EditKind::Check, "", 5, 2}},
    .Columns = {{"KH"},          {"XM", "", 70},  {"BJMC", "", 90}, {"SFZR"},        {"SFZC"},        {"SFKH"},
                {"DD_014"}, {"DD_020"}, {"DD_030"}, {"DD_041"}, {"DD_050"}, {"DD_060"},
                {"DD_073"}, {"DD_074"}, {"DD_075"}, {"DD_101"}, {"DD_103"}, {"DD_999"}},
};

} // namespace

// cdsHkBmxx is a reference to the dataset the base holds for the description, which is why it is
// bound only after the base has been constructed.
THKXSDRManForm::THKXSDRManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kStepCandidates, kHkGradeLevels, true), cdsHkBmxx(*DescribedData())
{
    DataLevels = nlClass;
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择年级。"));
    dbgResult->SetShowRecNo(true);
    dbgResult->SetReadOnly(true);
    // Only the keyboard deletes and saves: the candidates come from the records.
    HideBaseActions({actInsert, actDelete, actCancel, actSave});
    actDelete->setToolTip(QStringLiteral("只能删除空号且有转入或转出标志的考生信息"));
    EnableWhen(actInsert, [] { return false; });
    // The rule is passed on as a lambda so that it looks at the period and the dataset when it is
    // asked. At construction InPeriod is still false.
    const auto editable = [this] { return InPeriod && cdsHkBmxx.Active(); };
    EnableWhen(actDelete, [this, editable] { return editable() && !cdsHkBmxx.IsEmpty(); });
    EnableWhen(actSave, [this, editable] { return editable() && IsModified(); });
    EnableWhen(actCancel, [this, editable] { return editable() && IsModified(); });
    actPrint = AddPageAction(QStringLiteral("打印"), QString(), [this] {
        PrintGrid(dbgResult, QStringLiteral("会考考生报名信息"), QStringLiteral("%1  年级：%2").arg(SchoolUnit(), CurNode.Level2Name));
    }, [this] { return teqa::hasRows(cdsHkBmxx); }, OnFuncPanel);
    // A refused AskSave keeps the page open; ReturnToSelector itself asks nothing, so the question
    // has to come first.
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), [this] {
        if (AskSave())
            ReturnToSelector();
    }, {}, OnFuncPanel);
    HideBaseActions({actClose}, TBaseKey::Off);
}

// Sends the parameters in the order the procedure expects. Only paging passes a key; the other
// operations leave it empty.
QByteArray THKXSDRManForm::OpenCandidates(int AOp, const QString& AKey)
{
    return teqa::openProc(ks::Proc, AOp,
                          {CurNode.Level1Code, ExamSchoolCode, EntryYear, CurNode.Level2Code, AKey});
}

void THKXSDRManForm::CloseStepData()
{
    cdsHkBmxx.Close();
    cdsKHError.Close();
}

void THKXSDRManForm::LoadNode()
{
    cdsKHError.Close();
    // Set before anything else is sent, because OpenCandidates and UpdateRegistration both pass
    // the entry year on.
    EntryYear = GradeEntryYear(CurNode.Level2Code);
    // Outside the period the first test fails and no question is shown. There, and after a "No",
    // the grade is only listed, without the check of numbers.
    if (InPeriod
        && UiSeams::MessageDlg(QStringLiteral("是否要更新%1会考报名库?").arg(CurNode.Level1Name), CcUi::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No)
               == QMessageBox::Yes) {
        // The update comes first so that the list shows its result. Neither call reports a stop,
        // so stopping one progress run does not skip the steps after it.
        UpdateRegistration();
        LoadCandidates();
        ShowNumberErrors();
        return;
    }
    LoadCandidates();
}

void THKXSDRManForm::UpdateRegistration()
{
    TProgressRun run(2, true);
    const struct {
        const char* Hint;
        int Op;
    } steps[] = {{"正在修改考生报名信息", ks::Update}, {"正在导入考生报名信息", ks::Import}};
    for (int i = 0; i < 2; ++i) {
        // The stop is tested before each operation, never during one. A stop at the second step
        // leaves the first one carried out.
        if (ProgressForm->ProgressStep(i, QString::fromUtf8(steps[i].Hint)))
            return;
        teqa::execProc(ks::Proc, steps[i].Op,
                       {CurNode.Level1Code, ExamSchoolCode, EntryYear, CurNode.Level2Code, QString()});
    }
}

void THKXSDRManForm::LoadCandidates()
{
    TClientDataSet count;
    count.SetData(OpenCandidates(ks::Count));
    // The page number comes from the rows of the count reply: at 100 a page, 250 rows give 3 pages
    // and 0 rows give 1. The first page is therefore requested even for an empty grade, and the
    // list still opens with its fields.
    const int pages = count.RecordCount() / ks::kPageSize + 1;
    TProgressRun run(pages, true);
    QString last;
    for (int i = 0; i < pages; ++i) {
        if (ProgressForm->ProgressStep(i, QStringLiteral("正在获取考生报名信息"))) {
            // Pages already loaded are thrown away, so a partial list is never taken for the whole
            // grade. A list still open from an earlier load is emptied as well.
            if (cdsHkBmxx.Active())
                cdsHkBmxx.EmptyDataSet();
            return;
        }
        // The first request carries an empty key; each later one carries the KH of the last row
        // loaded so far.
        const QByteArray page = OpenCandidates(ks::Page, last);
        if (i == 0) {
            // The first page replaces the old data and brings the fields, so the description and
            // the data source are applied here, once per load.
            cdsHkBmxx.SetData(page);
            teqa::applyFieldDesc(kStepCandidates, cdsHkBmxx);
            SetDataSource(EditSource);
        } else {
            cdsHkBmxx.AppendData(page);
            // Makes the appended rows part of the base data; otherwise loading could look like
            // unsaved changes.
            cdsHkBmxx.MergeChangeLog();
        }
        // Moves to the end because the key for the next page is read from the current row.
        cdsHkBmxx.Last();
        last = FieldText(cdsHkBmxx, "KH");
    }
}

void THKXSDRManForm::ShowNumberErrors()
{
    // The dataset stays open after the window closes, until the next node or CloseStepData closes
    // it.
    cdsKHError.SetData(OpenCandidates(ks::NumberErrors));
    if (cdsKHError.IsEmpty())
        return;
    for (const auto& [field, label] : {std::pair{"XH", "学号"}, {"XM", "姓名"}, {"BJMC", "班级名称"}, {"XJFH", "学籍辅号"}})
        cdsKHError.FieldByName(QLatin1String(field))->SetDisplayLabel(QString::fromUtf8(label));
    ShowRecords(nullptr, &cdsKHError, QStringLiteral("学籍辅号不正确的学生名单！请到[学生基本信息登记]中修改对应学生的学籍辅号"),
                QStringLiteral("关闭"));
}
