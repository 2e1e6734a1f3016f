#pragma once
// TYdSpSearchForm: the conditions of a search over every approval record; OK builds the
// condition text that "open_xs_yd_sp_tmp" op 22 takes (the server parses it and binds its values).
#include "core/forms/DialogFrm.h"

class QComboBox;
class QLineEdit;
class TClientDataSet;

class TYdSpSearchForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TYdSpSearchForm(QWidget* parent = nullptr);

    QComboBox* cobYDM = nullptr;   // editable: text YDSM, data YDM
    QComboBox* cobXX = nullptr;    // editable: text XXMC, data XXDM
    QLineEdit* cedtXM = nullptr;
    QLineEdit* cedtLRR = nullptr;
    QComboBox* cobXQ = nullptr;
    QComboBox* cobSPLXM = nullptr; // 全部, 等待审核, 已完成审核, 未通过审核
    QComboBox* cobXN = nullptr;
    TClientDataSet* KindData = nullptr; // the code table "YD"
    QString Condition;

    // Fills cobYDM from KindData with nothing selected.
    void FormShow();
    // The condition of the typed and chosen values; raises for a kind that is not in the list.
    QString BuildWhere() const;
    void actOkExecute();
};

// Called with the page's input method, the session's school year and term and the schools the
// user may search (XXDM, XXMC); on OK Condition gets the condition. Returns the modal result.
int ShowYdSpSearchForm(const QString& Caption, const QString& ImeName, const QString& SchoolYear, const QString& Term,
                       TClientDataSet* SchoolList, QString& Condition);
