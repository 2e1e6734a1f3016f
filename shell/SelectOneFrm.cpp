/*
 * Lets the user pick one record of a dataset that belongs to the caller, shown in a read-only
 * grid. The dataset's own current record is the choice, so nothing is copied into the form, and
 * SelectOne reads the fields from that record after OK. Changes of data or state switch OK on and
 * off.
 */
#include "shell/SelectOneFrm.h"

#include "core/forms/UiSeams.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/grid/DBGridEhVorend.h"

#include <QAction>
#include <QLabel>
#include <QVBoxLayout>

TSelectOneForm::TSelectOneForm(TClientDataSet* DataSet, QWidget* parent)
    : TDialogForm(parent), dsResult(DataSet), m_dataSet(DataSet)
{
    setWindowTitle(QStringLiteral("学生选择"));
    resize(520, 420);
    lblHint = new QLabel(QStringLiteral("请选择要增加的学生。"), Body());
    lblHint->setObjectName(QStringLiteral("lblHint"));
    lblInfo = new QLabel(QStringLiteral("注：选中记录后双击或按确定返回。"), Body());
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    dbgResult = new TDBGridEhVorendEx(Body());
    dbgResult->setObjectName(QStringLiteral("dbgResult"));
    dbgResult->SetReadOnly(true);
    dbgResult->SetShowRecNo(true);
    dbgResult->SetColor(QColor(255, 255, 225)); // the info-background colour
    dbgResult->SetDataSource(&dsResult);
    dbgResult->Loaded();
    BodyLayout()->addWidget(lblHint);
    BodyLayout()->addWidget(dbgResult, 1);
    BodyLayout()->addWidget(lblInfo);

    connect(actOk, &QAction::triggered, this, [this] { actOkExecute(); });
    connect(dbgResult, &QAbstractItemView::doubleClicked, this, [this] { UiSeams::Guard([this] { actOkExecute(); }); });
    dsResult.OnDataChange = [this](TDataSource&, TField*) { actOkUpdate(); };
    dsResult.OnStateChange = [this](TDataSource&) { actOkUpdate(); };
    // Starts on the first record wherever the caller left the dataset; a null, closed or empty one
    // is not touched.
    if (HasRecords())
        m_dataSet->First();
    actOkUpdate();
}

TSelectOneForm::~TSelectOneForm()
{
    // The hooks capture this form, and the dataset outlives it, so they are cleared before the
    // members go.
    dsResult.OnDataChange = nullptr;
    dsResult.OnStateChange = nullptr;
}

bool TSelectOneForm::HasRecords() const { return m_dataSet != nullptr && m_dataSet->Active() && !m_dataSet->IsEmpty(); }

void TSelectOneForm::actOkUpdate() { actOk->setEnabled(HasRecords()); }

void TSelectOneForm::actOkExecute()
{
    // Double clicks arrive here without a look at OK's state, so the records are checked again.
    if (HasRecords())
        accept();
}

int SelectOne(TClientDataSet* DataSet, const QString& Caption, const QString& Hint, bool ShowInfo, QString& TextValue,
              QString& KeyValue, const QString& TextField, const QString& KeyField)
{
    TSelectOneForm form(DataSet);
    form.setWindowTitle(Caption);
    form.lblHint->setText(Hint);
    form.lblInfo->setVisible(ShowInfo);
    // Every title and value whole: a narrow field's column cut its title ("登" for 登录名).
    form.dbgResult->FitColumnsToContents();
    const int result = UiSeams::ExecModal(form);
    // Acceptance needs records, so DataSet is not null here. On cancel, or for an empty field
    // name, the caller's value stays.
    if (result == QDialog::Accepted) {
        // A field the dataset lacks raises the dataset's own error after the dialog closed.
        if (!KeyField.isEmpty())
            KeyValue = DataSet->FieldByName(KeyField)->AsString();
        if (!TextField.isEmpty())
            TextValue = DataSet->FieldByName(TextField)->AsString();
    }
    return result;
}
