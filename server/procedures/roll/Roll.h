#pragma once
// The student roll's area of the server: the student record with its learning history and
// photo, the register's procedure "open_xs_jbxx", the rights tables that say what school staff
// may do with student records, and their demo rows.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace server {
class Store;
struct SessionContext;
struct ChangeRow;
}

namespace server::procs {

void AddRollTables(Schema& schema);
void AddRollProcedures(ProcedureRegistry& registry);
void SeedRollDemo(Store& db);
// The number faults of the demo's first primary grade, for the checks to find.
void SeedRollNumberFaults(Store& db);

namespace roll {

inline constexpr int kNode = 20; // the function "学生基本信息登记"
QString Right();

// ---- Tables
inline constexpr const char* kStudents = "XS_JBXX";
inline constexpr const char* kHistory = "XS_GRJL";
inline constexpr const char* kPhotos = "XS_JBXX_ZP";
inline constexpr const char* kGradeRights = "XS_JBXX_CONFIG_ADDDEL";
inline constexpr const char* kFieldRights = "XS_JBXX_CONFIG_EDIT";
inline constexpr const char* kPhotoRights = "XS_JBXX_CONFIG_ZP";
// Student numbers op 3 issued and no saved record uses yet.
inline constexpr const char* kIssuedNumbers = "XS_JBXX_NEWXH";

// ---- What school staff may do (the rights tables, read for the caller's kind)
// The bureau administrator is never restricted; administrators (and the central school and the
// bureau's users) are governed by the administrators' columns; a school user by both columns,
// since what the bureau forbids the administrators is forbidden to their users as well. A
// missing row or a value other than "0" allows.
enum class GradeAction { Add, Delete };
bool GradeAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, GradeAction action);
// Whether a field of a student of that school and grade may be changed while adding there is
// not allowed (the caller asks GradeAllows first: adding allows every field).
bool FieldAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& field);
// Whether the value pair of a rights row (administrators', users') allows the caller.
bool RowAllows(const SessionContext& s, const QVariant& adminValue, const QVariant& userValue);

// The student-record fields the field rights govern, with their labels.
struct GovernedField {
    const char* Name;
    const char* Label;
};
const QList<GovernedField>& GovernedFields();
QString FieldLabel(const QString& field);

// The "student" of a call (XS_JBXX): his school, grade and class, within the caller's school
// and class scope; AppError when there is no such student.
struct StudentPlace {
    QString Xxdm;
    QString Njm;
    QString Bjbh;
};
StudentPlace RequireStudent(const ProcCall& call);
StudentPlace RequireStudent(const ProcCall& call, const QString& xh);

// ---- Ops for many items (the photo import's groups of files)
// The items of the value, one a line; AppError beyond the most one call takes.
QStringList Items(const ProcCall& call, const QString& name);

// ---- Photos (RollPhotos.cpp)
// Whether the caller may change the student's photo: the add right of his grade, or else the
// student's photo right (a student without a photo-rights row allows).
bool PhotoAllows(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& xh);
// The checks of a photo row of a change set: the right and a JPEG of at most 300 by 420.
void CheckPhotoRow(Store& db, const SessionContext& s, const ChangeRow& row);
// What a stored photo must be, whoever saves it (the row content check of the photo tables).
void CheckPhotoContent(Store& db, const SessionContext& s, const ChangeRow& row);
// The photo's deletion, op 22 of "open_xs_jbxx".
ProcedureDef& AddPhotoOps(ProcedureDef& procedure);
inline constexpr int kMaxPhotoWidth = 300;
inline constexpr int kMaxPhotoHeight = 420;
// The demo's photos (RollDemoPhotos.cpp): a 300 by 420 JPEG portrait (one of a few drawings),
// the classes whose students all have one, and the seeding of those photos and of the photo
// rights.
QByteArray DemoPortrait(int variant);
QStringList DemoPhotoClasses(Store& db);
void SeedDemoPhotos(Store& db, const QVariant& today);

