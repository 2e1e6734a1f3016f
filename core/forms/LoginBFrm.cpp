/*
 * Takes the user from the stored settings to a signed-in session. OK resolves the server, probes
 * its port, falls back to the county's other addresses and then signs in by digest or saved token;
 * a first sign-in also runs the upgrade check, loads code tables, creates the main window and
 * saves the settings. Steps report failure by throwing, the slots show the text, and SilentAbort
 * stands for a failure that needs no further message. PasswordTyped and SavedSecret together
 * decide which credential is sent, so they must be kept in step with what the password box shows.
 */
#include "core/forms/LoginBFrm.h"

#include "core/forms/LoginFrm.h"
#include "core/InitialPassword.h"

#include "core/ClientSettings.h"
#include "core/LocalDataModule.h"
#include "core/MBDM.h"
#include "platform/dataset/AppError.h"
#include "core/forms/CcAbout.h"
#include "core/forms/ProxyFrm.h"
#include "core/RmtSvrDm.h"
#include "core/forms/ShowHelpFrm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/forms/UpgradeFrm.h"
#include "protocol/PasswordDigest.h"
#include "protocol/ServerAddress.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

const char* const kAddressLabel = "服务器IP地址或域名";

// Restores the default cursor on every path out of a step.
class CursorScope {
public:
    // Qt keeps override cursors on a stack, so each set needs one restore. Change replaces the top
    // entry without adding one, which keeps the destructor's single restore in balance.
    explicit CursorScope(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~CursorScope() { QApplication::restoreOverrideCursor(); }
    void Change(Qt::CursorShape shape) { QApplication::changeOverrideCursor(shape); }
};

} // namespace

TLoginHooks& LoginHooks()
{
    // Built on first use and shared by the whole program. Only CheckUpgrade is filled in here; the
    // callers test a hook before they call it.
    static TLoginHooks hooks = [] {
        TLoginHooks h;
        h.CheckUpgrade = CheckUpgrade;
        return h;
    }();
    return hooks;
}

QString PasswordDigest(const QString& UserName, const QString& Password)
{
    return protocol::PasswordDigest(UserName, Password);
}

// Asks the proxy for a CONNECT tunnel to Address:Port and judges the status line alone. It returns
// true or throws, never false. Connecting and waiting for the answer each have the full timeout,
// so the call can block for about twice PortTestTimeoutSeconds.
bool TestServerPortViaProxy(const QString& ProxyHost, int ProxyPort, bool UseAuth, const QString& ProxyUser,
                            const QString& ProxyPass, const QString& Address, int Port)
{
    const QString failText = QStringLiteral("连接失败(您正在使用代理)！");
    // The range is checked before the cast to quint16 below, which would wrap silently: 65537
    // would turn into port 1.
    if (ProxyHost.isEmpty() || ProxyPort <= 0 || ProxyPort > 65535)
        throw AppError(failText);
    const int timeoutMs = PortTestTimeoutSeconds() * 1000;
    QTcpSocket socket;
    socket.connectToHost(ProxyHost, quint16(ProxyPort));
    if (!socket.waitForConnected(timeoutMs))
        throw AppError(failText);
    const QByteArray target = QStringLiteral("%1:%2").arg(Address).arg(Port).toLatin1();
    QByteArray request = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (UseAuth)
        request += "Proxy-Authorization: Basic " + (ProxyUser + QLatin1Char(':') + ProxyPass).toUtf8().toBase64() + "\r\n";
    request += "\r\n";
    socket.write(request);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (!answer.contains("\r\n") && clock.elapsed() < timeoutMs) {
        // Waits only for the time that is left. The floor of 1 matters because the clock may pass
        // the limit after the loop's test, and a wait of -1 would have no timeout at all.
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, timeoutMs - clock.elapsed()))))
            break;
        answer += socket.readAll();
    }
    // The tunnel was only a probe, so it is dropped as soon as the answer is in.
    socket.abort();
    // "HTTP/1.x 200 ...": the proxy reached the server's port.
    const QList<QByteArray> status = answer.left(answer.indexOf("\r\n")).split(' ');
    // "HTTP/1.1 200 OK" splits into three parts with "200" at index 1 and passes, while "HTTP/1.1
    // 407 ..." fails. An empty answer splits into a single part, so the size test must come before
    // at(1).
    if (status.size() < 2 || !status.at(0).startsWith("HTTP/") || status.at(1) != "200")
        throw AppError(failText);
    return true;
}

