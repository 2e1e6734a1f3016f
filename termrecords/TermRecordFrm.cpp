#include "termrecords/TermRecordFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"
#include "exchange/ImportStuFrm.h"
#include "exchange/XsInfoFrm.h"
#include "platform/dataset/ClientDataSet.h"

#include <QAction>
#include <QLayout>
#include <QPushButton>

TTermRecordForm::TTermRecordForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                                 const QString& AImportCaption, int ADetailPage)
    : TManBase4Form(AControlForm, AIndex, ASheet, ADesc), m_importCaption(AImportCaption), m_detailPage(ADetailPage)
{
    actImport = new QAction(QStringLiteral("导入"), this);
    actImport->setObjectName(QStringLiteral("actImport"));
    actHistroy = new QAction(QStringLiteral("查看学生"), this);
    actHistroy->setObjectName(QStringLiteral("actHistroy"));
    actHistroy->setToolTip(QStringLiteral("查看历史数据"));
    for (QAction* action : {actImport, actHistroy}) {
        addAction(action);
        pnlFunc->layout()->addWidget(ActionButton(action, pnlFunc));
    }
    connect(actImport, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actImportExecute(); }); });
    connect(actHistroy, &QAction::triggered, this, [this] { UiSeams::Guard([this] { actHistroyExecute(); }); });
}

void TTermRecordForm::actImportExecute()
{
    TClientDataSet* ds = EditDataSet();
    if (!ds)
        return;
    if (!ShowImportStuForm(ImeName, m_importCaption, TableName, QStringLiteral("xsimport3.xls"), DescribedData(),
                           GetLevel1Code(), GetLevel1Name(), NodeId))
        return;
    // Closed, the shown sheet loads the node's records again, the imported ones among them.
    ds->Close();
    pgcMainChange();
}

void TTermRecordForm::actImportUpdate()
{
    TClientDataSet* ds = EditDataSet();
    actImport->setEnabled(!ProgressShown() && ds && ds->Active() && !QuerySheetShown() && !IsModified());
}

void TTermRecordForm::actHistroyExecute()
{
    QString xh, name;
    if (!ViewedStudent(xh, name))
        return;
    ShowXsInfo(m_detailPage, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               name, xh, QString());
}

void TTermRecordForm::UpdateActions()
{
    TManBase4Form::UpdateActions();
    // Only once the constructor made the actions.
    if (!actHistroy)
        return;
    actImportUpdate();
    actHistroyUpdate();
}
