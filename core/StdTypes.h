#pragma once
// The session records and the constant tables that several subsystems share.
#include <QString>
#include <QStringList>

// The signed-in user and the server session.
struct TSysInfo {
    QString AppId = QStringLiteral("2"); // selects settings section, client folder and target server
    QString UserId;                      // empty while nobody is signed in
    QString LoginName;
    QString UserName;
    QString UserType;                    // "1".."5", see the user-kind flags
    QString ServerDate;                  // in the local date separator
    QString ServerIP;
    QString SessionGuid;
    int UserTypeNo = 0;
    QString XN;                          // current school year "yyyy/yyyy"
    QString XQ;                          // current term "上"/"下"
    QString SXM;                         // six-digit county code of the user's unit
    QString UnitName;
    QString SelectRegion;                // "是"/"否"
    bool IsCentralSchool = false;
    bool IsSchoolUser = false;
    bool IsBureauUser = false;
    QString HkUpperSxm;
    QString HkUpperIP;
    QString RemoteUser;
    QString RemotePass;
    QString SameCity;
    int ServerPort = 0;
    bool SameServer = false;
};

// The signed-in user's school.
struct TSchoolInfo {
    QString XXDM;
    QString XXMC;
    QString XXMC2;
    bool SFYEB = false;
    bool SFXQB = false;
    bool SFXXB = false;
    bool SFCZB = false;
    bool SFGZB = false;
    bool SFZCB = false;
    bool SFZGB = false;
};

// Number of items in the server's login answer.
inline constexpr int LoginResultCount = 35;

// Fills both records from the login answer. The answer is parsed into copies first: when an
// item is bad (fewer than 35 items, item 3 not a whole number) AppError is raised and neither
// record changes, so nobody counts as signed in. AppId and SameServer are kept; HkUpperSxm
// and HkUpperIP are cleared.
void ParseLoginResult(const QStringList& items, const QString& loginName, const QString& serverIP,
                      int serverPort, TSysInfo& sysInfo, TSchoolInfo& schoolInfo);

// Messages of the file-service chunk operations, indexed by their non-zero result (1..4);
// "%1" takes the file name.
inline constexpr const char* FileErrorFormats[5] = {
    "",
    "服务器上找不到文件：%1",
    "文件覆盖失败：%1",
    "服务器上已存在相同的文件：%1",
    "权限不够，无法上传文件：%1",
};

// Bytes per file-service chunk.
inline constexpr int FileChunkSize = 65536;

// Data state of a page, shown in its status bar.
inline constexpr const char* DataStateNames[4] = {"正常", "修改", "只读", "关闭"};

// Report-template base names, indexed by the print kind.
inline constexpr const char* ReportNames[27] = {
    "xsxxk", "xsjbxx", "xjk", "tjb", "cjd", "tzjk", "bymc", "yjk", "byzs",
    "xxsp", "txsp", "zxsp", "zxspxqw", "txzs", "xxzs", "zxzs", "kmxx", "shsj",
    "szfz", "bysda", "xsmc", "xsxk", "hkzkz", "bjhmc", "hksc", "hkzt", "hkztwzp",
};
