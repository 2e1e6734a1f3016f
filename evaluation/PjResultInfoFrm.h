#pragma once
// TPjResultInfoForm: the levels of an item in a grade, class by class with a total row, beside
// the largest shares of A and E the bureau allows the school. The binding check is the server's
// at save; this is what a user compares before.
#include "core/forms/DialogFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QLabel;
class TDBGridEhVorendEx;

class TPjResultInfoForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TPjResultInfoForm(QWidget* parent = nullptr);
    ~TPjResultInfoForm() override;

    QString SchoolCode;
    QString GradeCode;
    QString ItemCode;
    TClientDataSet cdsBL;
    TDataSource dsBl{&cdsBL};
    QLabel* lblA = nullptr;
    QLabel* lblE = nullptr;
    TDBGridEhVorendEx* dbgBlxx = nullptr;

    // The maxima, each class's row and the grade's total.
    void LoadData();
};

namespace PjResultInfo {
// "12人(30%)" for A_MAX 30 over 41 students; "不限制" for an empty share.
QString MaximumText(int students, const QString& share);
// The count at the head of "12(30.00%)": the trimmed text before the first "(" (0 when "(" is
// missing or first).
int CountOf(const QString& text);
// The total's text of a count over the grade's students: "12 (30.00%)", "0 (0.00%)" for none.
QString TotalText(int count, int students);
} // namespace PjResultInfo

void ShowPjResultInfo(const QString& SchoolCode, const QString& GradeCode, const QString& ItemCode, const QString& Caption);
