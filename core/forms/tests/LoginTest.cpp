/*
 * Drives the sign-in and proxy dialogs through their widgets and checks what they leave behind. A
 * sign-in test writes the settings first, since the dialog reads them when it is built, then fills
 * the fields, clicks the button and compares the dialog's result, the session data, the gateway's
 * count and the settings file. The proxy tests cover the input checks, the values written back and
 * the CONNECT exchange, the last against a socket served by a thread.
 */
#include "core/forms/tests/FormsFixture.h"
#include "core/forms/LoginFrm.h"
#include "core/forms/ProxyFrm.h"
#include "core/forms/ShowHelpFrm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

// Its own namespace: the test files of a binary are compiled together.
namespace login_tests {

namespace {

// Types key by key, because QLineEdit emits textEdited for typed input but not for setText or
// clear. The user name goes first: editing it can empty the password field, as the saved-login
// test shows.
void TypeLogin(TLoginForm& login, const QString& user, const QString& password)
{
    login.cedtUserName->clear();
    QTest::keyClicks(login.cedtUserName, user);
    login.cedtPassword->clear();
    QTest::keyClicks(login.cedtPassword, password);
}

} // namespace

TEST_F(FormsTest, LoginToThirdOfFiveServersMovesItFirstAndKeepsTheRest)
{
    WriteCommon({{"IP1", "a.invalid"}, {"IP2", "b.invalid"}, {"IP3", "localhost"}, {"IP4", "d.invalid"}, {"IP5", "e.invalid"}});
    int mainWindows = 0;
    LoginHooks().CreateMainWindow = [&] { ++mainWindows; return nullptr; };
    TLoginForm login;
    ASSERT_EQ(login.cobIP->count(), 5);
    EXPECT_EQ(login.cobIP->currentText(), QStringLiteral("a.invalid"));
    login.cobIP->setCurrentIndex(2);
    TypeLogin(login, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    login.btnLogin->click();

    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(mainWindows, 1);
    EXPECT_EQ(SysInfo.UserId, QStringLiteral("U1"));
    // localhost moves from the third place to the first, a.invalid and b.invalid each slide down
    // one, and the last two stay where they were.
    const QStringList expected{"localhost", "a.invalid", "b.invalid", "d.invalid", "e.invalid"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadCommon(QStringLiteral("IP%1").arg(i + 1)), expected[i]) << i;
    // The list keeps the name as typed; the last address is the resolved one.
    EXPECT_EQ(ReadCommon("LastLoginIP"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(ReadCommon("LoginUser"), QString::fromLatin1(kUser));
    EXPECT_EQ(ReadCommon("IsSavePass"), QStringLiteral("0"));
}

// Unused entries stand as blank rows in their places; signing in to the third rewrites all five,
// so no address is left behind twice.
TEST_F(FormsTest, BlankServerEntriesKeepTheirPlacesAndNoAddressIsSavedTwice)
{
    // IP2 is written empty while IP4 and IP5 are not written at all; the dialog must still show
    // five rows.
    WriteCommon({{"IP1", "a.invalid"}, {"IP2", ""}, {"IP3", "localhost"}});
    LoginHooks().CreateMainWindow = [] { return nullptr; };
    TLoginForm login;
    ASSERT_EQ(login.cobIP->count(), 5);
    EXPECT_EQ(login.cobIP->itemText(1), QString());
    login.cobIP->setCurrentIndex(2);
    TypeLogin(login, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    login.btnLogin->click();
    ASSERT_EQ(login.result(), QDialog::Accepted) << messages.join('\n').toStdString();
    // The rows were a.invalid, blank, localhost, blank, blank. Moving the third to the front
    // pushes the blank second row into the third place, which overwrites the old localhost there.
    const QStringList expected{"localhost", "a.invalid", "", "", ""};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(ReadCommon(QStringLiteral("IP%1").arg(i + 1)), expected[i]) << i;
}

TEST_F(FormsTest, ThreeFailedSignInsCloseTheDialogWithoutMainWindow)
{
    WriteCommon({{"IP1", "127.0.0.1"}});
    bool created = false;
    LoginHooks().CreateMainWindow = [&] { created = true; return nullptr; };
    TLoginForm login;
    // LoginAttempts goes 2, 1, 0 over the three rounds, and each round adds exactly one message
    // box.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        TypeLogin(login, QString::fromLatin1(kUser), QStringLiteral("wrong"));
        login.btnLogin->click();
        EXPECT_EQ(login.LoginAttempts, 3 - attempt);
        EXPECT_EQ(messages.size(), attempt);
        // Each failure says what failed and how many tries remain; the last says the program ends.
        EXPECT_TRUE(messages.last().startsWith(QStringLiteral("用户名或口令不正确!"))) << messages.last().toStdString();
        // A plain box over the login dialog, not a database failure wherever the screen puts it.
        EXPECT_EQ(seams.Parents.last(), &login);
        EXPECT_TRUE(messages.last().endsWith(attempt < 3 ? QStringLiteral("还可以再试%1次。").arg(3 - attempt)
                                                         : QStringLiteral("已连续3次登录失败，系统将退出。")))
            << messages.last().toStdString();
        // Still open after the first two; the buttons are usable again.
        if (attempt < 3) {
            EXPECT_EQ(login.result(), 0);
            EXPECT_TRUE(login.btnLogin->isEnabled());
        }
    }
    // Running out of attempts also ends with Accepted, so the result alone does not prove a
    // sign-in; the main window that was never created tells the two apart.
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(login.MainWindow, nullptr);
    EXPECT_FALSE(created);
    EXPECT_EQ(gateway->Logins, 3);
    // A failed attempt writes no setting.
    EXPECT_EQ(ReadCommon("LoginUser"), QString());
}

TEST_F(FormsTest, UnreachableServerShowsTheHelpAndUsesNoAttempt)
{
    // serverPort() returns 0 once the listener is closed, so the number is saved first.
    const quint16 closedPort = listener.serverPort();
    listener.close();
    RemoteServerDataModule->ChannelConfig().DirectPort = closedPort;
    WriteCommon({{"IP1", "127.0.0.1"}});
    QString helpTitle;
    onModal = [&](QDialog& d) {
        if (auto* help = qobject_cast<TShowHelpForm*>(&d))
            helpTitle = help->lblTitle->text();
        return int(QDialog::Rejected);
    };
    TLoginForm login;
    TypeLogin(login, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    login.btnLogin->click();
    EXPECT_EQ(helpTitle, QStringLiteral("连接失败！"));
    // The reachability test fails before the gateway is asked, so the full three attempts remain
    // and no login is counted.
    EXPECT_EQ(login.LoginAttempts, 3);
    EXPECT_EQ(gateway->Logins, 0);
    EXPECT_TRUE(messages.isEmpty());
}

// A sign-in keeps the county's addresses of the general settings; a later sign-in to one that
// cannot be reached goes on to the others in the order the settings' explanation gives: the
// intranet addresses, then the domain name.
TEST_F(FormsTest, AnUnreachableCountyAddressGivesWayToTheNextInTheSettingsOrder)
{
    gateway->Settings = {{QStringLiteral("IP_LOCAL_1"), QStringLiteral("127.0.0.2")},
                         {QStringLiteral("IP_LOCAL_2"), QStringLiteral("127.0.0.3:2120")},
                         {QStringLiteral("IP_DOMAIN_NAME"), QStringLiteral("localhost")}};
    LoginHooks().CreateMainWindow = [] { return nullptr; };
    // Puts the given address in IP1 and signs in with a new dialog, which reads the file again.
    // CountyServers is not among the keys written, so it keeps what the previous sign-in stored.
    // The returned ServerIP is the address really used, which can differ from the one asked for.
    const auto signIn = [&](const char* server) {
        WriteCommon({{"IP1", QLatin1String(server)}});
        TLoginForm login;
        TypeLogin(login, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
        login.btnLogin->click();
        EXPECT_EQ(login.result(), QDialog::Accepted) << server << messages.join('\n').toStdString();
        return SysInfo.ServerIP;
    };
    EXPECT_EQ(signIn("127.0.0.1"), QStringLiteral("127.0.0.1"));
    // One address to a line, in the order IP_LOCAL_1, IP_LOCAL_2, IP_DOMAIN_NAME, with the port
    // suffix kept as entered.
    EXPECT_EQ(ReadCommon("CountyServers"), QStringLiteral("127.0.0.2\n127.0.0.3:2120\nlocalhost"));

    // Nothing listens on 127.0.0.2; the second intranet address comes before the domain name.
    QTcpServer second;
    // This server listens on the fixture's port, not on the 2120 of the setting, so the step
    // passes only if the direct port is used for the fallback address.
    ASSERT_TRUE(second.listen(QHostAddress(QStringLiteral("127.0.0.3")), listener.serverPort()));
    EXPECT_EQ(signIn("127.0.0.2"), QStringLiteral("127.0.0.3"));
    second.close();
    EXPECT_EQ(signIn("127.0.0.2"), QStringLiteral("127.0.0.1")); // by the domain name
    EXPECT_EQ(gateway->Logins, 3);

    // A server of another county keeps its own failure: no address of this one stands in for it.
    QString helpTitle;
    onModal = [&](QDialog& d) {
        if (auto* help = qobject_cast<TShowHelpForm*>(&d))
            helpTitle = help->lblTitle->text();
        return int(QDialog::Rejected);
    };
    WriteCommon({{"IP1", "127.0.0.9"}});
    TLoginForm other;
    TypeLogin(other, QString::fromLatin1(kUser), QString::fromLatin1(kPassword));
    other.btnLogin->click();
    EXPECT_EQ(helpTitle, QStringLiteral("连接失败！"));
    EXPECT_EQ(gateway->Logins, 3);
}

TEST_F(FormsTest, OkIsEnabledOnlyWithUserAndServer)
{
    TLoginForm login;
    // The four combinations of empty and filled; only the last may enable the action, and the
    // button has to follow it.
    const struct {
        const char* server;
        const char* user;
        bool enabled;
    } cases[] = {{"", "", false}, {"127.0.0.1", "", false}, {"", "xxuser", false}, {"127.0.0.1", "xxuser", true}};
    for (const auto& c : cases) {
        login.cobIP->setEditText(QString::fromLatin1(c.server));
        login.cedtUserName->setText(QString::fromLatin1(c.user));
        EXPECT_EQ(login.actOk->isEnabled(), c.enabled) << c.server << "/" << c.user;
        EXPECT_EQ(login.btnLogin->isEnabled(), c.enabled) << c.server << "/" << c.user;
    }
}

TEST_F(FormsTest, SavedLoginSignsInWithTheTokenAndNeverStoresTheDigest)
{
    WriteCommon({{"IP1", "127.0.0.1"}, {"LoginUser", "xxuser"}, {"IsSavePass", "1"}, {"LoginPass", "old-token"}});
    QString usedToken;
    QString revokedWith;
    // Records the token, then takes the ordinary sign-in with the right digest, so that the result
    // reaches the client as it does after a typed password.
    LoginHooks().ServerLoginWithToken = [&](const QString& user, const QString& token, int port, const QString& address) {
        usedToken = token;
        RemoteServerDataModule->ServerLogin(user, PasswordDigest(user, QString::fromLatin1(kPassword)), port, address);
    };
    // Receives the token being replaced and returns its successor; LoginPass must end up holding
    // the successor.
    LoginHooks().IssueRememberToken = [&](const QString& previous) {
        revokedWith = previous;
        return QStringLiteral("new-token");
    };
    {
        TLoginForm login;
        EXPECT_EQ(login.cedtPassword->text(), QStringLiteral("**********"));
        EXPECT_TRUE(login.ckbSave->isChecked());
        login.btnLogin->click();
        EXPECT_EQ(login.result(), QDialog::Accepted) << messages.join('\n').toStdString();
    }
    EXPECT_EQ(usedToken, QStringLiteral("old-token"));
    EXPECT_EQ(revokedWith, QStringLiteral("old-token"));
    EXPECT_EQ(ReadCommon("LoginPass"), QStringLiteral("new-token"));

    // Editing the user name drops the saved token together with the asterisks.
    TLoginForm again;
    // This dialog starts with the saved new-token, and one typed character is enough to drop it.
    QTest::keyClicks(again.cedtUserName, QStringLiteral("x"));
    EXPECT_TRUE(again.SavedSecret.isEmpty());
    EXPECT_TRUE(again.cedtPassword->text().isEmpty());
}

TEST_F(FormsTest, ClearingTheSaveBoxRevokesTheTokenAndKeepsNoSecret)
{
    WriteCommon({{"IP1", "127.0.0.1"}, {"LoginUser", "xxuser"}, {"IsSavePass", "1"}, {"LoginPass", "old-token"}});
    QString revoked;
    LoginHooks().RevokeRememberToken = [&](const QString& token) { revoked = token; };
    TLoginForm login;
    // The asterisks are then replaced by a typed password, so the sign-in goes by its digest and
    // the token is only revoked, not used.
    login.ckbSave->setChecked(false);
    login.cedtPassword->clear();
    QTest::keyClicks(login.cedtPassword, QString::fromLatin1(kPassword));
    login.btnLogin->click();
    ASSERT_EQ(login.result(), QDialog::Accepted) << messages.join('\n').toStdString();
    EXPECT_EQ(revoked, QStringLiteral("old-token"));
    EXPECT_EQ(ReadCommon("IsSavePass"), QStringLiteral("0"));
    EXPECT_EQ(ReadCommon("LoginPass"), QString());
}

TEST_F(FormsTest, ProxyDialogChecksItsInput)
{
    // With the use box off, empty fields are accepted. With it on, an empty port is reported as
    // missing rather than as out of range, "0" and "70000" fall outside 1 to 65535, and
    // "proxy.local" is refused because the host has to be an IP address.
    const struct {
        bool use;
        const char* host;
        const char* port;
        const char* message; // empty: accepted
    } cases[] = {
        {false, "", "", ""},
        {true, "", "8080", "代理服务器地址和端口不能为空!"},
        {true, "10.0.0.1", "", "代理服务器地址和端口不能为空!"},
        {true, "10.0.0.1", "0", "代理服务器端口不正确!"},
        {true, "10.0.0.1", "70000", "代理服务器端口不正确!"},
        {true, "proxy.local", "8080", "代理服务器IP地址不正确!"},
        {true, "10.0.0.1", "8080", ""},
    };
    for (const auto& c : cases) {
        TProxyForm form;
        form.ckbUse->setChecked(c.use);
        form.cedtHost->setText(QString::fromLatin1(c.host));
        form.cedtPort->setText(QString::fromLatin1(c.port));
        QString message;
        try {
            // Called directly rather than by a click, so that the AppError comes straight back to
            // this catch without crossing Qt's signal delivery.
            form.btnOKClick();
        } catch (const AppError& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message)) << c.host << ":" << c.port;
        EXPECT_EQ(form.result() == QDialog::Accepted, *c.message == 0);
    }

    // Host and port follow the use box; user and password need both boxes; the test needs host and port.
    TProxyForm form;
    EXPECT_FALSE(form.cedtHost->isEnabled());
    EXPECT_FALSE(form.ckbAuth->isEnabled());
    EXPECT_FALSE(form.actTest->isEnabled());
    form.ckbUse->setChecked(true);
    EXPECT_TRUE(form.cedtHost->isEnabled());
    EXPECT_FALSE(form.cedtUser->isEnabled());
    form.ckbAuth->setChecked(true);
    EXPECT_TRUE(form.cedtPass->isEnabled());
    form.cedtHost->setText(QStringLiteral("10.0.0.1"));
    form.cedtPort->setText(QStringLiteral("8080"));
    EXPECT_TRUE(form.actTest->isEnabled());
}

TEST_F(FormsTest, ProxySettingsWrittenBackByTheDialogsRules)
{
    bool useProxy = true, useAuth = true;
    QString host = "10.0.0.1", port = "8080", user = "u", password = "p";
    // Returns Accepted without going through btnOKClick, so this covers the writing back and not
    // the input checks. The cast relies on the dialog being a TProxyForm.
    onModal = [](QDialog& d) {
        auto& form = static_cast<TProxyForm&>(d);
        form.ckbAuth->setChecked(false);
        return int(QDialog::Accepted);
    };
    ASSERT_EQ(ShowProxySettings(useProxy, useAuth, host, port, user, password), QDialog::Accepted);
    EXPECT_TRUE(useProxy);
    EXPECT_FALSE(useAuth);
    EXPECT_EQ(host, QStringLiteral("10.0.0.1"));
    EXPECT_TRUE(user.isEmpty() && password.isEmpty());

    // The variables carry over from the first call: host is still filled, so its being empty
    // afterwards comes from the use box.
    onModal = [](QDialog& d) {
        static_cast<TProxyForm&>(d).ckbUse->setChecked(false);
        return int(QDialog::Accepted);
    };
    ShowProxySettings(useProxy, useAuth, host, port, user, password);
    EXPECT_FALSE(useProxy);
    EXPECT_TRUE(host.isEmpty() && port.isEmpty());
}

// A one-shot HTTP proxy on a thread: it records the request head and answers with status.
class FakeProxy {
public:
    // The socket listens before the thread starts and before the constructor returns, so a client
    // can connect even if accept() has not been reached yet. The status is kept as a pointer and
    // must outlive the object, as a string literal does.
    explicit FakeProxy(const char* status) : m_status(status)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one; getsockname
        // below tells which, in network byte order.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_fd, 1);
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            char buf[2048];
            // The head may arrive in several pieces, so reading goes on until the blank line that
            // ends it; end of stream or an error stops it early.
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                request.append(buf, int(n));
            }
            const QByteArray answer = QByteArray("HTTP/1.1 ") + m_status + "\r\n\r\n";
            (void)::write(c, answer.constData(), size_t(answer.size()));
            ::close(c);
        });
    }
    // The thread uses m_fd and this object, so it is joined before the socket is closed.
    // Destroying a std::thread that is still joinable would end the program.
    ~FakeProxy()
    {
        Join();
        ::close(m_fd);
    }
    // Blocks until one client has connected and been answered. Call it before reading request,
    // which the thread fills without a lock; a second call does nothing.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    int port = 0;
    QByteArray request;

private:
    const char* m_status;
    int m_fd = -1;
    std::thread m_thread;
};

TEST_F(FormsTest, ProxyModeTestsReachabilityThroughTheProxy)
{
    FakeProxy proxy("200 Connection established");
    EXPECT_TRUE(TestServerPortViaProxy(QStringLiteral("127.0.0.1"), proxy.port, true, QStringLiteral("u"),
                                       QStringLiteral("p"), QStringLiteral("10.1.2.3"), 213));
    proxy.Join();
    EXPECT_TRUE(proxy.request.startsWith("CONNECT 10.1.2.3:213 HTTP/1.1\r\n"));
    EXPECT_TRUE(proxy.request.contains("Proxy-Authorization: Basic " + QByteArray("u:p").toBase64()));

    // A refusal by the proxy must come out as an AppError, not as a false result.
    FakeProxy refusing("403 Forbidden");
    EXPECT_THROW(TestServerPortViaProxy(QStringLiteral("127.0.0.1"), refusing.port, false, {}, {},
                                        QStringLiteral("10.1.2.3"), 213),
                 AppError);
}

} // namespace login_tests
