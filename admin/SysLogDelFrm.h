#pragma once
// TSysLogDelForm: which entries of the system log to delete: all of them, or those of the days
// from one date to another (both included).
#include "core/forms/DialogFrm.h"

#include <QDate>

class QDateEdit;
class QRadioButton;

class TSysLogDelForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSysLogDelForm(QWidget* parent = nullptr);

    QRadioButton* rbAll = nullptr;
    QRadioButton* rbRange = nullptr;
    QDateEdit* dtpFrom = nullptr;
    QDateEdit* dtpTo = nullptr;

    void actOkExecute();

private:
    void OptionChanged();
};

// Shows the dialog; on OK AAll is "是" for the whole log, else "否", and AFrom and ATo the chosen
// days as ISO dates ("yyyy-MM-dd", as the server reads them). Returns the modal result.
int ShowLogDeleteOptions(QString& AAll, QString& AFrom, QString& ATo);
