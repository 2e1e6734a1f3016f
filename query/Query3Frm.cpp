/*
 * Builds the pages where a user sets query conditions or picks statistic fields, and runs the
 * result against the chosen county server. AfterOpen declares the result dataset for the form's
 * function, then loads the server list and the field catalogue that fills the combos and lists.
 * The query and statistic actions resolve the server first, turn the controls into condition text
 * and a view name kept in QueryData, fetch into m_result and switch to page 1 with a pointer to
 * QueryData. Positions in FieldList tie the field combos, the statistic lists and the pick buttons
 * together, so reloading the catalogue refills them all. The domain forms at the end hide the
 * groups they do not use and may change the view.
 */
#include "query/Query3Frm.h"

#include "core/MBDM.h"
#include "core/ProcCall.h"
#include "protocol/Core.h"
#include "protocol/Shell.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/StdTypes.h"
#include "core/forms/FormMessages.h"
#include "core/forms/UiSeams.h"
#include "core/widgets/CcEdit.h"
#include "core/widgets/CcHntFrm.h"
#include "core/widgets/DataFormUtils.h"
#include "core/widgets/InputMethodUtils.h"
#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/ControlFrm.h"
#include "shell/SelectCodeFrm.h"
#include "shell/SelectDateFrm.h"
#include "shell/SelectHkszdFrm.h"
#include "shell/SelectNjBjFrm.h"
#include "shell/SelectXxFrm.h"
#include "shell/SelectXzFrm.h"
#include "protocol/UserKind.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QValidator>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A value edit's keys: every character typed or pasted must be in the set.
class TKeySetValidator : public QValidator {
public:
    TKeySetValidator(TKeySet keys, QObject* parent) : QValidator(parent), m_keys(keys) {}
    // Invalid rather than Intermediate makes the line edit refuse the keystroke or paste outright.
    // Text set by code with setText is not validated, so a picked value or "(空)" still goes in.
    State validate(QString& input, int&) const override { return AllCharsInSet(input, m_keys) ? Acceptable : Invalid; }

private:
    TKeySet m_keys;
};

// ksNone stands for no restriction. In case 2 the three || tests together form the condition of
// the ?:, so one true test is enough: a field with DsName "dsSX" gets ksNone, and a field with
// none of the three gets ksAlNum.
TKeySet ValueKeySet(const QryItems::TFieldItem& item)
{
    switch (item.FieldType) {
    case 4: return item.FieldName.compare(QLatin1String("SFZ"), Qt::CaseInsensitive) == 0 ? ksSFZ : ksReal;
    case 6: return ksNumber;
    // A code is typed in letters and digits; where the code table's texts are offered, a value
    // is typed as its text too ("女" for 性别), which the keys must let through.
    case 2: return item.UseSmValue || item.IsChinese || item.DsName.startsWith(QLatin1String("ds"), Qt::CaseInsensitive) ? ksNone : ksAlNum;
    default: return ksNone;
    }
}

// The line edit does not own its validator, and the old one would otherwise live on as the edit's
// child after each change of field. It is deleted after the new one is set, so the edit does not
// point at a deleted object in between.
void SetValueKeys(QLineEdit* edit, TKeySet keys)
{
    const QValidator* old = edit->validator();
    edit->setValidator(keys == ksNone ? nullptr : new TKeySetValidator(keys, edit));
    delete old;
}

} // namespace

namespace {

// A declared procedure on the server the query reads (its application id and address).
QByteArray OpenOn(const protocol::Procedure& proc, int op, const QVariantList& rest, const QString& appId, const QString& address)
{
    // An empty address means the login server, which LoadServerList and the class list of a school
    // user rely on.
    return RemoteServerDataModule->OpenServerProc(proc, teqa::sessionParams(proc, op, rest), appId, address);
}

// The position in this array is also the position in kSimpleLabels, cobSimple and cedtSimple, so
// the four must keep one order. Position 0 is special: it is the school name, which is locked for
// a school user and has the pick button.
const char* const kSimpleFields[4] = {"XXMC", "SFZ", "XM", "XJFH"};
const char* const kSimpleLabels[4] = {"学校名称", "身份证号", "姓名", "学籍辅号"};

// The fifteen aggregate expressions; a result field whose Tag is n is computed by expression n.
const char* const kAggregates[16] = {"",
                                     "COUNT(*) AS STATRESULT",
                                     "Max(FS) AS MAXRESULT",
                                     "Min(FS) AS MINRESULT",
                                     "AVG(FS) AS AVGRESULT",
                                     "STDEVP(FS) AS STDEVRESULT",
                                     "VAR(FS) AS VARRESULT",
                                     "SUM(ZJ) AS SUMRESULT",
                                     "SUM(JZMJ) AS SUM2RESULT",
                                     "SUM(SYMJ) AS SUM3RESULT",
                                     "SUM(ZDMJ) AS SUM4RESULT",
                                     "SUM(DGS) AS DGSRESULT",
                                     "SUM(BSS) AS BSSRESULT",
                                     "SUM(JG) AS JGRESULT",
                                     "SUM(SL*ZCYZ) AS ZCYZRESULT",
                                     "SUM(SL*ZCXZ) AS ZCXZRESULT"};

// Returns the position in kAggregates, or 0 for a field that is no aggregate; the range test also
// keeps the index inside the 16 entries. Tag 7 gives "SUM(ZJ) AS SUMRESULT", while Tag 0 or 16
// gives 0.
int AggregateOf(const TField* f)
{
    return f->Tag() >= 1 && f->Tag() <= 15 ? f->Tag() : 0;
}

bool IsSchoolUser()
{
    return protocol::IsSchool(SysInfo.UserType);
}

// Decides between the plain and the _USER views in GetViewName and takes part in choosing whether
// BuildWhere sends the user id.
bool IsAreaUser()
{
    return protocol::IsBureauUser(SysInfo.UserType) || protocol::IsCentralSchool(SysInfo.UserType);
}

// The field types whose value has a pick dialog: date, server list, school year, school, class,
// village, township.
bool HasPickDialog(int fieldType)
{
    // Must stay in step with the cases of PickValue. A type allowed here without a case there
    // would enable a button whose click changes nothing; type 4 is left out because it has no
    // dialog.
    return fieldType == 3 || (fieldType >= 5 && fieldType <= 10);
}

// Adding items to an empty combo selects the first one, so the index is put back to -1. RowChanged
// reads the resulting empty text as "not filled in yet".
QComboBox* NewCombo(QWidget* parent, const QString& name, const QStringList& items, bool editable = false)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(editable);
    c->addItems(items);
    c->setCurrentIndex(-1);
    return c;
}

} // namespace

