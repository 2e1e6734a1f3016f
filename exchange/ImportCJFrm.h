#pragma once
// The grade import from a sheet. TImportCJForm: one grade of one school, the classes and courses
// ticked, for the term and graduation exams and every school user; TImportCJ2Form: the bureau's
// senior- and college-entrance exams over the current school or every school it manages, without
// classes or sub-items. The sheet's columns are built per run from the ticked courses and grade
// kinds ("030_KS", "030_ZP", "041_1", KSXH, BZ); every grade is stored at once on the row the
// server holds for the student, course and sub-item, so that two kinds of one course make one row.
#include "exchange/ImportBaseFrm.h"

#include "platform/dataset/ClientDataSet.h"

#include <QHash>

class QListWidget;

class TImportCJForm : public TImportBaseForm {
    Q_OBJECT
public:
    TImportCJForm(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                  const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);

    QString ExamTypeCode, GradeCode;
    bool TermExam = false;
    TClientDataSet cdsCourseList; // one row per class and course: BJBH, BJMC, BJLXM, XKM, XKSM, XKPXH, JFLXM..3
    TClientDataSet cdsSubItems;   // XKM, FXM, FXSM, BJLXM, JFLXM
    QString ClassKind;            // of the ticked classes
    QHash<QString, int> RowsOfStudent; // XH: the sheet rows of this run that found him

    QWidget* tabClass = nullptr;
    QWidget* tabCourse = nullptr;
    QListWidget* lstClass = nullptr;
    QListWidget* lstCourse = nullptr;
    QLabel* lblCount = nullptr;
    QLabel* lblCourseNote = nullptr;
    QCheckBox* ckbKS = nullptr;
    QCheckBox* ckbZP = nullptr;
    QCheckBox* ckbPS = nullptr;
    QCheckBox* ckbFX = nullptr;

    // Once the exam type, grade and TermExam are set: the grade kinds offered, the lists loaded.
    virtual void Prepare();
    virtual void LoadCourseData();

    void BuildSearchCondition(int Row, QString& Cond) override;
    void CheckParams() override;
    void SaveRow(TClientDataSet& Target, TClientDataSet& Student, const QString& ClassName, const QString& Name, int Row) override;
    bool IsRequiredField(const QString& FieldName) override;
    // Beside the base's checks, every score cell against its course's scoring type.
    void CheckData() override;
    void ResetResults() override;
    void FindStudents(const QString& UserId, const QString& UserType, const QString& ScopeSchool, const QString& Cond,
                      TClientDataSet& Data) override;
    void ImportRows() override;

protected:
    // What the rows will ask the server, read for the whole sheet in a few calls before the first
    // row is stored: the search's answer by scope and condition, and a student's stored rows by
    // student, course and sub-item (taken once: a second cell of the same course reads anew what
    // the first stored). A row not answered here asks as before.
    QHash<QString, QByteArray> FoundAhead, StoredAhead;
    void ReadAhead();
    void ReadStoredAhead(const QStringList& Students);
    // The grades stored a few hundred to a call, in the sheet's order. A row counts as imported
    // once every grade of it queued so far is stored.
    QList<QVariantList> PendingStores;
    QList<QPair<QString, qint64>> PendingRows; // class name, grades queued up to the row's last
    qint64 Queued = 0, Stored = 0;
    void SavePending();
    void CountStoredRows();
    // The import columns of the ticked courses and kinds; false when none was made.
    bool BuildImportColumns(bool SubItems);
    QStringList Ticked(QListWidget* List) const;
    // The chosen keys' words joined by ",", in the key table's order.
    QString KeyWords() const;
    void ShowPage(QWidget* Page);
    // Checks the class size or count edit: a number from 1 to AMax.
    void CheckCount(int AMax, const QString& AMessage);
    // Whether the course of a column is found in the course list for the student's class.
    virtual bool FindCourse(const QString& Xkm, const QString& Bjbh);
    virtual bool ClassTicked(const QString& Bjbh) const;
    // Stores one cell's grade on the student's row of the course and sub-item.
    void StoreCell(TClientDataSet& Target, TClientDataSet& Student, const QString& Xkm, const QString& Kind, const QString& Title,
                   QString Value, const QString& Ksxh, const QString& Bz);
};

class TImportCJ2Form : public TImportCJForm {
    Q_OBJECT
public:
    TImportCJ2Form(QWidget* AOwner, const QString& ImeName, const QString& Caption, const QString& TableName,
                   const QString& TemplateName, TClientDataSet* TargetDataSet, const QString& SchoolCode, int NavId);

    QGroupBox* grbFW = nullptr;
    QRadioButton* rabXX = nullptr;
    QRadioButton* rabJYJ = nullptr;

    void LoadCourseData() override;
    void CheckParams() override;
    void GetScopeSchool(QString& Code) override;
    void LoadClasses(const QString& School, const QString& UserType) override;

protected:
    bool FindCourse(const QString& Xkm, const QString& Bjbh) override;
    bool ClassTicked(const QString&) const override { return true; }
};

// The wizards as the grade entry opens them; true when a grade was stored.
bool ShowImportCJ(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                  TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& ExamTypeCode,
                  const QString& GradeCode, bool TermExam);
bool ShowImportCJ2(const QString& ImeName, const QString& Caption, const QString& TableName, const QString& TemplateName,
                   TClientDataSet* TargetDataSet, const QString& SchoolCode, const QString& SchoolName, const QString& ExamTypeCode,
                   const QString& GradeCode, bool TermExam);
