#pragma once
// TFieldMenuCustomizableFrm: the column choice dialog of the grid ("自定义显示列"). Each line is a
// field's display label, ticked when the column is shown, and remembers the field's index.
// "确定(&O)" sets the caption to "OK" and closes; the opener applies the ticks only then.
#include <QDialog>

class QListWidget;
class QPushButton;

class TFieldMenuCustomizableFrm : public QDialog {
    Q_OBJECT
public:
    explicit TFieldMenuCustomizableFrm(QWidget* parent = nullptr);

    void AddField(const QString& displayLabel, int fieldIndex, bool checked);
    int FieldCount() const;
    int FieldIndexAt(int line) const;
    bool CheckedAt(int line) const;

    QListWidget* CheckListBoxFields;
    QPushButton* ButtonSelect;
    QPushButton* ButtonUnSelect;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;
};
