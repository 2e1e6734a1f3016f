#pragma once
// The sports-and-health domain's entry pages: the extracurricular sport and the fitness total,
// kept by kind a school year, and the levels of the year (its item by the class's grade) and of
// the domain, each beside the values it is made from and the student's sports awards.
#include "evaluation/PjManBaseFrm.h"

class TPjKwhdManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjKwhdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    QString BatchLabel() const override;
    QString BatchCaption() const override;
};

// The total beside the scores of the three test classes: each "score(item)" and their sum.
class TPjTncsZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjTncsZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    QString BatchLabel() const override;
    void DisplayBuilt() override;
};

class TPjYdjkXnManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjYdjkXnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    void LoadNode() override;
};

class TPjYdjkZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjYdjkZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

// The item of a year's level by the class's grade: 31 高一, 32 高二, any other 高三.
QString YdjkYearItem(const QString& gradeCode);
