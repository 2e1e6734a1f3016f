#pragma once
// The procedure registry: server procedures ("open_xs_cj_save", "pub_return_sys_config", ...)
// registered by name with a handler. Every area adds its procedures in
// server/procedures/<area>.cpp. The registry is filled at start-up and only read afterwards, so
// Call may run on many threads at once.
//
// Dispatch (Call):
//   1. Find the procedure (names compare without regard to case); unknown: AppError.
//   2. Standard layout: the parameters are [op code, user kind, user id, county code, ...];
//      positions 1-3 must equal the session's UserKind, UserId and SXM, else the call is refused.
//      Free layout: no positions are fixed; the op code is 0.
//   3. The right gate (when set) sees the call and raises AppError to refuse it.
//   4. The handler runs with the session and the parameters; it takes identity from the session.
#include "SessionContext.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>

namespace server {

class Store;

enum class ParamLayout {
    Standard, // [op code, user kind, user id, county code, values...]
    Free,     // the procedure documents its own layout (e.g. [school code])
};

// One call as a handler sees it.
struct ProcCall {
    Store& Db;
    const SessionContext& Session;
    QString Name;
    int OpCode = 0;
    QVariantList Params; // the whole array as sent (positions 0-3 included for Standard)

    // Parameter i as text ("" when absent or null) and as an integer (AppError when absent or
    // not a whole number, naming the procedure and position).
    QString Text(int i) const;
    int Int(int i) const;
    bool Has(int i) const { return i >= 0 && i < Params.size(); }
};

// What a procedure answers: a dataset packet, a list of strings, or nothing.
struct ProcResult {
    enum Kind { None, Packet, Strings };
    Kind ResultKind = None;
    QByteArray Data;      // Packet
    QStringList Values;   // Strings

    static ProcResult FromPacket(const QByteArray& packet);
    static ProcResult FromStrings(const QStringList& values);
    static ProcResult Empty() { return ProcResult(); }
};

using ProcHandler = std::function<ProcResult(const ProcCall&)>;

struct ProcedureDef {
    QString Name;
    ProcHandler Handler;
    ParamLayout Layout = ParamLayout::Standard;
    QString RequiredRight; // the function right the rights gate checks; empty = none named
};

// Sees every call after the layout check; raises AppError to refuse it.
using RightGate = std::function<void(const ProcCall&, const ProcedureDef&)>;

class ProcedureRegistry {
public:
    // A name registered twice raises AppError (two areas claiming one procedure).
    void Add(ProcedureDef def);
    void Add(const QString& name, ProcHandler handler, ParamLayout layout = ParamLayout::Standard,
             const QString& requiredRight = QString());
    const ProcedureDef* Find(const QString& name) const;
    QStringList Names() const;
    void SetGate(RightGate gate);

    ProcResult Call(Store& db, const SessionContext& session, const QString& name,
                    const QVariantList& params) const;

private:
    std::map<QString, ProcedureDef> m_procs; // key: lower-case name
    RightGate m_gate;
};

} // namespace server
