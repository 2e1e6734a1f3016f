#pragma once
// The settings pages' side of the administration: the approval levels, the evaluation shares,
// the pupil limits, the record and photo permissions and the quality-evaluation items, with the
// county-wide shares and limits the city sets.
#include "server/procedures/admin/Admin.h"

#include "protocol/Admin.h"

#include <QList>

namespace server::procs::admin {

inline constexpr int kBureauSettingsNode = 851; // 系统设置(教育局)
inline constexpr int kSchoolSettingsNode = 852; // 系统设置(学校)

// The city's shares of A and E per senior grade and evaluation item (percent; empty: none).
inline constexpr const char* kCountyShares = "SYS_PJ_BL_SX";
// The city's limits of the county's pupils per grade and year: MaxStu (general senior pupils of
// a senior grade), MaxZG (vocational); -1 no limit, 0 none may be added.
inline constexpr const char* kCountyLimits = "XS_JBXX_CONFIG_ZS_SX";

inline constexpr const char* kBureauOnly = "只有教育局用户才能进行此操作";
inline constexpr const char* kNoPermissionRight = "只有教育局用户、学校管理员和中心校用户才能设置学生信息修改权限";

QString ConfigRight();     // node 851
QString PermissionRight(); // node 851 or 852
// The settings a bureau keeps for each of its schools (pupil limits, evaluation shares): its own
// accounts, and a central school holding the bureau's settings for the schools it manages.
inline constexpr const char* kSchoolSettingsKeepers = "只有教育局和中心校用户才能进行此操作";
void RequireSchoolSettingsKeeper(const SessionContext& s);
// The group whose record and photo permissions the caller sets from the bureau's page
// (bureauPage) or the school's: a central school sets a group only holding that page's function.
// AppError (kNoPermissionRight) when he sets none there.
protocol::PermissionGroup RequirePermissionGroup(Store& db, const SessionContext& s, bool bureauPage);
// Every group the caller sets from either page, the bureau's page's first.
QList<protocol::PermissionGroup> PermissionGroups(Store& db, const SessionContext& s);
QString GradeName(Store& db, const QString& njm);
// A grade of the senior stage (codes beginning with "3").
inline bool IsSeniorGrade(const QString& njm) { return njm.startsWith(QLatin1Char('3')); }
bool IsGeneralSeniorSchool(Store& db, const QString& xxdm);
// The schools having the grade in any term, in code order.
QStringList SchoolsOfGrade(Store& db, const QString& njm);

struct CountyLimit {
    int General = -1;
    int Vocational = -1; // -1 for a grade not senior
};
CountyLimit CountyLimitOf(Store& db, const QString& njm, const QString& xn);

// The rollover into a new school year keeps the limits: the school's rows of the year before, and
// the county's, become the new year's where it has none yet. Answers the rows written.
int CarryLimits(Store& db, const SessionContext& s, const QString& xxdm, const QString& fromXn, const QString& toXn);
int CarryCountyLimits(Store& db, const SessionContext& s, const QString& fromXn, const QString& toXn);

void AddConfigTables(Schema& schema);
void AddConfigProcedures(ProcedureRegistry& registry);
void RegisterConfigChangeSets();
void SeedConfigDemo(Store& db);

} // namespace server::procs::admin
