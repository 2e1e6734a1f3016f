#pragma once
// TSysLogManForm: the newest entries of the server's system log and their total; the whole log or
// the entries of a range of days are deleted from here.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QLabel;

class TSysLogManForm : public TManBase3Form {
    Q_OBJECT
public:
    TSysLogManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsUserLogs;
    QLabel* lblCount = nullptr;

    void AfterOpen() override;
    void UpdatePanelState() override;
    // The count of every entry the log holds, beside the newest shown.
    void ShowTotal();
    void actDeleteExecute() override;
};
