/*
 * Edits plain code tables through one page whose right grid takes its fields from the table chosen
 * on the left. HandedOver loads the list of tables and hooks its scrolling: before a move the user
 * is asked about unsaved rows, after it LoadRows fetches the new table. Since field names differ
 * from table to table, the code goes by position: field 0 is the code, field 1 the text, field 2
 * the pinyin key. The current row of cdsTables tells which table cdsRows belongs to, so changes
 * must be settled before that row moves.
 */
#include "admin/MbCommMFrm.h"

#include "admin/MbUtils.h"
#include "core/DataUtils.h"
#include "core/ProcCall.h"
#include "core/forms/UiSeams.h"
#include "protocol/Admin.h"
#include "shell/PageDesc.h"

#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QGroupBox>
#include <QLayout>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

namespace mc = protocol::open_mb_code;

const QString kSystemRow = QStringLiteral("该条记录不能删除或修改");

QGroupBox* Box(const QString& ACaption, QWidget* AGrid, QWidget* AParent)
{
    auto* box = new QGroupBox(ACaption, AParent);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(AGrid);
    return box;
}

} // namespace

TMbCommManForm::TMbCommManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    UsesIndex = false;
    cdsTables.SetName(QStringLiteral("cdsTables"));
    cdsRows.SetName(QStringLiteral("cdsRows"));
    dsTables.SetDataSet(&cdsTables);
    dsRows.SetDataSet(&cdsRows);
    dbgTables = teqa::newListGrid("dbgTables", {{"ID", "序号", 40}, {"NAME", "码表名", 160}}, &dsTables);
    dbgRows = new TDBGridEhVorendEx(this);
    dbgRows->setObjectName(QStringLiteral("dbgRows"));
    dbgRows->SetDataSource(&dsRows);
    auto* split = new QSplitter(Qt::Horizontal, pnlMain);
    split->addWidget(Box(QStringLiteral("代码表名"), dbgTables, split));
    split->addWidget(Box(QStringLiteral("代码表内容"), dbgRows, split));
    // Spare width goes to pane 1, the contents of the table.
    split->setStretchFactor(1, 1);
    pnlMain->layout()->addWidget(split);
    lblInfo->setText(QStringLiteral("提示: 选中要修改的代码表后, 在右边表格中修改码表内容, 拼音字头字段用于提高录入和查询速度。"));
    AddReturnAction();
}

QString TMbCommManForm::TableNameText() const { return FieldText(cdsTables, "NAME"); }

void TMbCommManForm::HandedOver()
{
    // The scroll handlers are off while the list is replaced, so SetData and First can neither ask
    // about saving nor load rows. They are set again afterwards, and LoadRows is then called once
    // directly.
    cdsTables.BeforeScroll = nullptr;
    cdsTables.AfterScroll = nullptr;
    cdsRows.Close();
    SetDataSource(&dsRows);
    // A system row is neither changed nor deleted.
    cdsRows.BeforeDelete = [this](TClientDataSet& ds) { Check(MbUtils::IsSystemRow(ds), kSystemRow, nullptr); };
    cdsTables.SetData(teqa::openProc(mc::Proc, mc::Tables, {QString()}));
    cdsTables.First();
    cdsTables.BeforeScroll = [this](TClientDataSet&) { TablesBeforeScroll(); };
    cdsTables.AfterScroll = [this](TClientDataSet&) { UiSeams::Guard([this] { LoadRows(); }); };
    LoadRows();
    SetPanelCaption(QStringLiteral("常用代码维护"));
}

