#include "exam/HKDjQkMFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Exam.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>

namespace {

using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
namespace qk = protocol::open_hk_qkxx;

constexpr int kNumberLength = 12;
// The edits that show what the typed number looks up; the make-up page has the identity card too.
constexpr const char* kLookedUpEdits[] = {"cdbeXM", "cdbeSFZ"};

const teqa::PageDesc kAbsences = {
    .DataSet = "cdsQkDj",
    .TableName = "HK_QKXX",
    .Fields = {{"KH", "考号", ftString, kNumberLength},
               {"XMCalc", "姓名", ftString, 30, ffCalculated},
               {"XKM", "", ftString, 3, ffHidden},
               {"ZXZHLB", "", ftString, 1, ffHidden},
               {"XN", "", ftString, 9, ffHidden},
               {"XQ", "", ftString, 2, ffHidden},
               {"LRR", "", ftString, 30, ffHidden},
               {"LRRQ", "", ftDateTime, 0, ffHidden}},
    .Edits = {{"cdbeKH", "KH", "考号", EditKind::Text, "", 0, 0}, {"cdbeXM", "XMCalc", "姓名", EditKind::Text, "", 0, 1}},
    .Columns = {{"KH", "", 14 * 8}, {"XMCalc", "", 8 * 8}},
};

} // namespace

THKDjQkManForm::THKDjQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKDjQkManForm(AControlForm, AIndex, ASheet, &kAbsences, kHkSubjectLevels,
                     {"考号为（%1）的考生不存在", "考号为(%1)的考生没有报名"})
{
}

THKDjQkManForm::THKDjQkManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                               const std::array<int, 5>& ALevels, const TAbsenceTexts& ATexts)
    : THKStepForm(AControlForm, AIndex, ASheet, ADesc, ALevels, false), cdsQkDj(*DescribedData()), m_texts(ATexts)
{
    DataLevels = nlClass; // the grade-subject nodes
    // Absences are entered by subject: the base's hint would send the user to a student.
    lblInfo->setText(QStringLiteral("提示: 操作前请先在左边索引栏里选择科目。"));
    dbgResult->SetReadOnly(true);
    TCcDBEdit* kh = Edit("cdbeKH");
    kh->SetKeySet(ksNumber);
    kh->SetMaxLength(kNumberLength);
    kh->OnChange = [this](QObject*) { cdbeKHChange(); };
    const auto open = [this] { return cdsQkDj.Active(); };
    EnableWhen(actInsert, [this, open] { return open() && !IsModified(); });
    EnableWhen(actDelete, [this, open] { return open() && !cdsQkDj.IsEmpty() && !IsModified(); });
    EnableWhen(actSave, [this] {
        // The first absence of a subject is the row being entered.
        const bool rows = teqa::hasRows(cdsQkDj) || cdsQkDj.State() == dsInsert;
        return rows && IsModified() && Edit("cdbeKH")->text().size() == kNumberLength
               && !Edit("cdbeXM")->text().isEmpty();
    });
    EnableWhen(actCancel, [this] { return IsModified(); });
}

// The base's data source going away empties the edit: that is no typing either.
THKDjQkManForm::~THKDjQkManForm() { Edit("cdbeKH")->OnChange = nullptr; }

void THKDjQkManForm::AfterOpen()
{
    TableName = QString::fromUtf8(Desc()->TableName);
    Entering = false;
    THKStepForm::AfterOpen();
}

QByteArray THKDjQkManForm::OpenAbsences(int AOp)
{
    return teqa::openWhole(qk::Proc, {AOp, SubjectCode, SubjectCategory, ExamSchoolCode});
}

void THKDjQkManForm::NodeArriving()
{
    Entering = false;
    THKStepForm::NodeArriving();
}

void THKDjQkManForm::TakeSubject() { TakeGradeSubject(CurNode.Level2Code); }

void THKDjQkManForm::FillNewRow()
{
    cdsQkDj.FieldByName(QStringLiteral("XKM"))->SetAsString(SubjectCode);
    cdsQkDj.FieldByName(QStringLiteral("ZXZHLB"))->SetAsString(SubjectCategory);
}