// Creates and connects the controls while FieldList is still empty and the domain unknown; the
// field combos, servers, years and stages are filled from AfterOpen. The derived constructors run
// after this one and hide or adjust what it built.
TQuery3Form::TQuery3Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TNormalForm(AControlForm, AIndex, ASheet)
{
    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("tlbTool"));
    layout->addWidget(tools);
    // The handler is captured by value because the connection outlives this constructor. It runs
    // inside UiSeams::Guard, which is where an AppError from CheckServerChosen or BuildWhere
    // arrives.
    const auto action = [&](QAction*& a, const char* name, const char* caption, void (TQuery3Form::*handler)()) {
        a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        addAction(a);
        connect(a, &QAction::triggered, this, [this, handler] { UiSeams::Guard([&] { (this->*handler)(); }); });
    };
    action(actQuery, "actQuery", "查询", &TQuery3Form::actQueryExecute);
    action(actStat, "actStat", "统计", &TQuery3Form::actStatExecute);
    action(actClear, "actClear", "清空条件", &TQuery3Form::actClearExecute);
    action(actNull, "actNull", "插入空值", &TQuery3Form::actNullExecute);
    action(actNextStat, "actNextStat", "执行统计", &TQuery3Form::actNextStatExecute);
    action(actPriorStat, "actPriorStat", "<<上一步", nullptr);
    // The helper has just connected this action to a null handler, and triggering that would call
    // through a null member pointer. That connection is dropped before the page switch is
    // connected in its place.
    disconnect(actPriorStat, nullptr, this, nullptr);
    connect(actPriorStat, &QAction::triggered, this, [this] {
        pgcMain->setCurrentIndex(0);
        UpdateCaption();
    });
    // actNextStat and actPriorStat are left off the toolbar; they get push buttons on the
    // statistics page.
    for (QAction* a : {actQuery, actStat, actClear, actNull})
        tools->addAction(a);

    auto* server = new QHBoxLayout;
    server->addWidget(new QLabel(QStringLiteral("查询服务器："), this));
    cobDistrict = NewCombo(this, QStringLiteral("cobDistrict"), {});
    server->addWidget(cobDistrict, 1);
    layout->addLayout(server);

    pgcMain = new QTabWidget(this);
    pgcMain->setObjectName(QStringLiteral("pgcMain"));
    // With the tab bar hidden the user cannot change pages directly: page 0 is the conditions,
    // page 1 the statistics, and code that switches between them calls UpdateCaption afterwards.
    pgcMain->tabBar()->hide();
    layout->addWidget(pgcMain, 1);

    // The condition page.
    auto* tshCondition = new QWidget(pgcMain);
    auto* conditionLayout = new QVBoxLayout(tshCondition);
    pgcCondition = new QTabWidget(tshCondition);
    pgcCondition->setObjectName(QStringLiteral("pgcCondition"));
    conditionLayout->addWidget(pgcCondition, 1);
    auto* simple = new QWidget(pgcCondition);
    auto* simpleGrid = new QGridLayout(simple);
    for (int i = 0; i < 4; ++i) {
        simpleGrid->addWidget(new QLabel(QString::fromUtf8(kSimpleLabels[i]), simple), i, 0);
        cobSimple[i] = NewCombo(simple, QStringLiteral("cob") + QLatin1String(kSimpleFields[i]), QryItems::OperatorsFor(1, 0));
        // These are positions in the list OperatorsFor(1, 0) returns, so reordering that list
        // would change the defaults: the first operator for school name and identity number, the
        // third for the other two rows.
        cobSimple[i]->setCurrentIndex(i == 0 || i == 1 ? 0 : 2);
        simpleGrid->addWidget(cobSimple[i], i, 1);
        cedtSimple[i] = new QLineEdit(simple);
        cedtSimple[i]->setObjectName(QStringLiteral("cedt") + QLatin1String(kSimpleFields[i]));
        // The filter records the edit that last took the focus, which is where actNull writes its
        // empty value.
        cedtSimple[i]->installEventFilter(this);
        simpleGrid->addWidget(cedtSimple[i], i, 2);
    }
    spdXXMC = new QPushButton(QStringLiteral("选择"), simple);
    spdXXMC->setObjectName(QStringLiteral("spdXXMC"));
    spdXXMC->setEnabled(false);
    connect(spdXXMC, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { spdXXMCClick(); }); });
    simpleGrid->addWidget(spdXXMC, 0, 3);
    simpleGrid->setRowStretch(4, 1);
    pgcCondition->addTab(simple, QStringLiteral("简单条件"));

    auto* advanced = new QWidget(pgcCondition);
    auto* advancedGrid = new QGridLayout(advanced);
    for (int n = 0; n < 6; ++n) {
        // The first row has no connector, so cobAnd[0] gets no combo and loops over cobAnd must
        // skip it. Object names count from 1: cobAnd[1] is "cobAnd2".
        if (n > 0) {
            cobAnd[n] = NewCombo(advanced, QStringLiteral("cobAnd%1").arg(n + 1), {QString(), QStringLiteral("与"), QStringLiteral("或")});
            advancedGrid->addWidget(cobAnd[n], n, 0);
            connect(cobAnd[n], &QComboBox::currentIndexChanged, this, [this] { RowChanged(); });
        }
        cobField[n] = NewCombo(advanced, QStringLiteral("cobField%1").arg(n + 1), {});
        cobOp[n] = NewCombo(advanced, QStringLiteral("cobOp%1").arg(n + 1), {});
        cobField[n]->installEventFilter(this);
        cobOp[n]->installEventFilter(this);
        cedtValue[n] = new TCcEdit(advanced);
        cedtValue[n]->setObjectName(QStringLiteral("cedtValue%1").arg(n + 1));
        cedtValue[n]->installEventFilter(this);
        spdBtn[n] = new QPushButton(QStringLiteral("选择"), advanced);
        spdBtn[n]->setObjectName(QStringLiteral("spdBtn%1").arg(n + 1));
        spdBtn[n]->setEnabled(false);
        advancedGrid->addWidget(cobField[n], n, 1);
        advancedGrid->addWidget(cobOp[n], n, 2);
        advancedGrid->addWidget(cedtValue[n], n, 3);
        advancedGrid->addWidget(spdBtn[n], n, 4);
        connect(cobField[n], &QComboBox::currentIndexChanged, this, [this, n] { FieldChosen(n); });
        connect(cobOp[n], &QComboBox::currentIndexChanged, this, [this] { RowChanged(); });
        connect(cedtValue[n], &QLineEdit::textChanged, this, [this] { RowChanged(); });
        // The field is looked up when editing ends, not when connecting, because the row's field
        // changes over time. A row without a field gives index -1, for which Items returns
        // nullptr.
        connect(cedtValue[n], &QLineEdit::editingFinished, this, [this, n] {
            const QryItems::TFieldItem* item = FieldList.Items(cobField[n]->currentIndex());
            if (item && item->FieldType == 6)
                UiSeams::Guard([this, n] { CompleteSchoolYear(cedtValue[n]); });
        });
        connect(spdBtn[n], &QPushButton::clicked, this, [this, n] { UiSeams::Guard([this, n] { spdBtnClick(n); }); });
    }
    advancedGrid->setRowStretch(6, 1);
    pgcCondition->addTab(advanced, QStringLiteral("高级条件"));

    grbXQ = new QGroupBox(QStringLiteral("学期条件："), tshCondition);
    grbXQ->setObjectName(QStringLiteral("grbXQ"));
    auto* xq = new QHBoxLayout(grbXQ);
    // Radio buttons exclude each other within one parent, so these three form one choice and the
    // three in grbXS another, independent of it.
    rabDQXQ = new QRadioButton(QStringLiteral("当前学期"), grbXQ);
    rabDQXN = new QRadioButton(QStringLiteral("当前学年"), grbXQ);
    rabSYXN = new QRadioButton(QStringLiteral("所有学期"), grbXQ);
    for (QRadioButton* r : {rabDQXQ, rabDQXN, rabSYXN})
        xq->addWidget(r);
    rabDQXQ->setChecked(true);
    conditionLayout->addWidget(grbXQ);

    grbXS = new QGroupBox(QStringLiteral("学生条件："), tshCondition);
    grbXS->setObjectName(QStringLiteral("grbXS"));
    auto* xs = new QHBoxLayout(grbXS);
    rabZX = new QRadioButton(QStringLiteral("在校学生"), grbXS);
    rabLX = new QRadioButton(QStringLiteral("离校生"), grbXS);
    rabBYS = new QRadioButton(QStringLiteral("毕业年份"), grbXS);
    cobBYXN = NewCombo(grbXS, QStringLiteral("cobBYXN"), {});
    cobBYXD = NewCombo(grbXS, QStringLiteral("cobBYXD"), {});
    for (QWidget* w : std::initializer_list<QWidget*>{rabZX, rabLX, rabBYS, cobBYXN, cobBYXD})
        xs->addWidget(w);
    rabZX->setChecked(true);
    cobBYXN->setEnabled(false);
    cobBYXD->setEnabled(false);
    // clicked is used instead of toggled so that setChecked in a constructor does not run the
    // handler; TQueryByForm checks rabBYS that way.
    for (QRadioButton* r : {rabZX, rabLX, rabBYS})
        connect(r, &QRadioButton::clicked, this, [this] { UiSeams::Guard([this] { StudentGroupClicked(); }); });
    conditionLayout->addWidget(grbXS);
    lblHint = new QLabel(QStringLiteral("上述条件为相与关系，您可以设置一个或多个条件。"), tshCondition);
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    conditionLayout->addWidget(lblHint);
    pgcMain->addTab(tshCondition, QStringLiteral("条件"));

    // The statistics page.
    auto* tshStat = new QWidget(pgcMain);
    tshStat->setObjectName(QStringLiteral("tshStat"));
    auto* stat = new QGridLayout(tshStat);
    lbAll = new QListWidget(tshStat);
    lbAll->setObjectName(QStringLiteral("lbAll"));
    lbToView = new QListWidget(tshStat);
    lbToView->setObjectName(QStringLiteral("lbToView"));
    auto* moves = new QVBoxLayout;
    // Each button is enabled only while it has something to move.
    const auto button = [&](const char* caption, std::function<void()> work, std::function<bool()> enabled) {
        auto* b = new QPushButton(QString::fromUtf8(caption), tshStat);
        connect(b, &QPushButton::clicked, this, [this, work] {
            UiSeams::Guard(work);
            UpdateStatButtons();
        });
        moves->addWidget(b);
        m_statButtons.append({b, std::move(enabled)});
    };
    // The list pointer is passed by value, so lbAll and lbToView have to be created before the
    // buttons that test them.
    const auto hasCurrent = [](QListWidget* list) { return [list] { return list->currentRow() >= 0; }; };
    const auto hasRows = [](QListWidget* list) { return [list] { return list->count() > 0; }; };
    button(">", [this] { MoveStatFields(true, false); }, hasCurrent(lbAll));
    button(">>", [this] { MoveStatFields(true, true); }, hasRows(lbAll));
    button("<", [this] { MoveStatFields(false, false); }, hasCurrent(lbToView));
    button("<<", [this] { MoveStatFields(false, true); }, hasRows(lbToView));
    button("显示靠前", [this] { ShiftStatField(-1); }, [this] { return lbToView->currentRow() > 0; });
    // With three rows, row 0 can move down only, row 1 both ways and row 2 up only; with no
    // current row both shift buttons are disabled.
    button("显示靠后", [this] { ShiftStatField(1); },
           [this] { return lbToView->currentRow() >= 0 && lbToView->currentRow() < lbToView->count() - 1; });
    moves->addStretch(1);
    connect(lbAll, &QListWidget::itemDoubleClicked, this, [this] {
        MoveStatFields(true, false);
        UpdateStatButtons();
    });
    connect(lbToView, &QListWidget::itemDoubleClicked, this, [this] {
        MoveStatFields(false, false);
        UpdateStatButtons();
    });
    for (QListWidget* list : {lbAll, lbToView}) {
        connect(list, &QListWidget::currentRowChanged, this, [this] { UpdateStatButtons(); });
        // Fields also move by drag and drop, between the lists and within the chosen one.
        list->setDragDropMode(QAbstractItemView::DragDrop);
        list->setDefaultDropAction(Qt::MoveAction);
        list->setDropIndicatorShown(true);
        // A drop changes the lists without going through a button, so the models' own signals are
        // needed to bring the buttons up to date.
        connect(list->model(), &QAbstractItemModel::rowsInserted, this, [this] { UpdateStatButtons(); });
        connect(list->model(), &QAbstractItemModel::rowsRemoved, this, [this] { UpdateStatButtons(); });
    }
    stat->addWidget(lbAll, 0, 0);
    stat->addLayout(moves, 0, 1);
    stat->addWidget(lbToView, 0, 2);
    auto* statButtons = new QHBoxLayout;
    for (QAction* a : {actPriorStat, actNextStat}) {
        auto* b = new QPushButton(a->text(), tshStat);
        // Cutting the first three letters turns "actPriorStat" into "btnPriorStat". The button
        // triggers the action, so a click takes the same path as the action itself.
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        statButtons->addWidget(b);
    }
    stat->addLayout(statButtons, 1, 0, 1, 3);
    lblHint2 = new QLabel(QStringLiteral("请选择统计字段，统计结果按所选字段分组计数。"), tshStat);
    stat->addWidget(lblHint2, 2, 0, 1, 3);
    pgcMain->addTab(tshStat, QStringLiteral("统计"));
}

