/*
 * Edits a code table whose rows have a code, a text and ticks for three school stages. Which table
 * it is comes from a page description and a TMbStageTable, so a derived page needs no more than
 * another pair of these. LoadList fills cdsMb when the page is entered; DataSetBeforePost checks a
 * row and works out XD and PY; SaveData looks for repeated texts, stores the rows and refreshes
 * the cache. UpdatePanelState makes the code edit follow the current row and is called again after
 * loads, inserts and state changes.
 */
#include "admin/MbRxfsMFrm.h"

#include "admin/MbUtils.h"
#include "core/DataUtils.h"
#include "core/widgets/CcEdit.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/DataFormUtils.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

namespace {

using teqa::ffHidden;
namespace mc = protocol::open_mb_code;

const teqa::PageDesc kRxfs = {
    .DataSet = "cdsMb",
    .TableName = "MB_RXFS",
    .Fields = {{"RXFSM", "入学方式码", ftString, 2},
               {"RXFSSM", "入学方式说明", ftString, 20},
               {"PY", "拼音", ftString, 6},
               {"CANM", "", ftString, 1, ffHidden},
               {"XD", "", ftString, 3, ffHidden},
               {"XXSY", "小学适用", ftString, 1},
               {"CZSY", "初中适用", ftString, 1},
               {"GZSY", "高中适用", ftString, 1}},
    .Edits = {{"cdbeCode", "RXFSM", "入学方式码", teqa::EditKind::Text, "", 0, 0},
              {"cdbeText", "RXFSSM", "入学方式说明", teqa::EditKind::Text, "", 0, 1}},
    .Columns = {{"RXFSM"}, {"RXFSSM"}, {"PY"}, {"XXSY"}, {"CZSY"}, {"GZSY"}},
    .Info = "",
};

// The 12 bytes cover six Chinese characters, as many as the key has letters.
const TMbStageTable kRxfsTable{"RXFS", mc::EntryModes, "入学方式代码维护", "入学方式", "入学方式说明", 12};

// The order fixes the places in XD: the first character is XXSY, the second CZSY, the third GZSY.
// Another order would change the meaning of the rows already stored.
const char* const kStages[] = {"XXSY", "CZSY", "GZSY"};

} // namespace

TMbRxfsManForm::TMbRxfsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TMbRxfsManForm(AControlForm, AIndex, ASheet, &kRxfs, kRxfsTable)
{
}

// ATable is kept as a reference, so the caller must pass a record that outlives the form, as the
// constants of the two editors do.
TMbRxfsManForm::TMbRxfsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                               const TMbStageTable& ATable)
    : TManBase3Form(AControlForm, AIndex, ASheet, ADesc), cdsMb(*DescribedData()), m_table(ATable)
{
    UsesIndex = false;
    DataLevels = 0; // no index tree: the list is loaded when the page is entered
    // The code and its text are edited in the panel; the grid changes only the stage ticks.
    for (int i = 0; i < dbgResult->ColumnCount(); ++i) {
        TColumnEh* c = dbgResult->Column(i);
        // The ending SY picks XXSY, CZSY and GZSY; the code, text and PY columns end otherwise and
        // become read-only.
        const bool stage = c->FieldName.endsWith(QLatin1String("SY"));
        c->ReadOnly = !stage;
        if (stage)
            c->CheckKeys = {QStringLiteral("1"), QStringLiteral("0")};
    }
    dbgResult->ColumnsChanged();
    Edit("cdbeCode")->SetKeySet(ksNumber);
    AddReturnAction();
}

// Joins the table's code and a suffix: "RXFS" with "M" gives RXFSM, with "SM" it gives RXFSSM.
QString TMbRxfsManForm::Field(const char* ASuffix) const
{
    return QLatin1String(m_table.Code) + QLatin1String(ASuffix);
}

QString TMbRxfsManForm::CaptionFor() const { return QString::fromUtf8(m_table.Caption); }

void TMbRxfsManForm::HandedOver() { LoadList(); }

