#pragma once
// THKBKAddDlgForm ("单个增加补考考生"): one make-up candidate by his exam number. Twelve digits of
// the school's exam school look the candidate up (the server answers only one who may sit the
// subject's make-up); OK registers him.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QLineEdit;

struct TMakeupCandidate {
    QString ExamNumber;
    QString StudentNumber;
    QString Name;
    QString ClassName;
    QString IdNumber;
    QString Grade;
};

class THKBKAddDlgForm : public TDialogForm {
    Q_OBJECT
public:
    THKBKAddDlgForm(const QString& ASubjectCode, const QString& ASchoolCode, const QString& AExamSchoolCode, const QString& ASchoolYear,
                    const QString& ATerm, QWidget* parent = nullptr);

    QLineEdit* edtKH = nullptr;
    QLineEdit* edtSFZ = nullptr;
    QLineEdit* edtXM = nullptr;
    QLineEdit* edtBJMC = nullptr;
    TClientDataSet cdsKS; // the candidate looked up

    void edtKHChange();
    void actOkExecute();
    TMakeupCandidate Candidate() const;

private:
    void ShowCandidate();
    QString m_subject, m_school, m_examSchool, m_year, m_term;
};

// Registers one candidate of the subject; on OK ACandidate holds what the server knows of him.
int AddMakeupCandidate(TMakeupCandidate& ACandidate, const QString& ASubjectCode, const QString& ASchoolCode,
                       const QString& AExamSchoolCode, const QString& ASchoolYear, const QString& ATerm);
