#pragma once
// TSelectTsKsForm, "特殊考生": the students of earlier entry years who have not yet registered
// one of the grade's subjects, ticked where they may still register. "确定" writes the ticks into
// the registrations and saves them; closing the window otherwise changes nothing.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/DataSource.h"

#include <QStringList>

class TClientDataSet;
class TDBGridEhVorendEx;

class TSelectTsKsForm : public TDialogForm {
    Q_OBJECT
public:
    TSelectTsKsForm(TClientDataSet& ARegistrations, TClientDataSet& ACheckRows, TClientDataSet& ASubjects, QWidget* parent = nullptr);
    ~TSelectTsKsForm() override;

    TDataSource dsTSBmmd;
    TDBGridEhVorendEx* dbgTSKS = nullptr;

    void actOkExecute();

private:
    TClientDataSet& m_registrations;
    TClientDataSet& m_rows;
    QStringList m_fields;
};

// The dialog over ACheckRows (the special view of ARegistrations' candidates, with the names
// looked up); on OK the ticks are stored and saved under "HK_KS_JBXX".
int SelectTsKs(TClientDataSet& ARegistrations, TClientDataSet& ACheckRows, TClientDataSet& ASubjects);
