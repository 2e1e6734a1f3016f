#pragma once
// TTermRecordForm: a manage form of one kind of per-term student record (awards, punishments, ...)
// with the two actions every such page offers: "导入" reads records of the kind from a workbook
// through the import wizard and loads the page again when it saved any, "查看学生" opens the
// student's complete record on the tab of the kind.
#include "shell/ManBase4Frm.h"
#include "shell/PageDesc.h"

// A per-term record's fields: the kind's own, then the term, grade, flags, the student columns of
// the entry grid (calculated) and of the query sheet, and the stamps.
std::vector<teqa::FieldDesc> termRecordFields(std::vector<teqa::FieldDesc> AOwn);

// The node scope of a page keeping one record per student: on the entry sheet every student node
// loads his record, on the query sheet a class or student node loads the class's records.
void setOneRecordScope(TManBase4Form& APage);
// The panel caption of such a page: the entry sheet adds the name of a student node, the query
// sheet that of the class of a class or student node.
QString oneRecordCaption(const TManBase4Form& APage, const QString& ACaption);

class TTermRecordForm : public TManBase4Form {
    Q_OBJECT
public:
    QAction* actImport = nullptr;
    QAction* actHistory = nullptr;

    void actImportExecute();
    void actHistoryExecute();

protected:
    // AImportCaption: the kind of record as the wizard's caption names it; ADetailPage: the
    // record view's page code of the kind.
    TTermRecordForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet, const teqa::PageDesc* ADesc,
                    const QString& AImportCaption, int ADetailPage);
    // The student "查看学生" shows; false when there is none.
    virtual bool ViewedStudent(QString& AXh, QString& AName) const = 0;
    // The student of a student node; false at any other node.
    bool NodeStudent(QString& AXh, QString& AName) const;

    // The comments' and attendance's wizard (ShowImportPYKQForm) in place of the student records'.
    bool TermCommentImport = false;

private:
    QString m_importCaption;
    int m_detailPage = 0;
};
