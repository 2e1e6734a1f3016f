/*
 * Edits one term record per student through a working row that exists even when the server has no
 * record yet. ReloadData keeps the loaded record in StoredRecord and rebuilds the row from node
 * values, presets and that record. SaveData copies the row back into StoredRecord and sends that
 * dataset, and deletion also goes through StoredRecord. The query sheet leaves the working row out
 * and uses the inherited loading and saving.
 */
#include "termrecords/TermRecordRowFrm.h"

#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/PageDesc.h"

#include <QAction>

namespace {

// Operation codes passed to the page's described procedure; the query sheet's code comes from the
// constructor instead, as m_queryOp.
constexpr int kStoredRecord = 1;
constexpr int kTermDefaults = 2;

// The kinds differ in their fields, so a name the dataset lacks is skipped silently.
void SetIfField(TClientDataSet& ADataSet, const char* AName, const QString& AValue)
{
    if (TField* field = ADataSet.FindField(QLatin1String(AName)))
        field->SetAsString(AValue);
}

} // namespace

// Unlike termRecordFields, this tail has no XN, XQ or NJSMLook and hides LRXXMC and XMCalc; a kind
// that needs the term fields must bring them in AOwn.
std::vector<teqa::FieldDesc> termRowFields(std::vector<teqa::FieldDesc> AOwn)
{
    using teqa::ffCalculated;
    using teqa::ffHidden;
    const std::vector<teqa::FieldDesc> tail = {{"BS", "", ftString, 1, ffHidden},
                                                {"ISSEND", "", ftString, 1, ffHidden},
                                                {"NJM", "", ftString, 2, ffHidden},
                                                {"SXM", "", ftString, 6, ffHidden},
                                                {"LRXXMC", "录入学校名称", ftString, 60, ffHidden},
                                                {"GUID_ID", "", ftString, 36, ffHidden},
                                                {"SFZCalc", "学籍主号", ftString, 30, ffCalculated | ffHidden},
                                                {"XJFHCalc", "学籍辅号", ftString, 30, ffCalculated | ffHidden},
                                                {"BNBHCalc", "班内编号", ftString, 30, ffCalculated | ffHidden},
                                                {"XMCalc", "姓名", ftString, 30, ffCalculated | ffHidden},
                                                {"BNBH", "班内编号"},
                                                {"XM", "姓名"},
                                                {"SFZ", "学籍主号"},
                                                {"XJFH", "学籍辅号"}};
    AOwn.insert(AOwn.end(), tail.begin(), tail.end());
    return teqa::auditFields(std::move(AOwn));
}

TTermRecordRowForm::TTermRecordRowForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                       const QString& AImportCaption, int ADetailPage, int AQueryOp,
                                       const QString& ADeleteQuestion)
    : TTermRecordForm(AControlForm, AIndex, ASheet, ADesc, AImportCaption, ADetailPage), m_queryOp(AQueryOp),
      m_deleteQuestion(ADeleteQuestion)
{
    StoredRecord.SetName(QStringLiteral("StoredRecord"));
    TermDefaults.SetName(QStringLiteral("TermDefaults"));
    TermCommentImport = true;
    FilterStudent = false;
    // The working row always exists once a student is chosen: nothing to insert, no list to show.
    HideBaseActions({actInsert}, TBaseKey::Off);
    dbgResult->hide();
    actReturn = AddReturnAction();
    // Tests StoredRecord and not the working row: the row is there for every chosen student, but
    // only a stored record can be deleted.
    EnableWhen(actDelete, [this] { return !QuerySheetShown() && teqa::hasRows(StoredRecord) && CurNode.Level == 3; });
    EnableWhen(actHistory, [this] { return CurNode.Level == 3; });
}

// The stored record, the term defaults and the query share one procedure and one argument list;
// only the operation differs.
QByteArray TTermRecordRowForm::OpenTerm(int AOp, const QString& ASchoolYear, const QString& ATerm) const
{
    const teqa::OpenDesc& open = Desc()->Open;
    return teqa::openProc(teqa::describedProc(open), AOp, teqa::describedArgs(open, CurNode, ASchoolYear, ATerm));
}

