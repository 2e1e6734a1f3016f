/*
 * Maintains the grades a school runs in the current year and term, as a grid with an edit panel.
 * LoadData reads the school and stores School and Stages; these later narrow the grade lookup,
 * prefill a new row and feed the checks before posting. The grid is switched off when an insert or
 * edit begins and on again by loading, saving or cancelling. Deleting ends in SaveData too, so
 * removals and edits reach the server by one route.
 */
#include "organisation/XxNjMFrm.h"

#include "organisation/OrganisationPages.h"
#include "core/CheckMultiRecord.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"
#include "shell/DescribedPages.h"
#include "protocol/Organisation.h"
#include "protocol/SchoolCode.h"

#include <QAction>
#include <QEvent>
#include <QUuid>

namespace {

using teqa::Arg;
using teqa::EditKind;
using teqa::ffHidden;
using teqa::ffLookup;

// The edits write the codes XDM and NJM, while the grid shows their lookups XDLook and NJLook.
// School, year, term and GUID have no edit, so DataSetAfterInsert has to fill them.
const teqa::PageDesc kGrades = {
    .DataSet = "cdsXxNJ",
    .TableName = "XX_NJ",
    .Fields = teqa::auditFields({{"XDM", "", ftString, 1, ffHidden},
                                 {"XDLook", "学段", ftString, 10, ffLookup, -1, "XD"},
                                 {"NJM", "", ftString, 2, ffHidden},
                                 {"NJLook", "年级", ftString, 20, ffLookup, -1, "NJ"},
                                 {"NJZZ", "年级组长", ftString, 8},       {"XN", "学年", ftString, 9},
                                 {"XQ", "学期", ftString, 2},             {"XXDM", "", ftString, protocol::kSchoolCodeWidth, ffHidden},
                                 {"BZ", "备注", ftString, 200},           {"BS", "", ftString, 1, ffHidden},
                                 {"ISSEND", "", ftString, 1, ffHidden},   {"GUID_ID", "", ftString, 36, ffHidden},
                                 {"SFFHCB", "学籍辅号是否已经重编过（内部字段）", ftString, 2, ffHidden},
                                 {"SFYJKHCB", "义教卡号是否已经重编过（内部字段）", ftString, 2, ffHidden}}),
    .Edits = {{"cdbeXD", "XDM", "学段", EditKind::Code, "XD", 0, 0},
              {"cdbeNJ", "NJM", "年级", EditKind::Code, "NJ", 0, 1},
              {"cdbeNJZZ", "NJZZ", "年级组长", EditKind::Text, "", 0, 2},
              {"dmoBZ", "BZ", "备注", EditKind::Memo, "", 1, 0, 3}},
    .Columns = {{"XDLook"}, {"NJLook"}, {"NJZZ"}, {"XN"}, {"XQ"}, {"BZ"}, {"LRR"}, {"LRRQ"}, {"XGR"}, {"XGRQ"}},
    .Open = {&protocol::open_xx_nj::Proc, {Arg::School, Arg::Empty, Arg::SchoolYear, Arg::Term}},
    .IndexLevels = {101, 201, 0, 0, 0},
    .Caption = "年级班级设置-年级设置",
    // Its index ends at the schools.
    .Info = "提示: 操作前请先在左边索引栏里选择学校。",
};
// Has to stay below kGrades: objects at namespace scope in one source file are initialised in
// order of definition, and this constructor is handed kGrades.
const teqa::DescribedPageEntry kGradesPage("TXxNjManForm", kGrades, {protocol::open_xx_nj::List});

} // namespace

TXxNjManForm::TXxNjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBase3Form(AControlForm, AIndex, ASheet, &kGrades), cdsXxNJ(*DescribedData())
{
    UsesIndex = true;
    actReturn = AddReturnAction();
    // Inserting works on an empty data set, deleting needs a row; both are off while IsModified()
    // holds.
    EnableWhen(actInsert, [this] { return cdsXxNJ.Active() && !IsModified(); });
    EnableWhen(actDelete, [this] { return cdsXxNJ.Active() && !IsModified() && !cdsXxNJ.IsEmpty(); });
    findChild<QWidget*>(QStringLiteral("cdbeNJ"))->installEventFilter(this);
}

TXxNjManForm::~TXxNjManForm() = default;

QStringList TXxNjManForm::StagesOf(const TSchoolInfoResult& ASchool)
{
    return protocol::school::StagesOf(StagesOfSchool(ASchool));
}

// Builds the condition from the stage as a prefix. Stage 2 with grade 23 excluded gives (NJM LIKE
// '2%') and (NJM<> '23'); an empty stage leaves LIKE '%', which narrows by no prefix.
QString TXxNjManForm::GradeFilter(const QString& AStage, const TSchoolInfoResult& ASchool)
{
    QString filter = QStringLiteral("(NJM LIKE '%1%')").arg(AStage);
    const QString excluded = protocol::school::ExcludedGrade(AStage, StagesOfSchool(ASchool));
    if (!excluded.isEmpty())
        filter += QStringLiteral(" and  (NJM<> '%1')").arg(excluded);
    return filter;
}

