#pragma once
// TXsKQManForm: a student's attendance of the current term, one record per student and term. Six
// kinds of absence are each kept as a number followed by its unit ("2节"); the page edits the
// number and picks the unit apart and joins them again when the row is posted. The query sheet
// lists a class's attendance of a chosen term.
#include "termrecords/TermRecordRowFrm.h"

class QComboBox;

// A stored amount split into its number and its unit: the first of "天", "节", "次" (in that
// order) that the value holds, and the text before it, trimmed; without a unit word the whole
// value is the number and the unit is empty.
struct TKqAmount {
    QString Number;
    QString Unit;
};
TKqAmount SplitKqAmount(const QString& AValue);
// The stored amount: empty for an empty number, whatever the unit.
QString JoinKqAmount(const QString& ANumber, const QString& AUnit);

class TXsKQManForm : public TTermRecordRowForm {
    Q_OBJECT
public:
    TXsKQManForm(TControlForm* AControlForm, int AIndex, QWidget* ASheet);

    TClientDataSet& cdsXsKQ;
    // The unit lists of 事假, 病假, 缺课, 旷课, 迟到, 早退, in the order of kKinds.
    QList<QComboBox*> UnitLists;

    void DataSetBeforePost(TClientDataSet& DataSet) override;
    void UpdatePanelState() override;

protected:
    void PresetRow(TClientDataSet& ARow, bool AStored) override;
};
