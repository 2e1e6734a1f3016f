#pragma once
// The graduation area's server side: graduation or completion of a class, the diploma numbers,
// the destinations, and the county's criteria of senior-high graduation.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QDate>

namespace server {
class Store;
}

namespace server::procs {

class IndexKinds;

namespace graduation {
// Graduation destinations: BYQXM (key), BYQXSM, PY, XD (a "1" at character n when it applies to
// stage n), CANM ("0" a system row).
inline constexpr const char* kDestinationCode = "BYQX";

// The county's criteria of senior-high graduation, system settings read as integers: minimum
// compulsory credits, minimum of electives IA and IB together, minimum of elective II, and the
// most failed evaluation items, failed proficiency subjects and missed proficiency subjects.
struct Criterion {
    const char* Key;
    const char* Field; // the name the criteria row answers it under
    int Default;
};
inline constexpr Criterion kCriteria[] = {
    {"BY_XF_BX", "XF_BX", 116},  {"BY_XF_XXIAB", "XF_XXIAB", 22}, {"BY_XF_XXII", "XF_XXII", 6},
    {"BY_PJBJG", "PJBJG", 0},    {"BY_HKBJG", "HKBJG", 1},        {"BY_HKQKS", "HKQKS", 0},
};
// The graduation school year whose destinations are kept: the year just ended in the first term
// ("上"), the current one in the second.
QString DestinationYear(Store& db);

// The neighbour demo county's graduates of last school year: one class of its primary school.
inline constexpr int kNeighbourGraduateCount = 30;

// A demo graduate of last school year's sixth grade of a school, the n-th from 0 (30 to a class):
// what both demo counties know of him, the one that keeps his record and the one that admits him.
struct DemoGraduate {
    QString Xh, Name, Sfz, Bjbh, Bjmc;
    QString Town, Address; // his household's township and his home, in his own county
    QDate Birth;
    bool Male = false;
    int Seat = 0;
};
DemoGraduate DemoGraduateOf(const QString& county, const QString& school, int first, int n);
// The demo's identity-card number of a pupil born on the day, by serial and sex.
QString DemoSfz(const QString& county, const QDate& birth, int serial, bool male);
} // namespace graduation

void AddGraduationTables(Schema& schema);
void AddGraduationProcedures(ProcedureRegistry& registry);
// The index tree's level kinds of the area's pages.
void AddGraduationIndexKinds(IndexKinds& kinds);
void SeedGraduationDemo(Store& db);

} // namespace server::procs
