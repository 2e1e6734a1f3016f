#pragma once
// The senior-high quality evaluation's server side: its own tables (the criteria of 音乐鉴赏, the
// general technology project's part levels, the bureau's A and E ratios), the level sets, the
// domain procedures and checks, and the change-set guards of the evaluation rows (records/
// declares XS_PJ_DD).
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QString>
#include <QStringList>

namespace server {
class Store;
}

namespace server::procs {

namespace evaluation {
inline constexpr const char* kCriteria = "XS_PJ_YY_RESULT";     // SelectZ: "1"/"0" per criterion
inline constexpr const char* kProject = "XS_PJ_LDJN_TYJSCP";    // 3510: the final and five part levels
inline constexpr const char* kRatios = "SYS_PJ_BL";             // A_MAX, E_MAX per school, grade and item
inline constexpr const char* kProjectParts[] = {"NR_FXWT", "NR_ZDFA", "NR_GZTY", "NR_ZZMX", "NR_JSBG"};

// The level op 11 derives for an item from the values its check sends (value1, value2, ...):
// empty when a component is missing or the item combines nothing.
QString DeriveLevel(const QString& item, const QStringList& values);
// Whether op 1 holds the item's level to the derived one: the setting SF_GZPJ_RESULT_CHECK_<item>
// ("是" by default for "1000" only); an item without such a setting is not held.
bool ChecksDerivedLevel(Store& db, const QString& item);
} // namespace evaluation

void AddQualityEvaluationTables(Schema& schema);
void AddQualityEvaluationProcedures(ProcedureRegistry& registry);
void SeedQualityEvaluationDemo(Store& db);

} // namespace server::procs
