/*
 * Connects the grid, the reports and the remote server module to the client's dialogs, progress
 * window and central error handler. Those layers call function hooks, and the two Install
 * functions fill them with lambdas that mostly pass on to UiSeams. InstallClientUi includes
 * InstallPlatformUi and adds what needs the module, among it the question whether to trust a new
 * server certificate. The wording of that question depends on whose server it is.
 */
#include "core/forms/ClientUi.h"

#include "core/forms/ProgressFrm.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ShowUpdateErrorUnit.h"
#include "core/forms/UiSeams.h"
#include "platform/grid/GridUi.h"
#include "platform/report/ReportUi.h"

#include <QFileInfo>

#include <QApplication>

QString CertificateQuestionText(const QString& Address, const QString& Fingerprint, bool OwnServer,
                                const QString& OtherCounty)
{
    // Written as the server prints it, so that it is compared character by character with the
    // administrator's copy; only broken into lines of 32.
    QString grouped;
    // A fingerprint of 64 characters becomes two lines of 32. The break goes before each later
    // piece, so the text doesn't end in an empty line.
    for (int i = 0; i < Fingerprint.size(); i += 32)
        grouped += (i > 0 ? QStringLiteral("\n") : QString()) + Fingerprint.mid(i, 32);
    // Where the copy to compare with is: every server shows its fingerprint when it starts.
    const QString shown = QStringLiteral("(服务器启动时，在它的运行窗口和日志中以“fingerprint:”开头的一行显示)");
    // The county's name is used only for a foreign server; without a name the next, more general
    // text applies. The strings go into one arg call, so a "%" inside an address is not taken for
    // a placeholder.
    if (!OwnServer && !OtherCounty.isEmpty())
        return QStringLiteral("第一次连接服务器%1，它的证书尚未被信任。这是外地教育局(%4)的学籍服务器，不是本县的服务器。\n\n"
                              "证书指纹(SHA-256)：\n%2\n\n请向%4教育局的学籍管理员索取它的证书指纹%3，"
                              "核对一致时才信任该服务器。\n是否信任该服务器的证书?")
            .arg(Address, grouped, shown, OtherCounty);
    if (!OwnServer)
        return QStringLiteral("第一次连接服务器%1，它的证书尚未被信任。这不是本县的服务器(如上级会考服务器)。\n\n"
                              "证书指纹(SHA-256)：\n%2\n\n请向管理这台服务器的部门(上级会考服务器由上级教育局管理)索取它的证书指纹%3，"
                              "核对一致时才信任该服务器。\n是否信任该服务器的证书?")
            .arg(Address, grouped, shown);
    return QStringLiteral("第一次连接服务器%1，它的证书尚未被信任。\n\n证书指纹(SHA-256)：\n%2\n\n"
                          "请与教育局管理员核对以上指纹%3，一致时才信任该服务器。\n是否信任该服务器的证书?")
        .arg(Address, grouped, shown);
}

QString CertificateQuestionFor(const TRemoteServerDataModule& Module, const QString& Address, const QString& Fingerprint)
{
    // Signed in, another address is a server other than the county's own: another county's
    // record server or the upper exam server, whose fingerprint the county's administrator lacks.
    const bool own = SysInfo.UserId.isEmpty() || SysInfo.ServerIP.isEmpty() || Address == SysInfo.ServerIP
                     || Address.startsWith(SysInfo.ServerIP + QLatin1Char(':'));
    return CertificateQuestionText(Address, Fingerprint, own, own ? QString() : Module.RemoteCountyName(Address));
}

namespace {

// Inside a catch block, so that the central handler still sees the failure itself.
void ToCentralHandler(std::exception_ptr error)
{
    // Rethrowing makes the stored failure the current exception again for the length of the
    // handler's call. The pointer must not be null, since rethrowing a null one is undefined.
    try {
        std::rethrow_exception(error);
    } catch (...) {
        CcUi::HandleException(std::current_exception());
    }
}

CcUi::TMsgDlgType DialogType(TGridMsgKind kind)
{
    switch (kind) {
    case TGridMsgKind::Warning: return CcUi::mtWarning;
    case TGridMsgKind::Error: return CcUi::mtError;
    case TGridMsgKind::Information: break;
    }
    // Information leaves the switch and ends here, as would a value outside the three kinds.
    return CcUi::mtInformation;
}

} // namespace

