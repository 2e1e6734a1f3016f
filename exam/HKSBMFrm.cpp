/*
 * Copies one kind of the county's exam rows per page into the upper server's tables: candidates,
 * exam rooms, transfers out and in, or paper orders. A page's Report holds a TRun guard, asks for
 * confirmation and then lets ReportSchools call ReportSchool for each school; the orders page
 * merges one county-wide set instead. Either way a local and an upper data set are opened for the
 * same selection and handed to MergeIntoUpper, which makes the upper rows match the local ones and
 * saves them. Both sets must cover the same range, since upper rows without a local partner are
 * deleted.
 */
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

// The hidden hkxxdm has to stay in the list although it is not displayed: ShowSchoolDetail reads
// the chosen row's school from it.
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

const teqa::PageDesc kReportRooms = {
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
QString BoundText(int AText) { return QString::number(AText).mid(1); }

// Answers a text, not a bool: anything but the Yes button gives an empty string, which callers
// test with isEmpty() to give up the report.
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
    // The upper table has the page table's name with another ending: the _D of HK_KS_JBXX_D gives
    // way to the suffix of the current upper target.
    TableName = QStringLiteral("HK_KS_JBXX") + HkUpperTarget().TableSuffix;
}

QByteArray THKKsxxSBManForm::LoadList() { return OpenLocal(sb::List, {{}, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)}); }

QByteArray THKKsxxSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name);
    // The view follows the grade of the last confirmed report, not a grade of the node; before a
    // first report both grade texts go out empty.
    return OpenUpper(up::CandidatesView, {ReportGrade, ReportEntryYear, {}, {}, {}, CurNode.Level1Code.mid(2, 3)});
}

void THKKsxxSBManForm::ShowSchoolDetail()
{
    const QString school = FieldText(cdsBMXX, "hkxxdm");
    // The county's own row carries SysInfo.SXM in place of a school's code, and this page has no
    // county-wide detail to open for it.
    if (school == SysInfo.SXM)
        return;
    cdsCKSB.SetData(OpenLocal(sb::Detail, {{}, {}, school, {}, {}, CurNode.Level1Code.mid(2, 3)}));
    CaptionView(cdsCKSB);
    ShowRecords(&dsCKSB, nullptr, QStringLiteral("%1%2报名情况表").arg(FieldText(cdsBMXX, "xxmc"), CurNode.Level1Name), QStringLiteral("关闭"));
}

void THKKsxxSBManForm::Report()
{
    // Taken before the first dialog, so the actions are already off while the grade and the
    // confirmation are being asked; each early return releases them through the destructor.
    TRun run(*this);
    QString name, grade;
    if (!SelectHkGrade(name, grade))
        return;
    const QString year = GradeEntryYear(grade);
    if (Yes(QStringLiteral("确实要上报%1年级的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖您上次的信息。").arg(name)).isEmpty())
        return;
    // Stored only after the confirmation, so a cancelled report leaves UpperView on the grade
    // reported before. ReportSchool reads both members, hence they must be set ahead of
    // ReportSchools.
    ReportGrade = grade;
    ReportEntryYear = year;
    // For the province's own region the table is named by entry year and replaces the name set in
    // AfterOpen: year 2023 gives KS_JBXX_2023_s.
    if (SysInfo.SXM == QLatin1String(kHkProvinceRegion))
        TableName = QStringLiteral("KS_JBXX_%1_s").arg(year);
    ReportSchools();
}

