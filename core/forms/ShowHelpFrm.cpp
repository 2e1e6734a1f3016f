/*
 * Builds a small modal window with a title, a list of things to check and the client's version,
 * then places it on the screen. ShowLoginHelp creates the form on the stack, fills in what the
 * constructor leaves blank and runs it through UiSeams::ExecModal, so the form is gone when the
 * call returns.
 */
#include "core/forms/ShowHelpFrm.h"

#include "core/forms/UiSeams.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Both %1 marks stand for the port: the one arg(port) call in the constructor replaces them
// together, so 212 appears in points 3 and 4.
const char* const kHelpText =
    "如果出现“连接失败”，可能的原因有：\n"
    "1. 服务器IP地址或域名输入错误；\n"
    "2. 学籍服务器没有开机或服务没有启动；\n"
    "3. 本机或服务器上的防火墙、杀毒软件阻止了对%1端口的访问；\n"
    "4. 校园网或路由器等网络设备阻止了对%1端口的访问；\n"
    "5. 本机的子网掩码设置不正确；\n"
    "6. 您正在使用代理服务器，请在“代理设置”中正确设置；\n"
    "7. 服务器已经升级，需要使用新版本的客户端。\n\n"
    "连接成功但仍然无法登录，可能的原因有：\n"
    "1. 用户名或口令输入错误（口令区分大小写）；\n"
    "2. 该用户已被停用；\n"
    "3. 连续多次输入错误的口令，服务器暂时拒绝了登录，请稍后再试。\n\n"
    "如仍有问题，请联系本县教育局学籍管理员。";

} // namespace

TShowHelpForm::TShowHelpForm(QWidget* parent, int port) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("登录帮助"));
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(QStringLiteral("登录帮助"), this);
    QFont f = lblTitle->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    lblTitle->setFont(f);
    layout->addWidget(lblTitle);
    lblBody = new QLabel(QString::fromUtf8(kHelpText).arg(port), this);
    lblBody->setWordWrap(true);
    layout->addWidget(lblBody);
    lblVersion = new QLabel(this);
    layout->addWidget(lblVersion);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
}

void ShowLoginHelp(const QString& VersionText, const QString& Message, int Port)
{
    TShowHelpForm form(QApplication::activeWindow(), Port);
    form.lblVersion->setText(VersionText);
    // The centring reads rect(), so the size is set first: 400 by 300 on a 1920 by 1080 area at
    // the origin moves to (959 - 199, 539 - 149) = (760, 390).
    form.adjustSize();
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect();
    // A failure asks for attention in the middle of the screen; the help link's own window keeps
    // out of the way of the login dialog in the corner.
    if (!Message.isEmpty()) {
        QApplication::beep();
        form.lblTitle->setText(Message);
        form.move(screen.center() - form.rect().center());
    } else {
        form.move(screen.topLeft());
    }
    UiSeams::ExecModal(form);
}
