#pragma once
// THKHDSBManForm: step 6 of the school's registration. Four read-only tables (the registration
// summary per grade and subject, this year's transfers out and in, the paper orders) and the
// report of the registration to the county, or its withdrawal. The summary is the server's,
// computed subject by subject from the paper-order rows.
#include "exam/HKStepFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QVariantList>

class QAction;

class THKHDSBManForm : public THKStepForm {
    Q_OBJECT
public:
    THKHDSBManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet cdsHkBMJK;  // the summary
    TClientDataSet cdsHkSJYDB; // the paper orders
    TClientDataSet cdsHKZcxxB; // transfers out
    TClientDataSet cdsHKZrxxB; // transfers in
    TClientDataSet cdsMbHKXK, cdsMbNJ, cdsMbHKZCYY, cdsMbHKZCLX, cdsMbHKZRLX, cdsMbHKZRYY;

    QAction* actBMJK = nullptr;
    QAction* actZCXX = nullptr;
    QAction* actZRXX = nullptr;
    QAction* actSJYD = nullptr;
    QAction* actSB = nullptr; // "确认上报" or "取消上报"
    QAction* actPrint = nullptr;
    QAction* actReturn = nullptr;

    // The table the grid shows; nullptr before a school was chosen.
    TClientDataSet* Shown() const;
    // Op 3 for every paper-order row: its subject, grade, the grade's entry year and category.
    void RecomputeSummary();

    void AfterOpen() override;
    void NodeChanged(const TNaviNode* ANode, int AParam) override;
    void DataSetCalcFields(TClientDataSet& DataSet) override;
    void actBMJKExecute();
    void actSBExecute();

protected:
    void CloseStepData() override;

private:
    // "open_hk_bmxx_tj": the school's codes, then subject, grade, entry year and category.
    QVariantList Values(const QStringList& AValues = {}) const;
    QByteArray Open(int AOp);
    void Exec(int AOp, const QStringList& AValues = {});
    void ShowTable(TClientDataSet& ATable);
    // Loads the table with its op unless it is loaded, then shows it.
    void ShowLoaded(TClientDataSet& ATable, int AOp);
    void LoadSummary();
    TDataSource m_source;
};
