/*
 * Helpers for posting and saving code tables; they keep no state of their own.
 */
#include "admin/MbUtils.h"

#include "core/CheckMultiRecord.h"
#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/StdUtils.h"

#include "platform/dataset/ClientDataSet.h"

namespace MbUtils {

bool IsSystemRow(const TClientDataSet& ADataSet)
{
    // A table without CANM has no system rows, and an empty mark does not make one either.
    const TField* canm = ADataSet.FindField(QStringLiteral("CANM"));
    return canm && canm->AsString() == QLatin1String("0");
}

QString PinyinKey(const QString& AText, int ABytes)
{
    // ABytes limits the text that is read, the cut limits the key itself.
    return PinyinInitials(AText, ABytes).toUpper().left(6);
}

void CheckDuplicates(TClientDataSet& ADataSet, const QString& AField, const QString& ACaption)
{
    TCheckMultiRecord check;
    check.Check(ADataSet, {AField}, ACaption, {ckValue}, 0);
}

void RefreshCodeTable(const QString& ACode)
{
    // Without the data module there is no cache to refresh, and the call does nothing.
    if (MBDataModule)
        MBDataModule->RefreshCodeTable(ACode, true);
}

} // namespace MbUtils
