#pragma once
// "文件下载": open or save an attachment from a folder of the server.
//
// The attachment's name is reduced to a plain base name. "打开" downloads into a fresh private
// temporary folder and opens the file with the desktop's program; programs, scripts and launchers
// are refused before anything is downloaded, and no downloaded file is ever made executable.
// "另存为" downloads into a temporary file beside the chosen target and renames it onto the target
// only when it is complete.
#include "core/forms/DialogFrm.h"

class QLabel;

// The plain file name of an attachment: the part after the last "/" or "\", without control
// characters; "附件" when nothing is left.
QString AttachmentBaseName(const QString& Name);

class TOpenDownFileForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TOpenDownFileForm(QWidget* parent = nullptr);

    QString SubDir, ServerFileName, FileName; // FileName: the base name
    QLabel* lblFileName = nullptr;
    QLabel* lblSource = nullptr;
    class QPushButton* btnSave = nullptr;

    // Target empty: a fresh temporary folder; the path written is answered in OutPath.
    void DownloadAttachment(const QString& Target, QString& OutPath);
    void bbtnOkClick();
    void actSaveExecute();
};

int ShowOpenDownFile(const QString& SubDir, const QString& ServerFileName, const QString& FileName, const QString& Source);
