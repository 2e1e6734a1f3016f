/*
 * Shows the check rows in a grid, one tick column per subject, and stores the ticks in the
 * registrations on OK. Both datasets belong to the caller; the form only borrows them and hooks a
 * check into the rows' posting. m_fields, the subject columns in use, links the grid set-up, that
 * check and the final write.
 */
#include "exam/SelectTsKsFrm.h"

#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exam/HKBmUtils.h"

#include "platform/dataset/AppError.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QVBoxLayout>

TSelectTsKsForm::TSelectTsKsForm(TClientDataSet& ARegistrations, TClientDataSet& ACheckRows, TClientDataSet& ASubjects,
                                 QWidget* parent)
    : TDialogForm(parent), dsTSBmmd(&ACheckRows), m_registrations(ARegistrations), m_rows(ACheckRows)
{
    setWindowTitle(QStringLiteral("特殊考生"));
    setSizeGripEnabled(true);
    resize(760, 480);
    dbgTSKS = new TDBGridEhVorendEx(Body());
    dbgTSKS->setObjectName(QStringLiteral("dbgTSKS"));
    BodyLayout()->addWidget(dbgTSKS, 1);
    bbtnCancel->hide();
    hkbm::BuildCheckColumns(*dbgTSKS);
    // m_fields is filled here, so this must come before any row is posted or any tick written.
    hkbm::ShowSubjectColumns(*dbgTSKS, ASubjects, m_fields);
    dbgTSKS->SetDataSource(&dsTSBmmd);
    if (m_rows.IsEmpty()) {
        dbgTSKS->SetColor(QApplication::palette().color(QPalette::Button));
        dbgTSKS->setEnabled(false);
    }
    // The hook captures this but sits on the caller's dataset, so the destructor has to remove it;
    // otherwise a later post would call into a destroyed form.
    m_rows.BeforePost = [this](TClientDataSet& ds) {
        const QString refused = hkbm::SatBeforeMessage(ds, m_registrations, m_fields);
        if (!refused.isEmpty())
            throw AppError(refused);
    };
    connect(actOk, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
}

TSelectTsKsForm::~TSelectTsKsForm()
{
    // The grid still exists here, since Qt deletes child widgets only in the base destructor.
    hkbm::HideAllColumns(*dbgTSKS);
    m_rows.BeforePost = nullptr;
}

void TSelectTsKsForm::actOkExecute()
{
    // A row still being edited is posted first, or its last tick would be missed. The post runs
    // the check above, and a refusal throws, so nothing is written and the dialog stays open.
    if (m_rows.State() == dsEdit || m_rows.State() == dsInsert)
        m_rows.Post();
    hkbm::WriteTicks(m_rows, m_registrations, m_fields);
    if (m_registrations.ChangeCount() > 0)
        RemoteServerDataModule->SaveClientData(QStringLiteral("HK_KS_JBXX"), m_registrations, SysInfo.AppId, true, QString());
    // Reached only when the save has not thrown.
    accept();
}

int SelectTsKs(TClientDataSet& ARegistrations, TClientDataSet& ACheckRows, TClientDataSet& ASubjects)
{
    TSelectTsKsForm form(ARegistrations, ACheckRows, ASubjects);
    return UiSeams::ExecModal(form);
}
