#pragma once
// TMbJfManForm: the scoring types and their grades with their points, edited as the townships and
// communities are.
#include "admin/MbXzMFrm.h"

class TMbJfManForm : public TMbXzManForm {
    Q_OBJECT
public:
    TMbJfManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    QByteArray Call(int AOp, const QString& ACode, const QString& ASubCode) override;
    void CheckSub(TClientDataSet& DataSet) override;
    void InitSub(TClientDataSet& DataSet) override;
};
