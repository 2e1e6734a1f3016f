#pragma once
// TSysStatusListForm: who is signed in to the record server now, a snapshot until "刷新".
#include "shell/QueryListBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class TSysStatusListForm : public TQueryListBaseForm {
    Q_OBJECT
public:
    TSysStatusListForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsUserStatus;
    TDataSource dsUserStatus;
    QAction* actRefresh = nullptr;

    void AfterOpen() override;
    void Load();
};
