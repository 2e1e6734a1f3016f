#pragma once
// TImportTZForm: the import of fitness results, one grade at a time. The user picks the items the
// sheet holds; each item column is held to its item's range, each row's student is found among
// the grade's students by the keys' values, and the row is merged into the student's fitness
// record of the year, which the server stores and scores. Only the items the school's optional
// items make apply to the student are written; a student without a sex code is not imported.
#include "exchange/ImportBaseFrm.h"

class QListWidget;
class TImportItemPicker;
class QPushButton;

class TImportTZForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportTZForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                  const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId,
                  const QString& AGradeCode, TClientDataSet& AConfig, TClientDataSet& AItems);

    QLabel* lblNJ = nullptr;
    TImportItemPicker* tabField = nullptr;
    QListWidget* lbSrc = nullptr; // each entry: the item's caption, its field name as data
    QListWidget* lbSel = nullptr;
    QPushButton* spdAdd = nullptr;
    QPushButton* spdAddAll = nullptr;
    QPushButton* spdDel = nullptr;
    QPushButton* spdDelAll = nullptr;
    QString GradeCode;

    // The importable fields of the target in field order, at the first showing.
    void FillSource();

    void BuildSearchCondition(int Row, QString& Cond) override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;
    void CheckParams() override;
    void CheckData() override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
    void FillRowDefaults(TClientDataSet& Target, TClientDataSet& Student) override;
    void LoadClasses(const QString& School, const QString& UserType) override;
    void GetTitleList(int& Count, QString& List) override;
    void BuildFieldList() override;
    void WriteTitles() override;
    void ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student) override;

    // Whether a field is written for a student of the grade and sex: the fields that are no
    // items always, an item when the configuration has it for the sex or for both.
    bool Applies(const QString& AField, const QString& ASex);

protected:
    void showEvent(QShowEvent* event) override;

private:
    TClientDataSet& m_config;
    TClientDataSet& m_items;
};

// The applicability rule of the optional items: an item applies to a student when the school's
// configuration has a row of his grade and that item for his sex or for both ("*"), chosen in its
// group or not.
bool FitnessItemApplies(TClientDataSet& AConfig, const QString& AGrade, const QString& ASex, const QString& AItem);

// Stores a fitness record through the server, which scores it: numbers as numbers (an empty one
// as 0, which the server takes as not tested), the rest as text.
void StoreFitnessRecord(TClientDataSet& ARecord, const QString& ASchool, const QString& AStudent, const QString& AGrade);

bool ShowImportTZForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& GradeCode, int NavId,
                      TClientDataSet& Config, TClientDataSet& Items, const QString& SchoolName, const QString& SchoolCode,
                      TClientDataSet* TargetDataSet, const QString& TemplateName);
