#pragma once
// TXsTjSgtzForm ("身高体重肺活量复制"): brings height, weight and lung capacity measured for the
// fitness test into the physical examination. For the student shown it returns the values ticked
// (the page writes them into its row); for the whole class the server copies the ticked values
// into every student's examination of the term and may rate growth again.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TXsTjSgtzForm : public TDialogForm {
    Q_OBJECT
public:
    TXsTjSgtzForm(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AGrade,
                  const QString& AStudent, QWidget* parent = nullptr);

    QLabel* lblXM = nullptr;
    QLabel* lblBJ = nullptr;
    QLineEdit* cedtSG = nullptr;
    QLineEdit* cedtTZ = nullptr;
    QLineEdit* cedtFHL = nullptr;
    QCheckBox* ckbSG = nullptr;
    QCheckBox* ckbTZ = nullptr;
    QCheckBox* ckbFHL = nullptr;
    QCheckBox* ckbSG2 = nullptr;
    QCheckBox* ckbTZ2 = nullptr;
    QCheckBox* ckbFHL2 = nullptr;
    QCheckBox* ckbAutoFY = nullptr;
    QAction* actAll = nullptr;
    TClientDataSet Data;

    // "open_xs_tzjk" with the kept school, class and grade, the session's year and term.
    QByteArray OpenTzjk(int AOp, const QString& AStudent, const QStringList& AFlags = {});
    // The student's fitness values; an item without one cannot be ticked.
    void LoadStudent();
    void actAllExecute();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_school, m_class, m_className, m_grade, m_student;
};

// On OK each text holds its item's value when ticked and stays as passed otherwise.
int ShowXsTjSgtz(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AGrade,
                 const QString& AStudent, const QString& AStudentName, QString& AHeight, QString& AWeight, QString& ALung);
