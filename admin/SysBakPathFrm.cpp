/*
 * Asks for the path and note of one database backup, checks the path and has the server make the
 * backup. ShowBackupDialog builds the dialog, calls FormShow to load the disk list and propose a
 * path, and then runs it modally. On OK, actOkExecute lets CheckBackupFileName judge the path and
 * asks the server about folder and file before it sends the backup itself. The disk data set
 * belongs to the caller: FormShow fills it and actOkExecute reads the backup folder from it, so
 * FormShow must come first.
 */
#include "admin/SysBakPathFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/TextLimit.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHeaderView>
#include <QLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

namespace bk = protocol::open_sys_backup;

// The history's note column: the note stops there with the limit shown, never cut on the way.
constexpr int kNoteSize = 200;
const QString kFailed = QStringLiteral("备份失败！可能的原因是硬盘已满，或者已存在相同只读文件名等.");

// Gives folder texts one form, so that "/data/bak" and "/data/bak/" compare equal and a file name
// can be appended directly.
QString WithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Keeps the last slash: "/data/bak/a.bak" gives "/data/bak/". Without a slash lastIndexOf is -1,
// the length becomes 0 and the result is empty.
QString FolderOf(const QString& path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FileOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Runs one operation of the backup procedure and gives the named column of its answer as text, or
// an empty text when the answer has no such column.
QString Backup(int op, const QString& folder, const QString& path, const QString& note, const char* field)
{
    TClientDataSet answer;
    answer.SetData(teqa::openProc(bk::Proc, op, {folder, path, SysInfo.UserName, note}));
    return answer.FindField(QLatin1String(field)) ? FieldText(answer, field) : QString();
}

} // namespace

QString DefaultBackupName(const QString& ServerDate)
{
    // The session's date may carry one-digit months and days and the local separator.
    static const QRegularExpression parts(QStringLiteral("^(\\d{4})\\D(\\d{1,2})\\D(\\d{1,2})"));
    // The pattern is not tied to the end, so a time after the date does no harm: "2024-3-5 08:00"
    // gives 2024, 3 and 5, and with the padding below "vidavad20240305.bak".
    const QRegularExpressionMatch m = parts.match(ServerDate.trimmed());
    if (!m.hasMatch())
        return QString();
    return QStringLiteral("vidavad%1%2%3.bak")
        .arg(m.captured(1), m.captured(2).rightJustified(2, QLatin1Char('0')), m.captured(3).rightJustified(2, QLatin1Char('0')));
}

// The tests go from the folder to the name: "/data/bak/" passes the folder test for "/data/bak"
// and is then refused for its empty name. Folders are compared as text, so another spelling of the
// same folder, such as "/data/./bak/", is refused too.
void CheckBackupFileName(const QString& Path, const QString& ServerFolder)
{
    if (!Path.startsWith(QLatin1Char('/')))
        throw AppError(QStringLiteral("请输入完整路径和文件名!"));
    // The server writes backups into its own backup folder only.
    if (WithSlash(FolderOf(Path)) != WithSlash(ServerFolder))
        throw AppError(QStringLiteral("备份文件只能保存在服务器的备份文件夹%1中，请在该文件夹下输入文件名!").arg(WithSlash(ServerFolder)));
    const QString file = FileOf(Path);
    if (file.isEmpty())
        throw AppError(QStringLiteral("请输入文件名！"));
    // FileOf has cut at the last "/", but a backslash does not separate there and can still be in
    // the name.
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?<>|]"));
    if (file.contains(forbidden))
        throw AppError(QStringLiteral("文件名不能包括以下字符：\r\n\\ / : * ? < > | "));
}

TSysBakPathForm::TSysBakPathForm(TDataSource* ADiskInfo, QWidget* parent) : TDialogForm(parent), m_diskInfo(ADiskInfo)
{
    setWindowTitle(QStringLiteral("设置备份信息"));
    setObjectName(QStringLiteral("TSysBakPathForm"));
    resize(640, 420);
    auto* layout = BodyLayout();
    layout->addWidget(new QLabel(QStringLiteral("备份文件(服务器上的完整路径和文件名)："), Body()));
    edtPath = new QLineEdit(Body());
    edtPath->setObjectName(QStringLiteral("edtPath"));
    layout->addWidget(edtPath);
    layout->addWidget(new QLabel(QStringLiteral("备注："), Body()));
    memoBZ = new QPlainTextEdit(Body());
    memoBZ->setObjectName(QStringLiteral("memoBZ"));
    memoBZ->setMaximumHeight(80);
    new TTextLimit(memoBZ, kNoteSize);
    layout->addWidget(memoBZ);
    auto* leftOut = new QLabel(QString::fromUtf8(kBackupLeavesOut), Body());
    leftOut->setObjectName(QStringLiteral("lblLeftOut"));
    leftOut->setWordWrap(true);
    layout->addWidget(leftOut);
    layout->addWidget(new QLabel(QStringLiteral("数据库服务器硬盘使用情况："), Body()));
    dbgDisk = teqa::newListGrid("dbgDisk", {}, m_diskInfo);
    layout->addWidget(dbgDisk, 1);
    actOk->setText(QStringLiteral("备份"));
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    const auto enable = [this] { actOk->setEnabled(!edtPath->text().isEmpty()); };
    connect(edtPath, &QLineEdit::textChanged, this, enable);
    enable();
}

