#pragma once
// The proficiency exam's area of the server: a senior school's registration for the exam (its
// candidates, empty numbers and transfers, the subjects it chose, the registrations, the paper
// orders, the summary and its report to the county) and the county's reserve of papers; their
// tables, code tables, exam settings and demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

namespace server {
class Store;
struct SessionContext;
struct ChangeRow;
}

namespace server::procs {

class IndexKinds;

void AddExamTables(Schema& schema);
void AddExamProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddExamIndexKinds(IndexKinds& kinds);
void SeedExamDemo(Store& db);
// The county's exam rooms (ExamRooms.cpp): their table, "open_hk_sc_zkxx", and the demo's rooms
// of a grade's subjects (display codes) arranged and renumbered.
void AddExamRoomTables(Schema& schema);
void AddExamRoomProcedures(ProcedureRegistry& registry);
void SeedExamRooms(Store& db, const QString& njm, const QStringList& shownSubjects);
// The schools' absences (ExamAbsences.cpp): HK_QKXX, "open_hk_qkxx" and its change sets, and
// the demo's absences in 语文 at one exam school.
void AddExamAbsenceTables(Schema& schema);
void AddExamAbsenceProcedures(ProcedureRegistry& registry);
void SeedExamAbsences(Store& db, const QString& examSchool, int count);
// A school's room labels and desk labels (ExamPrint.cpp): "open_hk_dy", and the rooms and a
// room's students of "pub_open_print_hk" (ops 1 and 2, which the print area's procedure hands on).
void AddExamPrintProcedures(ProcedureRegistry& registry);
QByteArray DeskLabelRooms(const ProcCall& call);
QByteArray DeskLabelStudents(const ProcCall& call);
// The admission ticket's rooms and seats of the students' registered subjects this term ("语文
// 02001试场 05号；数学 …"), by student key; none for a student without exam number or rooms.
QHash<QString, QString> TicketSeats(Store& db, const QStringList& xhs);

// The county's side of its reports to the upper exam server (ExamReports.cpp): "open_hk_sb".
void AddExamReportProcedures(ProcedureRegistry& registry);
// The grade extraction (ExamExtraction.cpp): "open_hk_cjtq".
void AddExamExtractionProcedures(ProcedureRegistry& registry);
// The exam-exempt schools' scores (ExamExempt.cpp): the two entry tables, the band rows,
// "open_hk_mkdf", "open_hk_mkfsjd", "open_hk_mkcjhd" and their change sets; the demo's scores
// at the exempt school.
void AddExamExemptTables(Schema& schema);
void AddExamExemptProcedures(ProcedureRegistry& registry);
void SeedExamExempt(Store& db);
// The upper exam server (ExamUpper.cpp): the county's schema with the tables the counties report
// into and the province's results, its procedures (reached only with a county's delegation
// ticket) and its demo rows (results of the demo county's candidates, rows of its neighbour).
SchemaPtr ExamUpperSchema();
void AddExamUpperProcedures(ProcedureRegistry& registry);
void SeedExamUpper(Store& db);

namespace exam {

inline constexpr int kSchoolNode = 910000; // 会考报名(学校)
inline constexpr int kCountyNode = 920000; // 会考报名(县)
inline constexpr int kExtractionNode = 950001; // 会考成绩提取

inline constexpr const char* kTransfersOut = "HK_KS_ZCXX";
inline constexpr const char* kTransfersIn = "HK_KS_ZRXX";
inline constexpr const char* kChoices = "hk_xx_xk"; // the subjects chosen, with their paper orders
inline constexpr const char* kSummary = "HK_XX_BMJK";

// The exam settings: registration and make-up periods (yyyy/mm/dd, both ends inside) and the
// make-up term (the school year followed by 上 or 下).
inline constexpr const char* kCfgRegistrationStart = "HK_BMKSRQ";
inline constexpr const char* kCfgRegistrationEnd = "HK_BMJSRQ";
inline constexpr const char* kCfgMakeupStart = "HK_BKKSRQ";
inline constexpr const char* kCfgMakeupEnd = "HK_BKJSRQ";
inline constexpr const char* kCfgMakeupTerm = "HK_BKXNXQ";

inline constexpr const char* kOutsidePeriod = "不在会考报名时间内，不能修改报名信息！";

// The exam school view v_HK_XX_XX over the schools: XJXXDM the records school code, XXDM the
// six-character exam school code, SFMK exempt from the exam, SFZHGZ comprehensive senior school.
QString SchoolViewSql();

// The exam school code of a records school; empty when it has none of six characters.
QString ExamSchoolCode(Store& db, const QString& xxdm);

// A subject and category as the exam names them ("*", or "1"/"2" for 999); anything else is
// refused.
void RequireSubject(const QString& xkm, const QString& category);
// The key a subject shows under: 999 as 997 for category "1", 998 for "2".
QString ShownSubject(const QString& xkm, const QString& category);
// The records school of an exam school code when that school is in the caller's scope; refusal
// (with %1 the code) otherwise.
QString RequireExamSchool(Store& db, const SessionContext& session, const QString& code, const char* refusal);

// The county's exam schools in the order rooms are numbered and reports go: the senior schools
// with an exam school code, by that code (HKXXDM, XXMC); the same as a packet.
QList<QVariantList> ExamSchools(Store& db);
QByteArray ExamSchoolPacket(Store& db);
// The call's "examSchool" when it is one of them; refused otherwise.
QString ExamSchoolOf(const ProcCall& call);
// The county's exam region code (SXM2); refused when the county list lacks it.
QString RegionCode2(Store& db);

// A change set of the candidates from the bureau's grade extraction: the caller a bureau user
// holding 950001. Its rows take only the letters (DD_) and sat subjects (KSCS_ other than 0 and 3),
// the other columns keep their stored values; a new number must be at one of the county's exam
// schools. The extraction deletes nothing: a deleted row is checked as the registration's.
bool IsExtraction(Store& db, const SessionContext& session);
void CheckExtractedRow(Store& db, const SessionContext& session, const ChangeRow& row);

// The kind of a transfer in from another county of the province is the county's code whose text
// is this, so that a county's own codes serve.
inline constexpr const char* kFromProvinceKind = "省内转入";
// The condition that the transfer-in kind in column is one from inside the province.
QString FromProvinceKindSql(const QString& column);

// A date as the exam settings write it.
QString SettingDate(const QDate& date);
// Whether the server's date lies within the registration period; a period not set is closed.
bool InRegistrationPeriod(Store& db);
void RequireRegistrationPeriod(Store& db);
// Refuses a value of an exam setting that is not in its form, or a period whose start would lie
// after its end; other keys pass.
void CheckExamSetting(Store& db, const QString& key, const QString& value);

// The last two digits of the year the grade (31, 32, 33) entered senior school in the school
// year; empty for another grade.
QString EntryYear(const QString& schoolYear, const QString& njm);

// Writes the summary row of one subject (category "*", "1" or "2") of one grade of an exam
// school for the term, in place of the one stored: first and last exam number, candidates,
// empty numbers and the special candidates (registered numbers of earlier entry years).
void ComputeSummaryRow(Store& db, const QString& hkxxdm, const QString& njm, const QString& xkm, const QString& zxzhlb,
                       const QString& entryYear, const QString& xn, const QString& xq);

// ---- The exempt schools' scores
inline constexpr int kExemptMaxScore = 100;
// "" (not entered), "-1" (absent), "-2" (empty number), or digits with at most one ".".
bool IsScoreText(const QString& text);
// A number's shortest decimal text (085 and 85.0 give 85); other texts as they are.
QString CanonicalScore(const QString& text);
QString CanonicalScoreOf(double value);
// The scores of a row as stored: each a score text of at most 100; with a part, the total is the
// parts' sum, or the first part's "-1"/"-2", and any other total is refused. AppError with the
// entry pages' own messages.
struct ExemptScore {
    QString Objective, Subjective, Total;
};
ExemptScore CheckExemptScores(const QString& kg, const QString& zg, const QString& zf);
// The lowest totals of A, B and C.
struct ExemptBands {
    int A = 0, B = 0, C = 0;
};
// DDM, ZGF, ZDF of a subject's band rows: exactly A 100..A, B A-1..B, C B-1..C, E C-1..0 with
// 0 <= C <= B <= A <= 100, else refused.
ExemptBands CheckBandRows(const QList<QVariantList>& rows);
// The letter of a total: A from A up, else B from B, else C from C, else E; none for "", "-1", "-2".
QString BandLetter(const ExemptBands& bands, const QString& total);
// Grades the subject's proofread totals (HK_MK_FS1, ISJD "1") at the exam school with its stored
// bands, in one transaction: the candidates' letters, the subject marked sat, the change log of
// what changed (no log without a session).
void GradeExemptSubject(Store& db, const SessionContext* session, const QString& code, const QString& xkm, const QString& category);

} // namespace exam
} // namespace server::procs