// Walks the school's serials in windows up to its highest one, merging and saving each window by
// itself, then deletes what the upper server holds beyond. With 350 as the highest serial it
// merges 0000-0200 and 0200-0400, then clears 0400-9999. A school without candidates skips the
// loop, has 0000-9999 cleared and answers 0.
int THKKsxxSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    int rows = 0;
    const QStringList head{ReportGrade, ReportEntryYear, AExamSchoolCode};
    local.SetData(OpenLocal(sb::MaxSerial, head));
    // No row and a blank maxlsh both count as 0, which means the school has no candidates.
    const int highest = local.IsEmpty() || FieldText(local, "maxlsh").isEmpty() ? 0 : FieldText(local, "maxlsh").toInt();
    // Windows 0000-0200, 0200-0400 ... up to 9800-9999; the servers take lower < serial <= upper.
    int t = 10000, u = 10200;
    for (;;) {
        // The lower bound is exclusive, so a window starting at the highest serial would be empty:
        // with 400 as the highest, the run ends after 0200-0400.
        if (BoundText(t).toInt() >= highest)
            break;
        local.SetData(OpenLocal(sb::Window, head + QStringList{BoundText(t), BoundText(u)}));
        rows += local.RecordCount();
        // Must ask for the same bounds as the local call above. A wider upper window would bring
        // in candidates missing from the local set, and the merge would delete them.
        upper.SetData(OpenUpper(up::Candidates, head + QStringList{BoundText(t), BoundText(u)}));
        MergeIntoUpper(local, upper);
        // The old upper bound becomes the new lower one; as lower bounds are exclusive, serial
        // 0200 belongs to the first window alone.
        t = u;
        u += 200;
        // BoundText(20000) would read "0000", so the last window is cut to 9999, the highest
        // serial four digits can hold.
        if (u == 20000)
            u = 19999;
        // Reached after the window 9800-9999, when t is 19999 and u 20199. The closing call then
        // asks for 9999-9999, a range that holds no serial.
        if (u > 20000)
            break;
    }
    // Above the last window the county holds nobody.
    upper.SetData(OpenUpper(up::Candidates, head + QStringList{BoundText(t), QStringLiteral("9999")}));
    if (upper.IsEmpty())
        return rows;
    // Deleting shrinks the set, so the loop returns to the first row each time until none is left;
    // the deletions go up together in the one save below.
    while (!upper.IsEmpty()) {
        upper.First();
        upper.Delete();
    }
    SaveUpper(upper);
    return rows;
}

// Matches on KH within one window. Unmatched upper rows go first, then each local row edits its
// partner or is appended; an empty local window therefore empties the upper one.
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

// The two pages without a ShowSchoolDetail of their own, this one and the paper orders, hide actCK
// and the info label.
THKScxxSBManForm::THKScxxSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, &kReportRooms, kHkSubjectLevels)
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
    // Sent once per run, after the confirmation and before the first school's rows; its answer is
    // not used.
    OpenUpper(up::RoomsBegin, {{}, {}, {}, {}, {}, SysInfo.HkUpperSxm});
    ReportSchools();
}

// The merge runs even when the county has no rooms for the school, so that rooms it reported
// earlier this term are removed; the answer is then 0.
int THKScxxSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    local.SetData(OpenLocal(sb::RoomRows, {GradeCode, {}, AExamSchoolCode}));
    upper.SetData(OpenUpper(up::Rooms, {GradeCode, {}, AExamSchoolCode}));
    MergeIntoUpper(local, upper);
    return local.RecordCount();
}

// The school's rooms of this term replace what it reported before: a room kept by its number is
// changed in place, one the county no longer has goes, a new one is added.
void THKScxxSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    // The three columns form the key together: the same SCBH under another XKM is a different row
    // and must not overwrite the first.
    MergeTermRows(ALocal, AUpper, {QStringLiteral("XKM"), QStringLiteral("ZXZHLB"), QStringLiteral("SCBH")});
}

namespace {

const teqa::PageDesc kTransfersOut = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_KS_ZCXX_D",
    .Fields = {{"xxmc", "学校名称", ftString, 60}, {"rs", "转出人数", ftInteger, 0}, {"hkxxdm", "", ftString, 10, teqa::ffHidden}},
};

const teqa::PageDesc kTransfersIn = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_KS_ZRXX_D",
    .Fields = {{"xxmc", "学校名称", ftString, 60}, {"rs", "转入人数", ftInteger, 0}, {"hkxxdm", "", ftString, 10, teqa::ffHidden}},
};

