/*
 * Lists the evaluation items of the grade chosen in the index and lets the user add, delete or
 * copy them. LoadData fills the grid from the server. DataSetAfterInsert prepares a new row,
 * disables the grid and unlocks the panel; SaveData or actCancelExecute then has to run to enable
 * the grid again. A delete is saved at once, and a copy runs on the server without touching the
 * loaded rows. Panel access follows from the data set's state, so UpdatePanelState is called again
 * after inserting, saving and cancelling.
 */
#include "admin/ConfigSZMFrm.h"

#include "core/CheckMultiRecord.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace {

using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
using teqa::ffReadOnly;
namespace sz = protocol::open_xs_sz_item;

// Codes are kept in hidden fields with a lookup field beside each: the grid shows NJLook, PJFLLook
// and JFLXLook, while the panel edits the codes PJFLM and JFLXM directly.
const teqa::PageDesc kItems = {
    .DataSet = "cdsXsSZItem",
    .TableName = "XS_SZ_ITEM",
    .Fields = teqa::auditFields({{"ID", "序号", ftInteger},
                                 {"NJM", "年级码", ftString, 2, ffHidden},
                                 {"NJLook", "年级", ftString, 20, ffLookup | ffReadOnly, -1, "NJ"},
                                 {"PJNR", "评价项目", ftString, 100},
                                 {"PJFLM", "", ftString, 1, ffHidden},
                                 {"PJFLLook", "评价项目分类", ftString, 20, ffLookup, -1, "PJFL"},
                                 {"JFLXM", "", ftString, 2, ffHidden},
                                 {"JFLXLook", "评价方式", ftString, 20, ffLookup, -1, "JFLX"},
                                 {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},
                                 {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Edits = {{"cdbePJNR", "PJNR", "评价项目", EditKind::Text, "", 0, 0, 2},
              {"cdbeNJLook", "NJLook", "年级", EditKind::Text, "", 0, 2},
              {"cdbePJFL", "PJFLM", "评价项目分类", EditKind::Code, "PJFL", 1, 0},
              {"cdbeJFLX", "JFLXM", "评价方式", EditKind::Code, "JFLX", 1, 1},
              {"cdbeID", "ID", "序号", EditKind::Text, "", 1, 2}},
    .Columns = {{"ID"}, {"NJLook"}, {"PJNR"}, {"PJFLLook"}, {"JFLXLook"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .IndexLevels = {118, 218, 0, 0, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择年级，评价序号和项目不能重复。",
};

// The grades the items may be copied to.
const teqa::PageDesc kTargetGrades = {.Fields = {{"NJM", "年级码", ftString, 2}, {"NJSM", "年级说明", ftString, 40}}};

const QString kDeleteWarning =
    QStringLiteral("警告：删除前请确认该记录没有被其它表引用，\r\n或将来不再使用，删除后数据不可恢复。\r\n确实要删除此记录吗?");

} // namespace

TConfigSZManForm::TConfigSZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kItems), cdsXsSZItem(*DescribedData())
{
    TakesHandOver(CfgData);
    UsesIndex = true;
    DataLevels = nlSchool; // a grade of the county
    dbgResult->SetReadOnly(true);
    // A central school holding the bureau's settings reads the county's items; the bureau keeps them.
    const auto editable = [this] { return cdsXsSZItem.Active() && !IsModified() && sz::KeepsItems(SysInfo.UserType); };
    // A grade without items must still take its first one, so adding needs just an open set
    // without pending changes; delete and copy below also need a row.
    EnableWhen(actInsert, editable);
    EnableWhen(actDelete, [this, editable] { return editable() && !cdsXsSZItem.IsEmpty(); });
    actCopy = AddPageAction(QStringLiteral("复制到"), QStringLiteral("把当前年级的设置复制到其他年级"), &TConfigSZManForm::actCopyExecute,
                            [this, editable] { return editable() && !cdsXsSZItem.IsEmpty(); }, OnFuncPanel);
    AddReturnAction();
}

QString TConfigSZManForm::NodePanelCaption() const
{
    return CurNode.Level == 1 ? CfgData.Caption + QStringLiteral("(") + CurNode.Level1Name + QStringLiteral(")") : CfgData.Caption;
}

void TConfigSZManForm::LoadData(const TNaviNode* ANode)
{
    cdsXsSZItem.SetData(teqa::openProc(sz::Proc, sz::Items, {ANode->Level1Code, ANode->Level1Code}));
    // The descriptions go onto the fields of the set just filled, so this has to follow SetData.
    teqa::applyFieldDesc(kItems, cdsXsSZItem);
    SetDataSource(DescribedSource());
    SetGridEnabled(dbgResult, true);
}

// Only a new row is typed in the panel; a stored item is deleted, not changed.
void TConfigSZManForm::UpdatePanelState()
{
    TCcDBEdit* grade = Edit("cdbeNJLook");
    // The panel opens for dsInsert alone. The grade is handed over separately and locked by hand
    // below, because it comes from the index and must not be typed even in a new row.
    SetContainerReadOnly(pnlData, cdsXsSZItem.State() != dsInsert, BtnFaceColor(), {grade});
    if (grade)
        grade->SetReadOnly(true);
}

void TConfigSZManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    // The grade comes from the node whose rows were loaded, so the new item joins the list on
    // screen.
    DataSet.FieldByName(QStringLiteral("NJM"))->SetAsString(LoadedNode.Level1Code);
    // The next number after the grade's items; the user may type another.
    const int id = DataSet.FieldByName(QStringLiteral("ID"))->Index();
    // Items numbered 1, 2 and 5 give 6, so gaps are not filled. An empty list gives 1, and a row
    // whose number is still blank counts as 0.
    int last = 0;
    for (int row = 0; row < DataSet.RowCount(); ++row)
        last = std::max(last, DataSet.TextAt(row, id).toInt());
    DataSet.FieldByName(QStringLiteral("ID"))->SetAsInteger(last + 1);
    // The grid stays off while the new row is pending, which keeps the user from moving to another
    // row before saving or cancelling.
    SetGridEnabled(dbgResult, false);
    UpdatePanelState();
    if (auto* text = Edit("cdbePJNR"))
        text->setFocus();
}

void TConfigSZManForm::SaveData()
{
    if (!cdsXsSZItem.Active())
        return;
    // A row still being typed is posted first, so that the checks below see its final values.
    if (cdsXsSZItem.State() == dsEdit || cdsXsSZItem.State() == dsInsert)
        cdsXsSZItem.Post();
    // Both duplicate checks run before the base class saves. Their result is not read here, so
    // only an exception from them can stop the save.
    TCheckMultiRecord().Check(cdsXsSZItem, {QStringLiteral("PJNR")}, QStringLiteral("评价项目"), {ckValue}, 0);
    TCheckMultiRecord().Check(cdsXsSZItem, {QStringLiteral("ID")}, QStringLiteral("序号"), {ckValue}, 0);
    TManBase3Form::SaveData();
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
}

void TConfigSZManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(kDeleteWarning, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // The deletion goes to the server straight away through SaveData, so it cannot be cancelled
    // after the question is answered.
    cdsXsSZItem.Delete();
    SaveData();
}

void TConfigSZManForm::actCancelExecute()
{
    // The base class cancels first; UpdatePanelState has to see the state left after that to lock
    // the panel again.
    TManBase3Form::actCancelExecute();
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
}

// No Ctrl+I here: an item is added by its button only.
void TConfigSZManForm::DoShortCut(int AKey)
{
    if (AKey != Qt::Key_I)
        TManBase3Form::DoShortCut(AKey);
}

void TConfigSZManForm::actCopyExecute()
{
    const QString from = CurNode.Level1Code, fromName = CurNode.Level1Name;
    // The list of target grades is fetched anew for each copy, by the code of the grade to copy
    // from.
    cdsPJNJ.SetData(teqa::openProc(sz::Proc, sz::Targets, {from, from}));
    teqa::applyFieldDesc(kTargetGrades, cdsPJNJ);
    QString toName, to;
    // SelectOne fills toName from NJSM, for the question below, and to from NJM, for the server
    // call.
    if (SelectOne(&cdsPJNJ, QStringLiteral("选择要复制的目标年级"), QStringLiteral("选择评价项目复制目标年级"), false, toName, to,
                  QStringLiteral("NJSM"), QStringLiteral("NJM"))
        != QDialog::Accepted)
        return;
    if (UiSeams::MessageDlg(QStringLiteral("确实要将%1的评价项目复制到%2吗? 复制前将删除%2的所有评价项目。").arg(fromName, toName),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The order matters: source grade first, then the grade whose items are replaced. The action
    // is enabled only without pending changes, so no unsaved row is left out of the copy.
    teqa::execProc(sz::Proc, sz::Copy, {from, to});
    UiSeams::MessageDlg(QStringLiteral("复制成功！"), CcUi::mtInformation, QMessageBox::Ok);
}
