/*
 * Lists the teaching classes of the index node chosen, and adds, deletes or copies them through
 * one server procedure whose operation number selects the work. The node's levels are school,
 * grade and module; ApplyNode turns them into the teacher list and the kept codes Xkm and Mkm,
 * which OpenClasses then sends with each call. A new class lives as a pending row from
 * actInsertExecute until SaveData or actCancelExecute, with the grid disabled meanwhile. Deleting
 * and copying go straight to the server and show its answer or a fresh load.
 */
#include "courses/KcJxbMFrm.h"

#include "core/DataUtils.h"
#include "courses/KcData.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Modules.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/DescribedPages.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffReadOnly;
namespace jxb = protocol::open_xx_bjkc_jxb;

// USER_IDLook, used by an edit and a column below, is not among these fields: the constructor adds
// it as a lookup from USER_ID to the teacher's name. Renaming it means changing both places.
const teqa::PageDesc kTeachingClasses = {
    .DataSet = "cdsJXB",
    .TableName = "XX_BJKC_JXB",
    .Fields = {{"ID", "序号", ftInteger, 0, ffReadOnly},
               {"JXBMC", "教学班名称", ftString, 40},
               {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
               {"XKM", "", ftString, 3, ffHidden},
               {"MKM", "", ftString, 3, ffHidden},
               {"MKSM", "模块名称", ftString, 30, ffReadOnly},
               {"NJM", "", ftString, 2, ffHidden},
               {"USER_ID", "", ftString, 36, ffHidden},
               {"XN", "学年", ftString, 9},
               {"XQ", "学期", ftString, 2},
               {"LRR", "录入人", ftString, 30},
               {"LRRQ", "录入日期", ftDateTime},
               {"XGR", "", ftString, 30, ffHidden},
               {"XGRQ", "", ftDateTime, 0, ffHidden},
               {"BS", "", ftString, 1, ffHidden},
               {"ISSEND", "", ftString, 1, ffHidden},
               {"GUID_ID", "", ftString, 36, ffHidden}},
    .Edits = {{"cdbeJXBMC", "JXBMC", "教学班名称", EditKind::Text, "", 0, 0}, {"cdbeRKJS", "USER_IDLook", "任课教师", EditKind::Text, "", 0, 1}},
    .Columns = {{"ID"}, {"JXBMC"}, {"MKSM"}, {"USER_IDLook", "任课教师"}, {"XN"}, {"XQ"}, {"LRR"}, {"LRRQ"}},
    // The grade's classes; a module node loads its own (LoadNode).
    .Open = {&jxb::Proc,
             {Arg::School, Arg::Empty, Arg::Empty, Arg::Class, Arg::Empty, Arg::Empty, Arg::SchoolYear, Arg::Term, Arg::Empty, Arg::Empty}},
    .IndexLevels = {108, 208, 349, 438, 0},
    .Info = "提示: 操作前请先在左边索引栏里选择课程。",
};
const teqa::DescribedPageEntry kTeachingClassesPage("TKcJxbManForm", kTeachingClasses, {jxb::GradeClasses});

} // namespace

TKcJxbManForm::TKcJxbManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TKcSetupForm(AControlForm, AIndex, ASheet, &kTeachingClasses), cdsJXB(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass | nlStudent;
    // The teacher set gets its two fields and is created empty first, so the lookup added below
    // has a key and a name field to refer to before any teachers are loaded.
    cdsRkjs.FieldDefs().Add(QStringLiteral("USER_ID"), ftString, 36);
    cdsRkjs.FieldDefs().Add(QStringLiteral("USER_FULL_NM"), ftString, 30);
    cdsRkjs.CreateDataSet();
    teqa::addLookup(cdsJXB, "USER_IDLook", "USER_ID", &cdsRkjs, "USER_ID", "USER_FULL_NM", 30);

    // Shared by the three actions: the list must be open and hold no unsaved change. Adding also
    // needs a module node (level 3), since the new row takes its module codes from there. Deleting
    // and copying work from a grade node (level 2) as well.
    const auto editable = [this] { return cdsJXB.Active() && !IsModified(); };
    EnableWhen(actInsert, [this, editable] { return editable() && CurNode.Level == 3; });
    EnableWhen(actDelete, [this, editable] { return editable() && !cdsJXB.IsEmpty() && CurNode.Level >= 2; });
    actCopy = AddPageAction(QStringLiteral("从上学年复制"), QString(), &TKcJxbManForm::actCopyExecute,
                            [this, editable] { return editable() && CurNode.Level > 1; }, OnFuncPanel);
    AddReturnAction();
    // A teaching class is named in the panel while it is added and never changed after: the list
    // selects whole rows and takes no typing.
    dbgResult->SetReadOnly(true);
    dbgResult->setSelectionBehavior(QAbstractItemView::SelectRows);
}

