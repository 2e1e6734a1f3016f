#pragma once
// TSetGridFieldForm: lets the user tick which columns of a grid are shown.
#include "core/forms/DialogFrm.h"

class QListWidget;
class TDBGridEh;

class TSetGridFieldForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSetGridFieldForm(TDBGridEh* Grid, QWidget* parent = nullptr);

    QListWidget* cklbField = nullptr;
    QAction* actAll = nullptr;     // "全选"
    QAction* actInvert = nullptr;  // "反选"

    // Each column shown exactly when its row is ticked.
    void actOkExecute();

private:
    TDBGridEh* m_grid;
};

// The column chooser over the grid; cancel changes nothing. Always returns 0.
int ShowSetGridField(TDBGridEh* Grid);
