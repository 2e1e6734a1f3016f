/*
 * Shows the modules one class has opened for the current term and sends each change to the server
 * as it is made. Adding modules and copying last year's both fill cdsMK with candidates and hand
 * it to OpenListed, which opens the missing ones and reloads the list. Removing a module, setting
 * its teacher and copying to other classes work from the current row or class through OpenModules.
 * LoadNode keeps the school's course names at hand, since the list itself carries course codes.
 */
#include "courses/KcKkMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "courses/KcData.h"
#include "courses/KcKkSFrm.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Modules.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/DescribedPages.h"
#include "shell/IndexHints.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;
namespace kk = protocol::open_xx_bjkc_mk;

// XKLook, used by an edit and a column, is missing from these fields because the constructor adds
// it over cdsMbXK. KCLXLook is declared here as a lookup and needs no such step.
const teqa::PageDesc kOpenings = {
    .DataSet = "cdsKK",
    .TableName = "XX_BJKC_MK",
    .Fields = {{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
               {"BJBH", "", ftString, 8, ffHidden},
               {"XKM", "", ftString, 3, ffHidden},
               {"MKM", "模块码", ftString, 3},
               {"MKSM", "模块名称", ftString, 30},
               {"KCLXM", "", ftString, 2, ffHidden},
               {"KCLXLook", "课程类型", ftString, 20, ffLookup, -1, "KCLX"},
               {"RKJS_NM", "任课教师", ftString, 30},
               {"RKJS_GUID", "", ftString, 36, ffHidden},
               {"XN", "学年", ftString, 9},
               {"XQ", "学期", ftString, 2},
               {"BS", "", ftString, 1, ffHidden},
               {"ISSEND", "", ftString, 1, ffHidden},
               {"LRR", "录入人", ftString, 30},
               {"LRRQ", "录入日期", ftDateTime},
               {"XGR", "", ftString, 30, ffHidden},
               {"XGRQ", "", ftDateTime, 0, ffHidden},
               {"GUID_ID", "", ftString, 36, ffHidden}},
    .Edits = {{"cdbeXKSM", "XKLook", "课程说明", EditKind::Text, "", 0, 0},
              {"CcDBEdit1", "MKSM", "模块名称", EditKind::Text, "", 0, 1},
              {"CcDBEdit2", "KCLXLook", "课程类型", EditKind::Text, "", 1, 0},
              {"cdbeRKJS", "RKJS_NM", "任课教师", EditKind::Text, "", 1, 1}},
    .Columns = {{"XKLook", "课程名称"}, {"MKM"}, {"MKSM"}, {"KCLXLook"}, {"RKJS_NM"}, {"XN"}, {"XQ"}, {"LRR"}, {"LRRQ"}},
    .Open = {&kk::Proc,
             {Arg::School, Arg::Class, Arg::SchoolYear, Arg::Term, Arg::Grade, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty, Arg::Empty,
              Arg::Empty, Arg::Empty}},
    .IndexLevels = {108, 208, 308, 0, 0},
    .Info = "提示: 学生自选课在教学班里设置。",
};
const teqa::DescribedPageEntry kOpeningsPage("TKcKkManForm", kOpenings, {kk::Modules});

} // namespace

TKcKkManForm::TKcKkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TKcSetupForm(AControlForm, AIndex, ASheet, &kOpenings), cdsKK(*DescribedData())
{
    UsesIndex = true;
    DataLevels = nlClass;
    // Created empty with just the code and the name, so that the lookup can be attached now;
    // LoadNode brings the rows.
    cdsMbXK.FieldDefs().Add(QStringLiteral("XKM"), ftString, 3);
    cdsMbXK.FieldDefs().Add(QStringLiteral("XKSM"), ftString, 20);
    cdsMbXK.CreateDataSet();
    teqa::addLookup(cdsKK, "XKLook", "XKM", &cdsMbXK, "XKM", "XKSM", 20);

    // Every change is the server's at once: nothing is left to save or cancel.
    for (QAction* a : {actSave, actCancel})
        EnableWhen(a, [] { return false; });
    HideBaseActions({actSave, actCancel});
    ResultGrid()->SetReadOnly(true); // a cell typed in could never be saved
    // Adding and copying from last year need just an open list, since a class with no modules yet
    // is where they are wanted. Deleting and copying to other classes start from a row, so they
    // also require one and no unsaved change.
    const auto open = [this] { return cdsKK.Active(); };
    const auto filled = [this, open] { return open() && !cdsKK.IsEmpty() && !IsModified(); };
    EnableWhen(actInsert, open);
    EnableWhen(actDelete, filled);
    actCopy = AddPageAction(QStringLiteral("复制到.."), QStringLiteral("将当前班级的开设模块复制到其他班级"), &TKcKkManForm::actCopyExecute,
                            filled, OnFuncPanel);
    actCopy2 = AddPageAction(QStringLiteral("从上学年复制"), QString(), &TKcKkManForm::actCopy2Execute, open, OnFuncPanel);
    actAddRKJS = AddPageAction(QStringLiteral("设置"), QStringLiteral("请选择任课教师"), &TKcKkManForm::actAddRKJSExecute,
                               [this, open] { return open() && !cdsKK.IsEmpty(); });
    // The button sits next to the read-only teacher edit, whose value it is the way to change.
    teqa::placeBeside(Edit("cdbeRKJS"), ActionButton(actAddRKJS, pnlData));
    AddReturnAction();
}

