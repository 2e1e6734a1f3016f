/*
 * Copies one school's records of the current and earlier terms from the server into a local
 * database that can be opened on its own. The dialog's steps build on each other: school and
 * target path give BackupFolder, the download unpacks the template there, and the migration starts
 * the local server from it. MigrateSchoolData walks the table list and CopyTable moves a table
 * page by page, reading through OpenServer and saving on the local side. cdsError is the shared
 * result list, and the row of the table being copied has to stay its current record meanwhile.
 */
#include "admin/SysCopyMFrm.h"

#include "core/DataUtils.h"
#include "core/LocalDataModule.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/PrintConfigBaseFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/office/OfficeZip.h"
#include "protocol/AdminCopy.h"
#include "protocol/Terms.h"
#include "shell/PageDesc.h"
#include "shell/SelectOneFrm.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>

namespace {

namespace cp = protocol::pub_open_copy_school;

const char* const kProgram = "TeqaClientLocal";
const char* const kArchive = "psql.zip";

QString Yes() { return QStringLiteral("是"); }

} // namespace

// The term is cut by position: "2004/2005" with "上" gives "2004-2005上" before the school's name.
// The slash is left out because it would split the folder name.
QString BackupFolderName(const QString& Folder, const QString& XN, const QString& XQ, const QString& SchoolName)
{
    return IncludeBackslash(Folder) + XN.left(4) + QLatin1Char('-') + XN.mid(5, 4) + XQ + SchoolName + QStringLiteral("学籍备份");
}

// Text that is no number and values up to 50 both give 50: "abc" and "20" become 50, "200" stays
// 200.
int PageSizeOf(const QString& Setting)
{
    bool ok = false;
    const int size = Setting.trimmed().toInt(&ok);
    return ok && size > 50 ? size : 50;
}

