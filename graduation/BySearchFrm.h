#pragma once
// TBySearchForm ("设置查找条件"): the year a former student graduated or completed in and his name,
// for a diploma reissue.
#include "core/forms/DialogFrm.h"

class QComboBox;
class QLineEdit;

class TBySearchForm : public TDialogForm {
    Q_OBJECT
public:
    TBySearchForm(QWidget* parent, const QString& SchoolName);

    QComboBox* cobXN = nullptr;
    QLineEdit* cedtXM = nullptr;

    void bbtnOkClick();
};

// On OK: Year ("2009") and Name.
int ShowBySearchForm(const QString& ImeName, const QString& SchoolName, QString& Year, QString& Name);
