/*
 * Shows one of four server tables at a time in a single read-only grid, and reports a school's
 * registration or withdraws it. Choosing a school closes all four tables, looks up its exam school
 * and loads the paper orders and the summary; the transfers are fetched when first asked for. The
 * data source holds the shared state: Shown() reads the displayed table from it, and the actions,
 * the print title and the refresh after a report depend on that. Rebuilding the summary walks the
 * paper-order rows, so these must be loaded first.
 */
#include "exam/HKHDSBMFrm.h"

#include "core/DataUtils.h"
#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBmUtils.h"
#include "exam/HKSjYdBaseFrm.h"
#include "protocol/Exam.h"
#include "shell/PageDesc.h"

#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

namespace {

namespace tj = protocol::open_hk_bmxx_tj;

// These captions also carry state: LoadSummary sets one of them on actSB, and actSBExecute
// compares the button's text with kReport to decide which way to go. Changing the text elsewhere
// would change what a click does.
const QString kReport = QStringLiteral("确认上报");
const QString kWithdraw = QStringLiteral("取消上报");

// In this and the next three lists, names ending in Calc or Look are fields the constructor adds
// to the datasets; a column and its field have to be renamed together.
const std::vector<teqa::ColumnDesc> kSummaryColumns = {
    {"NJMCalc", "年级"},        {"XKMCalc", "学科"},  {"QQKCalc", "准考证起讫号"}, {"SKS", "实考人数"}, {"KHS", "空号数"},
    {"TSKSLB", "特殊考生列表"}, {"XN", "学年"},       {"XQ", "学期"},              {"SBR", "上报人"},   {"SBRQ", "上报日期"}};
const std::vector<teqa::ColumnDesc> kOrderColumns = {
    {"NJMCalc", "年级"},           {"XKMCalc", "学科"},           {"SJ_DD", "试卷大袋(30份)"},    {"SJ_XD", "试卷小袋(15份)"},
    {"SJ_BY", "试卷备用袋(5份)"},  {"SJCalc", "预定试卷总数(份)"}, {"DTK_DD", "答题卡大袋(30份)"}, {"DTK_XD", "答题卡小袋(15份)"},
    {"DTKCalc", "预定答题卡总数(份)"}, {"TL", "英语听力磁带(盒)"}, {"GP", "信息技术光盘"},       {"BMG", "信息技术保密狗(个)"}};
const std::vector<teqa::ColumnDesc> kOutColumns = {{"NJMCalc", "年级"},         {"XM", "姓名"},
                                                   {"KH", "学籍辅号"},          {"HKZCYYLook", "转出原因"},
                                                   {"HKZCLXLook", "转出类型"},  {"ydrq", "学籍变更日期"}};
const std::vector<teqa::ColumnDesc> kInColumns = {{"NJMCalc", "年级"},        {"XM", "姓名"},
                                                  {"KH", "学籍辅号"},         {"YKH", "原学籍辅号"},
                                                  {"HKZRLXLook", "转入类别"}, {"HKZRYYLook", "转入原因"},
                                                  {"ydrq", "学籍变更日期"}};

} // namespace