void THKDjQkManForm::LoadNode()
{
    TakeSubject();
    cdsHkXS.SetData(OpenAbsences(qk::Candidates));
    // The numbers the loaded rows show in the edit are no typing: Entering is off here.
    cdsQkDj.SetData(OpenAbsences(qk::Absences));
    teqa::applyFieldDesc(*Desc(), cdsQkDj);
    SetDataSource(EditSource);
}

void THKDjQkManForm::UpdatePanelState()
{
    SetControlsReadOnly({Edit("cdbeKH")}, !Entering);
    for (const char* shown : kLookedUpEdits)
        if (TCcDBEdit* edit = Edit(shown))
            SetControlsReadOnly({edit}, true);
}

void THKDjQkManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    if (!cdsHkXS.Active())
        return;
    // The make-up page also shows the candidate's identity card and class.
    for (const auto& [calc, source] : {std::pair{"XMCalc", "xm"}, {"SFZCalc", "sfz"}, {"BJMCCalc", "bjmc"}})
        if (TField* field = DataSet.FindField(QLatin1String(calc)))
            field->SetAsString(cdsHkXS.Lookup(QStringLiteral("kh"), FieldText(DataSet, "KH"), QLatin1String(source)).toString());
}

void THKDjQkManForm::cdbeKHChange()
{
    if (!Entering || cdsQkDj.State() != dsInsert)
        return;
    const QString typed = Edit("cdbeKH")->text();
    // The name is the calculated lookup of the row's number: the number goes into the row as it
    // is typed, so a short one shows no name.
    const bool complete = typed.size() == kNumberLength;
    if (complete && !cdsHkXS.Locate(QStringLiteral("kh"), typed.trimmed(), {}))
        throw AppError(QString::fromUtf8(m_texts.UnknownWhileTyping).arg(typed));
    cdsQkDj.FieldByName(QStringLiteral("KH"))->SetAsString(complete ? typed.trimmed() : typed);
    // A field's change reaches only that field's edits: the name edit shows the calculation anew.
    for (const char* shown : kLookedUpEdits)
        if (TCcDBEdit* edit = Edit(shown))
            edit->FieldLink().Reset();
    if (complete && NameFocusOnFound)
        Edit("cdbeXM")->setFocus();
    UpdateActions();
}

void THKDjQkManForm::actInsertExecute()
{
    Snapshot.clear();
    for (cdsQkDj.First(); !cdsQkDj.Eof(); cdsQkDj.Next())
        Snapshot.insert(FieldText(cdsQkDj, "KH").trimmed());
    Entering = true;
    THKStepForm::actInsertExecute();
    SetGridEnabled(dbgResult, false);
    // The term and the stamps are the base's; the server stamps its own on the save.
    FillNewRow();
    UpdatePanelState();
}

void THKDjQkManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    THKStepForm::DataSetBeforePost(DataSet);
    const QString kh = FieldText(DataSet, "KH").trimmed();
    TCcDBEdit* edit = Edit("cdbeKH");
    Check(Snapshot.contains(kh), QStringLiteral("考号为（%1）的考生已登记缺考").arg(kh), edit);
    Check(kh.size() != kNumberLength, QStringLiteral("考号(%1)不为12位").arg(kh), edit);
    Check(FieldText(DataSet, "XMCalc").isEmpty(), QString::fromUtf8(m_texts.UnknownOnPost).arg(kh), edit);
}

void THKDjQkManForm::EndEntering()
{
    Entering = false;
    UpdatePanelState();
    SetGridEnabled(dbgResult, true);
}

void THKDjQkManForm::SaveData()
{
    THKStepForm::SaveData();
    EndEntering();
}

void THKDjQkManForm::CancelData()
{
    THKStepForm::CancelData();
    EndEntering();
}

void THKDjQkManForm::actCancelExecute()
{
    Snapshot.clear();
    THKStepForm::actCancelExecute();
    EndEntering();
}

void THKDjQkManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除此记录吗？"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    cdsQkDj.Delete();
    SaveData();
}
