/*
 * Lists the exam rooms of one grade-subject and asks the server to arrange or renumber them.
 * Selecting a node drives the page: NodeChanged splits the node's code into the subject members,
 * Values packs these into one argument list, and LoadRooms opens the rows with it. Both actions
 * send that same list and then reload, so the grid shows what the server stored. The subject,
 * grade and school names are not in the rows; they are looked up in tables loaded beforehand.
 */
#include "exam/HKScBqMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "exam/HKSjYdBaseFrm.h"
#include "protocol/Exam.h"
#include "protocol/Values.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

namespace zk = protocol::open_hk_sc_zkxx;

// HkRoomFields puts its shared room fields between these two lists. QSH, JSH, SKS, KHS and KHLB in
// Columns come from there.
const teqa::PageDesc kRooms = {
    .DataSet = "cdsHkSCXX",
    .TableName = "HK_SC_ZKXX",
    .Fields = teqa::auditFields(HkRoomFields({{"SCBH_S", "市考场编号", ftString, 10, teqa::ffHidden},
                                              {"SCBH", "县考场编号", ftString, 10},
                                              {"XKM", "", ftString, 3, teqa::ffHidden},
                                              {"NJM", "", ftString, 2, teqa::ffHidden},
                                              {"ZXZHLB", "", ftString, 1, teqa::ffHidden},
                                              {"XKMCalc", "学科", ftString, 20, teqa::ffCalculated},
                                              {"NJMCalc", "年级", ftString, 10, teqa::ffCalculated},
                                              {"HKXXDM", "", ftString, 6, teqa::ffHidden},
                                              {"XXMCCalc", "考点", ftString, 20, teqa::ffCalculated}},
                                             {{"XN", "学年", ftString, 9},
                                              {"XQ", "学期", ftString, 2},
                                              {"BZ", "", ftString, 200, teqa::ffHidden},
                                              {"BS", "", ftString, 1, teqa::ffHidden},
                                              {"ISSEND", "", ftString, 1, teqa::ffHidden},
                                              {"GUID_ID", "", ftString, 36, teqa::ffHidden}})),
    .Columns = {{"XXMCCalc"}, {"NJMCalc"}, {"XKMCalc"}, {"SCBH"}, {"QSH"}, {"JSH"}, {"SKS"}, {"KHS"}, {"KHLB"}, {"KSLB"}},
    .Info = "同一门课只需排一次考场，例：左边出现高一历史，高二历史，只需排一次，不同的是点高二历史排考场，同一学校高二考生排在试场的前面\n"
            "考场调整：在各科目考场编排完成的情况下，同一年级各学校的起始考场按照考场数最大的那门学科来排",
};

} // namespace

// cdsHkSCXX is a reference to the described data set, not a second one, so closing or loading it
// here acts on the data the base form shows.
THKScBqManForm::THKScBqManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kRooms, kHkSubjectLevels, false), cdsHkSCXX(*DescribedData())
{
    DataLevels = nlSchool; // level 1: the grade-subject nodes
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dbgResult->SetShowRecNo(true);
    lblInfo->setWordWrap(true);
    // Rooms are the server's: nothing is entered or saved here.
    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }),
                              {}, OnFuncPanel);
    // An open but empty data set is enough here, since a subject without rooms must still be able
    // to get its first arrangement.
    actKCBP = AddPageAction(QStringLiteral("考场编排"), QStringLiteral("为所选科目编排全县各考点的试场"), &THKScBqManForm::actKCBPExecute,
                            [this] { return cdsHkSCXX.Active() && SubjectNodeSelected(); }, OnFuncPanel);
    actKCTZ = AddPageAction(QStringLiteral("考场调整"), QStringLiteral("按各校考场数最多的科目统一全年级各科目的考场编号"),
                            &THKScBqManForm::actKCTZExecute, [this] {
                                // Renumbering needs existing rooms, and it is offered for the
                                // kHkOrdinary category alone.
                                return teqa::hasRows(cdsHkSCXX) && SubjectNodeSelected() && SubjectCategory == QLatin1String(kHkOrdinary);
                            }, OnFuncPanel);
}

