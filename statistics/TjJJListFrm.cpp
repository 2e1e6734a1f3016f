/*
 * Keeps one dataset per layout, points the grid at the one that fits the chosen report, and fills
 * it from the server. PageActivated copies the parameter record, selects the view, binds the grid
 * and calls Build. Build either takes the whole report from one answer or leaves the work to
 * BuildRows, which asks for one row at a time and ends with AddTotals. The members m_data and
 * m_shown carry the choice between these steps, so both must be set before Build runs. Columns are
 * matched by field name (BHNAME, BH, X1..Xn) throughout.
 */
#include "statistics/TjJJListFrm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/FormMessages.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "exchange/ExchangeUi.h"
#include "platform/dataset/AppError.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Statistics.h"
#include "shell/ControlFrm.h"
#include "statistics/TjInfoFrm.h"
#include "statistics/TjLayouts.h"

#include <QAction>
#include <QToolBar>

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
// Written into the total row and searched for again by AddTotals, so both uses need the same text.
const QString kTotal = QStringLiteral("合计");

// Copies the current row of source into the current row of target, field by field by name, as
// text; with hideZero a "0" is left out (the cell stays empty).
void CopyRow(TClientDataSet& source, TClientDataSet& target, bool hideZero)
{
    for (int i = 0; i < source.FieldCount(); ++i) {
        TField* from = source.Fields(i);
        TField* to = target.FindField(from->FieldName());
        // A column the layout lacks, or one that can't be written, is skipped, so a differing
        // answer doesn't stop the copy.
        if (!to || to->ReadOnly() || (to->FieldKind() != fkData && to->FieldKind() != fkInternalCalc))
            continue;
        const QString text = from->AsString();
        if (hideZero && text == QLatin1String("0"))
            continue;
        to->SetAsString(text);
    }
}

} // namespace

TTjJJListForm::TTjJJListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TQueryListBaseForm(AControlForm, AIndex, ASheet)
{
    for (const TTjLayout& l : TjLayouts::All()) {
        TLayoutView& v = m_views[l.Name];
        // Points into the static list of TjLayouts::All(), which outlives the form.
        v.Layout = &l;
        v.Data = std::make_unique<TClientDataSet>();
        v.Data->SetName(QStringLiteral("cdsKVJ") + l.Name);
        v.Source = std::make_unique<TDataSource>(v.Data.get());
        CreateFields(v);
    }
    // A report keeps its order (the total stays the first row), under titles of two or three levels.
    dbgResult->SetAutoSortMarking(false);
    dbgResult->SetUseMultiTitle(true);
    actPrint = actDY;
    actPrint->setToolTip(actPrint->text());
    actPrint->setStatusTip(QString());
    actDetail = AddPageAction(QStringLiteral("报表说明"), QString(), &TTjJJListForm::actDetailExecute,
                              [this] { return Shown() && Shown()->Active(); });
    actDetail->setObjectName(QStringLiteral("actDetail"));
    // QToolBar::clear() removes the actions without deleting them, so they can be added again in
    // the order wanted here.
    tlbTool->clear();
    for (QAction* a : {actDetail, actExport, actDY, actReturn, actClose})
        tlbTool->addAction(a);
}

void TTjJJListForm::actDYExecute() { PreviewGrid(); }

// The layouts' datasets go before the base lets go of the shown one.
TTjJJListForm::~TTjJJListForm() { SetDataSource(nullptr); }

// Defines the columns once; Build and BuildRows later recreate the data over them. A title's index
// decides its field: index 0 is X1, so the seven titles of layout "2" give X1 to X7.
void TTjJJListForm::CreateFields(TLayoutView& v)
{
    TClientDataSet& ds = *v.Data;
    TField* name = ds.AddField(QStringLiteral("BHNAME"), ftString, 60);
    name->SetDisplayLabel(v.Layout->RowTitle.isEmpty() ? QStringLiteral(" ") : v.Layout->RowTitle);
    name->SetDisplayWidth(20);
    ds.AddField(QStringLiteral("BH"), ftInteger)->SetDisplayLabel(QStringLiteral("编号"));
    for (int i = 0; i < v.Layout->Titles.size(); ++i) {
        TField* x = ds.AddField(QStringLiteral("X%1").arg(i + 1), ftInteger);
        x->SetDisplayLabel(v.Layout->Titles[i]);
        x->SetDisplayWidth(6);
        // The field of an untitled column still exists, so CopyRow and AddTotals handle it like
        // the visible ones.
        x->SetVisible(!v.Layout->Titles[i].isEmpty());
    }
}

// Uses find() because operator[] would add an empty view for an unknown name.
TClientDataSet* TTjJJListForm::KVJ(const QString& Name) const
{
    const auto it = m_views.find(Name);
    return it == m_views.end() ? nullptr : it->second.Data.get();
}

// Stays nullptr until PageActivated has chosen a layout, so callers that can run earlier must test
// it.
TClientDataSet* TTjJJListForm::Shown() const { return m_shown ? m_shown->Data.get() : nullptr; }

