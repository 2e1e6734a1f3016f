#pragma once
// TXSJLManForm: the awards of the students of a class in the current term, and on the query
// sheet those of another term. The page is its description (the .cpp) plus its actions: "选择"
// takes an award content from the school's own table, "返回" goes back to the selector page,
// "导入" and "查看学生" (the student of the index node) are the term records'.
#include "termrecords/TermRecordFrm.h"

class TXSJLManForm : public TTermRecordForm {
    Q_OBJECT
public:
    TXSJLManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsJl;
    QAction* actSelect = nullptr;
    QAction* actReturn = nullptr;

    void actSelectExecute();
    // Delete is offered on the entry sheet while there are rows, unsaved changes or not.

protected:
    bool ViewedStudent(QString& AXh, QString& AName) const override;
};
