#pragma once
// TXsJbxxXJFHForm ("学籍辅号检查"): checks the auxiliary record numbers of a class or a grade
// against the numbering rules and the county's holders, counts the faults, finds the gaps with
// their former holders, lists a duplicate's holders, and renumbers a grade once. The server keeps
// the renumbering as one job that only its closing call commits.
#include "roll/XsJbxxCheckFrm.h"

class QCheckBox;
class QTabWidget;

class TXsJbxxXJFHForm : public TXsJbxxCheckForm {
    Q_OBJECT
public:
    explicit TXsJbxxXJFHForm(QWidget* parent = nullptr);
    ~TXsJbxxXJFHForm() override;

    bool Rebuilt = false;
    TClientDataSet cdsResultKQ;
    TDataSource dsResultKQ{&cdsResultKQ};
    TDBGridEhVorendEx* dbgKQ = nullptr;
    QTabWidget* pgcResult = nullptr;
    QWidget* tabKQ = nullptr;
    QCheckBox* ckbShowError = nullptr;
    // The school's numbering base (op 11).
    QString QTDM, PXH, YJNZM;

    void SetObjectText();
    void actSelectBJExecute();
    void actSelectNJExecute();
    void actCheckExecute();
    void actCheckResultExecute();
    void actRebuildExecute();
    void actMultiExecute();
    bool actMultiUpdate() const;
    void ckbShowErrorClick();

    void GetNumberingBase();
    QString BuildNumberBase();
    void CheckClass(const QString& ABJBH, const QString& ABJMC, int APosition);
    void CheckStudent();
    void AddResultRow(int ACode);
    int SerialOf(const QString& AXJFH) const;
    void AddStatRow(const QString& AItem, const QString& AResult);
    void AddGapRow(const QString& AXJFH);
    void RenumberClass(const QString& ABJBH, const QString& ABJMC, int APosition, const QString& ABase, int& ACounter);

private:
    int m_running = 0;
    bool m_senior = false;
};

// Creates the dialog for the object, shows it and answers whether it renumbered the grade.
bool ShowXsJbxxXJFHForm(int AMode, const QString& ASchoolCode, const QString& ASchoolName, const QString& AClassCode,
                        const QString& AClassName, const QString& AGradeCode, const QString& AGradeName);
