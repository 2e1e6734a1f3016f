#include "core/forms/UiSeams.h"

#include "core/forms/PictureDialog.h"
#include "core/widgets/StdCtrlUtils.h"

#include "platform/dataset/AppError.h"
#include "core/forms/FormMessages.h"
#include "platform/remoting/RemoteChannel.h"
#include "platform/report/ReportUi.h"
#include "core/RmtSvrDm.h"
#include "core/StdGlbal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QScopeGuard>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QTreeView>
#include <QMetaObject>
#include <QTimer>

#include <algorithm>

namespace UiSeams {
namespace {

TFileDialogHook& FileDialogHook()
{
    static TFileDialogHook hook;
    return hook;
}

std::function<void(std::exception_ptr)>& LoginHandler()
{
    static std::function<void(std::exception_ptr)> handler;
    return handler;
}

std::function<void()>& SessionLostHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Set from the moment a lost session is reported until its handler has returned.
bool& SessionLostPending()
{
    static bool pending = false;
    return pending;
}

// The offer waits until no call is on its way: the calls' nested loops run queued handlers, and
// the failures of the calls still running belong to the same loss.
void RunSessionLostHandler()
{
    if (RemoteServerDataModule && RemoteServerDataModule->CallInProgress()) {
        QTimer::singleShot(50, qApp, RunSessionLostHandler);
        return;
    }
    struct Done {
        ~Done() { SessionLostPending() = false; }
    } done;
    if (SessionLostHandler())
        SessionLostHandler()();
}

// The list's sizes and modification times in Chinese and the system's own date form, whatever the
// desktop's language (the model writes them in the environment's locale: "bytes", English months).
class TFileDateProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role == Qt::DisplayRole && files) {
            const QModelIndex source = mapToSource(index);
            if (index.column() == kDateColumn)
                return files->lastModified(source).toString(QStringLiteral("yyyy/MM/dd HH:mm"));
            if (index.column() == kSizeColumn && !files->isDir(source))
                return QLocale(QLocale::Chinese, QLocale::China).formattedDataSize(files->size(source));
        }
        return QIdentityProxyModel::data(index, role);
    }
    static constexpr int kSizeColumn = 1;
    static constexpr int kDateColumn = 3;
};

QString& LastFileFolder()
{
    static QString folder;
    return folder;
}

// Where a dialog asked for a bare file name (or nothing) starts: in the folder of the last file
// chosen, else in the user's documents; the program's working folder meant nothing to the user.
QString FileDialogStartPath(const QString& directory)
{
    if (!directory.isEmpty() && QFileInfo(directory).isAbsolute())
        return directory;
    QString folder = LastFileFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    if (directory.isEmpty())
        return folder;
    // A proposed name is one file name: a title such as "…(截至2026/12/16日为止)" must not turn into
    // folders that do not exist, which left the dialog at home with only the part after the last slash.
    QString name = directory;
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    return QDir(folder).filePath(name);
}

QString AskFileDialog(const TFileDialogRequest& request)
{
    if (FileDialogHook())
        return FileDialogHook()(request);
    QFileDialog dialog(request.Parent, request.Caption, request.Directory, request.Filter);
    dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.Folder ? QFileDialog::Directory
                       : request.Save ? QFileDialog::AnyFile
                                      : QFileDialog::ExistingFile);
    if (request.Folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    PrepareFileDialog(dialog);
    if (PictureDialogReader())
        AddPicturePreview(dialog, PictureDialogReader());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return request.Save ? WithFilterSuffix(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter())
                        : dialog.selectedFiles().constFirst();
}

QString RunFileDialog(TFileDialogRequest request)
{
    request.Directory = FileDialogStartPath(request.Directory);
    const QString chosen = AskFileDialog(request);
    if (!chosen.isEmpty())
        LastFileFolder() = request.Folder ? QFileInfo(chosen).absoluteFilePath() : QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

void PrepareFileDialog(QFileDialog& dialog)
{
    // Qt's own dialog: it speaks the loaded translation and its list can be dressed.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setProxyModel(new TFileDateProxy(&dialog));
    // Size, type and date read whole; the name takes the rest.
    if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column <= TFileDateProxy::kDateColumn; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog.resize(880, 520);
}

QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return RunFileDialog({parent, false, caption, directory, filter});
}

namespace {
TPictureReader& CurrentPictureReader()
{
    static TPictureReader reader;
    return reader;
}
} // namespace

const TPictureReader& PictureDialogReader() { return CurrentPictureReader(); }

