#pragma once
// The demo county: fills an empty database so that one can sign in and work, and so that tests
// have a small, known fixture. Later areas add their own demo rows to BuildDemoCounty.
//
// Province 470000, city 470100, county 470102 with its bureau (school code "999990"), two
// schools, the system settings, the code-table list with the tables SX, XB, MZ, ZZMM, NJ, and
// the accounts below. No password is built in: the caller gives it.
#include <QString>

namespace server {

class Store;

namespace demo {
inline constexpr const char* kProvince = "470000";
inline constexpr const char* kCity = "470100";
inline constexpr const char* kCounty = "470102";
inline constexpr const char* kBureauName = "示范县教育局";
inline constexpr const char* kSchool1 = "4701020001";
inline constexpr const char* kSchool1Name = "示范县第一中学";
inline constexpr const char* kSchool2 = "4701020002";
inline constexpr const char* kSchool2Name = "示范县实验小学";
inline constexpr const char* kSchoolYear = "2024/2025";
inline constexpr const char* kTerm = "上";
// Accounts: bureau administrator (kind "1"); per school an administrator ("3") and a user ("4").
inline constexpr const char* kBureauAdmin = "jyjadmin";
inline constexpr const char* kSchool1Admin = "xx1admin";
inline constexpr const char* kSchool1User = "xx1user";
inline constexpr const char* kSchool2Admin = "xx2admin";
inline constexpr const char* kSchool2User = "xx2user";
} // namespace demo

// Creates the store's schema where tables are missing and fills the demo county in one transaction, every
// account with the given password. Returns false and changes nothing when the database already
// holds accounts or a bureau. An empty password raises AppError.
bool BuildDemoCounty(Store& db, const QString& password);

} // namespace server
