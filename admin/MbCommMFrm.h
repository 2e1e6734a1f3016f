#pragma once
// TMbCommManForm: the other code tables the server lists as editable, one at a time: the list of
// tables on the left, the chosen table's rows edited in the grid on the right.
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TDBGridEhVorendEx;

class TMbCommManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TMbCommManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsTables; // ID, NAME, MBSQL, CODE
    TClientDataSet cdsRows;   // the chosen table's rows
    TDataSource dsTables, dsRows;
    TDBGridEhVorendEx* dbgTables = nullptr;
    TDBGridEhVorendEx* dbgRows = nullptr;

    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void SaveData() override;
    void actDeleteExecute() override;

protected:
    void HandedOver() override;

private:
    QString TableNameText() const;
    void LoadRows();
    void TablesBeforeScroll();
};
