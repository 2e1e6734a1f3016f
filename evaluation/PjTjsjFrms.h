#pragma once
// The inquiry domain's entry pages: one page for the three items (research study, social
// practice, community service) with the student's records of the item under the level, and the
// domain's total from the three.
#include "evaluation/PjManBaseFrm.h"

class TPjTjsjManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjTjsjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    QString BatchLabel() const override;
    std::vector<teqa::ColumnDesc> DetailColumns() const override;
};

class TPjTjsjZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjTjsjZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
