#pragma once
// TConfigYdManForm: whether a school's grade needs the central school's and the county's approval
// for each change kind (first tab) and transfer kind (second tab). The server makes the rows; the
// page only ticks the two levels (the city's is shown), and the bureau copies a grade's settings
// to the same grade of every other school.
#include "admin/CfgData.h"
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QAction;

class TConfigYdManForm : public TManBase3Form {
    Q_OBJECT
public:
    TConfigYdManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsSysYdSP_FZX;
    TClientDataSet cdsSysYdSP_ZX;
    TDataSource dsSysYdSP_ZX;
    TClientDataSet cdsMbZXLX;
    QWidget* tabZX = nullptr;
    TDBGridEhVorendEx* dbgZXResult = nullptr;
    QAction* actSetAll = nullptr;
    QAction* actSelNo = nullptr;
    QAction* actCopy = nullptr;
    // The level column the next "全选"/"全不选" sets: the central school's first.
    bool CentralNext = true;

    void UpdatePanelState() override;
    void actSetAllExecute();
    void actSelNoExecute();
    void actCopyExecute();

protected:
    void DatumTaken() override;
    QString CaptionFor() const override { return NodePanelCaption(); }
    void LoadNode() override;
    QString NodePanelCaption() const override;

private:
    bool Transfers() const;
    void SetLevel(const QString& AValue);
    bool m_switching = false;
    int m_tab = 0; // the tab whose rows are shown
};
