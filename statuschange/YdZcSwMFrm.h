#pragma once
// TYdZcSwManForm: the transfer out of the province (转往省外) of page 7. The student leaves the
// county's roll once approved; a county of the province is refused (that is the in-province transfer).
#include "statuschange/YdBMFrm.h"

class TYdZcSwManForm : public TYdBaseManForm {
    Q_OBJECT
public:
    TYdZcSwManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void InsertRegistration(TClientDataSet& DataSet) override;
    QString PrintExtra(const TYdPrintItem& AItem, bool ABlank) const override;
};