// Replaces the rows in cdsMb without asking, so unsaved changes must be dealt with before it is
// called.
void TMbRxfsManForm::LoadList()
{
    cdsMb.SetData(teqa::openProc(mc::Proc, m_table.Op, {QString()}));
    teqa::applyFieldDesc(*Desc(), cdsMb);
    // The ticks are XD shown apart; only XD is stored.
    for (const char* stage : kStages)
        cdsMb.FieldByName(QLatin1String(stage))->SetClientOnly(true);
    SetDataSource(DescribedSource());
    cdsMb.First();
    UpdatePanelState();
    ShowDataSetState(&cdsMb);
    UpdateActions();
}

void TMbRxfsManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // A new code is the editor's own and applies to every stage until the user says otherwise;
    // it takes none of the record defaults.
    DataSet.FieldByName(QStringLiteral("CANM"))->SetAsString(QStringLiteral("1"));
    for (const char* stage : kStages)
        DataSet.FieldByName(QLatin1String(stage))->SetAsString(QStringLiteral("1"));
    UpdatePanelState();
    ShowInsertState(&DataSet);
}

void TMbRxfsManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    // Exactly two characters must remain after trimming: "01" passes, "1" and "1 " are refused.
    Check(DataSet.FieldByName(Field("M"))->AsString().trimmed().size() != 2,
          QStringLiteral("%1的长度必须为%2位").arg(QString::fromUtf8(m_table.LengthName), QStringLiteral("2")), Edit("cdbeCode"));
    QString xd;
    // Ticks for XXSY and GZSY alone give "101". An empty tick counts as "0", so XD always gets
    // three characters.
    for (const char* stage : kStages)
        xd += FieldText(DataSet, stage) == QLatin1String("1") ? u'1' : u'0';
    DataSet.FieldByName(QStringLiteral("XD"))->SetAsString(xd);
    // The key is worked out anew at each post, so it follows a changed text. It is set before the
    // base handler runs, which then finds the row complete.
    DataSet.FieldByName(QStringLiteral("PY"))->SetAsString(MbUtils::PinyinKey(DataSet.FieldByName(Field("SM"))->AsString(), m_table.PinyinBytes));
    TManBase3Form::DataSetBeforePost(DataSet);
}

void TMbRxfsManForm::UpdatePanelState()
{
    TCcDBEdit* code = Edit("cdbeCode");
    // The code edit is named as an exception because it has a stricter rule, applied just below:
    // the text may be open while the code is locked.
    SetContainerReadOnly(pnlData, !teqa::hasRows(cdsMb), BtnFaceColor(), {code});
    // A system code stays as the records know it; its text and stages are the county's to change.
    const bool fixed = !teqa::hasRows(cdsMb) || (cdsMb.State() != dsInsert && MbUtils::IsSystemRow(cdsMb));
    // A new row is open even before its mark is looked at, while without any row the code is
    // locked like the rest of the panel.
    code->SetReadOnly(fixed);
    SetControlColor(code, fixed ? BtnFaceColor() : WindowColor());
}

void TMbRxfsManForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TManBase3Form::ShowDataSetState(DataSet);
    if (DataSet == &cdsMb)
        UpdatePanelState();
}

void TMbRxfsManForm::actDeleteExecute()
{
    // The mark is tested before the base's delete starts, so a system code is refused with nothing
    // changed.
    if (MbUtils::IsSystemRow(cdsMb))
        throw AppError(QStringLiteral("该记录是系统代码，不能删除！"));
    TManBase3Form::actDeleteExecute();
}

void TMbRxfsManForm::SaveData()
{
    // Posting first sends the open row through DataSetBeforePost and makes its text part of the
    // duplicate check.
    if (cdsMb.State() == dsEdit || cdsMb.State() == dsInsert)
        cdsMb.Post();
    MbUtils::CheckDuplicates(cdsMb, Field("SM"), QString::fromUtf8(m_table.TextCaption));
    TManBase3Form::SaveData();
    // The cache is refreshed after the rows are stored, since it would otherwise take up the old
    // ones.
    MbUtils::RefreshCodeTable(QLatin1String(m_table.Code));
}