void THKScBqManForm::AfterOpen()
{
    // The code tables are loaded before the base's AfterOpen, because CalcOrderFields leaves a
    // name unset while its table is closed.
    if (MBDataModule) {
        MBDataModule->LoadCodeTable(cdsMbHKXK, QStringLiteral("HKXK"));
        MBDataModule->LoadCodeTable(cdsMbNJ, QStringLiteral("NJ"));
    }
    THKStepForm::AfterOpen();
}

void THKScBqManForm::HandedOver()
{
    SXM2 = GetRegionCode2();
    // Check takes the failing condition, so the message belongs to an empty region code.
    Check(SXM2.isEmpty(), QStringLiteral("省县码为空，请联系软件开发商!"), nullptr);
    cdsHkXX.SetData(teqa::openProc(zk::Proc, zk::Schools, protocol::Values<zk::Proc>{}));
}

// A grade-subject code has exactly five characters. Values relies on this when it sends the first
// two separately.
bool THKScBqManForm::SubjectNodeSelected() const { return CurNode.Level == 1 && CurNode.Level1Code.size() == 5; }

void THKScBqManForm::ParseSubjectNode() { TakeGradeSubject(CurNode.Level1Code); }

QVariantList THKScBqManForm::Values() const
{
    // The arguments are positional and shared by the load and both actions. A node code "ABCDE"
    // goes out as "ABCDE", then "AB", then the parts TakeGradeSubject stored. ParseSubjectNode
    // must therefore have run for the current node, or the code and its parts would belong to
    // different subjects.
    return {CurNode.Level1Code, CurNode.Level1Code.left(2), SubjectCode, SubjectCategory, EntryYear, QString()};
}

void THKScBqManForm::LoadRooms()
{
    // The field descriptions and the data source are applied again after each SetData, in this
    // order, as LoadOrders does for the order pages.
    cdsHkSCXX.SetData(teqa::openProc(zk::Proc, zk::Rooms, Values()));
    teqa::applyFieldDesc(*Desc(), cdsHkSCXX);
    SetDataSource(EditSource);
}

void THKScBqManForm::NodeChanged(const TNaviNode*, int AParam)
{
    // With -1 neither the rows nor the loaded node change.
    if (AParam == -1)
        return;
    if (SubjectNodeSelected()) {
        ParseSubjectNode();
        LoadRooms();
    } else {
        // Closing the rows also disables both room actions, whose conditions need an open data set
        // or rows.
        cdsHkSCXX.Close();
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(&cdsHkSCXX);
}

void THKScBqManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    // This also tries to write the paper and card totals; room rows have no such fields, so those
    // writes are skipped.
    hksjyd::CalcOrderFields(DataSet, cdsMbHKXK, cdsMbNJ);
    if (TField* f = DataSet.FindField(QStringLiteral("XXMCCalc")); f && cdsHkXX.Active())
        f->SetAsString(cdsHkXX.Lookup(QStringLiteral("HKXXDM"), FieldText(DataSet, "HKXXDM"), QStringLiteral("XXMC")).toString());
}

void THKScBqManForm::actKCBPExecute()
{
    // If this call throws, neither the reload nor the success message runs.
    teqa::execProc(zk::Proc, zk::Arrange, Values());
    LoadRooms();
    UiSeams::MessageDlg(QStringLiteral("试场编排成功"), CcUi::mtInformation, QMessageBox::Yes);
}

void THKScBqManForm::actKCTZExecute()
{
    teqa::execProc(zk::Proc, zk::Renumber, Values());
    // Only the selected subject is reloaded; another subject's rooms are read when its node is
    // selected.
    LoadRooms();
    UiSeams::MessageDlg(QStringLiteral("试场调整完成！"), CcUi::mtInformation, QMessageBox::Yes);
}
