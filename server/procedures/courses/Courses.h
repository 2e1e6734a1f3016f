#pragma once
// The courses' area of the server: the school's course list, the evaluation types and levels,
// the courses each class takes per term ("open_xx_bjkc") and their sub-items ("open_xx_kc_fx"),
// with their demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <tuple>

namespace server {
class Store;
}

namespace server::procs {

class IndexKinds;

void AddCoursesTables(Schema& schema);
void AddCoursesProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddCoursesIndexKinds(IndexKinds& kinds);
void SeedCoursesDemo(Store& db);

namespace courses {

inline constexpr int kCoursesNode = 1301;       // 课程设置(小学初中)
inline constexpr int kSeniorCoursesNode = 1299; // 课程设置(高中): its vocational classes' courses

inline constexpr const char* kSchoolCourses = "MB_XK";
inline constexpr const char* kClassCourses = "XX_BJKC";
inline constexpr const char* kSubItems = "XX_KC_FX";

// The school year before "2024/2025".
QString YearBefore(const QString& xn);
// The terms a demo grade has rows of: this one, then the one before with the grade it was then
// (a grade lower after a summer) unless that grade had not begun ("x0").
QList<std::tuple<QString, QString, QString>> DemoTerms(const QString& year, const QString& term, const QString& njm);
// Logs a whole row inserted ("I") or deleted ("D"): each column with its value.
void LogRow(const ProcCall& call, const QString& table, const QString& key, const QString& op, const QStringList& names,
            const QVariantList& values);

} // namespace courses
} // namespace server::procs