// The source goes before the dataset it points to. The code tables go last, because the result's
// fields were declared with them; the form owns those tables and deletes them here.
TQuery3Form::~TQuery3Form()
{
    m_source.reset();
    m_result.reset();
    qDeleteAll(m_codeTables);
}

TClientDataSet* TQuery3Form::ResultData() const
{
    return m_result.get();
}

// Sets up everything that depends on the form's function number. For an unknown function m_result
// stays null and BaseViewName empty, which AfterOpen and LoadFieldCatalog test for.
void TQuery3Form::OpenDomain()
{
    const TQueryDomain* domain = FindQueryDomain(NodeId);
    if (!domain)
        return; // a function this form does not know: no domain
    // Each flag steers a later step: the term and student pieces of BuildWhere, the _USER view and
    // user id, the school code with the locked school name, and fetching page by page in
    // ExecuteQuery.
    UsesTermGroup = domain->Has('T');
    UsesStudentGroup = domain->Has('S');
    UserScoped = domain->Has('U');
    SchoolScoped = domain->Has('H');
    Paged = domain->Has('P');
    m_result = std::make_unique<TClientDataSet>();
    m_result->SetName(QStringLiteral("cdsQuery"));
    // The columns take the types of the view, which its catalogue carries.
    TClientDataSet catalogue;
    try {
        if (MBDataModule)
            MBDataModule->LoadQueryDefinition(catalogue, QLatin1String(domain->BaseView));
    } catch (const std::exception&) {
        catalogue.Close(); // typed by their names; the catalogue's own load reports the failure
    }
    DeclareQueryFields(*domain, *m_result, m_codeTables, &catalogue);
    // actNextStatExecute moves the chosen fields to the front of m_result; this list lets the next
    // plain query put the columns back in their declared places.
    m_declaredOrder.clear();
    for (int i = 0; i < m_result->FieldCount(); ++i)
        m_declaredOrder << m_result->Fields(i)->FieldName();
    m_source = std::make_unique<TDataSource>(m_result.get());
    // QueryData borrows this pointer while m_source owns the object, so whoever reads QueryData
    // through PageParam depends on the form staying alive.
    QueryData.DataSource = m_source.get();
    QueryData.KeyField = QLatin1String(domain->Key);
    BaseViewName = QLatin1String(domain->BaseView);
}

