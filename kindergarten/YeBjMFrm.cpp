/*
 * Shows a kindergarten's classes of the current term and lets those who may set up classes add,
 * change and delete them. The description kClasses gives the base form its fields, editors,
 * columns and opening call. Reading, numbering and deleting go through OpenKindergartenClasses
 * with an operation number, while saving has a procedure of its own. The grid is locked from the
 * start of an insert or edit until the change is saved or cancelled, which keeps the cursor on the
 * row in work. After a save the list is read again and the class is found by its number.
 */
#include "kindergarten/YeBjMFrm.h"
#include "core/StdUtils.h"

#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "kindergarten/YeBJInitFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/SelectUserOneFrm.h"
#include "protocol/UserKind.h"
#include "shell/DescribedPages.h"
#include "protocol/Kindergarten.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

// The grade is held as a code in the hidden YENJM, which the editor changes, and shown by its text
// through YENJLook. The opening arguments follow the order used in OpenKindergartenClasses; the
// two empty ones are class and grade, so the whole school is listed.
const teqa::PageDesc kClasses = {
    .DataSet = "cdsYeBJ",
    .TableName = "YE_BJ",
    .Fields = teqa::auditFields({{"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},    {"YENJM", "", ftString, 2, ffHidden},
                                 {"YENJLook", "年级", ftString, 10, ffLookup, -1, "YENJ"},
                                 {"BJBH", "班级编号", ftString, 8},       {"BJMC", "班级名称", ftString, 20},
                                 {"XSS", "学生数", ftInteger},            {"BZRM", "班主任", ftString, 30},
                                 {"XN", "学年", ftString, 9},             {"XQ", "学期", ftString, 2},
                                 {"SFBYB", "是否毕业班", ftString, 2},    {"SFBY", "", ftString, 2, ffHidden},
                                 {"BZ", "备注", ftString, 200},           {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},   {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Edits = {{"cdbeBJBH", "BJBH", "班级编号", EditKind::Text, "", 0, 0},
              {"cdbeBJMC", "BJMC", "*班级名称", EditKind::Text, "", 0, 1},
              {"cdbeYENJ", "YENJM", "*年级", EditKind::Code, "YENJ", 0, 2},
              {"dckSFBYB", "SFBYB", "是否毕业班", EditKind::Check, "", 1, 0},
              {"cdbeBZRM", "BZRM", "班主任", EditKind::Text, "", 1, 1},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 2, 0, 3}},
    .Columns = {{"BJBH"}, {"BJMC"}, {"YENJLook"}, {"XSS"}, {"BZRM"}, {"SFBYB"}, {"BZ"}, {"XN"}, {"XQ"}, {"LRR"}, {"LRRQ"}},
    .Open = {&protocol::open_ye_bj::Proc, {Arg::School, Arg::Empty, Arg::Empty, Arg::SchoolYear, Arg::Term}},
    .Info = "提示：只有管理员才能设置班级信息。",
};
const teqa::DescribedPageEntry kClassesPage("TYeBjManForm", kClasses, {protocol::open_ye_bj::List});

} // namespace

// The dataset member is a reference to the one the base form makes from kClasses, so it can be
// bound only after the base has been constructed.
TYeBjManForm::TYeBjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kClasses), cdsYeBJ(*DescribedData())
{
    UsesIndex = true;
    findChild<QWidget*>(QStringLiteral("cdbeBJBH"))->setToolTip(QStringLiteral("班级编号由系统自动产生，无需填写"));
    // Copied into the conditions below, because they are evaluated long after the constructor has
    // returned.
    const auto editable = [this] { return cdsYeBJ.Active() && !SchoolUser(); };
    // Adding and deleting wait until pending changes are settled. The teacher button below has no
    // such condition, since picking a teacher is part of editing a class.
    EnableWhen(actInsert, [this, editable] { return editable() && !IsModified(); });
    EnableWhen(actDelete, [this, editable] { return editable() && !IsModified() && !cdsYeBJ.IsEmpty(); });
    actBZR = AddPageAction(QStringLiteral("选择"), QString(), &TYeBjManForm::actBZRExecute,
                           [this, editable] { return editable() && !cdsYeBJ.IsEmpty(); });
    ActionButton(actBZR, pnlData)->setGeometry(600, 40, 60, 24);
}

// Tells by the user's type, not by the page: whoever may not set classes counts as a school user
// here.
bool TYeBjManForm::SchoolUser() const
{
    return !protocol::kindergarten::SetsClasses(SysInfo.UserType);
}

// The school comes from the selected node and the term from the session, so callers give just the
// operation and, where it matters, a class or grade. This page uses 4 for a new number, 11 for
// last year's classes, and 2 and 3 around a deletion.
QByteArray TYeBjManForm::OpenKindergartenClasses(int AOp, const QString& AClass, const QString& AGrade)
{
    return teqa::openProc(protocol::open_ye_bj::Proc, AOp, {CurNode.Level1Code, AClass, AGrade, SysInfo.XN, SysInfo.XQ});
}

// Asks for the next number in the given grade; an answer without rows gives a null string.
QString TYeBjManForm::NewKindergartenClassNumber(const QString& AGrade)
{
    TClientDataSet answer;
    answer.SetData(OpenKindergartenClasses(4, QString(), AGrade));
    return answer.IsEmpty() ? QString() : answer.Fields(0)->AsString();
}

void TYeBjManForm::UpdatePanelState()
{
    // Editing needs an open dataset, a current row and a node of level 1.
    const bool readOnly = !cdsYeBJ.Active() || cdsYeBJ.IsEmpty() || CurNode.Level != 1;
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
    // Has to follow the call above, which may have opened the whole panel: the class number stays
    // closed even then.
    SetControlsReadOnly({findChild<QWidget*>(QStringLiteral("cdbeBJBH"))}, true);
    // A class's teacher is picked with 选择, which a school's ordinary user has not: he types none,
    // in the panel or the list.
    if (SchoolUser()) {
        SetControlsReadOnly({findChild<QWidget*>(QStringLiteral("cdbeBZRM"))}, true);
        // FindField gives null where the field is missing, so a dataset without it passes. Closing
        // the field itself also covers typing in the grid.
        if (TField* teacher = cdsYeBJ.FindField(QStringLiteral("BZRM")))
            teacher->SetReadOnly(true);
    }
}

// Adding to an empty term may first lead through the setup dialog. Without rows from last year the
// dialog is passed over, and cancelling it cancels the insert as well. After an accepted setup the
// list is reloaded and a further blank class is still begun.
void TYeBjManForm::actInsertExecute()
{
    if (cdsYeBJ.IsEmpty()) {
        // A term without classes starts from last year's.
        const QByteArray rows = OpenKindergartenClasses(11);
        TClientDataSet setup;
        setup.SetData(rows);
        if (!setup.IsEmpty()) {
            if (ShowKindergartenClassSetup(rows, CurNode.Level1Name) != QDialog::Accepted)
                return;
            LoadData(&CurNode);
        }
    }
    TManBase3Form::actInsertExecute();
}

// Fills in what the user does not enter. The grade is left for him to choose, and the class number
// stays empty until SaveData asks for it.
void TYeBjManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    const auto set = [&DataSet](const char* f, const QString& v) { DataSet.FieldByName(QLatin1String(f))->SetAsString(v); };
    set("XSS", QStringLiteral("0"));
    set("SFBY", QStringLiteral("否"));
    set("SFBYB", QStringLiteral("否"));
    set("XXDM", CurNode.Level1Code);
    set("XN", SysInfo.XN);
    set("XQ", SysInfo.XQ);
    set("GUID_ID", NewGuidString());
    // SaveData and actCancelExecute unlock the grid again.
    SetGridEnabled(dbgResult, false);
    UpdatePanelState();
}

