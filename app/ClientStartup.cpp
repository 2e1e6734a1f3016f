#include "app/ClientStartup.h"
#include "app/Areas.h"

#include "platform/dataset/AppError.h"
#include "core/forms/ClientUi.h"
#include "core/forms/LoginFrm.h"
#include "core/forms/ProgressFrm.h"
#include "core/RmtSvrDm.h"
#include "shell/MainFrm.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include "shell/LoginInfoFrm.h"
#include "core/MBDM.h"
#include "shell/MsgDFrm.h"
#include "platform/office/OfficeUi.h"
#include "shell/NewsFrm.h"
#include "shell/SelectUserAllFrm.h"
#include "shell/SetSystemFrm.h"
#include "shell/SubNodeSelectFrm.h"
#include "core/RememberToken.h"
#include "localdb/AdoDm.h"
#include "protocol/Exchange.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QDir>
#include <QLibraryInfo>
#include <QLockFile>
#include <QTimer>
#include <QTranslator>

// The client's version block, read by GetFileVersionNumber and the about box: 3.0.9.0.
extern "C" __attribute__((used)) const unsigned char TeqaClientVersionBlock[] = {
    'T', 'E', 'Q', 'A', '.', 'F', 'I', 'L', 'E', 'V', 'E', 'R', 'S', 'I', 'O', 'N', 3, 0, 0, 0, 9, 0, 0, 0};

namespace {

void WireMainCommands();

void WireLoginHooks()
{
    TLoginHooks& hooks = LoginHooks();
    hooks.CreateMainWindow = [] { return static_cast<QWidget*>(new TMainForm); };
    WireMainCommands();
    hooks.ServerLoginWithToken = [](const QString& user, const QString& token, int port, const QString& address) {
        ServerLoginWithToken(*RemoteServerDataModule, user, token, port, address);
    };
    hooks.IssueRememberToken = [](const QString& previous) {
        return IssueRememberToken(*RemoteServerDataModule, previous);
    };
    hooks.RevokeRememberToken = [](const QString& token) { RevokeRememberToken(*RemoteServerDataModule, token); };
    hooks.CreateLocalDataModule = [] { return static_cast<ILocalDataModule*>(new TAdoDataModule()); };
    hooks.ChangeInitialPassword = [] { return ChangeInitialPassword(); };
    hooks.CreateCodeTables = [] {
        if (!MBDataModule)
            MBDataModule = new TMBDataModule();
    };
}

// The news board of a main window, created in its container on first use.
TNewsForm* NewsBoardOf(TMainBaseForm& main)
{
    auto* board = main.WebNews->findChild<TNewsForm*>();
    if (!board) {
        board = new TNewsForm(main.WebNews);
        main.WebNews->layout()->addWidget(board);
    }
    return board;
}

// The main window's own services: account settings, password, messages, personal information
// and the news board.
void WireMainCommands()
{
    TMainCommands& commands = MainCommands();
    commands.ShowSetSystemForm = [] {
        bool reset = false;
        return ShowSetSystemForm(reset) == QDialog::Accepted && reset;
    };
    commands.ShowPasswordForm = [] { ShowPasswordForm(); };
    commands.ShowMsgForm = [](int kind, const QString& ime) { ShowMsgForm(kind, ime); };
    commands.ShowLoginInfo = [] { ShowLoginInfo(); };
    const auto eachMainWindow = [](const std::function<void(TMainBaseForm&)>& act) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<TMainBaseForm*>(w))
                act(*main);
        }
    };
    commands.LoadNewsBoard = [eachMainWindow] {
        eachMainWindow([](TMainBaseForm& main) { main.lblRefresh->setVisible(NewsBoardOf(main)->LoadBoard()); });
    };
    commands.RefreshNewsBoard = [eachMainWindow] {
        eachMainWindow([](TMainBaseForm& main) { NewsBoardOf(main)->Refresh(); });
    };
    // Recipients of a message: the users of the caller's reach.
    MsgRecipientChooser = [](TClientDataSet& users) { return ShowSelectUserAll(users, 3) == QDialog::Accepted; };
}

} // namespace

