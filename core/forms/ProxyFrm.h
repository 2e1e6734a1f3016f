#pragma once
// The HTTP proxy settings dialog of the login.
#include <QDialog>
#include <QString>

class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;

class TProxyForm : public QDialog {
    Q_OBJECT
public:
    explicit TProxyForm(QWidget* parent = nullptr);

    QCheckBox* ckbUse = nullptr;
    QCheckBox* ckbAuth = nullptr;
    QLineEdit* cedtHost = nullptr;
    QLineEdit* cedtPort = nullptr;
    QLineEdit* cedtUser = nullptr;
    QLineEdit* cedtPass = nullptr;
    QAction* actTest = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // Host and port editable only with ckbUse; user and password only with both boxes.
    void ckbUseClick();
    // The input checks; raises their messages, else accepts.
    void btnOKClick();
    // Connects to the proxy: "与代理服务器连接失败!" or the information "代理服务器工作正常!".
    void actTestExecute();
    void actTestUpdate();

private:
    bool m_testing = false;
};

// Shows the dialog with the given settings; on OK writes them back by the dialog's rules.
// Returns the dialog's result.
int ShowProxySettings(bool& UseProxy, bool& UseAuth, QString& Host, QString& Port, QString& User, QString& Password);
