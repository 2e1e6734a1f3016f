/*
 * Lists the county's exam rooms for one make-up subject and drives the server procedure that fills
 * or empties them. Server calls go through OpenRooms, which takes the subject from the current
 * node. LoadRooms builds the visible list in memory from two kinds of answer, the rooms and then
 * the candidates of each room; arranging and clearing both end by running it again. HandedOver
 * fetches the make-up term that the site dialog is later given.
 */
#include "exam/HKBKScBqMFrm.h"

#include "core/DataUtils.h"
#include "core/forms/ProgressRun.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBKKdDFrm.h"
#include "exam/HKBKUtils.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace sc = protocol::open_hk_bksc;

// LoadRooms creates the dataset from this field list and fills it by the same names, so a field
// renamed here must be renamed there too. XKSM is hidden and carries the subject's name on each
// row.
const teqa::PageDesc kRooms = {
    .DataSet = "cdsSC",
    .Fields = {{"KD", "考点", ftString, 40},
               {"scbh", "试场编号", ftString, 10},
               {"SKRS", "实考人数", ftInteger},
               {"KSLB", "考生列表", ftMemo},
               {"XKSM", "", ftString, 20, teqa::ffHidden}},
    .Columns = {{"KD", "", 20 * 8}, {"scbh", "", 10 * 8}, {"SKRS", "", 8 * 8}, {"KSLB", "", 60 * 8}},
    .Info = "试场编排前需先设置考点",
};


} // namespace

// cdsSC is a reference to the base's described dataset; it can be bound here because the base is
// constructed before the members.
THKBKScBqManForm::THKBKScBqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kRooms, kHkCountyMakeupLevels, false), cdsSC(*DescribedData())
{
    DataLevels = nlSchool; // level 1: the make-up subjects
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dbgResult->SetShowRecNo(true);
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    // The condition is constantly false, so these actions stay disabled whatever the list holds.
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    const auto open = [this] { return cdsSC.Active(); };
    // Arranging needs a subject node besides an open list, while clearing and printing need at
    // least one room.
    actKCBP = AddPageAction(QStringLiteral("考场编排"), QString(), &THKBKScBqManForm::actKCBPExecute,
                            [this, open] { return open() && SubjectSelected(); }, OnFuncPanel);
    actSZKD = AddPageAction(QStringLiteral("设置考点"), QString(), &THKBKScBqManForm::actSZKDExecute, open, OnFuncPanel);
    actQKKC = AddPageAction(QStringLiteral("清空考场"), QString(), &THKBKScBqManForm::actQKKCExecute,
                            [this, open] { return open() && !cdsSC.IsEmpty(); }, OnFuncPanel);
    AddPageAction(QStringLiteral("打印"), QString(), std::function<void()>([this] {
                      PrintGrid(dbgResult, QStringLiteral("%1补考试场").arg(CurNode.Level1Name), CountyUnit());
                  }),
                  [this, open] { return open() && !cdsSC.IsEmpty(); }, OnFuncPanel);
    AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }), {}, OnFuncPanel);
}

void THKBKScBqManForm::HandedOver()
{
    // Check's first argument is the failure condition: an empty region code stops the hand-over
    // before the term is read.
    SXM2 = GetRegionCode2();
    Check(SXM2.isEmpty(), QStringLiteral("省县码为空，请联系软件开发商!"), nullptr);
    GetHkMakeupTerm(MakeupYear, MakeupTerm);
}

bool THKBKScBqManForm::SubjectSelected() const { return CurNode.Level == 1 && !CurNode.Level1Code.isEmpty(); }

QByteArray THKBKScBqManForm::OpenRooms(int AOp, const QString& ARoom)
{
    // The values are subject, site, room and a last one left blank. OpenSites calls the same
    // procedure with the site filled in instead of the room.
    return hkbk::Open(sc::Proc, AOp, {CurNode.Level1Code, QString(), ARoom, QString()});
}

void THKBKScBqManForm::LoadRooms()
{
    TClientDataSet rooms;
    rooms.SetData(OpenRooms(sc::Rooms));
    cdsSC.Close();
    cdsSC.FieldDefs().Clear();
    // Only string fields pass their width on: KD is created with 40, SKRS with 0.
    for (const teqa::FieldDesc& f : Desc()->Fields)
        cdsSC.FieldDefs().Add(QString::fromUtf8(f.Name), f.Type, f.Type == ftString ? f.Width : 0);
    cdsSC.CreateDataSet();
    teqa::applyFieldDesc(*Desc(), cdsSC);
    // One call a room: a county's many rooms show their progress, and "终止" keeps those loaded.
    TProgressRun run(rooms.RecordCount(), true);
    for (rooms.First(); !rooms.Eof(); rooms.Next()) {
        if (run.Step(rooms.RecNo(), QStringLiteral("正在获取%1的试场信息").arg(FieldText(rooms, "SCBH"))))
            break;
        TClientDataSet list;
        list.SetData(OpenRooms(sc::RoomList, FieldText(rooms, "SCBH")));
        cdsSC.Append();
        SetFieldValues(cdsSC, {QStringLiteral("KD"), QStringLiteral("scbh"), QStringLiteral("SKRS"), QStringLiteral("KSLB"), QStringLiteral("XKSM")},
                       {FieldText(rooms, "kd"), FieldText(rooms, "SCBH"), FieldText(rooms, "skrs"), FieldText(list, "kslb"), CurNode.Level1Name});
        cdsSC.Post();
    }
    // The appended rows came from the server, so they are merged into the baseline and do not
    // count as pending edits.
    cdsSC.MergeChangeLog();
    cdsSC.First();
    SetDataSource(EditSource);
}

void THKBKScBqManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // With -1 the list, the loaded node and the shown state stay as they are.
    if (AParam == -1)
        return;
    if (SubjectSelected())
        LoadRooms();
    else
        cdsSC.Close();
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsSC);
}

void THKBKScBqManForm::actKCBPExecute()
{
    // One call: the server seats the subject site by site, all or nothing.
    OpenRooms(sc::Arrange);
    UiSeams::MessageDlg(QStringLiteral("试场编排成功"), CcUi::mtInformation, QMessageBox::Yes);
    LoadRooms();
}

void THKBKScBqManForm::actSZKDExecute()
{
    // The last argument tells the dialog whether the subject has no rooms at the moment of the
    // click.
    EditMakeupSites(CurNode.Level1Code, CurNode.Level1Name, MakeupYear, MakeupTerm, cdsSC.IsEmpty());
}

void THKBKScBqManForm::actQKKCExecute()
{
    // Any answer but Yes leaves the rooms alone.
    if (UiSeams::MessageDlg(QStringLiteral("确实要清空考场吗？"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    OpenRooms(sc::Clear);
    LoadRooms();
}
