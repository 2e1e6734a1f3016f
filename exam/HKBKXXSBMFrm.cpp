/*
 * Reports a county's make-up candidates of one subject to the upper exam server, school by school.
 * AfterOpen picks the upper procedure and table and HandedOver the region code and term; both must
 * have run before OpenMakeupUpper is called. For each school ReportSchool reads the local and the
 * upper rows, and MergeIntoUpper turns the upper set into the local one and saves it.
 */
#include "exam/HKBKXXSBMFrm.h"

#include "core/DataUtils.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"
#include "protocol/ExamUpper.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace sb = protocol::open_hk_bk_sb;
namespace up = protocol::upper;
constexpr int kMakeupCountyFunction = 990002;

const teqa::PageDesc kMakeupCandidates = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_KS_BKXX_D",
    .Fields = {{"hkxxdm", "会考学校代码", ftString, 14}, {"xxmc", "学校名称", ftString, 60}, {"rs", "报名人数", ftInteger, 0}},
};

} // namespace

THKBKXXSBManForm::THKBKXXSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKBKXXSBManForm(AControlForm, AIndex, ASheet, &kMakeupCandidates, QStringLiteral("HK_KS_BKXX"))
{
}

// Lets a derived page bring its own list description and upper table while keeping the levels and
// the upper function set here.
THKBKXXSBManForm::THKBKXXSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                   const QString& AUpperTable)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, ADesc, kHkCountyMakeupLevels), m_upperTable(AUpperTable)
{
    UpperFunction = kMakeupCountyFunction;
}

void THKBKXXSBManForm::AfterOpen()
{
    THKSBBaseManForm::AfterOpen();
    const THkUpperTarget target = HkUpperTarget();
    MakeupProc = target.MakeupProc;
    // The suffix depends on the target: HK_KS_BKXX with the suffix _D becomes HK_KS_BKXX_D.
    TableName = m_upperTable + target.TableSuffix;
}

void THKBKXXSBManForm::HandedOver()
{
    THKSBBaseManForm::HandedOver();
    SXM2 = GetRegionCode2();
    GetHkMakeupTerm(StampYear, StampTerm);
}

// The row under the county's own region code is the total, which is why ShowSchoolDetail does
// nothing on it.
QString THKBKXXSBManForm::TotalCode() const { return SXM2; }

QByteArray THKBKXXSBManForm::LoadList() { return hkbk::Open(sb::Proc, sb::List, {QString(), QString(), CurNode.Level1Code}); }

QByteArray THKBKXXSBManForm::OpenMakeupUpper(int AOp, const QString& ASchool)
{
    RemoteServerDataModule->NoteRemoteCounty(SysInfo.HkUpperIP, UpperRegion, QStringLiteral("上级服务器"), false);
    // The scope lasts until the method returns, so the call below runs under UpperFunction.
    // MakeupProc is dereferenced and must have been set by AfterOpen.
    TRemoteServerDataModule::TFunctionScope scope(*RemoteServerDataModule, UpperFunction);
    return RemoteServerDataModule->OpenServerProc(*MakeupProc, {AOp, SysInfo.UserType, SysInfo.UserId, SXM2, ASchool, CurNode.Level1Code},
                                                  UpperAppId, SysInfo.HkUpperIP);
}

QByteArray THKBKXXSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name + BMData.StepCaption);
    return OpenMakeupUpper(up::MakeupCandidatesView);
}

void THKBKXXSBManForm::ShowSchoolDetail()
{
    const QString school = FieldText(cdsBMXX, "hkxxdm");
    if (school == SXM2)
        return;
    cdsCKSB.SetData(hkbk::Open(sb::Proc, sb::Detail, {QString(), school, CurNode.Level1Code}));
    CaptionView(cdsCKSB, {{QStringLiteral("scbh"), QStringLiteral("试场编号")}});
    ShowRecords(&dsCKSB, nullptr, QStringLiteral("%1%2补考报名详细情况表").arg(FieldText(cdsBMXX, "xxmc"), CurNode.Level1Name),
                QStringLiteral("关闭"));
}

void THKBKXXSBManForm::Report()
{
    TRun run(*this);
    if (UiSeams::MessageDlg(QStringLiteral("确实要上报补考考生的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖服务器上的数据。"),
                            CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    ReportSchools();
}

// A school without local rows still goes through the merge: its upper rows are deleted and the
// result is 0.
int THKBKXXSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    local.SetData(hkbk::Open(sb::Proc, sb::Rows, {QString(), AExamSchoolCode, CurNode.Level1Code}));
    upper.SetData(OpenMakeupUpper(up::MakeupCandidates, AExamSchoolCode));
    MergeIntoUpper(local, upper);
    return local.RecordCount();
}

// The upper rows become the school's: matched on number and subject, one the county no longer
// holds goes, each stamped with the make-up term.
void THKBKXXSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    // Both parts are needed, since one number can be registered for several subjects. With local
    // rows A and B and upper rows B and C, C is deleted, B is edited and A is appended.
    const QString key = QStringLiteral("KH;XKM");
    const auto keyOf = [](TClientDataSet& ds) { return QVariant(QVariantList{FieldText(ds, "KH"), FieldText(ds, "XKM")}); };
    // Next is called only for a row that stays: deleting already moves the cursor to the following
    // row, and a further step would skip it.
    AUpper.First();
    while (!AUpper.Eof()) {
        if (ALocal.Locate(key, keyOf(AUpper)))
            AUpper.Next();
        else
            AUpper.Delete();
    }
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        AUpper.Locate(key, keyOf(ALocal)) ? AUpper.Edit() : AUpper.Append();
        CopyRecordFields(ALocal, AUpper);
        // The stamp comes after the copy, so the make-up term replaces whatever the copied fields
        // put in ND and PC.
        SetFieldValues(AUpper, {QStringLiteral("ND"), QStringLiteral("PC")}, {Stamp("ND"), Stamp("PC")});
        AUpper.Post();
    }
    SaveUpper(AUpper);
}