// ---- Settings and stages
// The required fields of a stage ("1" primary, "2" junior, "3" senior; vocational: a senior
// class that is not a general one) as ",SFZ,XZSM," (empty when none).
QString RequiredFields(Store& db, const QString& stage, bool vocational);
bool IsVocationalClass(const QString& njm, const QString& bjlxm);

// ---- Saving (RollSave.cpp)
void CheckStudentRow(Store& db, const SessionContext& s, const ChangeRow& row);
ProcResult NewStudentNumber(const ProcCall& call);
ProcResult DeleteStudent(const ProcCall& call);
// "open_xs_jbxx_import": one new student of the student import, checked as a new record of the
// register is; the server gives the numbers and the stamps.
ProcResult ImportStudent(const ProcCall& call);
// A new auxiliary number for a student who joins a class of the grade at the school (empty when
// the school's numbering base is incomplete).
QString NewClassAuxiliaryNumber(Store& db, const QString& xxdm, const QString& njm);
// The number within the class a pupil joining it keeps: his own (wanted) when no other pupil in
// school there holds it, else the next after the class's highest.
QString FreeClassNumber(Store& db, const QString& xxdm, const QString& bjbh, const QString& xh, const QString& wanted);
// A new student number of the school for a student of the grade, kept as issued (for the
// class) until a record uses it.
QString IssueStudentNumber(Store& db, const SessionContext& s, const QString& xxdm, const QString& njm, const QString& bjbh);
// The card number a compulsory-stage student gets with his auxiliary number (empty otherwise).
QString CardNumberFor(const QString& njm, const QString& xjfh);
// AppError when a mainland number is held in the county by a pupil or by a child in kindergarten
// other than the record checked (exceptXh of the register it is in): one child, one number,
// whichever register he is on.
enum class Register { Pupils, Children };
void RequireUniqueMainlandNumber(Store& db, const QString& sfz, const QString& exceptXh, Register in = Register::Pupils);
// The rules of a new student's record that the entry pages check (the register's, the increases'):
// the coded fields' code tables, the postcode, the counties' levels, the household relations, the
// local entry mode, 港澳台侨 and the kind against the class (njm, bjlxm), and the fields the class's
// stage requires (those the entry page marks from the same settings). AppError with the rule's message.
void RequireNewRecordRules(Store& db, const SessionContext& s, const QVariantMap& record, const QString& njm, const QString& bjlxm);
// The rules of a kindergarten child's record that its page checks: the coded fields' code tables,
// the postcode, the household county's level, the household relations and 港澳台侨 against the
// household county, each asked where `only` (the changed fields) names what it reads, or always
// when none is given. value answers a field of the record as it would be stored. AppError with
// the rule's message.
void RequireChildRecordRules(Store& db, const SessionContext& s, const ChangeRow& row, const std::function<QString(const char*)>& value,
                             const QStringList* only);
// The class's students in the order of their numbers within the class (op 1's layout), only
// those in school when inSchool.
QByteArray ClassStudents(Store& db, const QString& xxdm, const QString& bjbh, bool inSchool = false);
// One student's record as op 1 answers it.
QByteArray StudentRecord(Store& db, const QString& xh);

// ---- Numbers (RollNumbers.cpp)
// The prefix of a grade's numbers before their serial of Digits digits.
struct NumberPrefix {
    QString Prefix;
    int Digits = 0;
};
// The school's auxiliary-number base for the grade (an empty prefix when its base is incomplete).
NumberPrefix AuxiliaryBase(Store& db, const QString& xxdm, const QString& njm);
// Whether compulsory-stage auxiliary numbers follow the generated form.
bool CompulsoryRuleInForce(Store& db);
// The register's number operations of "open_xs_jbxx" and the two check procedures.
void AddNumberTables(Schema& schema);
void AddNumberOps(ProcedureDef& jbxx);
void AddNumberProcedures(ProcedureRegistry& registry);
// The class and student lists of the photo tools and the batch sheet (RollLists.cpp).
void AddListOps(ProcedureDef& jbxx);

} // namespace roll
} // namespace server::procs
