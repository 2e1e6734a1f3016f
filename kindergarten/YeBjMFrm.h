#pragma once
// TYeBjManForm: a kindergarten's classes of the term. The server numbers new classes; a term
// without classes starts with the setup dialog that carries last year's classes over. Only
// administrators set up classes.
#include "shell/ManBase3Frm.h"

class QAction;

class TYeBjManForm : public TManBase3Form {
    Q_OBJECT
public:
    TYeBjManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsYeBJ;
    QAction* actBZR = nullptr;

    void SaveData() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforeEdit(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actInsertExecute() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void actBZRExecute();

    QByteArray OpenKindergartenClasses(int AOp, const QString& AClass = QString(), const QString& AGrade = QString());
    QString NewKindergartenClassNumber(const QString& AGrade);

private:
    bool SchoolUser() const;
};
