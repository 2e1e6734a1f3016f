#pragma once
// The login dialog's behaviour: server list, account and password, saved login, proxy,
// connection test and the sign-in sequence. TLoginForm (LoginFrm.h) is the dialog shown.
#include "core/CcRegIni.h"

#include <QDialog>
#include <QString>

#include <functional>

class ILocalDataModule;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// What the sign-in calls beyond the server data module; the start-up fills them. An unset hook
// is a step that has nothing to do.
struct TLoginHooks {
    // The upgrade check (step 6); Digest is empty when a saved token signs in, Token is then that
    // token. May end the program. Set to the upgrade dialog's check (UpgradeFrm.h) until replaced.
    std::function<void(const QString& UserName, const QString& Digest, const QString& Token, int Port,
                       const QString& LocalBuild, const QString& Address)>
        CheckUpgrade;
    // Signs in with a saved remember-token in place of a digest, filling the session.
    std::function<void(const QString& UserName, const QString& Token, int Port, const QString& Address)> ServerLoginWithToken;
    // A new remember-token after a sign-in with the save box checked; Previous is revoked.
    std::function<QString(const QString& Previous)> IssueRememberToken;
    // The save box was cleared: the saved token is revoked.
    std::function<void(const QString& Token)> RevokeRememberToken;
    // After the sign-in of an account that still holds its initial password: the password change,
    // before anything else; false when the password was not changed.
    std::function<bool()> ChangeInitialPassword;
    // Creates the code-table cache (step 8).
    std::function<void()> CreateCodeTables;
    // Creates the local database module (AdoDataModule); unset in a client without the local library.
    std::function<ILocalDataModule*()> CreateLocalDataModule;
    // Creates the navigator module and the main window (step 9); the window becomes the main window.
    std::function<QWidget*()> CreateMainWindow;
};
TLoginHooks& LoginHooks();

// After a lost session: the login dialog for the server and user of the session, over owner (the
// window the user works in; the active window when none is given); true when the user signed in
// again (the session record then holds the new session).
bool SignInAgain(QWidget* owner = nullptr);

// The digest that stands for the password at sign-in and in an account (protocol::PasswordDigest).
QString PasswordDigest(const QString& UserName, const QString& Password);

// Opens a tunnel to Address:Port through an HTTP proxy (CONNECT, optional basic authentication)
// and closes it again. True when the proxy opened it; raises AppError otherwise.
bool TestServerPortViaProxy(const QString& ProxyHost, int ProxyPort, bool UseAuth, const QString& ProxyUser,
                            const QString& ProxyPass, const QString& Address, int Port);

class TLoginBaseForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginBaseForm(QWidget* parent = nullptr);
    ~TLoginBaseForm() override;

    QComboBox* cobIP = nullptr;
    QLineEdit* cedtUserName = nullptr;
    QLineEdit* cedtPassword = nullptr;
    QCheckBox* ckbSave = nullptr;
    QLabel* lblVerInfo = nullptr;
    QLabel* lblInit = nullptr;
    QLabel* lblHelp = nullptr;
    QAction* actOk = nullptr;
    QAction* actProxy = nullptr;
    QPushButton* btnLogin = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* bbtnProxy = nullptr;
    QPushButton* btnTest = nullptr;

    TCcRegIni CcRegIni;
    TCcRegIni CcRegProxy;

    int LoginAttempts = 3;
    bool PasswordTyped = false;
    // The saved remember-token (LoginPass); it stands in for the password while the box is untouched.
    QString SavedSecret;
    QString VersionText;
    // The main window the sign-in created; nullptr until then.
    QWidget* MainWindow = nullptr;
    // Signing in again after the server lost the session: same server and user (both fixed),
    // only the server login; three failures close the dialog without ending the program.
    bool Relogin = false;
    void SetRelogin(const QString& Server, const QString& UserName);

    void FormCreate();
    void SetupSettings();
    void ApplyProxySettings();
    void LoadServerList();
    void LoadSavedLogin();
    int GetServerPort() const;
    QString ConnectFailText() const;
    void ShowStatus(const QString& Text);
    void EnableButtons(bool Flag);
    static void ResolveServerAddress(const QString& Text, const QString& Label, QString& Address);
    void SaveLoginSettings(const QString& UserName);
    void actOkExecute();
    void actOkUpdate();
    void lblHelpClick();
    void actProxyExecute();
    void btnTestClick();
    // Shows every failure with its message while the dialog is open.
    void appEventsException(std::exception_ptr error);

protected:
    // The window's frame and art; the behaviour's controls exist already.
    QWidget* m_content = nullptr;
    bool UseProxySetting() const;
    QString ShownVersion() const;

private:
    void TestReachability(const QString& Address);
    bool Reachable(const QString& Address);
    // The county's other addresses to try, in order, when the server typed is one of them (or the
    // entry they were learnt through) and cannot be reached; empty otherwise.
    QStringList CountyFallbacks(const QString& ServerText);
    // Keeps the county's addresses of the general settings and the county's external IP.
    void KeepCountyServers();
    void SignIn(const QString& Address);
    // An account with its initial password changes it before anything else is loaded.
    void RequireChangedPassword();
};
