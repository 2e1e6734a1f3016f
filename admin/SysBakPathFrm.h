#pragma once
// TSysBakPathForm: "设置备份信息", the path and the note of one backup of the server's database.
// The path is a file of the server's backup folder (the server names it, with the disks' use);
// the backup itself runs on the server, and the folder of the last one that succeeded is kept in
// the client's setting DBBackPath.
#include "core/CcRegIni.h"
#include "core/forms/DialogFrm.h"

class QLineEdit;
class QPlainTextEdit;
class TDataSource;
class TDBGridEhVorendEx;

class TSysBakPathForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSysBakPathForm(TDataSource* ADiskInfo, QWidget* parent = nullptr);

    QLineEdit* edtPath = nullptr;
    QPlainTextEdit* memoBZ = nullptr;
    TDBGridEhVorendEx* dbgDisk = nullptr;
    TCcRegIni CcRegBakPath;

    void FormShow();
    void actOkExecute();

private:
    TDataSource* m_diskInfo;
};

// What a backup holds and what it leaves out: the files of the server's file area are not in the
// database.
inline constexpr const char* kBackupLeavesOut =
    "注：备份的是数据库中的全部数据。公告附件、报表模板和帮助文件保存在服务器的文件区中，不在备份文件内，请在服务器上另行备份文件区。";

// "vidavad" + yyyyMMdd of the server's date + ".bak" (empty for a date that cannot be read).
QString DefaultBackupName(const QString& ServerDate);
// Refuses, with the dialog's messages, a path that is not a file name in the server's backup folder.
void CheckBackupFileName(const QString& Path, const QString& ServerFolder);
// Creates the dialog over the page's disk-use data, shows it modally and gives the modal result.
int ShowBackupDialog(TDataSource* ADiskInfo);
