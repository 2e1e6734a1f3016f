#pragma once
// TSysBakManForm: the server's backup (function 900): the backups made so far, "开始备份数据"
// through the path dialog, and "收缩数据库".
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"
#include "shell/NormalFrm.h"

class TDBGridEhVorendEx;

class TSysBakManForm : public TNormalForm {
    Q_OBJECT
public:
    TSysBakManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TDBGridEhVorendEx* dbgResult = nullptr;
    QAction* actBack = nullptr;
    QAction* actShrink = nullptr;
    TClientDataSet cdsBackUpInfo;
    TDataSource dsBackUpInfo;
    TClientDataSet cdsDiskInfo;
    TDataSource dsDiskInfo;

    void AfterOpen() override;
    void PageActivated(const void* AParam, int APrevPage) override;
    void LoadHistory();
    void actBackExecute();
    void actShrinkExecute();
};
