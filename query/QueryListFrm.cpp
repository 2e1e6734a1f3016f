/*
 * Shows a query's result in the grid and leads the user through it page by page. Fetched pages
 * pile up in one client dataset and a filter on PageIndex picks the one on view, so going back
 * costs no server call. CurrentPage, PagesFetched and m_busy hold the paging state, which the
 * enabled rules of the actions read. PageActivated has to bring in a TQueryData before the paging
 * actions have anything to work on.
 */
#include "query/QueryListFrm.h"

#include "core/RmtSvrDm.h"
#include "core/StdTypes.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "shell/ControlFrm.h"
#include "shell/SortFrm.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>

#include <optional>

namespace {

// One fetcher serves every form of the process. While it is empty, FetchPage asks the record
// server instead.
std::function<QByteArray(const TQueryData&, int)>& Fetcher()
{
    static std::function<QByteArray(const TQueryData&, int)> fetcher;
    return fetcher;
}

// The hourglass for the length of a fetch, restored on every path.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

void TQueryListForm::SetPageFetcher(std::function<QByteArray(const TQueryData&, int)> fetcher)
{
    Fetcher() = std::move(fetcher);
}

TQueryListForm::TQueryListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TQueryListBaseForm(AControlForm, AIndex, ASheet)
{
    setObjectName(QStringLiteral("QueryListForm"));
    // Takes off what the base class put in the row; actExport, actDY and actReturn are added again
    // below, behind this page's own actions.
    tlbTool->clear();
    const auto tool = [this](const char* name, const char* caption, const char* hint, void (TQueryListForm::*handler)(),
                             TEnabledRule rule) {
        QAction* action = AddPageAction(QString::fromUtf8(caption), QString::fromUtf8(hint), handler, std::move(rule));
        action->setObjectName(QLatin1String(name));
        tlbTool->addAction(action);
        return action;
    };
    // Nothing while all pages are being fetched; paging only in the paged mode.
    const auto idle = [this] { return !m_busy; };
    const auto paging = [this] { return QueryData.Mode == 0 && !m_busy; };
    const auto rows = [this] { return ResultData() && ResultData()->Active() && !ResultData()->IsEmpty(); };
    actPrior = tool("actPrior", "上页", "显示上页数据", &TQueryListForm::actPriorExecute,
                    [this, paging] { return paging() && QueryData.CurrentPage >= 2; });
    // With every page fetched and shown at once there is no next page to go to.
    actNext = tool("actNext", "下页", "获取下页数据", &TQueryListForm::actNextExecute, [this, paging] {
        return paging() && QueryData.CurrentPage < QueryData.PageCount && !AllPagesShown();
    });
    actLocal = tool("actLocal", "已取", "显示已取回到本地的数据", &TQueryListForm::actLocalExecute,
                    [this, paging] { return paging() && ResultData() && ResultData()->Active() && ResultData()->Filtered(); });
    actServer = tool("actServer", "全部", "获取服务器上所有符合条件数据", &TQueryListForm::actServerExecute,
                     [this, paging] { return paging() && QueryData.PagesFetched < QueryData.PageCount; });
    actOrder = tool("actOrder", "排序", "排序", &TQueryListForm::actOrderExecute, [idle, rows] { return idle() && rows(); });
    actDetail = tool("actDetail", "详细信息", "学生详细信息", &TQueryListForm::actDetailExecute, [this, idle, rows] {
        return QueryData.Mode != 1 && idle() && rows() && ResultData()->FindField(QStringLiteral("XH"));
    });
    // The tool row shows the short word; the action keeps its full caption in menus and hints.
    actDetail->setIconText(QStringLiteral("详细"));
    EnableWhen(actReturn, idle);
    tlbTool->addAction(actExport);
    tlbTool->addAction(actDY);
    actDY->setText(QStringLiteral("预览"));
    tlbTool->addAction(actReturn);
    addAction(actReturn);
    // A double click does not pass through the action, so its enabled state is checked here: a
    // statistic opens no dialog.
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] {
        if (actDetail->isEnabled())
            UiSeams::Guard([this] { actDetailExecute(); });
    });
}

void TQueryListForm::AfterOpen()
{
    UsesIndex = false;
    TQueryListBaseForm::AfterOpen();
    SendToMainWindow(WM_FORM_READY);
}