void TSysBakPathForm::FormShow()
{
    CcRegBakPath.FileName = ClientIniFile(SysInfo.AppId);
    CcRegBakPath.Section = ClientRegistryKey(SysInfo.AppId) + QStringLiteral("\\Common");
    if (!CcRegBakPath.ItemByName(QStringLiteral("DBBackPath")))
        CcRegBakPath.RegItems().AddString(QStringLiteral("DBBackPath"));
    CcRegBakPath.LoadItems();
    auto* disks = m_diskInfo ? m_diskInfo->DataSet() : nullptr;
    if (disks)
        disks->SetData(teqa::openProc(bk::Proc, bk::Disks, {QString(), QString(), SysInfo.UserName, QString()}));
    // The disks' columns side by side, the free space included: the long paths pushed it out of
    // sight and cut the total.
    const QMargins margins = layout()->contentsMargins();
    // Has to follow SetData, since the header's length depends on the columns the disk list
    // brings.
    const int needed = dbgDisk->horizontalHeader()->length() + dbgDisk->verticalHeader()->sizeHint().width()
                       + 2 * dbgDisk->frameWidth() + dbgDisk->verticalScrollBar()->sizeHint().width() + margins.left()
                       + margins.right();
    // The dialog only grows, and no further than the screen: 900 needed with 800 available gives
    // 800, while 600 leaves the 640 wide dialog alone.
    if (needed > width()) {
        const QScreen* screen = this->screen();
        resize(screen ? qMin(needed, screen->availableGeometry().width()) : needed, height());
    }
    // Without a folder of an earlier backup the server's backup folder is proposed (the first row).
    QString folder = CcRegBakPath.Item(QStringLiteral("DBBackPath")).GetStringValue().trimmed();
    if (folder.isEmpty() && disks && !disks->IsEmpty()) {
        disks->First();
        folder = disks->Fields(1)->AsString();
    }
    edtPath->setText(WithSlash(folder) + DefaultBackupName(SysInfo.ServerDate));
    edtPath->setFocus();
}

void TSysBakPathForm::actOkExecute()
{
    const QString path = edtPath->text().trimmed();
    QString serverFolder;
    // The folder is read from the first disk row, the same cell FormShow falls back on, so the
    // check does not lean on the stored setting or the typed text.
    if (auto* disks = m_diskInfo ? m_diskInfo->DataSet() : nullptr; disks && !disks->IsEmpty()) {
        disks->First();
        serverFolder = disks->Fields(1)->AsString();
    }
    CheckBackupFileName(path, serverFolder);
    const QString folder = FolderOf(path), file = FileOf(path);
    if (Backup(bk::FolderExists, folder, QString(), QString(), "IsExists") == QLatin1String("0"))
        throw AppError(QStringLiteral("服务器上不存在此路径 ，请检查路径是否正确！"));
    // An existing file is no error; it only changes the question, and a Yes is then the consent to
    // overwrite.
    const QString question = Backup(bk::FileExists, folder, file, QString(), "IsExists") == QLatin1String("1")
                                 ? QStringLiteral("备份文件已存在，是否覆盖? ")
                                 : QStringLiteral("确实要备份数据库吗?");
    if (UiSeams::MessageDlg(question, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    try {
        Backup(bk::Backup, folder, file, memoBZ->toPlainText(), "");
    } catch (const SilentAbort&) {
        throw;
    } catch (...) {
        throw AppError(kFailed);
    }
    // Only a folder that took a backup is proposed next time.
    CcRegBakPath.Item(QStringLiteral("DBBackPath")).SetStringValue(folder);
    CcRegBakPath.SaveItems();
    UiSeams::MessageDlg(QStringLiteral("数据库备份成功！"), CcUi::mtInformation);
    // Accepting comes last: a No or an exception above leaves the dialog open with its input, and
    // the accepted result is what makes the page reload its history.
    accept();
}

int ShowBackupDialog(TDataSource* ADiskInfo)
{
    TSysBakPathForm dialog(ADiskInfo);
    dialog.FormShow();
    return UiSeams::ExecModal(dialog);
}
