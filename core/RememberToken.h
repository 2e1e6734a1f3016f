#pragma once
// The saved login behind "保存用户名和口令". The password digest is never stored: after a
// successful sign-in with the box checked the login server hands out a remember-token (256 random
// bits, valid for 30 days, revocable; the server keeps only its SHA-256), and the client keeps it
// in LoginPass of its settings file (created 0600). A password box left untouched signs in with
// that token in place of a digest; editing the user name forgets it.
#include <QString>

class TRemoteServerDataModule;

// What the password box shows while a saved token stands in for the password.
inline constexpr const char* kSavedSecretMask = "**********";

// The saved secret as the login dialog holds it between LoadSavedLogin and the sign-in.
class TSavedSecret {
public:
    // From the settings: IsSavePass ("1"/"0") and LoginPass.
    void Load(const QString& IsSavePass, const QString& LoginPass);
    // A token is saved and still stands in for the password.
    bool HasToken() const { return !m_token.isEmpty(); }
    QString Token() const { return m_token; }
    // The password box's text after loading: the ten asterisks with a token, else empty.
    QString MaskText() const;
    // The user edited the password box: the typed password counts from now on.
    void PasswordEdited() { m_typed = true; }
    bool PasswordTyped() const { return m_typed; }
    // The user edited the user name: the saved token belongs to the old name and is dropped.
    void UserNameEdited() { m_token.clear(); }
    // True when the sign-in must use the token: one is saved and the box was not touched.
    bool UseToken() const { return HasToken() && !m_typed; }

private:
    QString m_token;
    bool m_typed = false;
};

// Signs in on ServerIP with a remember-token instead of a digest and fills SysInfo and SchoolInfo
// as TRemoteServerDataModule::ServerLogin does. An unknown, expired or revoked token fails like a
// wrong password ("用户名或口令不正确!").
void ServerLoginWithToken(TRemoteServerDataModule& Module, const QString& UserName, const QString& Token, int Port,
                          const QString& ServerIP);

// After a successful sign-in with the save box checked: a new token of the signed-in user from the
// login server. Previous (the token it replaces; may be empty) is revoked at the same time, so a
// token signed in with is replaced at every login.
QString IssueRememberToken(TRemoteServerDataModule& Module, const QString& Previous);

// The save box was cleared: revokes the saved token on the login server. Failures are ignored (the
// client forgets the token anyway and it expires by itself).
void RevokeRememberToken(TRemoteServerDataModule& Module, const QString& Token);