// Callers vary just the operation and the two free values; the rest comes from the current node,
// the kept module codes and the session. The module codes are therefore those ApplyNode stored
// last, and both are empty at a grade node.
QByteArray TKcJxbManForm::OpenClasses(int AOp, const QString& AValue1, const QString& AValue2)
{
    return teqa::openProc(jxb::Proc, AOp,
                          protocol::Values<jxb::Proc>{{"school", CurNode.Level1Code}, {"value1", AValue1}, {"value2", AValue2},
                                                      {"grade", CurNode.Level2Code}, {"XKM", Xkm}, {"MKM", Mkm},
                                                      {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"name", SysInfo.UserName},
                                                      {"date", SysInfo.ServerDate}});
}

// A grade node adds the school's name in brackets, a module node the school's and the grade's; at
// other levels the caption stands alone.
QString TKcJxbManForm::NodePanelCaption() const
{
    if (CurNode.Level == 2)
        return QStringLiteral("%1(%2)").arg(KcData.Caption, CurNode.Level1Name);
    if (CurNode.Level == 3)
        return QStringLiteral("%1(%2%3)").arg(KcData.Caption, CurNode.Level1Name, CurNode.Level2Name);
    return KcData.Caption;
}

void TKcJxbManForm::LoadTeachers()
{
    // The list is kept while it has a row for this school. The empty set made in the constructor
    // has no XXDM field, so FindField must be tested before Locate. A school whose answer has no
    // rows is asked for again on the next call.
    if (cdsRkjs.Active() && cdsRkjs.FindField(QStringLiteral("XXDM")) && cdsRkjs.Locate(QStringLiteral("XXDM"), CurNode.Level1Code))
        return;
    cdsRkjs.SetData(OpenClasses(jxb::Teachers));
    ShowTeacherList(cdsRkjs);
}

void TKcJxbManForm::ShowClasses(const QByteArray& APacket)
{
    // The packet goes in first, because the client-only mark and the field descriptions are put on
    // the fields of the loaded set.
    cdsJXB.SetData(APacket);
    // The module's name comes with the list; it is not the teaching class's to save.
    if (TField* name = cdsJXB.FindField(QStringLiteral("MKSM")))
        name->SetClientOnly(true);
    teqa::applyFieldDesc(kTeachingClasses, cdsJXB);
    SetDataSource(EditSource);
}

void TKcJxbManForm::LoadNode()
{
    // A module node loads its own classes; any other level loads by grade.
    ShowClasses(OpenClasses(CurNode.Level == 3 ? jxb::ModuleClasses : jxb::GradeClasses));
}

void TKcJxbManForm::ApplyNode()
{
    if (CurNode.Level >= 1)
        LoadTeachers();
    // A module node's code is the course code followed by the module code, three characters each:
    // "001002" gives Xkm "001" and Mkm "002". They are set before the base class applies the node,
    // because OpenClasses reads them and would otherwise ask for the previous module.
    Xkm = CurNode.Level == 3 ? CurNode.Level3Code.left(3) : QString();
    Mkm = CurNode.Level == 3 ? CurNode.Level3Code.mid(3, 3) : QString();
    TManBase3Form::ApplyNode();
    SetGridEnabled(dbgResult, true);
    // A chosen node without children means the next level has not been set up: no grades under a
    // school, or no elective modules under a grade. Without a ControlForm no hint is shown.
    const bool leaf = ControlForm && ControlForm->ChildCount == 0;
    if (CurNode.Level == 1 && leaf && ShowGradeHint)
        ShowIndexEmpty(QStringLiteral("请先设置好本校年级!"), ShowGradeHint, CurNode.Level1Name, true);
    else if (CurNode.Level == 2 && leaf && ShowModuleHint)
        ShowIndexEmpty(QStringLiteral("请先设置好本校普通高中选修课程!"), ShowModuleHint, CurNode.Level1Name, true);
}

void TKcJxbManForm::UpdatePanelState()
{
    // Only a new class's name is typed; an existing class is never edited in the panel.
    SetContainerReadOnly(pnlData, cdsJXB.State() != dsInsert, BtnFaceColor());
    // The teacher was picked before the row was added, so this edit is locked again after the
    // panel opens for the new class, which leaves the name to type.
    if (cdsJXB.State() == dsInsert)
        SetControlsReadOnly({Edit("cdbeRKJS")}, true);
}

