#pragma once
// The make-up exam on the server: a school's registrations, absences and paper orders (990001),
// the county's sites, seats and reserve (990002), the county's side of the make-up reports and
// the upper server's tables and procedures for them.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace server {
class Store;
}

namespace server::procs {

void AddExamMakeupTables(Schema& schema);
void AddExamMakeupProcedures(ProcedureRegistry& registry);
// The demo's make-up term at the first senior school: candidates with 历史 or 地理 E and absences
// in 信息技术, 历史 registered, ordered, sited and seated, 地理 without sites.
void SeedExamMakeup(Store& db, const QString& examSchool);

namespace exam {

inline constexpr int kMakeupSchoolNode = 990001; // 会考补考(学校)
inline constexpr int kMakeupCountyNode = 990002; // 会考补考(县)

inline constexpr const char* kMakeupRegistrations = "HK_KS_BKXX";
inline constexpr const char* kMakeupAbsences = "HK_BK_QKXX";
inline constexpr const char* kMakeupSites = "HK_SC_BKKD";
inline constexpr const char* kMakeupOrders = "HK_BK_SJYD";

inline constexpr const char* kOutsideMakeupPeriod = "不在补考报名时间内，不能修改补考信息！";
inline constexpr const char* kNoMakeupNeeded = "该考生的%1科目无需补考！";
inline constexpr const char* kSubjectSeated = "该学科已编排了试场，不能再对考点设置进行修改.\r\n如果修改必须先清空试场信息!";
inline constexpr const char* kNoSites = "未设置考点，请先设置考点再排试场";
inline constexpr const char* kAtAnotherSite = "%1,已在%2进行考试";
inline constexpr int kMakeupRoomSize = 30;

// The make-up term of the setting HK_BKXNXQ (school year, term); refused when it is not set or
// not in its form.
QPair<QString, QString> MakeupTerm(Store& db);
bool InMakeupPeriod(Store& db);

// One candidate's seat.
struct MakeupSeat {
    QString Kh;
    QString Scbh;
    QString Zwh;
};
// Seats of a subject's candidates: sites in order, each its schools' registrations in order. A
// site's first room takes the next serial after the rooms used so far (firstSerial for the first);
// the seats run on "01".."30" across a site's schools. Room numbers are characters 5-6 of the
// region code followed by the serial in three digits; more than 999 rooms is refused.
QList<MakeupSeat> SeatSites(const QString& sxm2, int firstSerial, const QList<QList<QStringList>>& sites);

} // namespace exam
} // namespace server::procs
