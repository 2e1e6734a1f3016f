/*
 * Shows a local help file in a modeless window that is reused for the same parent. ShowHelpViewer
 * checks the file, finds or makes the window, loads the file and brings the window to the front.
 */
#include "shell/HelpViewerFrm.h"

#include "platform/dataset/AppError.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

THelpViewerForm::THelpViewerForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("帮助"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);
    Browser = new QTextBrowser(this);
    Browser->setObjectName(QStringLiteral("Browser"));
    Browser->setOpenExternalLinks(true);
    layout->addWidget(Browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);
    resize(760, 600);
}

void THelpViewerForm::ShowFile(const QString& fileName)
{
    // The path is made absolute because a relative URL would be resolved against the page shown
    // before.
    Browser->setSource(QUrl::fromLocalFile(QFileInfo(fileName).absoluteFilePath()));
}

THelpViewerForm* ShowHelpViewer(QWidget* parent, const QString& fileName)
{
    // Checked before a window is made, so a failure leaves none behind. A directory is refused
    // too.
    if (!QFileInfo(fileName).isFile())
        throw AppError(QStringLiteral("无法打开帮助文件%1!").arg(fileName));
    // Closing only hides the window, so it is found again here; without a parent each call makes a
    // new one.
    auto* viewer = parent ? parent->findChild<THelpViewerForm*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!viewer) viewer = new THelpViewerForm(parent);
    viewer->ShowFile(fileName);
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return viewer;
}
