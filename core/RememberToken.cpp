/*
 * Holds the saved-login state and passes token requests to the server module. Load must run before
 * MaskText, which shows the mask only while a token is held.
 */
#include "core/RememberToken.h"

#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"

void TSavedSecret::Load(const QString& IsSavePass, const QString& LoginPass)
{
    // Trimming makes a LoginPass of blanks count as no token.
    m_token = IsSavePass == QLatin1String("1") ? LoginPass.trimmed() : QString();
    m_typed = false;
}

QString TSavedSecret::MaskText() const
{
    return HasToken() ? QString::fromLatin1(kSavedSecretMask) : QString();
}

void ServerLoginWithToken(TRemoteServerDataModule& Module, const QString& UserName, const QString& Token, int Port,
                          const QString& ServerIP)
{
    const QStringList items = Module.CallServerLoginToken(UserName, Token, SysInfo.AppId, ServerIP);
    // Reached only if the server call did not throw, so a refused token leaves SysInfo and
    // SchoolInfo untouched here.
    ParseLoginResult(items, UserName, ServerIP, Port, SysInfo, SchoolInfo);
}

QString IssueRememberToken(TRemoteServerDataModule& Module, const QString& Previous)
{
    return Module.CallIssueLoginToken(Previous);
}

void RevokeRememberToken(TRemoteServerDataModule& Module, const QString& Token)
{
    if (Token.isEmpty())
        return;
    try {
        Module.CallRevokeLoginToken(Token);
    } catch (const std::exception&) {
    }
}
