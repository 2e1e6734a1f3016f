#pragma once
// The client settings "系统参数设置" (default input method, the student-number column per school
// stage, the page size of query results, a reset of the main window's layout) and the password
// change "用户口令修改": one dialog shown in two ways.
#include "core/forms/DialogFrm.h"

#include "core/CcRegIni.h"

#include <QStringList>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QRadioButton;
class QScrollArea;
class QTabWidget;
class QWidget;

// The page size stored for a typed text: its number as typed, 100 for a text that is not a
// number. The box shows a stored size within 100..500, and the paged lists hold to that range.
int TypedPageSize(const QString& Text);

class TSetSystemForm : public TDialogForm {
    Q_OBJECT
public:
    explicit TSetSystemForm(QWidget* parent = nullptr);

    enum { pgGeneral = 0, pgShowCode = 1, pgQuery = 2, pgPassword = 3 };

    TCcRegIni CcRegIni; // section ClientRegistryKey + "\Common" of ClientIniFile
    QTabWidget* pgcConfig = nullptr;
    QWidget* sbxIme = nullptr;
    QLabel* lblNoIme = nullptr; // shown instead of the list when the system names no input method
    QLabel* lblImeNote = nullptr; // "注：改变输入法后，..." beside the list only
    QList<QRadioButton*> ImeRadios;
    QRadioButton* rabSFZ[3] = {};
    QRadioButton* rabXJFH[3] = {};
    QRadioButton* rabBNBH[3] = {};
    QLineEdit* cedtPageSize = nullptr;
    QLineEdit* cedtUserName = nullptr;
    QLineEdit* cedtUserFullName = nullptr;
    QLineEdit* cedtOldPass = nullptr;
    QLineEdit* cedtNewPass = nullptr;
    QLineEdit* cedtConfirmPass = nullptr;
    QAction* actReset = nullptr;
    class QPushButton* btnReset = nullptr;
    bool ResetMainWindow = false;
    bool PageSizeEdited = false;

    void AddImeRadio(int Left, int Top, const QString& ImeName);
    QString SelectedImeName() const;
    void LoadShowCodeRadios();
    void SaveShowCodeSettings();
    void actOkExecute();
    void actResetExecute();

private:
    void SaveSettings();
};

// The input methods the system offers by name (none on this platform: named input methods are
// not used, so the list is empty unless a test or the shell fills it).
extern QStringList InstalledImeNames;

// The settings dialog; on OK ResetMainWindow tells whether the main window resets its layout.
int ShowSetSystemForm(bool& ResetMainWindow);
// The password change of the signed-in user.
void ShowPasswordForm();
// The password change an account with its initial password must make first; true once changed.
bool ChangeInitialPassword();