void TTjJJListForm::AfterOpen()
{
    TQueryListBaseForm::AfterOpen();
    UsesIndex = false;
    // The origin layout's region columns: the home province's cities, then the other provinces.
    TClientDataSet regions;
    MBDataModule->LoadCodeTable(regions, QStringLiteral("SX"));
    const QString home = HomeProvinceCode().left(2);
    QStringList cities;
    QStringList provinces;
    // Code order fixes which region lands in which column, so the sort has to come before the
    // loop.
    regions.SetIndexFieldNames(QStringLiteral("SXM"));
    for (regions.First(); !regions.Eof(); regions.Next()) {
        const QString code = regions.FieldByName(QStringLiteral("SXM"))->AsString();
        const QString kind = regions.FieldByName(QStringLiteral("SXSM2"))->AsString();
        const QString name = regions.FieldByName(QStringLiteral("SXSM"))->AsString();
        // With a home of "47", a row 470100 of kind "2" is a city and a row 110000 of kind "1" a
        // province. The home province's own row fits neither test.
        if (code.left(2) == home && kind == QLatin1String("2"))
            cities.append(name);
        else if (code.left(2) != home && kind == QLatin1String("1"))
            provinces.append(name);
    }
    const QStringList titles = TjLayouts::OriginTitles(cities, provinces);
    TClientDataSet& origin = *KVJ(QStringLiteral("8"));
    // The layout was created from OriginTitles too, with empty lists, so it has the same 47
    // fields. Region columns hidden at that time become visible here once they have a name.
    for (int i = 0; i < titles.size(); ++i) {
        TField* x = origin.FieldByName(QStringLiteral("X%1").arg(i + 1));
        x->SetDisplayLabel(titles[i]);
        x->SetVisible(!titles[i].isEmpty());
    }
    SendToMainWindow(WM_FORM_READY);
}

void TTjJJListForm::PageActivated(const void* AParam, int)
{
    // Coming back without a new choice keeps the report as it was.
    if (!AParam)
        return;
    // A copy, because the parameter page keeps its record and changes it for the next choice.
    m_data = *static_cast<const TTJData*>(AParam);
    const TTjLayout* layout = TjLayouts::ForReport(m_data.ReportNo);
    if (!layout)
        throw AppError(QStringLiteral("报表KVJ%1没有统计格式，不能统计").arg(m_data.ReportNo));
    // The constructor made a view for each layout, so this finds an existing one. Map elements
    // don't move, which keeps the pointer valid.
    m_shown = &m_views[layout->Name];
    // Reports 41 and 42 share layout "4": without closing, a failed server call would leave the
    // rows of one under the title of the other.
    m_shown->Data->Close();
    m_caption = ReportCaption();
    setWindowTitle(m_caption);
    SetPanelCaption(m_caption);
    // The grid takes the layout's columns; the base keeps the status line on the shown rows.
    SetDataSource(m_shown->Source.get());
    Build();
    ShowDataSetState(Shown());
}

QString TTjJJListForm::ReportCaption() const
{
    if (m_data.Latest)
        return QStringLiteral("%1%2(截止到%3日为止)").arg(SysInfo.UnitName, m_data.ReportName, SysInfo.ServerDate);
    // SchoolYear holds the year before the one picked, so it is turned back here: 2023/2024 gives
    // "2024/2025学年初".
    return QStringLiteral("%1%2(%3)").arg(SysInfo.UnitName, m_data.ReportName, NextSchoolYear(m_data.SchoolYear) + QStringLiteral("学年初"));
}

namespace kvj = protocol::open_tj_kvj;

// The values are matched by position, so their order is part of the call. Build passes an empty
// Code and position 0 for the whole report; BuildRows passes one index code and its row number.
QVariantList TTjJJListForm::RowParams(const QString& Code, int Position) const
{
    return {m_data.ReportNo, Code, Position, m_data.SchoolYear, SysInfo.XN, SysInfo.XQ, m_data.GradeCode,
            PreviousSchoolYear(SysInfo.XN), m_data.ShortNames};
}

void TTjJJListForm::Build()
{
    TClientDataSet& ds = *Shown();
    if (m_data.ReportMode == QLatin1String("2") && m_data.IsList && m_data.Latest) {
        BuildRows();
        return;
    }
    TClientDataSet answer;
    // Fetched before the dataset is touched: if the call throws, the controls have not been
    // disabled yet.
    answer.SetData(teqa::openProc(kvj::Proc, m_data.Latest ? kvj::CountNow : kvj::FromBackup, RowParams(QString(), 0)));
    ds.DisableControls();
    try {
        ds.Close();
        ds.CreateDataSet();
        for (answer.First(); !answer.Eof(); answer.Next()) {
            ds.Append();
            // Zeros are copied here whatever HideZero says.
            CopyRow(answer, ds, false);
            ds.Post();
        }
        if (m_data.IsList && m_data.ReportMode != QLatin1String("2"))
            AddTotals();
        // Folds the appended rows into the base data, so that the report doesn't count as having
        // unsaved changes.
        ds.MergeChangeLog();
        ds.First();
    } catch (...) {
        ds.EnableControls();
        throw;
    }
    ds.EnableControls();
}

