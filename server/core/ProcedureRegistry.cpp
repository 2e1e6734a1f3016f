/*
 * Turns a procedure name and a parameter list into one checked call of a registered handler. Each
 * area builds a definition through the chained builders, which reject bad rows at once, and hands
 * it to the registry, which keeps it under its lower-case name. A call then passes the layout,
 * identity, operation, kind and right checks in that order before its handler runs. A writing call
 * is also checked and logged inside a transaction that commits last, so an exception at any step
 * leaves without the commit. Handlers read their parameters through the call object, whose named
 * readers resolve a name to a position and then read by index.
 */
#include "server/core/ProcedureRegistry.h"

#include "server/core/CoreTables.h"
#include "server/core/Store.h"

#include "platform/dataset/AppError.h"
#include "protocol/TextRules.h"

#include <algorithm>

namespace server {

// An absent, invalid or null parameter and an empty text all come back as an empty string; a
// handler that must tell an absent one apart asks Has first.
QString ProcCall::Text(int i) const
{
    if (!Has(i) || !Params[i].isValid() || Params[i].isNull())
        return QString();
    return Params[i].toString();
}

int ProcCall::Int(int i) const
{
    // Reading by way of text accepts 12, "12" and " 12 " alike, while "1.5", an empty text or a
    // number beyond int leaves ok false. An absent position skips the conversion and leaves ok
    // false too, so it raises instead of passing as 0.
    bool ok = false;
    const int value = Has(i) ? Params[i].toString().trimmed().toInt(&ok) : 0;
    // The message counts positions from 1: a bad op code at index 0 is reported as parameter 1.
    if (!ok)
        throw AppError(QStringLiteral("过程%1的第%2个参数必须是整数").arg(Name).arg(i + 1));
    return value;
}

int ProcCall::Position(const QString& name) const
{
    // The position comes from the declared names, not from what was sent: a declared name past the
    // end of a short parameter list still resolves, and Text then gives an empty string while Int
    // raises. A name declared twice resolves to its first position.
    const int i = Def ? int(Def->Params.indexOf(name)) : -1;
    if (i < 0)
        throw AppError(QStringLiteral("过程%1没有参数%2").arg(Name, name));
    return i;
}

int ProcCall::Position(QLatin1String name) const
{
    const int i = Def ? int(Def->Params.indexOf(name)) : -1;
    if (i < 0)
        throw AppError(QStringLiteral("过程%1没有参数%2").arg(Name, name));
    return i;
}

QString ProcCall::Text(const QString& name) const
{
    return Text(Position(name));
}

QString ProcCall::Text(QLatin1String name) const
{
    return Text(Position(name));
}

QString ProcCall::TextWithin(const char* name, int size) const
{
    return TextWithin(QString::fromLatin1(name), size);
}

QString ProcCall::TextWithin(const QString& name, int size) const
{
    return Within(name, Text(name), size);
}

QString ProcCall::Within(const QString& name, const QString& text, int size) const
{
    // Trimming comes before measuring, so blanks around a value never count against its size, and
    // the caller gets the trimmed text to store.
    const QString trimmed = text.trimmed();
    if (protocol::TextTooLong(trimmed, size))
        throw AppError(QStringLiteral("过程%1的值%2：%3").arg(Name, name, protocol::TextTooLongMessage(QStringLiteral("内容"), size)));
    return trimmed;
}

int ProcCall::Int(const char* name) const
{
    return Int(Position(QLatin1String(name)));
}

void UnknownOperation(const ProcCall& call)
{
    throw AppError(QStringLiteral("过程%1不支持操作%2").arg(call.Name).arg(call.OpCode));
}

// An exact row wins wherever it stands in the table, so the loop goes on after meeting the
// kEveryOp row and falls back to it only at the end. Null when there is neither. The pointer leads
// into Ops, and adding a row may invalidate it.
const OpDef* ProcedureDef::FindOp(int op) const
{
    const OpDef* every = nullptr;
    for (const OpDef& o : Ops) {
        if (o.Op == op)
            return &o;
        if (o.Op == kEveryOp)
            every = &o;
    }
    return every;
}

namespace {

ProcedureDef& AddOp(ProcedureDef& def, int op, CallKind kind, bool writes, ProcHandler handler,
                    const std::source_location& where)
{
    // FindOp may answer with the kEveryOp row, which is no duplicate, hence the second comparison:
    // with only that row present, adding op 5 finds it, sees that its Op is not 5 and goes ahead.
    const OpDef* existing = def.FindOp(op);
    if ((existing && existing->Op == op) || !handler)
        throw AppError(QStringLiteral("过程%1的操作%2定义不正确").arg(def.Name).arg(op));
    OpDef o{op, kind, writes, std::move(handler)};
    o.File = SourceFileName(where);
    def.Ops.append(std::move(o));
    return def;
}

// The refusal of a call through the other service operation than its op declares.
void CheckKind(const ProcCall& call, CallKind declared, CallKind via)
{
    if (via == CallKind::Any || declared == CallKind::Any || via == declared)
        return;
    // Here the two kinds differ and neither is Any, so a call through exec can only have met a
    // dataset, and what remains below is an open call that met strings or nothing.
    if (via == CallKind::Exec)
        throw AppError(QStringLiteral("过程%1返回的是数据集").arg(call.Name));
    throw AppError(QStringLiteral("过程%1没有返回数据集").arg(call.Name));
}

// An empty result counts as Exec, so a handler that answers nothing is refused when the call came
// through open.
CallKind KindOf(const ProcResult& r)
{
    return r.ResultKind == ProcResult::Packet ? CallKind::Open : CallKind::Exec;
}

} // namespace

ProcedureDef& ProcedureDef::Open(int op, ProcHandler handler, Where where)
{
    return AddOp(*this, op, CallKind::Open, false, std::move(handler), where);
}

ProcedureDef& ProcedureDef::OpenWrites(int op, ProcHandler handler, Where where)
{
    return AddOp(*this, op, CallKind::Open, true, std::move(handler), where);
}

ProcedureDef& ProcedureDef::Exec(int op, ProcHandler handler, Where where)
{
    return AddOp(*this, op, CallKind::Exec, true, std::move(handler), where);
}

ProcedureDef& ProcedureDef::ExecReads(int op, ProcHandler handler, Where where)
{
    return AddOp(*this, op, CallKind::Exec, false, std::move(handler), where);
}

ProcedureDef& ProcedureDef::Open(std::initializer_list<int> ops, const ProcHandler& handler, Where where)
{
    // Passing where on keeps the registering file in each row; the default argument would name
    // this file instead. An op code listed twice raises at its second turn.
    for (int op : ops)
        Open(op, handler, where);
    return *this;
}

ProcedureDef& ProcedureDef::OpenWrites(std::initializer_list<int> ops, const ProcHandler& handler, Where where)
{
    for (int op : ops)
        OpenWrites(op, handler, where);
    return *this;
}

ProcedureDef& ProcedureDef::Exec(std::initializer_list<int> ops, const ProcHandler& handler, Where where)
{
    for (int op : ops)
        Exec(op, handler, where);
    return *this;
}

ProcedureDef& ProcedureDef::Named(const QStringList& params)
{
    // Replaces the whole list, the four standard names included: a standard-layout procedure has
    // to pass StandardParamNames with its own names appended, or every named position shifts by
    // four.
    Params = params;
    return *this;
}

ProcedureDef& ProcedureDef::FromOtherCounty()
{
    CallableFromOtherCounty = true;
    return *this;
}

ProcedureDef& ProcedureDef::FromOtherCounty(std::initializer_list<int> ops, std::initializer_list<int> functions)
{
    for (int op : ops) {
        // The search is for the exact row, not through FindOp, so naming an op without a row of
        // its own raises instead of opening the kEveryOp row, and with it every unlisted op, to
        // other counties.
        auto it = std::find_if(Ops.begin(), Ops.end(), [op](const OpDef& d) { return d.Op == op; });
        // An empty function list is refused because no ticket could ever match such a row.
        if (it == Ops.end() || functions.size() == 0)
            throw AppError(QStringLiteral("过程%1的操作%2定义不正确").arg(Name).arg(op));
        it->FromOtherCounty = true;
        it->TicketFunctions = QList<int>(functions);
    }
    return *this;
}

ProcedureDef& ProcedureDef::ChosenCounty(std::initializer_list<int> ops)
{
    for (int op : ops) {
        auto it = std::find_if(Ops.begin(), Ops.end(), [op](const OpDef& d) { return d.Op == op; });
        if (it == Ops.end())
            throw AppError(QStringLiteral("过程%1的操作%2定义不正确").arg(Name).arg(op));
        // Only widens the county comparison in Call; user kind and user id must still equal the
        // session's.
        it->CountyChosen = true;
    }
    return *this;
}

ProcedureDef& ProcedureDef::OpRight(std::initializer_list<int> ops, const QString& requiredRight)
{
    for (int op : ops) {
        auto it = std::find_if(Ops.begin(), Ops.end(), [op](const OpDef& d) { return d.Op == op; });
        if (it == Ops.end())
            throw AppError(QStringLiteral("过程%1的操作%2定义不正确").arg(Name).arg(op));
        it->RequiredRight = requiredRight;
    }
    return *this;
}

ProcedureDef& ProcedureDef::Logs(std::initializer_list<int> ops, const QString& event)
{
    return Logs(ops, [event](const ProcCall&) { return LogEntry{event}; });
}

ProcedureDef& ProcedureDef::Logs(std::initializer_list<int> ops, const LogEntryOf& entry)
{
    for (int op : ops) {
        auto it = std::find_if(Ops.begin(), Ops.end(), [op](const OpDef& d) { return d.Op == op; });
        // Reading ops are refused because Call returns from them before it reaches the log step,
        // so their entry would never be written.
        if (it == Ops.end() || !it->Writes)
            throw AppError(QStringLiteral("过程%1的操作%2定义不正确").arg(Name).arg(op));
        it->Log = entry;
    }
    return *this;
}

const QString& ProcedureDef::RightOf(int op) const
{
    const OpDef* d = FindOp(op);
    // An empty right on the row means the procedure's own, so OpRight with an empty text does not
    // lift the requirement.
    return d && !d->RequiredRight.isEmpty() ? d->RequiredRight : RequiredRight;
}

QString SourceFileName(const std::source_location& where)
{
    const QString file = QString::fromUtf8(where.file_name());
    // The last match counts: "/srv/server/build/server/core/A.cpp" becomes "server/core/A.cpp". A
    // path without it is kept whole.
    const qsizetype at = file.lastIndexOf(QLatin1String("server/"));
    return at < 0 ? file : file.mid(at);
}

ProcedureDef Procedure(const QString& name, const QString& requiredRight, ParamLayout layout, std::source_location where)
{
    ProcedureDef def;
    def.Name = name;
    def.File = SourceFileName(where);
    def.Layout = layout;
    def.RequiredRight = requiredRight;
    if (layout == ParamLayout::Standard)
        def.Params = StandardParamNames();
    return def;
}

ProcedureDef Procedure(const protocol::Procedure& decl, const QString& requiredRight, std::source_location where)
{
    ProcedureDef def = Procedure(QLatin1String(decl.Name), requiredRight,
                                 decl.FreeLayout ? ParamLayout::Free : ParamLayout::Standard, where);
    // Value names follow those the layout gave: the first stands at position 4 in the standard
    // layout and at 0 in the free one.
    for (const char* value : decl.Values)
        def.Params << QLatin1String(value);
    // Only the address is kept, so the declaration must outlive the definition and its copies.
    def.Decl = &decl;
    return def;
}

QStringList StandardParamNames(const QStringList& more)
{
    return QStringList{QStringLiteral("op"), QStringLiteral("kind"), QStringLiteral("id"), QStringLiteral("county")} + more;
}

ProcResult ProcResult::FromPacket(const QByteArray& packet)
{
    ProcResult r;
    r.ResultKind = Packet;
    r.Data = packet;
    return r;
}

ProcResult ProcResult::FromStrings(const QStringList& values)
{
    ProcResult r;
    r.ResultKind = Strings;
    r.Values = values;
    return r;
}

void ProcedureRegistry::Add(ProcedureDef def)
{
    const QString key = def.Name.toLower();
    // A definition needs a name and something to run. Once it has op rows, Call uses only these
    // and its Handler no longer runs.
    if (key.isEmpty() || (!def.Handler && def.Ops.isEmpty()))
        throw AppError(QStringLiteral("过程定义不完整：%1").arg(def.Name));
    if (m_procs.count(key))
        throw AppError(QStringLiteral("过程%1重复注册").arg(def.Name));
    m_procs.emplace(key, std::move(def));
}

void ProcedureRegistry::Add(const QString& name, ProcHandler handler, ParamLayout layout,
                            const QString& requiredRight)
{
    Add(ProcedureDef{name, std::move(handler), layout, requiredRight});
}

const ProcedureDef* ProcedureRegistry::Find(const QString& name) const
{
    const auto it = m_procs.find(name.toLower());
    return it == m_procs.end() ? nullptr : &it->second;
}

// The reference stays valid while other procedures are added, since map entries do not move.
// Changing the definition once calls are running would race with them, as Call reads it without a
// lock.
ProcedureDef& ProcedureRegistry::Extend(const QString& name)
{
    const auto it = m_procs.find(name.toLower());
    if (it == m_procs.end())
        throw AppError(QStringLiteral("服务器上没有过程：%1").arg(name));
    return it->second;
}

QStringList ProcedureRegistry::Names() const
{
    QStringList names;
    for (const auto& entry : m_procs)
        names.append(entry.second.Name);
    return names;
}

void ProcedureRegistry::SetGate(RightGate gate)
{
    m_gate = std::move(gate);
}

void ProcedureRegistry::SetWriteGate(RightGate gate)
{
    m_writeGate = std::move(gate);
}

void ProcedureRegistry::SetSystemLog(SystemLog log)
{
    m_log = std::move(log);
}

ProcResult ProcedureRegistry::Call(Store& db, const SessionContext& session, const QString& name,
                                   const QVariantList& params, CallKind via) const
{
    const ProcedureDef* def = Find(name);
    if (!def)
        throw AppError(QStringLiteral("服务器上没有过程：%1").arg(name));

    const SettingsScope settings(db);
    // Takes the registered spelling of the name, so messages do not depend on how the caller wrote
    // it. The op code stays 0 for the free layout.
    ProcCall call{db, session, def->Name, 0, params, def};
    const bool standard = def->Layout == ParamLayout::Standard;
    if (standard) {
        if (params.size() < 4)
            throw AppError(QStringLiteral("过程%1的参数不完整").arg(def->Name));
        call.OpCode = call.Int(0);
    }
    // Looked up before the identity check because that check needs the row's CountyChosen; a
    // missing row is reported only after the identity has passed.
    const OpDef* op = def->Ops.isEmpty() ? nullptr : def->FindOp(call.OpCode);
    if (standard) {
        // Identity comes from the session; a request that claims another one is refused. A
        // search of a chosen county names the county it searches, which only this server's own
        // may stand for: the answer is this server's rows whatever the text says.
        const QString county = call.Text(3);
        // For a session of county 1001 on a server configured as 1002, an ordinary op accepts 1001
        // only, and a CountyChosen op accepts 1001 and 1002 but still refuses 1003.
        const bool countyOk = county == session.SXM
                              || (op && op->CountyChosen
                                  && county == SettingsScope::Value(db, QLatin1String(core::kCfgCounty)).toString());
        if (call.Text(1) != session.UserKind || call.Text(2) != session.UserId || !countyOk)
            throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(def->Name));
    }
    if (!def->Ops.isEmpty()) {
        if (!op)
            UnknownOperation(call);
        CheckKind(call, op->Kind, via);
    }
    // A delegated session never reaches the right gate. A row with its own ticket functions is
    // held to them even when the whole procedure is open to other counties.
    if (session.Delegated()) {
        if (op && op->FromOtherCounty) {
            // A ticket serves the function it names: a ticket for another (or for none) does not
            // reach an op of this one.
            if (!op->TicketFunctions.contains(session.DelegatedFunction))
                throw AppError(QString::fromUtf8(kNoFunctionRightText));
        } else if (!def->CallableFromOtherCounty) {
            throw AppError(QStringLiteral("过程%1不能由其他县区调用").arg(def->Name));
        }
    } else if (m_gate) {
        m_gate(call, *def);
    }
    // A reading op ends here, without transaction, write gate or log entry; an op registered as
    // reading must therefore not write.
    if (op && !op->Writes)
        return op->Handler(call);
    // What the procedure wrote stays only when it answers as the operation asked.
    Transaction tx(db);
    if (m_writeGate)
        m_writeGate(call, *def);
    const bool logged = op && op->Log && m_log.Written && m_log.Write;
    const quint64 entriesBefore = logged ? m_log.Written() : 0;
    ProcResult result = op ? op->Handler(call) : def->Handler(call);
    // A procedure without op rows, or a row of kind Any, shows its kind only in its result; a
    // mismatch raises before the commit, so the writes do not stay.
    CheckKind(call, KindOf(result), via);
    // An unchanged count means the handler logged nothing itself: 7 before and 7 after adds the
    // op's entry, 7 and then 8 leaves the handler's own as the only one.
    if (logged && m_log.Written() == entriesBefore) {
        const LogEntry entry = op->Log(call);
        if (!entry.Event.isEmpty())
            m_log.Write(call, entry);
    }
    tx.Commit();
    return result;
}

} // namespace server
