#pragma once
// TXsTzSgtzForm ("身高体重肺活量复制"): takes height, weight and lung capacity measured in the
// physical examination over into the fitness record. For the student shown it returns the values
// ticked (the page writes them into its row); for the whole class the server copies the ticked
// values of a term into every student's fitness record and scores it again.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class TXsTzSgtzForm : public TDialogForm {
    Q_OBJECT
public:
    TXsTzSgtzForm(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AStudent,
                  const QString& AGrade, QWidget* parent = nullptr);

    QLabel* lblXM = nullptr;
    QLabel* lblBJ = nullptr;
    QRadioButton* rabSXQ1 = nullptr;
    QRadioButton* rabXXQ1 = nullptr;
    QLineEdit* cedtSGS = nullptr;
    QLineEdit* cedtTZS = nullptr;
    QLineEdit* cedtSGX = nullptr;
    QLineEdit* cedtTZX = nullptr;
    QLineEdit* cedtFHL = nullptr;
    QCheckBox* ckbSGS = nullptr;
    QCheckBox* ckbTZS = nullptr;
    QCheckBox* ckbSGX = nullptr;
    QCheckBox* ckbTZX = nullptr;
    QCheckBox* ckbFHL = nullptr;
    QRadioButton* rabSXQ2 = nullptr;
    QRadioButton* rabXXQ2 = nullptr;
    QCheckBox* ckbSG2 = nullptr;
    QCheckBox* ckbTZ2 = nullptr;
    QCheckBox* ckbFHL2 = nullptr;
    QAction* actAll = nullptr;
    TClientDataSet Data;

    // "open_xs_stsz" with the kept school, class and grade, the term and the three flags.
    QByteArray GetRemoteData(int AOp, const QString& AStudent, const QString& ATerm, const QString& AHeight = QString(),
                             const QString& AWeight = QString(), const QString& ALung = QString());
    void LoadStudent();
    void rabSXQ1Click();
    void actAllExecute();

private:
    QString m_school, m_class, m_className, m_student, m_grade;
};

// On OK the three texts hold the values chosen, each empty when not chosen.
int ShowXsTzSgtz(const QString& ASchool, const QString& AClass, const QString& AClassName, const QString& AStudent,
                 const QString& AStudentName, const QString& AGrade, QString& AHeight, QString& AWeight, QString& ALung);
