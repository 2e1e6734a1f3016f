#pragma once
// The demo counties: fill an empty database so that one can sign in and work, and so that tests
// have a known fixture of a believable size. Deterministic: every run builds the same rows.
//
// Province 470000 with three cities and their counties (and a few regions of other provinces
// for household registrations), and one county per database: 470102 (the default) with its
// bureau (school code "999990"), five schools (a primary, a junior, a senior school, a
// kindergarten and a second primary school), or its neighbour 470103 of the same city with its
// bureau and a primary, a junior and a senior school. Each has the system settings, the
// code-table list with its tables (the county servers' table naming 470102 at 127.0.0.1 and
// 470103 at 127.0.0.2), the accounts below under the same names, and, where the schema declares
// the organisation and student tables, each school's grades and classes of the current term with
// students whose identity-card numbers are valid and unique across both counties. No password is
// built in: the caller gives it.
#include "protocol/IdCardNumber.h"

#include <QString>

#include <functional>
#include <memory>

namespace server {

class Schema;
class Store;
using SchemaPtr = std::shared_ptr<const Schema>;

namespace demo {
inline constexpr const char* kProvince = "470000";
inline constexpr const char* kCity = "470100";
inline constexpr const char* kCounty = "470102";
inline constexpr const char* kNeighbourCounty = "470103"; // served by another server (127.0.0.2)
inline constexpr const char* kBureauName = "示范县教育局";
// School codes (six digits) are unique across both counties: the county's last three digits and
// the school's number (SchoolCode).
inline constexpr const char* kSchool1 = "102001"; // primary, the central school of zxxadmin
inline constexpr const char* kSchool1Name = "示范县实验小学";
inline constexpr const char* kSchool2 = "102002"; // junior
inline constexpr const char* kSchool2Name = "示范县第一初级中学";
inline constexpr const char* kSchool3 = "102003"; // senior, one vocational class per grade
inline constexpr const char* kSchool3Name = "示范县第一高级中学";
inline constexpr const char* kSchool4 = "102004"; // kindergarten (its classes come with its own tables)
inline constexpr const char* kSchool4Name = "示范县中心幼儿园";
inline constexpr const char* kSchool5 = "102005"; // a second primary school (moves between schools of one stage)
inline constexpr const char* kSchool5Name = "示范县第二小学";
// A second senior school with one general class per grade, exempt from the proficiency exam
// (its exam code 470124); 102006 stays free for the tests that add a school.
inline constexpr const char* kSchool7 = "102007";
inline constexpr const char* kSchool7Name = "示范县第二高级中学";
// The neighbour county's schools: primary, junior, senior.
inline constexpr const char* kNeighbourSchool1 = "103001";
inline constexpr const char* kNeighbourSchool1Name = "南湖区实验小学";
inline constexpr const char* kNeighbourSchool2 = "103002";
inline constexpr const char* kNeighbourSchool3 = "103003";
// The code of a demo county's school n (1 to 999): "102001" for the first school of 470102.
QString SchoolCode(const QString& county, int n);
inline constexpr const char* kSchoolYear = "2024/2025";
inline constexpr const char* kTerm = "上";

// Accounts: bureau administrator ("1") and user ("2"), the central-school administrator ("5"),
// and for the first two schools an administrator ("3") and a user ("4"); in 470102 also the
// administrator of kSchool5 and of the kindergarten and a kindergarten teacher. kSchool1User is the
// head teacher of kHeadTeacherClass.
inline constexpr const char* kBureauAdmin = "jyjadmin";
inline constexpr const char* kBureauUser = "jyjuser";
inline constexpr const char* kCentralSchoolAdmin = "zxxadmin";
inline constexpr const char* kSchool1Admin = "xxadmin";
inline constexpr const char* kSchool1User = "xxuser";
inline constexpr const char* kSchool2Admin = "xx2admin";
inline constexpr const char* kSchool2User = "xx2user";
inline constexpr const char* kSchool5Admin = "xx5admin";
inline constexpr const char* kKindergartenAdmin = "yeadmin"; // administrator ("3") of kSchool4
inline constexpr const char* kKindergartenUser = "yeuser";   // a teacher ("4") of kSchool4
inline constexpr const char* kHeadTeacherClass = "20241101"; // first grade, class 1 of kSchool1
// In 470102 the exam accounts: an administrator ("3") and a user ("4") of kSchool3 and of kSchool7.
inline constexpr const char* kSchool3Admin = "xx3admin";
inline constexpr const char* kSchool3User = "xx3user";
inline constexpr const char* kSchool7Admin = "mkadmin";
inline constexpr const char* kSchool7User = "mkuser";

// Students of 470102 per class: primary 30 (6 grades x 3 classes), junior and senior 40 (3 grades
// x 4), the second primary school 20 (6 grades x 1 class), the second senior school 40 (3 x 1).
inline constexpr int kStudentCount = 1740;
// Beyond them in 470102, the graduation area's: last school year's two graduated sixth-grade
// classes of kSchool1 (states "98" and "99").
inline constexpr int kGraduateCount = 60;
// Students of 470103: primary 25 (6 x 2), junior and senior 30 (3 x 2).
inline constexpr int kNeighbourStudentCount = 660;
} // namespace demo

// Runs inside the demo's transaction after its rows are written (the rights' groups and grants).
using DemoSeeder = std::function<void(Store&)>;

// True for 470102 and 470103.
bool IsDemoCounty(const QString& county);

// When the demo accounts get their password hashes: Later leaves every account of a copied or
// generated county without a usable hash (no sign-in succeeds) for the caller to run
// SetDemoPasswords, e.g. while it already answers calls that need no sign-in, or never, for a
// county only its rows are wanted of. Kept leaves the file's hashes as they are, for a file whose
// accounts already have the password (the tests' county).
enum class DemoPasswords { Now, Later, Kept };

// Creates the store's schema where tables are missing and fills the demo county in one
// transaction, every account with the given password (Later: none), then runs seed. Returns false and changes
// nothing when the database already holds accounts or a bureau. An empty password or a county
// that is not a demo county raises AppError. Tables the store's schema does not declare (grades,
// classes, students, code tables of later areas) are left out.
bool BuildDemoCounty(Store& db, const QString& password, const DemoSeeder& seed = DemoSeeder(),
                     const QString& county = QLatin1String(demo::kCounty), DemoPasswords passwords = DemoPasswords::Now);

// Each account's password hash for the password (a hash of its own login digest), written anew.
// The hashes are made on as many threads as the machine has: Argon2id is slow on purpose.
// The demo accounts one signs in with, as a condition on the account table: the staff accounts
// linked to a teacher (JSBH) get their passwords from their school's administrator, as the web
// accounts do, so that starting a demo server does not hash fifty more passwords before anyone
// can sign in.
QString DemoSignInAccounts(Store& db);
void SetDemoPasswords(Store& db, const QString& password);

// A demo county made once by the build (teqa-demo-db) and copied from then on: generating it
// takes seconds, copying the file milliseconds. The file is found in "demo/" beside the program,
// else in the build tree's "demo/"; empty when there is none.
QString PreparedDemoFile(const QString& county);
// Marks a demo database just generated as prepared for its store's schema, its county and today,
// and leaves it as one self-contained file (no WAL) that may be copied.
void SealPreparedDemo(Store& db, const QString& county);
// Fills an empty store with a copy of a prepared file (SQLite: a page copy of the file; PostgreSQL:
// its rows), sets every account's password (or, Later, clears every hash), moves the dates of the day
// the file was made to today and checkpoints. False, with nothing changed, when the store is not
// empty or the file was not prepared for the store's schema and this county; the caller then
// generates the county.
bool CopyPreparedDemo(Store& db, const QString& file, const QString& county, const QString& password,
                      DemoPasswords passwords = DemoPasswords::Now);
// Puts a copy of a prepared file where a SQLite database is to be and none is yet: a file copy,
// made today's (see CopyPreparedDemo) with no account's hash, synced and renamed into place whole,
// so that an interrupted start leaves no half county. Opening it needs no schema to be made; the
// caller sets the passwords (SetDemoPasswords). alsoMake adds what the caller keeps beside the
// schema (tables of its own) to the copy before it is synced. False, with nothing left behind, when
// the path holds a file or the file was not prepared for the schema and the county.
bool PlacePreparedDemo(const QString& target, const QString& file, SchemaPtr schema, const QString& county,
                       const std::function<void(Store&)>& alsoMake = {});
// PlacePreparedDemo in two steps, so that the copy is under way before the schema is at hand: the
// constructor copies the file beside the target (when the target holds none), Place finishes and
// places it; a copy not placed is removed.
class PreparedDemoCopy {
public:
    PreparedDemoCopy(const QString& target, const QString& file);
    ~PreparedDemoCopy();
    PreparedDemoCopy(const PreparedDemoCopy&) = delete;
    PreparedDemoCopy& operator=(const PreparedDemoCopy&) = delete;
    bool Place(SchemaPtr schema, const QString& county, const std::function<void(Store&)>& alsoMake = {});

private:
    void Discard();
    QString m_target;
    QString m_part; // the copy beside the target, while there is one
};
// Moves what the WAL holds into the database file and empties the WAL (SQLite; nothing on others):
// a demo county written in one transaction would otherwise leave a WAL as large as the file.
void CheckpointDatabase(Store& db);

// A student of a demo county as its build writes him, with his school's name.
struct DemoStudent {
    QString Xh, Xm, Sfz, Xxdm, Xxmc, Njm, Bjbh, Bjmc, Xjfh, Bnbh, Hksxm;
};
// The students of a demo county in the order its build writes them, generated again without a
// database (another county's server needs them for the moves between the two).
QList<DemoStudent> DemoRoll(const QString& county);

// The check character of an 18-character identity-card number, as the record rule computes it.
using protocol::IdCardCheckChar;

} // namespace server
