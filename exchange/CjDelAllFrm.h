#pragma once
// TCjDelAllForm ("批量删除成绩"): shows the school, class and course (or module) whose grades
// are about to be deleted and asks for confirmation.
#include "core/forms/DialogFrm.h"

class QLabel;
class QLineEdit;

class TCjDelAllForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TCjDelAllForm(QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QLineEdit* edtXX = nullptr;
    QLineEdit* edtBJ = nullptr;
    QLabel* lblKC = nullptr;
    QLineEdit* edtKC = nullptr;

    // The module pages' wording: every "课程" reads "模块".
    void UseModuleWording();
};

// Returns the dialog's result (QDialog::Accepted for OK).
int ConfirmBulkGradeDelete(const QString& School, const QString& Class, const QString& Course, bool Module);