void TTjJJListForm::BuildRows()
{
    TClientDataSet& ds = *Shown();
    const bool hideZero = m_data.HideZero == kYes;
    ds.DisableControls();
    // Runs on success and on failure alike; otherwise the grid would stay frozen and the progress
    // window open, and QueryClose would then refuse to close the page.
    const auto finish = [&] {
        ds.EnableControls();
        if (ProgressForm)
            ProgressForm->ProgressHide();
        UpdateActions();
    };
    try {
        cdsIndex.SetData(teqa::openProc(protocol::open_tj_index::Proc, protocol::open_tj_index::Schools, {m_data.ReportNo}));
        ds.Close();
        ds.CreateDataSet();
        // One step more than there are schools, for the totals: 12 schools make 13 steps.
        ProgressForm->ProgressStart(cdsIndex.RecordCount() + 1, true);
        UpdateActions();
        // Raised before its first use, so the schools get numbers from 2 on and 1 is left for the
        // total row.
        int position = 1;
        TClientDataSet row;
        for (cdsIndex.First(); !cdsIndex.Eof(); cdsIndex.Next()) {
            ++position;
            const QString name = cdsIndex.Fields(1)->AsString();
            // A true result ends the loop early. The rows fetched so far stay, and the total then
            // covers just those.
            if (ProgressForm->ProgressStep(position - 1, QStringLiteral("正在生成报表(%1)...").arg(name)))
                break;
            row.SetData(teqa::openProc(kvj::Proc, kvj::CountNow, RowParams(cdsIndex.Fields(0)->AsString(), position)));
            ds.Append();
            CopyRow(row, ds, hideZero);
            ds.Post();
        }
        ProgressForm->ProgressStep(-1, QStringLiteral("正在处理数据..."));
        AddTotals();
        ds.MergeChangeLog();
        ds.First();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TTjJJListForm::AddTotals()
{
    TClientDataSet& ds = *Shown();
    if (!ds.Active() || ds.IsEmpty())
        return;
    const bool hideZero = m_data.HideZero == kYes;
    // Inserting at the first record puts the total above the schools.
    ds.First();
    ds.Insert();
    ds.FieldByName(QStringLiteral("BH"))->SetAsInteger(1);
    ds.FieldByName(QStringLiteral("BHNAME"))->SetAsString(kTotal);
    // With hidden zeros the cells stay null here, so a column whose sum is 0 ends up empty.
    if (!hideZero) {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            TField* f = ds.Fields(i);
            if (f->FieldName() != QLatin1String("BH") && f->FieldName() != QLatin1String("BHNAME"))
                f->SetAsString(QStringLiteral("0"));
        }
    }
    ds.Post();

    QList<TField*> counts;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (ds.Fields(i)->FieldName().startsWith(u'X', Qt::CaseInsensitive))
            counts.append(ds.Fields(i));
    QList<qint64> sums(counts.size(), 0);
    // The total row is summed as well, but holds only zeros or nulls at this point: schools with 1
    // and 1 give 0 + 1 + 1 = 2.
    for (ds.First(); !ds.Eof(); ds.Next())
        for (int i = 0; i < counts.size(); ++i)
            sums[i] += counts[i]->IsNull() ? 0 : counts[i]->AsInteger();
    // The loop left the cursor at the end, so the total row has to be found again before it can be
    // edited.
    if (!ds.Locate(QStringLiteral("BHNAME"), kTotal, loCaseInsensitive))
        return;
    ds.Edit();
    for (int i = 0; i < counts.size(); ++i)
        if (!hideZero || sums[i] != 0)
            counts[i]->SetAsInteger(int(sums[i]));
    ds.Post();
}

void TTjJJListForm::QueryClose(bool& CanClose)
{
    // While the progress window is up, BuildRows is still filling this page's dataset, so the page
    // must not close.
    if (ProgressShown()) {
        CanClose = false;
        return;
    }
    TQueryListBaseForm::QueryClose(CanClose);
}

void TTjJJListForm::actDetailExecute()
{
    TClientDataSet cdsMbJJFUNC;
    MBDataModule->LoadCodeTable(cdsMbJJFUNC, QStringLiteral("JJFUNC"));
    // Quotes are doubled to keep the filter's text literal whole. The replacement works on a
    // temporary copy, as replace() would otherwise change m_data.
    cdsMbJJFUNC.SetFilter(QStringLiteral("FuncBH='%1'").arg(QString(m_data.ReportNo).replace(u'\'', QStringLiteral("''"))));
    cdsMbJJFUNC.SetFiltered(true);
    ShowTjInfo(cdsMbJJFUNC.FieldByName(QStringLiteral("FuncName"))->AsString(),
               QStringLiteral("KVJ") + cdsMbJJFUNC.FieldByName(QStringLiteral("FuncBH"))->AsString(),
               QStringLiteral("泓屿省教育厅基教处"), cdsMbJJFUNC.FieldByName(QStringLiteral("SM"))->AsString());
}

void TTjJJListForm::actReturnExecute()
{
    // Page 0 is the parameter page, whose PageActivated ignores its parameter.
    TargetPage = 0;
    PageParam = nullptr;
    SwitchPage();
}
