#pragma once
// TXxNJBJSelectForm: the start page of the grade and class setup, two steps: the grades of the
// school year (page 1), then the classes of the term (page 2).
#include "shell/NormalFrm.h"

class QLabel;

class TXxNJBJSelectForm : public TNormalForm {
    Q_OBJECT
public:
    TXxNJBJSelectForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QLabel* lblNJ = nullptr;
    QLabel* lblBJ = nullptr;
    QLabel* lblClose = nullptr;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
