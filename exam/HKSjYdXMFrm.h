#pragma once
// THKSjYdXManForm: the county's paper orders (page 2 of the county's registration): its own
// reserve on top of what the schools ordered, per grade and subject, with the totals.
#include "exam/HKSjYdBaseFrm.h"

class QAction;

class THKSjYdXManForm : public THKSjYdBaseForm {
    Q_OBJECT
public:
    THKSjYdXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsYDSJS; // op 21: the schools' totals by grade code + display key
    QAction* actReturn = nullptr;

    void PageActivated(const void* AParam, int APrevPage) override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
};
