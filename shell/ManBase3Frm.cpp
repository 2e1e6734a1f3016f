#include "ManBase3Frm.h"

#include "ClientDataSet.h"
#include "DBGridEhVorend.h"
#include "DataFormUtils.h"
#include "DataSource.h"
#include "UiSeams.h"

#include <QTabWidget>
#include <QVBoxLayout>

TManBase3Form::TManBase3Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet)
{
    setWindowTitle(QStringLiteral("ManBase3Form"));
    pgcMain = AddPageControl();
    tabMain = AddSheet(pgcMain, "tabMain", QString());
    auto* tabLayout = static_cast<QVBoxLayout*>(tabMain->layout());
    pnlData = new QWidget(tabMain);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    tabLayout->addWidget(pnlData);
    dbgResult = new TDBGridEhVorendEx(tabMain);
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    tabLayout->addWidget(dbgResult, 1);
    connect(dbgResult, &QAbstractItemView::doubleClicked, this,
            [this] { UiSeams::Guard([this] { dbgResultDblClick(); }); });
}

TManBase3Form::~TManBase3Form() = default;

void TManBase3Form::NodeChanged(const TNaviNode* ANode, int AParam)
{
    Q_UNUSED(ANode);
    if (AParam == -1 || AskSaveOnNodeChange(true))
        return;
    if (CurNode.Level == 1) {
        LoadData(&CurNode);
    } else if (TClientDataSet* ds = EditDataSet(); ds && ds->Active()) {
        ds->Close();
    }
    UpdatePanelState();
    SetLoadedNode(&CurNode);
    if (TClientDataSet* ds = EditDataSet())
        ShowDataSetState(ds);
}

void TManBase3Form::DataSetBeforePost(TClientDataSet& DataSet)
{
    TManBaseNormalForm::DataSetBeforePost(DataSet);
    CheckRequired(pgcMain->currentWidget());
}

void TManBase3Form::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    const bool readOnly = !ds || !ds->Active() || ds->IsEmpty() || CurNode.Level != 1;
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
}

void TManBase3Form::actInsertExecute()
{
    TManBaseNormalForm::actInsertExecute();
    FocusEditByTabOrder(pnlData, 0);
}
