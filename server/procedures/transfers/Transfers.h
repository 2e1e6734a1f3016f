#pragma once
// The transfers' area of the server: resumption after suspension and the moves of a student
// between schools of the county. Both are registrations of the status-change engine
// (server/procedures/statuschange/): the approval state is computed here, advanced by the other
// school's decision and then by the approval page, and the engine completes the move. Every
// registration is keyed by its GUID_ID: a repeat changes nothing and answers the current state.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"
#include "server/procedures/RowsQuery.h"

#include <functional>

namespace server {
class Store;
}

namespace server::procs {

void AddTransferTables(Schema& schema);
void AddTransferProcedures(ProcedureRegistry& registry);
void SeedTransferDemo(Store& db);

namespace moves {

inline constexpr const char* kResumptions = "XS_YD_FX_TMP";
inline constexpr const char* kWaitingElsewhere = "学生%1已有待审批的%2申请，不能重复登记";

void AddResumptionProcedures(ProcedureRegistry& registry);
void AddCountyMoveProcedures(ProcedureRegistry& registry);
void AddProvinceMoveProcedures(ProcedureRegistry& registry);
void AddArchiveMigration(ProcedureRegistry& registry);

// A list of one side's moves of the kinds (quoted ZXLXM values, the server's own text) at the
// school of the call, the sending (Y) or the receiving (X) side, under a further condition.
RowsQuery MoveList(const QString& types, bool sending, const QString& condition, bool byYear);

// The approval levels (central school, county, city: "1" required, "3" not) of one side of a
// move at the school for the move kind and grade.
QString SideLevels(Store& db, const QString& xxdm, const QString& zxlxm, const QString& njm);

// The approval state of an in-county move: the registering school agreed, the other school
// waits ("1"), the upper levels of the sending side by its transfer-out settings ("71"), the
// receiving central school by its transfer-in settings ("41"); the county and the city decide once,
// on the sending side.
QString CountyMoveState(Store& db, const QString& yxxdm, const QString& xxxdm, const QString& njm, bool bySender);

// The move between counties of the student that this server's side still has to finish: its
// GUID_ID, the other county and the own side's school; empty when there is none. A sending
// server's row ("72"/"73") when sending, else a receiving one's ("42"/"43").
struct OpenMove {
    QString Guid, OtherCounty, Xxdm, OtherXxdm;
    QString Xm; // the student's name as the receiving side registered him
    bool IsEmpty() const { return Guid.isEmpty(); }
};
OpenMove ApprovedMove(Store& db, const QString& xh, bool sending);

// Another kind of move whose archive "pub_open_move_stu" carries: the student's move of that kind
// on this side (sending or receiving) with the county named, Move empty when there is none. Done:
// this sending side has already let him go, so nothing is left to move. KeptTables stay where
// they are on both sides (their rows are neither cleared nor read nor admitted); a ticket of the
// other county must name one of Functions.
struct ArchiveMove {
    OpenMove Move;
    bool Done = false;
    QStringList KeptTables;
    QList<int> Functions;
};
using ArchiveMoveFinder = std::function<ArchiveMove(Store& db, const QString& xh, const QString& otherCounty, bool sending)>;
void AddArchiveMoveKind(ArchiveMoveFinder finder);

// A student number is unique within a county only: it begins with the school code, and the
// province gives each county its own codes, but nothing stops a county from using another's. A
// student coming in (a transfer, an admission, his archive) whose number one of this county's
// students already holds is refused with a text naming both, and is never merged into that
// student's record nor written over it. Empty when the number is free here; unless anyHolder
// (before anything of his came), a record of a school the county does not run, or one of his
// name, is his own archive arriving.
QString HeldNumberRefusal(Store& db, const QString& xh, const QString& incoming, bool anyHolder);
QString HeldNumberMessage(const QString& xh, const QString& incoming, const QString& holder);

// A user of the other county acts on a move between the counties only as a party to it: the
// other side's school (its school kinds, by the ticket's unit) or, where the approval page acts
// (bureaus), that county's bureau and central-school kinds. AppError otherwise.
enum class MoveParty { School, Bureau, Either };
void RequireMoveParty(const SessionContext& s, const QString& otherCounty, const QString& otherSchool, MoveParty party);

// A move's type on one side: "72"/"42" within a city (the first four characters of both counties
// agree), else "73"/"43".
QString MoveType(bool sendingSide, const QString& ysxm, const QString& xsxm);

// The name of the class of the grade at the school in the current term; AppError when it is not one.
QString GradeClassName(Store& db, const QString& xxdm, const QString& njm, const QString& bjbh);

// The classes (BJBH, BJMC) of the grade at the school in the current term.
QList<QVariantList> GradeClasses(Store& db, const QString& xxdm, const QString& njm);

} // namespace moves
} // namespace server::procs
