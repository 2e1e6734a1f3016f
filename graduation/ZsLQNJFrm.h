#pragma once
// TZsLQNJForm ("新生年级选择"): the admitting school and its new grade. A bureau user picks the
// school first and its new grades are then read; a school user's grades are there at once.
#include "core/forms/DialogFrm.h"

class QComboBox;
class TClientDataSet;

class TZsLQNJForm : public TDialogForm {
    Q_OBJECT
public:
    TZsLQNJForm(TClientDataSet& ASchools, TClientDataSet& AGrades, QWidget* parent = nullptr);

    QComboBox* cobXX = nullptr;
    QComboBox* cobNJ = nullptr;

    void cobXXSelect();
    void actOkExecute();

private:
    TClientDataSet& m_schools;
    TClientDataSet& m_grades;
};

// OK: the chosen school's and grade's codes and texts. Returns the modal result.
int ShowZsLQNJForm(TClientDataSet& ASchools, TClientDataSet& AGrades, QString& ASchoolCode, QString& ASchoolName, QString& AGradeCode,
                   QString& AGradeName);