const teqa::PageDesc kOrders = {
    .DataSet = "cdsBMXX",
    .TableName = "HK_XX_XK_D",
    .Fields = {{"xxmc", "学校名称", ftString, 60},
               {"SJ_DD", "试卷大袋", ftInteger, 0},
               {"SJ_XD", "试卷小袋", ftInteger, 0},
               {"SJ_BY", "试卷备用袋", ftInteger, 0},
               {"DTK_DD", "答题卡大袋", ftInteger, 0},
               {"DTK_XD", "答题卡小袋", ftInteger, 0},
               {"TL", "英语听力磁带", ftInteger, 0},
               {"BMG", "信息技术保密狗", ftInteger, 0},
               {"GP", "信息技术光盘", ftInteger, 0},
               {"HKXXDM", "", ftString, 10, teqa::ffHidden}},
};

constexpr std::array<int, 5> kGradeOnlyLevels{122, 236, 0, 0, 0}; // the county, then its senior grades

const QString kReplaceServer = QStringLiteral("确实要上报%1年级的信息吗? \r\n如果您已经上报过一次，再次上报将覆盖服务器上的数据。");

} // namespace

// The table name loses its last two characters, HK_KS_ZCXX_D becoming HK_KS_ZCXX, so a description
// passed here must end in a two-character suffix for AfterOpen to replace.
THKKsBgSBManForm::THKKsBgSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                   const TKind& AKind)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, ADesc, kGradeOnlyLevels), m_kind(AKind),
      m_table(QString::fromLatin1(ADesc->TableName).chopped(2))
{
    // A transfer report is of the grade chosen in the index.
    EnableWhen(actSB, [this] { return !Running && ListOpen(); });
}

void THKKsBgSBManForm::AfterOpen()
{
    THKSBBaseManForm::AfterOpen();
    TableName = m_table + HkUpperTarget().TableSuffix;
}

// On these pages the level-1 node is itself the grade, so its code goes out as S1 and the entry
// year as S2; callers append a school as S3.
QStringList THKKsBgSBManForm::GradeTexts() const { return {CurNode.Level1Code, GradeEntryYear(CurNode.Level1Code)}; }

QByteArray THKKsBgSBManForm::LoadList() { return OpenLocal(m_kind.List, GradeTexts()); }

QByteArray THKKsBgSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name + BMData.StepCaption);
    return OpenUpper(m_kind.UpperView, GradeTexts());
}

void THKKsBgSBManForm::ShowSchoolDetail()
{
    const QString school = FieldText(cdsBMXX, "hkxxdm");
    const bool county = school == SysInfo.SXM;
    // Unlike the candidates page, the county's own row has a detail here: it uses the kind's
    // County op with an empty school text.
    cdsCKSB.SetData(OpenLocal(county ? m_kind.County : m_kind.Detail, GradeTexts() << (county ? QString() : school)));
    CaptionView(cdsCKSB);
    ShowRecords(&dsCKSB, nullptr, QStringLiteral("%1%2考籍%3情况表").arg(FieldText(cdsBMXX, "xxmc"), CurNode.Level1Name, QString::fromUtf8(m_kind.Word)),
                QStringLiteral("关闭"));
}

void THKKsBgSBManForm::Report()
{
    TRun run(*this);
    // Runs under the guard and ahead of the question, so a refused report never asks for
    // confirmation and still gives the actions back.
    CheckBeforeReport();
    if (Yes(kReplaceServer.arg(CurNode.Level1Name)).isEmpty())
        return;
    ReportSchools();
}

int THKKsBgSBManForm::ReportSchool(const QString& AExamSchoolCode)
{
    TClientDataSet local, upper;
    const QStringList texts = GradeTexts() << AExamSchoolCode;
    local.SetData(OpenLocal(m_kind.Rows, texts));
    upper.SetData(OpenUpper(m_kind.Upper, texts));
    MergeIntoUpper(local, upper);
    return local.RecordCount();
}

void THKKsBgSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper) { MergeTermRows(ALocal, AUpper, {QStringLiteral("KH")}); }

// The kind is filled by position: list, rows, detail, county, then the upper rows and upper view.
// All six are plain ints, so the compiler would not notice two swapped ops.
THKKsZcSBManForm::THKKsZcSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKKsBgSBManForm(AControlForm, AIndex, ASheet, &kTransfersOut,
                       {sb::OutList, sb::OutRows, sb::OutDetail, sb::OutCounty, up::TransfersOut, up::TransfersOutView, "转出"})
{
}

THKKsZrSBManForm::THKKsZrSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKKsBgSBManForm(AControlForm, AIndex, ASheet, &kTransfersIn,
                       {sb::InList, sb::InRows, sb::InDetail, sb::InCounty, up::TransfersIn, up::TransfersInView, "转入"})
{
}

// Only the first school found is named in the message; once it is corrected, the next attempt
// names another if one remains.
void THKKsZrSBManForm::CheckBeforeReport()
{
    TClientDataSet missing;
    missing.SetData(OpenLocal(sb::MissingFormer));
    const QString school = missing.IsEmpty() ? QString() : FieldText(missing, "XXMC");
    Check(!school.isEmpty(), QStringLiteral("%1,省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写").arg(school), nullptr);
}

THKSjydSBManForm::THKSjydSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKSBBaseManForm(AControlForm, AIndex, ASheet, &kOrders, kHkSubjectLevels)
{
    actCK->setVisible(false);
    lblInfo->hide();
}

void THKSjydSBManForm::AfterOpen()
{
    THKSBBaseManForm::AfterOpen();
    TableName = QStringLiteral("HK_XX_XK") + HkUpperTarget().TableSuffix;
}

QByteArray THKSjydSBManForm::LoadList() { return OpenLocal(sb::OrderList, {GradeCode, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)}); }

QByteArray THKSjydSBManForm::UpperView(QString& ACaption)
{
    ACaption = QStringLiteral("%1上报情况表").arg(CurNode.Level1Name + QStringLiteral("试卷预定"));
    return OpenUpper(up::OrdersView, {GradeCode, {}, {}, {}, {}, CurNode.Level1Code.mid(2, 3)});
}

// Skips ReportSchools: local and upper rows are opened once under the county's exam region code
// and merged as one change set. The closing message must therefore be shown here.
void THKSjydSBManForm::Report()
{
    TRun run(*this);
    if (Yes(QStringLiteral("确实要上报试卷预定信息吗? \r\n如果您已经上报过一次，再次上报将覆盖您上次的信息。")).isEmpty())
        return;
    TClientDataSet local, upper;
    const QStringList texts{GradeCode, {}, SysInfo.HkUpperSxm};
    local.SetData(OpenLocal(sb::OrderRows, texts));
    upper.SetData(OpenUpper(up::Orders, texts));
    MergeIntoUpper(local, upper);
    ShowReported(local.RecordCount(), QStringLiteral("条试卷预定"));
}

// The bureau's own orders go up under the county's exam region code.
void THKSjydSBManForm::MergeIntoUpper(TClientDataSet& ALocal, TClientDataSet& AUpper)
{
    // The codes are rewritten before the merge because HKXXDM is part of its key; under the old
    // code the bureau's rows would miss the upper rows sent earlier.
    for (ALocal.First(); !ALocal.Eof(); ALocal.Next()) {
        if (FieldText(ALocal, "HKXXDM") == SysInfo.SXM && FieldText(ALocal, "SFJYJ") == QStringLiteral("是"))
            SetFieldValues(ALocal, {QStringLiteral("HKXXDM")}, {SysInfo.HkUpperSxm});
        // Posts a row still in edit state, so the new code is stored before the loop moves on.
        if (ALocal.State() == dsEdit)
            ALocal.Post();
    }
    MergeTermRows(ALocal, AUpper, {QStringLiteral("HKXXDM"), QStringLiteral("XKM"), QStringLiteral("ZXZHLB")});
}
