#pragma once
// The procedure registry: server procedures ("open_xs_cj_save", "pub_return_sys_config", ...)
// registered by name with their named parameter positions and an operation-code table. Every area
// adds its procedures in its module (server/procedures/<area>/). The registry is filled at
// start-up and only read afterwards, so Call may run on many threads at once.
//
// Dispatch (Call):
//   1. Find the procedure (names compare without regard to case); unknown: AppError.
//   2. Standard layout: the parameters are [op code, user kind, user id, county code, ...];
//      positions 1-3 must equal the session's UserKind, UserId and SXM, else the call is refused.
//      Free layout: no positions are fixed; the op code is 0.
//   3. The operation: the op-code table's row (none: "过程%1不支持操作%2"); a call made through
//      the other service operation than the row declares (a dataset through "exec", strings
//      through "open") is refused here, before anything runs.
//   4. The right gate (when set) sees the call and raises AppError to refuse it. A user of
//      another county (a session opened with a delegation ticket) reaches only procedures
//      registered as callable from another county: an op registered with the functions it serves
//      only with a ticket for one of them; a procedure open to other counties as a whole checks
//      the ticket's function itself. Either checks that caller's kind and unit itself: the gate's
//      grants are the county's own users'.
//   5. The handler runs with the session and the parameters; it takes identity from the session.
//      An operation that writes runs in one transaction: when it fails, nothing it wrote stays.
#include "protocol/Procedure.h"
#include "server/core/SessionContext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <map>
#include <source_location>

namespace server {

class Store;

enum class ParamLayout {
    Standard, // [op code, user kind, user id, county code, values...]
    Free,     // the procedure documents its own layout (e.g. [school code])
};

struct ProcedureDef;

// One call as a handler sees it.
struct ProcCall {
    Store& Db;
    const SessionContext& Session;
    QString Name;
    int OpCode = 0;
    QVariantList Params; // the whole array as sent (positions 0-3 included for Standard)
    const ProcedureDef* Def = nullptr;

    // Parameter i as text ("" when absent or null) and as an integer (AppError when absent or
    // not a whole number, naming the procedure and position).
    QString Text(int i) const;
    int Int(int i) const;
    bool Has(int i) const { return i >= 0 && i < Params.size(); }
    // The same by the name the procedure gave the position (AppError for a name it lacks, so a
    // misspelt name fails at once instead of reading nothing).
    QString Text(const QString& name) const;
    QString Text(const char* name) const { return Text(QLatin1String(name)); }
    QString Text(QLatin1String name) const;
    int Int(const char* name) const;
    // The value trimmed, refused (AppError naming it and the size) when longer than size
    // characters: a text is stored whole or not at all, never cut.
    QString TextWithin(const char* name, int size) const;
    QString TextWithin(const QString& name, int size) const;
    // The same refusal for a value read otherwise (an item of a list parameter), named by name.
    QString Within(const QString& name, const QString& text, int size) const;
    bool Has(const char* name) const { return Has(Position(QLatin1String(name))); }
    int Position(const QString& name) const;
    int Position(QLatin1String name) const;
};

// What a procedure answers: a dataset packet, a list of strings, or nothing.
struct ProcResult {
    enum Kind { None, Packet, Strings };
    Kind ResultKind = None;
    QByteArray Data;      // Packet
    QStringList Values;   // Strings
    // The call changed its caller's own password: the caller's session goes on with the new one
    // while every other session of the account has ended.
    bool RenewsSession = false;

    static ProcResult FromPacket(const QByteArray& packet);
    static ProcResult FromStrings(const QStringList& values);
    static ProcResult Empty() { return ProcResult(); }
};

using ProcHandler = std::function<ProcResult(const ProcCall&)>;

// The service operation a call comes through: "open" answers a data packet, "exec" strings or
// nothing.
enum class CallKind { Any, Open, Exec };

// The op code of a row that serves every op code the table lists no row for.
inline constexpr int kEveryOp = -2147483647 - 1;

// The system-log entry a writing op leaves: the event ("删除乡镇", at most 8 characters) and what
// it concerns (a code, a name). An empty event: the call wrote nothing worth an entry (a list
// that a free-layout procedure serves beside its writes).
struct LogEntry {
    QString Event;
    QString Record = {};
};
using LogEntryOf = std::function<LogEntry(const ProcCall&)>;

// One row of a procedure's operation-code table.
struct OpDef {
    int Op = 0;
    CallKind Kind = CallKind::Open;
    bool Writes = false; // runs in one transaction
    ProcHandler Handler;
    bool FromOtherCounty = false; // users of another county may call this op
    bool CountyChosen = false;    // position 3 names the county searched: the caller's or this server's
    QList<int> TicketFunctions = {}; // ... with a ticket for one of these functions
    QString RequiredRight = {};   // when set, the gate checks it in place of the procedure's
    QString File = {};            // the source file that registered it (the listing of procedures)
    LogEntryOf Log = {};          // a writing op's system-log entry (Logs)
};

struct ProcedureDef {
    QString Name;
    ProcHandler Handler; // serves every op code when Ops is empty (kind unchecked, one transaction)
    ParamLayout Layout = ParamLayout::Standard;
    QString RequiredRight; // the function right the rights gate checks; empty = none named
    QStringList Params = {}; // the names of the positions, from 0
    QList<OpDef> Ops = {};
    bool CallableFromOtherCounty = false;
    QString File = {}; // the source file that registered it
    const protocol::Procedure* Decl = nullptr; // what the client was told, when made from a declaration

