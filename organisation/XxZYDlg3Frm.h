#pragma once
// TXxZYDlg3Form ("增加新专业"): a new major of the province's list, its code under its field class.
#include "core/forms/DialogFrm.h"

class QComboBox;
class QLineEdit;
class TClientDataSet;

class TXxZYDlg3Form : public TDialogForm {
    Q_OBJECT
public:
    // AList: the majors already listed, for the duplicate checks.
    explicit TXxZYDlg3Form(TClientDataSet& AList, QWidget* parent = nullptr);

    QComboBox* cbZYKL = nullptr;
    QLineEdit* edtZYM = nullptr;
    QLineEdit* edtZYSM = nullptr;

    // The checked entry closes the dialog with OK.
    void actOkExecute();
    QString FieldClass() const;

private:
    TClientDataSet& m_list;
};

// On OK: the field class, code and name, and the name's pinyin initials (at most 12 bytes).
int ShowNewMajorDialog(TClientDataSet& AList, const QString& AIme, QString& AZyklm, QString& AZym, QString& AZysm,
                       QString& APy);
