#pragma once
// TImportXsForm: new students of one class (or of one grade and class type of a school) from a
// sheet. It follows the import wizard's steps but looks nobody up: every named row becomes a new
// student, completed with the new-record defaults and checked as the student record is (required
// fields by stage, typed cells, code tables, identity card, household relations), and is sent to
// "open_xs_jbxx_import" one student at a time.
#include "exchange/ImportBaseFrm.h"

#include <QHash>
#include <QMap>
#include <QVariantList>

class QCheckBox;
class QPushButton;

class TImportXsForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportXsForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                  const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode,
                  const QString& GradeCode, const QString& ClassTypeCode, const QString& HkszdSelect,
                  const QString& XzSelect, TClientDataSet* ReqFieldRules);

    QLabel* Label2 = nullptr;
    QPushButton* lblDownload = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label3 = nullptr; // who the options act for
    QLabel* Label4 = nullptr; // what ckbCheck waives
    QCheckBox* ckbCheck = nullptr;
    QLabel* lblSave = nullptr;

    QString GradeCode, ClassTypeCode, HkszdSelect, XzSelect;
    // The class the import was started from (empty: none): its students need no class column.
    QString ClassCode;
    TClientDataSet* ReqFieldRules = nullptr;
    std::unique_ptr<TClientDataSet> StudentPacket;
    QString SameSexBirthSetting, Grade11IdSetting;
    // A code's text by value, looked up once per run: the rows of a class repeat the same codes.
    QString CodeText(const QString& Table, const QString& KeyField, const QString& TextField, const QString& Value);
    QHash<QString, QString> CodeTexts;

    // A bureau user may switch the relation and required checks off.
    bool ChecksEnabled() const;
    bool IsStudentFieldRequired(const QString& Field);
    // The fields the server requires of every new student of the stage (",SFZ,XZSM,"), whatever
    // the options: switching the checks off here does not switch them off there.
    QString ServerRequiredFields();
    // The class list of the school, grade and class type ("open_xs_jbxx" op 121).
    void LoadClassList();

    void CheckParams() override;
    void SetDataRange() override;
    bool IsRowSkipped(int Row) override;
    void BuildFieldList() override;
    void GetTitleList(int& Count, QString& List) override;
    void WriteTitles() override;
    void SetupTemplate() override;
    bool IsFilledTemplate(const TExcelSheet& Source) override;
    void CheckData() override;
    void ImportRows() override;

    void CheckStudentCells();
    void CheckStudentRelations();
    // The student of a sheet row as it would be sent: appended to StudentPacket, not posted.
    void BuildStudentRow(int Row, const QString& ClassName, const QString& ClassCode);
    // Why the server would refuse the built student (a required field empty); empty: it would not.
    QString StudentRefusal();
    // A built student that passed StudentRefusal, as it will be sent: posted, its declared fields
    // in order; or the record's refusal of the post.
    struct TBuiltStudent {
        int Row = 0;
        QString ClassName, Name;
        QString Refusal;
        QVariantList Fields;
    };
    TBuiltStudent TakeStudentRow(int Row, const QString& ClassName, const QString& Name);
    // Sends the built student; a refusal is listed and counted in Refused, no question asked.
    void SaveStudentRow(const TBuiltStudent& Student);
    // The reasons of this run's refused rows and how many rows each refused.
    QMap<QString, int> Refused;
    void lblDownloadClick();
};

bool ShowImportXsForm(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                      TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName,
                      const QString& GradeCode, const QString& GradeName, const QString& ClassTypeCode,
                      const QString& ClassTypeName, const QString& HkszdSelect, const QString& XzSelect,
                      TClientDataSet* ReqFieldRules, const QString& ClassCode = QString());
