/*
 * Edits two levels of codes, townships and their communities, on two pages of which the index tree
 * shows one. NodeChanged settles unsaved rows, Load fetches the level of the chosen node, and
 * ShowLevel switches the page together with the data source. Data, Level and SubShown then lead
 * the shared insert, save and delete code to the level on screen. Table and field names come from
 * a TMbTwoLevels, and a derived page can replace the server call and the checks. LoadedNode names
 * the township whose communities are loaded and is what new and checked rows are compared with.
 */
#include "admin/MbXzMFrm.h"

#include "admin/MbUtils.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

namespace xz = protocol::open_mb_xz;
using teqa::EditKind;

const teqa::PageDesc kTownships = {
    .Edits = {{"cdbeXZM", "XZM", "乡镇码", EditKind::Text, "", 0, 0}, {"cdbeXZSM", "XZSM", "乡镇名", EditKind::Text, "", 0, 1}},
    .Columns = {{"XZM", "乡镇码"}, {"XZSM", "乡镇名"}, {"PY", "拼音"}},
};
const teqa::PageDesc kCommunities = {
    .Edits = {{"cdbeHKSZDM", "HKSZDM", "村居码", EditKind::Text, "", 0, 0},
              {"cdbeHKSZDSM", "HKSZDSM", "村居名", EditKind::Text, "", 0, 1},
              {"cdbePCS", "PCS", "管辖派出所", EditKind::Text, "", 1, 0},
              {"cdbeBZ", "BZ", "备注", EditKind::Text, "", 1, 1}},
    .Columns = {{"HKSZDM", "村居码"}, {"HKSZDSM", "村居名"}, {"PY", "拼音"}, {"PCS", "管辖派出所"}, {"BZ", "备注"}},
};

// A community code has six digits, three of them the township's. The second level has no
// code-table code, so saving communities refreshes no cache.
const TMbTwoLevels kXz{114,
                       214,
                       "乡镇、村居代码维护",
                       {"MB_XZ", "XZ", "XZM", "XZSM", "乡镇码", 3, "乡镇名"},
                       {"MB_HKSZD", "", "HKSZDM", "HKSZDSM", "村居代码", 6, "村居名"},
                       "提示: 操作前请先在左边索引栏里选择乡镇。",
                       &kTownships,
                       &kCommunities};

const QString kSystemTownship = QStringLiteral("该条记录不能删除或修改");

} // namespace

TMbXzManForm::TMbXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMbXzManForm(AControlForm, AIndex, ASheet, kXz)
{
}

TMbXzManForm::TMbXzManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const TMbTwoLevels& ALevels)
    : TManBase3Form(AControlForm, AIndex, ASheet), Levels(ALevels)
{
    UsesIndex = true;
    dsTop.SetDataSet(&cdsTop);
    dsSub.SetDataSet(&cdsSub);
    cdsTop.SetName(QStringLiteral("cdsTop"));
    cdsSub.SetName(QStringLiteral("cdsSub"));
    lblInfo->setText(QString::fromUtf8(ALevels.Hint));

    // Page 0: the first level in the base's panel and grid.
    pnlData->setMinimumHeight(teqa::buildDescribedEdits(*ALevels.TopPanel, pnlData, 0));
    teqa::buildColumns(dbgResult, ALevels.TopPanel->Columns);
    dbgResult->SetDataSource(&dsTop);
    // The grid serves to view and select; values are changed in the panel's edits.
    dbgResult->SetReadOnly(true);
    BindDataSource(pnlData, &dsTop);

    // Page 1: the chosen node's code and name, then the second level.
    tabSub = AddSheet(pgcMain, "tabSub", QString());
    auto* header = new QWidget(tabSub);
    auto* headerLayout = new QHBoxLayout(header);
    edtTopCode = new QLineEdit(header);
    edtTopCode->setObjectName(QStringLiteral("edtTopCode"));
    edtTopName = new QLineEdit(header);
    edtTopName->setObjectName(QStringLiteral("edtTopName"));
    for (QLineEdit* e : {edtTopCode, edtTopName})
        e->setReadOnly(true);
    headerLayout->addWidget(new QLabel(QString::fromUtf8(ALevels.Top.CodeName), header));
    headerLayout->addWidget(edtTopCode);
    headerLayout->addWidget(new QLabel(QString::fromUtf8(ALevels.Top.TextCaption), header));
    headerLayout->addWidget(edtTopName, 1);
    tabSub->layout()->addWidget(header);
    pnlSub = new QWidget(tabSub);
    pnlSub->setObjectName(QStringLiteral("pnlSub"));
    pnlSub->setMinimumHeight(teqa::buildDescribedEdits(*ALevels.SubPanel, pnlSub, 0));
    tabSub->layout()->addWidget(pnlSub);
    dbgSub = new TDBGridEhVorendEx(tabSub);
    dbgSub->setObjectName(QStringLiteral("dbgSub"));
    teqa::buildColumns(dbgSub, ALevels.SubPanel->Columns);
    dbgSub->SetDataSource(&dsSub);
    dbgSub->SetReadOnly(true);
    // QLayout itself has no addWidget with a stretch, hence the cast, which relies on AddSheet
    // giving the sheet a QVBoxLayout.
    static_cast<QVBoxLayout*>(tabSub->layout())->addWidget(dbgSub, 1);
    BindDataSource(pnlSub, &dsSub);
    // Two pages without tabs: the index tree chooses between them.
    if (QTabBar* bar = pgcMain->findChild<QTabBar*>())
        bar->hide();
    // The codes are digits (a community's is its township's followed by three more).
    for (const TMbLevel* level : {&ALevels.Top, &ALevels.Sub})
        Edit((QByteArray("cdbe") + level->CodeField).constData())->SetKeySet(ksNumber);
    ShowLevel(false);
    AddReturnAction();
}

