/*
 * Lists the statistics reports with a tick column and backs up the ticked ones on the server, one
 * call for a school. LoadList() fills the list; actSaveExecute() walks the ticked rows and hands
 * them one at a time to BackupReport(), which reads the report's schools into cdsIndex and calls
 * the server for them in turn. Both methods drive the same progress window, the outer bar by
 * report and the inner by school. When a run ends, fails or is stopped, the list is read again so
 * that it shows the server's dates.
 */
#include "admin/CfgJjFuncMFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "protocol/Statistics.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace jj = protocol::open_sys_jjfunc;

// SELECT alone lacks the read-only flag, so the ticks are all a user can change. LRRQ is more than
// display: a filled date makes the backup ask before it repeats the report.
const teqa::PageDesc kReports = {
    .DataSet = "cdsRep",
    .TableName = "SYS_JJFUNC",
    .Fields = {{"SELECT", "选择", ftInteger, 4},
               {"FuncBH", "报表编号", ftString, 4, teqa::ffReadOnly},
               {"FuncName", "报表名称", ftString, 40, teqa::ffReadOnly},
               {"LRRQ", "备份日期", ftDateTime, 19, teqa::ffReadOnly}},
    .Columns = {teqa::tickColumn(), {"FuncBH"}, {"FuncName"}, {"LRRQ"}},
    .Info = "",
};

} // namespace

// cdsRep is a reference to the dataset that the base returns from DescribedData(), not a second
// dataset. The base receives the address of kReports, which therefore has to outlive the form.
TConfigJJFuncManForm::TConfigJJFuncManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, &kReports, false), cdsRep(*DescribedData())
{
    UsesIndex = false;
    auto* heading = new QLabel(QStringLiteral("请选择要备份的基教报表："), pnlMain);
    pnlMain->layout()->addWidget(heading);
    // ResultGrid() returns null until this assignment, and BuildDescribedPanel() below takes the
    // grid as an argument.
    dbgRep = new TDBGridEhVorendEx(pnlMain);
    dbgRep->setObjectName(QStringLiteral("dbgRep"));
    pnlMain->layout()->addWidget(dbgRep);
    BuildDescribedPanel(pnlMain, 0, dbgRep);
    // The inherited save action becomes the backup command: its handler runs the backup, and
    // IsModified() is false throughout, since ticks are not data to save.
    actSave->setText(QStringLiteral("备份报表"));
    actSave->setToolTip(QStringLiteral("备份选择的报表"));
    HideBaseActions({actInsert, actDelete, actCancel});
    const auto listed = [this] { return teqa::hasRows(cdsRep); };
    EnableWhen({actInsert, actDelete, actCancel}, [] { return false; });
    EnableWhen(actSave, listed);
    actAll = AddPageAction(QStringLiteral("全选"), QString(), [this] { TickAll(cdsRep, true); }, listed, OnFuncPanel);
    actNone = AddPageAction(QStringLiteral("全不选"), QString(), [this] { TickAll(cdsRep, false); }, listed, OnFuncPanel);
    // Taking the two buttons out and adding them again puts them at the end of the panel, behind
    // the tick buttons just added.
    auto* layout = pnlFunc->layout();
    layout->removeWidget(bbtnSave);
    layout->removeWidget(bbtnClose);
    layout->addWidget(bbtnSave);
    layout->addWidget(bbtnClose);
}

TDBGridEh* TConfigJJFuncManForm::ResultGrid() const { return dbgRep; }

// Builds the positional parameters shared by the listing and the backup, so their order must not
// change. The listing passes empty texts and 0, a school its own code and a position from 2 up,
// and the closing call of a report "*" and 1.
QVariantList TConfigJJFuncManForm::Values(const QString& AReport, const QString& AIndex, int APosition) const
{
    return {AReport, AIndex, APosition, SysInfo.XN, SysInfo.XQ, PreviousSchoolYear(SysInfo.XN), SysInfo.UserName, SysInfo.ServerDate};
}