void TYeBjManForm::DataSetBeforeEdit(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforeEdit(DataSet);
    SetGridEnabled(dbgResult, false);
}

// Does nothing when no row is being edited and no change is waiting.
void TYeBjManForm::SaveData()
{
    if (!cdsYeBJ.Active() || (cdsYeBJ.State() != dsEdit && cdsYeBJ.State() != dsInsert && cdsYeBJ.ChangeCount() == 0))
        return;
    // Must be read before Post, which takes the dataset back to browsing and so hides whether the
    // row was new.
    const bool inserting = cdsYeBJ.State() == dsInsert;
    if (cdsYeBJ.State() == dsEdit || cdsYeBJ.State() == dsInsert)
        cdsYeBJ.Post();
    const auto v = [this](const char* f) { return cdsYeBJ.FieldByName(QLatin1String(f))->AsString(); };
    try {
        // A number is asked for only when a new class is saved, so a cancelled insert never
        // requests one.
        const QString bjbh = inserting ? NewKindergartenClassNumber(v("YENJM")) : v("BJBH");
        namespace edit = protocol::open_ye_bj_insertedit;
        teqa::openProc(edit::Proc, inserting ? edit::Insert : edit::Edit,
                       edit::Values{{"XXDM", v("XXDM")}, {"YENJM", v("YENJM")}, {"XN", SysInfo.XN}, {"XQ", SysInfo.XQ},
                                    {"BJBH", bjbh}, {"BJMC", v("BJMC")}, {"BZRM", v("BZRM")}, {"SFBYB", v("SFBYB")},
                                    {"BZ", v("BZ")}, {"GUID_ID", v("GUID_ID")}});
        LoadData(&CurNode);
        // Reloading loses the cursor's place, so the saved class is looked up again.
        cdsYeBJ.Locate(QStringLiteral("BJBH"), bjbh);
    } catch (...) {
        // The grid is unlocked on failure too, and the caller still gets the error.
        SetGridEnabled(dbgResult, true);
        throw;
    }
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
    ShowBrowseState(&cdsYeBJ);
}