// The current page is the only record of which level is active; there is no separate flag to keep
// in step.
bool TMbXzManForm::SubShown() const { return pgcMain->currentWidget() == tabSub; }

// The page and the data source change together, because the form's actions must work on the rows
// the user sees.
void TMbXzManForm::ShowLevel(bool ASub)
{
    pgcMain->setCurrentWidget(ASub ? tabSub : tabMain);
    SetDataSource(ASub ? &dsSub : &dsTop);
}

// The callers here use operation 1 to list the first level, 2 to list the second level under
// ACode, 3 to delete a first-level row and 4 to delete a second-level one. An override has to
// accept the same numbers.
QByteArray TMbXzManForm::Call(int AOp, const QString& ACode, const QString& ASubCode)
{
    // This procedure takes the user's id before his kind.
    return teqa::openWhole(xz::Proc, protocol::Values<xz::Proc>{{"operation", AOp}, {"id", SysInfo.UserId},
                                                                {"kind", SysInfo.UserType}, {"county", SysInfo.SXM},
                                                                {"township", ACode}, {"community", ASubCode}});
}

// Both levels are closed, so that rows of an earlier visit are not taken for those of the next.
void TMbXzManForm::CloseForHandOver()
{
    cdsTop.Close();
    cdsSub.Close();
}

void TMbXzManForm::Load()
{
    // The root lists the first level and a first-level node lists what lies below it. Deeper nodes
    // have no rows here, so both data sets are closed.
    if (CurNode.Level == 0) {
        ShowLevel(false);
        cdsTop.SetData(Call(1, QString(), QString()));
    } else if (CurNode.Level == 1) {
        ShowLevel(true);
        cdsSub.SetData(Call(2, CurNode.Level1Code, QString()));
        edtTopCode->setText(CurNode.Level1Code);
        edtTopName->setText(CurNode.Level1Name);
    } else {
        cdsTop.Close();
        cdsSub.Close();
    }
    // For a deeper node the page does not change, so the source follows whichever page is showing.
    SetDataSource(SubShown() ? &dsSub : &dsTop);
}

void TMbXzManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // The question about unsaved rows must come before Load, which replaces them. If it returns
    // true, the rows stay as they are.
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    Load();
    UpdatePanelState();
    // Recorded only after the rows are loaded, because InitSub, CheckSub and the delete take the
    // township code from LoadedNode.
    SetLoadedNode(&CurNode);
    ShowDataSetState(EditDataSet());
}

void TMbXzManForm::UpdatePanelState()
{
    // A level without rows takes its first one in the panel too (a new township's communities).
    const auto editable = [](const TClientDataSet& ds) { return teqa::hasRows(ds) || ds.State() == dsInsert; };
    // The panel of the page not shown is locked as well, whatever rows its data set still holds.
    SetContainerReadOnly(pnlData, !editable(cdsTop) || SubShown(), BtnFaceColor());
    SetContainerReadOnly(pnlSub, !editable(cdsSub) || !SubShown(), BtnFaceColor());
}

void TMbXzManForm::actInsertExecute()
{
    // The TManBaseNormalForm version is called by name, so an override in TManBase3Form would not
    // run. The cursor then goes to the code, the first value to fill in.
    TManBaseNormalForm::actInsertExecute();
    if (TCcDBEdit* code = Edit((QByteArray("cdbe") + Level().CodeField).constData()))
        code->setFocus();
}

void TMbXzManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    // Only a second-level row needs its parent's code. The panel is updated last, since it is the
    // insert state that opens it on a level without rows.
    if (&DataSet == &cdsSub)
        InitSub(DataSet);
    UpdatePanelState();
}

void TMbXzManForm::actCancelExecute()
{
    TManBase3Form::actCancelExecute();
    // Cancelling the first row of an empty level leaves no row, so the panel has to be locked
    // again.
    UpdatePanelState();
}

