#pragma once
// TShowRecordForm: a modal dialog that lists a dataset with its record count.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/DataSource.h"

class QLabel;
class TClientDataSet;
class TDBGridEhVorendEx;

class TShowRecordForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TShowRecordForm(QWidget* parent = nullptr);
    ~TShowRecordForm() override;

    QLabel* Label1 = nullptr;
    QLabel* lblCount = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TDataSource dsData;

    void actOkExecute();
};

// Lists ASource's dataset, or ADataSet when ASource is null, with ACaption as the caption and
// AOkCaption on the OK button; the dataset is left on its first record. Returns the modal result.
int ShowRecords(TDataSource* ASource, TClientDataSet* ADataSet, const QString& ACaption, const QString& AOkCaption);