// This runs while cdsTables still stands on the table being left, so the question names that table
// and SaveData writes to it.
void TMbCommManForm::TablesBeforeScroll()
{
    if (!IsModified())
        return;
    if (UiSeams::MessageDlg(QStringLiteral("%1尚未保存，需要保存吗?").arg(TableNameText()), CcUi::mtConfirmation,
                            QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes)
        SaveData();
    else
        CancelData();
}

void TMbCommManForm::LoadRows()
{
    // With no table listed there is nothing to edit; the closed cdsRows also makes SaveData return
    // at once.
    if (!teqa::hasRows(cdsTables)) {
        cdsRows.Close();
    } else {
        // The server finds the table by the query it listed; the text is never run as sent.
        cdsRows.SetData(teqa::openProc(mc::Proc, mc::Rows, {FieldText(cdsTables, "MBSQL")}));
        // The captions go by position, and fields from the fourth on, such as CANM, are hidden.
        // The test i < 3 also keeps the index inside the array.
        const char* labels[] = {"码", "说明", "拼音字头"};
        for (int i = 0; i < cdsRows.FieldCount(); ++i) {
            TField* f = cdsRows.Fields(i);
            const bool shown = i < 3;
            f->SetVisible(shown);
            if (shown)
                f->SetDisplayLabel(QString::fromUtf8(labels[i]));
        }
        // The text column is shown at most 20 wide: a width of 50 becomes 20, one of 12 stays 12.
        if (cdsRows.FieldCount() > 1)
            cdsRows.Fields(1)->SetDisplayWidth(qMin(cdsRows.Fields(1)->DisplayWidth(), 20));
        TableName = QStringLiteral("MB_") + FieldText(cdsTables, "CODE");
    }
    SetDataSource(&dsRows);
    ShowDataSetState(&cdsRows);
    UpdateActions();
}

void TMbCommManForm::DataSetAfterInsert(TClientDataSet& DataSet)
{
    // A row of a plain code table carries no record stamps.
    ShowInsertState(&DataSet);
}

void TMbCommManForm::DataSetBeforePost(TClientDataSet& DataSet)
{
    Check(MbUtils::IsSystemRow(DataSet), kSystemRow, nullptr);
    TField* code = DataSet.Fields(0);
    // The code must fill its field exactly: with a field size of 2, "07" passes and "7" is
    // refused. Blanks around the code do not count.
    Check(code->AsString().trimmed().size() != code->Size(),
          QStringLiteral("%1代码长度应为%2位!").arg(TableNameText()).arg(code->Size()), dbgRows);
    // A table with only a code and a text has no place for the key. The 6 bytes read are three
    // Chinese characters.
    if (DataSet.FieldCount() > 2)
        DataSet.Fields(2)->SetAsString(MbUtils::PinyinKey(DataSet.Fields(1)->AsString(), 6));
    // A row the user posts is marked as no system row. This comes after the check above, which
    // would otherwise find the mark already changed.
    if (TField* canm = DataSet.FindField(QStringLiteral("CANM")))
        canm->SetAsString(QStringLiteral("1"));
}

void TMbCommManForm::actDeleteExecute()
{
    if (UiSeams::MessageDlg(QStringLiteral("确实要删除此记录吗？"), CcUi::mtConfirmation, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    // On a system row BeforeDelete raises here, so the save is not reached. Any other deletion is
    // saved at once and does not wait for the save action.
    cdsRows.Delete();
    SaveData();
}

void TMbCommManForm::SaveData()
{
    if (!cdsRows.Active())
        return;
    // The open row is posted first, so that it goes through its checks and the duplicate check
    // below sees it.
    if (cdsRows.State() == dsEdit || cdsRows.State() == dsInsert)
        cdsRows.Post();
    if (cdsRows.FieldCount() > 1)
        MbUtils::CheckDuplicates(cdsRows, cdsRows.Fields(1)->FieldName(), TableNameText());
    TableName = QStringLiteral("MB_") + FieldText(cdsTables, "CODE");
    TManBaseNormalForm::SaveData();
    // The cache is refreshed last, when the new rows are stored; a failed check or save leaves it
    // as it was.
    MbUtils::RefreshCodeTable(FieldText(cdsTables, "CODE"));
}
