#pragma once
// TZsSearchForm: finds graduates on their county's server by ID-card number, name or auxiliary
// number, in last school year ("查找毕业生") or any earlier one ("往届生录取"), optionally in
// one graduation school. The typed value goes to the server as a quoted text of the condition,
// which the server parses and binds.
#include "core/forms/DialogFrm.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEhVorendEx;

class TZsSearchForm : public TDialogForm {
    Q_OBJECT
public:
    TZsSearchForm(const QString& ACounty, const QString& ACountyName, const QString& AGradeCode, bool ACurrentYear, TClientDataSet& AResult,
                  QWidget* parent = nullptr);
    ~TZsSearchForm() override;

    QLineEdit* cedtSX = nullptr;
    QComboBox* cobBYXN = nullptr;
    QLineEdit* cedtXX = nullptr;
    QPushButton* bbtnXX = nullptr;
    QRadioButton *rabSFZ = nullptr, *rabXM = nullptr, *rabXJFH = nullptr;
    QLineEdit *cedtSFZ = nullptr, *cedtXM = nullptr, *cedtXJFH = nullptr;
    QCheckBox* ckbMode = nullptr;
    QAction* actSearch = nullptr;
    TDBGridEhVorendEx* dbgResult = nullptr;
    TClientDataSet cdsMbXX;
    QString SchoolCode; // the graduation school chosen with "...", empty: any

    // The condition of a search by AField (SFZ, XM or XJFH) for AValue in AYear, in ASchool when
    // not empty; fuzzy: the value anywhere in the field. A quote in the value is doubled, as the
    // condition's texts read it.
    static QString Condition(const QString& AField, const QString& AValue, const QString& AYear, const QString& ASchool, bool AFuzzy);

    void ChooseField();
    void bbtnXXClick();
    void actSearchExecute();

private:
    QByteArray Open(int AOp, const QString& ACondition) const;
    QString m_county, m_address, m_grade;
    TClientDataSet& m_result;
    TDataSource m_source;
};

int ShowZsSearchForm(const QString& AImeName, const QString& ACounty, const QString& ACountyName, const QString& AGradeCode,
                     const QString& ACaption, bool ACurrentYear, TClientDataSet& AResult);
