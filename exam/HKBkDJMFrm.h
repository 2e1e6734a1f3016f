#pragma once
// THKBkDJManForm ("补考报名"): a school's make-up registrations of one subject. On a make-up subject
// node it lists the registrations of the make-up term; within the make-up period "E等缺考考生导入"
// registers candidates picked from those with an E or an absence, "增加(I)" one by his number and
// "删除(D)" deletes one through the server. Each registration is stored at once: the list never
// holds unsaved changes and is never sent as a change set.
#include "exam/HKBKSFrm.h"
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QLabel;

class THKBkDJManForm : public THKStepForm {
    Q_OBJECT
public:
    THKBkDJManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsFzkxx; // the registrations of the subject
    TClientDataSet cdsXS;     // the school's students (XH, XM, BJMC, sfz)
    TClientDataSet cdsBKXS;   // the selection dialog's list
    QLabel* lblXK = nullptr;
    QAction* actImport = nullptr;
    QString MakeupYear, MakeupTerm;

    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actImportExecute();

protected:
    void HandedOver() override;
    void LoadNode() override;
    void CloseStepData() override;

private:
    QVariantList Values(const QString& AKey = QString()) const;
    void LoadStudents();
    void LoadRegistrations();
};
