#pragma once
// The check of a declared procedure against the server's registry, for the declarations
// (server_tests) and the described pages that open them (app_tests).
#include "protocol/Procedure.h"
#include "server/core/ProcedureRegistry.h"

#include <QStringList>

#include <vector>

namespace contract {

// What the server lacks of decl and of the ops its caller uses; empty when they agree.
inline QStringList Disagreements(const server::ProcedureRegistry& registry, const protocol::Procedure& decl,
                                 const std::vector<int>& ops, const QString& caller)
{
    const QString name = QLatin1String(decl.Name);
    const server::ProcedureDef* def = registry.Find(name);
    if (!def || def->Name != name)
        return {QStringLiteral("%1: the server has no procedure %2").arg(caller, name)};
    QStringList found;
    for (int op : ops) {
        const server::OpDef* o = def->FindOp(op);
        // A row for every op answers the declared ones too.
        if (!o || (o->Op != op && o->Op != server::kEveryOp))
            found << QStringLiteral("%1: %2 does not answer op %3").arg(caller, name).arg(op);
    }
    QStringList declared = decl.FreeLayout ? QStringList() : server::StandardParamNames();
    for (const char* value : decl.Values) {
        // A value is read by its name: a second one of the same name could never be read.
        if (declared.contains(QLatin1String(value)))
            found << QStringLiteral("%1: %2 declares %3 twice").arg(caller, name, QLatin1String(value));
        declared << QLatin1String(value);
    }
    if (def->Params != declared)
        found << QStringLiteral("%1: %2 reads [%3], the client sends [%4]")
                     .arg(caller, name, def->Params.join(QLatin1Char(' ')), declared.join(QLatin1Char(' ')));
    return found;
}

} // namespace contract
