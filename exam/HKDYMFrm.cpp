/*
 * Lists the exam rooms of the selected grade-subject in a read-only grid and starts three prints
 * from there. LoadNode first takes the subject's codes into the form's members and then fetches
 * the rooms; the room, label and seat queries share OpenDy, which reads those members, so the
 * codes have to be current before it is called. The room labels are put together here in two
 * in-memory tables and handed to the report. The desk labels and the tickets pass codes to a
 * configuration dialog and send no rows from here.
 */
#include "exam/HKDYMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/ProgressRun.h"
#include "exam/PrintHkztConfigFrm.h"
#include "exchange/PrintData.h"
#include "exchange/PrintXxkConfigFrm.h"
#include "protocol/Exam.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>

namespace {

using teqa::ffCalculated;
using teqa::ffHidden;
namespace dy = protocol::open_hk_dy;

// NJMCalc and XXMCCalc get their values in DataSetCalcFields. NJM is hidden but has to stay in the
// list, because the grade's name is looked up from it.
const teqa::PageDesc kRooms = {
    .DataSet = "cdsHkSCXX",
    .TableName = "HK_SC_ZKXX",
    .Fields = HkRoomFields({{"SCBH", "县考场编号", ftString, 10},
                            {"NJMCalc", "年级", ftString, 10, ffCalculated},
                            {"XXMCCalc", "考点", ftString, 60, ffCalculated}},
                           {{"SCBH_S", "市考场编号", ftString, 10},
                            {"NJM", "", ftString, 2, ffHidden},
                            {"ZXZHLB", "", ftString, 1, ffHidden},
                            {"HKXXDM", "", ftString, 6, ffHidden},
                            {"XN", "", ftString, 9, ffHidden},
                            {"XQ", "", ftString, 2, ffHidden},
                            {"LRR", "", ftString, 30, ffHidden},
                            {"LRRQ", "", ftDateTime, 0, ffHidden},
                            {"XGR", "", ftString, 30, ffHidden},
                            {"XGRQ", "", ftDateTime, 0, ffHidden},
                            {"BZ", "", ftString, 200, ffHidden},
                            {"BS", "", ftString, 1, ffHidden},
                            {"ISSEND", "", ftString, 1, ffHidden},
                            {"GUID_ID", "", ftString, 36, ffHidden}}),
    .Columns = {{"SCBH"}, {"NJMCalc"}, {"XXMCCalc"}, {"KSLB"}, {"QSH"}, {"JSH"}, {"SKS"}, {"KHS"}, {"KHLB"}, {"SCBH_S"}},
    .Info = "提示:如要导出保存，请在选中一列数据后，点鼠标右健，再点“数据集导出”来导出数据",
};

constexpr int kRoomLabelKind = 24;
constexpr int kTicketKind = 22;

// Every field becomes a string of the given size. The definitions have to be complete before
// CreateDataSet, which builds the empty table from them.
void MakeDataSet(TClientDataSet& ds, const QList<std::pair<const char*, int>>& fields)
{
    for (const auto& [name, size] : fields)
        ds.FieldDefs().Add(QLatin1String(name), ftString, size);
    ds.CreateDataSet();
}

} // namespace

THKDYManForm::THKDYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kRooms, kHkSubjectLevels, false), cdsHkSCXX(*DescribedData())
{
    DataLevels = nlClass; // the grade-subject nodes
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    lblInfo->setWordWrap(true);
    HideBaseActions({actInsert, actDelete, actCancel, actSave});
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    // Evaluated anew at each update, so the three prints follow the node: on a school node (level
    // 1) they are off even if the table still holds rooms.
    const auto printable = [this] { return teqa::hasRows(cdsHkSCXX) && CurNode.Level == 2 && !ExamSchoolCode.isEmpty(); };
    actDYZKZ = AddPageAction(QStringLiteral("打印准考证"), QString(), &THKDYManForm::actDYZKZExecute, printable, OnFuncPanel);
    actDYZT = AddPageAction(QStringLiteral("打印桌贴"), QStringLiteral("打印桌贴"), &THKDYManForm::actDYZTExecute,
                            printable, OnFuncPanel);
    actDYSCBT = AddPageAction(QStringLiteral("打印试场标贴"), QString(), &THKDYManForm::actDYSCBTExecute, printable, OnFuncPanel);
}

// The grade table is loaded ahead of the base's opening, so that rooms loaded from then on find
// their grade names. Without MBDataModule it stays closed and DataSetCalcFields leaves NJMCalc
// alone.
void THKDYManForm::AfterOpen()
{
    if (MBDataModule)
        MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
    THKStepForm::AfterOpen();
}

