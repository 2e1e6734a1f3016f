/*
 * Keeps one process-wide table of callbacks through which the report code reaches the user, and
 * builds the default entries on Qt's own dialogs. Set lays the callbacks the caller filled over a
 * fresh set of defaults, so the table has no empty entries. It changes the table in place, so a
 * reference taken from Current sees later replacements too.
 */
#include "platform/report/ReportUi.h"

#include "platform/dataset/AppError.h"
#include "platform/report/ReportDesigner.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QSaveFile>

QString WithFilterSuffix(const QString& file, const QString& nameFilter)
{
    // Group 1 is the first pattern's suffix with its dot: "(*.xlsx *.xls)" gives ".xlsx". "(*.*)"
    // does not match, as \w does not accept an asterisk.
    static const QRegularExpression firstPattern(QStringLiteral("\\*(\\.\\w+)"));
    const QRegularExpressionMatch suffix = firstPattern.match(nameFilter);
    // An empty name means the dialog was cancelled and has to stay empty.
    if (file.isEmpty() || !QFileInfo(file).suffix().isEmpty() || !suffix.hasMatch()) return file;
    return file + suffix.captured(1);
}

namespace {

QString Title()
{
    return QApplication::applicationDisplayName().isEmpty() ? QStringLiteral("学籍管理") : QApplication::applicationDisplayName();
}

TReportUi& Hooks()
{
    static TReportUi hooks = TReportUi::Defaults();
    return hooks;
}

} // namespace

const TReportUi& TReportUi::Current()
{
    return Hooks();
}

void TReportUi::Set(const TReportUi& hooks)
{
    // Starts from the defaults and not from the table in use, so a hook set by an earlier call
    // does not survive a call that leaves it empty.
    TReportUi merged = Defaults();
    if (hooks.Information) merged.Information = hooks.Information;
    if (hooks.WarningYesNo) merged.WarningYesNo = hooks.WarningYesNo;
    if (hooks.SaveFileName) merged.SaveFileName = hooks.SaveFileName;
    if (hooks.OpenFileName) merged.OpenFileName = hooks.OpenFileName;
    if (hooks.RunModal) merged.RunModal = hooks.RunModal;
    if (hooks.PrintDialog) merged.PrintDialog = hooks.PrintDialog;
    if (hooks.PageSetup) merged.PageSetup = hooks.PageSetup;
    if (hooks.DesignTemplate) merged.DesignTemplate = hooks.DesignTemplate;
    if (hooks.ReplaceCachedTemplate) merged.ReplaceCachedTemplate = hooks.ReplaceCachedTemplate;
    if (hooks.HandleError) merged.HandleError = hooks.HandleError;
    Hooks() = merged;
}

TReportUi TReportUi::Defaults()
{
    TReportUi ui;
    ui.Information = [](QWidget* parent, const QString& text) {
        QMessageBox::information(parent, Title(), text, QMessageBox::Ok);
    };
    ui.WarningYesNo = [](QWidget* parent, const QString& text) {
        return QMessageBox::warning(parent, Title(), text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    };
    ui.SaveFileName = [](QWidget* parent, const QString& caption, const QString& filter, const QString& proposed) {
        QString chosen;
        const QString file = QFileDialog::getSaveFileName(parent, caption, proposed, filter, &chosen);
        return WithFilterSuffix(file, chosen);
    };
    ui.OpenFileName = [](QWidget* parent, const QString& caption, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
    };
    ui.RunModal = [](QDialog& dialog) { return dialog.exec(); };
    ui.PrintDialog = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage);
        return dialog.exec() == QDialog::Accepted;
    };
    ui.PageSetup = [](QWidget* parent, QPageLayout& layout) {
        // The Qt dialog edits a printer, so a temporary one carries the layout in and out; layout
        // stays untouched unless the dialog is accepted.
        QPrinter printer;
        printer.setPageLayout(layout);
        QPageSetupDialog dialog(&printer, parent);
        if (dialog.exec() != QDialog::Accepted) return false;
        layout = printer.pageLayout();
        return true;
    };
    ui.DesignTemplate = [](QWidget* parent, const QString& templateFile, const TReportDataSets* data) {
        TReportDesigner designer(templateFile, data, parent);
        // Goes through the current RunModal, so a replaced RunModal also receives the designer
        // opened here.
        TReportUi::Current().RunModal(designer);
    };
    ui.ReplaceCachedTemplate = [](const QString& editedCopy, const QString& cachedFile) {
        // QSaveFile refuses to open over an existing read-only file, so the write bit is added
        // first and the other permissions are kept.
        QFile::setPermissions(cachedFile, QFile::permissions(cachedFile) | QFile::WriteOwner);
        QFile edited(editedCopy);
        QSaveFile cached(cachedFile);
        // The conditions run left to right, so the commit comes only after the whole copy is
        // written; a failure before it leaves the cached file's content as it was.
        if (!edited.open(QIODevice::ReadOnly) || !cached.open(QIODevice::WriteOnly) ||
            cached.write(edited.readAll()) < 0 || !cached.commit())
            throw AppError(QStringLiteral("无法更新报表模板：%1").arg(cachedFile));
    };
    ui.HandleError = [](QWidget* parent, std::exception_ptr error) {
        try {
            // An exception_ptr does not reveal its type, so it is thrown again here and sorted by
            // the handlers.
            std::rethrow_exception(error);
        } catch (const SilentAbort&) {
        } catch (const AppError& e) {
            QMessageBox::critical(parent, Title(), e.message());
        } catch (const std::exception& e) {
            QMessageBox::critical(parent, Title(), QString::fromLocal8Bit(e.what()));
        }
    };
    return ui;
}