QString GetOpenPictureFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                               TPictureReader read)
{
    CurrentPictureReader() = std::move(read);
    const auto done = qScopeGuard([] { CurrentPictureReader() = {}; });
    return RunFileDialog({parent, false, caption, directory, filter});
}

void AddPicturePreview(QFileDialog& dialog, TPictureReader load)
{
    constexpr int kPreviewWidth = 180;
    constexpr int kPreviewHeight = 240;
    auto* grid = qobject_cast<QGridLayout*>(dialog.layout());
    if (!grid)
        return; // a dialog of the platform's own has no room for it
    auto* preview = new QLabel(&dialog);
    preview->setObjectName(QStringLiteral("lblPreview"));
    preview->setFixedSize(kPreviewWidth, kPreviewHeight);
    preview->setAlignment(Qt::AlignCenter);
    preview->setFrameShape(QFrame::StyledPanel);
    grid->addWidget(preview, 1, grid->columnCount(), std::max(1, grid->rowCount() - 1), 1);
    dialog.resize(dialog.width() + kPreviewWidth, dialog.height());
    QObject::connect(&dialog, &QFileDialog::currentChanged, preview, [preview, load = std::move(load)](const QString& file) {
        QImage picture;
        if (QFileInfo(file).isFile()) {
            try {
                picture = load(file);
            } catch (...) {
                picture = QImage(); // what cannot be read is not shown
            }
        }
        if (picture.isNull()) {
            preview->clear();
            return;
        }
        preview->setPixmap(QPixmap::fromImage(picture.scaled(preview->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    });
}

QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& directory, const QString& filter)
{
    return RunFileDialog({parent, true, caption, directory, filter});
}

QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory)
{
    return RunFileDialog({parent, false, caption, directory, QString(), true});
}

void SetFileDialogHook(TFileDialogHook hook) { FileDialogHook() = std::move(hook); }

QString ExceptionText(std::exception_ptr error, bool* silent)
{
    if (silent)
        *silent = false;
    try {
        std::rethrow_exception(error);
    } catch (const SilentAbort&) {
        if (silent)
            *silent = true;
        return QString();
    } catch (const AppError& e) {
        return e.message();
    } catch (...) {
        // An internal fault's own text means nothing to the user.
        return QString::fromUtf8(kUnexpectedErrorText);
    }
}

bool IsSessionLost(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const remoting::ChannelError& e) {
        return e.kind() == remoting::ChannelError::Kind::SessionNotFound;
    } catch (...) {
        return false;
    }
}

void SetSessionLostHandler(std::function<void()> handler) { SessionLostHandler() = std::move(handler); }

void SetLoginExceptionHandler(std::function<void(std::exception_ptr)> handler)
{
    LoginHandler() = std::move(handler);
}

namespace {

bool& ApplicationClosing()
{
    static bool closing = false;
    return closing;
}

std::function<void()>& HaltHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

void SetApplicationClosing(bool closing) { ApplicationClosing() = closing; }

void SetHaltHook(std::function<void()> hook) { HaltHook() = std::move(hook); }

void HandleApplicationException(std::exception_ptr error)
{
    if (!error)
        return;
    if (ApplicationClosing()) {
        if (HaltHook())
            HaltHook()();
        else
            HaltProgram();
        return;
    }
    if (SysInfo.UserId.isEmpty()) {
        if (LoginHandler())
            LoginHandler()(error);
        return;
    }
    SendToMainWindow(WM_FORM_READY);
    if (SessionLostHandler() && IsSessionLost(error)) {
        // One offer for a burst of failures (a page's several calls all fail the same way).
        if (SessionLostPending())
            return;
        SessionLostPending() = true;
        QMetaObject::invokeMethod(qApp, RunSessionLostHandler, Qt::QueuedConnection);
        return;
    }
    bool silent = false;
    const QString text = ExceptionText(error, &silent);
    if (silent)
        return;
    // After the failing handler has returned: a failure inside a focus change must not open a
    // nested modal loop there.
    QMetaObject::invokeMethod(
        qApp, [text] { MessageDlg(text, CcUi::mtError); }, Qt::QueuedConnection);
}

void InstallCentralHandler()
{
    CcUi::SetExceptionHook([](const QString& message, bool silent) {
        // The Cc controls' guard calls this inside its catch block, so the failure itself is
        // still at hand; otherwise rebuild it from what the hook was given.
        std::exception_ptr error = std::current_exception();
        if (!error)
            error = silent ? std::make_exception_ptr(SilentAbort()) : std::make_exception_ptr(AppError(message));
        HandleApplicationException(error);
    });
}

} // namespace UiSeams
