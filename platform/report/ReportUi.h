#pragma once
// The report output's seams to the user: message boxes, file dialogs, the print and page-setup
// dialogs, modal windows, the template editor and the replacement of a cached template after
// editing. Tests pre-answer them; the shell may route them to the system's own windows. The
// defaults use plain Qt dialogs.
#include <QString>
#include <exception>
#include <functional>

class QDialog;
class QPageLayout;
class QPrinter;
class QWidget;
class TReportDataSets;

struct TReportUi {
    // A message box with a single Yes button.
    std::function<void(QWidget* parent, const QString& text)> Information;
    // A warning with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& text)> WarningYesNo;
    // File dialogs; filter in Qt form ("Excel 文件 (*.xlsx)"). An empty result means cancelled.
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter, const QString& proposedName)>
        SaveFileName;
    std::function<QString(QWidget* parent, const QString& caption, const QString& filter)> OpenFileName;
    // Shows a window modally; returns its result code.
    std::function<int(QDialog& dialog)> RunModal;
    // The print dialog over the printer; false when cancelled.
    std::function<bool(QWidget* parent, QPrinter& printer)> PrintDialog;
    // The page-setup dialog over a layout; false when cancelled.
    std::function<bool(QWidget* parent, QPageLayout& layout)> PageSetup;
    // The template editor: edits the template file in place and returns when closed; data holds
    // the slots whose fields the editor offers (may be nullptr). The default is TReportDesigner.
    std::function<void(QWidget* parent, const QString& templateFile, const TReportDataSets* data)> DesignTemplate;
    // Replaces the cached template by the edited copy (the default makes the cached file writable
    // and writes the copy over it atomically).
    std::function<void(const QString& editedCopy, const QString& cachedFile)> ReplaceCachedTemplate;
    // An exception caught at the edge of a Qt event: the default shows an AppError's message and
    // ignores a SilentAbort.
    std::function<void(QWidget* parent, std::exception_ptr error)> HandleError;

    static const TReportUi& Current();
    static void Set(const TReportUi& hooks); // members left empty keep the defaults
    static TReportUi Defaults();
};

// A file name chosen in a save dialog: typed without a suffix it takes the first pattern's of the
// chosen filter ("PDF 文件 (*.pdf)"), so the caller knows what to write.
QString WithFilterSuffix(const QString& file, const QString& nameFilter);

// Runs f and hands any exception to TReportUi::HandleError, so none crosses Qt's event dispatch.
template <class F>
void ReportGuard(QWidget* parent, F&& f)
{
    try {
        f();
    } catch (...) {
        TReportUi::Current().HandleError(parent, std::current_exception());
    }
}
