#pragma once
// TCjHkListForm ("会考成绩查看"): the proficiency exam's grade letters of a senior class, read only,
// by subject (every student of the class in one subject) or by student (his letters in every
// subject). The letters reach the server from the exam; schools only look at them.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;

class TCjHkListForm : public TManBase3Form {
    Q_OBJECT
public:
    TCjHkListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsHkXk; // by subject
    TDataSource dsHkXk{&cdsHkXk};
    TClientDataSet cdsHkXs; // by student
    TDataSource dsHkXs{&cdsHkXs};
    bool ByStudent = false;
    QAction* actQueryXK = nullptr;
    QAction* actQueryXS = nullptr;
    QAction* actReturn = nullptr;

    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void LoadData(const TNaviNode* ANode) override;

    void SetQueryMode(bool AByStudent);

protected:
    // Entered from the selector the page starts on the entry list.
    void DatumTaken() override;
};
