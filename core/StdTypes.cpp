/*
 * Turns the server's login answer, a list read by fixed positions, into the session and school
 * records. ParseLoginResult checks the answer, fills local copies and assigns them to the caller's
 * records at the end. The initial-password flag lives outside both records, behind
 * InitialPassword.
 */
#include "core/StdTypes.h"

#include "core/InitialPassword.h"

#include "platform/dataset/AppError.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "protocol/UserKind.h"

void ParseLoginResult(const QStringList& items, const QString& loginName, const QString& serverIP,
                      int serverPort, TSysInfo& sysInfo, TSchoolInfo& schoolInfo)
{
    if (items.size() < LoginResultCount)
        throw AppError(QStringLiteral("服务器返回的登录信息不完整(应为%1项，实为%2项)!")
                           .arg(LoginResultCount)
                           .arg(items.size()));

    bool ok = false;
    const int userTypeNo = items.at(3).trimmed().toInt(&ok, 10);
    if (!ok)
        throw AppError(QStringLiteral("'%1'不是有效的整数值").arg(items.at(3)));

    // Starting from the current record carries over the fields that the answer does not set.
    TSysInfo sys = sysInfo;
    sys.UserId = items.at(0);
    sys.LoginName = loginName;
    sys.UserName = items.at(1);
    sys.UserType = items.at(2);
    sys.UserTypeNo = userTypeNo;
    sys.ServerDate = NormaliseServerDate(items.at(4));
    sys.ServerIP = serverIP;
    sys.ServerPort = serverPort;
    sys.XN = items.at(5);
    sys.XQ = items.at(6);
    sys.SXM = items.at(7);
    sys.UnitName = items.at(8);
    sys.SelectRegion = items.at(9);
    sys.IsCentralSchool = protocol::IsCentralSchool(sys.UserType);
    sys.IsSchoolUser = protocol::IsSchool(sys.UserType);
    sys.IsBureauUser = protocol::IsBureau(sys.UserType);
    sys.HkUpperSxm.clear();
    sys.HkUpperIP.clear();
    sys.RemoteUser = items.at(30);
    sys.RemotePass = items.at(31);
    sys.SameCity = items.at(32);
    sys.SessionGuid = StripGuidBraces(items.at(34));
    // Item 35 lies beyond the required 35, so value() returns an empty string for a shorter answer
    // and the flag becomes false, clearing what an earlier login left.
    InitialPassword() = items.value(35) == QStringLiteral("是");

    TSchoolInfo school;
    school.XXDM = items.at(10);
    school.XXMC = items.at(11);
    school.XXMC2 = items.at(13);
    bool* flags[] = {&school.SFYEB, &school.SFXQB, &school.SFXXB, &school.SFCZB,
                     &school.SFGZB, &school.SFZCB, &school.SFZGB};
    // Item 17 sets the first flag, SFYEB, and item 23 the last, SFZGB.
    for (int i = 0; i < 7; ++i)
        *flags[i] = items.at(17 + i) == YesText;

    sysInfo = sys;
    schoolInfo = school;
}

bool& InitialPassword()
{
    // Returned by reference, so callers both read and assign this one flag.
    static bool initial = false;
    return initial;
}
