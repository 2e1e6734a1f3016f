/*
 * Lists the newest entries of the system log with a count of the whole log, and deletes all of
 * them or a range of days. Each request goes through the same server procedure with a different
 * operation and three values. AfterOpen reads the list and then the total; actDeleteExecute asks
 * for the range, counts it, asks for consent and only then removes. The page has no editing, so
 * the data panel is hidden and the grid is read-only.
 */
#include "admin/SysLogMFrm.h"

#include "admin/SysLogDelFrm.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QDialog>
#include <QLabel>
#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace lg = protocol::open_sys_user_log;

const teqa::PageDesc kLog = {
    .DataSet = "cdsUserLogs",
    .Fields = {{"ID", "序号", ftInteger, 8, teqa::ffReadOnly},
               {"USER_NM", "登录名", ftString, 30, teqa::ffReadOnly},
               {"USER_FULL_NM", "真实姓名", ftString, 30, teqa::ffReadOnly},
               {"XXMC", "所在单位", ftString, 60, teqa::ffReadOnly},
               {"EVENTSM", "事件", ftString, 8, teqa::ffReadOnly},
               {"EVENT_TIME", "时间", ftDateTime, 19, teqa::ffReadOnly},
               {"COMPUTER", "登录计算机", ftString, 30, teqa::ffReadOnly},
               {"IP", "登录地址", ftString, 15, teqa::ffReadOnly}},
    .Columns = {{"ID"}, {"USER_NM"}, {"USER_FULL_NM"}, {"XXMC"}, {"EVENTSM"}, {"EVENT_TIME"}, {"COMPUTER"}, {"IP"}},
    .Info = "提示：目前仅显示最近100条日志。如需要查看更多，请到查询统计里查看。",
};

// The places are those of the deletion: whole log or not, first day, last day. The newest entries
// and the overall total are asked for without a choice.
QVariantList NoValues() { return {QString(), QString(), QString()}; }

} // namespace

TSysLogManForm::TSysLogManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kLog), cdsUserLogs(*DescribedData())
{
    UsesIndex = false;
    DataLevels = 0;
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    // The log is only read and deleted.
    HideBaseActions({actInsert, actCancel, actSave}, TBaseKey::Off);
    EnableWhen({actInsert, actCancel, actSave}, [] { return false; });
    auto* caption = new QLabel(QStringLiteral("当前日志总数："), pnlFunc);
    lblCount = new QLabel(QStringLiteral("0"), pnlFunc);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    auto* layout = pnlFunc->layout();
    // A layout appends what it is given, so the two buttons are taken out and added again to stand
    // after the caption and the count.
    layout->removeWidget(bbtnDelete);
    layout->removeWidget(bbtnClose);
    layout->addWidget(caption);
    layout->addWidget(lblCount);
    layout->addWidget(bbtnDelete);
    layout->addWidget(bbtnClose);
}

void TSysLogManForm::AfterOpen()
{
    TManBase3Form::AfterOpen();
    cdsUserLogs.SetData(teqa::openProc(lg::Proc, lg::Newest, NoValues()));
    teqa::applyFieldDesc(kLog, cdsUserLogs);
    SetDataSource(DescribedSource());
    ShowTotal();
    cdsUserLogs.First();
    ShowDataSetState(&cdsUserLogs);
    UpdateActions();
}

void TSysLogManForm::ShowTotal()
{
    TClientDataSet total;
    total.SetData(teqa::openProc(lg::Proc, lg::Total, NoValues()));
    // The count is the first column of the first row; an answer without columns or rows shows "0".
    lblCount->setText(total.FieldCount() > 0 && !total.IsEmpty() ? total.Fields(0)->AsString() : QStringLiteral("0"));
}

// Nothing to switch between reading and editing here, since pnlData stays hidden.
void TSysLogManForm::UpdatePanelState() {}

void TSysLogManForm::actDeleteExecute()
{
    QString all, from, to;
    if (ShowLogDeleteOptions(all, from, to) != QDialog::Accepted)
        return;
    // The question says what goes: the log holds who did what, and a deletion cannot be undone.
    TClientDataSet count;
    // The count takes the same three values as the removal below, so the number in the question
    // belongs to the very choice being confirmed.
    count.SetData(teqa::openProc(lg::Proc, lg::Total, {all, from, to}));
    const QString n = count.FieldCount() > 0 && !count.IsEmpty() ? count.Fields(0)->AsString() : QStringLiteral("0");
    const QString what = all == YesText ? QStringLiteral("将删除全部%1条系统日志").arg(n)
                                        : QStringLiteral("将删除%1至%2之间的%3条系统日志").arg(from, to, n);
    if (UiSeams::MessageDlg(what + QStringLiteral("，确实要删除系统日志吗?"), CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The answer to the removal is itself a list of entries and goes straight into the grid,
    // without a second request for the newest. The field descriptions are applied again because
    // the data was replaced, and ShowTotal then asks for the new overall count.
    const QByteArray left = teqa::openProc(lg::Proc, lg::Remove, {all, from, to});
    cdsUserLogs.SetData(left);
    teqa::applyFieldDesc(kLog, cdsUserLogs);
    SetDataSource(DescribedSource());
    cdsUserLogs.First();
    ShowTotal();
    ShowDataSetState(&cdsUserLogs);
    UpdateActions();
    UiSeams::MessageDlg(QStringLiteral("操作成功!"), CcUi::mtInformation, QMessageBox::Yes);
}
