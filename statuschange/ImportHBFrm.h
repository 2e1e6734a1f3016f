#pragma once
// TImportHBForm: the class change's import. The sheet names each student by the chosen keys and
// his new class in the column "新班级"; each row's student is looked for only in the grade, and a
// student found once moves into that class by the same server call as on the page. A student
// already in the class counts as imported without a call.
#include "exchange/ImportBaseFrm.h"

class TImportHBForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportHBForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                  TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);

    QString SchoolName, GradeCode;
    // Whether a student was moved.
    bool Moved = false;

    void BuildSearchCondition(int Row, QString& Cond) override;
    void CheckParams() override;
    bool IsRequiredField(const QString& FieldName) override;
    void LoadClasses(const QString& School, const QString& UserType) override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;

    // Moves the student into the class; false (no call) when he is in it already.
    bool ChangeClassByImport(TClientDataSet& Student, const QString& NewClassCode);
};

// Creates the wizard, shows it modally and answers whether a student was moved.
bool ShowImportHBForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode,
                      const QString& GradeName, int NavId);
