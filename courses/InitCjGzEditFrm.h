#pragma once
// The module pages' two dialogs. TInitCjGzEditForm ("模块成绩批量设置"): the batch setting of the
// grade entry, whose "学分" offers only 0 and the module's credits and whose grade type is set by
// its code. TCjModXflxForm ("修改学分类型"): a new credit type of a module, compulsory or elective
// IB, for the whole class or the current student; each caller checks first that the module
// allows it and applies the choice itself.
#include "exchange/InitEditFrm.h"

class QComboBox;
class QLineEdit;
class QRadioButton;

class TInitCjGzEditForm : public TInitEditForm {
    Q_OBJECT
public:
    using TInitEditForm::TInitEditForm;

protected:
    void OfferValues(int i) override;
    QString StoredValue(int i, const QString& text) override;
};

// The six lists have one entry per item: a value source is a code table ("MB_XXTD"), empty for a
// typed value, or for "学分" the module's credits. Returns true when a code table was maintained.
bool ShowInitCjGzEdit(const QString& Caption, TClientDataSet* Target, TClientDataSet* Students, const QStringList& FieldNames,
                      const QStringList& ValueSources, const QStringList& FilterFlags, const QStringList& FilterTexts,
                      const QStringList& Captions, const QStringList& MaintainFlags);

class TCjModXflxForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TCjModXflxForm(QWidget* parent = nullptr);
    QLineEdit* cedtMK = nullptr;
    QComboBox* cobXFLX = nullptr; // each entry's data: the credit-type code
    QRadioButton* rbAll = nullptr;
    QRadioButton* rbStu = nullptr;
};

struct TCreditTypeChoice {
    QString Code, Text;
    bool WholeClass = true;
};

// The dialog's modal result; on OK AChoice holds the chosen type and whether the whole class.
int ShowModXflx(const QString& AModuleName, const QString& ACaptionSuffix, bool AWholeAllowed, TCreditTypeChoice& AChoice);
