#pragma once
// Student-record rules over plain values: the identity-card and auxiliary-number checks,
// stage and class-type rules, entry years and the household-registration relations.
// Checks never raise: they return a Boolean and give their message (and for the number
// checks a result code) through out parameters. The session values used are those of SysInfo.
#include "protocol/StudentRecordRules.h"

#include <QChar>
#include <QString>

// Names of the identity-card check results, index = result code.
inline constexpr const char* IdCardCheckNames[11] = {
    "空号码", "号码错(长度不正确)", "号码错(有非法字符)", "号码错(性别信息错)",
    "号码错(生日信息错)", "号码错(校验位错)", "与性别或生日不符", "县区内有重复",
    "本县区服务器上不存在", "省内有重复", "港澳台侨外",
};

// Names of the auxiliary-number check results, index = result code.
inline constexpr const char* XjfhCheckNames[9] = {
    "号码为空", "学校会考代码或排序号错", "号码错(长度不正确)", "号码错(有非法字符)",
    "号码错(地区代码位错)", "号码错(入学年份位错)", "号码错(学校代码位错)", "有重复号码", "号码不存在",
};

// --- Number checks (code -1 = passed) ---
bool CheckIdCardNo(const QString& gatqm, const QString& sfz, const QString& xm, int& code, QString& msg,
                   const QString& csrq = QString(), const QString& xbm = QString());
// Check character 18 by the national weights (a small "x" counts as "X").
bool IdCardCheckDigitOk(const QString& sfz);
// Compulsory-stage number: "X" + county digits 3-6 + primary entry year (2) + school sort number (3) + serial (3).
bool CheckXjfhCompulsory(const QString& xjfh, const QString& xm, const QString& schoolSortNo, int& code,
                         QString& msg, const QString& yearSystem, const QString& njm);
// Senior number: entry year (2) + school exam code (6) + serial (4).
bool CheckXjfhSenior(const QString& xjfh, const QString& xm, const QString& schoolExamCode, int& code,
                     QString& msg, const QString& njm);
// Key filter of the identity-card edit for mainland students ("0" or empty GATQM).
void FilterIdCardKey(const QString& gatqm, QChar& key);
// Sex code and birth date ("yyyy/MM/dd") from a number, without checking it.
void SfzToBirthDate(const QString& sfz, QString& xbm, QString& birth);

// --- Stage and class rules ---
bool IsVocationalHighClass(const QString& njm, const QString& bjlxm);
bool IsGeneralHighClass(const QString& njm, const QString& bjlxm);
// Four-digit entry year of a grade in the session's school year.
QString GetEntryYear(const QString& njm);
// Two-digit primary-school entry year of a primary or junior grade ("2" = five-four system).
QString GetEntryYear2(const QString& njm, const QString& yearSystem);
QString GetDefaultStudentKind(const QString& bjlxm);
QString GetDefaultZzmm(const QString& njm);
bool CheckEntryScore(const QString& score, const QString& xm, QString& msg);
bool CheckStudentKindForClass(const QString& bjlxm, const QString& tjm, QString& msg);
bool CheckLocalEntryMode(const QString& njm, const QString& hksxm, const QString& rxfssm, QString& msg,
                         const QString& xm);
bool CheckGatqForHk(const QString& hksxm, const QString& gatqm, const QString& xm, QString& msg);
// A county fit to be a household county, given its level (SXSM2 of the region table): codes that
// are not 6 characters pass; in the home province only counties, elsewhere the levels "0" to "4".
bool IsValidHkCounty(const QString& hksxm, const QString& kind);
// The same for the native county: in the home province counties and the level "4" as well.
bool IsValidNativeCounty(const QString& sxm, const QString& kind);

// --- Household registration ---
// "省外", "省内外地市" or "本地市外县区" for a region outside the session's province, city or
// county; empty for the session's own county and for an empty code.
QString HkRegionKindText(const QString& hksxm);
// Sets textB (flagB "是") and textA (flagA "是") to HkRegionKindText; the own county leaves both.
void GetHkRegionKind(const QString& hksxm, const QString& flagA, const QString& flagB, QString& textA,
                     QString& textB);

// The codes the caller looked up for the texts of a record's township and community fields.
struct THkCodes : protocol::student::HkCodes {};
// Consistency of household county, township and community, and of the family address.
bool CheckHkRelations(const QString& xzSelectMb, const QString& hkszdSelectMb, const QString& hksxm,
                      QString& msg, const QString& xm, const THkCodes& codes);