// The class, its grade and its kind come from the current node. What the two free values mean
// depends on the operation: SetTeacher sends the class code and the teacher's id, CopyToClass
// sends the target class in the first, and the other calls here leave both empty.
QByteArray TKcKkManForm::OpenModules(int AOp, const QString& AXkm, const QString& AMkm, const QString& AValue1, const QString& AValue2)
{
    return teqa::openProc(kk::Proc, AOp,
                          protocol::Values<kk::Proc>{{"school", CurNode.Level1Code}, {"class", CurNode.Level2Code},
                                                     {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"grade", CurNode.GradeCode},
                                                     {"classKind", CurNode.ClassKindCode}, {"XKM", AXkm}, {"MKM", AMkm},
                                                     {"value1", AValue1}, {"value2", AValue2}, {"name", SysInfo.UserName},
                                                     {"date", SysInfo.ServerDate}});
}

QString TKcKkManForm::NodePanelCaption() const
{
    // From a class node down the class name follows in brackets; above it the caption stands
    // alone.
    return CurNode.Level >= 2 ? QStringLiteral("%1(%2)").arg(KcData.Caption, CurNode.Level2Name) : KcData.Caption;
}

void TKcKkManForm::LoadNode()
{
    // Courses belong to the school, so moving between classes of one school does not fetch them
    // again. The code is remembered after the data has arrived: if the call throws, the next node
    // tries again. They are loaded before the list so that XKLook can find its names.
    if (m_schoolOfCourses != CurNode.Level1Code) {
        cdsMbXK.SetData(OpenModules(kk::Courses));
        m_schoolOfCourses = CurNode.Level1Code;
    }
    TManBase3Form::LoadNode();
}

void TKcKkManForm::ApplyNode()
{
    TManBase3Form::ApplyNode();
    // A school node without children has no classes to choose, so the hint points to setting those
    // up first.
    if (CurNode.Level == 1 && ShowClassHint && ControlForm && ControlForm->ChildCount == 0)
        ShowIndexEmpty(QStringLiteral("请先设置好本校普通高中班级!"), ShowClassHint, CurNode.Level1Name, true);
}

void TKcKkManForm::UpdatePanelState()
{
    // The openings change only through the actions.
    SetContainerReadOnly(pnlData, true, BtnFaceColor());
}

// Both callers leave their candidates in cdsMK. ATickedOnly skips the rows without a tick;
// AAskFirst has the server asked about each module before it is opened.
void TKcKkManForm::OpenListed(bool ATickedOnly, bool AAskFirst)
{
    // However the loop ends, the list shows what the server holds.
    struct Reload {
        // The destructor reloads on a normal end and when a call throws midway, after some modules
        // were already opened. An exception must not leave a destructor during that unwinding, so
        // the load runs through UiSeams::Guard.
        TKcKkManForm* Page;
        ~Reload() { UiSeams::Guard([this] { Page->LoadData(&Page->CurNode); }); }
    } reload{this};
    // Course and module code together identify a module. If the class holds 001/001 and the
    // candidates are 001/001 and 001/002, just the second is sent. The comparison is with the list
    // as it stood at the start, because cdsKK is reloaded after the loop.
    for (cdsMK.First(); !cdsMK.Eof(); cdsMK.Next()) {
        const QString xkm = FieldText(cdsMK, "XKM"), mkm = FieldText(cdsMK, "MKM");
        if ((ATickedOnly && !Ticked(cdsMK))
            || cdsKK.Locate(QStringLiteral("XKM;MKM"), QVariantList{xkm, mkm}))
            continue;
        // The answer is not read: a refusal has to arrive as an exception, which ends the loop
        // before this module is opened.
        if (AAskFirst)
            OpenModules(kk::MayOpen, xkm, mkm);
        OpenModules(kk::OpenModule, xkm, mkm);
    }
}

void TKcKkManForm::actInsertExecute()
{
    if (ShowKkSelect(&cdsMK, QStringLiteral("班级模块选择(%1)").arg(CurNode.Level2Name), CurNode.Level1Code, CurNode.Level2Code,
                     CurNode.GradeCode)
        != QDialog::Accepted)
        return;
    // The picker returns exactly the chosen modules with their ticks cleared, so ticks must not be
    // tested here. It also asked the server about each of them before it closed, so that question
    // is not repeated.
    OpenListed(false, false);
}

void TKcKkManForm::actDeleteExecute()
{
    const QString xkm = FieldText(cdsKK, "XKM"), mkm = FieldText(cdsKK, "MKM");
    // Asked before the user is, so a module the server refuses to remove never reaches the
    // confirmation. As in OpenListed, only an exception counts as refusal.
    OpenModules(kk::MayRemove, xkm, mkm);
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1模块吗? ").arg(FieldText(cdsKK, "MKSM")), CcUi::mtWarning,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    OpenModules(kk::Remove, xkm, mkm);
    // The server has already removed the module and just the local copy of the row has to go. It
    // is deleted with the data set unhooked from the page, then hooked up again.
    UnhookDataSet(&cdsKK);
    cdsKK.Delete();
    RehookDataSet(&cdsKK, true);
}

