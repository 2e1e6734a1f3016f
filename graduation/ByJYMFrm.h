#pragma once
// TByJYManForm ("学生结业转毕业处理"): the bureau turns a school's students who completed in the
// chosen school year into graduates (after a make-up exam, say) with a new diploma number and date;
// the converted ones are listed apart, and their diploma is printed from there.
#include "graduation/ByData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;

class TByJYManForm : public TManBase3Form {
    Q_OBJECT
public:
    TByJYManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsJY;
    TClientDataSet cdsXsBY;
    TDataSource dsXsJY, dsXsBy;
    QWidget* tabQuery = nullptr;
    TDBGridEhVorendEx* dbgQuery = nullptr;
    TBYData ByData;
    QAction* actReturn = nullptr;
    QAction* actBy = nullptr;
    QAction* actPrint = nullptr;

    // "open_xs_byxx_bf" for the node's school and the chosen school year of completion.
    QByteArray OpenByxxBf(int AOp, const QVariantMap& AValues = {}) const;
    // The active tab's list of the node's school.
    void OpenRecords();
    void pgcMainChange();
    void actByExecute();
    void actPrintExecute();
    void UpdatePanelState() override;
    void LoadData(const TNaviNode* ANode) override;

protected:
    // Entered from the selector: both lists closed, the cohort's caption, the first tab.
    void CloseForHandOver() override;
    void NodeArriving() override;
    QString NodePanelCaption() const override;

private:
    bool OnQuery() const;
    QString m_caption;
};
