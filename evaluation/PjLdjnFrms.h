#pragma once
// The labour domain's entry pages: the experiments of physics (process and skills, one page),
// chemistry and biology, physics' total, information technology, general technology's project
// with its five parts and its level, and the domain's total.
#include "evaluation/PjManBaseFrm.h"

class TPjLdjnManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLdjnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TPjLjwlzpManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLjwlzpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TPjLjxxManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLjxxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

// The project's final level and its five part levels, kept in a table of their own; a student's
// row stays while any of the six is set.
class TPjLjtycpManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLjtycpManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TPjLjtyManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLjtyManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TPjLdjnZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjLdjnZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