void TKcKkManForm::actAddRKJSExecute()
{
    // The teachers stay loaded while they belong to the node's school. Active is tested first
    // because the set is not created until the first call fills it.
    if (!cdsRkjs.Active() || !cdsRkjs.Locate(QStringLiteral("XXDM"), CurNode.Level1Code)) {
        cdsRkjs.SetData(OpenModules(kk::Teachers));
        ShowTeacherList(cdsRkjs, QStringLiteral("真实姓名"));
    }
    QString name, id;
    if (SelectOne(&cdsRkjs, QStringLiteral("请选择任课教师"), QStringLiteral("请选择任课教师"), true, name, id, QStringLiteral("USER_FULL_NM"),
                  QStringLiteral("USER_ID"))
        != QDialog::Accepted)
        return;
    // The module code is read before the reload, which replaces the rows, and is used afterwards
    // to bring the user back to the module just changed.
    const QString mkm = FieldText(cdsKK, "MKM");
    OpenModules(kk::SetTeacher, FieldText(cdsKK, "XKM"), mkm, CurNode.Level2Code, id);
    LoadData(&CurNode);
    cdsKK.Locate(QStringLiteral("MKM"), mkm);
}

void TKcKkManForm::actCopyExecute()
{
    cdsClass.SetData(OpenModules(kk::CopyClasses, FieldText(cdsKK, "XKM")));
    for (const auto& [field, label] : {std::pair{"SELECT", "选择"}, {"BJMC", "班级名称"}, {"NJSM", "年级"}, {"BJLXSM", "班级类型"}})
        cdsClass.FieldByName(QLatin1String(field))->SetDisplayLabel(U(label));
    // Hidden from the user but still needed: the copy step at the end reads the target class from
    // this field.
    cdsClass.FieldByName(QStringLiteral("BJBH"))->SetVisible(false);
    // The dialog's caption takes the grade and the class type from the current row, so the cursor
    // is put on the first one.
    cdsClass.First();
    const QString caption = QStringLiteral("复制课程到%1%2其他班级").arg(FieldText(cdsClass, "NJSM"), FieldText(cdsClass, "BJLXSM"));
    if (ShowSelectMore(&cdsClass, 1, caption, QStringLiteral("请选择需要复制模块的班级："), QStringLiteral("请先选中班级!")) != QDialog::Accepted)
        return;
    // The last function takes the target from the current row of cdsClass, so it relies on being
    // called while the cursor stands on the class being copied to. Course and module are sent
    // empty, as the copy covers all modules of the class.
    CopyToTickedClasses(
        cdsClass, QStringLiteral("确实要把%1开设所有模块复制到其他班级吗?\r\n复制时将不会删除其他班级已输入成绩的模块。").arg(CurNode.Level2Name),
        [this](const QString& name) { return QStringLiteral("正在把%1的课程所有模块复制到%2...").arg(CurNode.Level2Name, name); },
        [this] { OpenModules(kk::CopyToClass, QString(), QString(), FieldText(cdsClass, "BJBH")); });
}

void TKcKkManForm::actCopy2Execute()
{
    // The same data set serves the picker of actInsertExecute, so whatever was chosen there is
    // replaced.
    cdsMK.SetData(OpenModules(kk::LastYear));
    for (const auto& [field, label] : {std::pair{"SELECT", "选择"}, {"MKM", "模块码"}, {"MKSM", "模块名称"}, {"KCLXSM", "课程类型"}})
        cdsMK.FieldByName(QLatin1String(field))->SetDisplayLabel(U(label));
    // Of no use to the user, but OpenListed needs it together with MKM to identify each module.
    cdsMK.FieldByName(QStringLiteral("XKM"))->SetVisible(false);
    QString grade, kind;
    // The node holds codes; the hint needs the names of the grade and the class type, which the
    // two calls put into grade and kind.
    MBDataModule->CodeToText(QStringLiteral("NJ"), QStringLiteral("NJM"), grade, QStringLiteral("NJSM"), CurNode.GradeCode);
    MBDataModule->CodeToText(QStringLiteral("BJLX"), QStringLiteral("BJLXM"), kind, QStringLiteral("BJLXSM"), CurNode.ClassKindCode);
    const QString hint = QStringLiteral("下列模块是%1学年%2学期%3年级%4开设过的，点击确定后将把这些模块拷贝到本学期。")
                             .arg(PreviousSchoolYear(SysInfo.XN), SysInfo.XQ, grade, kind);
    if (ShowSelectMore(&cdsMK, 1, QStringLiteral("从上学年复制"), hint, QStringLiteral("请先选择模块")) != QDialog::Accepted)
        return;
    // Unlike the picker, this dialog returns the full list with the choice marked by ticks, and
    // nothing has asked the server about these modules yet, so both flags are set.
    OpenListed(true, true);
}
