/*
 * Shows one announcement in a modal dialog by writing its texts into the unpacked page
 * "newsd.html". ShowNews copies the item into a form on the stack, calls FormShow to build the
 * HTML once from those fields, then runs the dialog. FormShow gives the page's links the hrefs
 * "close" and "download", and LinkClicked compares a click with the same two words, so both
 * methods must change together.
 */
#include "shell/NewsShowFrm.h"

#include "shell/NewsFrm.h"
#include "shell/OpenDownFileFrm.h"

#include "core/StdGlbal.h"
#include "core/forms/UiSeams.h"

#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TNewsShowForm::TNewsShowForm(QWidget* parent) : TDialogForm(parent)
{
    setSizeGripEnabled(true);
    resize(747, 589);
    bbtnOk->hide();
    bbtnCancel->setText(QStringLiteral("关闭"));
    WebDetail = new QTextBrowser(Body());
    WebDetail->setObjectName(QStringLiteral("WebDetail"));
    // Otherwise the browser would try to load "close" or "download" as a document; anchorClicked
    // is still emitted with this off.
    WebDetail->setOpenLinks(false);
    WebDetail->setContextMenuPolicy(Qt::NoContextMenu);
    BodyLayout()->addWidget(WebDetail, 1);
    connect(WebDetail, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& url) { UiSeams::Guard([this, url]() { LinkClicked(url); }); });
}

void TNewsShowForm::FormShow()
{
    QFile f(TNewsForm::DocsFolder() + QStringLiteral("newsd.html"));
    if (!f.open(QIODevice::ReadOnly))
        return;
    TNewsPage page(QString::fromUtf8(f.readAll()));
    // Each text is escaped, so markup inside Content is displayed as characters. An element the
    // page lacks is skipped, as the answers are not checked.
    page.SetInnerText(QStringLiteral("caption1"), Title);
    page.SetInnerText(QStringLiteral("lrr"), Author);
    page.SetInnerText(QStringLiteral("lrrq"), DateText);
    page.SetInnerText(QStringLiteral("xwdw"), Publisher);
    page.SetInnerText(QStringLiteral("containter"), Content);
    if (AttachmentName.isEmpty()) {
        // "#" matches neither word in LinkClicked, so a click on the emptied link does nothing.
        page.SetAttribute(QStringLiteral("download"), QStringLiteral("href"), QStringLiteral("#"));
        page.SetInnerHtml(QStringLiteral("download"), QString()); // hidden
    } else {
        page.SetAttribute(QStringLiteral("download"), QStringLiteral("href"), QStringLiteral("download"));
        page.SetInnerText(QStringLiteral("download"), QStringLiteral("下载附件: ") + AttachmentName);
    }
    page.SetAttribute(QStringLiteral("btnclose"), QStringLiteral("href"), QStringLiteral("close"));
    // Set before setHtml so that the page's relative images and styles resolve against the Docs
    // folder.
    WebDetail->setSearchPaths({TNewsForm::DocsFolder()});
    WebDetail->setHtml(page.Html());
}

void TNewsShowForm::LinkClicked(const QUrl& Url)
{
    const QString href = Url.toString();
    if (href == QLatin1String("close"))
        accept();
    else if (href == QLatin1String("download") && !AttachmentName.isEmpty())
        ShowOpenDownFile(QStringLiteral("News\\"), ServerFileName, AttachmentName, SysInfo.UnitName + QStringLiteral("服务器"));
}

int ShowNews(const QString& Title, const QString& Author, const QString& DateText, const QString& AttachmentName,
             const QString& ServerFileName, const QString& Content, const QString& Publisher)
{
    TNewsShowForm form;
    form.setWindowTitle(Title);
    form.Title = Title;
    form.Author = Author;
    form.DateText = DateText;
    form.AttachmentName = AttachmentName;
    form.ServerFileName = ServerFileName;
    form.Content = Content;
    form.Publisher = Publisher;
    form.FormShow();
    return UiSeams::ExecModal(form);
}
