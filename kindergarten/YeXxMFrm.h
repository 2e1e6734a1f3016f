#pragma once
// TYeXxManForm: a kindergarten's own record on four sheets: basic data, premises, funding (with
// the list of stable funding sources kept in one text) and its introduction.
#include "shell/ManBase3Frm.h"

#include <QStringList>

class QAction;

class TYeXxManForm : public TManBase3Form {
    Q_OBJECT
public:
    TYeXxManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);
    ~TYeXxManForm() override;

    TClientDataSet& cdsYeXX;
    TClientDataSet* cdsJFXM = nullptr;
    TDataSource* dsJFXM = nullptr;
    TDBGridEh* dbgJF = nullptr;
    QAction* actJfAdd = nullptr;
    QAction* actJfDel = nullptr;

    void AfterOpen() override;
    void SaveData() override;
    void CancelData() override;
    bool IsModified() override;
    void LoadData(const TNaviNode* ANode) override;
    void ApplyNode() override;
    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;
    void actJfAddExecute();
    void actJfDelExecute();

    // The funding text: "|" and, per source, its origin, name and amount joined by "^" and
    // closed by "|". Items of another number of parts are skipped; parts keep their blanks.
    static QList<QStringList> ParseFunding(const QString& AText);
    void SetFundingYearLabels();
    void LoadFundingItems(const QString& AText);
    void StoreFundingItems();

private:
    QWidget* AddPanelSheet(const char* AName, const QString& ACaption, bool AScrolls);
};
