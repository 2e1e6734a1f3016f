/*
 * Builds a manage page with two sheets, one for the current term's student records and one for a
 * chosen year and term. Each sheet's grid has its own data source, and PageSource, which follows
 * the shown sheet, is the one that is loaded, edited and saved. A sheet switch passes through
 * SheetRequested, which may ask to save, and ends in pgcMainChange, which rebinds the page and
 * applies the node. m_sheet holds the accepted sheet, and m_switching marks tab changes made by
 * the code itself.
 */
#include "shell/ManBase4Frm.h"

#include "core/widgets/CcEdit.h"
#include "platform/dataset/ClientDataSet.h"
#include "core/widgets/DBCtrls.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "shell/ManBase2Frm.h"
#include "core/ProcCall.h"
#include "shell/PageDesc.h"
#include "core/widgets/StdCtrlUtils.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// These indexes must match the order of the AddSheet calls. ReloadData also passes the index plus
// one as the operation, so sheet 0 asks for 1 and sheet 1 for 2.
constexpr int kMainSheet = 0;
constexpr int kQuerySheet = 1;

} // namespace

TManBase4Form::TManBase4Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                             const teqa::PageDesc* ADesc)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, ADesc, false)
{
    setWindowTitle(QStringLiteral("ManBase4Form"));
    DataLevels = nlClass | nlStudent;
    // One packet serves a whole class: going from one student to another of the same class changes
    // just the XH filter, while another class loads again.
    ReloadScope = rsClass;
    FilterStudent = true;
    actQuery = AddPageAction(QStringLiteral("查询"), QString(), &TManBase4Form::actQueryExecute,
                             [this] { return CurNode.Level >= 2 && !cobXN->currentText().isEmpty(); });
    // Gives the open dataset of the main sheet, or null on the query sheet, which switches insert
    // and delete off there. PageSource is read at each call because it changes with the sheet.
    const auto sheetData = [this] {
        TClientDataSet* ds = PageSource ? PageSource->DataSet() : nullptr;
        return ds && ds->Active() && !QuerySheetShown() ? ds : nullptr;
    };
    // A new row takes its XH from the loaded node, so a student (level 3) must be chosen, not just
    // a class.
    EnableWhen(actInsert, [this, sheetData] { return sheetData() && CurNode.Level == 3; });
    EnableWhen(actDelete, [this, sheetData] { return sheetData() && !sheetData()->IsEmpty() && !HasUnsavedChanges(); });

    pgcMain = AddPageControl();

    // "数据维护": the detail panel and the grid of the current term's records.
    tabMain = AddSheet(pgcMain, "tabMain", QStringLiteral("数据维护"));
    pnlData = TManBase2Form::BuildStudentPanel(tabMain, cdbeXH, cdbeXM, dmoMemo);
    dbgResult = new TDBGridEhVorendEx(tabMain);
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    static_cast<QVBoxLayout*>(tabMain->layout())->addWidget(dbgResult, 1);

    // "按学期查询": school year and term, and the grid of their records.
    tabQuery = AddSheet(pgcMain, "tabQuery", QStringLiteral("按学期查询"));
    pnlQuery = new QWidget(tabQuery);
    pnlQuery->setObjectName(QStringLiteral("pnlQuery"));
    auto* queryLayout = new QHBoxLayout(pnlQuery);
    lblXN = new QLabel(QStringLiteral("学年"), pnlQuery);
    cobXN = new QComboBox(pnlQuery);
    cobXN->setObjectName(QStringLiteral("cobXN"));
    cobXN->setMinimumWidth(110);
    cobXQ = new QComboBox(pnlQuery);
    cobXQ->setObjectName(QStringLiteral("cobXQ"));
    cobXQ->addItems({QStringLiteral("上"), QStringLiteral("下")});
    cobXQ->setCurrentIndex(0);
    bbtnQuery = ActionButton(actQuery, pnlQuery);
    bbtnQuery->setObjectName(QStringLiteral("bbtnQuery"));
    queryLayout->addWidget(lblXN);
    queryLayout->addWidget(cobXN);
    queryLayout->addWidget(cobXQ);
    queryLayout->addWidget(bbtnQuery);
    queryLayout->addStretch(1);
    tabQuery->layout()->addWidget(pnlQuery);
    dbgQuery = new TDBGridEhVorendEx(tabQuery);
    dbgQuery->setObjectName(QStringLiteral("dbgQuery"));
    static_cast<QVBoxLayout*>(tabQuery->layout())->addWidget(dbgQuery, 1);
    // Both lists only show: a record changes through the panel and the page's own save.
    for (TDBGridEhVorendEx* grid : {dbgResult, dbgQuery}) {
        grid->SetReadOnly(true);
        grid->SetShowRecNo(true);
    }
    // Set before the signal is connected below, so building the page starts no sheet switch.
    pgcMain->setCurrentIndex(kMainSheet);

    // setCurrentIndex emits this signal too; without the flag, putting a sheet back in
    // SheetRequested would start another request.
    connect(pgcMain, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_switching)
            UiSeams::Guard([this, index] { SheetRequested(index); });
    });
    // The query action's rule reads the year's text, so a new text has to refresh the actions.
    connect(cobXN, &QComboBox::currentTextChanged, this, [this] { UpdateActions(); });
    if (ADesc) {
        BuildDescribedPanel(pnlData, 1, dbgResult);
        // A description without query columns of its own shows the main sheet's columns in both
        // grids.
        teqa::buildDescribedColumns(*ADesc, ADesc->QueryColumns.empty() ? ADesc->Columns : ADesc->QueryColumns, dbgQuery);
    }
}

