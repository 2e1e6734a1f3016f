#pragma once
// TXsKNBZManForm: the hardship support of the students of a class in the current term (poverty
// category and reason, kind of aid, amount, family income), and on the query sheet that of a
// chosen school year.
#include "termrecords/TermRecordFrm.h"

class TXsKNBZManForm : public TTermRecordForm {
    Q_OBJECT
public:
    TXsKNBZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsKNBZ;

protected:
    bool ViewedStudent(QString& AXh, QString& AName) const override;
};
