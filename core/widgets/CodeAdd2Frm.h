#pragma once
// TCodeAdd2Form: the dialog that asks for a new row of a code table (code, text, and for course
// tables the course short name). OK is offered only when the required texts are filled; on OK
// the code must have the exact length of the table's code column, and code, text and short name
// must not exist yet (searched with the table's filter off).
#include <QDialog>

class QLabel;
class QPushButton;
class TCcEdit;
class TClientDataSet;

class TCodeAdd2Form : public QDialog {
    Q_OBJECT
public:
    TCodeAdd2Form(TClientDataSet* dataSet, const QString& tableName, QWidget* parent = nullptr);

    QLabel* lblHint() const { return m_lblHint; }
    TCcEdit* cedtCodeDM() const { return m_code; }
    TCcEdit* cedtCodeSM() const { return m_text; }
    TCcEdit* cedtXJKC() const { return m_shortName; }
    QWidget* pnlXKJC() const { return m_pnlXKJC; }
    QPushButton* Button1() const { return m_ok; }
    QPushButton* bbtnCancel() const { return m_cancel; }
    QPushButton* btnCheck() const { return m_check; }
    QPushButton* btnCheck2() const { return m_check2; }
    QPushButton* btnCheck3() const { return m_check3; }

    void actOKUpdate();
    void actOKExecute();
    void btnCheckClick();
    void btnCheck2Click();
    void btnCheck3Click();

private:
    // Raises the duplicate message when a row of the table has value in the field (filter off).
    void CheckDuplicate(int fieldIndex, const QString& fieldName, const QString& value, const QString& message);

    TClientDataSet* m_dataSet;
    QString m_tableName;
    QLabel* m_lblHint;
    TCcEdit* m_code;
    TCcEdit* m_text;
    TCcEdit* m_shortName;
    QWidget* m_pnlXKJC;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    QPushButton* m_check;
    QPushButton* m_check2;
    QPushButton* m_check3;
};

// Asks for a new row of the table; on OK gives its code and text. The result is QDialog's.
int ExecuteCodeAdd2(TClientDataSet* dataSet, const QString& tableName, const QString& imeName, QString& text,
                    QString& code);