THKHDSBManForm::THKHDSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : THKStepForm(AControlForm, AIndex, ASheet, nullptr, kHkSchoolLevels, false)
{
    DataLevels = nlSchool;
    pnlData->hide();
    dbgResult->SetReadOnly(true);
    dbgResult->SetShowRecNo(true);
    dbgResult->SetDataSource(&m_source);
    cdsHkBMJK.SetName(QStringLiteral("cdsHkBMJK"));
    cdsHkSJYDB.SetName(QStringLiteral("cdsHkSJYDB"));
    cdsHKZcxxB.SetName(QStringLiteral("cdsHKZcxxB"));
    cdsHKZrxxB.SetName(QStringLiteral("cdsHKZrxxB"));
    // The four datasets share one calculation method, which tells them apart by address.
    for (TClientDataSet* ds : {&cdsHkBMJK, &cdsHkSJYDB, &cdsHKZcxxB, &cdsHKZrxxB}) {
        ds->AddField(QStringLiteral("NJMCalc"), ftString, 10, fkCalculated);
        // The transfer lists have no subject column, so only the summary and the orders get this
        // field.
        if (ds == &cdsHkBMJK || ds == &cdsHkSJYDB)
            ds->AddField(QStringLiteral("XKMCalc"), ftString, 20, fkCalculated);
        ds->OnCalcFields = [this](TClientDataSet& d) { DataSetCalcFields(d); };
    }
    cdsHkBMJK.AddField(QStringLiteral("QQKCalc"), ftString, 25, fkCalculated);
    cdsHkSJYDB.AddField(QStringLiteral("SJCalc"), ftInteger, 0, fkCalculated);
    cdsHkSJYDB.AddField(QStringLiteral("DTKCalc"), ftInteger, 0, fkCalculated);
    // The lookups are given the addresses of the code tables, which are still unloaded here;
    // AfterOpen fills them later.
    teqa::addLookup(cdsHKZcxxB, "HKZCYYLook", "HKZCYYM", &cdsMbHKZCYY, "HKZCYYM", "HKZCYYSM", 20);
    teqa::addLookup(cdsHKZcxxB, "HKZCLXLook", "HKZCLXM", &cdsMbHKZCLX, "HKZCLXM", "HKZCLXSM", 20);
    teqa::addLookup(cdsHKZrxxB, "HKZRLXLook", "HKZRLXM", &cdsMbHKZRLX, "HKZRLXM", "HKZRLXSM", 20);
    teqa::addLookup(cdsHKZrxxB, "HKZRYYLook", "HKZRYYM", &cdsMbHKZRYY, "HKZRYYM", "HKZRYYSM", 20);

    HideBaseActions({actInsert, actDelete, actCancel, actSave, actClose}, TBaseKey::Off);
    EnableWhen({actInsert, actDelete, actSave, actCancel}, [] { return false; });
    // The shown table is open only after NodeChanged has loaded it for a school, so this also
    // keeps the actions off on other nodes. Printing asks for rows instead, and returning has no
    // condition.
    const auto usable = [this] { return Shown() && Shown()->Active() && !ExamSchoolCode.isEmpty(); };
    actPrint = AddPageAction(QStringLiteral("打印报名简况表"), QString(), std::function<void()>([this] {
                                 // The table shown, under its own name.
                                 const QString title = Shown() == &cdsHkBMJK    ? QStringLiteral("会考报名简况表")
                                                       : Shown() == &cdsHKZcxxB ? QStringLiteral("本次转出信息表")
                                                       : Shown() == &cdsHKZrxxB ? QStringLiteral("本次转入信息表")
                                                                                : QStringLiteral("试卷预定表");
                                 PrintGrid(dbgResult, title, SchoolUnit());
                             }),
                             [this] { return Shown() && teqa::hasRows(*Shown()); }, OnFuncPanel);
    actReturn = AddPageAction(QStringLiteral("返回"), QString(), std::function<void()>([this] { ReturnToSelector(); }),
                              {}, OnFuncPanel);
    actSB = AddPageAction(kReport, QString(), &THKHDSBManForm::actSBExecute, usable, OnFuncPanel);
    actBMJK = AddPageAction(QStringLiteral("报名简况表"), QStringLiteral("显示报名简况表"), &THKHDSBManForm::actBMJKExecute,
                            usable, OnFuncPanel);
    actZCXX = AddPageAction(QStringLiteral("本次转出信息"), QStringLiteral("显示本年度转出信息"),
                            std::function<void()>([this] { ShowLoaded(cdsHKZcxxB, tj::TransfersOut); }), usable, OnFuncPanel);
    actZRXX = AddPageAction(QStringLiteral("本次转入信息"), QString(),
                            std::function<void()>([this] { ShowLoaded(cdsHKZrxxB, tj::TransfersIn); }), usable, OnFuncPanel);
    actSJYD = AddPageAction(QStringLiteral("试卷预定表"), QStringLiteral("显示试卷预定表"),
                            std::function<void()>([this] { ShowLoaded(cdsHkSJYDB, tj::Orders); }), usable, OnFuncPanel);
    lblInfo->setText(QString());
}

// The code tables are loaded before the base opens the page, so that names can be resolved for
// tables loaded from then on.
void THKHDSBManForm::AfterOpen()
{
    if (MBDataModule) {
        const std::pair<TClientDataSet*, const char*> tables[] = {{&cdsMbHKXK, "HKXK"},     {&cdsMbNJ, "NJ"},
                                                                  {&cdsMbHKZCYY, "HKZCYY"}, {&cdsMbHKZCLX, "HKZCLX"},
                                                                  {&cdsMbHKZRLX, "HKZRLX"}, {&cdsMbHKZRYY, "HKZRYY"}};
        for (const auto& [table, code] : tables)
            MBDataModule->LoadCodeTable(*table, QLatin1String(code));
    }
    THKStepForm::AfterOpen();
}