// The order matters: OpenDomain provides BaseViewName and the m_result that LoadFieldCatalog
// completes the catalogue against, and the title must be set before UpdateCaption shows it.
void TQuery3Form::AfterOpen()
{
    OpenDomain();
    TNormalForm::AfterOpen();
    QueryData.Title = NodeCaption;
    // A caption such as "学生查询" becomes "学生", which UpdateCaption shows as "查询条件选择-学生".
    QueryData.Title.remove(QStringLiteral("查询"), Qt::CaseInsensitive);
    LoadServerList();
    if (!BaseViewName.isEmpty())
        LoadFieldCatalog(BaseViewName);
    ReadOnlyData = true;
    ShowClosedState(ControlPanel);
    pgcMain->setCurrentIndex(0);
    pgcCondition->setCurrentIndex(0);
    QueryData.PageSize = GetQueryPageSize();
    UsesIndex = false;
    RowChanged();
    UpdateCaption();
    // Set last, because TQueryXsJbxxForm reloads the catalogue on a click only once this is true.
    m_ready = true;
    SendToMainWindow(WM_FORM_READY);
}

// Changes the shown page and the caption, not the controls' contents, so returning from the
// results finds the conditions as they were left.
void TQuery3Form::PageActivated(const void* AParam, int APrevPage)
{
    Q_UNUSED(APrevPage);
    // Back from the results to the conditions, the statistic's fields included; a page that
    // hands a parameter asks to keep the sheet shown.
    if (!AParam)
        pgcMain->setCurrentIndex(0);
    UpdateCaption();
    ShowClosedState(ControlPanel);
}

// No signal of pgcMain is connected to this, so it has to be called after each switch of its page;
// otherwise the caption and the two hints would belong to the other page.
void TQuery3Form::UpdateCaption()
{
    const bool stat = pgcMain->currentIndex() == 1;
    SetPanelCaption((stat ? QStringLiteral("统计字段选择-") : QStringLiteral("查询条件选择-")) + QueryData.Title);
    lblHint->setVisible(!stat);
    lblHint2->setVisible(stat);
}

// Asked of the login server, hence the empty address. Each entry shows SXSM2 and carries SXM as
// its data, the code CheckServerChosen resolves to an address.
void TQuery3Form::LoadServerList()
{
    m_scratch = std::make_unique<TClientDataSet>();
    m_scratch->SetData(OpenOn(protocol::pub_open_query_district::Proc, protocol::pub_open_query_district::List,
                              {NodeId, SysInfo.AppId}, SysInfo.AppId, QString()));
    cobDistrict->clear();
    for (m_scratch->First(); !m_scratch->Eof(); m_scratch->Next())
        cobDistrict->addItem(m_scratch->FieldByName(QStringLiteral("SXSM2"))->AsString(),
                             m_scratch->FieldByName(QStringLiteral("SXM"))->AsString());
    // A single server leaves nothing to choose, so it is selected and locked. Otherwise the user's
    // own county is preselected; if it is not in the list, findData gives -1 and CheckServerChosen
    // later asks for a choice.
    if (cobDistrict->count() == 1) {
        cobDistrict->setCurrentIndex(0);
        cobDistrict->setEnabled(false);
    } else {
        cobDistrict->setCurrentIndex(cobDistrict->findData(SysInfo.SXM));
    }
}

// A page holds at least 100 rows: a setting of 50 gives 100, one of 250 gives 250, and text that
// is no number converts to 0 and also gives 100.
int TQuery3Form::GetQueryPageSize()
{
    QSettings settings(ClientIniFile(SysInfo.AppId), QSettings::IniFormat);
    settings.beginGroup(RemoteServerDataModule ? RemoteServerDataModule->CcRegIni.GetIniSection() : QStringLiteral("Common"));
    return std::max(100, settings.value(QStringLiteral("PageSize"), 100).toInt());
}

// Replaces the catalogue and everything that refers to it by position. It can run again while the
// form is in use, when TQueryXsJbxxForm switches catalogues, so the users' field choices are
// carried over by label.
void TQuery3Form::LoadFieldCatalog(const QString& ViewName)
{
    m_catalogue = std::make_unique<TClientDataSet>();
    MBDataModule->LoadQueryDefinition(*m_catalogue, ViewName);
    if (m_result)
        NormalizeFieldCatalog(*m_catalogue, *m_result);
    FieldList.LoadFromDataSet(*m_catalogue);
    lbAll->clear();
    lbToView->clear();
    QStringList labels;
    for (int i = 0; i < FieldList.Count(); ++i) {
        auto* item = new QListWidgetItem(FieldList.Items(i)->DisplayLabel, lbAll);
        // The position in FieldList travels with the item when it changes lists; BuildStatSelect,
        // BuildGroupBy and actNextStatExecute read it back to find the field.
        item->setData(Qt::UserRole, i);
        labels << FieldList.Items(i)->DisplayLabel;
    }
    UpdateStatButtons();
    for (int n = 0; n < 6; ++n) {
        const QString previous = cobField[n]->currentText();
        // Signals are blocked so that refilling the combo does not run FieldChosen, which would
        // clear the typed value whenever the position changed.
        const QSignalBlocker block(cobField[n]);
        cobField[n]->clear();
        cobField[n]->addItems(labels);
        cobField[n]->setCurrentIndex(labels.indexOf(previous));
        // Kept in step with the new positions. If a field moved from position 4 to 6 and 4 stayed
        // recorded here, choosing the different field now at 4 would look like no change and keep
        // the old value.
        m_lastField[n] = cobField[n]->currentIndex();
    }
    for (int i = 0; i < FieldList.Count() && m_result; ++i) {
        // A catalogue row whose display field is not in the result is passed over, and a width of
        // 0 keeps the width the column was declared with.
        if (TField* f = m_result->FindField(FieldList.Items(i)->DisplayFieldName)) {
            f->SetDisplayLabel(FieldList.Items(i)->DisplayLabel);
            if (FieldList.Items(i)->DisplayWidth > 0)
                f->SetDisplayWidth(FieldList.Items(i)->DisplayWidth);
        }
    }
    for (int i = 0; i < 4; ++i) {
        const bool has = FieldList.HasField(QLatin1String(kSimpleFields[i]));
        cobSimple[i]->setEnabled(has);
        cedtSimple[i]->setEnabled(has);
    }
    // Has to follow the loop above, which would enable the row again. The name is there for
    // display; BuildWhere leaves it out and sends the school's code instead.
    if (SchoolScoped && IsSchoolUser()) {
        cobSimple[0]->setEnabled(false);
        cedtSimple[0]->setEnabled(false);
        cedtSimple[0]->setText(SchoolInfo.XXMC);
    }
    spdXXMC->setEnabled(cedtSimple[0]->isEnabled());
    // isVisibleTo tells whether the group would be shown once the form is, so it works before the
    // form appears and is false where a domain form has hidden the group.
    if (UsesStudentGroup && grbXS->isVisibleTo(this)) {
        // The stages the user may choose: a school user those of his school.
        const QSignalBlocker blockStage(cobBYXD);
        cobBYXD->clear();
        const QStringList stages{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
        const QStringList names{QStringLiteral("学前"), QStringLiteral("小学"), QStringLiteral("初中"), QStringLiteral("高中")};
        for (int i = 0; i < stages.size(); ++i) {
            if (IsSchoolUser()) {
                // A stage is offered when either of its two school flags is set; the primary stage
                // depends on a single flag. Users who are not school users get all four stages.
                const bool has = i == 0 ? (SchoolInfo.SFYEB || SchoolInfo.SFXQB)
                                 : i == 1 ? SchoolInfo.SFXXB
                                 : i == 2 ? (SchoolInfo.SFCZB || SchoolInfo.SFZCB)
                                          : (SchoolInfo.SFGZB || SchoolInfo.SFZGB);
                if (!has)
                    continue;
            }
            cobBYXD->addItem(names[i], stages[i]);
        }
        cobBYXD->addItem(QStringLiteral("所有"), QString());
        const QSignalBlocker blockYear(cobBYXN);
        cobBYXN->clear();
        // Takes the second year of the school year text: "2023-2024" gives 2024, and the list runs
        // from there down to 2005. A text too short for that converts to 0, and "所有" is then the
        // sole entry.
        for (int y = SysInfo.XN.mid(5, 4).toInt(); y >= 2005; --y)
            cobBYXN->addItem(QString::number(y));
        cobBYXN->addItem(QStringLiteral("所有"));
    }
}

bool TQuery3Form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // cobField and cobOp are watched too: for them the cast gives null, so actNull asks for an
        // edit instead of writing into the one left earlier. Widgets without the filter, such as
        // the toolbar, leave the remembered edit alone.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        m_lastValueEdit = edit;
    }
    return TNormalForm::eventFilter(watched, event);
}

