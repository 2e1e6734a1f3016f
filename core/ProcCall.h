#pragma once
// Calls of server procedures with the session's standard head. Every procedure's parameter array
// begins with the operation code, the user kind, the user id and the county code; the call goes
// to the session's application id on the login server unless an address names another one.
// Pages pass only what follows the head:
//
//   teqa::openProc(protocol::open_xs_jl::Proc, protocol::open_xs_jl::Entry, {school, bjbh, SysInfo.XN, SysInfo.XQ, grade});
//
// A declared procedure (protocol/) is called by its declaration: the values must be as many as
// it declares, so a value added or dropped on one side fails at the call, naming the procedure.
#include "protocol/Procedure.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace teqa {

// [op, user kind, user id, county code] followed by rest.
QVariantList sessionParams(int op, const QVariantList& rest = {});
// The data packet that proc answers for op and rest.
QByteArray openProc(const QString& proc, int op, const QVariantList& rest = {}, const QString& address = {});
// The strings that proc answers for op and rest.
QStringList execProc(const QString& proc, int op, const QVariantList& rest = {}, const QString& address = {});

// A declared procedure's whole array (the head included where it has one) must hold as many
// values as the declaration: AppError naming the procedure otherwise.
void checkParams(const protocol::Procedure& proc, const QVariantList& params);
// The data packet of a declared procedure called with its whole array, checked as above.
QByteArray openWhole(const protocol::Procedure& proc, const QVariantList& params, const QString& address = {});

// The same for a declared procedure with the standard head; rest holds its declared values in order.
QVariantList sessionParams(const protocol::Procedure& proc, int op, const QVariantList& rest);
QByteArray openProc(const protocol::Procedure& proc, int op, const QVariantList& rest, const QString& address = {});
QStringList execProc(const protocol::Procedure& proc, int op, const QVariantList& rest, const QString& address = {});

} // namespace teqa