// Takes over a new query; a null AParam keeps the list as it stands. AParam must point to a
// TQueryData, as the cast checks nothing. It is copied, so the page counters advance in this
// form's own QueryData.
void TQueryListForm::PageActivated(const void* AParam, int APrevPage)
{
    Q_UNUSED(APrevPage);
    if (!AParam)
        return;
    QueryData = *static_cast<const TQueryData*>(AParam);
    m_caption = (QueryData.Mode == 1 ? QStringLiteral("统计结果-") : QStringLiteral("查询结果-")) + QueryData.Title;
    SetPanelCaption(m_caption);
    if (QueryData.DataSource && QueryData.DataSource->DataSet()) {
        TClientDataSet* data = QueryData.DataSource->DataSet();
        // A page filter left from an earlier visit would hide rows of the new result.
        data->SetFilter(QString());
        data->SetFiltered(false);
    }
    SetDataSource(QueryData.DataSource);
    // Each result brings its own columns (a statistic's in the order its fields were chosen), sized
    // by its fields; the grid kept the last result's as its own.
    dbgResult->Model()->ClearColumns();
    for (int i = 0; i < dbgResult->ColumnCount(); ++i)
        dbgResult->Column(i)->Width = 0;
    dbgResult->PrepareColumns();
}

// Adds the paging texts to the base class's state, only in Mode 0 with a PageIndex column. The
// page number is read from the current row and not from CurrentPage, so on an unfiltered list it
// follows the cursor. A negative RecordCount leaves the base's count standing.
void TQueryListForm::ShowDataSetState(TClientDataSet* DataSet)
{
    TQueryListBaseForm::ShowDataSetState(DataSet);
    if (ControlPanel && DataSet && DataSet->Active() && DataSet->FindField(QStringLiteral("PageIndex")) && QueryData.Mode == 0) {
        // The dataset holds only the pages fetched so far; the count tells the query's own total.
        if (QueryData.RecordCount >= 0)
            ShowDataStatus(ControlPanel, QString::fromUtf8(DataStateNames[2]), DataSet->IsEmpty() ? 0 : DataSet->RecNo(), 0,
                           int(QueryData.RecordCount));
        // With all of several pages on the list, "当前第1页" would send the user looking for the others.
        if (QueryData.PageCount > 1 && AllPagesShown())
            ControlPanel->SetStatusText(2, QStringLiteral("共%1页,已全部显示").arg(QueryData.PageCount));
        else
            ShowPageInfo(ControlPanel, QueryData.PageCount,
                         DataSet->IsEmpty() ? 0 : DataSet->FieldByName(QStringLiteral("PageIndex"))->AsInteger());
    }
}

// With 3 of 3 pages fetched this holds while the list is unfiltered; with page 2 filtered in it
// does not, and actNext can go on to page 3.
bool TQueryListForm::AllPagesShown() const
{
    return QueryData.PagesFetched >= QueryData.PageCount && ResultData() && !ResultData()->Filtered();
}

// Tells the user that an export holds less than the query found. Of 3 pages, that is while a page
// filter is on or fewer than 3 are fetched; otherwise the note is empty.
QString TQueryListForm::ExportNote() const
{
    TClientDataSet* data = ResultData();
    const bool onePage = QueryData.Mode == 0 && QueryData.PageCount > 1 && data
                         && (data->Filtered() || QueryData.PagesFetched < QueryData.PageCount);
    return onePage ? QStringLiteral("\n\n导出的是查询结果的第%1页(共%2页)。点击\"全部\"取得所有页后再导出，即可导出全部查询结果。")
                         .arg(QueryData.CurrentPage)
                         .arg(QueryData.PageCount)
                   : QString();
}

// Pages must come in order without gaps, because PagesFetched is both the count of pages held and
// the number of the last one: fetching page 4 after page 2 would mark page 3 as held.
void TQueryListForm::FetchPage(int page)
{
    TClientDataSet* data = ResultData();
    QByteArray packet;
    if (Fetcher()) {
        packet = Fetcher()(QueryData, page);
    } else {
        const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, NodeId);
        packet = RemoteServerDataModule->OpenQueryPage(QueryData.ServerAddress, QueryData.ViewName, QueryData.WhereText,
                                                       QStringLiteral("*"), QueryData.KeyField, QueryData.ServerAppId, page, 0,
                                                       QueryData.PageSize);
    }
    data->AppendData(packet);
    data->MergeChangeLog();
    // Counted only once its rows are in: a page that failed is fetched again next time.
    QueryData.PagesFetched = page;
}

