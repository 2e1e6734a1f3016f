#pragma once
// TUserInitDForm: the web accounts of a class's students or parents made in one run: login names
// from the identity-card or auxiliary number, a fixed or a random initial password per row, then
// each account created with its result. The initial passwords live only in these rows: the server
// keeps a hash of the login digest, so the dialog's list is the one to print or export.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/DataSource.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QRadioButton;
class TDBGridEhVorendEx;

// Length characters, each drawn independently and uniformly from the 62 digits and ASCII letters
// with the system's cryptographic random source; 0 or less gives "".
QString RandomPassword(int Length);

class TUserInitDForm : public TDialogForm {
    Q_OBJECT
public:
    TUserInitDForm(const QString& ASchool, const QString& AClass, bool AIsStudent, QWidget* parent = nullptr);

    // Initial passwords are cut to this many characters.
    static constexpr int MaxPassword = 6;

    TClientDataSet cdsStudent; // BNBH, XM, XH, SFZ, XJFH and the rows' USER_NM, PASSWD_INIT, INIT_RESULT
    TDataSource dsStudent;
    TDBGridEhVorendEx* dbgStudent = nullptr;
    QRadioButton* rbSFZ = nullptr;
    QRadioButton* rbXJFH = nullptr;
    QRadioButton* rbFixed = nullptr;
    QRadioButton* rbRandom = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtLength = nullptr;
    QPushButton* btnSetLoginName = nullptr;
    QPushButton* btnSetPwd = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnPrint = nullptr;
    QPushButton* btnExport = nullptr;

    // Copies the candidates' XH, XM, BNBH, SFZ and XJFH.
    void SetStudents(TClientDataSet& ACandidates);
    void actSetLoginNameExecute();
    void actSetPwdExecute();
    void actSaveExecute();
    void actPrintExecute();

    void reject() override; // not while a run shows its progress

private:

    QString m_school, m_class;
    bool m_isStudent;
};

// The candidates (op 2 of the class) into the dialog; returns the modal result.
int ShowUserInit(TClientDataSet& ACandidates, const QString& ASchool, const QString& AClass, bool AIsStudent);
