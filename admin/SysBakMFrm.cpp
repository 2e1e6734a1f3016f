/*
 * Shows the backups the server has recorded and starts a new backup or a shrink of the database,
 * both run by one server procedure under different operation codes. AfterOpen fills the history
 * through LoadHistory, and actBackExecute does so again once the path dialog has been accepted.
 * The page also owns the disk-use data set, which has no rows until that dialog fills it through
 * dsDiskInfo and shows it in its own grid.
 */
#include "admin/SysBakMFrm.h"

#include "admin/SysBakPathFrm.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "shell/ControlFrm.h"
#include "exchange/ExchangeUi.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QPushButton>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

namespace bk = protocol::open_sys_backup;

QLabel* Text(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

TSysBakManForm::TSysBakManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Text(QStringLiteral("以下功能主要是为用户备份数据提供方便，数据是备份到数据库服务器上，备份时请输入正确的路径和文件名。"), this));
    layout->addWidget(Text(QStringLiteral("数据备份历史记录："), this));
    cdsBackUpInfo.SetName(QStringLiteral("cdsBackUpInfo"));
    dsBackUpInfo.SetDataSet(&cdsBackUpInfo);
    cdsDiskInfo.SetName(QStringLiteral("cdsDiskInfo"));
    dsDiskInfo.SetDataSet(&cdsDiskInfo);
    dbgResult = teqa::newListGrid("dbgResult",
                                  {{"ID", "序号", 50}, {"BackDate", "备份时间", 150}, {"LRR", "备份人", 100}, {"BackPath", "备份路径", 260},
                                   {"BZ", "备注", 260}},
                                  &dsBackUpInfo);
    layout->addWidget(dbgResult, 1);
    layout->addWidget(Text(QStringLiteral("随着数据库的日益增大，数据库访问过于频繁，日志文件越来越大，占用了大量的磁盘空间，点击执行<收缩数据库>即可清空日志文件。"),
                           this));
    actBack = AddPageAction(QStringLiteral("开始备份数据"), QStringLiteral("把数据备份在服务器上"), &TSysBakManForm::actBackExecute);
    actBack->setObjectName(QStringLiteral("actBack"));
    actShrink = AddPageAction(QStringLiteral("收缩数据库"), QStringLiteral("清空日志文件并压缩数据库"), &TSysBakManForm::actShrinkExecute);
    actShrink->setObjectName(QStringLiteral("actShrink"));
    actClose->setObjectName(QStringLiteral("actClose"));
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    for (QAction* a : {actBack, actShrink, actClose})
        buttons->addWidget(ActionButton(a, this));
    layout->addLayout(buttons);
}

// The history is loaded before WM_FORM_READY goes out, so the main window hears of the page with
// its rows already in place.
void TSysBakManForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    UsesIndex = false;
    SetPanelCaption(NodeCaption);
    LoadHistory();
    SendToMainWindow(WM_FORM_READY);
}

// Coming back to the page asks the server nothing: the caption and the count are put up again for
// the rows LoadHistory left.
void TSysBakManForm::PageActivated(const void*, int)
{
    SetPanelCaption(NodeCaption);
    ShowDataSetState(&cdsBackUpInfo);
}

void TSysBakManForm::LoadHistory()
{
    cdsBackUpInfo.SetData(teqa::openProc(bk::Proc, bk::History, {QString(), QString(), SysInfo.UserName, QString()}));
    // The list is read-only; its count still shows beside it.
    ReadOnlyData = true;
    ShowDataSetState(&cdsBackUpInfo);
    UpdateActions();
}

void TSysBakManForm::actBackExecute()
{
    // A cancelled dialog has added nothing to the history, so only an accepted one costs another
    // server call.
    if (ShowBackupDialog(&dsDiskInfo) == QDialog::Accepted)
        LoadHistory();
}

void TSysBakManForm::actShrinkExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确定要收缩数据库吗?"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::No)
        return;
    try {
        teqa::openProc(bk::Proc, bk::Shrink, {QString(), QString(), SysInfo.UserName, QString()});
    } catch (const SilentAbort&) {
        // SilentAbort passes on untouched so that it does not end in the failure message; other
        // exceptions are replaced by that message and stop here.
        throw;
    } catch (...) {
        UiSeams::MessageDlg(QStringLiteral("数据库收缩失败！"), CcUi::mtWarning);
        return;
    }
    UiSeams::MessageDlg(QStringLiteral("数据库收缩成功！"), CcUi::mtInformation);
}