// Fits the row to its new field: operators, length limit, input mode, permitted keys and code
// table. The value is cleared only when the position differs from the one recorded, since it was
// typed for another field.
void TQuery3Form::FieldChosen(int row)
{
    const int chosen = cobField[row]->currentIndex();
    if (chosen != m_lastField[row]) {
        cedtValue[row]->clear();
        m_lastField[row] = chosen;
    }
    if (const QryItems::TFieldItem* item = FieldList.Items(chosen)) {
        const QString op = cobOp[row]->currentText();
        const QSignalBlocker block(cobOp[row]);
        cobOp[row]->clear();
        cobOp[row]->addItems(QryItems::OperatorsFor(item->FieldType, item->DataType));
        const int keep = cobOp[row]->findText(op);
        // An operator the new field also offers is kept. One it lacks gives -1, an empty operator,
        // and RowChanged then disables the value until the user picks again; a row that had none
        // gets the first.
        cobOp[row]->setCurrentIndex(op.isEmpty() ? 0 : keep);
        // A date takes 10 characters. Other fields take their catalogue length, so 18 allows 18
        // characters, while 0 means unknown and leaves 32767.
        cedtValue[row]->setMaxLength(item->FieldType == 3 ? 10 : item->FieldLength > 0 ? item->FieldLength : 32767);
        // The catalogue says whether the field's values are typed in Chinese.
        MarkEditInput(cedtValue[row], item->IsChinese ? eiChinese : eiCode);
        SetValueKeys(cedtValue[row], ValueKeySet(*item));
    }
    // Comes after the limits above, because for a coded field it lifts the length limit again.
    BindValueCodes(row);
    RowChanged();
}

void TQuery3Form::BindValueCodes(int row)
{
    // A coded field's value is typed as its code or pinyin with its code table's hint window, or
    // picked province, city and county for a region; a text typed is looked up on the query.
    const QryItems::TFieldItem* item = FieldList.Items(cobField[row]->currentIndex());
    // The "ds" prefix marks a field with a code table; the rest of the name is the table loaded
    // below, so "dsSX" loads "SX".
    const bool coded = item && item->FieldType == 2 && item->DsName.startsWith(QLatin1String("ds"), Qt::CaseInsensitive);
    TCcEdit* edit = cedtValue[row];
    // The previous field's table and key mode are dropped before any return, so a row changed from
    // a coded field to a plain one is not looked up in the old table.
    m_valueCodes[row].reset();
    edit->SetKeyMode(kmNone);
    if (!coded || !MBDataModule)
        return;
    // The limit set by FieldChosen fits the stored value; a typed text may be longer than its code
    // and would be cut off.
    edit->setMaxLength(32767);
    // Each row has its own copy for the lookup in BuildWhere, apart from the shared source the
    // edit's hint window uses. When loading fails the copy is dropped again, and BuildWhere,
    // finding none, sends the value as typed.
    m_valueCodes[row] = std::make_unique<TClientDataSet>();
    try {
        MBDataModule->LoadCodeTable(*m_valueCodes[row], item->DsName.mid(2));
        TDataSource* source = MBDataModule->CodeTableSource(item->DsName);
        const bool region = item->DsName.compare(QLatin1String("dsSX"), Qt::CaseInsensitive) == 0;
        // The region test comes first, so a region field gets kmSX even when its UseSmValue is 1.
        edit->SetKeyMode(region ? kmSX : item->UseSmValue == 1 ? kmOther : kmMB);
        edit->SetMustFilter(region);
        if (!m_valueHint)
            m_valueHint = new TCcHintWnd(this);
        edit->SetCcHintWnd(m_valueHint);
        BindCodeSource(edit, source);
        edit->SetEditLength(0);
    } catch (const AppError&) {
        // A table the cache cannot give: the value is taken as typed, as for a text field.
        m_valueCodes[row].reset();
        edit->SetKeyMode(kmNone);
    }
}

// Runs after each change in an advanced row and works out the enabled state of all six rows
// afresh. Disabling a control does not clear it, so later rows keep their contents when an earlier
// one is emptied.
void TQuery3Form::RowChanged()
{
    // The controls after the first empty one stay disabled: a condition is filled row by row.
    QList<QWidget*> order;
    for (int n = 0; n < 6; ++n) {
        if (n > 0)
            order << cobAnd[n];
        order << cobField[n] << cobOp[n] << cedtValue[n];
    }
    bool open = true;
    for (QWidget* w : order) {
        // Enabled before its own emptiness is tested, so the first empty control stays usable and
        // those after it do not. With row 1 complete and no connector in row 2, cobAnd2 is enabled
        // and its field, operator and value are not.
        w->setEnabled(open);
        bool empty = false;
        if (auto* c = qobject_cast<QComboBox*>(w))
            empty = c->currentText().isEmpty();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            empty = e->text().isEmpty();
        if (empty)
            open = false;
    }
    for (int n = 0; n < 6; ++n) {
        const QryItems::TFieldItem* item = FieldList.Items(cobField[n]->currentIndex());
        // Asks whether the value edit is enabled, so this loop has to follow the one that sets it.
        spdBtn[n]->setEnabled(item && HasPickDialog(item->FieldType) && cedtValue[n]->isEnabled());
    }
}

void TQuery3Form::StudentGroupClicked()
{
    const bool years = rabBYS->isChecked();
    cobBYXN->setEnabled(years);
    cobBYXD->setEnabled(years);
}

