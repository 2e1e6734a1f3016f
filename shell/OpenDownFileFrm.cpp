#include "shell/OpenDownFileFrm.h"

#include "platform/dataset/AppError.h"
#include "core/RmtSvrDm.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace {

constexpr QFileDevice::Permissions kPlainFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                                | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;

} // namespace

QString AttachmentBaseName(const QString& Name)
{
    QString base = Name;
    base.replace(u'\\', u'/');
    base = base.mid(base.lastIndexOf(u'/') + 1);
    QString clean;
    for (const QChar c : base)
        if (c.unicode() >= 0x20 && c != u':')
            clean.append(c);
    clean = clean.trimmed();
    if (clean.isEmpty() || clean == QLatin1String(".") || clean == QLatin1String(".."))
        return QStringLiteral("附件");
    return clean;
}

TOpenDownFileForm::TOpenDownFileForm(QWidget* parent) : TDialogForm(parent)
{
    setWindowTitle(QStringLiteral("文件下载"));
    auto* form = new QFormLayout;
    BodyLayout()->addWidget(new QLabel(QStringLiteral("您想打开或保存此文件吗?"), Body()));
    BodyLayout()->addLayout(form);
    lblFileName = new QLabel(Body());
    lblSource = new QLabel(Body());
    form->addRow(QStringLiteral("文件名:"), lblFileName);
    form->addRow(QStringLiteral("来  自:"), lblSource);
    actOk->setText(QStringLiteral("打开"));
    btnSave = new QPushButton(QStringLiteral("另存为"), Body());
    BodyLayout()->addWidget(btnSave, 0, Qt::AlignRight);
    connect(actOk, &QAction::triggered, this, [this]() { bbtnOkClick(); });
    connect(btnSave, &QPushButton::clicked, this, [this]() { UiSeams::Guard([this]() { actSaveExecute(); }); });
}

void TOpenDownFileForm::DownloadAttachment(const QString& Target, QString& OutPath)
{
    QString target = Target;
    if (target.isEmpty()) {
        // A fresh folder only this user can enter: nobody can place or swap the file meanwhile.
        QTemporaryDir dir(GetTempDir() + QStringLiteral("teqa-news-XXXXXX"));
        if (!dir.isValid())
            throw AppError(QStringLiteral("文件下载失败"));
        dir.setAutoRemove(false);
        target = dir.filePath(FileName);
    }
    RemoteServerDataModule->DownloadFile(SubDir, ServerFileName, target, SysInfo.AppId, false, true, QString());
    QFile::setPermissions(target, kPlainFile);
    OutPath = target;
}

void TOpenDownFileForm::bbtnOkClick()
{
    hide();
    UiSeams::Guard([this]() {
        // Programs, scripts and launchers are never opened from here, so they are not fetched.
        if (IsExecutableFile(FileName))
            throw AppError(QStringLiteral("无法打开%1!").arg(FileName));
        QString path;
        DownloadAttachment(QString(), path);
        ShellOpenFile(this, path);
    });
    accept();
}

void TOpenDownFileForm::actSaveExecute()
{
    const QString chosen = UiSeams::GetSaveFileName(this, QStringLiteral("另存为"), FileName,
                                                    QStringLiteral("所有文件(*.*);;Word文件(*.doc);;Excel文件(*.xls)"));
    if (!chosen.isEmpty()) {
        const QFileInfo info(chosen);
        QFile::setPermissions(chosen, QFile::permissions(chosen) | QFileDevice::WriteOwner | QFileDevice::WriteUser);
        // The download goes to a temporary file beside the target and replaces it only when complete.
        QString partial;
        {
            QTemporaryFile probe(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX.part"));
            if (!probe.open())
                throw AppError(QStringLiteral("无法写入%1").arg(chosen));
            partial = probe.fileName();
        }
        QString written;
        try {
            DownloadAttachment(partial, written);
        } catch (...) {
            QFile::remove(partial);
            throw;
        }
        QFile::remove(chosen);
        if (!QFile::rename(partial, chosen)) {
            QFile::remove(partial);
            throw AppError(QStringLiteral("无法写入%1").arg(chosen));
        }
        UiSeams::MessageDlg(QStringLiteral("文件已保存在: \r\n%1").arg(chosen), CcUi::mtInformation, QMessageBox::Ok, QString(),
                            this);
    }
    accept();
}

int ShowOpenDownFile(const QString& SubDir, const QString& ServerFileName, const QString& FileName, const QString& Source)
{
    TOpenDownFileForm form;
    form.SubDir = SubDir;
    form.ServerFileName = ServerFileName;
    form.FileName = AttachmentBaseName(FileName);
    form.lblFileName->setText(form.FileName);
    form.lblSource->setText(Source);
    return UiSeams::ExecModal(form);
}
