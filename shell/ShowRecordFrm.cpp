/*
 * Shows a dataset in a grid inside a modal dialog, with the number of its records above.
 * ShowRecords does the work: it builds the form on the stack, ties the grid to the caller's source
 * or to the form's own, counts the records and then runs the dialog. The caller's dataset is used
 * directly, not copied, so moving in it moves the caller's position too.
 */
#include "shell/ShowRecordFrm.h"

#include "core/forms/UiSeams.h"
#include "core/widgets/StdCtrlUtils.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

TShowRecordForm::TShowRecordForm(QWidget* parent) : TDialogForm(parent)
{
    setObjectName(QStringLiteral("ShowRecordForm"));
    setWindowTitle(QStringLiteral("ShowRecordForm"));
    resize(560, 420);
    auto* countRow = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("总记录数："), Body());
    Label1->setObjectName(QStringLiteral("Label1"));
    lblCount = new QLabel(Body());
    lblCount->setObjectName(QStringLiteral("lblCount"));
    countRow->addWidget(Label1);
    countRow->addWidget(lblCount);
    countRow->addStretch(1);
    BodyLayout()->addLayout(countRow);
    dbgResult = new TDBGridEhVorendEx(Body());
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    BodyLayout()->addWidget(dbgResult, 1);

    actOk->setText(QStringLiteral("关闭"));
    // The cancel button carries no caption: its picture says what it does.
    bbtnCancel->setText(QString());
    bbtnCancel->setIcon(StandardIcon(QStyle::SP_DialogCancelButton));
    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
}

TShowRecordForm::~TShowRecordForm() = default;

void TShowRecordForm::actOkExecute() { accept(); }

int ShowRecords(TDataSource* ASource, TClientDataSet* ADataSet, const QString& ACaption, const QString& AOkCaption)
{
    TShowRecordForm form;
    form.setWindowTitle(ACaption);
    form.actOk->setText(AOkCaption);
    form.bbtnOk->setText(AOkCaption);
    TClientDataSet* listed = ADataSet;
    if (ASource) {
        form.dbgResult->SetDataSource(ASource);
        listed = ASource->DataSet();
    } else {
        // The grid takes a source, not a dataset, so the form's dsData stands between them; listed
        // already holds ADataSet.
        form.dsData.SetDataSet(ADataSet);
        form.dbgResult->SetDataSource(&form.dsData);
    }
    form.dbgResult->Loaded();
    // Comes after the source is bound, since the widths depend on the contents.
    form.dbgResult->FitColumnsToContents();
    // Nothing to list (no dataset, or a closed one) counts as no records.
    const bool open = listed && listed->Active();
    // Counted once, before the dialog runs; nothing here updates the label afterwards.
    form.lblCount->setText(QString::asprintf("%d", open ? listed->RecordCount() : 0));
    if (open)
        listed->First();
    return UiSeams::ExecModal(form);
}
