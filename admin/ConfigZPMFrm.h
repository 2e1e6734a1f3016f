#pragma once
// TConfigZPManForm: per student of a class, whether the school's administrator and its ordinary
// users may change the photo; the bureau sets the administrators', a school's administrator its
// users'. The save writes the students' stored rows: a student's first row is new, a stored one
// keeps its key.
#include "admin/CfgData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;
class QLabel;

class TConfigZPManForm : public TManBase3Form {
    Q_OBJECT
public:
    TConfigZPManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsShowZP;
    TClientDataSet cdsSave; // the class's stored rows, the base of a save
    TCfgData CfgData;
    QLabel* lblAllow = nullptr;
    QAction* actAll = nullptr;
    QAction* actNotAll = nullptr;

    QString CaptionFor() const override { return CfgData.Caption; }
    void SaveData() override;
    void UpdatePanelState() override;
    void actAllExecute();
    void actNotAllExecute();

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    QString EditedColumn() const;
    QVariantList Values() const;
};
