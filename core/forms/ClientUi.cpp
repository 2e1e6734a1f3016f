#include "ClientUi.h"

#include "ProgressFrm.h"
#include "RmtSvrDm.h"
#include "ShowUpdateErrorUnit.h"
#include "UiSeams.h"

#include <QApplication>

QString CertificateQuestionText(const QString& Address, const QString& Fingerprint)
{
    // Grouped in pairs so it can be read out and compared with the administrator's copy.
    QString grouped;
    for (int i = 0; i < Fingerprint.size(); i += 2) {
        if (i > 0)
            grouped += (i % 32 == 0) ? QStringLiteral("\n") : QStringLiteral(":");
        grouped += Fingerprint.mid(i, 2).toUpper();
    }
    return QStringLiteral("第一次连接服务器%1，它的证书尚未被信任。\n\n证书指纹(SHA-256)：\n%2\n\n"
                          "请与教育局管理员核对以上指纹，一致时才信任该服务器。\n是否信任该服务器的证书?")
        .arg(Address, grouped);
}

void InstallClientUi(TRemoteServerDataModule& Module)
{
    UiSeams::InstallCentralHandler();
    Module.OnBusyCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    static TProgressFormSink sink;
    Module.SetProgress(&sink);
    InstallReconcileDialog(Module);
    // Asked once per address; the module pins the fingerprint in the settings when the user agrees.
    Module.OnConfirmCertificate = [](const QString& address, const QString& fingerprint) {
        const auto answer = UiSeams::MessageDlg(CertificateQuestionText(address, fingerprint), CcUi::mtConfirmation,
                                                QMessageBox::Yes | QMessageBox::No);
        return answer == QMessageBox::Yes;
    };
}
