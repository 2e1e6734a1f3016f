#pragma once
// TYdZrXqnManForm: page 9 of the status-change function, "县区内转入": the receiving school finds
// a student of another school of the county and registers his move into one of its classes,
// agrees (choosing the class) or refuses moves the sending schools registered, withdraws its own
// and prints the approval form. Its twin between counties, "省内转入", is TYdZrSnManForm.
#include "statuschange/YdXqnBMFrm.h"

class TYdZrXqnManForm : public TYdXqnBaseManForm {
    Q_OBJECT
public:
    TYdZrXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYdZrXqnManForm() override;

    TCcDBEdit* cdbeYXX = nullptr;
    TCcDBEdit* cdbeXBJ = nullptr;
    QAction* actSelBj = nullptr;
    std::unique_ptr<TClientDataSet> cdsBJ, cdsZrXs;
    std::unique_ptr<TClientDataSet> cdsMbXB, cdsMbSX; // the search result's sex and county texts
    QString FoundSchoolName; // the found student's school, named in the registration

    // "open_xs_yd" op 34: the classes of the grade in this school into cdsBJ; the no-class message
    // when there is none.
    void OpenClasses(const QString& AGradeCode);
    // "open_xs_yd_zx_insert_xqn" op 2 from the current row.
    void InsertTransfer(TClientDataSet& DataSet);
    void actSelBjExecute();
    void actYesExecute(bool AAgree) override;
    QString PrintExtra(int AKind, bool ABlank) const override;

    void AfterOpen() override;
    void SaveData() override;
    void actInsertExecute() override;

protected:
    // AProvince: the form of a move from another county's server.
    TYdZrXqnManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, bool AProvince);
};