void TQueryListForm::ShowPage(int page)
{
    TClientDataSet* data = ResultData();
    data->SetFilter(QStringLiteral("PageIndex = %1").arg(page));
    data->SetFiltered(true);
    data->First();
    ShowDataSetState(data);
}

// With CurrentPage and PagesFetched both 2 it fetches page 3; after going back to page 1 it only
// moves the filter to page 2.
void TQueryListForm::actNextExecute()
{
    if (QueryData.CurrentPage >= QueryData.PageCount)
        return;
    WaitCursor wait;
    const int page = QueryData.CurrentPage + 1;
    if (QueryData.PagesFetched < page)
        FetchPage(page);
    // Moved only after the fetch, so an exception there leaves the user on the page still shown.
    QueryData.CurrentPage = page;
    ShowPage(page);
}

void TQueryListForm::actPriorExecute()
{
    if (QueryData.CurrentPage < 2)
        return;
    QueryData.CurrentPage -= 1;
    ShowPage(QueryData.CurrentPage);
}

// Shows the fetched pages together without asking the server. CurrentPage returns to 1, so the
// next actNext filters to page 2.
void TQueryListForm::actLocalExecute()
{
    TClientDataSet* data = ResultData();
    data->SetFilter(QString());
    data->SetFiltered(false);
    QueryData.CurrentPage = 1;
    data->First();
    ShowDataSetState(data);
}

// Fetches the pages still lacking, then shows everything unfiltered. If the user stops in between,
// the pages that arrived stay and a later call goes on after them.
void TQueryListForm::actServerExecute()
{
    if (QueryData.PagesFetched >= QueryData.PageCount)
        return;
    // Asks when small pages mean many calls: at 100 rows a page with 1 of 12 pages held, 1100 rows
    // remain and it asks; with 11 pages it is exactly 1000 and it does not. From 200 rows a page
    // on it never asks.
    if (QueryData.PageSize < 200 && QueryData.PageSize * (QueryData.PageCount - QueryData.PagesFetched) > 1000) {
        const QString question = QStringLiteral("全部读取数据可能会花费一些时间，您可以单击\n系统设置->查询设置来设置查询页大小，以提高读取速度。\n\n是否继续?");
        if (UiSeams::MessageDlg(question, CcUi::mtWarning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    TClientDataSet* data = ResultData();
    data->DisableControls();
    m_busy = true;
    if (ProgressForm)
        ProgressForm->ProgressStart(QueryData.PageCount, true);
    // Runs after the last page, a stop and an exception alike, since controls left disabled or
    // m_busy left true would block the page. The state is shown last, with the filter off and the
    // controls on.
    const auto finish = [&] {
        data->SetFilter(QString());
        data->SetFiltered(false);
        QueryData.CurrentPage = 1;
        data->First();
        if (ProgressForm)
            ProgressForm->ProgressHide();
        m_busy = false;
        data->EnableControls();
        ShowDataSetState(data);
    };
    try {
        for (int page = QueryData.PagesFetched + 1; page <= QueryData.PageCount; ++page) {
            if (ProgressForm && ProgressForm->ProgressStep(page, QStringLiteral("正在从数据库获取第 %1 页数据,请稍等...").arg(page)))
                break;
            FetchPage(page);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TQueryListForm::actDetailExecute()
{
    TClientDataSet* data = ResultData();
    const auto text = [&](const char* name) {
        TField* f = data->FindField(QLatin1String(name));
        return f ? f->AsString() : QString();
    };
    // A missing column reads as empty text. Without XDM the first character of NJM serves: "31"
    // would give "3".
    QString stage = text("XDM");
    if (stage.isEmpty())
        stage = text("NJM").left(1);
    // Another county's server shows the student to a ticket for this query function, which the
    // dialog's reads carry while it is open.
    std::optional<TRemoteServerDataModule::TFunctionScope> function;
    if (RemoteServerDataModule)
        function.emplace(*RemoteServerDataModule, NodeId);
    ShowXsInfo(0, nullptr, QString(), QueryData.ServerAddress, QueryData.ServerAppId, stage, QueryData.StudentScope, text("XM"),
               text("XH"), QString());
}

void TQueryListForm::actOrderExecute()
{
    ShowSortForm(ResultData());
}

// SwitchPage takes no arguments, so the target page and its parameter are set beforehand.
void TQueryListForm::actReturnExecute()
{
    TargetPage = 0;
    PageParam = nullptr;
    SwitchPage();
}
