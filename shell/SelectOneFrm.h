#pragma once
// TSelectOneForm: picks one record of a caller's dataset from a grid ("学生选择" by default).
#include "core/forms/DialogFrm.h"

#include "platform/dataset/DataSource.h"

class QLabel;
class TClientDataSet;
class TDBGridEhVorendEx;

class TSelectOneForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSelectOneForm(TClientDataSet* DataSet, QWidget* parent = nullptr);
    ~TSelectOneForm() override;

    QLabel* lblHint = nullptr;
    QLabel* lblInfo = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TDataSource dsResult;

    bool HasRecords() const;
    void actOkExecute();
    void actOkUpdate();

private:
    TClientDataSet* m_dataSet;
};

// On OK: KeyValue and TextValue get the current record's KeyField and TextField (when named);
// the dataset stays on that record. Returns the dialog's result.
int SelectOne(TClientDataSet* DataSet, const QString& Caption, const QString& Hint, bool ShowInfo, QString& TextValue,
              QString& KeyValue, const QString& TextField, const QString& KeyField);
