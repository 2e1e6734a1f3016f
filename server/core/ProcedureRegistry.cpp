#include "ProcedureRegistry.h"

#include <AppError.h>

namespace server {

QString ProcCall::Text(int i) const
{
    if (!Has(i) || !Params[i].isValid() || Params[i].isNull())
        return QString();
    return Params[i].toString();
}

int ProcCall::Int(int i) const
{
    bool ok = false;
    const int value = Has(i) ? Params[i].toString().trimmed().toInt(&ok) : 0;
    if (!ok)
        throw AppError(QStringLiteral("过程%1的第%2个参数必须是整数").arg(Name).arg(i + 1));
    return value;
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
    if (key.isEmpty() || !def.Handler)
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

ProcResult ProcedureRegistry::Call(Store& db, const SessionContext& session, const QString& name,
                                   const QVariantList& params) const
{
    const ProcedureDef* def = Find(name);
    if (!def)
        throw AppError(QStringLiteral("服务器上没有过程：%1").arg(name));

    ProcCall call{db, session, def->Name, 0, params};
    if (def->Layout == ParamLayout::Standard) {
        if (params.size() < 4)
            throw AppError(QStringLiteral("过程%1的参数不完整").arg(def->Name));
        call.OpCode = call.Int(0);
        // Identity comes from the session; a request that claims another one is refused.
        if (call.Text(1) != session.UserKind || call.Text(2) != session.UserId || call.Text(3) != session.SXM)
            throw AppError(QStringLiteral("调用过程%1的用户身份与当前登录用户不符，操作被拒绝").arg(def->Name));
    }
    if (m_gate)
        m_gate(call, *def);
    return def->Handler(call);
}

} // namespace server
