#pragma once
// The admission of graduates into the next stage: what its procedures share. An admission is
// the graduate's graduation record marked admitted (SFLQ, LQ...) with its review state ZSSPM,
// two halves: the graduate's county's, then the admitting county's.
#include "server/core/ProcedureRegistry.h"
#include "server/procedures/ProcSupport.h"

#include <QString>
#include <QVariantList>

namespace server {
class Store;
}

namespace server::procs::graduation::admission {

// The right of function 37 (网上招生).
QString Right();

inline constexpr const char* kReviewCode = "ZSSP";
// A half of ZSSPM.
inline constexpr const char* kAwaiting = "00";
inline constexpr const char* kAwaitingCity = "01";
inline constexpr const char* kApproved = "11";
inline constexpr const char* kRefused = "22";
inline constexpr const char* kNoReview = "33";

// The states whose students the school may put into classes and enter into the roll.
bool FullyApproved(const QString& state);
bool Refused(const QString& state);
// Either half approved by a bureau: the school can no longer take the admission back.
bool Reviewed(const QString& state);
// The SQL conditions on "b.ZSSPM" of the three lists of the admitting school.
QString PendingSql();
QString RefusedSql();
QString ReviewedSql();
QString FullyApprovedSql();

// A refusal's reason as stored: at most 100 characters, never half of one.
QString ReasonText(const QString& text);

// The row columns of the admission lists over "XS_BYXX b LEFT JOIN XS_JBXX s ON s.XH = b.XH".
QList<AnswerColumn> RowColumns();
inline constexpr const char* kRowsFrom = "FROM XS_BYXX b LEFT JOIN XS_JBXX s ON s.XH = b.XH ";

// The stage whose graduates a new grade admits ("21": primary "1"; "31": junior "2"); "" for a
// grade that is not the first of the junior or senior stage.
QString LowerStage(const QString& grade);

// The grade's quota for the school year (-1: none) and the admissions that count against it
// (not refused).
int Quota(Store& db, const QString& xxdm, const QString& njm, const QString& year);
int AdmittedCount(Store& db, const QString& xxdm, const QString& njm, const QString& year);
// AppError when adding more admissions would pass the quota. Locks the quota row first, so that
// two admitters of one grade count one after the other.
void RequireQuota(Store& db, const QString& xxdm, const QString& njm, const QString& year, int adding, bool lock);

// One admission row as the writes read it.
struct AdmissionRow {
    int Id = 0;
    QString Xh, Xm, Guid, SourceCounty, School, Grade, Year, Class, State, Entered, Admitted;
    QString Released; // "是" once the graduate's county let his archive go
    // His roll row as it stands (XXDM, NJM, BJBH, BJMC, XSZT); empty when he has none here.
    QVariantList Roll;
};
// The admission row of the caller's county's admissions as FindAdmission reads it, by a condition
// on "b." over its binds; Id 0 when none.
AdmissionRow ReadAdmission(Store& db, const QString& where, const QVariantList& binds);
// The admission row ID of the caller's own county's admissions in his scope; none: Id 0.
AdmissionRow FindAdmission(const ProcCall& call, int id);

// The admitting school and its new grade as the call names them: a school in the caller's scope
// with the grade this school year.
struct Admitting {
    QString School, SchoolName, Grade, Year, Stage;
};
Admitting RequireAdmitting(const ProcCall& call);

// This county's code and current school year.
QString CountyOf(Store& db);
QString CurrentYearOf(Store& db);

// The two halves of a review state.
QString SourceHalf(const QString& state);
QString AdmittingHalf(const QString& state);

// Clears the admission row: this county's graduate is free again, another county's row goes.
void ReleaseAdmission(const ProcCall& call, const AdmissionRow& r);
// Writes a review state (with a refusal's reason; admitted "否" frees the graduate, and a refusal
// also drops his class), logged.
void SetReviewState(const ProcCall& call, const AdmissionRow& r, const QString& state, const QVariant& reason, bool admitted);

// The entry of a fully approved student in his class into the school's roll, by admission ID of
// XH: a graduate of this county, or (moved) another county's whose archive has arrived. Sent
// again it answers the same outcome without writing.
QString Enter(const ProcCall& call, bool moved);

void AddAdmissionProcedures(ProcedureRegistry& registry);
void AddAdmissionClassProcedures(ProcedureRegistry& registry);
void AddAdmissionReviewProcedures(ProcedureRegistry& registry);
// The steps that cross the county line, on either server, and the move of an admitted graduate's
// archive.
void AddAdmissionCountyProcedures(ProcedureRegistry& registry);
void SeedAdmissionCodes(Store& db);
void SeedAdmissionDemo(Store& db);

} // namespace server::procs::graduation::admission
