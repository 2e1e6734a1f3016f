/*
 * Turns a JPEG into a student's photo row and sends it to the server, and wraps the procedure
 * calls that read photo data. StorePhoto is the one-student path: PhotoKeep reads what must
 * survive from the old row, the local rows are cleared, and AppendPhotoRow builds the replacement.
 * The save then either uses the reconcile handler already installed on the shared remote module or
 * goes through SavePhotoRows, which swaps that handler for the length of one call.
 */
#include "roll/PhotoStore.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "protocol/Roll.h"
#include "protocol/Values.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/widgets/StdCtrlUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QScopeGuard>

// A lookup index past the end of ALookup yields an empty string, so callers may pass a short list
// or none. Year and term are taken from the session.
QByteArray OpenPhotoProc(int AOp, const QString& AXH, const QString& AXXDM, const QString& ABJBH, const QString& ANJM,
                         const QStringList& ALookup)
{
    return teqa::openProc(protocol::open_xs_jbxx::Proc, AOp,
                          protocol::Values<protocol::open_xs_jbxx::Proc>{
                              {"student", AXH}, {"school", AXXDM}, {"class", ABJBH}, {"grade", ANJM}, {"year", SysInfo.XN},
                              {"term", SysInfo.XQ}, {"SFZ", ALookup.value(0)}, {"XJFH", ALookup.value(1)},
                              {"BNBH", ALookup.value(2)}, {"XM", ALookup.value(3)}});
}

TPhotoKeep PhotoKeep(TClientDataSet* AStored)
{
    if (!AStored)
        return {SysInfo.UserName, SysInfo.ServerDate, NewGuidString(), QStringLiteral("1")};
    TPhotoKeep keep{AStored->FieldByName(QStringLiteral("LRR"))->AsString(), AStored->FieldByName(QStringLiteral("LRRQ"))->AsString(),
                    AStored->FieldByName(QStringLiteral("GUID_ID"))->AsString(), AStored->FieldByName(QStringLiteral("BS"))->AsString()};
    // Other flags pass through as they are: a stored "1" stays "1" and a stored "2" stays "2".
    if (keep.BS == QLatin1String("0"))
        keep.BS = QStringLiteral("2");
    return keep;
}

void AppendPhotoRow(TClientDataSet& APhoto, const QString& AXH, const QString& ANJM, const TPhotoKeep& AKeep,
                    const QByteArray& AJpeg)
{
    APhoto.Append();
    SetFieldValues(APhoto,
                   {QStringLiteral("XH"), QStringLiteral("NJM"), QStringLiteral("BS"), QStringLiteral("LRR"), QStringLiteral("LRRQ"),
                    QStringLiteral("XGR"), QStringLiteral("XGRQ"), QStringLiteral("GUID_ID")},
                   {AXH, ANJM, AKeep.BS, AKeep.LRR, AKeep.LRRQ, SysInfo.UserName, SysInfo.ServerDate, AKeep.GUID_ID});
    APhoto.FieldByName(QStringLiteral("ZP"))->SetAsBytes(AJpeg);
    APhoto.Post();
}

bool SavePhotoRows(TClientDataSet& APhoto,
                   const std::function<void(TClientDataSet& APhoto, int AErrorCode, const QString& AMessage)>& ARefused)
{
    // A reference to the module's own handler, so assigning to it changes what every save through
    // the module would call until it is put back.
    auto& reconcile = RemoteServerDataModule->OnReconcileError;
    const auto shown = reconcile;
    // Captures ARefused by reference, which holds because the handler is replaced again before
    // this function returns.
    reconcile = [&ARefused](TClientDataSet& data, TUpdateKind, int code, const QString& message) {
        ARefused(data, code, message);
        return raSkip;
    };
    // Restores the earlier handler on every way out, including exceptions other than SilentAbort,
    // which pass on to the caller.
    const auto restore = qScopeGuard([&reconcile, shown] { reconcile = shown; });
    try {
        RemoteServerDataModule->SaveClientDataV(QStringLiteral("XS_JBXX_ZP"), APhoto, SysInfo.AppId, false, QString());
    } catch (const SilentAbort&) {
        return false;
    }
    return true;
}

bool StorePhoto(TClientDataSet& APhoto, const QString& AXH, const QString& ANJM, const QByteArray& AJpeg, bool AQuiet,
                QString* ARefusal)
{
    TPhotoKeep keep = PhotoKeep(nullptr);
    if (!APhoto.IsEmpty()) {
        APhoto.First();
        // Must run before the deletes, as the old recorder, date and id are gone from the dataset
        // afterwards.
        keep = PhotoKeep(&APhoto);
        while (!APhoto.IsEmpty())
            APhoto.Delete();
        // Folds the deletes into the base data, so the change log holds just the row appended next
        // and no deletions.
        APhoto.MergeChangeLog();
    }
    AppendPhotoRow(APhoto, AXH, ANJM, keep, AJpeg);
    // On this path ARefusal is left untouched, and a failure that throws reaches the caller as the
    // exception, not as false.
    if (!AQuiet) {
        RemoteServerDataModule->SaveClientDataV(QStringLiteral("XS_JBXX_ZP"), APhoto, SysInfo.AppId, false, QString());
        return true;
    }
    return SavePhotoRows(APhoto, [ARefusal](TClientDataSet&, int, const QString& message) {
        if (ARefusal)
            *ARefusal = message;
    });
}

void LoadPhotoSchools(QComboBox* ACombo, TClientDataSet& AWork, const QString& ASchoolCode, const QString& ASchoolName)
{
    AWork.SetData(OpenPhotoProc(81, QString(), ASchoolCode));
    FillComboFromDataSet(ACombo, AWork, QStringLiteral("XXMC"), ASchoolName, QStringLiteral("XXDM"));
    // With one school or none the combo is disabled; two or more enable it.
    ACombo->setEnabled(AWork.RecordCount() > 1);
}