    const OpDef* FindOp(int op) const;

    // Builders of the op-code table; each returns the definition for chaining. Free-layout
    // procedures register op 0.
    // Each records the source file that adds the op (where: left to its default).
    using Where = std::source_location;
    ProcedureDef& Open(int op, ProcHandler handler, Where where = Where::current());       // a packet; reads only
    ProcedureDef& OpenWrites(int op, ProcHandler handler, Where where = Where::current()); // a packet, after writing
    ProcedureDef& Exec(int op, ProcHandler handler, Where where = Where::current());       // strings or nothing; writes
    ProcedureDef& ExecReads(int op, ProcHandler handler, Where where = Where::current());  // strings; reads only
    // The same for several op codes served by one handler.
    ProcedureDef& Open(std::initializer_list<int> ops, const ProcHandler& handler, Where where = Where::current());
    ProcedureDef& OpenWrites(std::initializer_list<int> ops, const ProcHandler& handler, Where where = Where::current());
    ProcedureDef& Exec(std::initializer_list<int> ops, const ProcHandler& handler, Where where = Where::current());
    ProcedureDef& Named(const QStringList& params);
    // Users of another county may call it through a delegation ticket; its handlers check the
    // ticket's function (or serve every signed-in user).
    ProcedureDef& FromOtherCounty();
    // Only these ops of it (already in the table) through a delegation ticket, and only with a
    // ticket for one of the functions they serve.
    ProcedureDef& FromOtherCounty(std::initializer_list<int> ops, std::initializer_list<int> functions);
    // These ops (already in the table) carry in position 3 the county the caller chose to search,
    // which may be this server's county when the caller's is another.
    ProcedureDef& ChosenCounty(std::initializer_list<int> ops);
    // These ops (already in the table) need this right in place of the procedure's: one list
    // procedure may serve several functions.
    ProcedureDef& OpRight(std::initializer_list<int> ops, const QString& requiredRight);
    // These writing ops (already in the table) leave a system-log entry of this event whenever
    // they succeed and their handler wrote none itself; the second form names the entry from the
    // call (the record it concerns, or no entry for a call that wrote nothing).
    ProcedureDef& Logs(std::initializer_list<int> ops, const QString& event);
    ProcedureDef& Logs(std::initializer_list<int> ops, const LogEntryOf& entry);
    // The right the gate checks for the op.
    const QString& RightOf(int op) const;
};

// A procedure with the standard layout [op, kind, id, county, ...] and the right its callers need.
ProcedureDef Procedure(const QString& name, const QString& requiredRight, ParamLayout layout = ParamLayout::Standard,
                       std::source_location where = std::source_location::current());
// A procedure the client calls, with its name, layout and value names from its declaration.
ProcedureDef Procedure(const protocol::Procedure& decl, const QString& requiredRight,
                       std::source_location where = std::source_location::current());
// A source file as the listing of procedures names it: from "server/" on.
QString SourceFileName(const std::source_location& where);
// The names of the standard layout's first four positions.
QStringList StandardParamNames(const QStringList& more = {});

// The one answer to an op code that a procedure's table lacks.
[[noreturn]] void UnknownOperation(const ProcCall& call);

// Sees every call after the layout check; raises AppError to refuse it.
using RightGate = std::function<void(const ProcCall&, const ProcedureDef&)>;

// The refusal of a call whose function the caller does not hold (or his ticket does not name).
inline constexpr const char* kNoFunctionRightText = "您没有使用该功能的权限";

class ProcedureRegistry {
public:
    // A name registered twice raises AppError (two areas claiming one procedure).
    void Add(ProcedureDef def);
    void Add(const QString& name, ProcHandler handler, ParamLayout layout = ParamLayout::Standard,
             const QString& requiredRight = QString());
    const ProcedureDef* Find(const QString& name) const;
    // A procedure another area registered, for adding op codes of its own (AppError when absent).
    ProcedureDef& Extend(const QString& name);
    ProcedureDef& Extend(const protocol::Procedure& decl) { return Extend(QLatin1String(decl.Name)); }
    QStringList Names() const;
    void SetGate(RightGate gate);
    // Sees every call that writes, a delegated one too, inside the call's own transaction: what
    // it reads stands until the call's writes commit.
    void SetWriteGate(RightGate gate);
    // The system log of the ops registered with Logs: Written counts the entries this thread
    // wrote so far (a handler may write its own, with a better record), Write adds one; both run
    // inside the call's transaction, so the entry stands exactly when the write does.
    struct SystemLog {
        std::function<quint64()> Written;
        std::function<void(const ProcCall&, const LogEntry&)> Write;
    };
    void SetSystemLog(SystemLog log);

    // via: the service operation the call came through (Any: not checked, e.g. in tests).
    ProcResult Call(Store& db, const SessionContext& session, const QString& name,
                    const QVariantList& params, CallKind via = CallKind::Any) const;

private:
    std::map<QString, ProcedureDef> m_procs; // key: lower-case name
    RightGate m_gate;
    RightGate m_writeGate;
    SystemLog m_log;
};

} // namespace server