// Page 1 is the entry sheet and asks for the stored record; any other page number runs the query
// operation.
void TTermRecordRowForm::OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm)
{
    AData = OpenTerm(APageNo == 1 ? kStoredRecord : m_queryOp, ASchoolYear, ATerm);
}

void TTermRecordRowForm::pgcMainChange()
{
    // The entry sheet shows a student's record, the query sheet a class's records of a term.
    setOneRecordScope(*this);
    TTermRecordForm::pgcMainChange();
}

// Ends with exactly one row in the entry sheet's dataset, whether or not the student has a record.
void TTermRecordRowForm::ReloadData()
{
    TTermRecordForm::ReloadData();
    if (QuerySheetShown())
        return;
    TClientDataSet* row = DescribedData();
    // The loaded data is copied away before EmptyDataSet below discards it from the row's dataset.
    StoredRecord.SetData(row->Data());
    const bool stored = !StoredRecord.IsEmpty();
    // The defaults cost a second server call, made only when no record came. For a student with a
    // record TermDefaults is not refreshed and may still hold an earlier student's values.
    if (!stored)
        TermDefaults.SetData(OpenTerm(kTermDefaults, CurrentSchoolYear(), CurrentTerm()));
    // The hooks stay off while the row is built, so that filling it does not count as the user's
    // editing; for that reason DataSetAfterInsert is called by hand below.
    UnhookDataSet(row);
    row->EmptyDataSet();
    row->Append();
    TTermRecordForm::DataSetAfterInsert(*row);
    // The base's defaults are of the node shown before; this row is the arriving student's.
    SetIfField(*row, "XH", GetLevel3Code());
    SetIfField(*row, "NJM", CurNode.GradeCode);
    SetIfField(*row, "XXDM", GetLevel1Code());
    SetIfField(*row, "LRXXMC", GetLevel1Name());
    // The order matters: node values first, then the kind's presets, then the stored fields on
    // top, so that a saved value is not covered by a default.
    PresetRow(*row, stored);
    if (stored)
        CopyRecordFields(StoredRecord, *row);
    else
        row->Post();
    RehookDataSet(row, true);
}

// Only StoredRecord goes to the server from the entry sheet; with no working row, or on the query
// sheet, the inherited save does the work.
void TTermRecordRowForm::SaveData()
{
    TClientDataSet* row = DescribedData();
    if (QuerySheetShown() || !row->Active() || row->IsEmpty()) {
        TTermRecordForm::SaveData();
        return;
    }
    // Posts an edit still open in the row, so that the copy below includes it.
    if (row->State() == dsEdit || row->State() == dsInsert)
        row->Post();
    // Decides what the server is sent: a student without a record yields an insert, one with a
    // record a change of the existing row.
    if (StoredRecord.IsEmpty())
        StoredRecord.Append();
    else
        StoredRecord.Edit();
    CopyRecordFields(*row, StoredRecord);
    RemoteServerDataModule->SaveClientData(TableName, StoredRecord, SysInfo.AppId, true, QString());
    // The row's own change log is never sent, so it is merged once the save has returned;
    // otherwise the row would go on counting as modified.
    row->MergeChangeLog();
    ShowBrowseState(row);
}

void TTermRecordRowForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(m_deleteQuestion, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Relies on actDelete's condition that StoredRecord has a row.
    StoredRecord.Delete();
    RemoteServerDataModule->SaveClientData(TableName, StoredRecord, SysInfo.AppId, true, QString());
    // Loads again after the deletion is saved, so the student, now without a record, gets a fresh
    // row from the term defaults.
    ReloadData();
    UpdatePanelState();
    ShowBrowseState(DescribedData());
}

QString TTermRecordRowForm::CaptionText() const { return QString::fromUtf8(Desc()->Caption); }

QString TTermRecordRowForm::NodePanelCaption() const { return oneRecordCaption(*this, CaptionText()); }

// Answers for student nodes alone, matching the level 3 condition that enables actHistory.
bool TTermRecordRowForm::ViewedStudent(QString& AXh, QString& AName) const
{
    return NodeStudent(AXh, AName);
}