bool IsPhotoTable(const QString& Table)
{
    for (const char* photo : {"XS_JBXX_ZP", "JS_JBXX_ZP", "XS_YD_JBXX_ZP", "JS_TX_ZP"})
        if (Table.compare(QLatin1String(photo), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// XN and XQ come in as the term to step back from and go out as the earlier one, so repeated calls
// walk back term by term. At the first term the result is empty and both stay as they are, which
// ends the loop in CopyTermTables.
QString PreviousTermTableName(const QString& Table, QString& XN, QString& XQ)
{
    // The system's records begin with 2004/2005 上.
    if (XN == QLatin1String("2004/2005") && XQ == QStringLiteral("上"))
        return QString();
    QString xn, xq;
    PreviousTerm(XN, XQ, xn, xq);
    XN = xn;
    XQ = xq;
    return protocol::TermTableName(Table, XN, XQ);
}

// Unpacks into Folder over what is there and stops at the first entry that fails; files already
// written stay. The caller must have started ProgressForm, which is stepped here entry by entry.
void UnzipTemplate(const QString& Archive, const QString& Folder)
{
    const auto failed = [] { return AppError(QStringLiteral("Zip文件解压缩失败!")); };
    QList<TZipEntry> entries;
    if (!ReadZipPackage(Archive, entries))
        throw failed();
    const QDir root(Folder);
    // With the trailing slash the prefix test below cannot take a sibling for the folder: for
    // "/a/b" the path "/a/bc/x" does not start with "/a/b/".
    const QString rootPath = QDir::cleanPath(root.absolutePath()) + QLatin1Char('/');
    for (int i = 0; i < entries.size(); ++i) {
        ProgressForm->ProgressStep(entries.size() ? (i + 1) * 100 / entries.size() : 100, QStringLiteral("正在解压缩"));
        // Backslashes become slashes first, so that "..\x" is resolved by cleanPath like "../x"
        // and then fails the test.
        const QString name = QString(entries[i].Name).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString target = QDir::cleanPath(root.absoluteFilePath(name));
        // An entry may only land inside the folder.
        if (name.isEmpty() || QDir::isAbsolutePath(name) || !target.startsWith(rootPath))
            throw failed();
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                throw failed();
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw failed();
        if (QFile::exists(target)) {
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
            QFile::remove(target);
        }
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(entries[i].Data) != entries[i].Data.size())
            throw failed();
        out.close();
        // Entries are written as plain bytes without permissions from the archive, so the start
        // file gets its execute right here.
        if (QFileInfo(target).fileName() == QLatin1String(kProgram))
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    }
}

std::function<bool(const QString&, const QStringList&)> TSysCopyManForm::StartProgram =
    [](const QString& program, const QStringList& arguments) { return QProcess::startDetached(program, arguments); };

TSysCopyManForm::TSysCopyManForm(QWidget* parent) : TDialogForm(parent), dsError(&cdsError)
{
    setWindowTitle(QStringLiteral("学校当前学期数据备份"));
    auto* grid = new QGridLayout;
    const auto step = [&](int row, const QString& text) {
        auto* label = new QLabel(text, Body());
        grid->addWidget(label, row, 0, 1, 3);
    };
    const auto button = [&](QAction*& action, const char* name, const QString& caption, int row, int column) {
        action = new QAction(caption, this);
        action->setObjectName(QLatin1String(name));
        auto* b = new QPushButton(caption, Body());
        b->setObjectName(QString::fromLatin1(name).replace(0, 3, QStringLiteral("btn")));
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
        grid->addWidget(b, row, column);
    };
    step(0, QStringLiteral("第一步：选择要备份的学校"));
    cedtXX = new QLineEdit(Body());
    cedtXX->setObjectName(QStringLiteral("cedtXX"));
    cedtXX->setReadOnly(true);
    grid->addWidget(cedtXX, 1, 0, 1, 2);
    button(actSelectXX, "actSelectXX", QStringLiteral("选择"), 1, 2);
    step(2, QStringLiteral("第二步：选择备份数据存放的路径"));
    edtPathName = new QLineEdit(Body());
    edtPathName->setObjectName(QStringLiteral("edtPathName"));
    edtPathName->setReadOnly(true);
    grid->addWidget(edtPathName, 3, 0, 1, 2);
    button(actSelectPath, "actSelectPath", QStringLiteral("选择"), 3, 2);
    step(4, QStringLiteral("第三步：从服务器上下载模板文件"));
    button(actDown, "actDown", QStringLiteral("开始下载"), 5, 2);
    step(6, QStringLiteral("第四步：迁移数据到本地数据库"));
    bbtnOk->setText(QStringLiteral("开始迁移数据"));
    actOk->setText(QStringLiteral("开始迁移数据"));
    step(8, QStringLiteral("第五步：测试备份程序"));
    button(actStart, "actStart", QStringLiteral(" 测试备份程序"), 9, 2);
    BodyLayout()->addLayout(grid);
    actClose = new QAction(QStringLiteral("取消"), this);
    actClose->setObjectName(QStringLiteral("actClose"));
    connect(actClose, &QAction::triggered, this, [this] { reject(); });

    // Wraps a step's handler. The rules are asked again after it, because the step may have
    // changed the school or the path they test.
    const auto guarded = [this](void (TSysCopyManForm::*handler)()) {
        return [this, handler] {
            UiSeams::Guard([this, handler] { (this->*handler)(); });
            UpdateActions();
        };
    };
    connect(actSelectXX, &QAction::triggered, this, guarded(&TSysCopyManForm::actSelectXXExecute));
    connect(actSelectPath, &QAction::triggered, this, guarded(&TSysCopyManForm::actSelectPathExecute));
    connect(actDown, &QAction::triggered, this, guarded(&TSysCopyManForm::actDownExecute));
    connect(actOk, &QAction::triggered, this, guarded(&TSysCopyManForm::actOkExecute));
    connect(actStart, &QAction::triggered, this, guarded(&TSysCopyManForm::actStartExecute));

    teqa::addLookup(cdsXX, "XXLXLook", "XXLXM", &cdsMBXXLX, "XXLXM", "XXLXSM", 20)->SetDisplayLabel(QStringLiteral("学校类型"));
    cdsError.AddField(QStringLiteral("ID"), ftInteger)->SetDisplayLabel(QStringLiteral("序号"));
    cdsError.AddField(QStringLiteral("TableName"), ftString, 50)->SetVisible(false);
    cdsError.AddField(QStringLiteral("BZ"), ftString, 100)->SetDisplayLabel(QStringLiteral("表名"));
    cdsError.AddField(QStringLiteral("SucCount"), ftInteger)->SetDisplayLabel(QStringLiteral("已迁移数"));
    cdsError.AddField(QStringLiteral("MoveError"), ftString, 300)->SetDisplayLabel(QStringLiteral("错误信息"));
    cdsError.CreateDataSet();
    // Each step needs the ones before it.
    EnableWhen(actSelectXX, [this] { return cdsXX.Active() && cdsXX.RecordCount() != 1; });
    EnableWhen(actSelectPath, [this] { return !SchoolCode.isEmpty(); });
    // These open as soon as school and path are known; whether the template is there is tested in
    // the handlers of actOk and actStart.
    EnableWhen({actDown, actOk, actStart}, [this] { return !SchoolCode.isEmpty() && !PathName.isEmpty(); });
    EnableWhen(actClose, {});
    FollowRules();
}

// The local server must not outlive the dialog, whatever way the dialog ended.
TSysCopyManForm::~TSysCopyManForm()
{
    if (AdoDataModule)
        AdoDataModule->StopLocalServer();
}

bool TSysCopyManForm::Busy() const
{
    return ProgressWindowShown();
}

// Builds the positional values for the copy procedure, so their order must stay. The last one is
// the page size: a photo table goes one row at a time, whatever the setting says.
QVariantList TSysCopyManForm::Values(const QString& Table, const QString& Key, const QString& LastKey, int Index) const
{
    return {SchoolCode, Table, Key, LastKey, Index, SysInfo.XN, SysInfo.XQ, IsPhotoTable(Table) ? 1 : PageSize};
}

QByteArray TSysCopyManForm::OpenServer(int Op, const QVariantList& Values)
{
    return teqa::openProc(cp::Proc, Op, Values);
}

// Calls the procedure of the same name in the local database with the same kind of values as
// OpenServer, so both sides can be asked alike.
QByteArray TSysCopyManForm::OpenLocal(int Op, const QVariantList& Values)
{
    return RemoteServerDataModule->OpenLocalProc(QLatin1String(cp::Proc.Name), teqa::sessionParams(cp::Proc, Op, Values));
}

void TSysCopyManForm::FormShow()
{
    // The school type only shows a text: a county without the code table keeps the tool usable.
    if (MBDataModule && !cdsMBXXLX.Active()) {
        try {
            MBDataModule->LoadCodeTable(cdsMBXXLX, QStringLiteral("XXLX"));
        } catch (const AppError&) {
        }
    }
    cdsXX.SetData(OpenServer(cp::Schools, {SchoolInfo.XXDM, QString(), QString(), QString(), -1, QString(), QString(), 1}));
    LabelPrintPicks(cdsXX, true);
    // A single school leaves nothing to choose, so it is taken at once; the select action is
    // disabled for that count.
    if (cdsXX.RecordCount() == 1)
        ChooseSchool(FieldText(cdsXX, "XXDM"), FieldText(cdsXX, "XXMC"));
    LoadPageSize();
    UpdateActions();
}

void TSysCopyManForm::LoadPageSize()
{
    PageSize = PageSizeOf(RemoteServerDataModule->GetSysConfig(QStringLiteral("MOVE_SCHOOL_COUNT_PER"), QStringLiteral("50")));
}

// The school's name is part of the backup folder's name, so a path chosen earlier goes through
// ChoosePath again; otherwise the new school's data would land in the old school's folder.
void TSysCopyManForm::ChooseSchool(const QString& Code, const QString& Name)
{
    SchoolCode = Code;
    SchoolName = Name;
    cedtXX->setText(Name);
    if (!PathName.isEmpty())
        ChoosePath(PathName);
    UpdateActions();
}

// PathName stays as it was picked and BackupFolder is derived from it, so that a later change of
// school does not nest one backup folder in another.
void TSysCopyManForm::ChoosePath(const QString& Path)
{
    PathName = Path;
    edtPathName->setText(Path);
    BackupFolder = BackupFolderName(Path, SysInfo.XN, SysInfo.XQ, SchoolName);
    UpdateActions();
}

QString TSysCopyManForm::LocalProgram() const
{
    return IncludeBackslash(BackupFolder) + QLatin1String(kProgram);
}

void TSysCopyManForm::actSelectXXExecute()
{
    QString name, code;
    if (SelectOne(&cdsXX, QStringLiteral("学校选择"), QStringLiteral("请选中要打印的学校"), false, name, code,
                  QStringLiteral("XXMC"), QStringLiteral("XXDM"))
        == QDialog::Accepted)
        ChooseSchool(code, name);
}

void TSysCopyManForm::actSelectPathExecute()
{
    const QString path = UiSeams::GetExistingDirectory(this, QStringLiteral("请选择备份数据存放的路径"), PathName);
    if (!path.isEmpty())
        ChoosePath(QDir::toNativeSeparators(path));
}

void TSysCopyManForm::actDownExecute()
{
    if (QFile::exists(LocalProgram())
        && UiSeams::MessageDlg(QStringLiteral("模板文件已存在，是否需要重新下载并覆盖已有文件?"), CcUi::mtWarning,
                               QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    const QString archive = GetTempDir() + QLatin1String(kArchive);
    if (QFile::exists(archive))
        QFile::setPermissions(archive, QFile::permissions(archive) | QFileDevice::WriteOwner);
    RemoteServerDataModule->DownloadFile(QStringLiteral("Docs\\"), QLatin1String(kArchive), archive, SysInfo.AppId, true, true,
                                         QString());
    ProgressForm->ProgressStart(100, false);
    try {
        UnzipTemplate(archive, BackupFolder);
    } catch (...) {
        // The temporary archive and the progress window go away on failure too; while that window
        // shows, Busy keeps the dialog from closing.
        QFile::remove(archive);
        ProgressForm->ProgressHide();
        throw;
    }
    QFile::remove(archive);
    ProgressForm->ProgressHide();
    UiSeams::MessageDlg(QStringLiteral("下载成功！"), CcUi::mtInformation);
}

void TSysCopyManForm::actOkExecute()
{
    if (!QFile::exists(LocalProgram()))
        throw AppError(QStringLiteral("模版文件不存在！请确认已从服务器上下载模版文件到指定路径"));
    if (UiSeams::MessageDlg(QStringLiteral("确实要开始迁移数据? 数据迁移可能需要几个小时，根据网络情况不同。\r\n"
                                           "在迁移时如果不能启动本地数据库，请尝试关闭本地防火墙！"),
                            CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    if (!AdoDataModule)
        throw AppError(QString::fromUtf8(kLocalDatabaseStartFailed));
    // MigrateSchoolData needs the running server for its first call, which reads the table list
    // through OpenLocal, and stops it when the copying ends.
    AdoDataModule->StartLocalServer(BackupFolder);
    MigrateSchoolData();
}

void TSysCopyManForm::actStartExecute()
{
    if (!QFile::exists(LocalProgram()))
        throw AppError(QStringLiteral("找不到文件:%1\r\n请先完成第三步，从服务器上下载文件！").arg(LocalProgram()));
    // The client itself opens the copy; the script beside it does the same outside the client.
    if (!StartProgram(QCoreApplication::applicationFilePath(), {QStringLiteral("--local"), BackupFolder}))
        throw AppError(QStringLiteral("应用程序运行失败，请确认文件%1是否存在或有效!").arg(LocalProgram()));
}

// Writes to the current record, so it may be called only after MigrateSchoolData has posted the
// table's row and while the cursor is still on it.
void TSysCopyManForm::SetResult(const QString& Text)
{
    cdsError.Edit();
    cdsError.FieldByName(QStringLiteral("MoveError"))->SetAsString(Text);
    cdsError.Post();
}

// Asks the server first and then the local side. A first column of "否" counts as missing; the
// reason is left in the table's result row, and the caller goes on with the next table.
bool TSysCopyManForm::TableExists(const QString& Table)
{
    cdsExists.SetData(OpenServer(cp::Exists, Values(Table, QString(), QString(), -1)));
    if (cdsExists.Fields(0)->AsString() == QStringLiteral("否")) {
        SetResult(QStringLiteral("远程数据库表不存在"));
        return false;
    }
    cdsExists.SetData(OpenLocal(cp::Exists, Values(Table, QString(), QString(), -1)));
    if (cdsExists.Fields(0)->AsString() == QStringLiteral("否")) {
        SetResult(QStringLiteral("本地数据库表不存在"));
        return false;
    }
    return true;
}

void TSysCopyManForm::MigrateSchoolData()
{
    cdsError.EmptyDataSet();
    // The term goes with it: the copy opens in the term it holds.
    cdsTables.SetData(OpenLocal(cp::CopyList, {QString(), QString(), QString(), QString(), -1, SysInfo.XN, SysInfo.XQ, 1}));
    ProgressForm->ProgressStart(cdsTables.RecordCount(), true);
    // Runs on both ways out of the loop. The server is stopped and the progress window hidden
    // before the results are shown, so the user also sees how far a broken run came.
    const auto finish = [this] {
        cdsError.First();
        if (AdoDataModule)
            AdoDataModule->StopLocalServer();
        ProgressForm->ProgressHide();
        ShowRecords(&dsError, &cdsError, QStringLiteral("%1%2学期%3数据迁移结果").arg(SysInfo.XN, SysInfo.XQ, SchoolName),
                    QStringLiteral("关闭"));
    };
    try {
        for (cdsTables.First(); !cdsTables.Eof(); cdsTables.Next()) {
            const QString table = FieldText(cdsTables, "TableName");
            const QString description = FieldText(cdsTables, "BZ");
            cdsError.Append();
            cdsError.FieldByName(QStringLiteral("ID"))->SetAsInteger(cdsError.RecordCount() + 1);
            cdsError.FieldByName(QStringLiteral("TableName"))->SetAsString(table);
            cdsError.FieldByName(QStringLiteral("BZ"))->SetAsString(description);
            cdsError.Post();
            // The list comes from the local database, so a table it reports as done is not copied
            // again when the migration is repeated.
            if (FieldText(cdsTables, "SFOK") == Yes()) {
                SetResult(QStringLiteral("已完成"));
                continue;
            }
            if (!TableExists(table))
                continue;
            int count = 0;
            // A true answer stops the run: SilentAbort leaves through the catch below, so the
            // results are still shown.
            if (ProgressForm->ProgressStep(cdsTables.RecNo(), QStringLiteral("正在迁移%1").arg(description)))
                throw SilentAbort();
            const QString key = FieldText(cdsTables, "TableKey");
            const int index = cdsTables.FieldByName(QStringLiteral("CON_INDEX"))->AsInteger();
            CopyTable(table, key, count, index);
            if (FieldText(cdsTables, "SFSUB") == Yes())
                CopyTermTables(table, key, count, index);
            // Sent only after the table and its earlier terms are through; sent sooner, a break in
            // between could leave a half-copied table reported as copied.
            OpenLocal(cp::Copied, Values(table, QString(), QString(), index));
            SetResult(QStringLiteral("已完成"));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// Moves one table: the local side is prepared, the layout gives cdsWriter its fields, then pages
// follow until one comes back empty. Count carries on from the caller, so SucCount shows a sum:
// 120 rows in the table itself and 80 in a term table show as 200.
void TSysCopyManForm::CopyTable(const QString& Table, const QString& Key, int& Count, int Index)
{
    try {
        OpenLocal(cp::Prepare, Values(Table, Key, QString(), Index));
        cdsWriter.SetData(OpenServer(cp::Layout, Values(Table, Key, QString(), Index)));
        cdsReader.SetData(OpenServer(cp::FirstPage, Values(Table, Key, QString(), Index)));
        const QString description = FieldText(cdsError, "BZ");
        while (!cdsReader.IsEmpty()) {
            const QString counted = Count == 0 ? QString() : QStringLiteral("(%1)").arg(Count);
            if (ProgressForm->ProgressStep(-1, QStringLiteral("正在迁移%1%2").arg(description, counted)))
                throw SilentAbort();
            QString lastKey;
            WritePage(Table, lastKey);
            Count += cdsReader.RecordCount();
            cdsError.Edit();
            cdsError.FieldByName(QStringLiteral("SucCount"))->SetAsInteger(Count);
            cdsError.Post();
            // The key WritePage took from the last row asks for the next page. At 50 rows a page,
            // 120 rows would come as 50, 50 and 20, and a fourth, empty page ends the loop.
            cdsReader.SetData(OpenServer(cp::NextPage, Values(Table, Key, lastKey, Index)));
        }
    } catch (...) {
        SetResult(QStringLiteral("保存失败"));
        throw;
    }
}

void TSysCopyManForm::WritePage(const QString& Table, QString& LastKey)
{
    cdsWriter.EmptyDataSet();
    // Merging after the emptying leaves the change log with only this page's appended rows, as
    // inserts, when the writer is saved.
    cdsWriter.MergeChangeLog();
    AppendAllRecords(cdsReader, cdsWriter);
    cdsReader.Last();
    TField* key = cdsReader.FieldByName(QStringLiteral("_KEY"));
    LastKey = key->AsString();
    // Text keys are handed on as quoted literals with inner quotes doubled, A'1 becoming 'A''1';
    // other types go as bare text, such as 125.
    if (key->DataType() == ftString || key->DataType() == ftWideString)
        LastKey = QLatin1Char('\'') + LastKey.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    if (IsPhotoTable(Table))
        RemoteServerDataModule->SaveLocalDataResolved(Table, cdsWriter, false);
    else
        RemoteServerDataModule->SaveLocalData(Table, cdsWriter, false);
}

void TSysCopyManForm::CopyTermTables(const QString& Table, const QString& Key, int& Count, int Index)
{
    // The current term's rows are in the table itself; the earlier terms' in their own tables.
    QString xn = SysInfo.XN;
    QString xq = SysInfo.XQ;
    // Both xn and xq move with each call, so the loop runs from the term before the current one
    // back to the first. From 2005/2006 上 it takes 2004/2005 下, then 2004/2005 上, and then ends.
    for (QString name = PreviousTermTableName(Table, xn, xq); !name.isEmpty(); name = PreviousTermTableName(Table, xn, xq)) {
        cdsExists.SetData(OpenServer(cp::Exists, Values(name, QString(), QString(), -1)));
        // A missing term table is passed over without a note, unlike in TableExists, so the result
        // row keeps speaking for the main table.
        if (cdsExists.Fields(0)->AsString() == QStringLiteral("否"))
            continue;
        cdsExists.SetData(OpenLocal(cp::Exists, Values(name, QString(), QString(), -1)));
        if (cdsExists.Fields(0)->AsString() == QStringLiteral("否"))
            continue;
        CopyTable(name, Key, Count, Index);
    }
}

void TSysCopyManForm::closeEvent(QCloseEvent* event)
{
    // Never while the copy runs: the local database is in use.
    if (Busy()) {
        event->ignore();
        return;
    }
    TDialogForm::closeEvent(event);
}

// Esc and 取消 come through here without passing closeEvent, so the bar against closing during a
// copy is needed in both.
void TSysCopyManForm::reject()
{
    if (!Busy())
        TDialogForm::reject();
}

void ShowSysCopyManForm()
{
    TSysCopyManForm form;
    UiSeams::Guard([&form] { form.FormShow(); });
    UiSeams::ExecModal(form);
}