void WireOfficeUi()
{
    TOfficeUi ui;
    ui.GetSystemFile = [](const QString& serverPath, const QString& fileName, const QString& localFile) {
        if (!MBDataModule)
            throw AppError(QStringLiteral("没有连接服务器"));
        MBDataModule->GetSystemFile(serverPath, fileName, localFile);
    };
    // The documents ask only for a status change's values: the call is held to that declaration.
    ui.OpenServerProc = [](const QString& procName, const QVariantList& params) {
        const protocol::Procedure& values = protocol::pub_open_print_yd::Proc;
        if (procName != QLatin1String(values.Name))
            throw AppError(QStringLiteral("服务器上没有过程：%1").arg(procName));
        return RemoteServerDataModule->OpenServerProc(values, params, SysInfo.AppId, QString());
    };
    ui.SessionValues = [] { return QStringList{SysInfo.UserType, SysInfo.UserId, SysInfo.SXM, SysInfo.XN}; };
    ui.CodeToText = [](const QString& code, const QString& keyField, const QString& value, const QString& textField) {
        QString text;
        if (MBDataModule)
            MBDataModule->CodeToText(code, keyField, text, textField, value);
        return text;
    };
    ui.Information = [](const QString& text) { UiSeams::MessageDlg(text, CcUi::mtInformation, QMessageBox::Yes); };
    ui.ProgressStart = [](int maximum, bool showCancel) { TProgressFormSink().Start(maximum, showCancel); };
    ui.ProgressStep = [](int position, const QString& hint) { return TProgressFormSink().Step(position, hint); };
    ui.ProgressHide = [] { TProgressFormSink().Hide(); };
    TOfficeUi::Set(ui);
}

namespace {

// The address named by TEQA_SERVER goes to the top of the server list (not saved until a
// sign-in uses it).
void PrefillServer(TLoginForm& login)
{
    const QString server = qEnvironmentVariable("TEQA_SERVER").trimmed();
    if (server.isEmpty())
        return;
    const int at = login.cobIP->findText(server);
    if (at < 0)
        login.cobIP->insertItem(0, server);
    login.cobIP->setCurrentIndex(at < 0 ? 0 : at);
}

// The term-data copy of a folder served in-process, signed in as its school's administrator; the
// code tables and the main window as after a login. A copy that cannot be opened ends the program.
QWidget* OpenLocalCopyWindow(const QString& folder)
{
    QWidget* window = nullptr;
    UiSeams::Guard([&] {
        TLocalCopyLogin copy = OpenLocalCopy(folder);
        RemoteServerDataModule->SetGateway(std::move(copy.Gateway));
        RemoteServerDataModule->ServerLogin(copy.UserName, copy.PasswordDigest, 0, QStringLiteral("127.0.0.1"));
        if (LoginHooks().CreateCodeTables)
            LoginHooks().CreateCodeTables();
        window = LoginHooks().CreateMainWindow();
    });
    if (!window)
        ExitProgram();
    return window;
}

// Qt's own texts (the standard buttons, the file dialogs) in Chinese, from the translations
// installed with Qt; without them the texts stay English.
void InstallQtTranslation()
{
    static QTranslator translator;
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
}

} // namespace

int RunClient(const TStartupSeams& seams)
{
    InstallQtTranslation();
    QApplication::setApplicationName(QStringLiteral("teqa-client"));
    QApplication::setApplicationDisplayName(QStringLiteral("学籍管理系统"));
    CreateProgressForms();
    // The engine of the client datasets is part of the program: nothing to install.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    SysInfo.AppId = QStringLiteral("2");
    RemoteServerDataModule = new TRemoteServerDataModule();
    InstallClientUi(*RemoteServerDataModule);

    // Taken and held for the run; a second copy is not refused.
    QLockFile instanceLock(QDir::temp().filePath(QStringLiteral("TeqaClientX.lock")));
    instanceLock.setStaleLockTime(0);
    (void)instanceLock.tryLock(0);

    WireLoginHooks();
    WireOfficeUi();
    // The areas' page classes (app/Areas.cpp); a class nobody registered opens a placeholder page.
    registerAreaPages(Pages());
    QWidget* mainWindow = nullptr;
    if (!seams.LocalFolder.isEmpty()) {
        mainWindow = OpenLocalCopyWindow(seams.LocalFolder);
    } else {
        TLoginForm login;
        PrefillServer(login);
        if (seams.BeforeLogin)
            seams.BeforeLogin(login);
        if (UiSeams::ExecModal(login) != QDialog::Accepted)
            ExitProgram();
        mainWindow = login.MainWindow;
    }

    int code = 0;
    if (mainWindow) {
        mainWindow->show();
        if (seams.MainWindowShown) {
            QWidget* shown = mainWindow;
            QTimer::singleShot(0, shown, [shown, &seams] { seams.MainWindowShown(*shown); });
        }
        code = QApplication::exec();
        delete mainWindow;
    }
    RemoteServerDataModule->DataModuleDestroy();
    FreeProgressForms();
    return code;
}