// Fills what holds for each new row: school, year, term and a GUID if the row has none yet.
// SaveData and actDeleteExecute identify the class to the server by that GUID. The module,
// teacher, grade and name follow in actInsertExecute.
void TKcJxbManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    const auto set = [&DataSet](const char* f, const QString& v) { DataSet.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("XXDM", CurNode.Level1Code);
    set("XN", SysInfo.XN);
    set("XQ", SysInfo.XQ);
    if (FieldText(DataSet, "GUID_ID").isEmpty())
        set("GUID_ID", NewGuidString());
    // The pending class is the only row the user works on until it is saved or cancelled.
    SetGridEnabled(dbgResult, false);
}

void TKcJxbManForm::actInsertExecute()
{
    // The teacher is chosen before the row exists, so closing the dialog without a choice leaves
    // no pending class behind.
    LoadTeachers();
    QString name, id;
    if (SelectOne(&cdsRkjs, QStringLiteral("请选择任课教师"), QStringLiteral("请选择任课教师"), true, name, id, QStringLiteral("USER_FULL_NM"),
                  QStringLiteral("USER_ID"))
        != QDialog::Accepted)
        return;
    TManBase3Form::actInsertExecute();
    // The proposed name joins module, teacher and 班: module 物理1 and a teacher shown as T give
    // 物理1T班. The user can still change it in the panel.
    const auto set = [this](const char* f, const QString& v) { cdsJXB.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("JXBMC", CurNode.Level3Name + name + QStringLiteral("班"));
    set("XKM", Xkm);
    set("MKM", Mkm);
    set("USER_ID", id);
    set("NJM", CurNode.Level2Code);
    UpdatePanelState();
    Edit("cdbeJXBMC")->setFocus();
}

void TKcJxbManForm::SaveData()
{
    // The server is told the GUID and the name before the base class saves the row. The state has
    // to be tested here, while the row is still pending, and an exception from the call keeps the
    // save from starting.
    if (cdsJXB.State() == dsEdit || cdsJXB.State() == dsInsert)
        OpenClasses(jxb::Announce, FieldText(cdsJXB, "GUID_ID"), FieldText(cdsJXB, "JXBMC"));
    TManBase3Form::SaveData();
    // The server numbered the new class.
    if (CurNode.Level >= 2)
        LoadNode();
    UpdatePanelState();
    // Undoes the lock that DataSetAfterInsert put on the grid; actCancelExecute does the same on
    // its way out.
    SetGridEnabled(dbgResult, true);
}

void TKcJxbManForm::actCancelExecute()
{
    // The base class cancels first, because UpdatePanelState reads the data set's state and would
    // leave the panel open for typing while the row is still being inserted.
    TManBase3Form::actCancelExecute();
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
}

void TKcJxbManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1吗? 该操作执行后有可能不可恢复。").arg(FieldText(cdsJXB, "JXBMC")), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The row is removed on the server by its GUID and the list is loaded again, so no local
    // delete is made that would wait for a save.
    OpenClasses(jxb::Remove, FieldText(cdsJXB, "GUID_ID"));
    LoadNode();
    UpdatePanelState();
}

void TKcJxbManForm::actCopyExecute()
{
    // Copying needs an empty list; with rows present the check stops here, before the server is
    // asked for anything.
    Check(!cdsJXB.IsEmpty(), QStringLiteral("如要从上学年复制教学班，请先删除已有的教学班"), nullptr);
    const bool module = CurNode.Level == 3;
    cdsInit.SetData(OpenClasses(module ? jxb::LastYearModule : jxb::LastYearGrade));
    // The first pair alone names its type: the loop takes the element type from it, and the bare
    // braces after it convert to that type.
    for (const auto& [field, label] : {std::pair{"ID", "序号"}, {"JXBMC", "教学班名称"}, {"MKSM", "模块名"}, {"USER_FULL_NM", "任课教师"}, {"NJSM", "年级"}})
        cdsInit.FieldByName(QLatin1String(field))->SetDisplayLabel(U(label));
    QString text, key;
    // Serves as a preview to confirm. No field names are given for a result, and text and key are
    // not read afterwards: the whole list is copied, whichever row is current.
    if (SelectOne(&cdsInit, QStringLiteral("从上学年复制"),
                  QStringLiteral("下列教学班是%1学年%2学期%3年级开设的，点击确定后将把这些教学班拷贝到本学期。")
                      .arg(PreviousSchoolYear(SysInfo.XN), SysInfo.XQ, CurNode.Level2Name),
                  true, text, key, QString(), QString())
        != QDialog::Accepted)
        return;
    // The copy operation answers with the new list, which is shown directly without another load.
    // The choice of module or grade matches the one used for the preview.
    ShowClasses(OpenClasses(module ? jxb::CopyModule : jxb::CopyGrade));
}
