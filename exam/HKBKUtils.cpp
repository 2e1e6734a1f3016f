/*
 * Prefixes the make-up procedures' values with their common head and fills new site rows.
 * OpenSites is Open with the four values of the room procedure.
 */
#include "exam/HKBKUtils.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "exam/HKUnit.h"
#include "protocol/ExamMakeup.h"
#include "protocol/Procedure.h"

#include "platform/dataset/ClientDataSet.h"

namespace hkbk {

QByteArray Open(const protocol::Procedure& AProc, int AOp, const QVariantList& AValues)
{
    // OpenSites("041", 11, "02") thus sends 11, user type, user id, region code, "041", "02" and
    // two blanks.
    return teqa::openWhole(AProc, QVariantList{AOp, SysInfo.UserType, SysInfo.UserId, GetRegionCode2()} + AValues);
}

QByteArray OpenSites(const QString& ASubject, int AOp, const QString& ASite)
{
    return Open(protocol::open_hk_bksc::Proc, AOp, {ASubject, ASite, QString(), QString()});
}

void AppendSiteRow(TClientDataSet& ARows, const QString& ASite, const QString& AName, const QString& AExamSchool, const QString& ASubject,
                   const QString& ASchoolYear, const QString& ATerm)
{
    ARows.Append();
    // Names and values pair by position, not in parameter order. The row is only posted to ARows;
    // sending it is left to the caller.
    SetFieldValues(ARows, {QStringLiteral("kdbh"), QStringLiteral("xkm"), QStringLiteral("xn"), QStringLiteral("xq"), QStringLiteral("kd"),
                           QStringLiteral("hkxxdm"), QStringLiteral("lrr"), QStringLiteral("bs"), QStringLiteral("issend")},
                   {ASite, ASubject, ASchoolYear, ATerm, AName, AExamSchool, SysInfo.UserName, QStringLiteral("1"), QStringLiteral("1")});
    ARows.Post();
}

} // namespace hkbk
