#pragma once
// TImportMKForm: a module's scores, credits and, as chosen, study fields of the students of the
// ticked classes (the classes that opened it) or of its teaching classes, from an Excel sheet.
// Each row writes the student's three records of the module through the module store; a reviewed
// record, or one of another term, is listed as not imported and kept.
#include "exchange/ImportBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QListWidget;

class TImportMKForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportMKForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, TClientDataSet* TargetDataSet,
                  const QString& SchoolCode, bool AByClass);

    QString GradeCode, ExamTypeCode, Xkm, Xksm, Mkm, ModuleName, SchoolName;
    bool ByClass = true;
    QString ModuleCredit, ModuleKind; // from the class list
    TClientDataSet ModuleClasses, StudentRecords, cdsMkCJ;

    QWidget* tabClass = nullptr;
    QListWidget* lvClass = nullptr;
    QCheckBox* ckbXXTD = nullptr;
    QCheckBox* ckbZYQK = nullptr;
    QCheckBox* ckbXXKS = nullptr;
    QCheckBox* ckbQQKS = nullptr;
    QCheckBox* ckbQQQK = nullptr;

    // The classes the module may be imported into, all ticked; the course's name.
    void LoadModuleClasses();

    void BuildSearchCondition(int Row, QString& Cond) override;
    void CheckParams() override;
    bool IsRequiredField(const QString& FieldName) override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;
    void CheckData() override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
    void ApplyRow(TClientDataSet& DataSet, TClientDataSet& Student) override;

private:
    QStringList TickedClasses() const;
    void ShowTab(QWidget* Page);
};

// True when at least one row was imported.
bool ShowImportMK(const QString& ImeName, const QString& Caption, const QString& TableName, bool ByClass, const QString& ModuleName,
                  const QString& Mkm, const QString& Xkm, const QString& Njm, const QString& ExamTypeCode, const QString& SchoolName,
                  const QString& SchoolCode, TClientDataSet* ImportColumns, const QString& TemplateName);