TLoginBaseForm::TLoginBaseForm(QWidget* parent) : QDialog(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* grid = new QGridLayout(m_content);

    cobIP = new QComboBox(m_content);
    cobIP->setEditable(true);
    cobIP->setInsertPolicy(QComboBox::NoInsert);
    cedtUserName = new QLineEdit(m_content);
    cedtPassword = new QLineEdit(m_content);
    cedtPassword->setEchoMode(QLineEdit::Password);
    ckbSave = new QCheckBox(QStringLiteral("保存用户名和口令"), m_content);
    grid->addWidget(new QLabel(QStringLiteral("服务器："), m_content), 0, 0);
    grid->addWidget(cobIP, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("用户名："), m_content), 1, 0);
    grid->addWidget(cedtUserName, 1, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("口  令："), m_content), 2, 0);
    grid->addWidget(cedtPassword, 2, 1, 1, 3);
    grid->addWidget(ckbSave, 3, 1, 1, 3);

    actOk = new QAction(QStringLiteral("登录"), this);
    actProxy = new QAction(QStringLiteral("代理设置"), this);
    btnLogin = new QPushButton(actOk->text(), m_content);
    btnLogin->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), m_content);
    bbtnProxy = new QPushButton(actProxy->text(), m_content);
    btnTest = new QPushButton(QStringLiteral("连接测试"), m_content);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbtnProxy);
    buttons->addWidget(btnTest);
    buttons->addStretch(1);
    buttons->addWidget(btnLogin);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 4, 0, 1, 4);

    lblInit = new QLabel(m_content);
    lblVerInfo = new QLabel(m_content);
    lblHelp = new QLabel(QStringLiteral("<a href=\"help\">帮助</a>"), m_content);
    auto* status = new QHBoxLayout;
    status->addWidget(lblInit, 1);
    status->addWidget(lblVerInfo);
    status->addWidget(lblHelp);
    grid->addLayout(status, 5, 0, 1, 4);

    // Every handler of the dialog runs guarded; the dialog shows its failures itself.
    const auto guarded = [this](void (TLoginBaseForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (...) {
                // Qt does not support exceptions leaving a slot, so whatever a handler throws is
                // caught and shown here.
                appEventsException(std::current_exception());
            }
        };
    };
    connect(btnLogin, &QPushButton::clicked, this, [this, guarded] {
        if (actOk->isEnabled())
            guarded(&TLoginBaseForm::actOkExecute)();
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(bbtnProxy, &QPushButton::clicked, this, guarded(&TLoginBaseForm::actProxyExecute));
    connect(btnTest, &QPushButton::clicked, this, guarded(&TLoginBaseForm::btnTestClick));
    connect(lblHelp, &QLabel::linkActivated, this, guarded(&TLoginBaseForm::lblHelpClick));
    connect(cedtUserName, &QLineEdit::textChanged, this, [this] { actOkUpdate(); });
    connect(cobIP, &QComboBox::currentTextChanged, this, [this] { actOkUpdate(); });
    // textEdited fires only for the user's own typing, not for setText. The asterisks that
    // LoadSavedLogin puts in the box therefore do not count as a typed password.
    connect(cedtPassword, &QLineEdit::textEdited, this, [this] { PasswordTyped = true; });
    connect(cedtUserName, &QLineEdit::textEdited, this, [this] {
        // A saved token belongs to the name it was issued for.
        if (!SavedSecret.isEmpty() && !PasswordTyped) {
            SavedSecret.clear();
            cedtPassword->clear();
        }
    });
    // Enter in the server box moves on to the user name.
    cobIP->installEventFilter(this);
    connect(cobIP->lineEdit(), &QLineEdit::returnPressed, this, [this] { cedtUserName->setFocus(); });

    UiSeams::SetLoginExceptionHandler([this](std::exception_ptr error) { appEventsException(error); });
    FormCreate();
}

// The handler set in the constructor captures this, so it has to be withdrawn before the object
// goes, or it would be called on a dead dialog.
TLoginBaseForm::~TLoginBaseForm() { UiSeams::SetLoginExceptionHandler({}); }

// The order matters: SetupSettings declares and loads the settings that the proxy, the server list
// and the saved login are then read from. The closing actOkUpdate sets the login button from the
// fields as they were filled.
void TLoginBaseForm::FormCreate()
{
    SetupSettings();
    ApplyProxySettings();
    LoadServerList();
    LoadSavedLogin();
    ShowStatus(QString());
    LoginAttempts = 3;
    QString productVersion, productName;
    GetFileVersionStrings(QCoreApplication::applicationFilePath(), productVersion, VersionText, productName);
    if (!productName.isEmpty())
        setWindowTitle(productName);
    actOkUpdate();
}

// Declares the items, then names section and file, then loads. The common and the proxy settings
// go to the same ini file under different sections, "Common" and "Proxy", each with its own item
// list.
void TLoginBaseForm::SetupSettings()
{
    using namespace ClientSetting;
    TRegItems& common = CcRegIni.RegItems();
    for (int i = 1; i <= kServerAddressCount; ++i)
        ServerAddress(i).Declare(common);
    for (const TStringSetting* s : {&IsSavePass, &LoginUser, &LoginPass, &Path, &LastLoginIP, &LastLoginTime, &CountyServers, &CountyServersOf})
        s->Declare(common);
    DeclareProxy(CcRegProxy.RegItems());

    const QString key = ClientRegistryKey(SysInfo.AppId);
    CcRegIni.Section = key + QStringLiteral("\\Common");
    CcRegIni.FileName = ClientIniFile(SysInfo.AppId);
    CcRegProxy.Section = key + QStringLiteral("\\Proxy");
    CcRegProxy.FileName = ClientIniFile(SysInfo.AppId);
    CcRegIni.LoadItems();
    CcRegProxy.LoadItems();
}

QString TLoginBaseForm::ShownVersion() const
{
    // The version as the dialog itself shows it (three parts, as everywhere in the program).
    return lblVerInfo->text().isEmpty() ? VersionText : lblVerInfo->text();
}

bool TLoginBaseForm::UseProxySetting() const
{
    // The switch is stored as text and only "1" means on; an empty or any other value means a
    // direct connection. The cast is there because this method is const while the settings object
    // is passed as non-const.
    return ClientSetting::UseProxy.Get(const_cast<TCcRegIni&>(CcRegProxy)) == QLatin1String("1");
}

// Copies the stored proxy settings to the server module, once when the dialog is created and again
// after the user has changed them. Without a module there is nothing to update yet.
void TLoginBaseForm::ApplyProxySettings()
{
    if (!RemoteServerDataModule)
        return;
    using namespace ClientSetting;
    RemoteServerDataModule->SetProxy(UseProxySetting(), UseAuth.Get(CcRegProxy) == QLatin1String("1"),
                                     ProxyPort.Get(CcRegProxy), ProxyHost.Get(CcRegProxy), ProxyUser.Get(CcRegProxy),
                                     ProxyPass.Get(CcRegProxy));
}

void TLoginBaseForm::LoadServerList()
{
    cobIP->clear();
    // Every entry in its place, the unused ones as blank rows: the sign-in rewrites all five from
    // this list, so none is left behind twice.
    for (int i = 1; i <= ClientSetting::kServerAddressCount; ++i)
        cobIP->addItem(ClientSetting::ServerAddress(i).Get(CcRegIni).trimmed());
    cobIP->setCurrentIndex(cobIP->count() > 0 ? 0 : -1);
}

void TLoginBaseForm::LoadSavedLogin()
{
    cedtUserName->setText(ClientSetting::LoginUser.Get(CcRegIni));
    if (ClientSetting::IsSavePass.Get(CcRegIni) == QLatin1String("1")) {
        SavedSecret = ClientSetting::LoginPass.Get(CcRegIni);
        ckbSave->setChecked(true);
        // The asterisks are only for show. As long as the user types nothing, PasswordTyped stays
        // false and SignIn uses SavedSecret instead of the box's text.
        if (!SavedSecret.isEmpty())
            cedtPassword->setText(QStringLiteral("**********"));
    } else {
        SavedSecret.clear();
        ckbSave->setChecked(false);
    }
    PasswordTyped = false;
}

// The port probe and the sign-in both take their port from here, so the probe tests the very port
// the sign-in will use. It depends on the route, direct or through the proxy.
int TLoginBaseForm::GetServerPort() const
{
    // 212 and 213 unless the settings name other ports.
    if (!RemoteServerDataModule)
        return UseProxySetting() ? 213 : 212;
    const TChannelConfig& config = RemoteServerDataModule->ChannelConfig();
    return UseProxySetting() ? config.ProxyRoutePort : config.DirectPort;
}

QString TLoginBaseForm::ConnectFailText() const
{
    return UseProxySetting() ? QStringLiteral("连接失败(您正在使用代理)！") : QStringLiteral("连接失败！");
}

void TLoginBaseForm::ShowStatus(const QString& Text)
{
    lblInit->setText(Text);
    // The sign-in steps run without returning to the event loop, so pending messages are processed
    // here; otherwise the text would not be painted before the step it announces.
    TRemoteServerDataModule::ProcessPendingMessages();
}

void TLoginBaseForm::EnableButtons(bool Flag)
{
    bbtnProxy->setEnabled(Flag);
    // Switching the buttons back on must not enable the login while a required field is empty,
    // hence the look at actOk.
    btnLogin->setEnabled(Flag && actOk->isEnabled());
    btnCancel->setEnabled(Flag);
    lblHelp->setEnabled(Flag);
}

// Gives the address to connect to: an IP address is used as typed, a name is looked up. Empty text
// and a failed lookup throw, with Label naming the field in the message.
void TLoginBaseForm::ResolveServerAddress(const QString& Text, const QString& Label, QString& Address)
{
    const QString text = Text.trimmed();
    if (text.isEmpty())
        throw AppError(QStringLiteral("请先设置好") + Label);
    if (IsIPAddress(text)) {
        Address = text;
        return;
    }
    if (!ResolveHostAddress(text, Address))
        throw AppError(QStringLiteral("无法找到%1%2。\r\n请输入正确的服务器IP地址或域名!").arg(Label, text));
}

// Returns normally when the server's port can be reached by the route in use and throws AppError
// when it cannot.
void TLoginBaseForm::TestReachability(const QString& Address)
{
    if (!UseProxySetting()) {
        TestServerPort(Address, GetServerPort());
        return;
    }
    const auto text = [this](const TStringSetting& setting) { return setting.Get(CcRegProxy); };
    using namespace ClientSetting;
    TestServerPortViaProxy(text(ProxyHost), ProxyPort.Get(CcRegProxy),
                           text(UseAuth) == QLatin1String("1"), text(ProxyUser), text(ProxyPass), Address,
                           GetServerPort());
}

bool TLoginBaseForm::Reachable(const QString& Address)
{
    try {
        TestReachability(Address);
        return true;
    } catch (const AppError&) {
        // Only an AppError counts as "not reachable"; an exception of another type passes on to
        // the caller.
        return false;
    }
}

// Returns the other addresses learnt at the last sign-in, without duplicates and without the typed
// one. If A, B and C were learnt, typing B gives A and C. An empty result means there is nothing
// else to try.
QStringList TLoginBaseForm::CountyFallbacks(const QString& ServerText)
{
    using namespace ClientSetting;
    const QString typed = ServerText.trimmed();
    QStringList hosts;
    for (const QString& line : CountyServers.Get(CcRegIni).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A port the bureau wrote beside an address is the server's own; the client keeps its ports.
        const QString host = protocol::SplitHostAndPort(line).Host;
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << host;
    }
    // The learnt list applies only if the typed server is in it or is the one it was learnt
    // through. Any other server gets no fallback, so the sign-in cannot slip from an unrelated
    // server to this county's.
    if (typed != CountyServersOf.Get(CcRegIni).trimmed() && !hosts.contains(typed))
        return {};
    hosts.removeAll(typed);
    return hosts;
}

// Learns the addresses that CountyFallbacks offers next time. It asks the server for them, so it
// runs after the sign-in. If the first query fails, the old list stays untouched; if the code
// table fails, the list is stored without that entry.
void TLoginBaseForm::KeepCountyServers()
{
    using namespace ClientSetting;
    QStringList kept;
    try {
        for (const QString& a : RemoteServerDataModule->GetSysConfigs(
                 {QStringLiteral("IP_LOCAL_1"), QStringLiteral("IP_LOCAL_2"), QStringLiteral("IP_DOMAIN_NAME")}))
            kept << a.trimmed();
    } catch (const AppError&) {
        return; // the list learnt before stays
    }
    if (MBDataModule) {
        try {
            TClientDataSet counties;
            MBDataModule->LoadCodeTable(counties, QStringLiteral("KVSX"));
            // Takes the IP of the row whose SXM matches the current one; a table without that row
            // or without an IP column adds nothing.
            if (counties.Locate(QStringLiteral("SXM"), SysInfo.SXM) && counties.FindField(QStringLiteral("IP")))
                kept << counties.FieldByName(QStringLiteral("IP"))->AsString().trimmed();
        } catch (const AppError&) {
        }
    }
    kept.removeAll(QString());
    // These values are only set here. SaveLoginSettings writes them with SaveItems, so this method
    // has to run before it.
    CountyServers.Set(CcRegIni, kept.join(QLatin1Char('\n')));
    CountyServersOf.Set(CcRegIni, cobIP->currentText().trimmed());
}

// Works in two phases. Resolving the address and probing the port may fail any number of times
// without cost; once SignIn has started, each failure takes one of the three attempts. Every
// failure leaves as an exception, which the guarded click handler receives.
void TLoginBaseForm::actOkExecute()
{
    CursorScope cursor(Qt::WaitCursor);
    RemoteMode = true;
    QString address;
    ResolveServerAddress(cobIP->currentText(), QString::fromUtf8(kAddressLabel), address);
    TRemoteServerDataModule::ProcessPendingMessages();
    if (!Reachable(address)) {
        // The county's other addresses give way in the order the bureau's settings name them.
        bool reached = false;
        for (const QString& other : CountyFallbacks(cobIP->currentText())) {
            QString candidate;
            try {
                ResolveServerAddress(other, QString::fromUtf8(kAddressLabel), candidate);
            } catch (const AppError&) {
                // A fallback name that cannot be resolved is skipped and the next one is tried.
                continue;
            }
            // Two names may lead to the same address; the one that has just failed is not probed
            // again, which would cost another timeout.
            if (candidate != address && Reachable(candidate)) {
                address = candidate;
                reached = true;
                break;
            }
        }
        if (!reached) {
            cursor.Change(Qt::ArrowCursor);
            QApplication::beep();
            ShowLoginHelp(ShownVersion(), ConnectFailText(), GetServerPort());
            // The help window has already told the user what failed, so the abort is silent and no
            // second message follows.
            throw SilentAbort();
        }
    }

    // From here every failure uses up one attempt.
    try {
        cursor.Change(Qt::BusyCursor);
        EnableButtons(false);
        SignIn(address);
    } catch (...) {
        cursor.Change(Qt::ArrowCursor);
        cedtPassword->setFocus();
        cedtPassword->selectAll();
        EnableButtons(true);
        // Counts down from 3: the first failure leaves 2 tries, the second 1, and the third brings
        // 0 and closes the dialog below.
        --LoginAttempts;
        ShowStatus(QString());
        bool silent = false;
        const QString text = UiSeams::ExceptionText(std::current_exception(), &silent);
        if (silent && LoginAttempts > 0)
            throw;
        // The user learns how many tries remain, and that the last one ends the program, in a box
        // over this dialog while it is still on the screen.
        if (LoginAttempts > 0) {
            UiSeams::MessageDlg(text + QStringLiteral("\n\n还可以再试%1次。").arg(LoginAttempts), CcUi::mtError, QMessageBox::Ok,
                                QString(), this);
            throw SilentAbort();
        }
        if (!silent)
            UiSeams::MessageDlg(text + (Relogin ? QStringLiteral("\n\n已连续3次登录失败。")
                                                : QStringLiteral("\n\n已连续3次登录失败，系统将退出。")),
                                CcUi::mtError, QMessageBox::Ok, QString(), this);
        // When signing in again, Rejected makes SignInAgain return false and the running program
        // goes on.
        done(Relogin ? QDialog::Rejected : QDialog::Accepted); // no main window: the start-up ends the program
        throw SilentAbort();
    }
}

// Signs in at an address already found reachable. Any step may throw, which actOkExecute counts as
// a failed attempt; accept is reached only when all of them have succeeded.
void TLoginBaseForm::SignIn(const QString& Address)
{
    ShowStatus(QStringLiteral("正在查找服务器..."));
    const QString userName = cedtUserName->text().trimmed();
    // A typed password always wins over the saved token. With a token the digest stays empty; with
    // neither, the digest is made from an empty password.
    const bool useToken = !PasswordTyped && !SavedSecret.isEmpty();
    const QString digest = useToken ? QString()
                           : PasswordDigest(userName, PasswordTyped ? cedtPassword->text() : QString());
    const int port = GetServerPort();
    if (Relogin) {
        // The program, its code tables and its windows are there already: only the session is new.
        ShowStatus(QStringLiteral("正在登录服务器..."));
        if (useToken && LoginHooks().ServerLoginWithToken)
            LoginHooks().ServerLoginWithToken(userName, SavedSecret, port, Address);
        else
            RemoteServerDataModule->ServerLogin(userName, digest, port, Address);
        // Runs before accept, so an initial password left unchanged fails the sign-in although the
        // server has accepted the login.
        RequireChangedPassword();
        ShowStatus(QString());
        accept();
        return;
    }
    // There is no session yet, so the check is given the credentials itself: either the digest or
    // the token, the other one being empty.
    if (LoginHooks().CheckUpgrade)
        LoginHooks().CheckUpgrade(userName, digest, useToken ? SavedSecret : QString(), port,
                                  LocalBuildOf(lblVerInfo->text()), Address);

    ShowStatus(QStringLiteral("正在登录服务器..."));
    if (!AdoDataModule && LoginHooks().CreateLocalDataModule)
        AdoDataModule = LoginHooks().CreateLocalDataModule();
    if (!RemoteServerDataModule)
        throw AppError(QStringLiteral("服务器数据模块尚未创建"));
    if (useToken && LoginHooks().ServerLoginWithToken)
        LoginHooks().ServerLoginWithToken(userName, SavedSecret, port, Address);
    else
        RemoteServerDataModule->ServerLogin(userName, digest, port, Address);
    RequireChangedPassword();
    // The code-table cache decides by it what to fetch again, and the main window may load code
    // tables before the settings are saved: known from the moment the server is.
    SysInfo.SameServer = ClientSetting::LastLoginIP.Get(CcRegIni) == SysInfo.ServerIP;

    ShowStatus(QStringLiteral("正在下载数据..."));
    if (LoginHooks().CreateCodeTables)
        LoginHooks().CreateCodeTables();

    ShowStatus(QStringLiteral("正在创建主应用程序..."));
    TRemoteServerDataModule::ProcessPendingMessages();
    if (LoginHooks().CreateMainWindow)
        MainWindow = LoginHooks().CreateMainWindow();

    // The settings come last, so a failure in an earlier step leaves the remembered user, token
    // and server list as they were.
    KeepCountyServers();
    SaveLoginSettings(userName);
    accept();
}

void TLoginBaseForm::RequireChangedPassword()
{
    if (!InitialPassword())
        return;
    ShowStatus(QString());
    // A hook that is not set counts as a refusal, just like one that returns false: nobody gets
    // past an initial password without changing it.
    if (!LoginHooks().ChangeInitialPassword || !LoginHooks().ChangeInitialPassword())
        throw AppError(QStringLiteral("您的口令是初始口令，必须修改口令后才能使用本系统"));
}

// Turns the dialog into one that renews a session: server and user are fixed, and the saving and
// proxy controls are hidden. It must be called before the dialog is shown, as SignIn takes its
// shorter path from Relogin.
void TLoginBaseForm::SetRelogin(const QString& Server, const QString& UserName)
{
    Relogin = true;
    cobIP->clear();
    cobIP->addItem(Server);
    cobIP->setCurrentIndex(0);
    cobIP->setEnabled(false);
    // A saved token is used only when it belongs to this user.
    if (ClientSetting::LoginUser.Get(CcRegIni) != UserName) {
        SavedSecret.clear();
        cedtPassword->clear();
    }
    // setText does not emit textEdited, so a token kept by the test above survives this line.
    cedtUserName->setText(UserName);
    cedtUserName->setEnabled(false);
    ckbSave->hide();
    bbtnProxy->hide();
    ShowStatus(QStringLiteral("与服务器的会话已失效，请重新登录。"));
    actOkUpdate();
    if (SavedSecret.isEmpty())
        cedtPassword->setFocus();
}

bool SignInAgain(QWidget* owner)
{
    // Server and login name come from the earlier sign-in; without them there is no session to
    // renew. False is also the result when the user cancels or uses up the attempts.
    if (!RemoteServerDataModule || SysInfo.ServerIP.isEmpty() || SysInfo.LoginName.isEmpty())
        return false;
    // Just after the question that offered it no window may be active yet: without an owner the
    // dialog, and the refusal of a wrong password over it, went to the screen's corner.
    TLoginForm login(owner ? owner : QApplication::activeWindow());
    login.SetRelogin(SysInfo.ServerIP, SysInfo.LoginName);
    return UiSeams::ExecModal(login) == QDialog::Accepted;
}

// Records the successful sign-in: the user, the token if one is wanted, the server's address and
// time, and the reordered server list. Everything is set first and written by the one SaveItems at
// the end.
void TLoginBaseForm::SaveLoginSettings(const QString& UserName)
{
    using namespace ClientSetting;
    LoginUser.Set(CcRegIni, UserName);
    if (ckbSave->isChecked()) {
        // The saved secret is a revocable token from the server, never the digest. Without one
        // (no token service, or it failed) only the name is kept: the login itself succeeded.
        QString token;
        if (LoginHooks().IssueRememberToken) {
            try {
                token = LoginHooks().IssueRememberToken(SavedSecret);
            } catch (const AppError&) {
                token.clear();
            }
        }
        // Stays "1" even when no token was obtained: next time the box is ticked again, but the
        // password field is empty and has to be filled in.
        IsSavePass.Set(CcRegIni, QStringLiteral("1"));
        LoginPass.Set(CcRegIni, token);
        SavedSecret = token;
    } else {
        // With the box cleared, the token is also withdrawn at the server. The call needs
        // SavedSecret, so it comes before the clearing.
        if (!SavedSecret.isEmpty() && LoginHooks().RevokeRememberToken)
            LoginHooks().RevokeRememberToken(SavedSecret);
        SavedSecret.clear();
        IsSavePass.Set(CcRegIni, QStringLiteral("0"));
        LoginPass.Set(CcRegIni, QString());
    }

    // Has to be compared before LastLoginIP is overwritten; afterwards the two would always be
    // equal.
    SysInfo.SameServer = LastLoginIP.Get(CcRegIni) == SysInfo.ServerIP;
    if (!SysInfo.SameServer)
        LastLoginIP.Set(CcRegIni, SysInfo.ServerIP);
    LastLoginTime.Set(CcRegIni, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")));

    // Most recent first: the server as typed, then the other entries in their order.
    const QString text = cobIP->currentText();
    // With entries A, B, C and two blanks, choosing C stores C, A, B and the blanks. With five
    // filled entries and a new F, the list becomes F, A, B, C, D and the fifth entry drops out.
    QStringList rest;
    for (int i = 0; i < cobIP->count(); ++i)
        if (cobIP->itemText(i) != text)
            rest.append(cobIP->itemText(i));
    ServerAddress(1).Set(CcRegIni, text);
    for (int i = 0; i < rest.size() && i + 2 <= kServerAddressCount; ++i)
        ServerAddress(i + 2).Set(CcRegIni, rest.at(i));
    CcRegIni.SaveItems();
}

// A user name and a server are required, but not a password, so an empty one can be sent.
void TLoginBaseForm::actOkUpdate()
{
    const bool enabled = !cedtUserName->text().isEmpty() && !cobIP->currentText().isEmpty();
    actOk->setEnabled(enabled);
    // EnableButtons switches btnCancel off during a sign-in, so its state shows here that one is
    // running; without this test, a field change would enable the login button again.
    btnLogin->setEnabled(enabled && btnCancel->isEnabled());
}

void TLoginBaseForm::lblHelpClick() { ShowLoginHelp(ShownVersion(), QString(), GetServerPort()); }

void TLoginBaseForm::actProxyExecute()
{
    using namespace ClientSetting;
    // The dialog edits these copies, so cancelling leaves the stored settings unchanged.
    bool useProxy = UseProxySetting();
    bool useAuth = UseAuth.Get(CcRegProxy) == QLatin1String("1");
    QString host = ProxyHost.Get(CcRegProxy);
    QString port = QString::number(ProxyPort.Get(CcRegProxy));
    QString user = ProxyUser.Get(CcRegProxy);
    QString password = ProxyPass.Get(CcRegProxy);
    if (ShowProxySettings(useProxy, useAuth, host, port, user, password) != QDialog::Accepted)
        return;
    UseProxy.Set(CcRegProxy, useProxy ? QStringLiteral("1") : QStringLiteral("0"));
    ProxyHost.Set(CcRegProxy, host);
    bool ok = false;
    const int portNumber = port.toInt(&ok);
    // Text that is not a number is stored as port 0, which TestServerPortViaProxy refuses with its
    // failure message.
    ProxyPort.Set(CcRegProxy, ok ? portNumber : 0);
    UseAuth.Set(CcRegProxy, useAuth ? QStringLiteral("1") : QStringLiteral("0"));
    ProxyUser.Set(CcRegProxy, user);
    ProxyPass.Set(CcRegProxy, password);
    // The settings file is created readable by its owner only: it holds the proxy password.
    CcRegProxy.SaveItems();
    // Hands the new values to the server module at once, so the next test or sign-in uses them
    // without a restart.
    ApplyProxySettings();
}

void TLoginBaseForm::btnTestClick()
{
    QString address;
    {
        CursorScope cursor(Qt::WaitCursor);
        ResolveServerAddress(cobIP->currentText(), QString::fromUtf8(kAddressLabel), address);
        // The clock starts after the name has been resolved, so the milliseconds shown cover the
        // port test alone.
        QElapsedTimer clock;
        clock.start();
        bool reached = false;
        try {
            TestReachability(address);
            reached = true;
        } catch (const AppError&) {
        }
        const qint64 ms = clock.elapsed();
        if (!reached) {
            cursor.Change(Qt::ArrowCursor);
            QApplication::beep();
            ShowLoginHelp(ShownVersion(), ConnectFailText(), GetServerPort());
            throw SilentAbort();
        }
        // The box below is modal and opens while the scope still holds the wait cursor, so the
        // arrow is set first.
        cursor.Change(Qt::ArrowCursor);
        UiSeams::MessageDlg(QStringLiteral("连接成功! \r\n\r\n网速：%1 毫秒\r\nIP：%2").arg(ms).arg(address),
                            CcUi::mtInformation);
    }
}

// Shows a failure from the dialog's own slots or from the handler registered with UiSeams; a
// silent one shows nothing. The dialog owns the box only while it is visible, since an error may
// also come before it is on the screen.
void TLoginBaseForm::appEventsException(std::exception_ptr error)
{
    bool silent = false;
    const QString text = UiSeams::ExceptionText(error, &silent);
    if (!silent)
        UiSeams::MessageDlg(text, CcUi::mtError, QMessageBox::Ok, QString(), isVisible() ? this : nullptr);
}
