#pragma once
// TYdZcXqnManForm: page 5 of the status-change function, "转往县区内": the sending school
// registers a move of one of its students to another school of the county, decides on moves the
// receiving schools registered, withdraws its own and prints the approval form and certificate.
#include "statuschange/YdXqnBMFrm.h"

class TYdZcXqnManForm : public TYdXqnBaseManForm {
    Q_OBJECT
public:
    TYdZcXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdZcXqnManForm() override;

    TCcDBEdit* cdbeYBJ = nullptr;
    TCcDBEdit* cdbeZWXX = nullptr;
    QAction* actSelectXX = nullptr;
    std::unique_ptr<TClientDataSet> cdsMbXX;

    // "open_xs_yd_zx_insert_xqn" op 1 from the current row.
    void InsertTransfer(TClientDataSet& DataSet);
    void actSelectXXExecute();
    void actYesExecute(bool AAgree) override;
    QString PrintExtra(int AKind, bool ABlank) const override;

    void SaveData() override;
    void actInsertExecute() override;
};
