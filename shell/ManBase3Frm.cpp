/*
 * Builds a manage page of one sheet, with an edit panel above a result grid, on top of
 * TManBaseNormalForm. The base class drives it: a node change runs ApplyNode, which loads through
 * LoadData when needed and then asks UpdatePanelState whether the panel may be typed in.
 */
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"
#include "core/widgets/DataFormUtils.h"
#include "platform/dataset/DataSource.h"
#include "core/forms/UiSeams.h"
#include "shell/PageDesc.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TManBase3Form::TManBase3Form(TControlForm* AControlForm, int AIndex, QWidget* ASheet,
                             const teqa::PageDesc* ADesc)
    : TManBaseNormalForm(AControlForm, AIndex, ASheet, ADesc, false)
{
    setWindowTitle(QStringLiteral("ManBase3Form"));
    DataLevels = nlSchool;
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
    // Called after the grid exists, because it fills both the panel's edits and the grid's
    // columns.
    if (ADesc)
        BuildDescribedPanel(pnlData, 0, dbgResult);
    // One fixed record needs no list and no add or delete. The rule returning false also makes
    // DoShortCut refuse both actions.
    if (ADesc && ADesc->SingleRecord) {
        dbgResult->hide();
        HideBaseActions({actInsert, actDelete});
        EnableWhen({actInsert, actDelete}, [] { return false; });
    }
}

TManBase3Form::~TManBase3Form() = default;

void TManBase3Form::LoadData(const TNaviNode* ANode)
{
    if (Desc())
        TManBaseNormalForm::LoadNode();
}

TDBGridEh* TManBase3Form::ResultGrid() const { return dbgResult; }

QWidget* TManBase3Form::RequiredPanel() const { return pgcMain->currentWidget(); }

void TManBase3Form::UpdatePanelState()
{
    TClientDataSet* ds = EditDataSet();
    const bool readOnly = !ds || !ds->Active() || ds->IsEmpty() || CurNode.Level != 1;
    SetContainerReadOnly(pnlMain, readOnly, BtnFaceColor());
}

void TManBase3Form::actInsertExecute()
{
    // The append comes first: its hook makes the panel writable, so the focus lands in an edit
    // that accepts typing.
    TManBaseNormalForm::actInsertExecute();
    FocusEditByTabOrder(pnlData, 0);
}
