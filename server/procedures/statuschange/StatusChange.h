#pragma once
// The status changes' area of the server: the registrations of the one-step kinds (suspension,
// drop-out, death, other decrease, transfer out of the province, repeat and grade skip), the
// approval register with its decision log, the approval settings, and the procedures that
// register, list, decide and withdraw. The approval state is the server's alone: it is computed
// at registration from the settings and advanced only by the caller who is the next approver.
#include "server/core/ProcedureRegistry.h"
#include "server/core/Schema.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace server {
class Store;
struct SessionContext;
}

namespace server::procs {

void AddStatusChangeTables(Schema& schema);
void AddStatusChangeProcedures(ProcedureRegistry& registry);
// The codes every database holds from its start: the approval states (SPLX) and the move kinds
// (ZXLX) that the registrations, the approval and its settings name.
void EnsureStatusChangeCodes(Store& db);
void SeedStatusChangeDemo(Store& db);

namespace yd {

inline constexpr int kRegisterNode = 33; // "学籍变更登记"
inline constexpr int kApprovalNode = 40; // "学籍变更审批"
inline constexpr int kClassAdjustmentNode = 32; // "班级调整"

inline constexpr const char* kRegister = "XS_YD_SP_TMP";   // one row per registration in approval
inline constexpr const char* kDecisionLog = "XS_YD_SP_RZ"; // one row per decided position
inline constexpr const char* kSettings = "SYS_YD_SP_FZX";  // school x change kind x grade
inline constexpr const char* kTransferSettings = "SYS_YD_SP_ZX"; // school x transfer kind x grade
inline constexpr const char* kTransfers = "XS_YD_ZX_TMP";

inline constexpr const char* kOneSidedComplete = "33330000";
inline constexpr const char* kTwoSidedComplete = "33333333";

// One kind of one-step registration.
struct Kind {
    const char* Caption; // the hub's caption, also the name of the setting that switches the kind
    const char* Word;    // the kind word of the messages
    const char* Ydm;     // change-kind code (code table YD)
    const char* Table;   // registration table
    const char* Reason;  // the reason column
    const char* State;   // the student's state once complete ("" for a class move)
    const char* Zxlxm;   // the move kind of a row of XS_YD_ZX_TMP ("" for the other tables)
    bool Transfer;       // approval settings by move kind (SYS_YD_SP_ZX), else by change kind
    const char* FromState = "01"; // the student's state a completion requires
    bool ToClass = false;         // completes into the registration's class even with a State
    bool ByMove = false;          // completed when the archive has moved between two servers, not by the last decision
    bool Increase = false;        // a student who joins the roll: completion writes his record (YdIncrease.cpp)
};
const QList<Kind>& Kinds();
// The moves between schools and back from suspension (the transfers' area registers them); the
// engine completes them like the one-step kinds.
const QList<Kind>& SchoolMoveKinds();
// The students who join the county's roll: other increases and transfers in from outside the
// province (YdIncrease.cpp).
const QList<Kind>& IncreaseKinds();
// nullptr when no kind has the code.
const Kind* KindOf(const QString& ydm);
// The kinds whose registrations read the approval settings: the change kinds of SYS_YD_SP_FZX,
// or (transfers) the move kinds of SYS_YD_SP_ZX, the other-city sides of the moves between
// counties included; sorted.
QStringList ApprovalSettingKinds(bool transfers);

// A registration as it is written: its common values and the kind's own columns.
struct NewRegistration {
    QString Xh, Xxdm, Guid, State, Year, Term, Ybj, Bz, Reason;
    QVariant Ydrq; // as the store keeps a date
    QStringList Columns; // the kind's own
    QVariantList Values;
    QString Xxxdm, Ysxm, Xsxm; // a move's receiving school, and the counties of its two sides
    // A student whose record lies on another county's server: his name, grade and class as that
    // server sent them (empty: read from his record here).
    QString Xm, Njm, Bjbh, Bjmc, Xxmc;
};
// Writes the registration and its register row (the student's name, grade and class from his
// record; an empty Ybj: his class's name) and completes it when its state is complete. AppError
// when nothing was written.
void WriteRegistration(Store& db, const SessionContext& s, const Kind& kind, const NewRegistration& r);

// ---- The approval state (eight characters, see the settings viewer)
bool IsComplete(const QString& state);
bool IsRefused(const QString& state);
// The position (1..8) that decides next while nothing is refused: a school still to agree (1 or
// 5) before any upper level, else the lowest "1"; 0 when none.
int NextPosition(const QString& state);
// The state a new registration starts with: the school agreed, the upper levels "1" where the
// settings of the school, kind and grade require them, "0000" for the receiving side.
QString InitialState(Store& db, const Kind& kind, const QString& xxdm, const QString& njm);
// Whether the session may decide the record's next position (the school is in its scope).
bool IsNextApprover(Store& db, const SessionContext& s, int position, const QString& xxdm);

// A decision on the registration of the GUID: 3 agree, 2 refuse. The caller must be the next
// approver and sentState the stored state; the new state is answered. On completion the kind's
// effect is applied. Runs in the caller's transaction.
QString Decide(Store& db, const SessionContext& s, const QString& guid, const QString& sentState, int decision,
               const QString& opinion);
// Records the decision (3 agree, 2 refuse) of the position on the stored state: the register,
// the decision log, the kind's row; completes the change when the new state is complete. Answers
// the new state. The caller has checked who decides.
QString ApplyDecision(Store& db, const SessionContext& s, const QString& guid, const QString& stored, int position, int decision,
                      const QString& opinion);
// The completed change's effect on the student's record (state or class), the completed
// change's record and the change log.
void Complete(Store& db, const SessionContext& s, const QString& guid);

// A student's place: school, class and grade, with his auxiliary number.
struct ClassPlace {
    QString Xxdm, Bjbh, Bjmc, Njm;
    QString Xjfh = {}; // the one he leaves with
};
// Moves the student's record from his place into the class (a new auxiliary number when asked
// and the school's numbering allows one), logs the change and moves him in the classes' pupil
// counts of the current term. Answers the new auxiliary number ("" when it was kept).
QString MoveToClass(Store& db, const SessionContext& s, const QString& xh, const ClassPlace& from, const ClassPlace& to, bool newNumber);

// The classes a repeat (the grade below) or a grade skip (the grade above) may go to: BJBH, BJMC.
QList<QVariantList> TargetClasses(Store& db, const QString& xxdm, const QString& njm, bool repeat);

inline constexpr const char* kSchoolUserText = "学籍变更审核(批)只能由教育局和中心校用户使用，学校用户不能使用";
inline constexpr const char* kChangedStateText = "该学籍变更的审批状态已改变，请刷新后再审批!";
inline constexpr const char* kNotApproverText = "您不是该学籍变更当前的审批单位!";

// A date of a request ("yyyy/M/d" or "yyyy-M-d", time ignored) as the store keeps it; null when
// empty, AppError when not a date.
QVariant RequestDate(Store& db, const QString& text);
// Stores the receiving school's agreement to the move guid: its class, remark and the date it
// sent, any day that exists ("yyyy/M/d" or "yyyy-M-d"; none: the date stays), which becomes the
// move's date YDRQ while the request's date stays in SQRQ. AppError when the text is no date.
void StoreTransferAgreement(Store& db, const QString& guid, const QString& bjbh, const QString& xbj, const QString& bz,
                            const QString& dateText);
// Every column of a declared table as "r.<name>".
QStringList ColumnsOf(const QString& table);
// ColumnsOf, then the named columns of the record beside it (alias): where the table keeps one of
// them too, the record's value, else the table's.
QStringList ColumnsOf(const QString& table, const QString& alias, const QStringList& beside);

// A registration table: ID, XH, then the table's own columns, then AddRegistrationColumns.
TableDef& RegistrationTable(Schema& schema, const char* name);
void AddRegistrationColumns(TableDef& t);

// Kinds switched off for schools: only the bureau's users register them (AppError).
void RequireKindSwitchedOn(const ProcCall& call, const Kind& kind);
void RequireKindSwitchedOn(const ProcCall& call, const QString& caption);
// Withdraws the registration of the call's [14] GUID_ID: only the registering school's side, and
// only while the change waits or was refused (AppError otherwise).
void Withdraw(const ProcCall& call, const Kind& kind);

// An increase's completion: the student's record on the roll in the registration's class, with
// his numbers and photo. Answers the text of the completed change.
QString CompleteIncrease(Store& db, const SessionContext& s, const QString& guid, const Kind& kind);

// The registration call of an increase (the other-increase layout or the transfer-in one) as a
// page sends it: the record's fields by their column names, dates as "yyyy-MM-dd".
QVariantList IncreaseParams(bool otherIncrease, const SessionContext& s, const QString& xxdm, const QString& bjbh, const QString& xm,
                            const QString& xh, const QString& ybj, const QString& reason, const QString& sourceCounty, const QString& native,
                            const QVariantMap& record, const QString& guid);
// Runs a registration call of an increase (op 1); answers SPRESULT and SPLXM.
ProcResult RegisterIncrease(const ProcCall& call, bool otherIncrease);

void AddIncreaseTables(Schema& schema);
void AddIncreaseProcedures(ProcedureRegistry& registry);
void SeedIncreaseDemo(Store& db);
// Demo data: students in school of the school and grade that no status change names, from the
// back of the roll (the first pupils of a class stay for the other areas' walkthroughs).
QStringList FreeStudents(Store& db, const QString& xxdm, const QString& njm, int count);

void AddListProcedures(ProcedureRegistry& registry);
void AddClassMoveTables(Schema& schema);
void AddClassMoveProcedures(ProcedureRegistry& registry);
// A grade maximum that one class moved into the second primary school exceeds, and five
// adjustments and five class changes in the history.
void SeedClassMoveDemo(Store& db);
void AddRegistrationProcedures(ProcedureRegistry& registry);
void AddApprovalProcedures(ProcedureRegistry& registry);

} // namespace yd
} // namespace server::procs
