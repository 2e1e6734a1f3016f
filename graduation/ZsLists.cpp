/*
 * Prepares, loads and displays lists of admission rows, and carries out admissions against the own
 * server or another county's. A list goes through PrepareRows once and then LoadRows for each
 * packet. A batch creates a TRun, walks the ticked rows with ForTicked and can wrap each server
 * call in StepOrAsk, which hides and shows the TRun's window around its question. Server calls
 * take the signed-in county, year, term, user and date from SysInfo, so callers supply only what
 * concerns the student and the schools.
 */
#include "graduation/ZsLists.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/ProgressFrm.h"
#include "core/forms/UiSeams.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "platform/grid/DBGridEhVorend.h"
#include "protocol/Graduation.h"
#include "protocol/Values.h"

#include <QTabWidget>
#include <QWidget>

namespace ZsLists {

// The data source is looked up by name with "ds" in front, so "XB" finds dsXB. An unknown name
// gives nullptr too, so callers must test the result.
TClientDataSet* CodeTable(const char* ACode)
{
    TDataSource* source = MBDataModule ? MBDataModule->CodeTableSource(QStringLiteral("ds") + QLatin1String(ACode)) : nullptr;
    return source ? source->DataSet() : nullptr;
}

namespace {

// Runs right after an insert: a row that has no XH at that moment is cancelled before it can be
// posted.
void DropBlankRow(TClientDataSet& ADataSet)
{
    if (FieldText(ADataSet, "XH").isEmpty())
        ADataSet.Cancel();
}

} // namespace

void PrepareRows(TClientDataSet& ADataSet, const char* AName)
{
    ADataSet.SetName(QLatin1String(AName));
    AddTickField(ADataSet)->SetDisplayLabel(QStringLiteral("选择"));
    struct Lookup {
        const char *Name, *Key, *Code, *CodeField, *TextField, *Label;
    };
    // Each entry reads: new column, key field in the list, code table, that table's code and text
    // fields, caption. For HKSXLOOK the row's HKSXM is searched in SXM of table SX and SXSM is
    // shown. SXLook and BYSXLook share the key SXM but take their texts from different tables.
    static const Lookup lookups[] = {{"XBLook", "XBM", "XB", "XBM", "XBSM", "性别"},
                                     {"ZSSPLook", "ZSSPM", "ZSSP", "ZSSPM", "ZSSPSM", "审核情况"},
                                     {"HKSXLOOK", "HKSXM", "SX", "SXM", "SXSM", "户籍省县"},
                                     {"LQSXLook", "LQSXM", "KVSX", "SXM", "SXSM2", "录取省县"},
                                     {"SXLook", "SXM", "SX", "SXM", "SXSM", "来源省县"},
                                     {"BYSXLook", "SXM", "KVSX", "SXM", "SXSM2", "毕业省县"}};
    // A code table that isn't there just leaves its column out; the list still works without it.
    for (const Lookup& l : lookups)
        if (TClientDataSet* table = CodeTable(l.Code))
            teqa::addLookup(ADataSet, l.Name, l.Key, table, l.CodeField, l.TextField, 60)->SetDisplayLabel(QString::fromUtf8(l.Label));
    ADataSet.AfterInsert = DropBlankRow;
}

// The order matters: TickAll writes into the rows, so merging the change log must come after it,
// or the unticking itself would count as a change.
void LoadRows(TClientDataSet& ADataSet, const QByteArray& APacket)
{
    ADataSet.SetData(APacket);
    TickAll(ADataSet, false);
    ADataSet.MergeChangeLog();
    ADataSet.First();
}

void CloseRows(TClientDataSet& ADataSet)
{
    if (ADataSet.Active())
        ADataSet.Close();
}

// The tick column is put in front of AColumns and counts as one of the columns, so with ATick the
// default AFrozen of 2 covers the tick and the first data column. Without ATick the whole grid is
// read-only.
TDBGridEhVorendEx* NewGrid(const char* AName, TDataSource* ASource, const std::vector<teqa::ColumnDesc>& AColumns, bool ATick,
                           int AFrozen)
{
    auto* grid = new TDBGridEhVorendEx;
    grid->setObjectName(QLatin1String(AName));
    std::vector<teqa::ColumnDesc> columns;
    if (ATick)
        columns.push_back(teqa::tickColumn(40));
    columns.insert(columns.end(), AColumns.begin(), AColumns.end());
    teqa::buildColumns(grid, columns);
    if (!ATick)
        grid->SetReadOnly(true);
    grid->SetFrozenCols(AFrozen);
    grid->SetDataSource(ASource);
    return grid;
}

QString CountyAddress(const QString& ACounty)
{
    QString address;
    if (ACounty != SysInfo.SXM)
        MBDataModule->RemoteBureauAddress(ACounty, address);
    return address;
}

// An empty address means the login server, which needs no check. For another county the check runs
// before the address is handed out, so an error raised there keeps the caller from using it.
QString CheckedCountyAddress(const QString& ACounty)
{
    const QString address = CountyAddress(ACounty);
    if (!address.isEmpty())
        RemoteServerDataModule->CheckRemoteSxm(ACounty, QStringLiteral("2"), SysInfo.XN, SysInfo.XQ, address);
    return address;
}

void ShowCount(QWidget* ATab, const TClientDataSet& ADataSet)
{
    // A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the page's
    // grandparent. A page placed elsewhere is left alone.
    auto* pages = ATab ? qobject_cast<QTabWidget*>(ATab->parentWidget() ? ATab->parentWidget()->parentWidget() : nullptr) : nullptr;
    if (!pages)
        return;
    const int index = pages->indexOf(ATab);
    // The caption is built from the tooltip, not from the current tab text; otherwise a second
    // call would turn "A(3)" into "A(3)(5)" instead of "A(5)".
    pages->setTabText(index, QStringLiteral("%1(%2)").arg(ATab->toolTip()).arg(ADataSet.Active() ? ADataSet.RecordCount() : 0));
}

TRun::TRun(int ACount, bool ACancellable, std::function<void()> AReload)
    : m_count(ACount), m_cancellable(ACancellable), m_reload(std::move(AReload))
{
    Show();
}

// The window goes first, so that it doesn't cover a message from the reload. The reload runs under
// Guard because this destructor may run while an exception unwinds, when a second one leaving it
// would end the program.
TRun::~TRun()
{
    Hide();
    if (m_reload)
        UiSeams::Guard(m_reload);
}

// The window is advanced even when the run can't be cancelled; the stop request is then ignored.
// Without a progress window the answer is true.
bool TRun::Step(int ARow, const QString& AText) const
{
    return !(ProgressForm && ProgressForm->ProgressStep(ARow, AText) && m_cancellable);
}

void TRun::Hide() const
{
    if (ProgressForm)
        ProgressForm->ProgressHide();
}

void TRun::Show() const
{
    if (ProgressForm)
        ProgressForm->ProgressStart(m_count, m_cancellable);
}

QByteArray OpenZsLq(int AOp, const TZsLqCall& c, const QString& AAddress)
{
    namespace lq = protocol::open_xs_byxx_zs_lq;
    return teqa::openProc(lq::Proc, AOp,
                          protocol::Values<lq::Proc>{{"XH", c.Xh}, {"XM", c.Xm}, {"loginCounty", SysInfo.SXM}, {"school", c.School},
                                                     {"schoolName", c.SchoolName}, {"grade", c.Grade},
                                                     {"sourceCounty", c.SourceCounty}, {"sourceSchool", c.SourceSchool},
                                                     {"local", c.Local ? QStringLiteral("是") : QStringLiteral("否")},
                                                     {"year", SysInfo.XN}, {"term", SysInfo.XQ}, {"name", SysInfo.UserName},
                                                     {"date", SysInfo.ServerDate}, {"condition", c.Condition}, {"ZSSPM", c.State},
                                                     {"initial", c.Initial}, {"count", c.Count}, {"ID", c.Id}},
                          AAddress);
}

// Student data is copied from the answered record, while school and grade come from the arguments.
// XN is the record's own year and "year" the signed-in one, so the two may differ.
void SaveAdmittedRecord(const TClientDataSet& r, const QString& ASchool, const QString& ASchoolName, const QString& AGrade, bool AIsLocal)
{
    const auto f = [&r](const char* name) { return FieldText(r, name); };
    namespace save = protocol::open_xs_byxx_zs_lq_save;
    teqa::openProc(save::Proc, save::Save,
                   protocol::Values<save::Proc>{
                       {"XH", f("XH")}, {"XDM", f("XDM")}, {"XN", f("XN")}, {"year", SysInfo.XN}, {"loginCounty", SysInfo.SXM},
                       {"school", ASchool}, {"schoolName", ASchoolName}, {"grade", AGrade}, {"name", SysInfo.UserName},
                       {"date", SysInfo.ServerDate}, {"XSZTM", f("XSZTM")}, {"BYRQ", f("BYRQ")}, {"JYRQ", f("JYRQ")},
                       {"BYZSH", f("BYZSH")}, {"BYXXMC", f("BYXXMC")}, {"BYBJMC", f("BYBJMC")}, {"recorder", SysInfo.UserName},
                       {"recordedOn", SysInfo.ServerDate}, {"changer", SysInfo.UserName}, {"changedOn", SysInfo.ServerDate},
                       {"ZSSPM", f("ZSSPM")}, {"BZ", f("BZ")}, {"SXM", f("SXM")}, {"GUID_ID", f("GUID_ID")}, {"XM", f("XM")},
                       {"XBM", f("XBM")}, {"SFZ", f("SFZ")}, {"HKSXM", f("HKSXM")}, {"XZSM", f("XZSM")}, {"JTDZ", f("JTDZ")},
                       {"local", AIsLocal ? QStringLiteral("是") : QStringLiteral("否")}});
}

// ACall is a copy, so setting Condition doesn't touch the caller's call. When the source county
// answers no row, AdmitOther is still sent, with an empty condition, and no record is saved. An
// error in any step skips the ones after it.
void AdmitFromOtherCounty(TZsLqCall ACall, const QString& ASourceAddress, TClientDataSet& ARecord, bool AIsLocal)
{
    namespace zs = protocol::open_xs_byxx_zs_lq;
    ARecord.SetData(OpenZsLq(zs::SourceAdmit, ACall, ASourceAddress));
    const bool marked = teqa::hasRows(ARecord);
    ACall.Condition = marked ? FieldText(ARecord, "LQPZ") : QString();
    OpenZsLq(zs::AdmitOther, ACall);
    if (marked)
        SaveAdmittedRecord(ARecord, ACall.School, ACall.SchoolName, ACall.Grade, AIsLocal);
}

// Only an AppError leads to the question; other exceptions pass through and end the run. After Yes
// the failed row is skipped, not tried again. After No the window stays hidden, as the caller is
// expected to stop.
bool StepOrAsk(const TRun& ARun, const QString& AName, const std::function<void()>& AStep)
{
    try {
        AStep();
        return true;
    } catch (const AppError& e) {
        ARun.Hide();
        if (UiSeams::MessageDlg(QStringLiteral("审核学生%1时出现错误，是否继续？\r\n\r\n错误信息如下：%2").arg(AName, e.message()), CcUi::mtWarning,
                                QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
            return false;
        ARun.Show();
        return true;
    }
}

// Unticked rows are counted too: ticks on rows 2 and 5 call AEach(2) and AEach(5). AEach must
// leave the dataset on its row, since Next goes on from there. After a stop the cursor stays where
// it was.
void ForTicked(TClientDataSet& ADataSet, const std::function<bool(int)>& AEach)
{
    int row = 0;
    for (ADataSet.First(); !ADataSet.Eof(); ADataSet.Next()) {
        ++row;
        if (Ticked(ADataSet) && !AEach(row))
            return;
    }
}

} // namespace ZsLists