// The same nine values go out with each op. Only the Seats call names a room; Rooms and Labels
// send it empty.
QByteArray THKDYManForm::OpenDy(int AOp, const QString& ARoom)
{
    return teqa::openProc(dy::Proc, AOp,
                          protocol::Values<dy::Proc>{{"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"grade", GradeCode},
                                                     {"subject", SubjectCode}, {"category", SubjectCategory},
                                                     {"entryYear", EntryYear}, {"examSchool", ExamSchoolCode},
                                                     {"shownSubject", HkDisplayKey(SubjectCode, SubjectCategory)},
                                                     {"room", ARoom}});
}

void THKDYManForm::LoadNode()
{
    // Has to precede OpenDy, which would otherwise ask for the rooms of the subject selected
    // before.
    TakeGradeSubject(CurNode.Level2Code);
    cdsHkSCXX.SetData(OpenDy(dy::Rooms));
    teqa::applyFieldDesc(kRooms, cdsHkSCXX);
    SetDataSource(EditSource);
}

// The grade is looked up per row, while the school's name comes from the node and is therefore the
// same in all rows.
void THKDYManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    if (TField* f = DataSet.FindField(QStringLiteral("NJMCalc")); f && cdsMbNJ.Active())
        f->SetAsString(cdsMbNJ.Lookup(QStringLiteral("NJM"), FieldText(DataSet, "NJM"), QStringLiteral("NJSM")).toString());
    if (TField* f = DataSet.FindField(QStringLiteral("XXMCCalc")))
        f->SetAsString(CurNode.Level1Name);
}

// Fetches the room list once and then the seats room by room. Both tables are created in here, so
// the caller passes them without fields. After a false return they hold only the rooms done so far
// and are not for printing.
bool THKDYManForm::BuildRoomLabels(TClientDataSet& ALabels, TClientDataSet& APairs)
{
    TClientDataSet rooms;
    rooms.SetData(OpenDy(dy::Labels));
    Check(rooms.IsEmpty(), QStringLiteral("没有试场信息"), nullptr);
    MakeDataSet(ALabels, {{"XXMC", 60}, {"XKSM", 500}, {"SCBH", 10}, {"QSH", 12}, {"JSH", 12}, {"SC", 60}, {"KHLB", 800}});
    MakeDataSet(APairs, {{"SCBH", 10}, {"KH", 12}, {"SCXH", 2}, {"XM", 30}, {"KH2", 12}, {"XM2", 30}, {"SCXH2", 2}});
    TProgressRun run(rooms.RecordCount(), true);
    TClientDataSet seats;
    for (rooms.First(); !rooms.Eof(); rooms.Next()) {
        const QString scbh = FieldText(rooms, "SCBH");
        // Asked before anything of the room is added, so a stop falls between rooms and never
        // splits one room's seats.
        if (ProgressForm->ProgressStep(rooms.RecNo(), QStringLiteral("正在获取%1试场的信息,请稍候...").arg(scbh)))
            return false;
        ALabels.Append();
        CopyRecordFields(rooms, ALabels);
        seats.SetData(OpenDy(dy::Seats, scbh));
        // Two candidates a row: the odd seats open a row, the even ones fill its second half.
        int seat = 0;
        for (seats.First(); !seats.Eof(); seats.Next()) {
            // The seat number is the row's position in the server's order, counted from 1 in each
            // room. Three candidates give two rows: seats 1 and 2 share the first, seat 3 opens
            // the second, whose KH2, XM2 and SCXH2 stay empty.
            ++seat;
            if (seat % 2 == 1) {
                APairs.Append();
                CopySelectedFields(seats, APairs, {QStringLiteral("SCBH"), QStringLiteral("KH"), QStringLiteral("XM")});
                APairs.FieldByName(QStringLiteral("SCXH"))->SetAsString(TwoDigitNumber(seat));
            } else {
                // Edits the row the odd seat has just posted; nothing may move the cursor of
                // APairs in between.
                APairs.Edit();
                APairs.FieldByName(QStringLiteral("KH2"))->SetAsString(FieldText(seats, "KH"));
                APairs.FieldByName(QStringLiteral("XM2"))->SetAsString(FieldText(seats, "XM"));
                APairs.FieldByName(QStringLiteral("SCXH2"))->SetAsString(TwoDigitNumber(seat));
            }
            // Posting after each half keeps the last row of a room with an odd number of
            // candidates.
            APairs.Post();
        }
    }
    return true;
}

// A stopped build prints nothing. The tables are handed over as labels first, pairs second, and
// live only until this method returns.
void THKDYManForm::actDYSCBTExecute()
{
    TClientDataSet labels, pairs;
    if (!BuildRoomLabels(labels, pairs))
        return;
    RunPrintReport({{&labels, &pairs}, kRoomLabelKind, QStringLiteral("hksc.fr3"), false, true, {}});
}

void THKDYManForm::actDYZTExecute()
{
    ShowPrintHkztConfig(QStringLiteral("会考桌贴"),
                        {CurNode.Level1Code, CurNode.Level1Name, ExamSchoolCode, EntryYear, SubjectCode, GradeCode, SubjectCategory}, ImeName);
}

// Of the node only the level 1 code is passed on; grade and subject are not.
void THKDYManForm::actDYZKZExecute()
{
    ShowPrintXxkConfig(kTicketKind, QStringLiteral("会考准考证"), CurNode.Level1Code, QStringLiteral("3"), QStringLiteral("否"), 20, ImeName,
                       QString(), QString(), QString(), QString());
}
