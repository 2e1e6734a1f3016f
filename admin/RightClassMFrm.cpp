/*
 * Shows, for the user chosen in the index tree, each function with the classes the user may manage
 * in it, and changes those grants. NodeChanged loads the list through LoadFunctionClasses, which
 * folds the server's single grants into one row per function in cdsUserBJ. That dataset is for
 * display only: actEditExecute saves the real grant rows in cdsRows and then repeats the result in
 * the list. Copying and the head-teacher setting run wholly on the server, so they reload the list
 * afterwards.
 */
#include "admin/RightClassMFrm.h"

#include "admin/RightGrants.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/Admin.h"
#include "protocol/Values.h"
#include "shell/ControlFrm.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace rc = protocol::open_sys_right_class;
using teqa::ffHidden;

// BJCount and BJMC are worked out in LoadFunctionClasses from the grant rows, and CopyCalc holds a
// fixed word that serves as the cell to click.
const teqa::PageDesc kFunctionClasses = {
    .DataSet = "cdsUserBJ",
    .TableName = "SYS_RIGHT_CLASS",
    .Fields = {{"CPN_ID", "功能号", ftInteger},
               {"CPN_NM", "功能名称", ftString, 60},
               {"BJCount", "班级数目", ftInteger},
               {"BJMC", "可管理班级", ftString, 200},
               {"CopyCalc", "复制", ftString, 4}},
    .Columns = {{"CPN_ID"}, {"CPN_NM"}, {"BJCount"}, {"BJMC"}, {"CopyCalc"}},
    .IndexLevels = {102, 202, 344, 431, 513},
};

// XXDM is hidden but needed: actEditExecute reads it to tell which school the loaded classes
// belong to.
const teqa::PageDesc kClasses = {
    .Fields = {{"Select", "选择", ftInteger},
               {"BJBH", "班级编号", ftString, 8},
               {"BJMC", "班级名称", ftString, 20},
               {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
               {"BZRM", "班主任名", ftString, 30}},
};

const QString kCopy = QStringLiteral("复制");

} // namespace

TRightClassManForm::TRightClassManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    TakesHandOver(UserData);
    UsesIndex = true;
    TableName = QString::fromLatin1(kFunctionClasses.TableName);
    cdsUserBJ.SetName(QString::fromLatin1(kFunctionClasses.DataSet));
    dsUserBJ.SetDataSet(&cdsUserBJ);
    dbgResult = teqa::newListGrid("dbgResult", kFunctionClasses.Columns, &dsUserBJ);
    pnlMain->layout()->addWidget(dbgResult);
    // Each change is stored at once by its own action, so the base's insert, delete, cancel and
    // save have no part here.
    HideBaseActions({actInsert, actDelete, actCancel, actSave});
    lblInfo->hide();
    EnableWhen({actInsert, actDelete}, [] { return false; }); // the rows are the user's functions

    // The three actions need a function row; editing and copying read the function number from the
    // current one.
    const auto filled = [this] { return teqa::hasRows(cdsUserBJ); };
    actReturn = AddReturnAction();
    actReturn->setText(QStringLiteral("返回(&R)"));
    actEdit = AddPageAction(QStringLiteral("设置管理班级"), QString(), &TRightClassManForm::actEditExecute, filled, OnFuncPanel);
    actCopy = AddPageAction(QStringLiteral("复制班级"), QStringLiteral("所有功能管理的班级设置为相同"), &TRightClassManForm::actCopyExecute,
                            filled, OnFuncPanel);
    actBZR = AddPageAction(QStringLiteral("按班主任设置"), QStringLiteral("把所有功能的班级管理权限设置为班主任所管理的班级"),
                           &TRightClassManForm::actBZRExecute, filled, OnFuncPanel);
    // A click on a cell calls the method directly and passes by the action's enabled state, so the
    // check for rows is repeated here.
    RightGrants::LinkColumns(dbgResult, {QStringLiteral("BJMC"), QStringLiteral("CopyCalc")}, this, [this](const QString& field) {
        if (teqa::hasRows(cdsUserBJ))
            field == QLatin1String("BJMC") ? actEditExecute() : actCopyExecute();
    });
}

std::array<int, 5> TRightClassManForm::IndexLevelsFor() const { return kFunctionClasses.IndexLevels; }

// Closing cdsBJ also drops the kept class list, so the next edit fetches it again.
void TRightClassManForm::CloseForHandOver()
{
    cdsUserBJ.Close();
    cdsBJ.Close();
}

void TRightClassManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    // Only a node of level 4 stands for a user; its code goes to the server as the user and its
    // level 1 code as the school. At other levels the list is closed.
    if (CurNode.Level == 4) {
        LoadFunctionClasses();
        SetPanelCaption(UserData.Caption + u'-' + CurNode.Level4Name);
    } else {
        cdsUserBJ.Close();
        SetPanelCaption(UserData.Caption);
    }
    // Done after the load, so if that throws, the new node is not recorded as loaded.
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsUserBJ);
}

// Sends the school year and term with the chosen user, so grants are read for the current term.
// The function number matters to calls about a single function, such as rc::Rows.
QByteArray TRightClassManForm::CallRightClass(int AOp, int AFunction)
{
    return teqa::openProc(rc::Proc, AOp,
                          protocol::Values<rc::Proc>{{"school", CurNode.Level1Code}, {"user", CurNode.Level4Code},
                                                     {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"app", SysInfo.AppId},
                                                     {"function", AFunction}});
}

// Takes the part of the node's name before the first bracket: "ABC(01)" gives "ABC". A name
// without a bracket gives an empty string, not the whole name.
QString TRightClassManForm::TeacherName() const
{
    const qsizetype at = CurNode.Level4Name.indexOf(u'(');
    return at < 0 ? QString() : CurNode.Level4Name.left(at);
}

void TRightClassManForm::LoadFunctionClasses()
{
    // Works in two passes: first a row per function with a count of 0, then one step per grant.
    // The functions must come first, because a grant is added to a row that already exists.
    RightGrants::CreateDescribed(kFunctionClasses, cdsUserBJ);
    TClientDataSet rows;
    rows.SetData(CallRightClass(rc::Functions));
    {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            cdsUserBJ.Append();
            cdsUserBJ.FieldByName(QStringLiteral("CPN_ID"))->SetAsInteger(rows.FieldByName(QStringLiteral("CPN_ID"))->AsInteger());
            cdsUserBJ.FieldByName(QStringLiteral("CPN_NM"))->SetAsString(FieldText(rows, "CPN_NM"));
            cdsUserBJ.FieldByName(QStringLiteral("BJCount"))->SetAsInteger(0);
            cdsUserBJ.FieldByName(QStringLiteral("CopyCalc"))->SetAsString(kCopy);
            cdsUserBJ.Post();
        }
        rows.SetData(CallRightClass(rc::Grants));
        for (rows.First(); !rows.Eof(); rows.Next()) {
            // Locate also moves to the function's row, which the lines below edit. A grant for a
            // function outside the list is passed over.
            if (!cdsUserBJ.Locate(QStringLiteral("CPN_ID"), rows.FieldByName(QStringLiteral("CPN_ID"))->AsInteger()))
                continue;
            const QString names = FieldText(cdsUserBJ, "BJMC");
            cdsUserBJ.Edit();
            cdsUserBJ.FieldByName(QStringLiteral("BJCount"))->SetAsInteger(cdsUserBJ.FieldByName(QStringLiteral("BJCount"))->AsInteger() + 1);
            // Two grants of one function, for classes "A" and "B", take the count from 0 to 1 to 2
            // and the names from empty to "A" to "A,B".
            cdsUserBJ.FieldByName(QStringLiteral("BJMC"))->SetAsString(names.isEmpty() ? FieldText(rows, "BJMC") : names + u',' + FieldText(rows, "BJMC"));
            cdsUserBJ.Post();
        }
        cdsUserBJ.First();
    }
    // Makes the rows built here count as loaded data; otherwise the dataset would hold them as
    // pending changes.
    cdsUserBJ.MergeChangeLog();
}

