#pragma once
// TXsCFManForm: the punishments of the students of a school or class. The entry sheet registers
// the current term's punishments and cancels earlier ones (a cancellation date, confirmed, marks
// the row cancelled); a punishment is deleted only in its own term. The rows are loaded again
// only for another school, and the name and number columns come from the page's own list of the
// school's or class's students. "查看学生" shows the student of the current row.
#include "termrecords/TermRecordFrm.h"

#include "platform/dataset/ClientDataSet.h"

class TXsCFManForm : public TTermRecordForm {
    Q_OBJECT
public:
    TXsCFManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsCF;
    // The students of the loaded school or class: XH, XM, XJFH, SFZ, BNBH, XBM.
    TClientDataSet StudentList;
    QAction* actReturn = nullptr;

    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    // The dates checked, a cancellation confirmed, then saved and loaded again.
    void SaveData() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;

protected:
    void LoadNode() override;
    void FilterNode(TClientDataSet* ADataSet) override;
    QString NodePanelCaption() const override;
    bool ViewedStudent(QString& AXh, QString& AName) const override;
};
