#pragma once
// The make-up pages' calls: every make-up procedure's array begins with the op, the caller's kind
// and id and the county's exam region code (SXM2) in place of the county code.
#include <QByteArray>
#include <QString>
#include <QVariantList>

class TClientDataSet;

namespace protocol {
struct Procedure;
}

namespace hkbk {

// The procedure's answer for the op and the values after the head.
QByteArray Open(const protocol::Procedure& AProc, int AOp, const QVariantList& AValues);

// "open_hk_bksc" on a make-up subject; ASite is the site number of the ops that name one.
QByteArray OpenSites(const QString& ASubject, int AOp, const QString& ASite = QString());
// Appends to op 11's rows of HK_SC_BKKD the row of a school at a site, in the make-up term.
void AppendSiteRow(TClientDataSet& ARows, const QString& ASite, const QString& AName, const QString& AExamSchool, const QString& ASubject,
                   const QString& ASchoolYear, const QString& ATerm);

} // namespace hkbk
