#pragma once
// The arts domain's entry pages: the appreciation module of music with its three criteria.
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