void TXxNjManForm::LoadData(const TNaviNode* ANode)
{
    TManBase3Form::LoadData(ANode);
    School = RemoteServerDataModule->OpenSchoolInfo(ANode->Level1Code);
    Stages = StagesOf(School);
    // Stages 2 and 3, say, become XDM= '2' OR XDM= '3'. Without stages the join would be an empty
    // text and so no condition, hence the separate branch.
    if (TClientDataSet* stages = CodeTable(QStringLiteral("XD"))) {
        QStringList parts;
        for (const QString& s : Stages)
            parts << QStringLiteral("XDM= '%1'").arg(s);
        stages->SetFilter(parts.isEmpty() ? QStringLiteral("XDM= ''") : parts.join(QStringLiteral(" OR ")));
        stages->SetFiltered(true);
    }
    // Closing comes before the message so that insert and delete, whose enable rules ask for an
    // active data set, are off, and SaveData and cdbeNJEnter return at once.
    if (Stages.isEmpty()) {
        cdsXxNJ.Close();
        Check(true, protocol::school::NoClassKindsText(), nullptr);
    }
    SetGridEnabled(dbgResult, true);
}

void TXxNjManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetAfterInsert(DataSet);
    DataSet.FieldByName(QStringLiteral("SFFHCB"))->SetAsString(QStringLiteral("否"));
    DataSet.FieldByName(QStringLiteral("SFYJKHCB"))->SetAsString(QStringLiteral("否"));
    DataSet.FieldByName(QStringLiteral("XXDM"))->SetAsString(CurNode.Level1Code);
    DataSet.FieldByName(QStringLiteral("XN"))->SetAsString(CurrentSchoolYear());
    DataSet.FieldByName(QStringLiteral("XQ"))->SetAsString(CurrentTerm());
    DataSet.FieldByName(QStringLiteral("GUID_ID"))->SetAsString(NewGuidString());
    SetGridEnabled(dbgResult, false);
    // A single stage leaves nothing to choose, so it is filled in and focus goes to the grade. XDM
    // must be set first, since the focus event runs cdbeNJEnter, which reads it.
    if (Stages.size() == 1) {
        DataSet.FieldByName(QStringLiteral("XDM"))->SetAsString(Stages.first());
        findChild<QWidget*>(QStringLiteral("cdbeNJ"))->setFocus();
    } else {
        findChild<QWidget*>(QStringLiteral("cdbeXD"))->setFocus();
    }
}

void TXxNjManForm::DataSetBeforeEdit(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforeEdit(DataSet);
    SetGridEnabled(dbgResult, false);
}

// Runs again on each focus because the stage may have changed since the last filter was set.
void TXxNjManForm::cdbeNJEnter()
{
    TClientDataSet* grades = CodeTable(QStringLiteral("NJ"));
    if (!grades || !cdsXxNJ.Active())
        return;
    QString stage = cdsXxNJ.FieldByName(QStringLiteral("XDM"))->AsString();
    // While the field is still empty, the first character of the stage edit's text is used
    // instead; XDM is one character wide.
    if (stage.isEmpty())
        stage = findChild<TCcDBEdit*>(QStringLiteral("cdbeXD"))->text().left(1);
    grades->SetFilter(GradeFilter(stage, School));
    grades->SetFiltered(true);
}

bool TXxNjManForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    if (AEvent->type() == QEvent::FocusIn)
        UiSeams::Guard([this] { cdbeNJEnter(); });
    return TManBase3Form::eventFilter(AWatched, AEvent);
}

// The lookup filter does not settle the pair: the stage can be changed after a grade was picked,
// so both codes are compared again here.
void TXxNjManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBase3Form::DataSetBeforePost(DataSet);
    const QString missing = MissingSchoolInfo(School);
    Check(!missing.isEmpty(), missing, nullptr);
    const QString stageFault = protocol::school::GradeStageFault(DataSet.FieldByName(QStringLiteral("NJM"))->AsString(),
                                                                 DataSet.FieldByName(QStringLiteral("XDM"))->AsString());
    Check(!stageFault.isEmpty(), stageFault, findChild<QWidget*>(QStringLiteral("cdbeNJ")));
}

void TXxNjManForm::SaveData()
{
    if (!cdsXxNJ.Active())
        return;
    // Posting first runs DataSetBeforePost and puts the row among the changes, so the duplicate
    // check and ChangeCount both see it. After a deletion the data set is in neither state and
    // this step is skipped.
    if (cdsXxNJ.State() == dsEdit || cdsXxNJ.State() == dsInsert)
        cdsXxNJ.Post();
    // A grade once per school, year and term.
    TCheckMultiRecord().Check(cdsXxNJ, {QStringLiteral("NJLook")}, QStringLiteral("年级"), {ckValue}, 0);
    if (cdsXxNJ.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(TableName, cdsXxNJ, SysInfo.AppId, false, QString());
    ShowBrowseState(&cdsXxNJ);
    SetGridEnabled(dbgResult, true);
}

void TXxNjManForm::actDeleteExecute()
{
    // The server says first whether the grade may go (classes or students refuse it).
    teqa::openProc(protocol::open_xx_nj::Proc, protocol::open_xx_nj::CheckRemoval,
                   {CurNode.Level1Code, cdsXxNJ.FieldByName(QStringLiteral("NJM"))->AsString(), CurrentSchoolYear(), CurrentTerm()});
    if (UiSeams::MessageDlg(QStringLiteral("警告：删除前请确认该记录没有被其它表引用，\r\n或将来不再使用，删除后数据不可恢复。\r\n确实要删除此记录吗?"),
                            CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // Delete takes the row out of the local data set only; SaveData then finds the change and
    // sends it.
    cdsXxNJ.Delete();
    SaveData();
}

void TXxNjManForm::actCancelExecute()
{
    TManBase3Form::actCancelExecute();
    SetGridEnabled(dbgResult, true);
}

