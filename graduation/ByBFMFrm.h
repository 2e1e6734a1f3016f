#pragma once
// TByBFManForm ("证书补发"): the bureau finds a former student of one of its schools by the year he
// graduated or completed in and his name, and prints his diploma again.
#include "shell/ManBase3Frm.h"

#include "platform/dataset/ClientDataSet.h"

class QAction;

class TByBFManForm : public TManBase3Form {
    Q_OBJECT
public:
    TByBFManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsBYBF;
    QAction* actReturn = nullptr;
    QAction* actSearch = nullptr;
    QAction* actPrint = nullptr;

    // The school year ending in the year: 2009 gives 2008/2009.
    static QString SchoolYearEndingIn(const QString& AYear);
    void actSearchExecute();
    void actPrintExecute();
    void UpdatePanelState() override;
    void LoadData(const TNaviNode* ANode) override;

protected:
    void NodeArriving() override;
    QString NodePanelCaption() const override;
};
