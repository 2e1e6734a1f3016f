/*
 * Shows a dataset in a read-only grid and writes it to a workbook, text, web or DBF file, or to a
 * workbook for print preview. SetDataSource ties the page to the dataset through AfterScroll,
 * which leads to ShowDataSetState and from there to UpdateActions. That callback captures the
 * page, so it is removed when the source changes and when the page is destroyed. The workbook
 * export also takes it off while it runs and puts it back afterwards.
 */
#include "shell/QueryListBaseFrm.h"

#include "core/MBDM.h"
#include "core/StdUtils.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "platform/grid/PrintDBGridEh.h"
#include "platform/grid/UtilDbFile.h"
#include "platform/office/OfficeDocs.h"

#include <QAction>
#include <QDir>
#include <QRegularExpression>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The workbook is written as .xlsx, and the filter names what is written.
const QString kFilter = QStringLiteral("MS Excel 文件(*.xlsx)|*.xlsx|Excel 兼容文件,导出速度快(*.csv)|*.csv|纯文本文件(*.txt)|*.txt|"
                                       "超文本文件(*.htm,*.html)|*.htm,*.html|DBase 文件(*.dbf)|*.dbf");

// The dialog's filter in the platform's form ("a (*.x);;b (*.y)") and the chosen entry's number from 1.
QString DialogFilter()
{
    // The parts alternate between caption and mask, hence the step of two. Qt separates masks by
    // spaces, so the pair with "*.htm,*.html" ends in "(*.htm *.html)".
    const QStringList parts = kFilter.split(u'|');
    QStringList items;
    for (int i = 0; i + 1 < parts.size(); i += 2)
        items << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(u',', u' ') + u')';
    return items.join(QStringLiteral(";;"));
}

// The numbers follow the order of the entries in kFilter, and the switch in actExportExecute
// depends on them: reordering one means changing the others. The suffix is compared in lower case,
// so "list.CSV" gives 2. A missing or unknown suffix gives 1, the workbook.
int FilterIndexOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == QLatin1String("csv"))
        return 2;
    if (ext == QLatin1String("txt"))
        return 3;
    if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        return 4;
    if (ext == QLatin1String("dbf"))
        return 5;
    return 1;
}

} // namespace

TQueryListBaseForm::TQueryListBaseForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tlbTool = new QToolBar(this);
    tlbTool->setObjectName(QStringLiteral("tlbTool"));
    tlbTool->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(tlbTool);
    dbgResult = new TDBGridEhVorendEx(this);
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->SetReadOnly(true);
    dbgResult->SetAutoSortMarking(true);
    layout->addWidget(dbgResult, 1);
    actExport = AddTool("actExport", QStringLiteral("导出"), QStringLiteral("数据导出"), &TQueryListBaseForm::actExportExecute);
    actDY = AddTool("actDY", QStringLiteral("打印预览"), QStringLiteral("转成Excel文件打印预览"), &TQueryListBaseForm::actDYExecute);
    // ResultData() is null until a source with a dataset is set, so it is tested before Active().
    EnableWhen({actExport, actDY}, [this] { return ResultData() && ResultData()->Active(); });
    EnableWhen(actClose, {});
    actReturn = AddPageAction(QStringLiteral("返回"), QStringLiteral("返回前一窗体"), &TQueryListBaseForm::actReturnExecute);
    actReturn->setObjectName(QStringLiteral("actReturn"));
}

TQueryListBaseForm::~TQueryListBaseForm()
{
    // The handler captures this page. Left in place, a dataset that outlives the page would call
    // into a destroyed object at its next scroll.
    if (m_source && m_source->DataSet())
        m_source->DataSet()->AfterScroll = nullptr;
}

QAction* TQueryListBaseForm::AddTool(const char* name, const QString& caption, const QString& hint,
                                     void (TQueryListBaseForm::*handler)())
{
    QAction* action = AddPageAction(caption, hint, handler);
    action->setObjectName(QLatin1String(name));
    tlbTool->addAction(action);
    return action;
}

TClientDataSet* TQueryListBaseForm::ResultData() const
{
    return m_source ? m_source->DataSet() : nullptr;
}

