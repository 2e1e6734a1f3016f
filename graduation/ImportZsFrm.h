#pragma once
// TImportZsForm: the admission page's Excel list of new students. Each sheet row names a graduate
// by the chosen keys; he is looked for on his county's server and admitted exactly as "录取->"
// admits a ticked graduate. A graduate already admitted, or one the server refuses, is listed
// under "未导入学生" with the reason and the run goes on; a refused quota ends it.
#include "exchange/ImportBaseFrm.h"

#include <memory>

class TImportZsForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportZsForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                  TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);
    ~TImportZsForm() override;

    QString GradeCode, SchoolName, SourceCounty, SourceCountyName, SourceAddress;
    bool IsLocal = true;
    std::unique_ptr<TClientDataSet> cdsRecord; // the graduation record another county answers

    // ",姓名,班级,..." of the ticked keys in their order, without the first comma.
    QString KeyList() const;

    void CheckParams() override;
    bool IsRequiredField(const QString& FieldName) override;
    void LoadClasses(const QString& School, const QString& UserType) override;
    TClientDataSet& GetSchoolSource(const QString& UserType) override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
};

// Shows the wizard modally; true when at least one graduate was admitted.
bool ShowImportZsForm(const QString& ImeName, const QString& CaptionPart, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& GradeCode,
                      const QString& SourceCounty, const QString& SourceCountyName, const QString& SourceAddress, bool IsLocal);
