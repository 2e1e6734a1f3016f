#include "roll/PhotoStore.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "protocol/Roll.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QScopeGuard>

QByteArray OpenPhotoProc(int AOp, const QString& AXH, const QString& AXXDM, const QString& ABJBH, const QString& ANJM,
                         const QStringList& ALookup)
{
    return teqa::openProc(protocol::open_xs_jbxx::Proc, AOp,
                          {AXH, AXXDM, ABJBH, ANJM, QString(), SysInfo.XN, SysInfo.XQ, ALookup.value(0), ALookup.value(1),
                           ALookup.value(2), ALookup.value(3), QString()});
}

bool StorePhoto(TClientDataSet& APhoto, const QString& AXH, const QString& ANJM, const QByteArray& AJpeg, bool AQuiet,
                QString* ARefusal)
{
    QString lrr = SysInfo.UserName;
    QString lrrq = SysInfo.ServerDate;
    QString bs = QStringLiteral("1");
    QString guid = NewGuidString();
    if (!APhoto.IsEmpty()) {
        APhoto.First();
        lrr = APhoto.FieldByName(QStringLiteral("LRR"))->AsString();
        lrrq = APhoto.FieldByName(QStringLiteral("LRRQ"))->AsString();
        guid = APhoto.FieldByName(QStringLiteral("GUID_ID"))->AsString();
        bs = APhoto.FieldByName(QStringLiteral("BS"))->AsString();
        if (bs == QLatin1String("0"))
            bs = QStringLiteral("2");
        while (!APhoto.IsEmpty())
            APhoto.Delete();
        APhoto.MergeChangeLog();
    }
    APhoto.Append();
    SetFieldValues(APhoto,
                   {QStringLiteral("XH"), QStringLiteral("NJM"), QStringLiteral("BS"), QStringLiteral("LRR"), QStringLiteral("LRRQ"),
                    QStringLiteral("XGR"), QStringLiteral("XGRQ"), QStringLiteral("GUID_ID")},
                   {AXH, ANJM, bs, lrr, lrrq, SysInfo.UserName, SysInfo.ServerDate, guid});
    APhoto.FieldByName(QStringLiteral("ZP"))->SetAsBytes(AJpeg);
    APhoto.Post();
    if (!AQuiet) {
        RemoteServerDataModule->SaveClientDataV(QStringLiteral("XS_JBXX_ZP"), APhoto, SysInfo.AppId, false, QString());
        return true;
    }
    auto& reconcile = RemoteServerDataModule->OnReconcileError;
    const auto shown = reconcile;
    reconcile = [ARefusal](TClientDataSet&, TUpdateKind, int, const QString& message) {
        if (ARefusal)
            *ARefusal = message;
        return raSkip;
    };
    const auto restore = qScopeGuard([&reconcile, shown] { reconcile = shown; });
    try {
        RemoteServerDataModule->SaveClientDataV(QStringLiteral("XS_JBXX_ZP"), APhoto, SysInfo.AppId, false, QString());
    } catch (const SilentAbort&) {
        return false;
    }
    return true;
}

void LoadPhotoSchools(QComboBox* ACombo, TClientDataSet& AWork, const QString& ASchoolCode, const QString& ASchoolName)
{
    AWork.SetData(OpenPhotoProc(81, QString(), ASchoolCode));
    FillComboFromDataSet(ACombo, AWork, QStringLiteral("XXMC"), ASchoolName, QStringLiteral("XXDM"));
    ACombo->setEnabled(AWork.RecordCount() > 1);
}
