#include "shell/MainFrm.h"

#include "core/forms/CcAbout.h"
#include "core/StdGlbal.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>

TMainForm::TMainForm(QWidget* parent, bool createNavigator) : TMainBaseForm(parent, createNavigator)
{
    setWindowTitle(WindowCaption());
    // An HTML document: the desktop's browser shows it.
    HelpFileName = QStringLiteral("TeqaClientX.html");
    actContent->setText(QStringLiteral("帮助"));
    resize(1280, 800); // where no window manager maximises it
    setWindowState(windowState() | Qt::WindowMaximized);
}

QString TMainForm::WindowCaption()
{
    QString caption = MainCaption();
    const QString app = QGuiApplication::applicationDisplayName();
    if (!app.isEmpty() && caption.startsWith(app)) {
        caption.remove(0, app.size());
        if (caption.startsWith(QLatin1Char('-')))
            caption.remove(0, 1);
    }
    return caption;
}

QString TMainForm::MainCaption()
{
    // The program's own version block, read once: the file does not change while it runs.
    static const QString product = [] {
        QString productVersion;
        QString fileVersion;
        QString productName = QString::fromUtf8(kProductName);
        GetFileVersionStrings(QCoreApplication::applicationFilePath(), productVersion, fileVersion, productName);
        return productName + productVersion;
    }();
    QString unit;
    // A central school works for its own schools, not the bureau's: its caption names it.
    if (SysInfo.IsSchoolUser || (SysInfo.IsCentralSchool && !SchoolInfo.XXMC.isEmpty()))
        unit = SchoolInfo.XXMC;
    else
        unit = SysInfo.UnitName + (SysInfo.AppId == QLatin1String("4") ? QStringLiteral("教育厅") : QStringLiteral("教育局"));
    return product + QStringLiteral("-") + unit;
}
