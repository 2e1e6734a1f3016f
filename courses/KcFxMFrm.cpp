/*
 * Lets the user keep the graded sub-items of one course, chosen as the fourth level of the index
 * tree below school, grade and class kind. Selecting a course loads its rows through OpenSubItems,
 * which carries the page's server requests with the node's codes; any other level closes the
 * dataset, which in turn disables the actions. New rows, whether picked by hand or copied from
 * last year, take their keys from the node in DataSetAfterInsert. Setup must be loaded for the
 * node before CheckUnifiedSetup can refuse anything, and LoadNode does so.
 */
#include "courses/KcFxMFrm.h"
#include "core/StdUtils.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Courses.h"
#include "protocol/UserKind.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/DescribedPages.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectCodeFrm.h"
#include "shell/SelectOneFrm.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
namespace fx = protocol::open_xx_kc_fx;

const QString kUnified = QStringLiteral(
    "为保证成绩录入格式的一致性，教育局需要统一设置课程分项，课程分项设置必须在教育局初始化完成后才能进行，请联系教育局管理员先设置好各年级统一开设的课程分项!");

// Codes such as JFLXM are hidden and travel with the row, while the grid shows their names through
// the matching Look fields. The opening arguments keep the ten places that OpenSubItems fills,
// with seven left empty here.
const teqa::PageDesc kSubItems = {
    .DataSet = "cdsFX",
    .TableName = "XX_KC_FX",
    .Fields = teqa::auditFields({{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"NJLook", "年级", ftString, 10, ffLookup, -1, "NJ"},
                                 {"BJLXM", "", ftString, 2, ffHidden},
                                 {"BJLXLook", "班级类型", ftString, 20, ffLookup, -1, "BJLX"},
                                 {"XKM", "", ftString, 3, ffHidden},
                                 {"FXM", "分项码", ftString, 1},
                                 {"FXSM", "分项名称", ftString, 20},
                                 {"JFLXM", "", ftString, 2, ffHidden},
                                 {"JFLXLook", "评价方式", ftString, 20, ffLookup, -1, "JFLX"},
                                 {"SFJYJ", "是否统一设置", ftString, 2},
                                 {"XN", "学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    // Row 0 holds the course's code and name.
    .Edits = {{"cdbeFXM", "FXM", "成绩分项码", EditKind::Text, "", 1, 0},
              {"cdbeFXSM", "FXSM", "成绩分项名称", EditKind::Text, "", 1, 1},
              {"cdbePJFS", "JFLXM", "评价方式", EditKind::Code, "JFLX", 2, 0}},
    .Columns = {{"NJLook"}, {"BJLXLook"}, {"FXM"}, {"FXSM"}, {"JFLXLook"}, {"SFJYJ"}, {"XN"}, {"XQ"}, {"LRR"}, {"LRRQ"}},
    // The page sends the node's grade, kind and course itself (LoadNode).
    .Open = {&fx::Proc,
             {Arg::School, Arg::SchoolYear, Arg::Term, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
              Arg::Empty}},
    .IndexLevels = {104, 204, 314, 410, 501},
    // The tree's last level is the course, not a pupil.
    .Info = "提示: 操作前请先在左边索引栏里选择课程。",
};
const teqa::DescribedPageEntry kSubItemsPage("TKcFxManForm", kSubItems, {fx::SubItems});

// Builds a read-only box in row 0 of the panel, which the described edits leave free. It is bound
// to no field, so NodeChanged must fill and clear it. The label takes the margin left of the cell
// and ends 4 pixels short of the box.
QLineEdit* NodeEdit(QWidget* panel, const char* name, const QString& caption, int column)
{
    auto* label = new QLabel(caption, panel);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    const QRect cell = teqa::cellRect(0, column);
    edit->setGeometry(cell);
    label->setGeometry(cell.left() - teqa::PanelGrid::Left, cell.top() + 4, teqa::PanelGrid::Left - 4, cell.height());
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

} // namespace

TKcFxManForm::TKcFxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TKcSetupForm(AControlForm, AIndex, ASheet, &kSubItems), cdsFX(*DescribedData())
{
    UsesIndex = true;
    // Last year's list borrows the lookup table of cdsFX, so an evaluation type reads the same in
    // both. JFLXLook is only for display; the code in JFLXM is what gets copied.
    teqa::addLookup(cdsInit, "JFLXLook", "JFLXM", cdsFX.FieldByName(QStringLiteral("JFLXLook"))->LookupDataSet(), "JFLXM", "JFLXSM", 20)
        ->SetDisplayLabel(QStringLiteral("评价方式"));
    cedtXKM = NodeEdit(pnlData, "cedtXKM", QStringLiteral("课程代码"), 0);
    cedtXKSM = NodeEdit(pnlData, "cedtXKSM", QStringLiteral("课程名称"), 1);
    // Pending edits block these actions, so a copy or delete never starts from a half-entered row.
    // Inserting and copying from last year also work on an empty list; deleting and copying to
    // schools need a row.
    const auto editable = [this] { return cdsFX.Active() && !IsModified(); };
    const auto filled = [this, editable] { return editable() && !cdsFX.IsEmpty(); };
    EnableWhen(actInsert, editable);
    EnableWhen(actDelete, filled);
    actJYJCopy = AddPageAction(QStringLiteral("复制到学校"), QString(), &TKcFxManForm::actJYJCopyExecute,
                               [this, filled] { return filled() && Bureau(); });
    actInit = AddPageAction(QStringLiteral("从上学年复制"), QString(), &TKcFxManForm::actInitExecute, editable);
    PlaceButton(actJYJCopy, OnFuncPanel)->setObjectName(QStringLiteral("btnJyjCopy"));
    PlaceButton(actInit, OnFuncPanel)->setObjectName(QStringLiteral("btnInit"));
    actJYJCopy->setVisible(Bureau());
    actReturn = AddReturnAction();
}

bool TKcFxManForm::Bureau() const { return protocol::IsBureau(SysInfo.UserType); }

// The school sent is that of the node; ASchool is the target of a copy and goes in value2.
// Requests about a single sub-item put its code in value1, and the others leave both empty.
QByteArray TKcFxManForm::OpenSubItems(int AOp, const QString& AFxm, const QString& ASchool)
{
    return teqa::openProc(fx::Proc, AOp,
                          protocol::Values<fx::Proc>{{"school", CurNode.Level1Code}, {"year", SysInfo.XN}, {"term", SysInfo.XQ},
                                                     {"grade", CurNode.Level2Code}, {"classKind", CurNode.Level3Code},
                                                     {"course", CurNode.Level4Code}, {"name", SysInfo.UserName},
                                                     {"date", SysInfo.ServerDate}, {"value1", AFxm}, {"value2", ASchool}});
}

QString TKcFxManForm::NodePanelCaption() const
{
    return CurNode.Level == 4 ? QStringLiteral("%1(%2%3)").arg(KcData.Caption, CurNode.Level2Name, CurNode.Level3Name) : KcData.Caption;
}

bool TKcFxManForm::NodeHasChildren() const { return ControlPanel && ControlPanel->ChildCount > 0; }

void TKcFxManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // Leaving here keeps the old rows and the old loaded node, so the page still matches what it
    // shows.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 4) {
        LoadNode();
        cedtXKM->setText(CurNode.Level4Code);
        cedtXKSM->setText(CurNode.Level4Name);
    } else {
        // Without a course there is nothing to edit: closing the dataset makes `editable` false,
        // and rows of the previous course cannot be changed under another node.
        if (cdsFX.Active())
            cdsFX.Close();
        cedtXKM->clear();
        cedtXKSM->clear();
    }
    SetPanelCaption(NodePanelCaption());
    UpdatePanelState();
    // Hints are for branches with nothing below them. An empty school or grade node points to the
    // grade and class setup, an empty class kind to the course setup; each has its own flag, so
    // silencing one leaves the other.
    if (!NodeHasChildren()) {
        if ((CurNode.Level == 1 || CurNode.Level == 2) && ShowGradeHint)
            ShowIndexEmpty(QStringLiteral("设置成绩分项前请先设置好年级和班级!"), ShowGradeHint, QString(), true);
        else if (CurNode.Level == 3 && ShowCourseHint)
            ShowIndexEmpty(QStringLiteral("课程不存在，请返回前一页面先设置好该年级的课程(第一步)!"), ShowCourseHint, QString(), true);
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsFX);
}

void TKcFxManForm::LoadNode()
{
    // Fetched along with the rows because CheckUnifiedSetup only reads the cached value, which
    // counts as false until it is loaded.
    Setup.Load(CurNode.Level2Code, CurNode.Level3Code);
    cdsFX.SetData(OpenSubItems(fx::SubItems));
    teqa::applyFieldDesc(kSubItems, cdsFX);
    SetDataSource(EditSource);
}

void TKcFxManForm::UpdatePanelState()
{
    // The panel opens for editing only when there is a row to edit.
    SetContainerReadOnly(pnlData, !teqa::hasRows(cdsFX), BtnFaceColor());
    // Must follow the call above, which sets the panel as a whole. Code and name come from the
    // selection dialog and stay locked, so the evaluation type is the one described edit left
    // open.
    SetControlsReadOnly({cedtXKM, cedtXKSM, Edit("cdbeFXM"), Edit("cdbeFXSM")}, true);
}

void TKcFxManForm::CheckUnifiedSetup()
{
    // Check stops the action when its condition holds. All three parts are needed: a user bound by
    // the unified setup, a course with no sub-items yet, and a stage the bureau sets up. Once the
    // course has one sub-item, this check no longer stops further ones.
    Check(protocol::BoundByUnifiedSetup(SysInfo.UserType) && cdsFX.IsEmpty() && Setup.Holds(CurNode.Level2Code, CurNode.Level3Code), kUnified,
          nullptr);
}

void TKcFxManForm::actInsertExecute()
{
    // Tested before the dialog opens, so the user does not pick a code only to be refused.
    CheckUnifiedSetup();
    QString text, code;
    // New codes typed in the dialog stay in its list: the sub-item is stored with its row.
    if (SelectCode(OpenSubItems(fx::Addable), nullptr, QString(), text, code, false, true, false, CurNode.Level1Code, QString(),
                   QString(), QStringLiteral("成绩分项"))
            != QDialog::Accepted
        || code.isEmpty() || cdsFX.Locate(QStringLiteral("FXM"), code))
        return;
    // Reached only with a code the course does not have yet; a cancelled dialog, an empty code or
    // a duplicate ends above with no row added. The new row is left unposted, with the focus on
    // the evaluation type still to be chosen.
    cdsFX.Append();
    cdsFX.FieldByName(QStringLiteral("FXM"))->SetAsString(code);
    cdsFX.FieldByName(QStringLiteral("FXSM"))->SetAsString(text);
    Edit("cdbePJFS")->setFocus();
}

void TKcFxManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // Fills what the user never types. The school, grade, kind and course come from the node, the
    // year and term from the session, so a row copied from last year still lands in the current
    // term. SFJYJ records whether the bureau made the row, and actDeleteExecute relies on it.
    TManBase3Form::DataSetAfterInsert(DataSet);
    const auto set = [&DataSet](const char* f, const QString& v) { DataSet.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("XXDM", CurNode.Level1Code);
    set("NJM", CurNode.Level2Code);
    set("BJLXM", CurNode.Level3Code);
    set("XKM", CurNode.Level4Code);
    set("XN", SysInfo.XN);
    set("XQ", SysInfo.XQ);
    set("SFJYJ", protocol::FlagText(Bureau()));
    // A row that already has an identifier keeps it.
    if (DataSet.FieldByName(QStringLiteral("GUID_ID"))->AsString().isEmpty())
        set("GUID_ID", NewGuidString());
}

void TKcFxManForm::actDeleteExecute()
{
    const QString fxm = FieldText(cdsFX, "FXM"), name = FieldText(cdsFX, "FXSM");
    // Schools may delete only their own sub-items; the bureau passes this test for any row. It
    // comes first because it needs no server call.
    Check(!Bureau() && FieldText(cdsFX, "SFJYJ") == QStringLiteral("是"), QStringLiteral("该分项由教育局设置，无法删除!"), nullptr);
    TClientDataSet grades;
    // The server is asked at the moment of deletion, since grades may have been entered after the
    // rows were loaded. An answer of "是" stops the deletion before the user is asked to confirm.
    grades.SetData(OpenSubItems(fx::HasGrades, fxm));
    Check(FieldText(grades, "HasCj") == QStringLiteral("是"),
          QStringLiteral("删除失败！本学期%1%2已有部分班级录入%3课程%4分项的成绩，\r\n如确要删除该分项，请先删除已录入的成绩。")
              .arg(CurNode.Level2Name, CurNode.Level3Name, CurNode.Level4Name, name),
          nullptr);
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1%2%3课程%4分项吗?").arg(CurNode.Level2Name, CurNode.Level3Name, CurNode.Level4Name, name),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server removes the row first, so if this call throws, the row stays in the grid as well.
    OpenSubItems(fx::Remove, fxm);
    // Done on the server already: the row leaves the dataset without being sent again.
    UnhookDataSet(&cdsFX);
    cdsFX.Delete();
    RehookDataSet(&cdsFX, true);
    UpdatePanelState();
}

void TKcFxManForm::actInitExecute()
{
    // Copied rows are appended without looking for duplicates, so the list must be empty. That
    // also settles the emptiness part of CheckUnifiedSetup, which then depends on the user's kind
    // and the stage's setting alone.
    Check(!cdsFX.IsEmpty(), QStringLiteral("如要从上学年复制成绩分项，请先删除已有的成绩分项"), nullptr);
    CheckUnifiedSetup();
    cdsInit.SetData(OpenSubItems(fx::LastYear));
    for (const auto& [field, label] : {std::pair{"FXM", "分项码"}, {"FXSM", "分项名称"}})
        cdsInit.FieldByName(QLatin1String(field))->SetDisplayLabel(QString::fromUtf8(label));
    // The evaluation type is read by its name, after the sub-item; its code is what is copied.
    cdsInit.FieldByName(QStringLiteral("JFLXM"))->SetVisible(false);
    // The last position is FieldCount() - 1, because field indexes start at 0: with 5 fields the
    // name goes to index 4.
    cdsInit.FieldByName(QStringLiteral("JFLXLook"))->SetIndex(cdsInit.FieldCount() - 1);
    QString text, key;
    // The dialog serves as a confirmation: text and key are not used afterwards, and the loop
    // below copies the whole list, not just the row selected.
    if (SelectOne(&cdsInit, QStringLiteral("从上学年复制"),
                  QStringLiteral("下列成绩分项是同年级上学年开设的，点击确定后将把这些分项拷贝到本学期%1%2。").arg(CurNode.Level2Name, CurNode.Level4Name),
                  true, text, key, QString(), QString())
        != QDialog::Accepted)
        return;
    for (cdsInit.First(); !cdsInit.Eof(); cdsInit.Next()) {
        // Append comes before the copy so that DataSetAfterInsert has set the keys. Only the
        // evaluation type, code and name are then taken over; last year's XN and XQ are left
        // behind. Each row is posted before the next one is appended.
        cdsFX.Append();
        CopySelectedFields(cdsInit, cdsFX, {QStringLiteral("JFLXM"), QStringLiteral("FXM"), QStringLiteral("FXSM")});
        cdsFX.Post();
    }
    UpdatePanelState();
}

void TKcFxManForm::actJYJCopyExecute()
{
    // The bars count as the copy loop nests: sub-items outside, schools inside.
    Progress2Form->SetBarCaptions(QStringLiteral("分项"), QStringLiteral("学校"));
    // The list is fetched anew each time, so ticks from an earlier copy do not carry over.
    cdsCopyXX.SetData(OpenSubItems(fx::CopySchools));
    cdsCopyXX.FieldByName(QStringLiteral("SELECT"))->SetDisplayLabel(QStringLiteral("选择"));
    cdsCopyXX.FieldByName(QStringLiteral("XXDM"))->SetDisplayLabel(QStringLiteral("学校代码"));
    cdsCopyXX.FieldByName(QStringLiteral("XXMC"))->SetDisplayLabel(QStringLiteral("学校名称"));
    if (ShowSelectMore(&cdsCopyXX, 1, QStringLiteral("复制成绩分项到其他学校"), QStringLiteral("请选中需要复制分项的学校后按确定返回。"),
                       QStringLiteral("请先选中学校!"))
        != QDialog::Accepted)
        return;
    // Both callbacks read the current rows of cdsFX and cdsCopyXX, which the loop moves. Each copy
    // is one server request with the sub-item's code and the target school's code, so 3 sub-items
    // and 2 ticked schools make 6 requests; the rows shown here stay unchanged.
    CopyToTickedSchools(
        *this, dbgResult, cdsFX, cdsCopyXX, QStringLiteral("确定要把当前年级的%1分项复制到其他学校同年级吗?").arg(CurNode.Level4Name),
        [this](const QString& school) { return QStringLiteral("正在把%1分项复制到%2...").arg(FieldText(cdsFX, "FXSM"), school); },
        [this] { OpenSubItems(fx::CopyToSchool, FieldText(cdsFX, "FXM"), FieldText(cdsCopyXX, "XXDM")); });
}