TManBase4Form::~TManBase4Form() = default;

bool TManBase4Form::QuerySheetShown() const { return pgcMain->currentIndex() == kQuerySheet; }

// The tab widget has switched already when it tells: the old sheet is put back while the page
// decides, so that the save and its checks see the sheet whose data they save.
void TManBase4Form::SheetRequested(int index)
{
    // Example: on sheet 0 the user clicks sheet 1. The tab goes back to 0 and the question is
    // asked; a refusal leaves it at 0, while consent shows 1, stores 1 in m_sheet and loads
    // through pgcMainChange.
    if (index == m_sheet)
        return;
    m_switching = true;
    pgcMain->setCurrentIndex(m_sheet);
    m_switching = false;
    bool allow = true;
    pgcMainChanging(allow);
    if (!allow)
        return;
    m_switching = true;
    pgcMain->setCurrentIndex(index);
    m_switching = false;
    m_sheet = index;
    pgcMainChange();
}

void TManBase4Form::pgcMainChanging(bool& AllowChange)
{
    QString message;
    // AskSaveEx hands the failure text back instead of showing it, so it is shown here. An answer
    // that merely stays on the sheet brings no text.
    AllowChange = AskSaveEx(NodeCaption, message);
    if (!message.isEmpty())
        UiSeams::MessageDlg(message, CcUi::mtError, QMessageBox::Ok);
}

void TManBase4Form::pgcMainChange()
{
    // Set again here because AfterOpen and IndexRebuilt arrive without passing through
    // SheetRequested.
    m_sheet = pgcMain->currentIndex();
    // PageSource has to be right before ApplyNode runs, since ReloadData writes into its dataset.
    PageSource = QuerySheetShown() ? dbgQuery->DataSource() : dbgResult->DataSource();
    SetDataSource(PageSource);
    ApplyNode();
}

