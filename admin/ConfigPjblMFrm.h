#pragma once
// TConfigPjblManForm: a general senior school's largest shares of A and E per evaluation item of
// one grade, beside the county's shares and the pupil counts, shown as the items' tree. A save
// replaces every stored row of the school's grade, as the server requires.
// TCfgPjInitForm: one A and one E share for every item at once.
#include "core/forms/DialogFrm.h"
#include "shell/ManBaseNormalFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;
class QCheckBox;
class QLineEdit;
class QTreeView;
class TPjblTreeModel;

class TConfigPjblManForm : public TManBaseNormalForm {
    Q_OBJECT
public:
    TConfigPjblManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TConfigPjblManForm() override;

    TClientDataSet cdsPJBL;   // a row per item: the school's and the county's shares, the counts
    TDataSource dsPJBL;
    TClientDataSet cdsCounts; // op 1
    TClientDataSet cdsCounty; // op 2
    TClientDataSet cdsStored; // op 3, and the change set of a save
    QTreeView* tvResult = nullptr;
    TPjblTreeModel* TreeModel = nullptr;
    QAction* actCopy = nullptr;
    QAction* actAllSet = nullptr;
    QAction* actClearAll = nullptr;

    std::array<int, 5> IndexLevelsFor() const override { return {108, 208, 347, 0, 0}; }
    QString CaptionFor() const override { return NodePanelCaption(); }
    void CloseForHandOver() override;
    void SaveData() override;
    void CancelData() override;
    void actCopyExecute();
    void actAllSetExecute();
    void actClearAllExecute();
    // The tree shown again over the rows as they are now, every node expanded.
    void ReopenTree();

protected:
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    QVariantList Values() const;
    void CheckRatios();
    void BuildSaveRows();
};

class TCfgPjInitForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TCfgPjInitForm(QWidget* parent = nullptr);

    QCheckBox* ckbAMax = nullptr;
    QCheckBox* ckbEMax = nullptr;
    QLineEdit* edtAMax = nullptr;
    QLineEdit* edtEMax = nullptr;

    void actOkExecute();
};

// The batch dialog; on OK AA and AE hold the text of each checked share, else empty.
int ShowCfgPjInitForm(QString& AA, QString& AE);