void TYeBjManForm::actDeleteExecute()
{
    // Copied at once, because the last call needs the number after the row is gone.
    const QString bjbh = cdsYeBJ.FieldByName(QStringLiteral("BJBH"))->AsString();
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除%1吗?\r\n删除前请确认该记录没有被其它\r\n表引用，删除后数据将不可恢复!\r\n"
                                           "为保持班级编号的连续性，建议从最后一个班开始删除。")
                                .arg(cdsYeBJ.FieldByName(QStringLiteral("BJMC"))->AsString()),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::Cancel)
        != QMessageBox::Yes)
        return;
    // The server is asked before the local row is touched: if this call throws, the class stays in
    // the list.
    OpenKindergartenClasses(2, bjbh);
    // The page's handlers are detached while the row is removed, so the local deletion is not
    // taken for a user's change.
    UnhookDataSet(&cdsYeBJ);
    cdsYeBJ.Delete();
    RehookDataSet(&cdsYeBJ, true);
    OpenKindergartenClasses(3, bjbh);
}

void TYeBjManForm::actCancelExecute()
{
    TManBase3Form::actCancelExecute();
    // The base has ended the edit by now, so the panel is set from the dataset as it stands after
    // the cancel.
    SetGridEnabled(dbgResult, true);
    UpdatePanelState();
}

void TYeBjManForm::actBZRExecute()
{
    QString userId;
    QString fullName;
    if (SelectUserOne(CurNode.Level1Code, CurNode.Level1Name, userId, fullName) != QDialog::Accepted)
        return;
    // A row already being edited or inserted is left in its state; otherwise an edit is begun,
    // which also locks the grid through DataSetBeforeEdit.
    if (cdsYeBJ.State() != dsEdit && cdsYeBJ.State() != dsInsert)
        cdsYeBJ.Edit();
    cdsYeBJ.FieldByName(QStringLiteral("BZRM"))->SetAsString(fullName);
}