void TConfigJJFuncManForm::AfterOpen()
{
    TManBaseNormalForm::AfterOpen();
    LoadList();
    SetPanelCaption(QStringLiteral("基教报表管理"));
}

void TConfigJJFuncManForm::LoadList()
{
    cdsRep.SetData(teqa::openProc(jj::Proc, jj::Reports, Values(QString(), QString(), 0)));
    teqa::applyFieldDesc(kReports, cdsRep);
    // Unticking writes to the rows, so the change log is merged afterwards; a freshly read list
    // then carries no pending changes.
    TickAll(cdsRep, false);
    cdsRep.MergeChangeLog();
    cdsRep.First();
    ShowDataSetState(&cdsRep);
    UpdateActions();
}

bool TConfigJJFuncManForm::BackupReport(int ARow, const QString& AReport, const QString& AName)
{
    cdsIndex.SetData(teqa::openProc(protocol::open_tj_index::Proc, protocol::open_tj_index::Schools, {AReport}));
    // Positions for schools start at 2, because 1 belongs to the closing "*" call. With three
    // schools they are 2, 3 and 4, and the bar's maximum is 3 + 1 = 4.
    Progress2Form->SetMax2(cdsIndex.RecordCount() + 1);
    int position = 1;
    bool cancelled = false;
    for (cdsIndex.First(); !cdsIndex.Eof(); cdsIndex.Next()) {
        ++position;
        // The stop is asked for before the server call, so the school named in the message is not
        // backed up when the user stops here.
        if (Progress2Form->ProgressStep(ARow, position,
                                        QStringLiteral("正在备份报表%1(%2)...").arg(AName, cdsIndex.Fields(1)->AsString()))) {
            cancelled = true;
            break;
        }
        teqa::openProc(jj::Proc, jj::Backup, Values(AReport, cdsIndex.Fields(0)->AsString(), position));
    }
    // The report's date is stamped also when its schools were not all backed up.
    teqa::openProc(jj::Proc, jj::Backup, Values(AReport, QStringLiteral("*"), 1));
    return !cancelled;
}

void TConfigJJFuncManForm::actSaveExecute()
{
    RequireSelection(cdsRep, QStringLiteral("请选择要备份的报表！"));
    if (UiSeams::MessageDlg(QStringLiteral("您确定要备份所选报表吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    Progress2Form->SetBarCaptions(QStringLiteral("报表"), QStringLiteral("学校"));
    // The outer bar counts all rows, ticked or not, because BackupReport() receives the record
    // number: with rows 3 and 7 of 10 ticked it jumps to 3 and then to 7.
    Progress2Form->ProgressStart(cdsRep.RecordCount(), true);
    dbgRep->setEnabled(false);
    cdsRep.DisableControls();
    bool cancelled = false;
    // Undoes the preparations above on both ways out. LoadList() comes last because it replaces
    // the rows that the loop was walking and clears the ticks.
    const auto cleanUp = [this] {
        Progress2Form->ProgressHide();
        cdsRep.EnableControls();
        cdsRep.First();
        dbgRep->setEnabled(true);
        LoadList();
    };
    try {
        for (cdsRep.First(); !cdsRep.Eof() && !cancelled; cdsRep.Next()) {
            if (!Ticked(cdsRep))
                continue;
            const QString name = FieldText(cdsRep, "FuncName");
            // Refusing the repeat skips this report alone; the loop goes on with the next one.
            if (!FieldText(cdsRep, "LRRQ").isEmpty()
                && UiSeams::MessageDlg(QStringLiteral("\"%1\" 已经备份过,是否需要重新备份?").arg(name), CcUi::mtConfirmation,
                                       QMessageBox::Yes | QMessageBox::No)
                       != QMessageBox::Yes)
                continue;
            cancelled = !BackupReport(cdsRep.RecNo(), FieldText(cdsRep, "FuncBH"), name);
        }
    } catch (...) {
        cleanUp();
        throw;
    }
    cleanUp();
    if (!cancelled)
        UiSeams::MessageDlg(QStringLiteral("已经成功备份所选的报表!"), CcUi::mtInformation);
}
