/*
 * Keeps a school's make-up registrations for the subject of the current node. LoadNode fetches the
 * students and then the registrations, whose name, class and identity columns are looked up among
 * those students. Adding and importing are done by dialogs that store on the server themselves,
 * and deleting calls the server directly, so the local list is only brought into line afterwards
 * and its change log merged.
 */
#include "exam/HKBkDJMFrm.h"

#include "core/DataUtils.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/DataFormUtils.h"
#include "exam/HKBKAddDFrm.h"
#include "exam/HKBKUtils.h"
#include "exam/SelBKKsFrm.h"
#include "protocol/ExamMakeup.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

namespace {

using teqa::EditKind;
using teqa::ffCalculated;
using teqa::ffHidden;
namespace bk = protocol::open_hk_ks_bkxx;

// The three fields ending in Look are calculated: DataSetCalcFields fills them from cdsXS. The
// hidden fields travel with the row without a column; XH among them is the key of that lookup.
const teqa::PageDesc kRegistrations = {
    .DataSet = "cdsFzkxx",
    .TableName = "HK_KS_BKXX",
    .Fields = {{"KH", "考号", ftString, 12},
               {"XMLook", "姓名", ftString, 30, ffCalculated},
               {"BJMCLook", "班级", ftString, 30, ffCalculated},
               {"SFZLook", "身份证", ftString, 18, ffCalculated},
               {"DD", "等第", ftString, 1},
               {"XH", "", ftString, 21, ffHidden},
               {"XKM", "", ftString, 3, ffHidden},
               {"XN", "", ftString, 9, ffHidden},
               {"XQ", "", ftString, 2, ffHidden},
               {"SCBH", "", ftString, 10, ffHidden},
               {"ZWH", "", ftString, 2, ffHidden}},
    .Edits = {{"cdbeKH", "KH", "考号", EditKind::Text, "", 0, 0},
              {"cdbeXM", "XMLook", "姓名", EditKind::Text, "", 0, 1},
              {"cdbeBJMC", "BJMCLook", "班级", EditKind::Text, "", 1, 0},
              {"cdbeSFZ", "SFZLook", "身份证", EditKind::Text, "", 1, 1}},
    .Columns = {{"KH", "", 14 * 8}, {"XMLook", "", 8 * 8}, {"BJMCLook", "", 12 * 8}, {"SFZLook", "", 20 * 8}, {"DD", "", 5 * 8}},
};


} // namespace

THKBkDJManForm::THKBkDJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, &kRegistrations, kHkMakeupLevels, false), cdsFzkxx(*DescribedData())
{
    DataLevels = nlClass; // the make-up subject nodes under the school
    dbgResult->SetReadOnly(true);
    // What the page's index holds under the school: its make-up subjects, not students.
    lblInfo->setText(QStringLiteral("提示: 在左边索引栏里选择补考科目。"));
    lblXK = new QLabel(pnlFunc);
    lblXK->setObjectName(QStringLiteral("lblXK"));
    pnlFunc->layout()->addWidget(new QLabel(QStringLiteral("学科："), pnlFunc));
    pnlFunc->layout()->addWidget(lblXK);
    // Every registration is stored by its dialog or by the server's deletion: nothing to save.
    HideBaseActions({actSave, actCancel});
    InsertByButtonOnly();
    // Import, insert and delete share this condition: an open list and a running make-up period.
    // InPeriod is set at hand-over and not read again from the server for each check.
    const auto editable = [this] { return cdsFzkxx.Active() && InPeriod; };
    actImport = AddPageAction(QStringLiteral("E等缺考考生导入"), QStringLiteral("E等及缺考考生导入"), &THKBkDJManForm::actImportExecute,
                              editable, OnFuncPanel);
    EnableWhen(actInsert, editable);
    EnableWhen(actDelete, [this, editable] { return editable() && !cdsFzkxx.IsEmpty(); });
    EnableWhen({actSave, actCancel}, [] { return false; });
    AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }), {}, OnFuncPanel);
}

void THKBkDJManForm::HandedOver()
{
    GetHkMakeupTerm(MakeupYear, MakeupTerm);
    InPeriod = InHkMakeupRegistrationPeriod();
}

