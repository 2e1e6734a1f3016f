#pragma once
// TImportCheckForm: checks a list of students kept in Excel against their records, writing
// nothing: each row is found by the chosen keys within the classes ticked for the check, and
// every compared column whose value differs from the record is listed with the record's value,
// the sheet's value and the cell. The wizard's pages, template, reading and row matching serve
// it; the school is chosen on the parameter page, and class names resolve against its ticked
// classes.
#include "exchange/ImportBaseFrm.h"

#include <memory>

class QAction;
class QComboBox;
class QListWidget;

class TImportCheckForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportCheckForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                     const QString& TemplateName, TClientDataSet* TargetDataSet);
    ~TImportCheckForm() override;

    QWidget* tabClass = nullptr;
    QComboBox* cobXX = nullptr;
    QListWidget* lvClass = nullptr;
    QAction *actSelectAll = nullptr, *actSelectAllNot = nullptr;
    std::unique_ptr<TClientDataSet> cdsError;
    std::unique_ptr<TDataSource> dsError;
    TDBGridEh* dbgError = nullptr;

    // The schools the user may check, none chosen.
    void FillSchools();
    // The chosen school's classes, all ticked; none chosen: an empty list.
    void cobXXSelect();
    bool IsClassChecked(const QString& ClassCode) const;

    void CheckParams() override;
    void ResetResults() override;
    void CheckData() override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name,
                 int Row) override;
    void GetScopeSchool(QString& Code) override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;

private:
    void AddMismatch(const QString& Name, int Row, int Col, const QString& Title, const QString& Good,
                     const QString& Sheet);
};

// The list its callers hand the check: the keys (import kind -1) and the four compared columns
// (kind 0), opened empty.
void MakeImportCheckTarget(TClientDataSet& DataSet);

// The check under its caption word (the caller's: "新生名单校验", "学生名单校验"); it saves nothing,
// so the answer is always false.
bool ShowImportCheck(const QString& ImeName, const QString& Caption, const QString& TableName,
                     const QString& TemplateName, TClientDataSet* TargetDataSet);
