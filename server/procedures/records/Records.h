#pragma once
// The sub-records of a student that the record view, the prints and the record areas read and
// write: comments, attendance, grades, evaluations, health and fitness tests, graduation,
// positions, hardship support, credits and practice activities, status changes and proficiency
// results. Each table is declared here once; the areas whose pages save a table register its
// change sets (and may add columns to the declaration here). Every table is per-student data:
// its rows go with a student who is deleted.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QByteArray>
#include <QString>

namespace server {
class Store;
}

namespace server::procs {

namespace records {
inline constexpr const char* kComments = "XS_PY";
inline constexpr const char* kAttendance = "XS_KQ";
inline constexpr const char* kGrades = "XS_CJ";
inline constexpr const char* kEvaluations = "XS_SZ";
inline constexpr const char* kEvaluationItems = "XS_SZ_ITEM"; // per grade, not per student
inline constexpr const char* kHealth = "XS_TZJK";
inline constexpr const char* kFitness = "XS_STSZ";
inline constexpr const char* kGraduation = "XS_BYXX";
// Where a graduate graduated (column XXDM, NJM, BJBH or BJMC of his record), over his graduation
// row b and his record s: entered at a new school, his record moved there and the row kept the
// school, grade and class he left (YXXDM, YNJM, YBJBH, YBJMC).
inline QString GraduatePlace(const char* column, const QString& b = QStringLiteral("b"), const QString& s = QStringLiteral("s"))
{
    return QStringLiteral("CASE WHEN %1.YXXDM IS NULL THEN %2.%3 ELSE %1.Y%3 END").arg(b, s, QLatin1String(column));
}
inline constexpr const char* kPositions = "XS_RZQK";
inline constexpr const char* kHardship = "XS_KNBZ";
inline constexpr const char* kCredits = "XS_ZHSJ_XF";
inline constexpr const char* kResearch = "XS_ZHSJ_YJXXX";
inline constexpr const char* kService = "XS_ZHSJ_SQFW";
inline constexpr const char* kPractice = "XS_ZHSJ_SHSJ";
// The senior-high quality evaluation: a level per student, item (PJFLGZM), school year and term;
// the evaluation area saves it.
inline constexpr const char* kSeniorEvaluations = "XS_PJ_DD";
inline constexpr const char* kStatusChanges = "XS_YD";
inline constexpr const char* kProficiency = "HK_KS_JBXX";
// The exam subjects, each with a registration state KSCS_<code> on the candidate's row; 999 is
// 自选综合, whose category is the row's ZXZHLB.
inline constexpr const char* kExamSubjects[] = {"014", "020", "030", "041", "050", "060",
                                                "073", "074", "075", "101", "103", "999"};
} // namespace records

// Columns every record of a student carries after its own: school year and (withTerm) term,
// grade, county, audit, row flags, row GUID, the entering school's name; indexed by student and
// term; change sets allowed (the saving area registers them).
void AddTermRecordColumns(TableDef& t, bool withTerm = true);

void AddRecordTables(Schema& schema);
// The code tables of the sub-records' codes (states, status changes, grade and exam kinds,
// stages, senior evaluation items, approval states); the courses' table is the courses area's.
void AddRecordCodeTables(Schema& schema);
// Registers the tables as per-student data.
void AddRecordProcedures(ProcedureRegistry& registry);
// The change kinds (code table YD) every database holds from its start: the status changes, their
// approval and its settings name them.
void EnsureChangeKindCodes(Store& db);
void SeedRecordDemo(Store& db);

namespace records {
// One of four small portrait placeholders (JPEG) for demo photos.
QByteArray DemoPhoto(int i);
// The text of an evaluation item's category (its code where the code table lacks it), for the
// item row of alias `item`: what the pages show and store as PJFLSM.
inline QString EvaluationCategoryText(const QString& item)
{
    return QStringLiteral("COALESCE((SELECT c.PJFLSM FROM MB_PJFL c WHERE c.PJFLM = %1.PJFLM), %1.PJFLM)").arg(item);
}
// The item number (PJSZID) of the evaluation result of alias `result`; a result stored without
// one finds it by its grade and item text.
inline QString EvaluationItemNumber(const QString& result)
{
    return QStringLiteral("COALESCE(%1.PJSZID, (SELECT MIN(i.ID) FROM XS_SZ_ITEM i WHERE i.NJM = %1.NJM AND UPPER(i.PJNR) = UPPER(%1.PJNR)))")
        .arg(result);
}
} // namespace records

} // namespace server::procs
