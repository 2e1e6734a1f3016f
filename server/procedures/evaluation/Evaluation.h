#pragma once
// The senior-high quality evaluation's server side: its own tables (the criteria of 音乐鉴赏, the
// general technology project's part levels, the bureau's A and E ratios), the level sets, the
// domain procedures and checks, and the change-set guards of the evaluation rows (records/
// declares XS_PJ_DD).
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

namespace server {
class Store;
}

namespace server::procs {

class IndexKinds;

namespace evaluation {
inline constexpr const char* kCriteria = "XS_PJ_YY_RESULT";     // SelectZ: "1"/"0" per criterion
inline constexpr const char* kProject = "XS_PJ_LDJN_TYJSCP";    // 3510: the final and five part levels
inline constexpr const char* kRatios = "SYS_PJ_BL";             // A_MAX, E_MAX per school, grade and item
// The students' own and their peers' evaluations, entered on the students' web site: one level
// (JFDJSM) a student, item and term.
inline constexpr const char* kSelfEvaluations = "XS_PJ_ZP";
inline constexpr const char* kPeerEvaluations = "XS_PJ_HP";
inline constexpr const char* kProjectParts[] = {"NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG"};

// The level op 11 derives for an item from the values its check sends (value1, value2, ...):
// empty when a component is missing or the item combines nothing.
QString DeriveLevel(const QString& item, const QStringList& values);
// The sports-and-health domain's own tables.
inline constexpr const char* kKindLevels = "XS_PJ_YDJK";           // YDJKM "1" extracurricular sport, "2" fitness total
inline constexpr const char* kFitnessResults = "XS_PJ_YDJK_TNCS";  // a result per student, item and school year
inline constexpr const char* kPrescribed = "XS_PJ_YDJK_GDXC";      // the school's prescribed item per grade and sex
inline constexpr const char* kFitnessStandards = "MB_TNCS_BZ";     // the score a result earns per item, grade, sex

// The level op 11 of the sports-and-health check derives: for kind "2" (the fitness total) from the
// three test classes' scores, for items 2100 to 2300 from the year's values (credits, physical-health
// rating, extracurricular sport, fitness total, lowest item score, awards), for 2000 from the three
// year levels, the third year's rating and the awards. Empty when a component is missing.
QString DeriveYdjkLevel(const QString& item, const QString& kind, const QStringList& values);
// The index nodes of a class's fitness items of a test class ("1" to "3"): code TNCSM + sex, name.
QList<QVariantList> FitnessItemNodes(Store& db, const QString& testClass, const QString& xxdm, const QString& njm,
                                     const QString& xn);

// Whether op 1 and the save hold the item's level to the derived one: the setting SF_GZPJ_RESULT_CHECK_<item>
// ("是" by default for "1000" only); an item without such a setting is not held.
bool ChecksDerivedLevel(Store& db, const QString& item);
// The tick that holds an item or a sports kind to its derived level: "TNCS" for the fitness total
// (kind "2"), "2100" for every year item, the item itself otherwise; empty for extracurricular
// sport (kind "1"), which derives nothing.
QString DerivationSwitch(const QString& item, const QString& kind);
} // namespace evaluation

void AddQualityEvaluationTables(Schema& schema);
void AddQualityEvaluationProcedures(ProcedureRegistry& registry);
void SeedQualityEvaluationDemo(Store& db);
void AddYdjkTables(Schema& schema);
void AddYdjkProcedures(ProcedureRegistry& registry);
void SeedYdjkDemo(Store& db);
void AddPjQueryProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddEvaluationIndexKinds(IndexKinds& kinds);

} // namespace server::procs
