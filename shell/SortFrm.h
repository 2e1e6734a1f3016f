#pragma once
// TSortForm ("排序"): up to three sort keys for a client dataset, each ascending or descending;
// OK gives the dataset a new index definition in that order and selects it.
#include "core/forms/DialogFrm.h"

class QComboBox;
class QRadioButton;
class TClientDataSet;

class TSortForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSortForm(TClientDataSet* DataSet, QWidget* parent = nullptr);

    QComboBox* cob1 = nullptr;
    QComboBox* cob2 = nullptr;
    QComboBox* cob3 = nullptr;
    QRadioButton* rabDesc1 = nullptr;
    QRadioButton* rabDesc2 = nullptr;
    QRadioButton* rabDesc3 = nullptr;

    void FillSortCombo(QComboBox* Combo);
    void CheckSortCombo(QComboBox* Combo, const QString& Caption);
    QString SortFieldList() const;
    QString SortDescFieldList() const;
    void ApplySortIndex();
    void actOkExecute();

private:
    // The field name (or key fields) behind the combo's chosen item; "" for none.
    static QString NameBehind(const QComboBox* Combo);
    static bool IsNone(const QComboBox* Combo);

    TClientDataSet* m_dataSet;
};

// Re-indexes DataSet by the chosen keys on OK.
int ShowSortForm(TClientDataSet* DataSet);
