/*
 * Shows the signed-in session as one selectable text label, with an about menu and the server
 * address in the status bar. The texts are built once, in the constructor, so SysInfo and
 * SchoolInfo must be filled before the window is created.
 */
#include "StandInMainWindow.h"

#include "CcAbout.h"
#include "FormMessages.h"
#include "StdGlbal.h"

#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>

namespace {

QString UserKindText(const QString& kind)
{
    static const char* const names[] = {"", "教育局管理员", "教育局用户", "学校管理员", "学校用户", "中心校管理员"};
    const int n = kind.toInt();
    // Text that is no number converts to 0 and, like a number above 5, comes back unchanged: "3"
    // gives "学校管理员", "9" stays "9".
    return n >= 1 && n <= 5 ? QString::fromUtf8(names[n]) : kind;
}

} // namespace

TStandInMainForm::TStandInMainForm(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("学籍管理系统 - %1").arg(SysInfo.UnitName));
    m_session = new QLabel(SessionText(), this);
    m_session->setObjectName(QStringLiteral("lblSession"));
    m_session->setMargin(24);
    m_session->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCentralWidget(m_session);
    auto* about = new TCcAbout(this);
    menuBar()->addMenu(QStringLiteral("帮助"))->addAction(QStringLiteral("关于..."), about, &TCcAbout::ShowAboutBox);
    statusBar()->showMessage(QStringLiteral("服务器：%1:%2").arg(SysInfo.ServerIP).arg(SysInfo.ServerPort));
    resize(640, 360);
    SetMainWindowReceiver([this](int message, qintptr, qintptr) {
        if (message == WM_FORM_READY)
            ++m_formReady;
    });
}

// The receiver captured this window, so it is cleared before the window is gone.
TStandInMainForm::~TStandInMainForm() { SetMainWindowReceiver({}); }

QString TStandInMainForm::SessionText() const
{
    // The first call fills %1 to %9 in one pass; the second fills the remaining %10.
    return QStringLiteral("用户：%1（%2，%3）\n单位：%4（%5）\n学校：%6 %7\n学年学期：%8 %9学期\n服务器日期：%10")
        .arg(SysInfo.LoginName, SysInfo.UserName, UserKindText(SysInfo.UserType), SysInfo.UnitName, SysInfo.SXM,
             SchoolInfo.XXDM, SchoolInfo.XXMC, SysInfo.XN, SysInfo.XQ)
        .arg(SysInfo.ServerDate);
}