// Copies the controls into a TWhereInput and leaves the wording to BuildWhereText. It throws
// AppError for an incomplete row or a text that names no single code, so callers run it before
// they fetch or change pages.
QString TQuery3Form::BuildWhere()
{
    TWhereInput in;
    in.SimplePage = pgcCondition->currentIndex() == 0;
    for (int i = 0; i < 4; ++i) {
        // The school user's own school is his scope piece, not a typed condition.
        const bool scoped = i == 0 && SchoolScoped && IsSchoolUser();
        in.Simple.append({QLatin1String(kSimpleFields[i]), cedtSimple[i]->isEnabled() && !scoped, cobSimple[i]->currentText(),
                          cedtSimple[i]->text()});
    }
    for (int n = 0; n < 6; ++n) {
        TWhereInput::AdvancedRow r;
        r.Connector = n > 0 ? cobAnd[n]->currentText() : QString();
        r.Field = FieldList.Items(cobField[n]->currentIndex());
        r.Operator = cobOp[n]->currentText();
        for (int i = 0; i < cobOp[n]->count(); ++i)
            r.Operators << cobOp[n]->itemText(i);
        // The first row counts without a connector; each later one counts only if its connector is
        // filled in.
        r.Value = cedtValue[n]->text();
        // A coded field sends its code; a text its table lacks stops the query with a message.
        const bool used = n == 0 || !r.Connector.trimmed().isEmpty();
        if (!in.SimplePage && used && r.Field && QryItems::ComparesCode(*r.Field) && m_valueCodes[n]
            && !r.Value.trimmed().isEmpty() && r.Value != QStringLiteral("(空)")) {
            // The focus moves before the lookup, so if CodeOfTypedValue throws, the user is
            // already in the edit the message is about.
            cedtValue[n]->setFocus();
            // The code the edit took while it still shows that code's text (of two regions of one
            // name, the one picked); else the text typed, which must name one code.
            const QString accepted = cedtValue[n]->AcceptedValue();
            r.Value = !accepted.isEmpty() && QryItems::TextOfCode(*m_valueCodes[n], accepted) == r.Value.trimmed()
                          ? accepted
                          : QryItems::CodeOfTypedValue(*r.Field, r.Value, *m_valueCodes[n]);
        }
        in.Advanced.append(r);
        // The first row without a connector is still appended, since its empty connector marks the
        // end of the condition; the rows below it are not read.
        if (!in.SimplePage && !used)
            break;
    }
    // A group hidden by a domain form gives no condition even if the domain has the flag.
    // TQueryXsJbxxForm, for example, hides grbXQ.
    in.TermGroup = UsesTermGroup && grbXQ->isVisibleTo(this);
    in.TermChoice = rabDQXQ->isChecked() ? 0 : rabDQXN->isChecked() ? 1 : 2;
    in.CatalogueHasXN = FieldList.HasField(QStringLiteral("XN"));
    in.CatalogueHasXQ = FieldList.HasField(QStringLiteral("XQ"));
    in.SchoolYear = SysInfo.XN;
    in.Term = SysInfo.XQ;
    if (SchoolScoped && IsSchoolUser())
        in.SchoolCode = SchoolInfo.XXDM;
    // All three tests must hold; otherwise UserId stays empty.
    if (UserScoped && SysInfo.AppId == QLatin1String("2") && IsAreaUser())
        in.UserId = SysInfo.UserId;
    in.StudentGroup = UsesStudentGroup && grbXS->isVisibleTo(this);
    in.StudentChoice = rabZX->isChecked() ? 0 : rabLX->isChecked() ? 1 : 2;
    in.GraduationYear = cobBYXN->currentText();
    // The stage is sent as its code, so "小学" goes as "1", and "所有" as an empty text. The year
    // needs no such step, because TWhereInput takes "所有" there as all years.
    in.GraduationStage = cobBYXD->currentText() == QStringLiteral("所有") ? QString() : cobBYXD->currentData().toString();
    return BuildWhereText(in);
}

// Prefixes the base name with V and appends the graduation and user parts: Q_XS_JBXX becomes
// VQ_XS_JBXX, or VQ_XS_JBXX_BY_USER for an area user of a user-scoped domain asking for graduates.
QString TQuery3Form::GetViewName()
{
    const QString base = QLatin1Char('V') + BaseViewName;
    const bool user = UserScoped && IsAreaUser();
    if (UsesStudentGroup && rabBYS->isChecked())
        return base + (user ? QStringLiteral("_BY_USER") : QStringLiteral("_BY"));
    return user ? base + QStringLiteral("_USER") : base;
}

// Both results are cleared first, so an empty Address tells the caller that the code is empty,
// unknown or has no address on record.
void TQuery3Form::ResolveServer(const QString& Code, QString& Address, QString& AppId)
{
    Address.clear();
    AppId.clear();
    if (Code.isEmpty())
        return;
    if (Code == SysInfo.SXM) {
        // The login server itself: an empty address.
        AppId = SysInfo.AppId;
        // The "-" stands in for a missing address, so that CheckServerChosen does not take the
        // login server for one that is not connected.
        Address = SysInfo.ServerIP.isEmpty() ? QStringLiteral("-") : SysInfo.ServerIP;
        return;
    }
    TDataSource* counties = MBDataModule->CodeTableSource(QStringLiteral("dsKVSX"));
    TClientDataSet* data = counties ? counties->DataSet() : nullptr;
    if (!data)
        return;
    // The county table is shared and may still carry a filter from another use, which could hide
    // the row Locate looks for.
    data->SetFiltered(false);
    if (data->Locate(QStringLiteral("SXM"), Code)) {
        Address = data->FieldByName(QStringLiteral("IP"))->AsString();
        AppId = data->FieldByName(QStringLiteral("APP_ID"))->AsString();
        // Calls to that address sign in there with a ticket naming this county.
        if (!Address.isEmpty())
            RemoteServerDataModule->NoteRemoteCounty(Address, Code, data->FieldByName(QStringLiteral("SXSM2"))->AsString());
    }
}

// Fills the server part of QueryData, which ExecuteQuery, RunStatistics and PickValue read. It
// therefore runs first in each action that leads to them.
void TQuery3Form::CheckServerChosen()
{
    if (cobDistrict->currentIndex() < 0) {
        cobDistrict->setFocus();
        throw AppError(QStringLiteral("请先选择要查询的服务器!"));
    }
    QueryData.DistrictCode = cobDistrict->currentData().toString();
    ResolveServer(QueryData.DistrictCode, QueryData.ServerAddress, QueryData.ServerAppId);
    // Must be tested before the address is cleared below: here empty means the server cannot be
    // reached, afterwards it means the login server.
    if (QueryData.ServerAddress.isEmpty())
        throw AppError(QStringLiteral("您所选择的服务器尚未联网或安装学籍系统，无法查询!"));
    // The own county is the login server: calls go there without an address.
    if (QueryData.DistrictCode == SysInfo.SXM)
        QueryData.ServerAddress.clear();
}

// Fetches the rows for the condition and view already in QueryData. A paged domain gets its page
// count and the first page; any other gets the whole result as one page.
void TQuery3Form::ExecuteQuery()
{
    const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, NodeId);
    QueryData.CurrentPage = 1;
    QueryData.PagesFetched = 1;
    // Closing and creating the dataset again empties it but keeps the declared columns, so the
    // fetched rows are appended to an empty table.
    m_result->Close();
    m_result->CreateDataSet();
    // -1 stands for a count not known. The paged branch has it filled in by QueryPageCount; the
    // other branch leaves it.
    QueryData.RecordCount = -1;
    if (Paged) {
        QueryData.PageCount = RemoteServerDataModule->QueryPageCount(QueryData.ViewName, QueryData.WhereText, QueryData.ServerAppId,
                                                                     QueryData.ServerAddress, QueryData.PageSize,
                                                                     &QueryData.RecordCount);
        m_result->AppendData(RemoteServerDataModule->OpenQueryPage(QueryData.ServerAddress, QueryData.ViewName, QueryData.WhereText,
                                                                   QStringLiteral("*"), QueryData.KeyField, QueryData.ServerAppId, 1, 0,
                                                                   QueryData.PageSize));
    } else {
        // The constant PAGEINDEX column labels the rows as belonging to page 1, matching the page
        // count of 1.
        QueryData.PageCount = 1;
        QString sql = QStringLiteral("SELECT *,1 AS PAGEINDEX FROM ") + QueryData.ViewName;
        if (!QueryData.WhereText.isEmpty())
            sql += QStringLiteral(" WHERE ") + QueryData.WhereText;
        m_result->AppendData(OpenOn(protocol::pub_open_execsql::Proc, protocol::pub_open_execsql::Run, {sql},
                                    QueryData.ServerAppId, QueryData.ServerAddress));
    }
    // The rows came in by appending; merging the log makes them the original data instead of
    // pending changes.
    m_result->MergeChangeLog();
    m_result->First();
}

