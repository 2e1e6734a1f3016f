#pragma once
// TUserAddEditForm: a school account, new or changed, with the teacher, subject and grade pickers;
// TUserAddEditJYJForm the bureau's, without the teacher's fields and with the kind its caller gives.
// A password leaves the dialog only as the login digest, and only when the boxes were typed in:
// untouched boxes send an empty digest, which keeps the stored password.
#include "core/forms/DialogFrm.h"

#include "platform/dataset/ClientDataSet.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TCcEdit;

// What the dialog shows and, after OK, what was stored. Digest is never a stored value: the
// server answers none, and the dialog fills it only for a typed password.
struct TUserEditValues {
    bool New = true;
    QString UserId, SFUSE = QStringLiteral("是"), NJSM, NJM, XKSM, XKM, MSN, QQ, SJ, EMAIL, Remark, JSBH, Digest;
    QString USERLXM = QStringLiteral("4"), FullName, LoginName, School, GroupName, GroupId;
};

class TUserAddEditForm : public TDialogForm {
    Q_OBJECT
public:
    TUserAddEditForm(TUserEditValues& AValues, bool ABureau = false, QWidget* parent = nullptr);

    QLineEdit* edtLoginName = nullptr;
    QLineEdit* edtFullName = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLineEdit* edtPassword2 = nullptr;
    QLineEdit* edtJSBH = nullptr;
    QLineEdit* edtEmail = nullptr;
    TCcEdit* edtPhone = nullptr;
    TCcEdit* edtQQ = nullptr;
    QLineEdit* edtMSN = nullptr;
    QLineEdit* edtRemark = nullptr;
    QLineEdit* edtXK = nullptr;
    QLineEdit* edtNJ = nullptr;
    QPushButton* btnJSBH = nullptr;
    QPushButton* btnXK = nullptr;
    QPushButton* btnNJ = nullptr;
    QRadioButton* rbNormal = nullptr;
    QRadioButton* rbAdmin = nullptr;
    QCheckBox* chkUse = nullptr;
    QPushButton* btnCheck = nullptr;
    TClientDataSet cdsTeacher, cdsXK, cdsNJ; // loaded once a dialog, when first picked from

    void actCheckExecute();
    void actTeacherExecute();
    void actXKExecute();
    void actNJExecute();
    void actOkExecute();
    bool PasswordTyped() const { return m_passwordTyped; }

private:
    // The account's values in the order "open_sys_userinfo_insertedit" takes them.
    // APassword goes along with its digest so that the server holds it to the password policy.
    QVariantList Params(const QString& ADigest, const QString& APassword = QString()) const;
    // Loads the picker's list once ("open_sys_userinfo" op 6, 7 or 8 for the dialog's school).
    void LoadList(TClientDataSet& AList, int AOp);

    TUserEditValues& m_values;
    bool m_bureau;
    bool m_passwordTyped = false;
};

class TUserAddEditJYJForm : public TUserAddEditForm {
    Q_OBJECT
public:
    explicit TUserAddEditJYJForm(TUserEditValues& AValues, QWidget* parent = nullptr) : TUserAddEditForm(AValues, true, parent) {}
};

// The school's dialog and the bureau's; on OK AValues holds what was stored. Returns the modal result.
int ShowUserAddEdit(const QString& AImeName, TUserEditValues& AValues);
int ShowUserAddEditJyj(const QString& AImeName, TUserEditValues& AValues);
