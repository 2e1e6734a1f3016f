#pragma once
// The arts domain's entry pages: the appreciation module of music (with its three criteria) and
// of fine art, the elective modules, each subject's combined level and the domain's total.
#include "evaluation/PjManBaseFrm.h"

// 音乐鉴赏模块测评: besides the level, three criteria ticked per student and stored with the
// student's criteria row, which every save writes again.
class TPjYyBxManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjYyBxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    void DisplayBuilt() override;
    void SaveBefore() override;
};

// 美术鉴赏模块测评: the appreciation module without criteria.
class TPjMsBxManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjMsBxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

// The elective modules of music and of fine art: the student's elective records under the level.
class TPjYyXxManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjYyXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

class TPjMsXxManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjMsXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};

// A subject's level ("1100" music, "1200" fine art, by the function) from its two module levels
// and the student's awards.
class TPjYymsZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjYymsZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

protected:
    QString SetItem(const PjForms::ResultSet& ASet) const override;
    QString LevelTitle() const override;
};

// The domain's total from the levels of music and fine art.
class TPjSmysZhManForm : public TPjManBaseForm {
    Q_OBJECT
public:
    TPjSmysZhManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
};