// Everything that can refuse the query, the server check and the condition, comes before m_result
// is touched, and SwitchPage comes last, so an error leaves the user on the conditions.
void TQuery3Form::actQueryExecute()
{
    CheckServerChosen();
    QueryData.Mode = 0;
    QueryData.WhereText = BuildWhere();
    QueryData.ViewName = GetViewName();
    QueryData.StudentScope = rabZX->isChecked() ? QStringLiteral("01") : rabLX->isChecked() ? QStringLiteral("89") : QStringLiteral("98");
    // A statistic before put its fields first: the list shows the columns in their own order.
    for (int i = 0; i < m_declaredOrder.size(); ++i)
        if (TField* f = m_result->FindField(m_declaredOrder[i]))
            f->SetIndex(i);
    // Starts from all columns hidden, because an earlier statistic left its aggregates visible;
    // the catalogue's fields are then shown again.
    for (int i = 0; i < m_result->FieldCount(); ++i)
        m_result->Fields(i)->SetVisible(false);
    for (int i = 0; i < FieldList.Count(); ++i) {
        if (TField* f = m_result->FindField(FieldList.Items(i)->DisplayFieldName))
            f->SetVisible(true);
    }
    ExecuteQuery();
    TargetPage = 1;
    // A pointer to the member itself, not a copy, so the receiving page works on the same
    // QueryData as this form.
    PageParam = &QueryData;
    SwitchPage();
}

// The server, condition and view are fixed here, and actNextStatExecute uses them without reading
// the condition controls again.
void TQuery3Form::actStatExecute()
{
    CheckServerChosen();
    QueryData.Mode = 0;
    QueryData.WhereText = BuildWhere();
    QueryData.ViewName = GetViewName();
    // Comes after BuildWhere, because leaving the condition page hides it. The isVisibleTo tests
    // there would then fail, and the term and student conditions would be dropped.
    pgcMain->setCurrentIndex(1);
    UpdateCaption();
}

// takeItem hands the item over and addItem gives it to the other list, its FieldList position
// included. Items land at the end, so a field moved out and back does not return to its old place.
void TQuery3Form::MoveStatFields(bool toView, bool all)
{
    QListWidget* from = toView ? lbAll : lbToView;
    QListWidget* to = toView ? lbToView : lbAll;
    QList<QListWidgetItem*> items = all ? from->findItems(QStringLiteral("*"), Qt::MatchWildcard) : from->selectedItems();
    // The button is enabled by a current row, which need not be selected; the current item is then
    // the one moved.
    if (items.isEmpty() && !all && from->currentItem())
        items << from->currentItem();
    for (QListWidgetItem* item : items)
        to->addItem(from->takeItem(from->row(item)));
}

void TQuery3Form::ShiftStatField(int by)
{
    const int row = lbToView->currentRow();
    const int to = row + by;
    if (row < 0 || to < 0 || to >= lbToView->count())
        return;
    // The item is taken out before the insertion, so the target counts in the shortened list:
    // moving A down in A, B, C leaves B, C and inserts at 1, giving B, A, C.
    lbToView->insertItem(to, lbToView->takeItem(row));
    lbToView->setCurrentRow(to);
}

void TQuery3Form::UpdateStatButtons()
{
    for (const auto& [b, enabled] : m_statButtons)
        b->setEnabled(enabled());
}

// Lists the chosen fields in their order, then the aggregates that are visible, so
// actNextStatExecute must set the visibility first. With XXMC chosen and one field of Tag 1 the
// columns are XXMC, COUNT(*) AS STATRESULT.
QString TQuery3Form::BuildStatSelect()
{
    QString s;
    for (int i = 0; i < lbToView->count(); ++i)
        s += QStringLiteral(" %1,").arg(FieldList.Items(lbToView->item(i)->data(Qt::UserRole).toInt())->FieldName);
    for (int i = 0; i < m_result->FieldCount(); ++i) {
        TField* f = m_result->Fields(i);
        if (f->Visible() && AggregateOf(f))
            s += QStringLiteral(" %1,").arg(QLatin1String(kAggregates[AggregateOf(f)]));
    }
    // Reached when no field is chosen and the result has no visible aggregate; the SELECT would
    // have no columns.
    if (s.isEmpty())
        throw AppError(QStringLiteral("程序意外错误！如仍有问题，请与系统管理员或开发商联系"));
    s.chop(1);
    return QStringLiteral("SELECT ") + s + u' ';
}

// Walks the same list as BuildStatSelect, because SQL wants each selected column that is not an
// aggregate in the grouping. With nothing chosen it returns an empty text, and the aggregates then
// cover all matching rows.
QString TQuery3Form::BuildGroupBy()
{
    QString s;
    for (int i = 0; i < lbToView->count(); ++i)
        s += QStringLiteral(" %1,").arg(FieldList.Items(lbToView->item(i)->data(Qt::UserRole).toInt())->FieldName);
    if (s.isEmpty())
        return s;
    s.chop(1);
    return QStringLiteral("GROUP BY ") + s + u' ';
}

void TQuery3Form::RunStatistics(const QString& Select, const QString& Where, const QString& GroupBy)
{
    QString sql = Select + QStringLiteral(" FROM ") + QueryData.ViewName;
    if (!Where.isEmpty())
        sql += QStringLiteral(" WHERE ") + Where;
    sql += u' ' + GroupBy;
    const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, NodeId);
    // The rows are fetched here before m_result is closed, so a failed call leaves the earlier
    // result in place.
    TClientDataSet scratch;
    scratch.SetData(OpenOn(protocol::pub_open_execsql::Proc, protocol::pub_open_execsql::Run, {sql}, QueryData.ServerAppId,
                           QueryData.ServerAddress));
    // Controls attached through m_source are held back while the dataset is closed, created again
    // and filled.
    m_result->DisableControls();
    m_result->Close();
    m_result->CreateDataSet();
    m_result->AppendData(scratch.Data());
    m_result->MergeChangeLog();
    m_result->First();
    m_result->EnableControls();
}

void TQuery3Form::actNextStatExecute()
{
    for (int i = 0; i < m_result->FieldCount(); ++i) {
        TField* f = m_result->Fields(i);
        // This shows every aggregate and hides the rest, undoing what a plain query made visible;
        // the chosen fields are shown again below.
        f->SetVisible(AggregateOf(f) > 0);
    }
    // The chosen fields first, in the order chosen, then the aggregates.
    for (int i = 0; i < lbToView->count(); ++i) {
        if (TField* f = m_result->FindField(FieldList.Items(lbToView->item(i)->data(Qt::UserRole).toInt())->DisplayFieldName)) {
            f->SetVisible(true);
            // Going up from 0, each field is placed behind those already moved, so the columns end
            // in the order of lbToView.
            f->SetIndex(i);
        }
    }
    const QString groupBy = BuildGroupBy();
    RunStatistics(BuildStatSelect(), QueryData.WhereText, groupBy);
    // Mode 1 marks a statistic for the page that gets QueryData; actQueryExecute sets 0 for a
    // list.
    QueryData.Mode = 1;
    QueryData.PageCount = 1;
    QueryData.CurrentPage = 1;
    QueryData.PagesFetched = 1;
    TargetPage = 1;
    PageParam = &QueryData;
    SwitchPage();
}

