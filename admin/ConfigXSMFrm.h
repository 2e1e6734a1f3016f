#pragma once
// TConfigXsManForm: who may add and delete pupils of a school's grade and change each field of
// their records: the bureau decides for the school administrators (and central schools), a
// school's administrator for its ordinary users. The side not the caller's stays grey; the server
// takes only the caller's columns.
#include "admin/CfgData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;
class QCheckBox;

class TConfigXsManForm : public TManBase3Form {
    Q_OBJECT
public:
    TConfigXsManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsJbxxEdit;
    TClientDataSet cdsXsJbxxAddDel;
    TCfgData CfgData;
    QCheckBox* dckAdd = nullptr;  // the administrators' adding
    QCheckBox* dckDel = nullptr;
    QCheckBox* dckAdd2 = nullptr; // the ordinary users'
    QCheckBox* dckDel2 = nullptr;
    QAction* actAll = nullptr;
    QAction* actNotAll = nullptr;
    QAction* actCopy = nullptr;

    QString CaptionFor() const override { return CfgData.Caption; }
    bool IsModified() override;
    void SaveData() override;
    void CancelData() override;
    void UpdatePanelState() override;
    void actAllExecute();
    void actNotAllExecute();
    void actCopyExecute();

protected:
    void DatumTaken() override;
    void HandedOver() override;
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    QString EditedColumn() const;
    QCheckBox* EditedAdd() const { return CfgData.IsBureau ? dckAdd : dckAdd2; }
    QCheckBox* EditedDel() const { return CfgData.IsBureau ? dckDel : dckDel2; }
    void ApplyMode();
    void ShowBoxes();
    void BoxClicked(QCheckBox* ABox, const char* AField);
    void SetEditedColumn(const QString& AValue);
    QVariantList Values(const QString& AFlag1 = QString(), const QString& AFlag2 = QString()) const;
    void StoreAddDelete();
};