// The panel only shows the current registration.
void THKBkDJManForm::UpdatePanelState()
{
    // The base sets the panel's state first; making the four edits read-only afterwards overrides
    // whatever it opened.
    THKStepForm::UpdatePanelState();
    for (const char* edit : {"cdbeKH", "cdbeXM", "cdbeBJMC", "cdbeSFZ"})
        SetControlsReadOnly({Edit(edit)}, true);
}

void THKBkDJManForm::CloseStepData()
{
    THKStepForm::CloseStepData();
    // The label is null until the constructor has made it.
    if (lblXK)
        lblXK->clear();
}

// The order is school node, exam school, subject and key. The key stays empty when lists are
// loaded; deletion puts the exam number there.
QVariantList THKBkDJManForm::Values(const QString& AKey) const
{
    return {CurNode.Level1Code, ExamSchoolCode, CurNode.Level2Code, AKey};
}

void THKBkDJManForm::LoadStudents() { cdsXS.SetData(hkbk::Open(bk::Proc, bk::Students, Values())); }

void THKBkDJManForm::LoadRegistrations()
{
    // The data replaces the dataset's fields, so the description is applied again before the
    // editors are connected.
    cdsFzkxx.SetData(hkbk::Open(bk::Proc, bk::Registered, Values()));
    teqa::applyFieldDesc(kRegistrations, cdsFzkxx);
    SetDataSource(EditSource);
}

void THKBkDJManForm::LoadNode()
{
    lblXK->setText(CurNode.Level2Name);
    // The students come first because the registrations' calculated fields are looked up in them.
    LoadStudents();
    LoadRegistrations();
}

void THKBkDJManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    // Without the student list the calculated fields are left unset.
    if (!cdsXS.Active())
        return;
    const QString xh = FieldText(DataSet, "XH");
    // Each pair names a calculated field and its source in cdsXS, so XMLook shows XM of the
    // student with the row's XH.
    for (const auto& [calc, source] : {std::pair{"XMLook", "XM"}, {"BJMCLook", "BJMC"}, {"SFZLook", "sfz"}})
        if (TField* f = DataSet.FindField(QLatin1String(calc)))
            f->SetAsString(cdsXS.Lookup(QStringLiteral("XH"), xh, QLatin1String(source)).toString());
}

void THKBkDJManForm::actImportExecute()
{
    bool saved = false;
    // Closing the dialog with OK is not enough: without a stored registration the lists are not
    // fetched again.
    if (SelectMakeupCandidates(CurNode.Level1Code, ExamSchoolCode, CurNode.Level2Code, MakeupYear, MakeupTerm, cdsBKXS, saved)
            != QDialog::Accepted
        || !saved)
        return;
    LoadStudents();
    LoadRegistrations();
}

void THKBkDJManForm::actInsertExecute()
{
    TMakeupCandidate c;
    if (AddMakeupCandidate(c, CurNode.Level2Code, CurNode.Level1Code, ExamSchoolCode, MakeupYear, MakeupTerm) != QDialog::Accepted)
        return;
    // The students are fetched again before the row is posted, so that the added candidate can be
    // found by the lookup.
    LoadStudents();
    // The dialog stored the row: the list shows it in place of an earlier one of the number.
    if (cdsFzkxx.Locate(QStringLiteral("KH"), c.ExamNumber, {}))
        cdsFzkxx.Edit();
    else
        cdsFzkxx.Append();
    // Only these four are set here; the other stored fields are not filled until the list is next
    // loaded.
    SetFieldValues(cdsFzkxx, {QStringLiteral("XH"), QStringLiteral("KH"), QStringLiteral("XKM"), QStringLiteral("DD")},
                   {c.StudentNumber, c.ExamNumber, CurNode.Level2Code, c.Grade});
    cdsFzkxx.Post();
    // The server holds the row already, so it must not remain as a pending change.
    cdsFzkxx.MergeChangeLog();
    ShowDataSetState(&cdsFzkxx);
}

void THKBkDJManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除此记录吗？"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // The server deletes first. If the call throws, the local row is still there and the list goes
    // on showing the registration.
    hkbk::Open(bk::Proc, bk::Delete, Values(FieldText(cdsFzkxx, "KH")));
    cdsFzkxx.Delete();
    cdsFzkxx.MergeChangeLog();
    ShowDataSetState(&cdsFzkxx);
}