// The school's classes ticked where the function grants them; on OK they become its classes.
void TRightClassManForm::actEditExecute()
{
    // The class list is kept between edits and fetched again only when no row in it belongs to the
    // current school, which includes an empty list.
    bool schoolLoaded = false;
    if (cdsBJ.Active())
        for (cdsBJ.First(); !cdsBJ.Eof() && !schoolLoaded; cdsBJ.Next())
            schoolLoaded = FieldText(cdsBJ, "XXDM") == CurNode.Level1Code;
    if (!schoolLoaded) {
        cdsBJ.SetData(CallRightClass(rc::Classes));
        teqa::applyFieldDesc(kClasses, cdsBJ);
    }
    const int function = cdsUserBJ.FieldByName(QStringLiteral("CPN_ID"))->AsInteger();
    // Fetched anew for each edit, as these stored rows are what the choice is compared with and
    // saved through.
    cdsRows.SetData(CallRightClass(rc::Rows, function));
    QStringList granted;
    for (cdsRows.First(); !cdsRows.Eof(); cdsRows.Next())
        granted << FieldText(cdsRows, "BJBH").toUpper();
    // Every row's tick is set, to 0 as well as 1, because the kept list still carries the ticks of
    // the previous edit, even a cancelled one. Codes are compared in upper case, so a difference
    // in case does not lose a grant.
    for (cdsBJ.First(); !cdsBJ.Eof(); cdsBJ.Next()) {
        cdsBJ.Edit();
        cdsBJ.FieldByName(QStringLiteral("Select"))->SetAsInteger(granted.contains(FieldText(cdsBJ, "BJBH").toUpper()) ? 1 : 0);
        cdsBJ.Post();
    }
    cdsBJ.First();
    const QString teacher = TeacherName();
    if (ShowSelectMore(&cdsBJ, 2, QStringLiteral("选择班级(%1)").arg(teacher),
                       QStringLiteral("请选择%1老师在\"%2\"中能管理的班级。").arg(teacher, FieldText(cdsUserBJ, "CPN_NM")), QString())
        != QDialog::Accepted)
        return;
    QList<RightGrants::Key> chosen;
    QStringList names;
    for (cdsBJ.First(); !cdsBJ.Eof(); cdsBJ.Next()) {
        if (cdsBJ.FieldByName(QStringLiteral("Select"))->AsInteger() != 1)
            continue;
        chosen.append({QString::number(function), FieldText(cdsBJ, "BJBH")});
        names << FieldText(cdsBJ, "BJMC");
    }
    // Accepting with nothing ticked would remove the function's grants, so it needs a
    // confirmation; a refusal leaves the stored rows as they are.
    if (chosen.isEmpty()
        && UiSeams::MessageDlg(QStringLiteral("您没有选中任何班级，是否要清除当前记录的班级管理设置?"), CcUi::mtConfirmation,
                               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    // The values in each key of chosen stand in the order of the field names given here: function
    // number, then class code. The callback supplies the user and the SFUSER mark, which the keys
    // do not hold.
    RightGrants::SyncRows(cdsRows, {QStringLiteral("CPN_ID"), QStringLiteral("BJBH")}, chosen, [this](TClientDataSet& r, const RightGrants::Key&) {
        r.FieldByName(QStringLiteral("GROUP_USER_ID"))->SetAsString(CurNode.Level4Code);
        r.FieldByName(QStringLiteral("SFUSER"))->SetAsString(QStringLiteral("是"));
    });
    RemoteServerDataModule->SaveClientData(TableName, cdsRows, SysInfo.AppId, true, QString());
    // Reached only after the save has returned, so a save that throws leaves the list unchanged.
    // The row gets the same count and comma-joined names a reload would build, and the cursor
    // stays on the edited function.
    cdsUserBJ.Edit();
    cdsUserBJ.FieldByName(QStringLiteral("BJCount"))->SetAsInteger(int(chosen.size()));
    cdsUserBJ.FieldByName(QStringLiteral("BJMC"))->SetAsString(names.join(u','));
    cdsUserBJ.Post();
    cdsUserBJ.MergeChangeLog();
}

void TRightClassManForm::actCopyExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要将当前所管理的班级复制到其他功能吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The current row's function is the source. The server does the copying, so the reload is what
    // brings the new classes into the list, and it puts the cursor back on the first function.
    teqa::execProc(rc::Proc, rc::CopyToAll,
                   protocol::Values<rc::Proc>{{"school", CurNode.Level1Code}, {"user", CurNode.Level4Code}, {"year", SysInfo.XN},
                                              {"term", SysInfo.XQ}, {"app", SysInfo.AppId},
                                              {"function", cdsUserBJ.FieldByName(QStringLiteral("CPN_ID"))->AsInteger()}});
    LoadFunctionClasses();
}

void TRightClassManForm::actBZRExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要把所有功能的班级管理权限设置为班主任所管理的班级? 如果当前用户是一个班主任。"), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The function is sent as 0 because the setting covers the user's functions together, not the
    // current row.
    teqa::execProc(rc::Proc, rc::HeadTeacher,
                   protocol::Values<rc::Proc>{{"school", CurNode.Level1Code}, {"user", CurNode.Level4Code}, {"year", SysInfo.XN},
                                              {"term", SysInfo.XQ}, {"app", SysInfo.AppId}, {"function", 0}});
    LoadFunctionClasses();
    UiSeams::MessageDlg(QStringLiteral("操作成功！"), CcUi::mtInformation);
}