void InstallPlatformUi()
{
    TGridUi grid;
    grid.Message = [](QWidget* parent, TGridMsgKind kind, const QString& title, const QString& text) {
        UiSeams::MessageDlg(text, DialogType(kind), QMessageBox::Ok, title, parent);
    };
    grid.AskYesNo = [](QWidget* parent, const QString& title, const QString& text) {
        // Only Yes counts as consent; any other result of the box is a no.
        return UiSeams::MessageDlg(text, CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No, title, parent)
               == QMessageBox::Yes;
    };
    grid.SaveFileName = [](QWidget* parent, const QString& caption, const QString& filter, const QString& suffix,
                           const QString& proposed) {
        QString name = UiSeams::GetSaveFileName(parent, caption, proposed, filter);
        // "list" with suffix "xls" becomes "list.xls", while "list.txt" keeps its own ending. An
        // empty name, meaning that nothing was chosen, must stay empty and gets no suffix.
        if (!name.isEmpty() && !suffix.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += QLatin1Char('.') + suffix;
        return name;
    };
    grid.RunModal = [](QDialog& dialog) { return UiSeams::ExecModal(dialog); };
    // The grid steps without a hint: its caption stays the hint.
    static QString progressCaption;
    // Start, step and hide each use a temporary sink, so nothing may rely on state kept in the
    // sink object itself. The caption outlives the call because it is static, and each start
    // replaces it.
    grid.ProgressStart = [](const QString& caption, int maximum) {
        progressCaption = caption;
        TProgressFormSink().Start(maximum, true);
    };
    grid.ProgressStep = [](int position) { return TProgressFormSink().Step(position, progressCaption); };
    grid.ProgressHide = [] { TProgressFormSink().Hide(); };
    grid.HandleError = [](QWidget*, std::exception_ptr error) { ToCentralHandler(error); };
    TGridUi::Set(grid);

    TReportUi report;
    report.Information = [](QWidget* parent, const QString& text) {
        UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes, QString(), parent);
    };
    report.WarningYesNo = [](QWidget* parent, const QString& text) {
        return UiSeams::MessageDlg(text, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No, QString(), parent)
               == QMessageBox::Yes;
    };
    // Unlike the grid's hook, this one gets no suffix and returns the name just as the dialog gave
    // it.
    report.SaveFileName = [](QWidget* parent, const QString& caption, const QString& filter, const QString& proposed) {
        return UiSeams::GetSaveFileName(parent, caption, proposed, filter);
    };
    report.OpenFileName = [](QWidget* parent, const QString& caption, const QString& filter) {
        return UiSeams::GetOpenFileName(parent, caption, QString(), filter);
    };
    report.RunModal = [](QDialog& dialog) { return UiSeams::ExecModal(dialog); };
    report.HandleError = [](QWidget*, std::exception_ptr error) { ToCentralHandler(error); };
    TReportUi::Set(report);
}

void InstallClientUi(TRemoteServerDataModule& Module)
{
    UiSeams::InstallCentralHandler();
    InstallPlatformUi();
    // Qt stacks override cursors, so every call with true needs exactly one with false, or the
    // wait cursor stays.
    Module.OnBusyCursor = [](bool busy) {
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // Static because the module is given its address and may use it long after this function has
    // returned.
    static TProgressFormSink sink;
    Module.SetProgress(&sink);
    InstallReconcileDialog(Module);
    // Asked once per address; the module pins the fingerprint in the settings when the user agrees.
    Module.OnConfirmCertificate = [&Module](const QString& address, const QString& fingerprint) {
        const auto answer = UiSeams::MessageDlg(CertificateQuestionFor(Module, address, fingerprint), CcUi::mtConfirmation,
                                                QMessageBox::Yes | QMessageBox::No);
        return answer == QMessageBox::Yes;
    };
}
