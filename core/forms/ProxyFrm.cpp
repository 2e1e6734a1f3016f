/*
 * Builds the HTTP proxy settings dialog and runs it for a caller that owns the values.
 * ShowProxySettings copies the settings into the form, shows it modally and writes them back only
 * when it was accepted. The two check boxes decide through ckbUseClick which fields can be edited,
 * and actTestUpdate derives the test button's state from the use box, the host and port texts and
 * m_testing. Validation and the connection test report failure by throwing AppError inside
 * UiSeams::Guard, so a failed check leaves the dialog open.
 */
#include "core/forms/ProxyFrm.h"

#include "platform/dataset/AppError.h"
#include "core/widgets/InputMethodUtils.h"
#include "core/StdGlbal.h"
#include "core/StdUtils.h"
#include "core/forms/UiSeams.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTcpSocket>
#include <QVBoxLayout>

namespace {

void SetEditable(QLineEdit* edit, bool editable)
{
    edit->setReadOnly(!editable);
    edit->setEnabled(editable);
    edit->setStyleSheet(editable ? QStringLiteral("background: white;") : QString());
}

} // namespace

TProxyForm::TProxyForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("http代理服务器设置"));
    auto* layout = new QVBoxLayout(this);
    ckbUse = new QCheckBox(QStringLiteral("使用代理服务器连接"), this);
    layout->addWidget(ckbUse);
    auto* form = new QFormLayout;
    cedtHost = new QLineEdit(this);
    cedtPort = new QLineEdit(this);
    // Limits typing to digits but accepts an empty field; emptiness and range are checked in
    // btnOKClick.
    cedtPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), cedtPort));
    MarkEditInput(cedtPort, eiCode);
    form->addRow(QStringLiteral("地址："), cedtHost);
    form->addRow(QStringLiteral("端口："), cedtPort);
    layout->addLayout(form);
    ckbAuth = new QCheckBox(QStringLiteral("代理服务器需要身份认证"), this);
    layout->addWidget(ckbAuth);
    auto* auth = new QFormLayout;
    cedtUser = new QLineEdit(this);
    cedtPass = new QLineEdit(this);
    cedtPass->setEchoMode(QLineEdit::Password);
    auth->addRow(QStringLiteral("用户名："), cedtUser);
    auth->addRow(QStringLiteral("口令："), cedtPass);
    layout->addLayout(auth);

    actTest = new QAction(QStringLiteral("连接测试"), this);
    // The button only copies the action's text and is not bound to it, which is why actTestUpdate
    // enables or disables both.
    btnTest = new QPushButton(actTest->text(), this);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    // toggled also fires when code changes the box, so setChecked in ShowProxySettings updates the
    // fields too.
    connect(ckbUse, &QCheckBox::toggled, this, [this] { ckbUseClick(); });
    connect(ckbAuth, &QCheckBox::toggled, this, [this] { ckbUseClick(); });
    connect(cedtHost, &QLineEdit::textChanged, this, [this] { actTestUpdate(); });
    connect(cedtPort, &QLineEdit::textChanged, this, [this] { actTestUpdate(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { actTestExecute(); }); });
    connect(btnOK, &QPushButton::clicked, this, [this] { UiSeams::Guard([this] { btnOKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // No box has been toggled yet, so the initial disabled state of the fields and the test button
    // has to be set here.
    ckbUseClick();
}

void TProxyForm::ckbUseClick()
{
    const bool use = ckbUse->isChecked();
    ckbAuth->setEnabled(use);
    SetEditable(cedtHost, use);
    SetEditable(cedtPort, use);
    SetEditable(cedtUser, use && ckbAuth->isChecked());
    SetEditable(cedtPass, use && ckbAuth->isChecked());
    actTestUpdate();
}

void TProxyForm::btnOKClick()
{
    // With the proxy switched off nothing is checked, and leftover text in the fields cannot keep
    // the dialog from closing.
    if (ckbUse->isChecked()) {
        const QString host = cedtHost->text().trimmed();
        const QString portText = cedtPort->text().trimmed();
        if (host.isEmpty() || portText.isEmpty())
            throw AppError(QStringLiteral("代理服务器地址和端口不能为空!"));
        bool ok = false;
        const int port = portText.toInt(&ok);
        // 8080 passes, while 0 and 70000 fail the range; a number too large for an int fails
        // through ok.
        if (!ok || port <= 0 || port > 65535)
            throw AppError(QStringLiteral("代理服务器端口不正确!"));
        if (!IsIPAddress(host))
            throw AppError(QStringLiteral("代理服务器IP地址不正确!"));
    }
    accept();
}

void TProxyForm::actTestExecute()
{
    // The flag keeps the test button off during the wait. It must be cleared before the second
    // actTestUpdate, or the button would stay disabled.
    m_testing = true;
    actTestUpdate();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTcpSocket socket;
    socket.connectToHost(cedtHost->text().trimmed(), quint16(cedtPort->text().toUInt()));
    // Blocks until the connection stands or the time is up; Qt expects milliseconds. The TCP
    // connection alone decides the result: no HTTP request is sent, and the user name and password
    // play no part.
    const bool ok = socket.waitForConnected(PortTestTimeoutSeconds() * 1000);
    socket.abort();
    QApplication::restoreOverrideCursor();
    m_testing = false;
    actTestUpdate();
    // Thrown only after the cursor and the button are restored, so the dialog stays usable after a
    // failed test.
    if (!ok)
        throw AppError(QStringLiteral("与代理服务器连接失败!"));
    UiSeams::MessageDlg(QStringLiteral("代理服务器工作正常!"), CcUi::mtInformation);
}

void TProxyForm::actTestUpdate()
{
    const bool enabled = ckbUse->isChecked() && !cedtHost->text().isEmpty() && !cedtPort->text().isEmpty() && !m_testing;
    actTest->setEnabled(enabled);
    btnTest->setEnabled(enabled);
}

int ShowProxySettings(bool& UseProxy, bool& UseAuth, QString& Host, QString& Port, QString& User, QString& Password)
{
    TProxyForm form(QApplication::activeWindow());
    form.ckbUse->setChecked(UseProxy);
    form.ckbAuth->setChecked(UseAuth);
    form.ckbUseClick();
    // Saved values are shown only when the proxy is in use; otherwise the fields start empty.
    if (UseProxy) {
        form.cedtHost->setText(Host);
        form.cedtPort->setText(Port);
        form.cedtUser->setText(User);
        form.cedtPass->setText(Password);
    }
    const int result = UiSeams::ExecModal(form);
    // Cancelling leaves all six of the caller's variables as they were.
    if (result != QDialog::Accepted)
        return result;
    UseProxy = form.ckbUse->isChecked();
    // Switching the proxy off also wipes the caller's address and credentials, so none of them is
    // kept for later.
    if (!UseProxy) {
        Host.clear();
        Port.clear();
        User.clear();
        Password.clear();
        UseAuth = false;
        return result;
    }
    // Trimmed exactly as in btnOKClick, so the values returned are the ones that were checked.
    Host = form.cedtHost->text().trimmed();
    Port = form.cedtPort->text().trimmed();
    UseAuth = form.ckbAuth->isChecked();
    if (UseAuth) {
        // User name and password are taken untrimmed, since spaces may belong to them.
        User = form.cedtUser->text();
        Password = form.cedtPass->text();
    } else {
        User.clear();
        Password.clear();
    }
    return result;
}
