#pragma once
// TYdZcSnManForm: page 6 of the status-change function, "转往省内": the sending school registers a
// move of one of its students to a school of another county of the province, whose records lie
// on that county's server, decides on moves that receiving schools there requested, withdraws its
// own and prints the approval form and the certificate. Every step goes to the receiving county's
// server first; a decision that completes the move sends the student's archive there.
#include "statuschange/YdXqnBMFrm.h"

class TYdZcSnManForm : public TYdXqnBaseManForm {
    Q_OBJECT
public:
    TYdZcSnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdZcSnManForm() override;

    TCcDBEdit* cdbeYBJ = nullptr;
    TCcDBEdit* cdbeZWSX = nullptr;
    TCcDBEdit* cdbeZWXX = nullptr;
    QAction* actSelSX = nullptr;
    QAction* actSelXX = nullptr;
    std::unique_ptr<TClientDataSet> cdsPick; // the counties or the schools to choose from

    void actSelSXExecute();
    void actSelXXExecute();
    void actYesExecute(bool AAgree) override;
    QString PrintExtra(int AKind, bool ABlank) const override;

    void SaveData() override;
    void UpdatePanelState() override;
    void actInsertExecute() override;
};
