#pragma once
// Calls of server procedures with the session's standard head. Every procedure's parameter array
// begins with the operation code, the user kind, the user id and the county code; the call goes
// to the session's application id on the login server unless an address names another one.
// Pages pass only what follows the head:
//
//   teqa::openProc(protocol::open_xs_jl::Proc, protocol::open_xs_jl::Entry, {school, bjbh, SysInfo.XN, SysInfo.XQ, grade});
//
// A procedure is called by its declaration (protocol/): the values must be as many as it
// declares, so a value added or dropped on one side fails at the call, naming the procedure. A
// long list is filled by name (protocol/Values.h).
#include "protocol/Procedure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace teqa {

// [op, user kind, user id, county code] followed by rest.
QVariantList sessionParams(int op, const QVariantList& rest = {});

// A declared procedure's whole array (the head included where it has one) must hold as many
// values as the declaration: AppError naming the procedure otherwise.
void checkParams(const protocol::Procedure& proc, const QVariantList& params);
// The data packet of a declared procedure called with its whole array, checked as above.
QByteArray openWhole(const protocol::Procedure& proc, const QVariantList& params, const QString& address = {});
// The strings of a declared procedure called with its whole array.
QStringList execWhole(const protocol::Procedure& proc, const QVariantList& params, const QString& address = {});

// The same for a declared procedure with the standard head; rest holds its declared values in order.
QVariantList sessionParams(const protocol::Procedure& proc, int op, const QVariantList& rest);
QByteArray openProc(const protocol::Procedure& proc, int op, const QVariantList& rest = {}, const QString& address = {});
QStringList execProc(const protocol::Procedure& proc, int op, const QVariantList& rest = {}, const QString& address = {});

} // namespace teqa
