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
    // On the entry sheet while its records are loaded and nothing is unsaved: the wizard saves on
    // the server itself, and the reload after it would drop unsaved rows.
    actImport = AddPageAction(QStringLiteral("导入"), QString(), &TTermRecordForm::actImportExecute, [this] {
        TClientDataSet* ds = EditDataSet();
        return ds && ds->Active() && !QuerySheetShown() && !IsModified();
    });
    actImport->setObjectName(QStringLiteral("actImport"));
    // Each kind says when it has a student to show (EnableWhen).
    actHistory = AddPageAction(QStringLiteral("查看学生"), QStringLiteral("查看历史数据"), &TTermRecordForm::actHistoryExecute);
    actHistory->setObjectName(QStringLiteral("actHistory"));
    for (QAction* action : {actImport, actHistory})
        pnlFunc->layout()->addWidget(ActionButton(action, pnlFunc));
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

void TTermRecordForm::actHistoryExecute()
{
    QString xh, name;
    if (!ViewedStudent(xh, name))
        return;
    ShowXsInfo(m_detailPage, nullptr, QString(), SysInfo.ServerIP, QStringLiteral("2"), QString(), QStringLiteral("01"),
               name, xh, QString());
}