void TManBase4Form::NodeArriving()
{
    // The sheet not shown loads again for the new node when it is shown.
    TDataSource* other = QuerySheetShown() ? dbgResult->DataSource() : dbgQuery->DataSource();
    // By the time that sheet is shown, LoadedNode already equals the new node, so a code
    // comparison would find nothing to load. A closed dataset makes NeedsLoad answer true.
    if (other && other->DataSet() && other->DataSet()->Active())
        other->DataSet()->Close();
    if (CurNode.Level > 1) {
        // Done before ApplyNode, so that a load on the query sheet reads the year and term of the
        // new node's lists.
        FillGradeSchoolYearCombo(CurrentSchoolYear(), cobXN, CurNode.GradeCode, cobXN->currentText());
        cobXQ->setCurrentIndex(CurrentTerm() == QStringLiteral("上") ? 0 : 1);
    }
}

QString TManBase4Form::NodePanelCaption() const
{
    switch (CurNode.Level) {
    case 2: return QStringLiteral("%1(%2)").arg(NodeCaption, GetLevel2Name());
    case 3: return QStringLiteral("%1(%2)").arg(NodeCaption, GetLevel3Name());
    default: return NodeCaption;
    }
}

void TManBase4Form::OpenRecords(int APageNo, const QString& ASchoolYear, QByteArray& AData, const QString& ATerm)
{
    // Without a description AData stays as the caller passed it; a derived form overrides this to
    // fetch its own packet.
    if (!Desc())
        return;
    const teqa::OpenDesc& open = Desc()->Open;
    AData = teqa::openProc(teqa::describedProc(open), APageNo, teqa::describedArgs(open, CurNode, ASchoolYear, ATerm));
}

TDBGridEh* TManBase4Form::ResultGrid() const { return dbgResult; }

QWidget* TManBase4Form::RequiredPanel() const { return pgcMain->currentWidget(); }

void TManBase4Form::AfterOpen()
{
    TManBaseNormalForm::AfterOpen();
    if (!Desc())
        return;
    // The query grid needs its source before pgcMainChange, which takes PageSource from the grids.
    dbgQuery->SetDataSource(DescribedQuerySource());
    pgcMainChange();
}

void TManBase4Form::IndexRebuilt()
{
    // The flag keeps SheetRequested out, so returning to the main sheet asks nothing;
    // pgcMainChange then does the following by hand.
    m_switching = true;
    pgcMain->setCurrentIndex(kMainSheet);
    m_switching = false;
    pgcMainChange();
}

void TManBase4Form::ReloadData()
{
    TClientDataSet* ds = PageSource ? PageSource->DataSet() : nullptr;
    if (!ds)
        return;
    const bool query = QuerySheetShown();
    // The main sheet uses the session's year and term, the query sheet what the two lists show.
    const QString schoolYear = query ? cobXN->currentText() : CurrentSchoolYear();
    const QString term = query ? cobXQ->currentText() : CurrentTerm();
    QByteArray data;
    OpenRecords(pgcMain->currentIndex() + 1, schoolYear, data, term);
    ds->SetData(data);
    // Applied after SetData, because it works on the fields the packet has just brought.
    if (Desc())
        teqa::applyFieldDesc(*Desc(), *ds);
    // The number edit belongs to the main sheet, so a query leaves it alone.
    if (!query)
        TManBase2Form::ShowNumberColumn(ds, cdbeXH, CurNode.GradeCode);
    // The packet brought the fields: the student columns and required marks follow them.
    SetDataSource(PageSource);
}

void TManBase4Form::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    const bool readOnly =
        !ds || !ds->Active() || ds->IsEmpty() || (CurNode.Level != 2 && CurNode.Level != 3);
    // Only the detail panel: the query sheet's year and term stay usable.
    TManBase2Form::SetStudentPanelReadOnly(pnlData, readOnly, cdbeXH, cdbeXM);
}

void TManBase4Form::actInsertExecute()
{
    // The new row must exist before the focus moves, as the panel is read-only while the dataset
    // is empty.
    TManBaseNormalForm::actInsertExecute();
    TManBase2Form::FocusStudentName(cdbeXM);
}

// Choosing a year or term loads nothing by itself. This goes straight to ReloadData, past
// NeedsLoad, so the same node is read again with the new choice.
void TManBase4Form::actQueryExecute() { ReloadData(); }

