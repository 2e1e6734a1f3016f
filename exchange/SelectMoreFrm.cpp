/*
 * Runs a modal tick list over a dataset the caller owns, so the ticks a user sets are already in
 * the caller's data when the dialog returns. ShowSelectMore sets the starting ticks, builds a
 * column for each visible field, binds the grid to the form's own data source and runs the dialog.
 * The buttons write straight into the dataset, while the data source's events recompute which
 * buttons are enabled. OK posts a pending edit first, then checks the selection, and only then
 * accepts.
 */
#include "exchange/SelectMoreFrm.h"

#include "core/DataUtils.h"
#include "core/TickColumn.h"
#include "core/WaitCursor.h"
#include "core/forms/UiSeams.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DataSetModel.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TSelectMoreForm::TSelectMoreForm(TClientDataSet* DataSet, QWidget* parent)
    : TDialogForm(parent), dsResult(DataSet), m_dataSet(DataSet)
{
    setWindowTitle(QStringLiteral("学生选择"));
    setSizeGripEnabled(true);
    resize(560, 440);
    lblHint = new QLabel(QStringLiteral("请选择要增加的学生。"), Body());
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblHint->setWordWrap(true);
    dbgResult = new TDBGridEhVorendEx(Body());
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->SetColor(QColor(255, 255, 225)); // the info-background colour
    dbgResult->SetRowHeight(18);
    btnSelectAll = new QPushButton(QStringLiteral("全选"), Body());
    btnSelectAll->setObjectName(QStringLiteral("btnSelectAll"));
    btnNotSelect = new QPushButton(QStringLiteral("全不选"), Body());
    btnNotSelect->setObjectName(QStringLiteral("btnNotSelect"));
    btnInvert = new QPushButton(QStringLiteral("反选"), Body());
    btnInvert->setObjectName(QStringLiteral("btnInvert"));
    // Stays hidden unless ShowSelectMore is asked to offer it.
    btnInvert->hide();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSelectAll);
    buttons->addWidget(btnNotSelect);
    buttons->addWidget(btnInvert);
    buttons->addStretch(1);
    BodyLayout()->addWidget(lblHint);
    BodyLayout()->addWidget(dbgResult, 1);
    BodyLayout()->addLayout(buttons);

    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    connect(btnSelectAll, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actSelectAllExecute(); }); });
    connect(btnNotSelect, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actNotSelectExecute(); }); });
    connect(btnInvert, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actInvertExecute(); }); });
    // Both events recompute the same enabled state, so the buttons follow the dataset when it
    // opens, closes or changes its rows.
    dsResult.OnStateChange = [this](TDataSource&) { actOkUpdate(); };
    dsResult.OnDataChange = [this](TDataSource&, TField*) { actOkUpdate(); };
}

TSelectMoreForm::~TSelectMoreForm()
{
    // The handlers capture this and touch the buttons, so they are dropped before dsResult and the
    // widgets are torn down.
    dsResult.OnDataChange = nullptr;
    dsResult.OnStateChange = nullptr;
}

// A null, closed or empty dataset all count as having no records. The tests short-circuit in this
// order, so IsEmpty is asked only of an open dataset.
bool TSelectMoreForm::HasRecords() const { return m_dataSet != nullptr && m_dataSet->Active() && !m_dataSet->IsEmpty(); }

void TSelectMoreForm::actOkUpdate()
{
    const bool on = HasRecords();
    actOk->setEnabled(on);
    btnSelectAll->setEnabled(on);
    btnNotSelect->setEnabled(on);
    btnInvert->setEnabled(on);
}

// Dereferences the dataset without a test of its own; it relies on the button being enabled only
// while HasRecords holds.
void TSelectMoreForm::actSelectAllExecute() { TickAll(*m_dataSet, true); }

void TSelectMoreForm::actNotSelectExecute() { TickAll(*m_dataSet, false); }

void TSelectMoreForm::actInvertExecute()
{
    if (!HasRecords())
        return;
    // Bound controls are cut off for the walk, so the grid does not follow the cursor through
    // every row. Each exit below must restore them.
    m_dataSet->DisableControls();
    try {
        TField* select = m_dataSet->FieldByName(QStringLiteral("SELECT"));
        for (m_dataSet->First(); !m_dataSet->Eof(); m_dataSet->Next()) {
            m_dataSet->Edit();
            // A 1 becomes 0 and any other value becomes 1, so the field holds only 0 or 1
            // afterwards.
            select->SetAsInteger(select->AsInteger() == 1 ? 0 : 1);
            m_dataSet->Post();
        }
        m_dataSet->First();
    } catch (...) {
        // Without this the caller's dataset would stay cut off from its controls after a failed
        // Edit or Post.
        m_dataSet->EnableControls();
        throw;
    }
    m_dataSet->EnableControls();
}

void TSelectMoreForm::actOkExecute()
{
    if (!HasRecords())
        return;
    // A tick still being edited counts.
    if (m_dataSet->State() == dsEdit || m_dataSet->State() == dsInsert)
        m_dataSet->Post();
    // An exception from here skips accept(), so the dialog stays open with the ticks as they are.
    RequireSelection(*m_dataSet, EmptyMessage);
    accept();
}

int ShowSelectMore(TClientDataSet* DataSet, int Marking, const QString& Caption, const QString& Hint, const QString& EmptyMessage,
                   bool AInvert)
{
    TSelectMoreForm form(DataSet);
    form.btnInvert->setVisible(AInvert);
    if (Marking == 0 || Marking == 1) {
        // The block ends the busy cursor before the dialog is shown, and the ticks are set before
        // the grid is bound.
        teqa::WaitCursor busy;
        TickAll(*DataSet, Marking == 1);
    }
    TDBGridEhVorendEx* grid = form.dbgResult;
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* f = DataSet->Fields(i);
        if (!f->Visible())
            continue;
        TColumnEh* column = grid->AddColumn(f->FieldName(), f->DisplayLabel());
        // The name is compared without regard to case, so a field called "Select" also becomes the
        // editable check column.
        const bool check = f->FieldName().compare(QLatin1String("SELECT"), Qt::CaseInsensitive) == 0;
        column->ReadOnly = !check;
        if (check)
            column->Color = Qt::white;
    }
    grid->ColumnsChanged();
    form.setWindowTitle(Caption);
    form.lblHint->setText(Hint);
    form.EmptyMessage = EmptyMessage;
    // With no rows the whole grid is read-only, the check column included.
    grid->SetReadOnly(DataSet->IsEmpty());
    grid->SetDataSource(&form.dsResult);
    grid->Loaded();
    // Each column as wide as its field shows it.
    if (DataSet->Active() && !DataSet->IsEmpty())
        DataSet->First();
    form.actOkUpdate();
    return UiSeams::ExecModal(form);
}