TClientDataSet* THKHDSBManForm::Shown() const { return m_source.DataSet(); }

// The procedure's values go by position, eight in all. QStringList::value gives an empty string
// past the end, so a call without AValues still sends four empty places, and the user name and
// date stay seventh and eighth.
QVariantList THKHDSBManForm::Values(const QStringList& AValues) const
{
    QVariantList values{CurNode.Level1Code, ExamSchoolCode};
    for (int i = 0; i < 4; ++i)
        values << AValues.value(i);
    values << SysInfo.UserName << SysInfo.ServerDate;
    return values;
}

QByteArray THKHDSBManForm::Open(int AOp) { return teqa::openProc(tj::Proc, AOp, Values()); }

void THKHDSBManForm::Exec(int AOp, const QStringList& AValues) { teqa::execProc(tj::Proc, AOp, Values(AValues)); }

// Ends with the orders as the shown, closed table, so Shown() is not null afterwards and the grid
// has the order columns again.
void THKHDSBManForm::CloseStepData()
{
    for (TClientDataSet* ds : {&cdsHkBMJK, &cdsHkSJYDB, &cdsHKZcxxB, &cdsHKZrxxB})
        ds->Close();
    ShowTable(cdsHkSJYDB);
}

// With AParam -1 nothing is touched. On a node that is not a school only the shown table is
// closed, which is enough to switch the table actions off; the other tables keep their rows until
// the next school is chosen.
void THKHDSBManForm::NodeChanged(const TNaviNode*, int AParam)
{
    if (AParam == -1)
        return;
    if (CurNode.Level == 1) {
        // Closing comes first because ShowLoaded does not fetch an open table again: transfers
        // left open would appear under the new school.
        CloseStepData();
        // A failed lookup leaves every table action off.
        LookupExamSchool();
        // Needs the exam school just looked up, since Values sends its code with the request.
        cdsHkSJYDB.SetData(Open(tj::Orders));
        ShowTable(cdsHkSJYDB);
        LoadSummary();
    } else if (Shown()) {
        Shown()->Close();
    }
    SetLoadedNode(&CurNode);
    ShowDataSetState(Shown());
}

// The first row's BS speaks for the whole summary. With "1" the button offers the withdrawal, with
// anything else the report.
void THKHDSBManForm::LoadSummary()
{
    cdsHkBMJK.SetData(Open(tj::Summary));
    cdsHkBMJK.First();
    actSB->setText(FieldText(cdsHkBMJK, "BS") == QLatin1String("1") ? kWithdraw : kReport);
}

// The column list is picked by the table's address, and a table that is none of the first three
// gets the transfers-in columns. The old columns are cleared first because the four lists differ.
// Calling it for the table already shown rebuilds the grid after a reload.
void THKHDSBManForm::ShowTable(TClientDataSet& ATable)
{
    const std::vector<teqa::ColumnDesc>& columns = &ATable == &cdsHkBMJK    ? kSummaryColumns
                                                   : &ATable == &cdsHkSJYDB ? kOrderColumns
                                                   : &ATable == &cdsHKZcxxB ? kOutColumns
                                                                            : kInColumns;
    dbgResult->Model()->ClearColumns();
    teqa::buildColumns(dbgResult, columns);
    m_source.SetDataSet(&ATable);
    dbgResult->ColumnsChanged();
    ShowDataSetState(&ATable);
}

void THKHDSBManForm::ShowLoaded(TClientDataSet& ATable, int AOp)
{
    // An open table is shown as it was fetched; later changes on the server appear only after it
    // has been closed by a change of node.
    if (!ATable.Active())
        ATable.SetData(Open(AOp));
    ShowTable(ATable);
}

