#pragma once
// HKUnit: the proficiency exam's shared routines and codes. The exam school code of a records
// school, the registration and make-up periods, the make-up term, the addresses of the upper exam
// servers, the grade's entry year, the subjects with the two categories of 自选综合 and their
// display keys, the registration states and the index levels the exam pages ask for. Every
// routine that fails raises an AppError with the system's message and changes nothing else.
#include "protocol/ExamNodes.h"
#include "protocol/Procedure.h"

#include <QString>

#include <array>

// What a selector page of the exam hands the step it opens: the caption of the link clicked,
// trailing blanks included, which the step shows as its panel caption.
struct THKBMData {
    QString StepCaption;
};

// ---- Messages
inline constexpr const char* kHkNoSchoolCode = "学校代码为空,请以学校用户登录";
inline constexpr const char* kHkSchoolNotFound = "会考库中找不到学籍代码为[%1]的学校,请检查学校是否为高中班";
inline constexpr const char* kHkExamCodeNotSet = "您尚未设置会考学校代码，请到系统[基本信息管理->学校基本信息设置]中设置6位会考学校代码，"
                                                 "以及是否免考、是否综合高中等信息。";
inline constexpr const char* kHkNoPeriod = "数据库中缺少报名时间,请联系软件开发商!";
inline constexpr const char* kHkNoMakeupPeriod = "数据库中缺少补考报名时间,请联系软件开发商!";
inline constexpr const char* kHkNoMakeupTerm = "数据库中找不到补考报名学期，请联系软件开发商！";
inline constexpr const char* kHkMakeupTermWrong = "数据库中补考报名学期设置错误，请联系软件开发商！";
inline constexpr const char* kHkCountyWrong = "服务器省县码设置错误！请与软件技术支持人员联系。";
inline constexpr const char* kHkUpperWrong = "上级服务器IP地址设置错误！请与软件技术支持人员联系。";
inline constexpr const char* kHkServerWrong = "服务器IP地址设置错误！请与软件技术支持人员联系。";
inline constexpr const char* kHkUpperMissing = "上级服务器IP地址不存在！请与软件技术支持人员联系。";

// ---- Routines on the session's server and the shared county list "dsKVSX"

// The six-character exam school code of a records school.
QString GetHkSchoolCode(const QString& SchoolCode);
// SXM2, the exam region code of the session's county.
QString GetRegionCode2();
// Whether the session's date lies within the registration (make-up registration) period.
bool InHkRegistrationPeriod();
bool InHkMakeupRegistrationPeriod();
// The make-up exam's school year and term.
void GetHkMakeupTerm(QString& SchoolYear, QString& Term);
QString GetProvinceServerAddress();
QString GetUpperServerAddress();

// ---- Rules without the server

// The text after its first "-"; the whole text when it holds none.
QString TextAfterDash(const QString& Text);
// Whether date (year/month/day, month and day with one or two digits) lies from start to end,
// both "yyyy/mm/dd": the zero-padded date compared as text, both ends inside.
bool HkDateInPeriod(const QString& Start, const QString& End, const QString& Date);
// The last two digits of the year a senior grade ("31", "32", "33") entered in the school year
// ("2008/2009"); empty for another grade. Without a school year: the session's.
QString GradeEntryYear(const QString& SchoolYear, const QString& Njm);
QString GradeEntryYear(const QString& Njm);

// ---- Subjects
// The exam's subjects in their order; 999 (自选综合) has two categories, shown as 997 and 998.
struct THkSubject {
    const char* Xkm;
    const char* Caption;
};
inline constexpr std::array<THkSubject, 12> kHkSubjects{{{"014", "思想政治"},
                                                          {"020", "语文"},
                                                          {"030", "数学"},
                                                          {"041", "英语"},
                                                          {"050", "历史"},
                                                          {"060", "地理"},
                                                          {"073", "物理"},
                                                          {"074", "化学"},
                                                          {"075", "生物"},
                                                          {"101", "信息技术"},
                                                          {"103", "通用技术"},
                                                          {"999", "自选综合"}}};
inline constexpr const char* kHkComposite = protocol::hknode::kComposite;
inline constexpr const char* kHkHumanities = protocol::hknode::kHumanities; // 人文与社会领域, ZXZHLB "1"
inline constexpr const char* kHkSciences = protocol::hknode::kSciences;     // 科学领域, ZXZHLB "2"
// ZXZHLB of a subject row that is not 自选综合.
inline constexpr const char* kHkOrdinary = protocol::hknode::kOrdinary;

// The key a subject row shows and counts under: 999 as 997 for category "1", 998 for "2".
QString HkDisplayKey(const QString& Xkm, const QString& Zxzhlb);
// A grade-and-subject index node's code (grade code, then the display key) taken apart.
struct THkGradeSubject {
    QString Njm;
    QString Xkm;
    QString Zxzhlb; // "1", "2", or "*"
};
THkGradeSubject GradeSubjectNode(const QString& Code);

// ---- Registration states (KSCS_ + subject code) and scores
inline constexpr int kHkNotRegistered = 0; // also an empty value
inline constexpr int kHkRegistered = 3;    // any other value: sat before, set by the server
inline constexpr const char* kHkAbsent = "-1";      // 缺考
inline constexpr const char* kHkEmptyNumber = "-2"; // 空号

// ---- The index levels the exam pages ask for (levels 1 to 5)
inline constexpr std::array<int, 5> kHkGradeLevels{108, 208, 349, 0, 0};   // school, then grade
inline constexpr std::array<int, 5> kHkSchoolLevels{108, 208, 0, 0, 0};    // down to the school
inline constexpr std::array<int, 5> kHkSubjectLevels{129, 221, 0, 0, 0};   // grade and subject
inline constexpr std::array<int, 5> kHkMakeupLevels{108, 208, 358, 0, 0};   // school, then its make-up subjects
inline constexpr std::array<int, 5> kHkCountyMakeupLevels{129, 242, 0, 0, 0}; // the county's make-up subjects

// ---- The upper exam server a county reports to
struct THkUpperTarget {
    QString Address;
    QString AppId;        // "6" city level, "7" the province
    const protocol::Procedure* ReportProc = nullptr; // the registration's report
    const protocol::Procedure* MakeupProc = nullptr; // the make-up exam's report
    QString TableSuffix;  // of the upper server's tables
    QString Region;       // whose tickets it takes: the province's, or the county's city's
};
// The one region that reports to the province directly.
inline constexpr const char* kHkProvinceRegion = "470199";
// The target of the session's county (its address looked up as above).
THkUpperTarget HkUpperTarget();
