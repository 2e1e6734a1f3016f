/*
 * Holds one process-wide table of callbacks through which the office code reaches the server, the
 * desktop and the progress display. The table starts out filled by Defaults, and Set overwrites it
 * in place, so a reference obtained earlier from Current sees the new callbacks too. Both paths
 * leave each member callable, which lets callers invoke one without testing it first.
 */
#include "platform/office/OfficeUi.h"

#include "platform/dataset/AppError.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {
TOfficeUi& Hooks()
{
    static TOfficeUi hooks = TOfficeUi::Defaults();
    return hooks;
}

// Being noreturn, it lets the OpenServerProc default promise a QByteArray without a return
// statement.
[[noreturn]] void NoServer()
{
    throw AppError(QStringLiteral("没有连接服务器"));
}
} // namespace

TOfficeUi TOfficeUi::Defaults()
{
    TOfficeUi d;
    d.GetSystemFile = [](const QString&, const QString&, const QString&) { NoServer(); };
    d.OpenServerProc = [](const QString&, const QVariantList&) -> QByteArray { NoServer(); };
    // Four empty strings keep the positions, so indexes 0 to 3 stay valid without a session.
    d.SessionValues = [] { return QStringList{QString(), QString(), QString(), QString()}; };
    d.CodeToText = [](const QString&, const QString&, const QString&, const QString&) { return QString(); };
    d.OpenDocument = [](const QString& fileName) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
    };
    d.Information = [](const QString& text) {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                                 QMessageBox::Ok);
    };
    d.ProgressStart = [](int, bool) {};
    // False means "not cancelled", so work without a progress window runs to its end.
    d.ProgressStep = [](int, const QString&) { return false; };
    d.ProgressHide = [] {};
    d.ProcessMessages = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    return d;
}

const TOfficeUi& TOfficeUi::Current() { return Hooks(); }

void TOfficeUi::Set(const TOfficeUi& hooks)
{
    TOfficeUi& h = Hooks();
    const TOfficeUi d = Defaults();
    // An empty member falls back to the default, not to the callback set before; two partial calls
    // to Set therefore do not add up.
    h.GetSystemFile = hooks.GetSystemFile ? hooks.GetSystemFile : d.GetSystemFile;
    h.OpenServerProc = hooks.OpenServerProc ? hooks.OpenServerProc : d.OpenServerProc;
    h.SessionValues = hooks.SessionValues ? hooks.SessionValues : d.SessionValues;
    h.CodeToText = hooks.CodeToText ? hooks.CodeToText : d.CodeToText;
    h.OpenDocument = hooks.OpenDocument ? hooks.OpenDocument : d.OpenDocument;
    h.Information = hooks.Information ? hooks.Information : d.Information;
    h.ProgressStart = hooks.ProgressStart ? hooks.ProgressStart : d.ProgressStart;
    h.ProgressStep = hooks.ProgressStep ? hooks.ProgressStep : d.ProgressStep;
    h.ProgressHide = hooks.ProgressHide ? hooks.ProgressHide : d.ProgressHide;
    h.ProcessMessages = hooks.ProcessMessages ? hooks.ProcessMessages : d.ProcessMessages;
}