// Runs for rows of all four tables. put passes over a field the dataset does not have.
void THKHDSBManForm::DataSetCalcFields(TClientDataSet& DataSet)
{
    const auto put = [&DataSet](const char* field, const QVariant& value) {
        if (TField* f = DataSet.FindField(QLatin1String(field)))
            f->SetAsString(value.toString());
    };
    QString njm = FieldText(DataSet, "NJM");
    if (&DataSet == &cdsHKZcxxB || &DataSet == &cdsHKZrxxB) {
        // A transfer's grade follows from its number's entry year.
        const QString kh = FieldText(DataSet, "KH");
        // Takes the third and fourth characters of the school year and the first two of the
        // number: with XN beginning "2023", a KH beginning "23" gives 23 - 23 + 1 = 1 and grade
        // "31", one beginning "22" gives "32".
        njm = QStringLiteral("3%1").arg(SysInfo.XN.mid(2, 2).toInt() - kh.left(2).toInt() + 1);
    }
    if (cdsMbNJ.Active())
        put("NJMCalc", cdsMbNJ.Lookup(QStringLiteral("NJM"), njm, QStringLiteral("NJSM")));
    if (&DataSet == &cdsHkBMJK || &DataSet == &cdsHkSJYDB)
        hksjyd::CalcOrderFields(DataSet, cdsMbHKXK, cdsMbNJ);
    // The first and last number joined by a hyphen; with both empty the cell shows just "-".
    if (&DataSet == &cdsHkBMJK)
        put("QQKCalc", FieldText(DataSet, "QSH") + QStringLiteral("-") + FieldText(DataSet, "JSH"));
}

// Sends one call per paper-order row, with subject, grade, entry year and category in the order
// Values expects. Without order rows nothing is sent and nothing gets computed.
void THKHDSBManForm::RecomputeSummary()
{
    for (cdsHkSJYDB.First(); !cdsHkSJYDB.Eof(); cdsHkSJYDB.Next()) {
        const QString njm = FieldText(cdsHkSJYDB, "NJM");
        Exec(tj::Compute, {FieldText(cdsHkSJYDB, "XKM"), njm, GradeEntryYear(njm), FieldText(cdsHkSJYDB, "ZXZHLB")});
    }
    // The loop leaves the cursor at the end, and the grid may be showing this very table.
    cdsHkSJYDB.First();
}

// An empty summary is computed without asking. One with BS "0" is computed again only if the user
// agrees, and any other, such as a reported one with "1", is shown unchanged. The server does the
// computing, so each recomputation is followed by a reload.
void THKHDSBManForm::actBMJKExecute()
{
    if (!cdsHkBMJK.Active())
        LoadSummary();
    if (cdsHkBMJK.IsEmpty()) {
        RecomputeSummary();
        LoadSummary();
    } else if (FieldText(cdsHkBMJK, "BS") == QLatin1String("0")
               && UiSeams::MessageDlg(QStringLiteral("如要重新计算报名简况表，请点‘是’，如不需要，则点‘否’"), CcUi::mtConfirmation,
                                      QMessageBox::Yes | QMessageBox::No)
                      == QMessageBox::Yes) {
        // The old rows go first, so the recomputation starts from an empty summary as in the
        // branch above.
        Exec(tj::DeleteSummary);
        RecomputeSummary();
        LoadSummary();
    }
    ShowTable(cdsHkBMJK);
}

// The check for transferred students without a former number comes before either direction, so it
// applies to a withdrawal too.
void THKHDSBManForm::actSBExecute()
{
    TClientDataSet missing;
    missing.SetData(Open(tj::MissingFormer));
    Check(!missing.IsEmpty(), QStringLiteral("入表中有部分省内转入的学生，原考号没有填写,请到第二步：核对考籍变更信息中进行填写"), nullptr);
    // Kept in a variable because LoadSummary changes the caption further down, while the closing
    // message still has to name the direction taken.
    const bool reporting = actSB->text() == kReport;
    if (reporting) {
        // The summary is always rebuilt before the report, without a question, so that what is
        // reported follows from the order rows loaded now and not from an earlier computation.
        Exec(tj::DeleteSummary);
        RecomputeSummary();
        Exec(tj::Report);
    } else {
        Exec(tj::Withdraw);
    }
    // Reads BS back from the server, which sets the button for the next click and provides the row
    // count for the message.
    LoadSummary();
    if (Shown() == &cdsHkBMJK)
        ShowTable(cdsHkBMJK);
    UpdateActions();
    // Said once the server has it, so that nobody reports twice to be sure.
    UiSeams::MessageDlg(reporting ? QStringLiteral("报名信息已上报县教育局，共%1个报考科目。").arg(cdsHkBMJK.RecordCount())
                                  : QStringLiteral("已取消上报，可以修改报名信息。"),
                        CcUi::mtInformation, QMessageBox::Ok);
}
