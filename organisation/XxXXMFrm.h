#pragma once
// TXxXXManForm: a school's own record. The bureau's fields (code, type, sort number, exam code,
// attached classes) are shown read-only and decide which of the school's fields apply.
#include "shell/ManBase3Frm.h"

class QScrollArea;
class TCcDBEdit;

class TXxXXManForm : public TManBase3Form {
    Q_OBJECT
public:
    TXxXXManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TXxXXManForm() override;

    TClientDataSet& cdsXxXx;
    QScrollArea* ScrollBox = nullptr; // the page "学校基本信息": the record's four sections

    // Both pages: the memo of the page "简介" is bound and checked with the other edits.
    QWidget* DataPanel() const override;

    void AfterOpen() override;
    void SaveData() override;
    void LoadData(const TNaviNode* ANode) override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void SetupRegionSources();

private:
    bool Has(const char* AFlag) const;
};
