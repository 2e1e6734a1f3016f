#pragma once
// TConfigSZManForm: the county's quality-evaluation items of a primary, junior or vocational
// grade, in their numbered order. Items are added and deleted, never changed; a grade's whole
// list may be copied over another grade's. Texts and numbers are each unique within a grade
// (the server checks both again).
#include "admin/CfgData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TConfigSZManForm : public TManBase3Form {
    Q_OBJECT
public:
    TConfigSZManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsSZItem;
    TClientDataSet cdsPJNJ; // the grades a list may be copied to
    TCfgData CfgData;
    QAction* actCopy = nullptr;

    QString CaptionFor() const override { return CfgData.Caption; }
    void LoadData(const TNaviNode* ANode) override;
    void UpdatePanelState() override;
    void DataSetAfterInsert(TClientDataSet& DataSet) override;
    void SaveData() override;
    void actDeleteExecute() override;
    void actCancelExecute() override;
    void DoShortCut(int AKey) override;
    void actCopyExecute();

protected:
    QString NodePanelCaption() const override;
};
