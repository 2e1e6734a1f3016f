#pragma once
// The fitness test and the physical examination on the server: the optional-item configuration,
// the item table, the scoring and growth standards and the computations that every store runs.
#include <QString>
#include <QStringList>

namespace server {
class Store;
class Schema;
}

namespace server::procs::fitness {

inline constexpr const char* kConfig = "XS_STSZ_CSXM";
inline constexpr const char* kItems = "XS_STSZ_XM";
inline constexpr const char* kScores = "XS_STSZ_BZ";
inline constexpr const char* kHeightWeight = "XS_STSZ_SGBZ";
inline constexpr const char* kGrowth = "XS_TZJK_FYBZ";

void AddTables(Schema& schema);
// Loads the item table and the standards shipped with the server into tables that are empty.
void EnsureStandards(Store& db);
// Gives the school a configuration row for every grade's compulsory items and groups it lacks
// (a group's row names its first choice).
void EnsureConfig(Store& db, const QString& school);

// The items that apply to a student of the grade and sex at the school: a configuration row of
// the grade with the item and the sex or "*".
QStringList ApplyingItems(Store& db, const QString& school, const QString& grade, const QString& sex);

// Recomputes the scores and grades of the items, height for weight, the year's total and its
// rating of the student's record of the school year. An item that is 0 or empty is not tested and
// gets neither score nor grade.
void ScoreRecord(Store& db, const QString& xh, const QString& xn);
// The growth rating (a text of code table FY) from the examination's latest term with both height
// and weight; empty when there is none or the student lacks a birth date or sex.
QString GrowthRating(Store& db, const QString& xh, const QString& xn);
// Stores GrowthRating in the record's FYSM (a record without values keeps its rating).
void RateGrowth(Store& db, const QString& xh, const QString& xn);

// A result as a number: decimals as written, minutes'seconds ("3'25", "3:25") in seconds; 0 for
// an empty or unreadable value, which counts as not tested.
double ResultValue(const QString& item, const QString& text);

} // namespace server::procs::fitness