// Returns true when the user accepted a value, which is then in Text. Callers run
// CheckServerChosen first, because most dialogs read from the address in QueryData. The codes the
// dialogs also give back are not used; the condition is filled with the text.
bool TQuery3Form::PickValue(const QryItems::TFieldItem& Item, QString& Text)
{
    const QString& address = QueryData.ServerAddress;
    const QString& appId = QueryData.ServerAppId;
    const QString server = cobDistrict->currentText();
    QString code, gradeCode, schoolName, schoolCode;
    const TRemoteServerDataModule::TFunctionScope function(*RemoteServerDataModule, NodeId);
    const auto pickCode = [&](const QByteArray& packet) {
        return SelectCode(packet, nullptr, QString(), Text, code, false, false, false, SchoolInfo.XXDM, QString(), QString(),
                          Item.DisplayLabel) == QDialog::Accepted;
    };
    switch (Item.FieldType) {
    case 3: {
        QString date;
        // The date goes into a local variable first, so cancelling leaves Text as it was.
        if (SelectDate(date) != QDialog::Accepted)
            return false;
        Text = date;
        return true;
    }
    case 5:
        return pickCode(OpenOn(protocol::pub_open_mb_data::Proc, protocol::pub_open_mb_data::Rows,
                               {SchoolInfo.XXDM, SysInfo.XN, SysInfo.XQ, Item.DsName, QString(), QString(), QString(), QString()},
                               appId, address));
    // The school years come from the data module's own table, so the chosen server plays no part
    // in this case.
    case 6: return pickCode(MBDataModule->SchoolYearTable()->Data());
    case 7: return SelectXx(address, appId, code, false, Text) == QDialog::Accepted;
    case 8:
        // A school user picks among his school's classes (on his own server); others from the
        // chosen server's tree of schools and classes.
        if (IsSchoolUser())
            return pickCode(OpenOn(protocol::pub_open_query_tree::Proc, protocol::pub_open_query_tree::Classes,
                                   {QString(), SchoolInfo.XXDM, QString()}, SysInfo.AppId, QString()));
        return ShowSelectNjBjForm(true, false, address, Text, code, gradeCode, schoolName, schoolCode, appId) == QDialog::Accepted;
    case 9:
        return SelectHkszd(address, appId, QStringLiteral("户籍所在村/居委会选择(%1)").arg(server), Text, QString(),
                           QueryData.DistrictCode) == QDialog::Accepted;
    case 10:
        return SelectXz(address, appId, QStringLiteral("户籍所在镇/街选择(%1)").arg(server), Text, QueryData.DistrictCode)
               == QDialog::Accepted;
    default: return false;
    }
}

// Cancelling leaves the value unchanged. Setting the text emits textChanged, so RowChanged runs
// and opens the next row's connector.
void TQuery3Form::spdBtnClick(int row)
{
    CheckServerChosen();
    const QryItems::TFieldItem* item = FieldList.Items(cobField[row]->currentIndex());
    QString text;
    if (item && PickValue(*item, text))
        cedtValue[row]->setText(text);
}

void TQuery3Form::spdXXMCClick()
{
    CheckServerChosen();
    // A bare item of type 7 is enough to lead PickValue to the school dialog, so this works
    // without a catalogue row.
    QryItems::TFieldItem school;
    school.FieldType = 7;
    QString text;
    if (PickValue(school, text))
        cedtSimple[0]->setText(text);
}

void TQuery3Form::actNullExecute()
{
    // Nothing is remembered before an edit first takes the focus or after a field or operator
    // combo did, and an edit may have been disabled since.
    if (!m_lastValueEdit || !m_lastValueEdit->isEnabled())
        throw AppError(QStringLiteral("请把光标移到要输入空值的编辑框！"));
    // BuildWhere recognises this marker and passes it on without looking it up as a code.
    m_lastValueEdit->setText(QStringLiteral("(空)"));
}

void TQuery3Form::actClearExecute()
{
    // Clears the tab in view and leaves the other one, the term and the student choices alone. On
    // the simple page a disabled edit is passed over, so a school user's locked school name stays.
    if (pgcCondition->currentIndex() == 0) {
        for (int i = 0; i < 4; ++i) {
            if (cedtSimple[i]->isEnabled())
                cedtSimple[i]->clear();
        }
        return;
    }
    for (int n = 0; n < 6; ++n) {
        // Blocked so that resetting the field does not run FieldChosen; the recorded position is
        // set to -1 by hand to match.
        const QSignalBlocker b1(cobField[n]);
        cobField[n]->setCurrentIndex(-1);
        m_lastField[n] = -1;
        cobOp[n]->clear();
        cedtValue[n]->clear();
        if (cobAnd[n])
            cobAnd[n]->setCurrentIndex(-1);
    }
    // With all rows empty, this leaves the first field combo as the one enabled control of the six
    // rows.
    RowChanged();
}

// ---- The domain forms

TQuerySysForm::TQuerySysForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet)
{
    lblHint->setText(QStringLiteral("如果不设置条件，那么缺省查询所有数据。"));
    for (int i = 1; i < 4; ++i) {
        cobSimple[i]->hide();
        cedtSimple[i]->hide();
    }
    // Hiding the groups also removes their conditions, since BuildWhere asks whether each is
    // visible.
    grbXS->hide();
    grbXQ->hide();
}

// Offers the school name as the one simple condition and keeps the term group, with no student
// group.
TQueryXxForm::TQueryXxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet)
{
    lblHint->setText(QStringLiteral("如果不设置条件，那么缺省查询所有数据。"));
    for (int i = 1; i < 4; ++i) {
        cobSimple[i]->hide();
        cedtSimple[i]->hide();
    }
    grbXS->hide();
}

TQueryXsJbxxForm::TQueryXsJbxxForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet)
{
    // The student group stays, because clicking it switches this form's catalogue and view.
    grbXQ->hide();
    lblHint->setText(QStringLiteral("上述条件为相与关系，您可以设置一个或多个条件，如果不设置条件，将查出所有数据。"));
}

// The names are written out, so neither BaseViewName nor UserScoped plays a part here: an area
// user gets a _USER view in any case.
QString TQueryXsJbxxForm::GetViewName()
{
    if (rabBYS->isChecked())
        return IsAreaUser() ? QStringLiteral("VQ_XS_JBXX_BY_USER") : QStringLiteral("VQ_XS_JBXX_BY");
    return IsAreaUser() ? QStringLiteral("VQ_XS_JBXX_USER") : QStringLiteral("VQ_XS_JBXX");
}

// The base version runs first, to enable the year and stage combos. The reload then refills those
// two lists and swaps the fields, keeping a row's choice when the new catalogue has the same
// label.
void TQueryXsJbxxForm::StudentGroupClicked()
{
    TQuery3Form::StudentGroupClicked();
    if (!m_ready)
        return;
    LoadFieldCatalog(rabBYS->isChecked() ? QStringLiteral("Q_XS_JBXX_ALL") : QStringLiteral("Q_XS_JBXX"));
}

TQueryStuForm::TQueryStuForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet) {}

TQueryYdForm::TQueryYdForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet)
{
    // The term group stays in use; the student condition is left out.
    grbXS->hide();
}

TQueryByForm::TQueryByForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet) : TQuery3Form(AControlForm, AIndex, ASheet)
{
    grbXQ->setTitle(QStringLiteral("毕业学年条件："));
    rabDQXQ->hide();
    // The button checked by default is hidden above, so the choice has to move; otherwise
    // TermChoice would stay 0 with no visible button showing it.
    rabDQXN->setChecked(true);
    rabSYXN->setText(QStringLiteral("所有学年"));
    grbXS->hide();
    // Takes effect although the group is hidden: actQueryExecute and, for a domain with the
    // student flag, the base GetViewName read the button itself. BuildWhere still adds no student
    // condition, because it asks for the group's visibility.
    rabBYS->setChecked(true);
}
