/*
 * Offers the candidates who may register for a make-up and saves the ticked ones as registrations.
 * The server's answer is copied into AList behind a tick column, the shared multi-select dialog
 * edits those ticks, and on OK each ticked row becomes a new row of a second dataset. That dataset
 * is saved in one call, and only if it gained rows.
 */
#include "exam/SelBKKsFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "exam/HKBKUtils.h"
#include "exchange/SelectMoreFrm.h"
#include "protocol/ExamMakeup.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

namespace bk = protocol::open_hk_ks_bkxx;

int SelectMakeupCandidates(const QString& ASchoolCode, const QString& AExamSchoolCode, const QString& ASubjectCode,
                           const QString& ASchoolYear, const QString& ATerm, TClientDataSet& AList, bool& ASaved)
{
    // Set before the first server call, so a cancel, an error or an OK with nothing ticked reports
    // no save.
    ASaved = false;
    TClientDataSet offered;
    offered.SetData(hkbk::Open(bk::Proc, bk::Eligible, {ASchoolCode, AExamSchoolCode, ASubjectCode, QString()}));
    AList.Close();
    AList.FieldDefs().Clear();
    AddTickField(AList.FieldDefs());
    for (const auto& [name, size] : {std::pair{"KH", 12}, {"XM", 30}, {"SFZ", 18}, {"DD", 1}, {"XH", 20}})
        AList.FieldDefs().Add(QLatin1String(name), ftString, size);
    AList.CreateDataSet();
    for (const auto& [name, label] : {std::pair{"SELECT", "选择"}, {"KH", "考号"}, {"XM", "姓名"}, {"SFZ", "身份证"}, {"DD", "等第"}})
        AList.FieldByName(QLatin1String(name))->SetDisplayLabel(QString::fromUtf8(label));
    // XH is not shown, but the registration row needs it later.
    AList.FieldByName(QStringLiteral("XH"))->SetVisible(false);
    for (offered.First(); !offered.Eof(); offered.Next()) {
        AList.Append();
        for (const char* name : {"KH", "XM", "SFZ", "DD", "XH"})
            AList.FieldByName(QLatin1String(name))->SetAsString(FieldText(offered, name));
        SetTicked(AList, true);
        AList.Post();
    }
    // The copied rows become the list's base state instead of pending inserts.
    AList.MergeChangeLog();
    AList.First();
    const int result = ShowSelectMore(&AList, 2, QStringLiteral("E等及缺考考生"), QString(), QString(), true);
    if (result != QDialog::Accepted)
        return result;
    TClientDataSet rows;
    // This answer supplies the columns of the registration table; the new rows are appended to it.
    rows.SetData(hkbk::Open(bk::Proc, bk::Empty, {ASchoolCode, AExamSchoolCode, ASubjectCode, QString()}));
    for (AList.First(); !AList.Eof(); AList.Next()) {
        // A ticked row without a number is passed over silently.
        if (!Ticked(AList) || FieldText(AList, "KH").isEmpty())
            continue;
        rows.Append();
        // Names and values pair by position, so a field added to one list must be added at the
        // same place in the other.
        SetFieldValues(rows, {QStringLiteral("xh"), QStringLiteral("kh"), QStringLiteral("xkm"), QStringLiteral("xn"), QStringLiteral("xq"),
                              QStringLiteral("lrr"), QStringLiteral("lrrq"), QStringLiteral("bs"), QStringLiteral("issend")},
                       {FieldText(AList, "XH"), FieldText(AList, "KH"), ASubjectCode, ASchoolYear, ATerm, SysInfo.UserName,
                        SysInfo.ServerDate, QStringLiteral("1"), QStringLiteral("1")});
        rows.Post();
    }
    // Only the rows appended above count: 3 ticked out of 5 give 3 changes and one save.
    if (rows.ChangeCount() > 0) {
        RemoteServerDataModule->SaveClientData(QStringLiteral("hk_ks_bkxx"), rows, SysInfo.AppId, true, QString());
        ASaved = true;
    }
    return result;
}
