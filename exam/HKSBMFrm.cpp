#include "exam/HKSBMFrm.h"

#include "core/DataUtils.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "protocol/Exam.h"
#include "protocol/ExamUpper.h"
#include "shell/ShowRecordFrm.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace sb = protocol::open_hk_sb;
namespace up = protocol::upper;

const teqa::PageDesc kCandidates = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_KS_JBXX_D",
    .Fields = {{"xxmc", "学校名称", ftString, 60},
               {"njsm", "年级", ftString, 20},
               {"qsh", "起始号", ftString, 12},
               {"jsh", "结束号", ftString, 12},
               {"sks", "实考人数", ftInteger, 0},
               {"khs", "空号人数", ftInteger, 0},
               {"tskslb", "特殊考生列表", ftString, 200},
               {"hkxxdm", "", ftString, 10, teqa::ffHidden},
               {"njm", "", ftString, 2, teqa::ffHidden},
               {"xksm", "", ftString, 20, teqa::ffHidden}},
};

const teqa::PageDesc kRooms = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_SC_ZKXX_D",
    .Fields = {{"SCBH", "县考场编号", ftString, 10},
               {"XXMC", "考点", ftString, 60},
               {"KSLB", "考生列表", ftString, 400},
               {"QSH", "起始号", ftString, 12},
               {"JSH", "结束号", ftString, 12},
               {"SKS", "实考人数", ftInteger, 0},
               {"KHS", "空号数", ftInteger, 0},
               {"KHLB", "空号列表", ftMemo, 0},
               {"SCBH_S", "市考场编号", ftString, 10}},
};

// A number's serial as the windows name it: characters 2-5 of the window's text.
QString Bound(int AText) { return QString::number(AText).mid(1); }

QString Yes(const QString& AText)
{
    return UiSeams::MessageDlg(AText, CcUi::mtInformation, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes ? QStringLiteral("是")
                                                                                                                  : QString();
}

} // namespace

THKKsxxSBManForm::THKKsxxSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, &kCandidates, kHkSubjectLevels)
{
}

void THKKsxxSBManForm::AfterOpen()
{
    THKSBBaseManForm::AfterOpen();
    TableName = QStringLiteral("HK_KS_JBXX") + HkUpperTarget().TableSuffix;
}

QByteArray THKKsxxSBManForm::LoadList() { return OpenLocal(sb::List, {{}, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)}); }

QByteArray THKKsxxSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name);
    return OpenUpper(up::CandidatesView, {ReportGrade, ReportEntryYear, {}, {}, {}, CurNode.Level1Code.mid(2, 3)});
}

void THKKsxxSBManForm::ShowSchoolDetail()
{
    const QString school = FieldText(cdsBMXX, "hkxxdm");
    if (school == SysInfo.SXM)
        return;
    cdsCKSB.SetData(OpenLocal(sb::Detail, {{}, {}, school, {}, {}, CurNode.Level1Code.mid(2, 3)}));
    ShowRecords(&dsCKSB, nullptr, QStringLiteral("%1%2报名情况表").arg(FieldText(cdsBMXX, "xxmc"), CurNode.Level1Name), QStringLiteral("关闭"));
}

void THKKsxxSBManForm::Report()
{
    TRun run(*this);
    QString name, grade;
    if (!SelectHkGrade(name, grade))
        return;
    const QString year = GradeEntryYear(grade);
    if (Yes(QStringLiteral("确实要上报%1年级的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖您上次的信息。").arg(name)).isEmpty())
        return;
    ReportGrade = grade;
    ReportEntryYear = year;
    if (SysInfo.SXM == QLatin1String(kHkProvinceRegion))
        TableName = QStringLiteral("KS_JBXX_%1_s").arg(year);
    ReportSchools();
}

void THKKsxxSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    const QStringList head{ReportGrade, ReportEntryYear, AExamSchoolCode};
    local.SetData(OpenLocal(sb::MaxSerial, head));
    const int highest = local.IsEmpty() || FieldText(local, "maxlsh").isEmpty() ? 0 : FieldText(local, "maxlsh").toInt();
    // Windows 0000-0200, 0200-0400 ... up to 9800-9999; the servers take lower < serial <= upper.
    int t = 10000, u = 10200;
    for (;;) {
        if (Bound(t).toInt() >= highest)
            break;
        local.SetData(OpenLocal(sb::Window, head + QStringList{Bound(t), Bound(u)}));
        upper.SetData(OpenUpper(up::Candidates, head + QStringList{Bound(t), Bound(u)}));
        MergeIntoUpper(local, upper);
        t = u;
        u += 200;
        if (u == 20000)
            u = 19999;
        if (u > 20000)
            break;
    }
    // Above the last window the county holds nobody.
    upper.SetData(OpenUpper(up::Candidates, head + QStringList{Bound(t), QStringLiteral("9999")}));
    if (upper.IsEmpty())
        return;
    while (!upper.IsEmpty()) {
        upper.First();
        upper.Delete();
    }
    SaveUpper(upper);
}

void THKKsxxSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    DeleteUnmatched(ALocal, AUpper);
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        if (AUpper.Locate(QStringLiteral("KH"), FieldText(ALocal, "KH"))) {
            AUpper.Edit();
        } else {
            AUpper.Append();
            AUpper.FieldByName(QStringLiteral("KH"))->SetAsString(FieldText(ALocal, "KH"));
        }
        CopyRecordFields(ALocal, AUpper);
    }
    SaveUpper(AUpper);
}

THKScxxSBManForm::THKScxxSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, &kRooms, kHkSubjectLevels)
{
    actCK->setVisible(false);
    lblInfo->hide();
}

void THKScxxSBManForm::AfterOpen()
{
    THKSBBaseManForm::AfterOpen();
    TableName = QStringLiteral("HK_SC_ZKXX") + HkUpperTarget().TableSuffix;
}

QByteArray THKScxxSBManForm::LoadList() { return OpenLocal(sb::RoomList, {GradeCode, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)}); }

QByteArray THKScxxSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name + QStringLiteral("试场"));
    return OpenUpper(up::RoomsView, {GradeCode, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)});
}

void THKScxxSBManForm::Report()
{
    TRun run(*this);
    if (Yes(QStringLiteral("确实要上报试场的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖服务器上的数据。")).isEmpty())
        return;
    OpenUpper(up::RoomsBegin, {{}, {}, {}, {}, {}, SysInfo.HkUpperSxm});
    ReportSchools();
}

void THKScxxSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    local.SetData(OpenLocal(sb::RoomRows, {GradeCode, {}, AExamSchoolCode}));
    upper.SetData(OpenUpper(up::Rooms, {GradeCode, {}, AExamSchoolCode}));
    MergeIntoUpper(local, upper);
}

// The school's rooms of this term replace what it reported before: a room kept by its number is
// changed in place, one the county no longer has goes, a new one is added.
void THKScxxSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    const QString nd = Stamp("ND"), pc = Stamp("PC");
    const QString key = QStringLiteral("XKM;ZXZHLB;SCBH");
    const auto keyOf = [](TClientDataSet& ds) {
        return QVariant(QVariantList{FieldText(ds, "XKM"), FieldText(ds, "ZXZHLB"), FieldText(ds, "SCBH")});
    };
    AUpper.First();
    while (!AUpper.Eof()) {
        const bool thisTerm = FieldText(AUpper, "ND") == nd && FieldText(AUpper, "PC") == pc;
        if (thisTerm && !ALocal.Locate(key, keyOf(AUpper)))
            AUpper.Delete();
        else
            AUpper.Next();
    }
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        const bool found = AUpper.Locate(key, keyOf(ALocal)) && FieldText(AUpper, "ND") == nd && FieldText(AUpper, "PC") == pc;
        found ? AUpper.Edit() : AUpper.Append();
        CopyRecordFields(ALocal, AUpper);
        AUpper.Edit();
        SetFieldValues(AUpper, {QStringLiteral("HKSXM"), QStringLiteral("ND"), QStringLiteral("PC")}, {SysInfo.HkUpperSxm, nd, pc});
        AUpper.Post();
    }
    SaveUpper(AUpper);
}