void TMbXzManForm::InitSub(TClientDataSet& DataSet)
{
    // The next community number of the township, proposed.
    const QString town = LoadedNode.Level1Code;
    // With town "012" and a RecordCount of 4 the proposed code is "012005": the number is padded
    // to three digits, which makes up the six the check asks for.
    DataSet.FieldByName(QStringLiteral("XZM"))->SetAsString(town);
    DataSet.FieldByName(QStringLiteral("HKSZDM"))
        ->SetAsString(town + QStringLiteral("%1").arg(DataSet.RecordCount() + 1, 3, 10, QLatin1Char('0')));
}

void TMbXzManForm::CheckTop(TClientDataSet& DataSet)
{
    const QString code = FieldText(DataSet, "XZM").trimmed();
    // This compares text, which agrees with the order of numbers because the length was checked
    // before: "989" passes, "990" to "999" are refused.
    Check(code >= QLatin1String("990"), QStringLiteral("%1是系统保留乡镇码，不能使用").arg(code), Edit("cdbeXZM"));
}

void TMbXzManForm::CheckSub(TClientDataSet& DataSet)
{
    // Under township "012" the code "012005" passes and "013005" is refused.
    Check(FieldText(DataSet, "HKSZDM").trimmed().left(3) != LoadedNode.Level1Code, QStringLiteral("村居码的前三位必须和乡镇码一致"),
          Edit("cdbeHKSZDM"));
}

void TMbXzManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // This check has to come first, because CANM is set to "1" further down and the row would then
    // no longer be known as a system row.
    Check(MbUtils::IsSystemRow(DataSet), kSystemTownship, nullptr);
    // The level is chosen by the data set being posted and not by the page shown.
    const TMbLevel& level = &DataSet == &cdsSub ? Levels.Sub : Levels.Top;
    const QString code = FieldText(DataSet, level.CodeField).trimmed();
    // The length is checked before the level's own rules, which rely on it.
    Check(code.size() != level.CodeLength,
          QStringLiteral("%1的长度必须为%2位").arg(QString::fromUtf8(level.CodeName)).arg(level.CodeLength),
          Edit((QByteArray("cdbe") + level.CodeField).constData()));
    if (&DataSet == &cdsSub)
        CheckSub(DataSet);
    else
        CheckTop(DataSet);
    TField* text = DataSet.FieldByName(QLatin1String(level.TextField));
    // The key is made for a new row or a changed text. Changing only a remark leaves the stored
    // key alone.
    if (DataSet.State() == dsInsert || text->AsString() != text->OldValue().toString())
        DataSet.FieldByName(QStringLiteral("PY"))->SetAsString(MbUtils::PinyinKey(text->AsString(), 6));
    DataSet.FieldByName(QStringLiteral("CANM"))->SetAsString(QStringLiteral("1"));
    TManBase3Form::DataSetBeforePost(DataSet);
}

void TMbXzManForm::actDeleteExecute()
{
    TClientDataSet& ds = Data();
    Check(MbUtils::IsSystemRow(ds), kSystemTownship, nullptr);
    if (UiSeams::MessageDlg(QStringLiteral("警告：删除前请确认该记录没有被其它表引用，\r\n或将来不再使用，删除后数据不可恢复。\r\n确实要删除此记录吗?"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The row is deleted on the server directly, not in the data set and then saved. A
    // second-level row is named by its parent's code and its own, a first-level row by its own
    // alone.
    if (SubShown())
        Call(4, LoadedNode.Level1Code, FieldText(ds, Levels.Sub.CodeField));
    else
        Call(3, FieldText(ds, Levels.Top.CodeField), QString());
    // Since the data set still holds the deleted row, the level is loaded again; the index tree is
    // then refreshed where there is a control panel.
    Load();
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(CurNode, CurNode.Level, 1);
    UpdatePanelState();
}

void TMbXzManForm::SaveData()
{
    TClientDataSet& ds = Data();
    if (!ds.Active())
        return;
    // The open row is posted first, so that it is checked and counts in the search for duplicates.
    if (ds.State() == dsEdit || ds.State() == dsInsert)
        ds.Post();
    const TMbLevel& level = Level();
    // Only the loaded rows are compared, so a community's name has to be unique within its
    // township, not across all of them.
    MbUtils::CheckDuplicates(ds, QLatin1String(level.TextField), QString::fromUtf8(level.TextCaption));
    // One form writes two tables, so the name is set for each save from the level on screen.
    TableName = QLatin1String(level.Table);
    TManBase3Form::SaveData();
    if (ControlPanel)
        ControlPanel->RefreshIndexNode(CurNode, CurNode.Level, 1);
    // An empty code means the level has no cached code table: with kXz, townships refresh "XZ" and
    // communities skip this.
    if (*level.Code)
        MbUtils::RefreshCodeTable(QLatin1String(level.Code));
}
