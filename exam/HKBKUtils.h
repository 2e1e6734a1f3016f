#pragma once
// The make-up pages' calls: every make-up procedure's array begins with the op, the caller's kind
// and id and the county's exam region code (SXM2) in place of the county code.
#include <QByteArray>
#include <QString>
#include <QVariantList>

namespace protocol {
struct Procedure;
}

namespace hkbk {

// The procedure's answer for the op and the values after the head.
QByteArray Open(const protocol::Procedure& AProc, int AOp, const QVariantList& AValues);

} // namespace hkbk
