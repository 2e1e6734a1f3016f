#pragma once
// The demo county: fills an empty database so that one can sign in and work, and so that tests
// have a known fixture of a believable size. Deterministic: every run builds the same rows.
//
// Province 470000 with three cities and their counties (and a few regions of other provinces
// for household registrations), the county 470102 with its bureau (school code "999990"), four
// schools (primary, junior, senior, kindergarten), the system settings, the code-table list with
// its tables, the accounts below, and, where the schema declares the organisation and student
// tables, each school's grades and classes of the current term with about 1,500 students whose
// identity-card numbers are valid. No password is built in: the caller gives it.
#include <QString>

#include <functional>

namespace server {

class Store;

namespace demo {
inline constexpr const char* kProvince = "470000";
inline constexpr const char* kCity = "470100";
inline constexpr const char* kCounty = "470102";
inline constexpr const char* kNeighbourCounty = "470103"; // served by another server (127.0.0.2)
inline constexpr const char* kBureauName = "示范县教育局";
inline constexpr const char* kSchool1 = "4701020001"; // primary, the central school of zxxadmin
inline constexpr const char* kSchool1Name = "示范县实验小学";
inline constexpr const char* kSchool2 = "4701020002"; // junior
inline constexpr const char* kSchool2Name = "示范县第一初级中学";
inline constexpr const char* kSchool3 = "4701020003"; // senior, one vocational class per grade
inline constexpr const char* kSchool3Name = "示范县第一高级中学";
inline constexpr const char* kSchool4 = "4701020004"; // kindergarten (its classes come with its own tables)
inline constexpr const char* kSchool4Name = "示范县中心幼儿园";
inline constexpr const char* kSchoolYear = "2024/2025";
inline constexpr const char* kTerm = "上";

// Accounts: bureau administrator ("1") and user ("2"), the central-school administrator ("5"),
// and for the first two schools an administrator ("3") and a user ("4"). kSchool1User is the
// head teacher of kHeadTeacherClass.
inline constexpr const char* kBureauAdmin = "jyjadmin";
inline constexpr const char* kBureauUser = "jyjuser";
inline constexpr const char* kCentralSchoolAdmin = "zxxadmin";
inline constexpr const char* kSchool1Admin = "xxadmin";
inline constexpr const char* kSchool1User = "xxuser";
inline constexpr const char* kSchool2Admin = "xx2admin";
inline constexpr const char* kSchool2User = "xx2user";
inline constexpr const char* kHeadTeacherClass = "20241101"; // first grade, class 1 of kSchool1

// Students per class: primary 30 (6 grades x 3 classes), junior and senior 40 (3 grades x 4).
inline constexpr int kStudentCount = 1500;
} // namespace demo

// Runs inside the demo's transaction after its rows are written (the rights' groups and grants).
using DemoSeeder = std::function<void(Store&)>;

// Creates the store's schema where tables are missing and fills the demo county in one
// transaction, every account with the given password, then runs seed. Returns false and changes
// nothing when the database already holds accounts or a bureau. An empty password raises AppError.
// Tables the store's schema does not declare (grades, classes, students, code tables of later
// areas) are left out.
bool BuildDemoCounty(Store& db, const QString& password, const DemoSeeder& seed = DemoSeeder());

// The check character of an 18-character identity-card number from its first 17 digits
// (weights 7 9 10 5 8 4 2 1 6 3 7 9 10 5 8 4 2, sum modulo 11 -> "10X98765432").
QChar IdCardCheckChar(const QString& first17);

} // namespace server
