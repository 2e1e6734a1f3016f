#pragma once
// TImportTJForm: the physical examination's import. The user first chooses the items to import
// (two lists, moved by the buttons, a double click or drag and drop); only those become template
// columns. Each row's student is found by his keys sent as values, and his record of the year is
// loaded, changed in the sheet's non-empty cells and stored through the examination's own
// procedure, which may rate growth and nutrition.
#include "exchange/ImportStuFrm.h"

class QCheckBox;
class TImportItemList;
class TImportItemPicker;

class TImportTJForm : public TImportScopeForm {
    Q_OBJECT
public:
    TImportTJForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                  const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);

    QCheckBox* ckbAutoFY = nullptr;
    TImportItemPicker* tabField = nullptr;
    TImportItemList* lbSrc = nullptr;
    TImportItemList* lbSel = nullptr;

    // lbSrc: one item per importable field of the target, when both lists are empty.
    void FillItems();

    void CheckParams() override;
    void BuildSearchCondition(int Row, QString& Cond) override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;
    void GetTitleList(int& Count, QString& List) override;
    void BuildFieldList() override;
    void WriteTitles() override;
    void SetDataRange() override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
    void FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student) override;
    void FillStoredRowDefaults(TClientDataSet& Target) override;
    void ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student) override;

private:
    // The chosen items' fields in the list's order.
    QList<TField*> ChosenFields() const;
};

// Creates the wizard, shows it modally and answers whether something was stored.
bool ShowImportTJForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, int NavId);