void TQueryListBaseForm::SetDataSource(TDataSource* Source)
{
    // Giving the same source again skips the detaching and rebinding, but the steps below still
    // run: the handler is set anew, an open dataset returns to its first row and the actions are
    // refreshed. For another source the old dataset must be released before m_source is
    // overwritten, as ResultData() then no longer reaches it.
    if (Source != m_source) {
        if (m_source && m_source->DataSet())
            m_source->DataSet()->AfterScroll = nullptr;
        m_source = Source;
        dbgResult->SetDataSource(Source);
    }
    ReadOnlyData = true;
    if (TClientDataSet* data = ResultData()) {
        data->AfterScroll = [this](TClientDataSet& d) { ShowDataSetState(&d); };
        if (data->Active())
            data->First();
    }
    // Called with null as well, so that removing the source also refreshes the page and its
    // actions.
    ShowDataSetState(ResultData());
    UpdateActions();
}

void TQueryListBaseForm::AfterOpen()
{
    TNormalForm::AfterOpen();
    ReadOnlyData = true;
}

void TQueryListBaseForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TNormalForm::ShowDataSetState(DataSet);
    UpdateActions();
}

QString TQueryListBaseForm::GetExportFileName() const
{
    return m_caption.isEmpty() ? windowTitle() : m_caption;
}

void TQueryListBaseForm::actExportExecute()
{
    TClientDataSet* data = ResultData();
    if (!data || !data->Active())
        return;
    QString fileName = UiSeams::GetSaveFileName(this, QStringLiteral("数据导出到"), GetExportFileName(), DialogFilter());
    if (fileName.isEmpty())
        return;
    const int rows = data->RecordCount();
    // The suffix of the file name decides the format, not the filter entry chosen in the dialog:
    // "a.txt" is written as text even under the workbook entry.
    switch (FilterIndexOf(fileName)) {
    case 1:
        // The workbook is written as .xlsx: a name typed with that suffix (or .xls) keeps it, once.
        if (!fileName.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
            EnsureFileExt(fileName, QStringLiteral(".xls"));
        // The name that comes back replaces the one asked for, here and in the other cases, so the
        // message below shows the file the writer reports.
        fileName = ExportToExcel(false, fileName);
        break;
    case 2: fileName = ExportToCsv(*data, fileName); break;
    case 3: fileName = ExportToTxt(*data, fileName); break;
    case 4: fileName = ExportToHtml(*data, fileName); break;
    default: fileName = ExportToDbf(*data, fileName); break;
    }
    // The count says what the file holds: a paged result shows (and writes) one page at a time.
    UiSeams::MessageDlg(QStringLiteral("导出成功! 共导出%1条记录，数据已保存在:\n").arg(rows) + QDir::toNativeSeparators(fileName)
                            + ExportNote(),
                        CcUi::mtInformation, QMessageBox::Yes);
}

QString TQueryListBaseForm::ExportToExcel(bool Preview, const QString& FileName)
{
    TClientDataSet* data = ResultData();
    // While the workbook is written, row moves must not refresh the page, and the grid takes no
    // input. Both are undone on success and on failure.
    data->AfterScroll = nullptr;
    dbgResult->setEnabled(false);
    QString written;
    try {
        // The sheet is written anew from the rows; no template is needed for it.
        // A grid of titles over several rows keeps them so in the sheet.
        written = RunExcelDocument(WriteDataSetToSheet, {data}, QString(), QString(), FileName, GetExportFileName(), Preview,
                                   {ExportCaption(), dbgResult->UseMultiTitle() ? QStringLiteral("|") : QString()});
    } catch (...) {
        // Restored before the exception goes on; otherwise a failed export would leave the grid
        // disabled and the page no longer following the current row.
        dbgResult->setEnabled(true);
        data->AfterScroll = [this](TClientDataSet& d) { ShowDataSetState(&d); };
        throw;
    }
    dbgResult->setEnabled(true);
    data->AfterScroll = [this](TClientDataSet& d) { ShowDataSetState(&d); };
    return written;
}

// Prints from the grid itself, without the workbook that actDYExecute makes.
void TQueryListBaseForm::PreviewGrid()
{
    TPrintDBGridEh print;
    print.DBGridEh = dbgResult;
    print.Title = GetExportFileName();
    print.Preview();
}

void TQueryListBaseForm::actDYExecute()
{
    // The list goes into a workbook of the working folder, opened for its print preview.
    QString name = GetExportFileName();
    // The caption becomes a file name, so characters Windows forbids there turn into underscores:
    // "A/B:C" becomes "A_B_C".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    // ExportToExcel is virtual, so a page with its own workbook export gets it for the preview
    // too. The fallback name keeps an empty caption from producing a file called just ".xlsx".
    ExportToExcel(true, TMBDataModule::PrivateTempDir() + (name.isEmpty() ? QStringLiteral("Report3") : name) + QStringLiteral(".xlsx"));
}
