#pragma once
// TCjManGzForm ("新课程模块成绩与修习情况录入"): a senior general class's module grades, one row per
// student holding his module test score, study record and credit. A reviewed credit locks its
// row; the credits are 0 or the module's; a save stores each changed row with its own call, so a
// failing row leaves those before it stored, then reloads what the server holds.
#include "courses/CjGzBaseFrm.h"

class TCjManGzForm : public TCjGzBaseForm {
    Q_OBJECT
public:
    TCjManGzForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    QAction* actInit = nullptr;
    QAction* actDelAll = nullptr;
    QAction* actImport = nullptr;
    TClientDataSet cdsImport; // the import's columns
    TClientDataSet GradeInfo; // the class's grade code and name

    void SaveData() override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void ShowDataSetState(TClientDataSet* DataSet) override;
    void actDeleteExecute() override;
    void actDelAllExecute();
    void actInitExecute();
    void actImportExecute();

    // The checks of a save over the changed rows; false when the user stops at the question.
    bool CheckModuleRows();

protected:
    QString CaptionFor() const override { return QStringLiteral("成绩录入"); }
    QString ClassCaption() const override;
    QString IdleCaption() const override;
    QStringList CreditFields() const override;
    QStringList GradeFields() const override;

private:
    void SaveModuleRows();
};
